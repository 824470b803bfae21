// The worksheet engine stand-in: serves EfiCallbackTable over a value stack,
// loads external-function libraries and runs their functions. Tests drive
// libraries through it exactly as the worksheet would; `tabulon` is its
// command-line front end.
//
// The callbacks carry no engine pointer, so one Engine is current per process
// (the most recently constructed live one).
#pragma once
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "efi/efi.h"
#include "platform/base/types.h"

namespace engine {

class Engine;
struct Value;

// A worksheet function value: called with its arguments, returns a value or
// fails with an engine error code (a positive number) or a message.
struct FunctionValue {
  int32_t param_count = 0;
  std::function<Value(const std::vector<Value>& args)> call;
  std::string name;  // for printing
};

// A function value from its parameter count, body and printed name.
inline std::shared_ptr<FunctionValue> MakeFunction(int32_t param_count,
                                                   std::function<Value(const std::vector<Value>&)> body,
                                                   std::string name = "f");

// Thrown by a FunctionValue's body to fail its evaluation.
struct EvaluationError {
  // Positive: an engine error code; 0: failure without message; below -1:
  // the status the engine gives a function that failed inside it in a way
  // of its own (-1 itself means success and is read as 0).
  int32_t engine_code;
  std::string message;
};

// A matrix value: element (r, c) at re[r + c * rows]; im empty when real.
struct Matrix {
  uint32_t rows = 0, cols = 0;
  std::vector<double> re;
  std::vector<double> im;
  bool complex() const { return !im.empty(); }
  double at(uint32_t r, uint32_t c) const { return re[r + static_cast<size_t>(c) * rows]; }
  std::complex<double> cat(uint32_t r, uint32_t c) const {
    size_t k = r + static_cast<size_t>(c) * rows;
    return {re[k], im.empty() ? 0.0 : im[k]};
  }
  static Matrix Real(uint32_t rows, uint32_t cols, std::vector<double> column_major);
  static Matrix Complex(uint32_t rows, uint32_t cols, std::vector<double> re, std::vector<double> im);
  static Matrix Column(std::vector<double> v);
};

// A value of the worksheet: real or complex scalar, matrix, string, function.
struct Value {
  std::variant<std::complex<double>, Matrix, std::string, std::shared_ptr<FunctionValue>> v;
  // How an array is laid out when pushed (arguments only): padding rows per
  // column (stride = rows + pad) and extra flags (EfiFlagFreeable,
  // EfiFlagMustCopy, or raw bits to test odd values). Values the engine
  // hands out (results, function parameters, Top) have no padding and keep
  // only the raw kind bits (0x100, 0x400), never the storage flags.
  uint32_t pad_rows = 0;
  uint32_t extra_flags = 0;

  Value() : v(std::complex<double>(0, 0)) {}
  Value(double x) : v(std::complex<double>(x, 0)) {}
  Value(std::complex<double> z) : v(z) {}
  Value(Matrix m) : v(std::move(m)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::shared_ptr<FunctionValue> f) : v(std::move(f)) {}

  bool is_scalar() const { return std::holds_alternative<std::complex<double>>(v); }
  bool is_matrix() const { return std::holds_alternative<Matrix>(v); }
  bool is_string() const { return std::holds_alternative<std::string>(v); }
  bool is_function() const { return std::holds_alternative<std::shared_ptr<FunctionValue>>(v); }
  std::complex<double> scalar() const { return std::get<std::complex<double>>(v); }
  double real() const { return scalar().real(); }
  const Matrix& matrix() const { return std::get<Matrix>(v); }
  const std::string& string() const { return std::get<std::string>(v); }
  const FunctionValue& function() const { return *std::get<std::shared_ptr<FunctionValue>>(v); }
};

inline std::shared_ptr<FunctionValue> MakeFunction(int32_t param_count,
                                                   std::function<Value(const std::vector<Value>&)> body,
                                                   std::string name) {
  auto f = std::make_shared<FunctionValue>();
  f->param_count = param_count;
  f->call = std::move(body);
  f->name = std::move(name);
  return f;
}

// An error a library reported for a call.
struct ErrorReport {
  bool engine_error = false;  // EfiReportEngineError (code) rather than EfiReportError (index)
  int32_t message = 0;        // message index, or engine error code
  std::string text;           // the library's message text at that index ("" when out of range)
  int32_t argument = 0;       // blamed argument from 1; 0 = the whole call; -1 = unknown handle
  void* library_context = nullptr;
};

// Outcome of one call.
struct CallResult {
  bool ok = false;            // a result was pushed and no error was reported
  std::optional<Value> value; // the value left on top by the call
  std::optional<ErrorReport> error;
  // Values on the stack after ExecuteEFI minus those before the arguments
  // were pushed: 1 when the library popped its arguments and pushed a result.
  int32_t stack_change = 0;
  std::vector<ErrorReport> reports;   // every report of this call; `error` is the first
  std::vector<std::string> problems;  // protocol slips of the library during the call
};

// A library loaded by the engine (bridge, matrix pack, differential-equation pack).
struct Library {
  HMODULE module = nullptr;
  std::string path;
  float version = 0;  // what efi_version answered
  std::vector<EfiFunctionInfo> functions;
  std::vector<std::string> messages;
  EfiExecuteFn execute = nullptr;
  EfiGetTextFn get_parameters = nullptr;
  EfiGetTextFn get_description = nullptr;
  // Modules loaded with this library in engine-driven start-up (packs,
  // the user-function interface, user libraries), freed after it.
  std::vector<HMODULE> extra_modules;
  // Units formula of function i, read in engine-driven start-up from the
  // final word of its registration (a text pointer; none when null).
  std::vector<std::optional<std::string>> units_formulas;
  // Texts of function i (empty when the library writes 0).
  std::string Parameters(int32_t index) const;
  std::string Description(int32_t index) const;
  int32_t Find(const std::string& name) const;  // function index, -1 when absent
};

// One accounting fault of the allocator (a wrong size given back, a block
// freed twice or never allocated, a block handed over that the library does
// not own).
struct AllocatorFault {
  std::string what;
  void* block;
  size_t bytes;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  const EfiCallbackTable* Callbacks() const;

