/*
 * Runs worksheet lines from a file, the command line or standard input and prints their values as
 * text or JSON. RunCommand parses the options, creates one engine, loads the plug-ins into it and
 * passes each line to a single Worksheet, so definitions carry over from line to line and from the
 * file to the expressions. Values go to `out`, notes and warnings to `err`. The first failed line
 * stops the run. A process-wide user break is checked between lines and decides the final status.
 */
#include "hosts/engine/tabulon/command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/format.h"
#include "hosts/engine/tabulon/worksheet.h"
#include "platform/base/modules.h"

namespace tabulon {

// Loaded in this order, which is also the order in which Engine::Find searches them and --list
// prints them.
const char* const kPluginNames[3] = {"vorndll.so", "vornp2.so", "vornp3.so"};

// The defaults named in this text are set in the engine, not here, so the two must be changed
// together.
std::string Usage() {
  return "usage: tabulon [options] [EXPR...]\n"
         "Evaluates worksheet lines: each EXPR, the lines of -f FILE, or else standard input.\n"
         "\n"
         "  -f FILE       run the lines of a worksheet file (before any EXPR); - is standard input\n"
         "  --json        print each value as one JSON value per line\n"
         "  --dir DIR     load the plug-ins from DIR instead of the program's folder\n"
         "  --tol X       worksheet tolerance handed to the plug-ins (default 0.001)\n"
         "  --origin N    array origin for indexing and for the plug-ins (default 0)\n"
         "  --seed N      seed of the engine's uniform random numbers (default 1)\n"
         "  --list        list every function: built-in, then each plug-in's\n"
         "  --help        show this text\n"
         "  --            the arguments that follow are expressions, even if they begin with '-'\n"
         "\n"
         "Lines: `a := expr` defines a variable, `f(x, y) := expr` a function; any other\n"
         "line is an expression whose value is printed. `#` starts a comment.\n"
         "Values: 3, 2.5e-3, 3+4i, \"text\", [1, 2; 3, 4] (`;` separates rows), v[i], M[i, j].\n"
         "Operators: + - * / ^ and unary minus; * of two arrays is the matrix product.\n"
         "Built-in functions: sin cos tan exp ln log sqrt abs re im rows cols length.\n"
         "Names: your definitions first, then the built-in functions, then the plug-ins'.\n"
         "The first failed line ends the run with status 1.\n";
}

namespace {

// An empty optional means the option was not given, and the engine's own default stays in force.
struct Options {
  bool json = false, list = false, help = false;
  std::optional<std::string> file, dir;
  std::optional<double> tol;
  std::optional<int32_t> origin;
  std::optional<uint64_t> seed;
  std::vector<std::string> expressions;
};

// Thrown while parsing options; RunCommand catches it and returns status 2.
struct UsageError {
  std::string message;
};

template <typename T>
T ParseWhole(const std::string& option, const std::string& text) {
  T v{};
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed and fit the type: "12x", an empty text and, for the unsigned
  // seed, "-1" are all refused.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size())
    throw UsageError{option + " needs a whole number, not '" + text + "'"};
  return v;
}

double ParseTolerance(const std::string& text) {
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also accepts "inf" and "nan", so both are ruled out here along with zero and
  // negative numbers.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || !(v > 0))
    throw UsageError{"--tol needs a positive number, not '" + text + "'"};
  return v;
}

// An argument beginning with '-' is an option when a letter or a second '-'
// follows; otherwise ("-2+3", "-(1)") it is an expression.
bool LooksLikeOption(const std::string& a) {
  // The cast is needed because isalpha is undefined for negative char values. A lone "-" is too
  // short to be an option, and an expression such as "-x" has to follow "--".
  return a.size() >= 2 && a[0] == '-' && (a[1] == '-' || std::isalpha(static_cast<unsigned char>(a[1])));
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a == "--") {
      for (++i; i < args.size(); ++i) o.expressions.push_back(args[i]);
      break;
    }
    if (!LooksLikeOption(a)) {
      o.expressions.push_back(a);
      continue;
    }
    std::optional<std::string> inline_value;
    if (a.rfind("--", 0) == 0) {
      // Only long options take "=": "--tol=0.1" splits into "--tol" and "0.1", while "-f=x" stays
      // whole and ends as an unknown option.
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        inline_value = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
    }
    // Without an inline value the next argument is taken whatever it looks like, so "-f -" and
    // "--origin -1" work. Advancing `i` keeps the main loop from reading it again.
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    auto no_value = [&] {
      if (inline_value) throw UsageError{a + " takes no value"};
    };
    if (a == "--json") no_value(), o.json = true;
    else if (a == "--list") no_value(), o.list = true;
    else if (a == "--help" || a == "-h") no_value(), o.help = true;
    else if (a == "-f" || a == "--file") {
      // A second file is refused, while for the other options with a value the last one given
      // wins.
      if (o.file) throw UsageError{"only one -f FILE"};
      o.file = value();
    } else if (a == "--dir") o.dir = value();
    else if (a == "--tol") o.tol = ParseTolerance(value());
    else if (a == "--origin") o.origin = ParseWhole<int32_t>(a, value());
    else if (a == "--seed") o.seed = ParseWhole<uint64_t>(a, value());
    else throw UsageError{"unknown option '" + a + "'"};
  }
  return o;
}

