// The worksheet language as tabulon evaluates and prints it: one table of
// lines with their printed results, one of failing lines with their
// messages, blamed arguments and columns, the JSON form, and calls into a
// small library speaking the engine's protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/format.h"
#include "hosts/engine/tabulon/worksheet.h"

namespace tabulon {
namespace {

// Runs worksheet lines inside the test process and compares the printed value, the JSON form or
// the failure with tables of expected results. Most cases pass through `RunLines`, which demands
// success from the setup lines and returns the outcome of the last one for the test to judge. Each
// fixture owns an engine and a worksheet built on it, new for every test, so definitions never
// carry over from case to case. The library tests load the test pack into that engine first. Other
// tests compare with stored reference numbers or feed in random lines.
const char* const kTestPack = PARVANE_BIN_DIR "/testmods/testpack.so";

// Runs setup lines (separated by '\n'), each of which must succeed, then the
// last line, whose outcome is returned.
Outcome RunLines(Worksheet& ws, const std::string& lines) {
  std::istringstream in(lines);
  std::string line, last;
  std::vector<std::string> all;
  while (std::getline(in, line)) all.push_back(line);
  // Written as `i + 1 < size` because `size - 1` would wrap round to a huge number for an empty
  // list.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    Outcome o = ws.Run(all[i]);
    // An expectation, not an assertion: the remaining lines still run, and the message shows which
    // setup line went wrong.
    EXPECT_TRUE(o.ok()) << all[i] << ": " << (o.failure ? o.failure->message : "");
  }
  // Empty input runs as a blank line, which succeeds without a value.
  return ws.Run(all.empty() ? "" : all.back());
}

// `lines` may hold several worksheet lines separated by '\n'; `text` is the printed form of the
// last one only.
struct Printed {
  const char* lines;
  const char* text;
};
// Lets googletest name a failing case by its worksheet lines instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Printed& p) { return os << p.lines; }

class LanguageTest : public ::testing::TestWithParam<Printed> {
 protected:
  // Must stay declared before the worksheet: members are built in this order and destroyed in
  // reverse, so the engine is there for the worksheet's whole life.
  engine::Engine engine_;
  Worksheet ws_{engine_};
};

TEST_P(LanguageTest, PrintsResult) {
  Outcome o = RunLines(ws_, GetParam().lines);
  ASSERT_TRUE(o.ok()) << o.failure->message;
  // Success does not imply a value, since a definition succeeds without one; the dereference below
  // depends on this check.
  ASSERT_TRUE(o.value.has_value());
  EXPECT_EQ(FormatText(*o.value), GetParam().text);
}

// Powers group from the right and bind tighter than a leading minus: 2 ^ 3 ^ 2 is 2 ^ 9 = 512, and
// -2 ^ 2 is -4. A 1x1 product serves as a number, so 2 ^ ([1, 1] * [1; 2]) is 2 ^ 3 = 8. Function
// bodies look up outside names when called: after `s := 3`, the earlier `f(x) := x * s` gives 3
// for f(1). Parameters hide variables, and a definition may replace a built-in function. The
// blanks in " 7  10" come from right-aligned columns.
INSTANTIATE_TEST_SUITE_P(Expressions, LanguageTest, ::testing::Values(
    // precedence and associativity
    Printed{"1 + 2", "3"},
    Printed{"2 + 3 * 4", "14"},
    Printed{"(2 + 3) * 4", "20"},
    Printed{"10 - 4 - 3", "3"},
    Printed{"24 / 4 / 3", "2"},
    Printed{"2 ^ 3 ^ 2", "512"},
    Printed{"-2 ^ 2", "-4"},
    Printed{"2 ^ -1", "0.5"},
    Printed{"--3", "3"},
    Printed{"1 + 1  # a comment", "2"},
    // numbers and their printed form
    Printed{".5", "0.5"},
    Printed{"1.5e-3", "0.0015"},
    Printed{"0.1 + 0.2", "0.30000000000000004"},
    Printed{"1e21", "1e+21"},
    Printed{"1e400", "Infinity"},
    Printed{"1 / 0", "Infinity"},
    Printed{"-1 / 0", "-Infinity"},
    Printed{"0 / 0", "NaN"},
    Printed{"pi", "3.141592653589793"},
    // complex numbers
    Printed{"3+4i", "3+4i"},
    Printed{"2i", "2i"},
    Printed{"3 - 4i", "3-4i"},
    Printed{"(3+4i) * (1-2i)", "11-2i"},
    Printed{"(1+2i) / (1+2i)", "1"},
    Printed{"1i ^ 2", "-1"},
    Printed{"(1+1i) ^ 4", "-4"},
    Printed{"-(2-3i)", "-2+3i"},
    Printed{"-(2i)", "-2i"},
    Printed{"2 ^ ([1, 1] * [1; 2])", "8"},
    // elementary functions, complex where the real result does not exist
    Printed{"sqrt(16)", "4"},
    Printed{"sqrt(-4)", "2i"},
    Printed{"abs(3+4i)", "5"},
    Printed{"abs(-2.5)", "2.5"},
    Printed{"re(3+4i) + im(3+4i)", "7"},
    Printed{"exp(0) + ln(e)", "2"},
    Printed{"ln(-1)", "3.141592653589793i"},
    Printed{"log(1000)", "3"},
    Printed{"sin(0) + cos(0) + tan(0)", "1"},
    Printed{"sin(pi / 2)", "1"},
    Printed{"exp(1i * pi / 2) * 0 + 1", "1"},
    // arrays
    Printed{"[1, 2; 3, 4]", "1  2\n3  4"},
    Printed{"[1; 2; 3]", "1\n2\n3"},
    Printed{"[1, 2; 3, 4] * [1; 1]", "3\n7"},
    Printed{"[1, 2] * [3; 4]", "11"},
    Printed{"[1; 2] * [3, 4]", "3  4\n6  8"},
    Printed{"2 * [1, 2]", "2  4"},
    Printed{"[1, 2] * 2", "2  4"},
    Printed{"[1, 2] + 1", "2  3"},
    Printed{"1 - [1, 2]", "0  -1"},
    Printed{"[4, 6] / 2", "2  3"},
    Printed{"[1, 2; 3, 4] + [10, 20; 30, 40]", "11  22\n33  44"},
    Printed{"[1, 2; 3, 4] ^ 2", " 7  10\n15  22"},
    Printed{"[1, 2; 3, 4] ^ 0", "1  0\n0  1"},
    Printed{"-[1, -2]", "-1  2"},
    Printed{"[1, 2i]", "1  2i"},
    Printed{"[1+1i, 2] - [1i, 0]", "1  2"},
    Printed{"[1i, 0; 0, 1] * [1i; 1]", "-1\n 1"},
    Printed{"[[1, 2], 3]", "1  2  3"},
    Printed{"[[1; 2], [3; 4]]", "1  3\n2  4"},
    Printed{"[[1, 2]; [3, 4]]", "1  2\n3  4"},
    Printed{"sqrt([4, -9])", "2  3i"},
    Printed{"abs([-1, 3+4i])", "1  5"},
    Printed{"rows([1, 2; 3, 4; 5, 6]) * 10 + cols([1, 2; 3, 4; 5, 6])", "32"},
    Printed{"length([1, 2, 3]) + length([1; 2]) + length(7)", "6"},
    Printed{"length(\"abcd\")", "4"},
    // indexing from origin 0
    Printed{"[10, 20, 30][1]", "20"},
    Printed{"[10; 20; 30][2]", "30"},
    Printed{"[1, 2; 3, 4][1, 0]", "3"},
    Printed{"[1, 2i][1]", "2i"},
    Printed{"5[0]", "5"},
    Printed{"v := [5, 6, 7]\nv[0] + v[2]", "12"},
    // strings
    Printed{"\"hello world\"", "hello world"},
    Printed{"\"say \\\"hi\\\"\"", "say \"hi\""},
    // definitions
    Printed{"a := 3\na * 2", "6"},
    Printed{"a := 3\na := a + 1\na", "4"},
    Printed{"f(x) := x^2 + 1\nf(3)", "10"},
    Printed{"f(x, y) := x - y\nf(5, 2)", "3"},
    Printed{"k() := 7\nk() * 2", "14"},
    Printed{"x := 5\nf(x) := x * 10\nf(2)", "20"},
    Printed{"g(x) := f(x) * 2\nf(x) := x + 1\ng(1)", "4"},
    Printed{"s := 2\nf(x) := x * s\ns := 3\nf(1)", "3"},
    Printed{"sin(x) := 42\nsin(0)", "42"},
    Printed{"f(x) := x + 1\nf := 5\nf", "5"},
    Printed{"f(x) := x + 1\ng := f\ng(2)", "3"},
    Printed{"twice(h, x) := h(h(x))\ntwice(sqrt, 16)", "2"},
    Printed{"m(v) := v * [1; 1]\nm([1, 2; 3, 4])", "3\n7"},
    Printed{"f(x) := x\nf", "function f of 1 parameter"}));

// An `argument` of 0 means that no argument is blamed. `column` counts from 1 in the line that
// holds the faulty expression.
struct Failing {
  const char* lines;
  const char* message;
  int32_t argument;
  int32_t column;
};
std::ostream& operator<<(std::ostream& os, const Failing& p) { return os << p.lines; }

// Has the same members as the fixture above, but a suite of its own because its parameter type
// differs.
class FailureTest : public ::testing::TestWithParam<Failing> {
 protected:
  engine::Engine engine_;
  Worksheet ws_{engine_};
};

TEST_P(FailureTest, ReportsMessageArgumentAndColumn) {
  Outcome o = RunLines(ws_, GetParam().lines);
  ASSERT_FALSE(o.ok());
  // An outcome must not carry both a failure and a value.
  EXPECT_FALSE(o.value.has_value());
  EXPECT_EQ(o.failure->message, GetParam().message);
  EXPECT_EQ(o.failure->argument, GetParam().argument);
  EXPECT_EQ(o.failure->column, GetParam().column);
}

// For operators the column is that of the sign, so the '+' after "[1, 2] " is at 8; for an index
// it is the opening bracket. An error inside a function body gives the column in the definition,
// not in the call: `f(x) := y + x` called as f(1) reports 9, where `y` stands. Index failures also
// blame a position, so [0, 2] on a 2x2 matrix names argument 2, while too many indices blame none.
INSTANTIATE_TEST_SUITE_P(Lines, FailureTest, ::testing::Values(
    // syntax errors name their column
    Failing{"1 +", "syntax error at column 4: unexpected end of line", 0, 4},
    Failing{"(1 + 2", "syntax error at column 7: expected ')' but found end of line", 0, 7},
    Failing{"1 + * 2", "syntax error at column 5: unexpected '*'", 0, 5},
    Failing{"[1, 2", "syntax error at column 6: expected ',', ';' or ']' but found end of line", 0, 6},
    Failing{"[1, 2,]", "syntax error at column 7: unexpected ']'", 0, 7},
    Failing{"2 3", "syntax error at column 3: unexpected '3'", 0, 3},
    Failing{"a = 3", "syntax error at column 3: unexpected '=' (definitions use :=)", 0, 3},
    Failing{"\"abc", "syntax error at column 1: unterminated string", 0, 1},
    Failing{"2x", "syntax error at column 2: unexpected 'x' after a number", 0, 2},
    Failing{"1e+", "syntax error at column 2: malformed exponent in number", 0, 2},
    Failing{"1 $ 2", "syntax error at column 3: unexpected '$'", 0, 3},
    Failing{"[]", "syntax error at column 2: empty matrix", 0, 2},
    Failing{"v[]", "syntax error at column 4: expected an index", 0, 4},
    Failing{"f(1) := 2", "syntax error at column 3: expected a parameter name but found '1'", 0, 3},
    Failing{"f(x, x) := 1", "syntax error at column 6: parameter 'x' appears twice", 0, 6},
    Failing{"1 := 2", "syntax error at column 3: only a name or a function head f(x, ...) can be defined with :=", 0, 3},
    Failing{"f(x) := ", "syntax error at column 9: unexpected end of line", 0, 9},
    // names and argument counts
    Failing{"foo + 1", "unknown name 'foo'", 0, 1},
    Failing{"2 * foo(1)", "unknown function 'foo'", 0, 5},
    Failing{"sin(1, 2)", "wrong number of arguments to 'sin': it takes 1 argument, not 2", 0, 1},
    Failing{"f(x) := x\nf(1, 2)", "wrong number of arguments to 'f': it takes 1 argument, not 2", 0, 1},
    Failing{"f(x, y) := x\nf()", "wrong number of arguments to 'f': it takes 2 arguments, not 0", 0, 1},
    Failing{"a := 3\na(1)", "'a' is a number, not a function", 0, 1},
    Failing{"f(x) := x(1)\nf(2)", "'x' is a number, not a function", 0, 9},
    Failing{"f(x) := y + x\nf(1)", "unknown name 'y'", 0, 9},
    Failing{"f(x) := f(x)\nf(1)", "worksheet functions nested too deeply (more than 400 calls) in 'f'", 0, 9},
    // operands
    Failing{"[1, 2] + [1, 2, 3]", "'+' needs arrays of equal size, not 1x2 and 1x3", 0, 8},
    Failing{"[1, 2] * [1, 2]", "matrix product needs as many columns on the left as rows on the right, not 1x2 * 1x2", 0, 8},
    Failing{"[1, 2; 3]", "matrix row 2 has 1 column where row 1 has 2", 0, 1},
    Failing{"[[1; 2], 3]", "elements of matrix row 1 have different numbers of rows", 0, 1},
    Failing{"\"a\" + 1", "'+' needs numbers, not a string", 0, 5},
    Failing{"-\"a\"", "negation needs numbers, not a string", 0, 1},
    Failing{"[1, \"a\"]", "a matrix element must be a number or an array, not a string", 0, 1},
    Failing{"2 / [1, 2]", "cannot divide by a matrix", 0, 3},
    Failing{"[1, 2] ^ 2", "matrix power needs a square matrix, not 1x2", 0, 8},
    Failing{"[1, 2; 3, 4] ^ 0.5", "a matrix can be raised only to a whole number >= 0", 0, 14},
    Failing{"2 ^ [1, 2; 3, 4]", "'^' needs a square matrix and a whole number, not a number ^ a matrix", 0, 3},
    Failing{"sin(\"x\")", "sin needs numbers, not a string", 1, 1},
    Failing{"length([1, 2; 3, 4])", "length needs a vector, not a 2x2 matrix", 1, 1},
    // indexing
    Failing{"[1, 2][2]", "index 2 out of range (valid: 0 to 1)", 1, 7},
    Failing{"[1, 2][-1]", "index -1 out of range (valid: 0 to 1)", 1, 7},
    Failing{"[1, 2; 3, 4][0, 2]", "index 2 out of range (valid: 0 to 1)", 2, 13},
    Failing{"[1, 2][0.5]", "an index must be a whole number", 1, 7},
    Failing{"[1, 2][1i]", "an index must be real", 1, 7},
    Failing{"[1, 2][[0]]", "an index must be a number, not a matrix", 1, 7},
    Failing{"[1, 2; 3, 4][0]", "one index needs a vector; this is a 2x2 matrix (use M[i, j])", 0, 13},
    Failing{"[1, 2][0, 0, 0]", "at most two indices, not 3", 0, 7},
    Failing{"\"abc\"[0]", "cannot index a string", 0, 6}));

TEST(LanguageNesting, DeepNestingIsASyntaxErrorNotACrash) {
  engine::Engine engine;
  Worksheet ws(engine);
  // Five times the parser's limit of 1000. The parentheses are never closed, so the check of the
  // message matters: it tells the nesting limit from an ordinary syntax error.
  std::string deep(5000, '(');
  Outcome o = ws.Run(deep + "1");
  ASSERT_FALSE(o.ok());
  EXPECT_NE(o.failure->message.find("expression nested too deeply"), std::string::npos);
  // Ordinary nesting must stay well inside the limit.
  std::string ok = std::string(50, '(') + "1" + std::string(50, ')');
  EXPECT_TRUE(ws.Run(ok).ok());
  // A long chain of operators builds a tree as deep as nested parentheses.
  std::string chain = "1";
  // No parentheses here, but each addition takes the previous sum as its left operand, so the tree
  // gains one level per term and the height limit has to stop it.
  for (int i = 0; i < 5000; ++i) chain += "+1";
  o = ws.Run(chain);
  ASSERT_FALSE(o.ok());
  EXPECT_NE(o.failure->message.find("expression nested too deeply"), std::string::npos);
  chain = "1";
  // Five hundred additions make a tree of about 500 levels, which is under the limit and must
  // evaluate: 1 + 500 = 501.
  for (int i = 0; i < 500; ++i) chain += "+1";
  o = ws.Run(chain);
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(FormatText(*o.value), "501");
}

TEST(LanguageState, FailedDefinitionKeepsTheEarlierValue) {
  engine::Engine engine;
  Worksheet ws(engine);
  ASSERT_TRUE(ws.Run("a := 2").ok());
  // The right side fails on an unknown name, and the variable must not be touched unless the whole
  // right side has a value.
  EXPECT_FALSE(ws.Run("a := nothing + 1").ok());
  Outcome o = ws.Run("a");
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(FormatText(*o.value), "2");
}

TEST(LanguageState, DefinitionsAndBlankLinesYieldNoValue) {
  engine::Engine engine;
  Worksheet ws(engine);
  // Callers must therefore test for a value before printing, even after a successful run.
  for (const char* line : {"a := 1", "f(x) := x", "", "   # only a comment"}) {
    Outcome o = ws.Run(line);
    EXPECT_TRUE(o.ok()) << line;
    EXPECT_FALSE(o.value.has_value()) << line;
  }
}

TEST(LanguageOrigin, IndexingCountsFromTheOrigin) {
  engine::Engine engine;
  Worksheet ws(engine);
  ws.SetOrigin(1);
  // With origin 1 the valid indices are 1 to 3, so this adds the first and last elements: 10 + 30
  // = 40.
  Outcome o = RunLines(ws, "v := [10, 20, 30]\nv[1] + v[3]");
  ASSERT_TRUE(o.ok()) << o.failure->message;
  EXPECT_EQ(FormatText(*o.value), "40");
  o = ws.Run("v[0]");
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.failure->message, "index 0 out of range (valid: 1 to 3)");
  // Row 2, column 1 is the element that origin 0 addresses as [1, 0].
  o = ws.Run("[1, 2; 3, 4][2, 1]");
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(FormatText(*o.value), "3");
}

