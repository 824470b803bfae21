/*
 * Turns one worksheet line into a Statement in two passes. Tokenize splits the whole line into
 * tokens, each with its column, and closes the list with an End token; Parser then walks that list
 * by recursive descent, with one method per level of precedence, and builds a tree of shared,
 * constant nodes. Both passes report trouble by throwing SyntaxError with a column, so a caller
 * gets either a complete statement or none. Depth is limited twice, by Nest for the parser's own
 * recursion and by Make for the height of the finished tree.
 */
#include "hosts/engine/tabulon/syntax.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tabulon {

namespace {

// The cast matters because the ctype functions are undefined for a negative char, which a byte
// above 0x7F can be.
bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A byte that does not print is shown by its value, such as "byte 0x01", so that messages stay
// readable.
std::string Quote(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned char>(c));
  return buf;
}

}  // namespace

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  // Columns count bytes, so a two-byte UTF-8 character moves the column by two.
  auto col = [&](size_t at) { return static_cast<int32_t>(at + 1); };
  while (i < s.size()) {
    char c = s[i];
    // Skipping '\r' lets lines from files with CR LF endings parse like any other.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // A # within a string never gets here, because the string branch below consumes the whole
    // literal.
    if (c == '#') break;
    size_t start = i;
    // A leading dot counts as a number only when a digit follows, so ".5" is accepted and a lone
    // "." falls through to the error at the end. "5." is accepted too, as the digits after the dot
    // are optional.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      }
      // An e directly after the digits must start an exponent. "2e" and "2exp" are errors at the
      // column of the e, not a number followed by a name.
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
          i = j;
          while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        } else {
          throw SyntaxError(col(i), "malformed exponent in number");
        }
      }
      Token t{TokenKind::Number, col(start), std::string(s.substr(start, i - start))};
      // from_chars gives the correctly rounded value; a literal too large
      // for a double becomes an infinity rather than an error.
      auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number);
      if (r.ec == std::errc::result_out_of_range) {
        bool tiny = t.text.find("e-") != std::string::npos || t.text.find("E-") != std::string::npos;
        t.number = tiny ? 0.0 : HUGE_VAL;
      } else if (r.ec != std::errc()) {
        throw SyntaxError(col(start), "malformed number");
      }
      // The i is a suffix only when no name character follows: "2i" is imaginary, while in "2in"
      // the i is left for the next check, which rejects it. The token's text leaves the suffix
      // out, and Describe puts it back.
      if (i < s.size() && s[i] == 'i' && !(i + 1 < s.size() && NameChar(s[i + 1]))) {
        t.imaginary = true;
        ++i;
      }
      // There is no implied multiplication, so "2x" is an error, and "1.2.3" fails at the second
      // dot, column 4.
      if (i < s.size() && (NameChar(s[i]) || s[i] == '.'))
        throw SyntaxError(col(i), "unexpected " + Quote(s[i]) + " after a number");
      out.push_back(std::move(t));
      continue;
    }
    if (NameStart(c)) {
      while (i < s.size() && NameChar(s[i])) ++i;
      out.push_back({TokenKind::Name, col(start), std::string(s.substr(start, i - start))});
      continue;
    }
    if (c == '"') {
      std::string text;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // A backslash as the last character leaves closed false, so it is reported as an
          // unterminated string.
          if (i >= s.size()) break;
          char e = s[i++];
          switch (e) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            // i has moved past both characters of the escape, so i - 2 is the backslash.
            default: throw SyntaxError(col(i - 2), std::string("unknown escape \\") + e + " in string");
          }
          continue;
        }
        text += d;
      }
      if (!closed) throw SyntaxError(col(start), "unterminated string");
      out.push_back({TokenKind::String, col(start), std::move(text)});
      continue;
    }
    TokenKind k;
    size_t len = 1;
    switch (c) {
      case ':':
        if (i + 1 < s.size() && s[i + 1] == '=') {
          k = TokenKind::Define;
          len = 2;
          break;
        }
        throw SyntaxError(col(i), "unexpected ':' (definitions use :=)");
      case '=': throw SyntaxError(col(i), "unexpected '=' (definitions use :=)");
      case '+': k = TokenKind::Plus; break;
      case '-': k = TokenKind::Minus; break;
      case '*': k = TokenKind::Star; break;
      case '/': k = TokenKind::Slash; break;
      case '^': k = TokenKind::Caret; break;
      case '(': k = TokenKind::LParen; break;
      case ')': k = TokenKind::RParen; break;
      case '[': k = TokenKind::LBracket; break;
      case ']': k = TokenKind::RBracket; break;
      case ',': k = TokenKind::Comma; break;
      case ';': k = TokenKind::Semicolon; break;
      default: throw SyntaxError(col(i), "unexpected " + Quote(c));
    }
    out.push_back({k, col(i), std::string(s.substr(i, len))});
    i += len;
  }
  // End sits one past the last character of the line, even when a comment was cut off: "(1 + 2"
  // has six characters and its End is at column 7. Parser relies on this token being there.
  out.push_back({TokenKind::End, col(s.size()), ""});
  return out;
}