std::filesystem::path ProgramFolder() {
  std::string self = ModuleFileName(nullptr);
  // With no program path to go by, the plug-ins are looked for in the current folder.
  if (self.empty()) return std::filesystem::current_path();
  return std::filesystem::path(self).parent_path();
}

// The .so files of a folder in name order (none when it does not exist).
std::vector<std::string> Libraries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  // A folder that cannot be opened sets `ec` and skips the loop; an error further on ends it with
  // the names found so far.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (it->path().extension() == ".so" && it->is_regular_file(fe)) out.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the load order the same on every run.
  std::sort(out.begin(), out.end());
  return out;
}

// The bridge starts itself and finds the packs in efi/ beside it, except
// when user/ beside it holds user function libraries: those reach the
// bridge only through engine-driven start-up, where the engine hands it the
// packs of efi/ and then each user library.
engine::Library* LoadBridge(engine::Engine& engine, const std::filesystem::path& dir,
                            const std::filesystem::path& bridge, std::string* why, std::ostream& err) {
  std::vector<std::string> users = Libraries(dir / "user");
  if (users.empty()) return engine.Load(bridge.string(), why);
  std::filesystem::path ui = dir / "vornuser.so";
  std::error_code ec;
  if (!std::filesystem::exists(ui, ec)) {
    err << "tabulon: note: no vornuser.so in " << dir.string()
        << "; the user function libraries in user/ are not available\n";
    // The bridge still loads without the user libraries, so its other functions remain usable.
    return engine.Load(bridge.string(), why);
  }
  return engine.LoadDriven(bridge.string(), ui.string(), Libraries(dir / "efi"), users, why);
}

// A missing or failing plug-in costs only a note on `err`; the others are still loaded and the
// command goes on.
void LoadPlugins(engine::Engine& engine, const std::filesystem::path& dir, std::ostream& err) {
  for (const char* name : kPluginNames) {
    std::filesystem::path p = dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
      err << "tabulon: note: no " << name << " in " << dir.string() << "; its functions are not available\n";
      continue;
    }
    std::string why;
    bool bridge = std::string(name) == "vorndll.so";
    // Both ways of loading return null on failure and may fill `why`, which is added to the note.
    if (!(bridge ? LoadBridge(engine, dir, p, &why, err) : engine.Load(p.string(), &why)))
      err << "tabulon: note: cannot load " << p.string() << (why.empty() ? "" : ": " + why)
          << "; its functions are not available\n";
  }
}

// Description texts may hold line breaks (some end lines with CR LF); each
// line is indented under the function's head.
void PrintIndented(std::ostream& out, const std::string& text) {
  std::string line;
  // For "a", CR LF, an empty line and "b", this prints three indented lines, the middle one blank.
  auto flush = [&] {
    out << "    " << line << '\n';
    line.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') flush();
    else line += c;
  }
  // Prints a last line that has no line break; a text ending in one gets no extra blank line.
  if (!line.empty()) flush();
}

void List(const engine::Engine& engine, bool json, std::ostream& out) {
  for (const auto& b : Builtins()) {
    if (json) {
      out << "{\"library\": \"built-in\", \"name\": " << JsonString(b.name) << ", \"parameters\": \"x\""
          << ", \"description\": " << JsonString(b.description) << "}\n";
    } else {
      out << b.name << "(x)\n";
      PrintIndented(out, b.description);
    }
  }
  for (const auto& lib : engine.Libraries()) {
    std::string file = std::filesystem::path(lib->path).filename().string();
    for (size_t i = 0; i < lib->functions.size(); ++i) {
      // An unnamed function is listed with an empty name, since building a string from null is
      // undefined.
      const char* name = lib->functions[i].name ? lib->functions[i].name : "";
      std::string params = lib->Parameters(static_cast<int32_t>(i));
      std::string description = lib->Description(static_cast<int32_t>(i));
      if (json) {
        out << "{\"library\": " << JsonString(file) << ", \"name\": " << JsonString(name)
            << ", \"parameters\": " << JsonString(params) << ", \"description\": " << JsonString(description)
            << "}\n";
      } else {
        out << name << "(" << params << ")    [" << file << "]\n";
        PrintIndented(out, description);
      }
    }
  }
}