// Elementary functions, complex powers and a complex matrix product against
// numpy (tools/tabulon_elementary.py).
struct Reference {
  std::string line;
  std::complex<double> value;
};
std::ostream& operator<<(std::ostream& os, const Reference& r) { return os << r.line; }

// Called while the tests are registered, before any of them runs. A file that cannot be opened
// simply yields an empty list, and the separate size test turns that into a failure.
std::vector<Reference> LoadReference() {
  std::vector<Reference> out;
  std::ifstream f(PARVANE_SOURCE_DIR "/hosts/engine/tabulon/tests/elementary_reference.tsv");
  std::string line;
  while (std::getline(f, line)) {
    // A data line is an expression, a real part and an imaginary part separated by tabs. If the
    // first tab is missing, `a + 1` wraps to 0 and the second search starts from the beginning,
    // which is harmless.
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    // Lines with fewer than two tabs are passed over, so they are not counted as data either.
    if (a == std::string::npos || b == std::string::npos) continue;
    // strtod stops at the first character that cannot belong to a number, so the real part ends at
    // the second tab without being cut out first.
    out.push_back({line.substr(0, a), {std::strtod(line.c_str() + a + 1, nullptr), std::strtod(line.c_str() + b + 1, nullptr)}});
  }
  return out;
}

