// The built `tabulon` program as a user or another program runs it: exit
// status, standard output (text and JSON), the notices on standard error,
// worksheet files and standard input, options.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts the built program as a child process and compares its exit status, standard output and
// standard error with what each test expects. A suite first creates a temporary plug-in folder;
// `Tabulon` then writes the input there, spawns the program with its three streams tied to files,
// waits for it and hands everything back in an `Outcome`. Tests of one suite share the folder and
// put their own worksheets and subfolders in it, so those names must stay distinct. The
// parameterized suites build on the same fixture and only add tables of cases.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A status of -1 means that the program was never started: neither an exit code nor the value
// formed for a signal can be negative.
struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class CommandTest : public ::testing::Test {
 protected:
  // A plug-in folder holding the test library under the bridge's name, so
  // that one of the three libraries is found and two are missing.
  static void SetUpTestSuite() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/tabulon-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::copy_file(PARVANE_BIN_DIR "/testmods/testpack.so", dir_ / "vorndll.so");
  }
  static void TearDownTestSuite() {
    // With an error_code, a failed removal is ignored instead of throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs tabulon with `args` after "--dir <plug-in folder>" and `input` on
  // standard input.
  static Outcome Tabulon(std::vector<std::string> args, const std::string& input = "", bool with_dir = true) {
    // The folder option goes in front because a test may pass "--", after which arguments are no
    // longer read as options.
    if (with_dir) args.insert(args.begin(), {"--dir", dir_.string()});
    // Numbers the runs, so that a test calling this twice gets run1.out and run2.out rather than
    // overwriting its own files.
    static int counter = 0;
    std::string stem = (dir_ / ("run" + std::to_string(++counter))).string();
    std::string in = stem + ".in", out = stem + ".out", err = stem + ".err";
    // The unnamed stream is closed at the end of this statement, so the input is completely on
    // disk before the child opens it.
    std::ofstream(in, std::ios::binary) << input;
    std::string program = PARVANE_BIN_DIR "/tabulon";
    // The array points into `program` and the strings of `args`; neither may be changed or resized
    // until the spawn has returned.
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Files instead of pipes: the child sees end of input after the last byte, and long output
    // cannot block it while the parent sits in waitpid.
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome r;
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns its error number directly. There is no child to wait for here, so the
    // default outcome goes back.
    if (rc != 0) return r;
    int ws = 0;
    waitpid(pid, &ws, 0);
    // Death by a signal becomes 128 plus its number, for example 139 for signal 11, so a crash
    // cannot pass for the statuses 0, 1 or 2.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  // Static because the suite-level set-up and `Tabulon` are static. googletest runs the inherited
  // set-up for each derived suite too, so every suite gets a new folder here.
  static fs::path dir_;
};

fs::path CommandTest::dir_;

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST_F(CommandTest, JsonPrintsOneValuePerLine) {
  // Nine lines give eight lines of output, since the definition of `a` prints nothing.
  Outcome r = Tabulon({"--json", "a := 2", "1 + a", "[1; 2; 3]", "[1, 2; 3, 4]", "3+4i", "\"x\"", "tp_add(1, 2)",
                   "1 / 0", "0.1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "3\n"
            "[[1], [2], [3]]\n"
            "[[1, 2], [3, 4]]\n"
            "{\"re\": 3, \"im\": 4}\n"
            "\"x\"\n"
            "3\n"
            "\"Infinity\"\n"
            "0.10000000000000001\n");
}

TEST_F(CommandTest, JsonFailureIsAnErrorObjectAndStops) {
  Outcome r = Tabulon({"--json", "1", "tp_fail(2)", "3"});
  EXPECT_EQ(r.status, 1);
  // In JSON mode the failure goes to standard output in place of the value, so a reader of that
  // stream sees where the results end.
  EXPECT_EQ(r.out, "1\n{\"error\": \"value rejected\", \"argument\": 1}\n");
}

TEST_F(CommandTest, JsonSyntaxErrorNamesTheColumn) {
  Outcome r = Tabulon({"--json", "(1 + 2"});
  EXPECT_EQ(r.status, 1);
  // The line has six characters, so its end is column 7. Argument 0 means that no argument is to
  // blame.
  EXPECT_EQ(r.out,
            "{\"error\": \"syntax error at column 7: expected ')' but found end of line\", \"argument\": 0}\n");
}

struct TextFailure {
  const char* line;
  const char* message;
};
// googletest prints parameters with this operator, so a failing case shows its worksheet line
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TextFailure& t) { return os << t.line; }

class CommandFailureTest : public CommandTest, public ::testing::WithParamInterface<TextFailure> {};

TEST_P(CommandFailureTest, PrintsErrorAndExitsWithOne) {
  Outcome r = Tabulon({"1", GetParam().line, "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1\n");  // the line after the failure does not run
  // The newline is part of the search, so the message must run to the end of its line with nothing
  // added.
  EXPECT_TRUE(Contains(r.err, std::string("error: ") + GetParam().message + "\n")) << r.err;
}

// Only the call with a matrix for a scalar carries "(argument 2)"; syntax, name and count errors
// blame no argument and get no suffix.
INSTANTIATE_TEST_SUITE_P(Lines, CommandFailureTest, ::testing::Values(
    TextFailure{"1 +", "syntax error at column 4: unexpected end of line"},
    TextFailure{"foo * 2", "unknown name 'foo'"},
    TextFailure{"tp_add(1)", "wrong number of arguments to 'tp_add': it takes 2 arguments, not 1"},
    TextFailure{"tp_add(1, [1, 2])", "must be scalar (argument 2)"},
    TextFailure{"nofunction(1)", "unknown function 'nofunction'"}));

TEST_F(CommandTest, MissingLibrariesAreOneLineNotices) {
  Outcome r = Tabulon({"1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_FALSE(Contains(r.err, "vorndll.so"));
  for (const char* name : {"vornp2.so", "vornp3.so"})
    EXPECT_TRUE(Contains(r.err, "tabulon: note: no " + std::string(name) + " in " + dir_.string())) << r.err;
  // Exactly two line ends: one notice for each missing library and nothing else on standard error.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;

  // Passes false because the test supplies its own --dir. With no folder at all, three notices
  // appear and built-in arithmetic still works.
  Outcome none = Tabulon({"--dir", (dir_ / "absent").string(), "2 * 3"}, "", false);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "6\n");
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 3) << none.err;
}

TEST_F(CommandTest, BrokenLibraryIsANoticeNotAFailure) {
  fs::path broken = dir_ / "broken";
  fs::create_directories(broken);
  std::ofstream(broken / "vornp2.so") << "not a library";
  Outcome r = Tabulon({"--dir", broken.string(), "1 + 1"}, "", false);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2\n");
  EXPECT_TRUE(Contains(r.err, "tabulon: note: cannot load " + (broken / "vornp2.so").string())) << r.err;
}

// User function libraries in user/ beside the bridge come in through
// engine-driven start-up, together with the packs of efi/.
TEST_F(CommandTest, UserLibrariesBesideTheBridgeAreCallable) {
  const fs::path bin = PARVANE_BIN_DIR;
  for (const char* f : {"vorndll.so", "vornuser.so", "user/userfuncs.so"})
    if (!fs::exists(bin / f)) GTEST_SKIP() << f << " is not built";
  fs::path home = dir_ / "withuser";
  fs::create_directories(home / "user");
  fs::create_directories(home / "efi");
  fs::copy_file(bin / "vorndll.so", home / "vorndll.so");
  fs::copy_file(bin / "user/userfuncs.so", home / "user/userfuncs.so");
  // The statistics pack is optional: without it only the last check of this test is left out.
  bool stats = fs::exists(bin / "efi/vornp1.so");
  if (stats) fs::copy_file(bin / "efi/vornp1.so", home / "efi/vornp1.so");

  // Without the user-function interface the user libraries cannot register.
  Outcome without = Tabulon({"--dir", home.string(), "clamp(5, 0, 3)"}, "", false);
  EXPECT_EQ(without.status, 1);
  EXPECT_TRUE(Contains(without.err, "tabulon: note: no vornuser.so in " + home.string())) << without.err;

  // Copied only after the first run, which depends on this library being absent.
  fs::copy_file(bin / "vornuser.so", home / "vornuser.so");
  Outcome r = Tabulon({"--dir", home.string(), "clamp(5, 0, 3)", "hypot3(3, 4, 12)"}, "", false);
  EXPECT_EQ(r.status, 0) << r.err;
  // clamp limits 5 to the upper bound 3, and hypot3 gives sqrt(9 + 16 + 144) = 13.
  EXPECT_EQ(r.out, "3\n13\n");
  Outcome bad = Tabulon({"--dir", home.string(), "clamp(1, 3, 0)"}, "", false);
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(Contains(bad.err, "error: lower bound above upper bound (argument 2)\n")) << bad.err;
  if (stats) {
    Outcome both = Tabulon({"--dir", home.string(), "pnorm(0, 0, 1) + clamp(5, 0, 3)"}, "", false);
    EXPECT_EQ(both.status, 0) << both.err;
    // The normal distribution at its mean is 0.5, plus 3 from the user library, which shows both
    // kinds of library working in one expression.
    EXPECT_EQ(both.out, "3.5\n");
  }
}

TEST_F(CommandTest, WorksheetFileReportsFileAndLine) {
  fs::path sheet = dir_ / "sheet.tab";
  std::ofstream(sheet) << "# a worksheet\nf(x) := x^2\r\nf(3)\n\nf(2, 3)\nf(4)\n";
  Outcome r = Tabulon({"-f", sheet.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "9\n");
  EXPECT_TRUE(Contains(r.err, sheet.string() + ":5: error: wrong number of arguments to 'f'")) << r.err;

  Outcome missing = Tabulon({"-f", (dir_ / "nothing.tab").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, "tabulon: cannot open")) << missing.err;
}

TEST_F(CommandTest, FileRunsBeforeExpressions) {
  fs::path sheet = dir_ / "defs.tab";
  std::ofstream(sheet) << "k := 10\n";
  // The sum works only if the file runs first and in the same worksheet, otherwise `k` would be
  // unknown.
  Outcome r = Tabulon({"-f", sheet.string(), "k + 1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "11\n");
}

TEST_F(CommandTest, ReadsStandardInputWithoutFileOrExpressions) {
  Outcome r = Tabulon({}, "v := [1, 2; 3, 4]\nv * [1; 0]\nv[1, 1]\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n3\n4\n");
  // A file name of "-" stands for standard input, which can thus be combined with expressions.
  Outcome dash = Tabulon({"-f", "-", "v * 2"}, "v := 4\n");
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, "8\n");
  Outcome bad = Tabulon({"--json"}, "1\n2 +\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "1\n{\"error\": \"syntax error at column 4: unexpected end of line\", \"argument\": 0}\n");
}

TEST_F(CommandTest, OptionsReachEvaluatorAndLibraries) {
  // Covers both spellings, a separate value and one after "=". With origin 1, `v[1]` is the first
  // element, 5.
  Outcome r = Tabulon({"--origin", "1", "--tol=0.5", "v := [5, 6]", "v[1]", "tp_origin()", "tp_tol()"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "5\n1\n0.5\n");
  Outcome a = Tabulon({"--seed", "7", "tp_rand()"});
  Outcome b = Tabulon({"--seed", "7", "tp_rand()"});
  Outcome c = Tabulon({"--seed", "8", "tp_rand()"});
  EXPECT_EQ(a.status, 0);
  // Each run is a new process, so equal output shows that the seed alone fixes the sequence.
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out);
}

TEST_F(CommandTest, ExpressionsMayBeginWithMinus) {
  // "-2 + 3" is accepted as an expression although it starts with a minus; "--2" needs the "--"
  // before it and then means a double negation, 2.
  Outcome r = Tabulon({"-2 + 3", "--", "-1", "--2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n-1\n2\n");
}

struct BadUsage {
  std::vector<std::string> args;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const BadUsage& b) { return os << b.message; }

class CommandUsageTest : public CommandTest, public ::testing::WithParamInterface<BadUsage> {};

TEST_P(CommandUsageTest, WrongCommandLineExitsWithTwo) {
  Outcome r = Tabulon(GetParam().args);
  EXPECT_EQ(r.status, 2);
  // A wrong command line must be found before anything is printed as a result.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, std::string("tabulon: ") + GetParam().message)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Options, CommandUsageTest, ::testing::Values(
    BadUsage{{"--bogus"}, "unknown option '--bogus'"},
    BadUsage{{"--tol", "-1"}, "--tol needs a positive number, not '-1'"},
    BadUsage{{"--tol", "abc"}, "--tol needs a positive number, not 'abc'"},
    BadUsage{{"--origin", "1.5"}, "--origin needs a whole number, not '1.5'"},
    BadUsage{{"--seed", "-3"}, "--seed needs a whole number, not '-3'"},
    BadUsage{{"--origin"}, "--origin needs a value"},
    BadUsage{{"--json=yes"}, "--json takes no value"}));

TEST_F(CommandTest, ListShowsEveryFunctionWithParametersAndDescription) {
  Outcome r = Tabulon({"--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A built-in function ends its line right after the parameters; a library function has its
  // library in brackets there.
  EXPECT_TRUE(Contains(r.out, "sqrt(x)\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "tp_add(a,b)    [vorndll.so]\n    The sum a+b.\n")) << r.out;
  // A description with a CR LF line break shows as two indented lines.
  EXPECT_TRUE(Contains(r.out, "    An m x n matrix with element (r, c) = r + 10c.\n    From 0.\n")) << r.out;
  Outcome j = Tabulon({"--list", "--json"});
  EXPECT_EQ(j.status, 0);
  EXPECT_TRUE(Contains(j.out, "{\"library\": \"vorndll.so\", \"name\": \"tp_save\", \"parameters\": \"file,x\", "
                              "\"description\": \"Twice x, after checking the file name.\"}\n"))
      << j.out;
}

TEST_F(CommandTest, HelpShowsUsage) {
  Outcome r = Tabulon({"--help"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("usage: tabulon [options] [EXPR...]\n", 0), 0u) << r.out;
}

}  // namespace

namespace {

// The example worksheets that the README's command runs: each succeeds with
// the libraries it names in a "# needs:" line.
std::vector<std::string> Examples() {
  std::vector<std::string> out;
  // This list is built while the tests are being registered. With the error_code, a folder that
  // cannot be opened gives an empty list instead of an exception at that point.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(PARVANE_SOURCE_DIR "/examples", ec))
    if (e.path().extension() == ".tab") out.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of the tests stable.
  std::sort(out.begin(), out.end());
  return out;
}

class ExampleTest : public CommandTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleTest, RunsWithoutErrors) {
  fs::path file = fs::path(PARVANE_SOURCE_DIR) / "examples" / GetParam();
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# needs:", 0) != 0) continue;
    // Skips the eight characters of "# needs:"; the rest may name several libraries separated by
    // spaces, and one that is absent skips the test.
    std::istringstream names(line.substr(8));
    std::string lib;
    while (names >> lib)
      if (!fs::exists(fs::path(PARVANE_BIN_DIR) / lib)) GTEST_SKIP() << lib << " is not built";
  }
  // Runs without --dir, so the libraries come from the program's own default folder.
  Outcome r = Tabulon({"-f", file.string()}, "", false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Contains(r.err, "error:")) << r.err;
  // Warnings are looked for separately because the exit status does not show them; notices marked
  // "note:" are allowed.
  EXPECT_FALSE(Contains(r.err, "warning:")) << r.err;
  EXPECT_FALSE(r.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Worksheets, ExampleTest, ::testing::ValuesIn(Examples()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The stem becomes part of the test name, so an example's file name may
                           // hold only letters, digits and underscores before ".tab".
                           return fs::path(info.param).stem().string();
                         });

}  // namespace
