// The worksheet formula language: tokens, the syntax tree and the parser.
// One worksheet line is one statement: a function definition
// `f(x, y) := expr`, a variable definition `a := expr`, or an expression.
#pragma once
#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// A syntax error, with the 1-based column in the line where it was found.
struct SyntaxError : std::runtime_error {
  int32_t column;
  SyntaxError(int32_t col, const std::string& what) : std::runtime_error(what), column(col) {}
};

enum class TokenKind {
  Number,      // real literal; `imaginary` set for `2i`
  String,      // "text" with the escapes \" \\ \n \t
  Name,
  Define,      // :=
  Plus, Minus, Star, Slash, Caret,
  LParen, RParen, LBracket, RBracket, Comma, Semicolon,
  End,
};

struct Token {
  TokenKind kind;
  int32_t column;      // 1-based
  std::string text;    // the name, the string's contents, or the literal as written
  double number = 0;
  bool imaginary = false;
};

// Splits a line into tokens, ending with one End token. A `#` outside a
// string starts a comment that runs to the end of the line.
std::vector<Token> Tokenize(std::string_view line);

// Text of a token kind for messages ("')'", "end of line").
std::string Describe(const Token& t);

struct Node;
using NodePtr = std::shared_ptr<const Node>;

enum class NodeKind {
  Number,     // real or imaginary literal
  String,
  Name,       // a variable, a parameter, or a function named as a value
  Call,       // name(args)
  Index,      // target[args]
  Matrix,     // [a, b; c, d]: rows of elements
  Negate,
  Binary,
};

struct Node {
  NodeKind kind;
  int32_t column = 0;
  std::complex<double> number;     // Number
  std::string text;                // String contents, Name, Call's function name
  char op = 0;                     // Binary: + - * / ^
  std::vector<NodePtr> args;       // Call and Index arguments; Negate/Binary operands; Index: target first
  std::vector<std::vector<NodePtr>> rows;  // Matrix
  int32_t height = 1;              // longest path to a leaf, bounded by kMaxNesting
};

enum class StatementKind { Expression, Variable, Function, Empty };

struct Statement {
  StatementKind kind = StatementKind::Empty;
  std::string name;                 // defined variable or function
  std::vector<std::string> params;  // Function
  NodePtr body;                     // the expression (or the definition's right side)
};

// Parses one line. Throws SyntaxError.
Statement Parse(std::string_view line);

// Deepest nesting the parser accepts, counted both in its own recursion and
// in the height of the tree (a chain of 5000 additions is as deep as 5000
// parentheses to the evaluator), so that no input can exhaust the stack.
constexpr int kMaxNesting = 1000;

}  // namespace tabulon