class ReferenceTest : public ::testing::TestWithParam<Reference> {
 protected:
  engine::Engine engine_;
  Worksheet ws_{engine_};
};

TEST_P(ReferenceTest, AgreesWithNumpy) {
  Outcome o = ws_.Run(GetParam().line);
  ASSERT_TRUE(o.ok()) << o.failure->message;
  // The value could be an array or a string; this has to hold before scalar() is used.
  ASSERT_TRUE(o.value->is_scalar());
  std::complex<double> got = o.value->scalar(), want = GetParam().value;
  // The tolerance is relative for large values and absolute for small ones: a result of size 200
  // may be off by 2e-12, one of size 0.01 by 1e-14. A NaN fails too, because it compares false
  // with everything.
  EXPECT_LE(std::abs(got - want), 1e-14 * std::max(1.0, std::abs(want))) << FormatComplex(got);
}

INSTANTIATE_TEST_SUITE_P(Numpy, ReferenceTest, ::testing::ValuesIn(LoadReference()));

// Without this, a missing or truncated data file would just mean fewer comparisons and go
// unnoticed.
TEST(ReferenceData, IsPresent) { EXPECT_GE(LoadReference().size(), 60u); }

// Lines glued from random fragments must each end in a value or a clean
// failure with a message: never a crash, a hang or an empty message.
void RunRandomLines(Worksheet& ws, const std::vector<std::string>& fragments, int lines) {
  // The fixed seed repeats the same lines on every run, so a failure can be reproduced. The
  // distributions may still pick differently under another standard library.
  std::mt19937 rng(20261219);
  // Both bounds are inclusive, hence size - 1; `fragments` must not be empty or that bound wraps
  // round.
  std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1), count(1, 12);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    for (size_t k = count(rng); k > 0; --k) line += fragments[pick(rng)];
    // All lines share one worksheet, so a random definition such as `x := 1` stays in force and
    // changes what later lines do.
    Outcome o = ws.Run(line);
    if (!o.ok()) {
      // The line is printed with the failure. The assertion leaves only this helper, not the test
      // that called it.
      ASSERT_FALSE(o.failure->message.empty()) << line;
    }
  }
}