  // --- settings ---
  void SetEngineVersion(float v);  // passed to efi_version; default -7.0
  void SetTolerance(double tol);   // default 0.001
  void SetOrigin(int32_t origin);  // default 0
  void SetSeed(uint64_t seed);     // uniform numbers; default 1
  // The k-th allocation request from now fails (1 = the next); 0 = never.
  void FailAllocationAt(uint64_t k);
  // The k-th poll from now reports a user break (1 = the next); 0 = never.
  void BreakAtPoll(uint64_t k);
  uint64_t AllocationRequests() const;  // requests since construction
  uint64_t Polls() const;
  // The user's break key: from now every poll of every engine reports a
  // user break, until ClearUserBreak. Safe to call from a signal handler.
  static void RequestUserBreak();
  static bool UserBreakRequested();
  static void ClearUserBreak();

  // --- libraries ---
  // Loads a library by path: efi_version, then InitDLL. Null with `error` set
  // when it cannot be loaded or lacks the protocol.
  Library* Load(const std::string& path, std::string* error = nullptr);
  // Engine-driven start-up of the bridge: efi_version, then
  // LoadFunctionPackProlog with the user-function interface library (empty
  // path: none), LoadFunctionPack for each pack library, LoadFunctionPack
  // and CommitFunctionPack (user flag) for each user library, each loaded
  // by the engine in the order given, and LoadFunctionPackEpilog. Null with
  // `error` set when the bridge cannot be loaded or lacks these exports.
  Library* LoadDriven(const std::string& bridge_path, const std::string& user_interface_path,
                      const std::vector<std::string>& packs, const std::vector<std::string>& user_libraries,
                      std::string* error = nullptr);
  const std::vector<std::unique_ptr<Library>>& Libraries() const;
  // Finds a function by name in every loaded library.
  std::pair<Library*, int32_t> Find(const std::string& name) const;

  // --- calls ---
  // Pushes the arguments (array data in engine blocks, not counted as
  // allocation requests), runs ExecuteEFI with fresh call and argument
  // contexts, and collects the outcome: a reported error wins; else, when
  // the stack holds exactly one value more than before the arguments, that
  // value is the result (ok); anything else is recorded in `problems`.
  // Everything left above the pre-call stack is then popped, freeing the
  // blocks those values own. Re-entrant: a function value may Call again
  // while a call runs; pops never reach below the running call's values.
  // An index outside the library's table is refused as a problem.
  CallResult Call(Library& lib, int32_t index, const std::vector<Value>& args);
  CallResult Call(const std::string& name, const std::vector<Value>& args);

  // --- the stack, for tests that drive ExecuteEFI by hand ---
  void Push(const Value& v);
  size_t StackSize() const;
  Value Top() const;
  void PopValue();
  // Reports made outside any Call (a library driven by hand), oldest first.
  std::vector<ErrorReport> TakeErrors();
  // Protocol slips seen outside any Call (a bad depth, an unknown context...).
  std::vector<std::string> TakeProblems();

  // --- allocator accounting ---
  // Blocks from EfiAllocate that the library still holds (not freed and not
  // handed to the engine as a value's data).
  size_t LiveBlocks() const;
  size_t LiveBytes() const;
  // Blocks owned by values on the engine's stack.
  size_t StackBlocks() const;
  const std::vector<AllocatorFault>& Faults() const;
  void ClearFaults();

  // What EfiForwardedService was last called with (see the slot's comment).
  std::pair<intptr_t, intptr_t> LastForwarded() const;

  struct Impl;
 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