// A string's contents are left out of messages, since they may be long or hold line breaks.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::End: return "end of line";
    case TokenKind::String: return "a string";
    case TokenKind::Number: return "'" + t.text + (t.imaginary ? "i" : "") + "'";
    default: return "'" + t.text + "'";
  }
}

namespace {

// The levels, from loosest to tightest, are ParseExpression (+ -), ParseTerm (* /), ParseUnary,
// ParsePower, ParsePostfix (indexing) and ParsePrimary. Each calls the next one for its operands
// and leaves the first token it cannot use for its caller. The token list does not change after
// construction, so references from Peek and Next stay valid while parsing goes on.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Statement ParseStatement() {
    Statement st;
    // A blank line or one with only a comment yields the default statement, of kind Empty and with
    // a null body.
    if (Peek().kind == TokenKind::End) return st;
    if (Peek().kind == TokenKind::Name && Peek(1).kind == TokenKind::Define) {
      st.kind = StatementKind::Variable;
      st.name = Next().text;
      Next();
      st.body = ParseExpression();
    } else if (Peek().kind == TokenKind::Name && Peek(1).kind == TokenKind::LParen && IsFunctionDefinition()) {
      st.kind = StatementKind::Function;
      st.name = Next().text;
      Next();  // (
      if (Peek().kind != TokenKind::RParen) {
        for (;;) {
          const Token& p = Next();
          if (p.kind != TokenKind::Name)
            throw SyntaxError(p.column, "expected a parameter name but found " + Describe(p));
          // Parameter names must differ, so "f(x, x) := x" fails at the second x.
          for (const auto& q : st.params)
            if (q == p.text) throw SyntaxError(p.column, "parameter '" + p.text + "' appears twice");
          st.params.push_back(p.text);
          if (Peek().kind == TokenKind::Comma) {
            Next();
            continue;
          }
          break;
        }
      }
      // The lookahead only matched parentheses, so the head can still be wrong here: "f(x y) := 1"
      // fails with y found in place of ')'.
      Expect(TokenKind::RParen, "')'");
      Expect(TokenKind::Define, "':='");
      st.body = ParseExpression();
    } else {
      st.kind = StatementKind::Expression;
      st.body = ParseExpression();
    }
    // Catches a := left over after a complete expression, as in "2 := 3" or "a := b := 3", before
    // the general message below.
    if (Peek().kind == TokenKind::Define)
      throw SyntaxError(Peek().column, "only a name or a function head f(x, ...) can be defined with :=");
    if (Peek().kind != TokenKind::End)
      throw SyntaxError(Peek().column, "unexpected " + Describe(Peek()));
    return st;
  }

 private:
  // Looking past the end gives the End token again, so callers need no bounds check.
  const Token& Peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  const Token& Next() {
    const Token& t = t_[pos_];
    // End is never passed, so pos_ always indexes a token.
    if (pos_ + 1 < t_.size()) ++pos_;
    return t;
  }
  void Expect(TokenKind k, const char* what) {
    if (Peek().kind != k)
      throw SyntaxError(Peek().column, std::string("expected ") + what + " but found " + Describe(Peek()));
    Next();
  }

  // name ( ... ) := : a definition whenever the matching parenthesis is
  // followed by :=; the head is then checked for plain parameter names.
  bool IsFunctionDefinition() const {
    // The scan starts at the opening parenthesis, so depth is 1 after the first step. In "f(g(x))
    // := 1" it runs 1, 2, 1, 0, and the := after the last one makes this a definition, whose head
    // then fails on the inner '('.
    int depth = 0;
    for (size_t k = pos_ + 1; k < t_.size(); ++k) {
      TokenKind kind = t_[k].kind;
      if (kind == TokenKind::LParen) ++depth;
      if (kind == TokenKind::RParen && --depth == 0)
        return k + 1 < t_.size() && t_[k + 1].kind == TokenKind::Define;
      if (kind == TokenKind::End) return false;
    }
    return false;
  }

  // Counts live recursion for the scope it stands in. One pair of parentheses costs three levels,
  // for ParsePrimary, ParseExpression and ParseUnary, on top of two for the outermost expression,
  // so 332 nested pairs reach 998 and one more exceeds the limit of 1000.
  struct Nest {
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting)
        throw SyntaxError(p_.Peek().column, "expression nested too deeply");
    }
    ~Nest() { --p_.depth_; }
    Parser& p_;
  };

  static Node Leaf(NodeKind kind, int32_t column) {
    Node n;
    n.kind = kind;
    n.column = column;
    return n;
  }

  static Node Op(NodeKind kind, int32_t column, char op, std::vector<NodePtr> args) {
    Node n = Leaf(kind, column);
    n.op = op;
    n.args = std::move(args);
    return n;
  }

  // Every node passes through here to get its height and become immutable. The check is needed
  // besides Nest because the operator loops build deep trees without recursing: "1+1+1" has height
  // 3, and a sum of 1001 ones is refused.
  static NodePtr Make(Node n) {
    int32_t h = 0;
    for (const auto& a : n.args) h = std::max(h, a->height);
    for (const auto& row : n.rows)
      for (const auto& e : row) h = std::max(h, e->height);
    n.height = h + 1;
    if (n.height > kMaxNesting) throw SyntaxError(n.column, "expression nested too deeply");
    return std::make_shared<const Node>(std::move(n));
  }

  NodePtr ParseExpression() {
    Nest nest(*this);
    NodePtr left = ParseTerm();
    while (Peek().kind == TokenKind::Plus || Peek().kind == TokenKind::Minus) {
      const Token& op = Next();
      NodePtr right = ParseTerm();
      // Folding into left makes the operators left-associative: 8-3-2 is (8-3)-2, or 3.
      left = Make(Op(NodeKind::Binary, op.column, op.text[0], {left, right}));
    }
    return left;
  }

  NodePtr ParseTerm() {
    NodePtr left = ParseUnary();
    while (Peek().kind == TokenKind::Star || Peek().kind == TokenKind::Slash) {
      const Token& op = Next();
      // Operands come from ParseUnary, so a sign may follow the operator, as in 2*-3.
      NodePtr right = ParseUnary();
      left = Make(Op(NodeKind::Binary, op.column, op.text[0], {left, right}));
    }
    return left;
  }

  // Unary minus binds looser than ^, so -2^2 is -4 and 2^-1 is 0.5.
  NodePtr ParseUnary() {
    Nest nest(*this);
    if (Peek().kind == TokenKind::Minus) {
      int32_t c = Next().column;
      NodePtr operand = ParseUnary();
      return Make(Op(NodeKind::Negate, c, '-', {operand}));
    }
    if (Peek().kind == TokenKind::Plus) {
      // Unary plus leaves no node in the tree.
      Next();
      return ParseUnary();
    }
    return ParsePower();
  }

  // ^ is right-associative: 2^3^2 is 2^9.
  NodePtr ParsePower() {
    NodePtr base = ParsePostfix();
    if (Peek().kind == TokenKind::Caret) {
      const Token& op = Next();
      // ParseUnary lets the exponent carry a sign, and its own call of ParsePower takes in any
      // further ^, which groups to the right.
      NodePtr exponent = ParseUnary();
      return Make(Op(NodeKind::Binary, op.column, '^', {base, exponent}));
    }
    return base;
  }

  NodePtr ParsePostfix() {
    NodePtr target = ParsePrimary();
    while (Peek().kind == TokenKind::LBracket) {
      Nest nest(*this);
      int32_t c = Next().column;
      // The target is args[0] and ParseList appends the indices after it, so fewer than two
      // entries means empty brackets. The loop allows chains such as v[1][2], each wrapping the
      // one before.
      Node n = Op(NodeKind::Index, c, 0, {target});
      ParseList(n.args, TokenKind::RBracket, "']'");
      if (n.args.size() < 2) throw SyntaxError(Peek().column, "expected an index");
      target = Make(std::move(n));
    }
    return target;
  }

  // Comma-separated expressions up to the closing token, which is consumed.
  void ParseList(std::vector<NodePtr>& into, TokenKind close, const char* close_text) {
    // An empty list is accepted only here. After a comma an expression must follow, so "f(1,)"
    // fails at the ')'.
    if (Peek().kind == close) {
      Next();
      return;
    }
    for (;;) {
      into.push_back(ParseExpression());
      if (Peek().kind == TokenKind::Comma) {
        Next();
        continue;
      }
      if (Peek().kind != close)
        throw SyntaxError(Peek().column,
                          std::string("expected ',' or ") + close_text + " but found " + Describe(Peek()));
      Next();
      return;
    }
  }

  NodePtr ParsePrimary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Number: {
        Next();
        Node n = Leaf(NodeKind::Number, t.column);
        n.number = t.imaginary ? std::complex<double>(0, t.number) : std::complex<double>(t.number, 0);
        return Make(std::move(n));
      }
      case TokenKind::String: {
        Next();
        Node n = Leaf(NodeKind::String, t.column);
        n.text = t.text;
        return Make(std::move(n));
      }
      case TokenKind::Name: {
        Next();
        // Only a name directly before the parenthesis makes a call; the result of an expression
        // cannot be called.
        if (Peek().kind == TokenKind::LParen) {
          Nest nest(*this);
          Next();
          Node n = Leaf(NodeKind::Call, t.column);
          n.text = t.text;
          ParseList(n.args, TokenKind::RParen, "')'");
          return Make(std::move(n));
        }
        Node n = Leaf(NodeKind::Name, t.column);
        n.text = t.text;
        return Make(std::move(n));
      }
      case TokenKind::LParen: {
        Nest nest(*this);
        Next();
        NodePtr inner = ParseExpression();
        Expect(TokenKind::RParen, "')'");
        // Parentheses leave no node; grouping survives only in the shape of the tree.
        return inner;
      }
      case TokenKind::LBracket: {
        Nest nest(*this);
        int32_t c = Next().column;
        if (Peek().kind == TokenKind::RBracket) throw SyntaxError(Peek().column, "empty matrix");
        Node n = Leaf(NodeKind::Matrix, c);
        // A comma continues the current row and a semicolon opens a new one. Row lengths are not
        // compared here, so "[1, 2; 3]" parses. A separator before the closing bracket fails,
        // because ParseExpression then meets ']'.
        n.rows.emplace_back();
        for (;;) {
          n.rows.back().push_back(ParseExpression());
          const Token& sep = Peek();
          if (sep.kind == TokenKind::Comma) {
            Next();
          } else if (sep.kind == TokenKind::Semicolon) {
            Next();
            n.rows.emplace_back();
          } else if (sep.kind == TokenKind::RBracket) {
            Next();
            break;
          } else {
            throw SyntaxError(sep.column, "expected ',', ';' or ']' but found " + Describe(sep));
          }
        }
        return Make(std::move(n));
      }
      default:
        throw SyntaxError(t.column, "unexpected " + Describe(t));
    }
  }

  std::vector<Token> t_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// The statement owns copies of its names and texts, so it may outlive the line.
Statement Parse(std::string_view line) { return Parser(Tokenize(line)).ParseStatement(); }

}  // namespace tabulon