// Pieces are joined without separators and so form new tokens: "sin" and "x" become the name
// `sinx`, and "1", "e", "+" a malformed exponent. "@" and a lone backslash belong to no token, "#"
// turns the rest into a comment, and 1e308 brings overflow within reach.
const std::vector<std::string> kFragments = {
    "1", "2.5", "0", "3i", "1e308", " ", "x", "v", "f", "g", "(", ")", "[", "]", ",", ";", "+", "-", "*",
    "/", "^", ":=", "\"s\"", "sin", "sqrt", "length", "rows", "[1, 2; 3, 4]", "v[0]", "@", "#", "\\", "e"};

TEST(LanguageRobustness, RandomLinesEndInAValueOrAMessage) {
  engine::Engine engine;
  Worksheet ws(engine);
  // These definitions give the fragments `v`, `f` and `g` a meaning, so that more lines get past
  // name lookup. `g` takes a function as its first argument, which makes calls like g(f,1)
  // possible.
  ASSERT_TRUE(ws.Run("v := [1, 2; 3, 4]").ok());
  ASSERT_TRUE(ws.Run("f(x) := x * 2").ok());
  ASSERT_TRUE(ws.Run("g(h, y) := h(y) + 1").ok());
  RunRandomLines(ws, kFragments, 20000);
}

