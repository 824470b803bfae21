// The worksheet evaluator behind `tabulon`: runs worksheet lines against an
// engine, with its own variables and functions.
//
// Name lookup, first match wins:
//   1. parameters of the function being evaluated;
//   2. the worksheet's own definitions (`a := ...`, `f(x) := ...`), so a
//      definition hides a built-in or plug-in function of the same name;
//   3. the built-in elementary functions (sin, cos, ..., length);
//   4. every function of every loaded library (Engine::Find).
// A variable and a function share one name space: a later definition
// replaces an earlier one of either kind. Function bodies see the
// definitions in force when they are called.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/syntax.h"
#include "hosts/engine/tabulon/values.h"

namespace tabulon {

// Why a line failed.
struct Failure {
  std::string message;   // the library's text for plug-in errors; ours otherwise
  int32_t argument = 0;  // blamed argument from 1; 0: the whole call or line
  int32_t column = 0;    // where in the line (1-based); 0 when unknown
};

// The outcome of one line: a value when it yields one (definitions and blank
// lines yield none), or why it failed.
struct Outcome {
  std::optional<engine::Value> value;
  std::optional<Failure> failure;
  // Protocol slips the engine saw a library make during the line's calls
  // (the line may still have succeeded).
  std::vector<std::string> problems;
  bool ok() const { return !failure; }
};

// Raised inside evaluation; carries what becomes a Failure.
struct EvalError {
  std::string message;
  int32_t argument = 0;
  int32_t column = 0;
};

class Worksheet {
 public:
  explicit Worksheet(engine::Engine& engine);
  ~Worksheet();
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;

  // Array origin for indexing; also handed to the engine for its libraries.
  void SetOrigin(int32_t origin);
  int32_t Origin() const { return origin_; }

  Outcome Run(std::string_view line);

  // A variable set or read from outside the worksheet (the automation
  // object): Define replaces any definition of that name; Variable is
  // empty when the name is undefined or names a function.
  void Define(const std::string& name, engine::Value value);
  std::optional<engine::Value> Variable(const std::string& name) const;

  // Deepest chain of worksheet function calls before evaluation gives up
  // (recursion without end would otherwise exhaust the stack).
  static constexpr int kMaxCallDepth = 400;

  // The engine error code a failing function value gives the library that
  // called it. The engine then reports the function's own message when the
  // library passes the code on, as the packs do.
  static constexpr int32_t kCallbackFailed = 1;

 private:
  struct UserFunction {
    std::string name;
    std::vector<std::string> params;
    NodePtr body;
  };
  using FunctionPtr = std::shared_ptr<const UserFunction>;
  struct Definition {
    std::optional<engine::Value> variable;
    FunctionPtr function;
  };
  using Frame = std::map<std::string, engine::Value>;

  engine::Value Eval(const NodePtr& n, const Frame* frame);
  engine::Value EvalName(const Node& n, const Frame* frame);
  engine::Value EvalCall(const Node& n, const Frame* frame);
  engine::Value EvalIndex(const Node& n, const Frame* frame);
  engine::Value EvalMatrix(const Node& n, const Frame* frame);
  engine::Value CallUser(const FunctionPtr& f, const std::vector<engine::Value>& args, int32_t column);
  engine::Value CallPlugin(engine::Library& lib, int32_t index, const std::string& name,
                           const std::vector<engine::Value>& args, int32_t column);
  engine::Value CallValue(const engine::FunctionValue& f, const std::string& name,
                          const std::vector<engine::Value>& args, int32_t column);
  engine::Value FunctionValueOf(const FunctionPtr& f);
  engine::Value BuiltinValueOf(const std::string& name);
  engine::Value PluginValueOf(engine::Library& lib, int32_t index, const std::string& name);

  engine::Engine& engine_;
  int32_t origin_ = 0;
  std::map<std::string, Definition> defs_;
  int depth_ = 0;
  // The first failure inside a worksheet function that a library called
  // back during the current line: the library reports only its own message,
  // so this says what went wrong underneath.
  struct InnerFailure {
    std::string function, message;
  };
  std::optional<InnerFailure> inner_failure_;
  std::vector<std::string> problems_;
  // Records the failure of a function value that a library called and
  // leaves it through the engine; never returns.
  [[noreturn]] void FailCallback(const std::string& function, const std::string& message);
};

}  // namespace tabulon
