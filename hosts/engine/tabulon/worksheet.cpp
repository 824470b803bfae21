#include "hosts/engine/tabulon/worksheet.h"

#include <cmath>
#include <numbers>

#include "hosts/engine/tabulon/values.h"

namespace tabulon {

using engine::Value;

namespace {

std::string Plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

EvalError ArgumentCountError(const std::string& name, size_t expected, size_t got, int32_t column) {
  return {"wrong number of arguments to '" + name + "': it takes " + Plural(expected, "argument") + ", not " +
              std::to_string(got),
          0, column};
}

// Index value k (1-based position among the indices) into a dimension of n
// elements, counted from the origin.
uint64_t IndexInto(const Value& v, uint64_t n, int32_t origin, size_t k, int32_t column) {
  // The tests go from kind to value, because real() and the range check make sense only for a real
  // scalar. Each error carries k, so that the message can point to the index at fault.
  if (!v.is_scalar())
    throw EvalError{"an index must be a number, not " + KindName(v), static_cast<int32_t>(k), column};
  if (v.scalar().imag() != 0) throw EvalError{"an index must be real", static_cast<int32_t>(k), column};
  double x = v.real();
  if (!std::isfinite(x) || std::floor(x) != x)
    throw EvalError{"an index must be a whole number", static_cast<int32_t>(k), column};
  // The bounds are computed as doubles, so a large origin plus n cannot overflow an int32_t. With
  // origin 1 and n = 3 they are 1 and 3, and x = 2 gives offset 1. With n = 0 the upper bound lies
  // below the lower one and every index is refused.
  double from = origin, to = static_cast<double>(origin) + static_cast<double>(n) - 1;
  if (x < from || x > to) {
    std::string range = n == 0 ? "the array is empty"
                               : "valid: " + std::to_string(origin) + " to " +
                                     std::to_string(static_cast<int64_t>(origin) + static_cast<int64_t>(n) - 1);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    throw EvalError{std::string("index ") + buf + " out of range (" + range + ")", static_cast<int32_t>(k),
                    column};
  }
  return static_cast<uint64_t>(x - from);
}

}  // namespace

// Keeps only a reference, so the engine must outlive the worksheet. pi and e are ordinary
// definitions that a line can replace.
Worksheet::Worksheet(engine::Engine& engine) : engine_(engine) {
  defs_["pi"].variable = Value(std::numbers::pi);
  defs_["e"].variable = Value(std::numbers::e);
  engine_.SetOrigin(origin_);
}

Worksheet::~Worksheet() = default;

void Worksheet::SetOrigin(int32_t origin) {
  // The origin is held twice, here for EvalIndex and in the engine, so it must be changed through
  // this method to keep the two equal.
  origin_ = origin;
  engine_.SetOrigin(origin);
}

void Worksheet::Define(const std::string& name, engine::Value value) {
  Definition& d = defs_[name];
  d.function.reset();
  d.variable = std::move(value);
}

std::optional<engine::Value> Worksheet::Variable(const std::string& name) const {
  auto it = defs_.find(name);
  if (it == defs_.end()) return std::nullopt;
  return it->second.variable;
}

// Failures of parsing and evaluation come back in the Outcome instead of as exceptions. The
// handler for std::exception stands last because it would also catch std::bad_alloc.
Outcome Worksheet::Run(std::string_view line) {
  Outcome out;
  inner_failure_.reset();
  problems_.clear();
  depth_ = 0;
  try {
    Statement st = Parse(line);
    switch (st.kind) {
      case StatementKind::Empty:
        break;
      case StatementKind::Expression:
        out.value = Eval(st.body, nullptr);
        break;
      case StatementKind::Variable: {
        // Evaluated before defs_ is touched, so x = x + 1 sees the old x, and a failing line
        // leaves the old definition as it was.
        Value v = Eval(st.body, nullptr);
        Definition& d = defs_[st.name];
        // A name is either a variable or a function. EvalName looks at the variable first and
        // EvalCall at the function first, so they agree only as long as the other one is cleared
        // here and below.
        d.function.reset();
        d.variable = std::move(v);
        break;
      }
      case StatementKind::Function: {
        Definition& d = defs_[st.name];
        d.variable.reset();
        // The body is stored without being evaluated, so an unknown name in it shows up only when
        // the function is called.
        d.function = std::make_shared<const UserFunction>(UserFunction{st.name, st.params, st.body});
        break;
      }
    }
  } catch (const SyntaxError& e) {
    out.failure = Failure{"syntax error at column " + std::to_string(e.column) + ": " + e.what(), 0, e.column};
  } catch (const EvalError& e) {
    out.failure = Failure{e.message, e.argument, e.column};
  } catch (const std::bad_alloc&) {
    out.failure = Failure{"not enough memory", 0, 0};
  } catch (const std::exception& e) {
    out.failure = Failure{std::string("cannot evaluate this line: ") + e.what(), 0, 0};
  }
  if (out.failure) out.value.reset();
  // Handed over on failure as well. The clear afterwards is needed because a moved-from vector has
  // no guaranteed content.
  out.problems = std::move(problems_);
  problems_.clear();
  return out;
}

// frame holds the parameters of the running function and is null at the top level. A ValueError
// knows no position, so the innermost node that sees it adds its own column; an EvalError passes
// through unchanged and keeps the column it was given.
Value Worksheet::Eval(const NodePtr& np, const Frame* frame) {
  const Node& n = *np;
  try {
    switch (n.kind) {
      case NodeKind::Number: return Value(n.number);
      case NodeKind::String: return Value(n.text);
      case NodeKind::Name: return EvalName(n, frame);
      case NodeKind::Call: return EvalCall(n, frame);
      case NodeKind::Index: return EvalIndex(n, frame);
      case NodeKind::Matrix: return EvalMatrix(n, frame);
      case NodeKind::Negate: return Negate(Eval(n.args[0], frame));
      case NodeKind::Binary: {
        Value a = Eval(n.args[0], frame);
        Value b = Eval(n.args[1], frame);
        return Binary(n.op, a, b);
      }
    }
  } catch (const ValueError& e) {
    throw EvalError{e.what(), 0, n.column};
  }
  throw EvalError{"cannot evaluate this expression", 0, n.column};
}

Value Worksheet::EvalName(const Node& n, const Frame* frame) {
  // Only the running function's own parameters are searched, not those of its callers. They hide
  // worksheet definitions of the same name, which in turn hide built-ins and library functions.
  if (frame) {
    auto p = frame->find(n.text);
    if (p != frame->end()) return p->second;
  }
  auto d = defs_.find(n.text);
  if (d != defs_.end()) {
    if (d->second.variable) return *d->second.variable;
    if (d->second.function) return FunctionValueOf(d->second.function);
  }
  if (IsBuiltin(n.text)) return BuiltinValueOf(n.text);
  auto [lib, index] = engine_.Find(n.text);
  if (lib) return PluginValueOf(*lib, index, n.text);
  throw EvalError{"unknown name '" + n.text + "'", 0, n.column};
}

Value Worksheet::EvalCall(const Node& n, const Frame* frame) {
  std::vector<Value> args;
  args.reserve(n.args.size());
  // The arguments are evaluated before the name is looked up, so an error in an argument is
  // reported ahead of an unknown function.
  for (const auto& a : n.args) args.push_back(Eval(a, frame));

  // A parameter or variable holding a function value is called; any other
  // value under that name cannot be.
  const Value* held = nullptr;
  if (frame) {
    auto p = frame->find(n.text);
    if (p != frame->end()) held = &p->second;
  }
  auto d = defs_.find(n.text);
  // Skipped if a parameter has this name, even if it holds no function: the call then fails
  // instead of falling back to the definition.
  if (!held && d != defs_.end()) {
    if (d->second.function) return CallUser(d->second.function, args, n.column);
    if (d->second.variable) held = &*d->second.variable;
  }
  if (held) {
    if (!held->is_function())
      throw EvalError{"'" + n.text + "' is " + KindName(*held) + ", not a function", 0, n.column};
    auto f = std::get<std::shared_ptr<engine::FunctionValue>>(held->v);  // keeps it alive during the call
    return CallValue(*f, n.text, args, n.column);
  }
  if (IsBuiltin(n.text)) {
    if (args.size() != 1) throw ArgumentCountError(n.text, 1, args.size(), n.column);
    try {
      return ApplyBuiltin(n.text, args[0]);
    } catch (const ValueError& e) {
      throw EvalError{e.what(), 1, n.column};
    }
  }
  auto [lib, index] = engine_.Find(n.text);
  if (lib) return CallPlugin(*lib, index, n.text, args, n.column);
  throw EvalError{"unknown function '" + n.text + "'", 0, n.column};
}

Value Worksheet::CallUser(const FunctionPtr& f, const std::vector<Value>& args, int32_t column) {
  if (args.size() != f->params.size()) throw ArgumentCountError(f->name, f->params.size(), args.size(), column);
  // CallPlugin counts in the same depth_, so recursion that passes through a library is limited
  // too. Without a limit an endless recursion would exhaust the native stack.
  if (depth_ >= kMaxCallDepth)
    throw EvalError{"worksheet functions nested too deeply (more than " + std::to_string(kMaxCallDepth) +
                        " calls) in '" + f->name + "'",
                    0, column};
  Frame frame;
  for (size_t i = 0; i < args.size(); ++i) frame[f->params[i]] = args[i];
  ++depth_;
  // A destructor lowers the count, so it is also right after an exception.
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  return Eval(f->body, &frame);
}

Value Worksheet::CallValue(const engine::FunctionValue& f, const std::string& name, const std::vector<Value>& args,
                           int32_t column) {
  // A negative param_count turns into a huge size_t and matches no argument list; the message then
  // shows it as 0.
  if (static_cast<size_t>(f.param_count) != args.size())
    throw ArgumentCountError(name, static_cast<size_t>(std::max(f.param_count, 0)), args.size(), column);
  if (!f.call) throw EvalError{"'" + name + "' cannot be called", 0, column};
  // Called directly, not by a library: its failure is reported as it is,
  // and must not be taken for the cause of a later library error.
  std::optional<InnerFailure> outer = inner_failure_;
  try {
    return f.call(args);
  } catch (const engine::EvaluationError& e) {
    inner_failure_ = outer;
    std::string text = !e.message.empty() ? e.message
                       : e.engine_code  ? "engine error " + std::to_string(e.engine_code)
                                        : "evaluation of '" + name + "' failed";
    throw EvalError{text, 0, column};
  }
}

Value Worksheet::CallPlugin(engine::Library& lib, int32_t index, const std::string& name,
                            const std::vector<Value>& args, int32_t column) {
  const EfiFunctionInfo& info = lib.functions[static_cast<size_t>(index)];
  // The engine does not count a leading output-file argument, but the
  // caller still passes it.
  size_t expected = info.arg_count + (info.arg_types[0] == EfiArgOutFile ? 1u : 0u);
  if (args.size() != expected) throw ArgumentCountError(name, expected, args.size(), column);
  if (depth_ >= kMaxCallDepth) throw EvalError{"calls nested too deeply in '" + name + "'", 0, column};
  ++depth_;
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  // Only failures of function values called during this call can explain
  // its error; a library that recovered from one leaves nothing behind.
  std::optional<InnerFailure> before = std::move(inner_failure_);
  // Moving from an optional leaves it engaged, so it has to be emptied by hand. Otherwise
  // FailCallback would find it occupied and not record a failure that happens during this call.
  inner_failure_.reset();
  engine::CallResult r = engine_.Call(lib, index, args);
  std::optional<InnerFailure> during = std::move(inner_failure_);
  // Puts the enclosing call's note back before any error is thrown, so that this call's failure is
  // noted by whoever called it.
  inner_failure_ = std::move(before);
  // Collected even when the call succeeded, with the function's name in front since one line may
  // call several.
  for (const auto& p : r.problems) problems_.push_back(name + ": " + p);
  if (r.ok && r.value) return *r.value;
  EvalError err{"", 0, column};
  if (r.error) {
    const engine::ErrorReport& e = *r.error;
    // A position outside the argument list becomes 0, which stands for the call as a whole.
    err.argument = e.argument > 0 && static_cast<size_t>(e.argument) <= args.size() ? e.argument : 0;
    if (!e.text.empty()) err.message = e.text;
    else if (e.engine_error) err.message = "engine error " + std::to_string(e.message);
    else err.message = "'" + name + "' failed with message " + std::to_string(e.message) + ", which has no text";
  } else {
    err.message = "'" + name + "' returned no result";
  }
  // Name the innermost failing function once, however deep the chain.
  if (during && err.message.find(" (in '") == std::string::npos) {
    if (err.message == during->message) err.message += " (in '" + during->function + "')";
    else err.message += " (in '" + during->function + "': " + during->message + ")";
  }
  throw err;
}

void Worksheet::FailCallback(const std::string& function, const std::string& message) {
  // The first note is kept. Exceptions travel outward, so the innermost failure gets here first
  // and later ones do not overwrite it. The throw below makes this method never return, which the
  // closures rely on as they have no return after it.
  if (!inner_failure_) inner_failure_ = InnerFailure{function, message};
  throw engine::EvaluationError{kCallbackFailed, message};
}

Value Worksheet::FunctionValueOf(const FunctionPtr& f) {
  auto fv = std::make_shared<engine::FunctionValue>();
  fv->param_count = static_cast<int32_t>(f->params.size());
  fv->name = f->name;
  // Called by a library through the engine: nothing but EvaluationError may
  // leave, since the call returns through the library's own frames.
  fv->call = [this, f](const std::vector<Value>& args) -> Value {
    try {
      return CallUser(f, args, 0);
    } catch (const EvalError& e) {
      FailCallback(f->name, e.message);
    } catch (const std::exception& e) {
      FailCallback(f->name, e.what());
    }
  };
  return Value(fv);
}

Value Worksheet::BuiltinValueOf(const std::string& name) {
  auto fv = std::make_shared<engine::FunctionValue>();
  fv->param_count = 1;
  fv->name = name;
  fv->call = [this, name](const std::vector<Value>& args) -> Value {
    try {
      // CallValue has already compared the counts, but a call from a library enters here directly,
      // and args[0] below needs an element.
      if (args.size() != 1) throw ValueError(ArgumentCountError(name, 1, args.size(), 0).message);
      return ApplyBuiltin(name, args[0]);
    } catch (const std::exception& e) {
      FailCallback(name, e.what());
    }
  };
  return Value(fv);
}

Value Worksheet::PluginValueOf(engine::Library& lib, int32_t index, const std::string& name) {
  auto fv = std::make_shared<engine::FunctionValue>();
  const EfiFunctionInfo& info = lib.functions[static_cast<size_t>(index)];
  // Counts the output file just as CallPlugin does; if the two differed, a call that passed
  // CallValue's check would fail there.
  fv->param_count = info.arg_count + (info.arg_types[0] == EfiArgOutFile ? 1 : 0);
  fv->name = name;
  // The closure keeps this plain pointer, so the library must stay loaded for as long as the value
  // is used.
  engine::Library* l = &lib;
  fv->call = [this, l, index, name](const std::vector<Value>& args) -> Value {
    try {
      return CallPlugin(*l, index, name, args, 0);
    } catch (const EvalError& e) {
      FailCallback(name, e.message);
    } catch (const std::exception& e) {
      FailCallback(name, e.what());
    }
  };
  return Value(fv);
}

Value Worksheet::EvalIndex(const Node& n, const Frame* frame) {
  Value target = Eval(n.args[0], frame);
  std::vector<Value> idx;
  for (size_t k = 1; k < n.args.size(); ++k) idx.push_back(Eval(n.args[k], frame));
  if (target.is_string() || target.is_function())
    throw EvalError{"cannot index " + KindName(target), 0, n.column};
  // A scalar counts as 1 x 1, so x[origin] gives x itself.
  uint64_t rows = target.is_matrix() ? target.matrix().rows : 1;
  uint64_t cols = target.is_matrix() ? target.matrix().cols : 1;
  uint64_t r = 0, c = 0;
  if (idx.size() == 1) {
    if (rows != 1 && cols != 1)
      throw EvalError{"one index needs a vector; this is a " + std::to_string(rows) + "x" + std::to_string(cols) +
                          " matrix (use M[i, j])",
                      0, n.column};
    // The single index runs along the side that is not 1. For a 1 x 3 row it becomes the column,
    // for a 3 x 1 column the row, and for 1 x 1 it can only be 0.
    uint64_t k = IndexInto(idx[0], rows * cols, origin_, 1, n.column);
    (rows == 1 ? c : r) = k;
  } else if (idx.size() == 2) {
    r = IndexInto(idx[0], rows, origin_, 1, n.column);
    c = IndexInto(idx[1], cols, origin_, 2, n.column);
  } else {
    throw EvalError{"at most two indices, not " + std::to_string(idx.size()), 0, n.column};
  }
  return Value(ElementAt(target, r, c));
}

Value Worksheet::EvalMatrix(const Node& n, const Frame* frame) {
  std::vector<std::vector<Value>> blocks;
  // Elements are evaluated row by row, from left to right. Errors about sizes come from Assemble
  // without a position and get this matrix's column in Eval.
  for (const auto& row : n.rows) {
    blocks.emplace_back();
    for (const auto& e : row) blocks.back().push_back(Eval(e, frame));
  }
  return Assemble(blocks);
}

}  // namespace tabulon