// ---- JSON ----

struct Json {
  const char* line;
  const char* json;
};
std::ostream& operator<<(std::ostream& os, const Json& p) { return os << p.line; }

class JsonTest : public ::testing::TestWithParam<Json> {
 protected:
  engine::Engine engine_;
  Worksheet ws_{engine_};
};

TEST_P(JsonTest, PrintsOneJsonValue) {
  Outcome o = ws_.Run(GetParam().line);
  ASSERT_TRUE(o.ok()) << o.failure->message;
  EXPECT_EQ(FormatJson(*o.value), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonTest, ::testing::Values(
    Json{"3", "3"},
    Json{"-2.5", "-2.5"},
    Json{"0.1", "0.10000000000000001"},
    Json{"1e21", "1e+21"},
    Json{"-0", "-0"},
    Json{"3+4i", "{\"re\": 3, \"im\": 4}"},
    Json{"2i", "{\"re\": 0, \"im\": 2}"},
    Json{"[1, 2; 3, 4]", "[[1, 2], [3, 4]]"},
    Json{"[1; 2; 3]", "[[1], [2], [3]]"},
    Json{"[1, 2, 3]", "[[1, 2, 3]]"},
    Json{"[1, 2i]", "[[{\"re\": 1, \"im\": 0}, {\"re\": 0, \"im\": 2}]]"},
    Json{"1 / 0", "\"Infinity\""},
    Json{"-1 / 0", "\"-Infinity\""},
    Json{"0 / 0", "\"NaN\""},
    Json{"[1 / 0, 0 / 0, 1]", "[[\"Infinity\", \"NaN\", 1]]"},
    Json{"(0 / 0) * 1i + 1", "{\"re\": \"NaN\", \"im\": \"NaN\"}"},
    Json{"\"a\\\"b\\\\c\\n\"", "\"a\\\"b\\\\c\\n\""},
    Json{"\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
    Json{"\"bad \xFF byte\"", "\"bad \\u00ff byte\""}));

TEST(JsonNumbers, SeventeenDigitsReadBackExactly) {
  // The list includes the smallest subnormal and the largest finite double, the two ends of the
  // range.
  for (double x : {0.1, 1.0 / 3, 2.0 / 3, 1e-300, 4.9406564584124654e-324, 1.7976931348623157e308, -123.456,
                   6.02214076e23}) {
    std::string s = JsonNumber(x);
    // Exact equality is intended: 17 significant digits are enough to identify any double.
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), x) << s;
  }
}