// Runs one line; false when it failed (the failure is printed).
bool RunLine(Worksheet& ws, const std::string& line, const std::string& where, bool json, std::ostream& out,
             std::ostream& err) {
  Outcome r = ws.Run(line);
  // Protocol problems are printed even when the line succeeds, and do not make it fail.
  for (const auto& p : r.problems) err << where << "warning: library protocol: " << p << '\n';
  if (r.failure) {
    // In JSON mode a failure goes to `out`, so a reader of that stream sees it in its place among
    // the values; as text it goes to `err`.
    if (json) out << FormatJson(*r.failure) << '\n' << std::flush;
    else err << where << "error: " << FormatFailure(*r.failure) << '\n' << std::flush;
    return false;
  }
  // A line can succeed without a value and then prints nothing. The flush lets a reader on a pipe
  // see each result at once.
  if (r.value) out << (json ? FormatJson(*r.value) : FormatText(*r.value)) << '\n' << std::flush;
  return true;
}

bool RunStream(Worksheet& ws, std::istream& in, const std::string& name, bool json, std::ostream& out,
               std::ostream& err) {
  std::string line;
  // The break is tested before getline, so no further input is read after it. The loop then
  // returns true, and Status turns the break into the exit code.
  for (size_t number = 1; !engine::Engine::UserBreakRequested() && std::getline(in, line); ++number) {
    // getline removes only the LF, so lines ending in CR LF would keep a stray CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!RunLine(ws, line, name + ":" + std::to_string(number) + ": ", json, out, err)) return false;
  }
  return true;
}

}  // namespace

namespace {

// A user break ends the command: the line that was running failed with its
// library's message; no further line runs.
int Status(bool ok, std::ostream& err) {
  // Checked first, so a break overrides both success and the failure of the interrupted line.
  if (engine::Engine::UserBreakRequested()) {
    err << "tabulon: interrupted\n";
    return kStatusInterrupted;
  }
  return ok ? 0 : 1;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // The flag outlives a command, so one left from an earlier run in this process would stop this
  // run at once.
  engine::Engine::ClearUserBreak();
  Options o;
  try {
    o = ParseOptions(args);
  } catch (const UsageError& e) {
    err << "tabulon: " << e.message << "\n" << "Try 'tabulon --help'.\n";
    return 2;
  }
  if (o.help) {
    out << Usage();
    return 0;
  }

  engine::Engine engine;
  // Set before the plug-ins load, so the value is in place whenever they ask for it.
  if (o.tol) engine.SetTolerance(*o.tol);
  if (o.seed) engine.SetSeed(*o.seed);
  LoadPlugins(engine, o.dir ? std::filesystem::path(*o.dir) : ProgramFolder(), err);

  // The list needs the loaded plug-ins but runs no lines; a file or expressions given with it are
  // ignored.
  if (o.list) {
    List(engine, o.json, out);
    return 0;
  }

  // Declared after the engine and therefore destroyed before it.
  Worksheet ws(engine);
  if (o.origin) ws.SetOrigin(*o.origin);

  if (o.file && *o.file == "-") {
    if (!RunStream(ws, in, "<stdin>", o.json, out, err)) return Status(false, err);
  } else if (o.file) {
    std::ifstream f(*o.file, std::ios::binary);
    if (!f) {
      err << "tabulon: cannot open " << *o.file << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    if (!RunStream(ws, f, *o.file, o.json, out, err)) return Status(false, err);
    // getline stops at a read error just as at the end of the file; bad() tells them apart, so a
    // partly read file does not count as success.
    if (f.bad() && !engine::Engine::UserBreakRequested()) {
      err << "tabulon: cannot read " << *o.file << "\n";
      return 1;
    }
  }
  // These run in the same worksheet as the file, so they can use its definitions.
  for (const auto& e : o.expressions) {
    if (engine::Engine::UserBreakRequested()) break;
    if (!RunLine(ws, e, "", o.json, out, err)) return Status(false, err);
  }
  // Standard input is read only when neither a file nor an expression was given.
  if (!o.file && o.expressions.empty() && !RunStream(ws, in, "<stdin>", o.json, out, err)) return Status(false, err);
  // Even with no failed line, Status still reports a break that arrived in the meantime.
  return Status(true, err);
}

}  // namespace tabulon