TEST(JsonFailure, ErrorObjectCarriesTheBlamedArgument) {
  // The fields are message, argument and column. The JSON object always has the argument, even
  // when it is 0, but leaves out the column; the text form adds a suffix only for a nonzero
  // argument.
  EXPECT_EQ(FormatJson(Failure{"must be scalar", 2, 0}), "{\"error\": \"must be scalar\", \"argument\": 2}");
  EXPECT_EQ(FormatJson(Failure{"say \"no\"", 0, 5}), "{\"error\": \"say \\\"no\\\"\", \"argument\": 0}");
  EXPECT_EQ(FormatFailure(Failure{"must be scalar", 2, 0}), "must be scalar (argument 2)");
  EXPECT_EQ(FormatFailure(Failure{"unknown name 'q'", 0, 3}), "unknown name 'q'");
}

// ---- calls into a library through the engine ----

class PluginTest : public ::testing::Test {
 protected:
  // The library is loaded after the worksheet was built, so the worksheet has to find functions
  // that the engine gains later.
  void SetUp() override {
    std::string why;
    lib_ = engine_.Load(kTestPack, &why);
    // A fatal failure in SetUp keeps the test body from running, so no test works without the
    // library; `why` tells what went wrong.
    ASSERT_NE(lib_, nullptr) << why;
  }
  engine::Engine engine_;
  // A plain pointer that the fixture does not free; it serves to check that loading worked.
  engine::Library* lib_ = nullptr;
  Worksheet ws_{engine_};
};

// Takes its parameter through the interface class because the base is already a complete fixture
// with its own set-up.
class PluginPrintTest : public PluginTest, public ::testing::WithParamInterface<Printed> {};

TEST_P(PluginPrintTest, PrintsResult) {
  Outcome o = RunLines(ws_, GetParam().lines);
  ASSERT_TRUE(o.ok()) << o.failure->message << " (argument " << o.failure->argument << ")";
  ASSERT_TRUE(o.value.has_value());
  EXPECT_EQ(FormatText(*o.value), GetParam().text);
}

// tp_grid fills element (r, c) with r + 10c, so [1, 2] picks 1 + 20 = 21, and multiplying the 2x2
// grid by ones gives 0 + 10 and 1 + 11. In the nested case h(1) enters the library, which calls
// `g`, which enters the library again: tp_add(1, 1) = 2, doubled to 4. tp_try turns a failing
// callback into the value -1, so the line as a whole succeeds.
INSTANTIATE_TEST_SUITE_P(Calls, PluginPrintTest, ::testing::Values(
    Printed{"tp_add(2, 3)", "5"},
    Printed{"tp_add(2, 3) * tp_add(1, 1)", "10"},
    Printed{"tp_sum([1, 2; 3, 4])", "10"},
    Printed{"tp_sum(7)", "7"},
    Printed{"tp_grid(2, 3)", "0  10  20\n1  11  21"},
    Printed{"tp_grid(2, 3)[1, 2]", "21"},
    Printed{"tp_grid(2, 2) * [1; 1]", "10\n12"},
    Printed{"tp_conj(3+4i)", "3-4i"},
    Printed{"tp_cvec(2)", "1-1i\n2-2i"},
    Printed{"tp_save(\"out.txt\", 4)", "8"},
    // worksheet functions handed to the library become function values
    Printed{"f(x) := x * 10\ntp_apply(f, 4)", "40"},
    Printed{"tp_apply(sqrt, 16)", "4"},
    Printed{"tp_apply(tp_conj, 5)", "5"},
    Printed{"f(x) := x + 1\ng := f\ntp_apply(g, 1)", "2"},
    // the function value calls back into the library (re-entrancy)
    Printed{"g(x) := tp_add(x, 1)\ntp_apply(g, 2)", "3"},
    Printed{"g(x) := tp_add(x, 1)\nh(x) := tp_apply(g, x) * 2\ntp_apply(h, 1)", "4"},
    // a worksheet definition hides a library function of the same name
    Printed{"tp_add(a, b) := a * b\ntp_add(2, 3)", "6"},
    Printed{"bad(x) := nothere\ntp_try(bad, 1)", "-1"},
    Printed{"ok(x) := x + 1\ntp_try(ok, 1)", "2"}));

// Unlike `Failing` it has no column: these cases check the library's message and the argument it
// blames.
struct PluginFailing {
  const char* lines;
  const char* message;
  int32_t argument;
};
std::ostream& operator<<(std::ostream& os, const PluginFailing& p) { return os << p.lines; }

class PluginFailureTest : public PluginTest, public ::testing::WithParamInterface<PluginFailing> {};

TEST_P(PluginFailureTest, ReportsLibraryMessageAndBlame) {
  Outcome o = RunLines(ws_, GetParam().lines);
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.failure->message, GetParam().message);
  EXPECT_EQ(o.failure->argument, GetParam().argument);
  // The worksheet and the engine are usable after the failure.
  Outcome next = ws_.Run("tp_add(1, 1)");
  ASSERT_TRUE(next.ok()) << next.failure->message;
  // A failure must leave no state behind that spoils the next call, even one raised deep inside
  // nested callbacks.
  EXPECT_EQ(FormatText(*next.value), "2");
}

// A failure inside a callback is blamed on argument 1 of the library call, the function that was
// passed, and "(in 'f')" names the worksheet function where it arose. With `h` calling tp_apply on
// `g`, only the innermost name `g` appears. tp_apply hands the callback's message on, whereas
// tp_ask reports its own, to which the worksheet adds the cause in the parentheses. An error that
// tp_try has already absorbed must not show up in the message of a later, unrelated failure.
INSTANTIATE_TEST_SUITE_P(Calls, PluginFailureTest, ::testing::Values(
    PluginFailing{"tp_fail(1)", "value rejected", 1},
    PluginFailing{"tp_add(1, [1, 2])", "must be scalar", 2},
    PluginFailing{"tp_add(\"x\", 1)", "must be scalar", 1},
    PluginFailing{"tp_whole()", "whole call rejected", 0},
    PluginFailing{"tp_save(1, 4)", "must be file name", 1},
    PluginFailing{"tp_grid(2, 0)", "value rejected", 2},
    PluginFailing{"tp_add(1)", "wrong number of arguments to 'tp_add': it takes 2 arguments, not 1", 0},
    // the leading output file counts for the caller
    PluginFailing{"tp_save(4)", "wrong number of arguments to 'tp_save': it takes 2 arguments, not 1", 0},
    PluginFailing{"tp_apply(3, 1)", "callback failed", 1},
    // a failing worksheet function: the library passes its message on ...
    PluginFailing{"f(x) := nothere + x\ntp_apply(f, 1)", "unknown name 'nothere' (in 'f')", 1},
    PluginFailing{"f(x) := tp_fail(x)\ntp_apply(f, 1)", "value rejected (in 'f')", 1},
    PluginFailing{"g(x) := 1 + \"s\"\nh(x) := tp_apply(g, x)\ntp_apply(h, 1)",
                  "'+' needs numbers, not a string (in 'g')", 1},
    // a failure the library recovered from explains nothing later
    PluginFailing{"bad(x) := nothere\ntp_add(tp_try(bad, 1), [1, 2])", "must be scalar", 2},
    // endless recursion through the library ends with an error, not a crash
    PluginFailing{"f(x) := tp_apply(f, x)\ntp_apply(f, 1)", "calls nested too deeply in 'tp_apply' (in 'f')", 1},
    // ... or reports its own, and the worksheet adds what went wrong underneath
    PluginFailing{"f(x) := nothere + x\ntp_ask(f, 1)", "callback failed (in 'f': unknown name 'nothere')", 1}));

TEST_F(PluginTest, RandomLinesWithLibraryCallsEndInAValueOrAMessage) {
  ASSERT_TRUE(ws_.Run("v := [1, 2; 3, 4]").ok());
  // This definition succeeds because the body is not run yet. Any random line that calls `f` then
  // recurses through the library until the nesting limit stops it.
  ASSERT_TRUE(ws_.Run("f(x) := tp_apply(f, x)").ok());
  std::vector<std::string> fragments = kFragments;
  // Each piece includes the opening parenthesis, so a random line is more likely to contain a real
  // call.
  for (const char* name : {"tp_add(", "tp_apply(", "tp_ask(", "tp_sum(", "tp_grid(", "tp_conj(", "tp_save(", "tp_fail("})
    fragments.push_back(name);
  RunRandomLines(ws_, fragments, 5000);
}

TEST_F(PluginTest, ProtocolSlipsOfTheLibraryAreReported) {
  Outcome o = ws_.Run("tp_slip() + 1");
  // A slip does not fail the line: the value still arrives and is used in the sum, and the slip is
  // listed in `problems` beside it.
  ASSERT_TRUE(o.ok()) << o.failure->message;
  EXPECT_EQ(FormatText(*o.value), "2");
  ASSERT_FALSE(o.problems.empty());
  EXPECT_EQ(o.problems[0].rfind("tp_slip: ", 0), 0u) << o.problems[0];
  // Problems belong to one run; a clean call after a faulty one must start with an empty list.
  EXPECT_TRUE(ws_.Run("tp_add(1, 2)").problems.empty());
}

TEST_F(PluginTest, OriginAndToleranceReachTheLibrary) {
  ws_.SetOrigin(1);
  engine_.SetTolerance(0.25);
  // One number shows both settings: 1 * 10 + 0.25. The origin is set on the worksheet and the
  // tolerance on the engine, yet the library sees both.
  Outcome o = ws_.Run("tp_origin() * 10 + tp_tol()");
  ASSERT_TRUE(o.ok()) << o.failure->message;
  EXPECT_EQ(FormatText(*o.value), "10.25");
}

TEST_F(PluginTest, SeedRepeatsUniformNumbers) {
  engine_.SetSeed(42);
  Outcome a = ws_.Run("[tp_rand(), tp_rand()]");
  // Seeding again restarts the sequence; without it the second line would continue where the first
  // one stopped.
  engine_.SetSeed(42);
  Outcome b = ws_.Run("[tp_rand(), tp_rand()]");
  ASSERT_TRUE(a.ok() && b.ok());
  // Comparing text is as strict as comparing the numbers, because the printed form reads back to
  // the same double.
  EXPECT_EQ(FormatText(*a.value), FormatText(*b.value));
  const engine::Matrix& m = a.value->matrix();
  // Two draws in one line must differ, which shows that the generator moves on between calls.
  EXPECT_NE(m.re[0], m.re[1]);
  for (double x : m.re) EXPECT_TRUE(x > 0 && x < 1) << x;
}

TEST_F(PluginTest, JsonOfLibraryResults) {
  Outcome o = ws_.Run("tp_cvec(2)");
  ASSERT_TRUE(o.ok());
  // A complex column has one object per row, each in its own list, while the complex scalar below
  // is a bare object.
  EXPECT_EQ(FormatJson(*o.value), "[[{\"re\": 1, \"im\": -1}], [{\"re\": 2, \"im\": -2}]]");
  o = ws_.Run("tp_conj(1+2i)");
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(FormatJson(*o.value), "{\"re\": 1, \"im\": -2}");
}

}  // namespace
}  // namespace tabulon
