// The slots of EfiCallbackTable. Each serves the current engine; with no
// engine alive every slot answers 0 or does nothing. A slot never trusts a
// depth, a context or a block it is handed: what it cannot use is recorded
// as a problem (or an allocator fault) and answered with a neutral value.
#include <fenv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hosts/engine/src/engine_impl.h"

namespace engine {
namespace {

using Impl = Engine::Impl;

constexpr uint32_t kNotANumber = EfiFlagNotANumber;

uint32_t TypeFlagsAt(int32_t depth) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  Slot* s = e->At(depth, "EfiTypeFlagsAt");
  return s ? s->flags : 0;
}

void PushScalar(uint32_t flags, double x, double y) {
  Impl* e = CurrentImpl();
  if (!e) return;
  Slot s;
  s.flags = flags;
  s.re = x;
  s.im = y;
  e->PushSlot(std::move(s));
}

void PushReal(double x) { PushScalar(EfiFlagReal, x, 0); }
void PushImaginary(double y) { PushScalar(EfiFlagImag, 0, y); }
void PushComplex(double x, double y) { PushScalar(EfiFlagReal | EfiFlagImag, x, y); }

void FunctionAt(int32_t depth, EfiFunctionRef* record) {
  Impl* e = CurrentImpl();
  if (!e || !record) return;
  record->handle = nullptr;
  record->param_count = 0;
  Slot* s = e->At(depth, "EfiFunctionAt");
  if (!s) return;
  if (!(s->flags & EfiFlagFunction) || !s->fn) {
    e->Problem("EfiFunctionAt: the value at depth " + std::to_string(depth) + " is no function");
    return;
  }
  // The handle is the function object itself; the table keeps it alive and
  // lets EfiCallFunction check a handle before it uses it.
  e->function_handles[s->fn.get()] = s->fn;
  record->handle = s->fn.get();
  record->param_count = s->fn->param_count;
}

// Pops the record's parameters (pushed by the library, first parameter
// deepest), calls the function and pushes its result. On failure nothing is
// pushed, so the stack is the same as before the parameters were pushed.
// The parameters are always consumed, also when the call is refused.
void CallFunction(EfiFunctionRef* record) {
  Impl* e = CurrentImpl();
  if (!e) return;
  e->call_status = 0;
  if (!record) {
    e->Problem("EfiCallFunction: null record");
    return;
  }
  size_t available = e->stack.size() - e->Floor();
  size_t n = record->param_count > 0 ? static_cast<size_t>(record->param_count) : 0;
  if (n > available) {
    e->Problem("EfiCallFunction: " + std::to_string(n) + " parameters, but only " + std::to_string(available) +
               " values were pushed in this call");
    n = available;
  }
  std::vector<Value> args;
  args.reserve(n);
  for (size_t i = e->stack.size() - n; i < e->stack.size(); ++i) args.push_back(e->ToValue(e->stack[i]));
  e->PopSlots(n);

  auto it = e->function_handles.find(record->handle);
  if (it == e->function_handles.end()) {
    e->Problem("EfiCallFunction: unknown function handle");
    return;
  }
  std::shared_ptr<FunctionValue> fn = it->second;  // keep it alive through re-entrant calls
  if (record->param_count != fn->param_count) {
    e->Problem("EfiCallFunction: " + std::to_string(record->param_count) + " parameters for a function of " +
               std::to_string(fn->param_count));
    return;
  }
  if (!fn->call) {
    e->Problem("EfiCallFunction: the function " + fn->name + " has no body");
    return;
  }
  ++e->function_calls_running;
  int32_t status = 0;
  // The library may run with floating-point traps unmasked under its own
  // fault guard; the worksheet's evaluation must not trap (1/0 gives inf
  // there), or the guard would unwind through the engine's frames. Mask
  // everything for the evaluation and give the library its state back.
  fenv_t library_env;
  feholdexcept(&library_env);
  try {
    Value result = fn->call(args);
    // An array result is marked must-copy: callers read it and pop it at
    // once, so data used in place would be freed under them.
    if (result.is_matrix()) result.extra_flags |= EfiFlagMustCopy;
    e->PushValue(result);
    status = -1;
  } catch (const EvaluationError& err) {
    status = err.engine_code > 0 || err.engine_code < -1 ? err.engine_code : 0;
    if (Frame* f = e->Innermost()) {
      // The latest text per code; a solver may fail many evaluations.
      auto& msgs = f->evaluation_messages;
      auto same = std::find_if(msgs.begin(), msgs.end(), [&](auto& m) { return m.first == status; });
      if (same != msgs.end())
        same->second = err.message;
      else
        msgs.emplace_back(status, err.message);
    }
  } catch (const std::exception& ex) {
    e->Problem("function " + fn->name + " failed: " + ex.what());
  } catch (...) {
    e->Problem("function " + fn->name + " failed");
  }
  fesetenv(&library_env);
  --e->function_calls_running;
  e->call_status = status;  // set last: calls made inside the function set their own
}

int32_t CallStatus(int32_t) {
  Impl* e = CurrentImpl();
  return e ? e->call_status : 0;
}

// Pops n values. -1 is the marker the bridge's array services send before
// they push; it pops nothing. A pop never reaches below the values of the
// running call, so a nested call cannot eat the arguments of an outer one.
void Pop(int32_t n) {
  Impl* e = CurrentImpl();
  if (!e || n == -1 || n == 0) return;
  if (n < 0) {
    e->Problem("EfiPop: negative count " + std::to_string(n));
    return;
  }
  size_t available = e->stack.size() - e->Floor();
  if (static_cast<size_t>(n) > available) {
    e->Problem("EfiPop(" + std::to_string(n) + "): only " + std::to_string(available) +
               " values belong to this call");
    n = static_cast<int32_t>(available);
  }
  e->PopSlots(static_cast<size_t>(n));
}

double RealAt(int32_t depth) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  Slot* s = e->At(depth, "EfiRealAt");
  return s && !(s->flags & EfiFlagArray) ? s->re : 0.0;
}

double ImagAt(int32_t depth) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  Slot* s = e->At(depth, "EfiImagAt");
  return s && !(s->flags & EfiFlagArray) ? s->im : 0.0;
}

void* Allocate(size_t bytes) {
  Impl* e = CurrentImpl();
  if (!e) return nullptr;
  ++e->requests;
  if (e->fail_at && e->requests == e->fail_at) {
    e->fail_at = 0;
    return nullptr;
  }
  if (bytes == 0) return nullptr;  // no block for nothing
  void* p = std::calloc(1, bytes);
  if (!p) return nullptr;
  e->blocks.emplace(p, Block{bytes, Owner::Library});
  ++e->live_blocks;
  e->live_bytes += bytes;
  return p;
}

// Gives a block back. The block must be known and the size must be the one
// it was allocated with; otherwise a fault is recorded and nothing is freed.
// A value on the stack flagged EfiFlagFreeable lets the library free its
// blocks: the block then leaves the value (its part reads as absent).
void Free(void* block, size_t bytes) {
  Impl* e = CurrentImpl();
  if (!e || !block) return;
  auto it = e->blocks.find(block);
  if (it == e->blocks.end()) {
    e->Fault("EfiFree of a block the engine does not hold (never allocated or already freed)", block, bytes);
    return;
  }
  if (it->second.bytes != bytes) {
    e->Fault("EfiFree with " + std::to_string(bytes) + " bytes of a block of " + std::to_string(it->second.bytes),
             block, bytes);
    return;
  }
  if (it->second.owner == Owner::Library) {
    --e->live_blocks;
    e->live_bytes -= bytes;
  } else {
    Slot* s = e->OwnerOf(block);
    if (!s || !(s->flags & EfiFlagFreeable)) {
      e->Fault("EfiFree of a block owned by a value that the library may not free", block, bytes);
      return;
    }
    if (s->real == block) {
      s->real = nullptr;
      s->flags &= ~EfiFlagReal;
    }
    if (s->imag == block) {
      s->imag = nullptr;
      s->flags &= ~EfiFlagImag;
    }
    --e->stack_blocks;
  }
  e->blocks.erase(it);
  std::free(block);
}

void ReportCommon(bool engine_error, void* call_context, void* blamed, int32_t message, void* library_context) {
  Impl* e = CurrentImpl();
  if (!e) return;
  ErrorReport r;
  r.engine_error = engine_error;
  r.message = message;
  r.library_context = library_context;
  Frame* f = e->FrameOfCall(call_context);
  if (!f && e->Innermost()) {
    e->Problem("an error was reported with an unknown call context");
    f = e->Innermost();
  }
  if (f) {
    if (blamed == &f->args)
      r.argument = 0;
    else if (!f->handles.empty() && blamed >= static_cast<void*>(f->handles.data()) &&
             blamed < static_cast<void*>(f->handles.data() + f->handles.size()))
      r.argument = static_cast<ArgHandle*>(blamed)->index + 1;
    else
      r.argument = -1;
  } else {
    r.argument = -1;
  }
  if (engine_error) {
    r.text = "engine error " + std::to_string(message);
    if (f)
      for (auto& [code, text] : f->evaluation_messages)
        if (code == message && !text.empty()) r.text = text;
  } else {
    const Library* lib = nullptr;
    for (auto& l : e->libraries)
      if (l->module == library_context) lib = l.get();
    if (!lib && f) lib = f->lib;
    if (lib && message >= 0 && static_cast<size_t>(message) < lib->messages.size())
      r.text = lib->messages[static_cast<size_t>(message)];
  }
  if (f)
    f->reports.push_back(std::move(r));
  else
    e->loose_errors.push_back(std::move(r));
}

void ReportError(void* cc, void* blamed, int32_t message, void* lc) { ReportCommon(false, cc, blamed, message, lc); }
void ReportEngineError(void* cc, void* blamed, int32_t code, void* lc) { ReportCommon(true, cc, blamed, code, lc); }

Slot* ArrayAt(int32_t depth, const char* service) {
  Impl* e = CurrentImpl();
  if (!e) return nullptr;
  Slot* s = e->At(depth, service);
  return s && (s->flags & EfiFlagArray) ? s : nullptr;
}

uint32_t RowsAt(int32_t d) {
  Slot* s = ArrayAt(d, "EfiRowsAt");
  return s ? s->rows : 0;
}
uint32_t ColsAt(int32_t d) {
  Slot* s = ArrayAt(d, "EfiColsAt");
  return s ? s->cols : 0;
}
double* RealDataAt(int32_t d) {
  Slot* s = ArrayAt(d, "EfiRealDataAt");
  return s ? s->real : nullptr;
}
double* ImagDataAt(int32_t d) {
  Slot* s = ArrayAt(d, "EfiImagDataAt");
  return s ? s->imag : nullptr;
}
size_t ByteSizeAt(int32_t d) {
  Slot* s = ArrayAt(d, "EfiByteSizeAt");
  return s ? s->bytes : 0;
}

// Turns the top value (the 0.0 just pushed, or an argument about to be
// popped) into an array. With EfiFlagFreeable the engine takes the blocks:
// each must be a block the library holds, large enough for rows x cols
// doubles and for the byte size given; one that is not is recorded as a
// fault and copied instead (the library still holds it). Without the flag
// the data are always copied, since the library may free them at once.
void MakeArray(uint32_t flags, double* real, double* imag, size_t bytes, uint32_t rows, uint32_t cols) {
  Impl* e = CurrentImpl();
  if (!e) return;
  if (!(flags & EfiFlagArray)) {
    e->Problem("EfiMakeArray without the array flag; the value is an array all the same");
    flags |= EfiFlagArray;
  }
  if (e->stack.size() <= e->Floor()) e->Problem("EfiMakeArray: no value of this call on top; the array is pushed");
  size_t required = 0;
  bool fits = !__builtin_mul_overflow(static_cast<size_t>(rows), static_cast<size_t>(cols), &required) &&
              !__builtin_mul_overflow(required, size_t{8}, &required);
  double* parts[2] = {real, imag};
  bool take[2] = {false, false};
  if (flags & EfiFlagFreeable) {
    for (int k = 0; k < 2; ++k) {
      if (!parts[k]) continue;
      if (k == 1 && parts[1] == parts[0] && take[0]) {
        e->Fault("EfiMakeArray: the same block for both parts; the second is copied", parts[1], bytes);
        continue;
      }
      auto it = e->blocks.find(parts[k]);
      if (it == e->blocks.end() || it->second.owner != Owner::Library) {
        e->Fault("EfiMakeArray: handed over a block the library does not hold; the data are copied", parts[k], bytes);
      } else if (!fits || bytes < required || it->second.bytes < bytes ||
                 (cols && bytes % (8ull * cols))) {
        e->Fault("EfiMakeArray: block of " + std::to_string(it->second.bytes) + " bytes, byte size " +
                     std::to_string(bytes) + ", does not hold " + std::to_string(rows) + " x " +
                     std::to_string(cols) + " doubles; the data are copied",
                 parts[k], bytes);
      } else {
        take[k] = true;
      }
    }
  }
  // Copy what is not taken. When a part is taken, its byte size covers
  // rows x cols in whole columns, and a copied part beside it keeps that
  // byte size so that both parts share one stride.
  Slot s = e->CopyArray(flags, take[0] ? nullptr : real, take[1] ? nullptr : imag, bytes, rows, cols,
                        take[0] || take[1]);
  if (take[0] || take[1]) s.bytes = bytes;
  for (int k = 0; k < 2; ++k) {
    if (!take[k]) continue;
    Block& b = e->blocks[parts[k]];
    b.owner = Owner::Stack;
    --e->live_blocks;
    e->live_bytes -= b.bytes;
    ++e->stack_blocks;
    (k == 0 ? s.real : s.imag) = parts[k];
  }
  if (e->stack.size() > e->Floor()) {
    e->FreeSlot(e->stack.back());
    e->stack.back() = std::move(s);
  } else {
    e->PushSlot(std::move(s));
  }
}

void* ArgumentAt(int32_t index_from_1, int32_t count, void* argument_context) {
  Impl* e = CurrentImpl();
  if (!e) return nullptr;
  Frame* f = e->FrameOfArgs(argument_context);
  if (!f) {
    e->Problem("EfiArgumentAt: unknown argument context");
    return nullptr;
  }
  if (count != static_cast<int32_t>(f->handles.size()))
    e->Problem("EfiArgumentAt: count " + std::to_string(count) + " for a call of " +
               std::to_string(f->handles.size()) + " arguments");
  if (index_from_1 < 1 || static_cast<size_t>(index_from_1) > f->handles.size()) {
    e->Problem("EfiArgumentAt: no argument " + std::to_string(index_from_1));
    return nullptr;
  }
  return &f->handles[static_cast<size_t>(index_from_1 - 1)];
}

// 53 random bits, offset by half a step: strictly inside (0, 1).
long double UniformRandom() {
  Impl* e = CurrentImpl();
  if (!e) return 0.5L;
  uint64_t bits = e->rng() >> 11;
  return (static_cast<long double>(bits) + 0.5L) / 9007199254740992.0L;
}

// Slot 34. Pushes, above the top array (which stays), the column-wise
// discrete Fourier transform of that array as a complex array: +1 forward,
// -1 inverse scaled by 1/n (n = rows). Returns 0 and pushes nothing when the
// top is no array or the direction is neither +1 nor -1.
int32_t TransformTop(void*, void*, int32_t direction, int32_t) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  if (direction != 1 && direction != -1) {
    e->Problem("EfiTransformTop: direction " + std::to_string(direction));
    return 0;
  }
  if (e->stack.empty() || !(e->stack.back().flags & EfiFlagArray)) return 0;
  const Slot& src = e->stack.back();
  uint32_t rows = src.rows, cols = src.cols;
  size_t stride = cols ? src.bytes / (8ull * cols) : rows;
  if (stride < rows) stride = rows;
  const double* re = (src.flags & EfiFlagReal) ? src.real : nullptr;
  const double* im = (src.flags & EfiFlagImag) ? src.imag : nullptr;
  std::vector<std::complex<double>> out(static_cast<size_t>(rows) * cols);
  std::vector<std::complex<double>> column(rows);
  for (uint32_t c = 0; c < cols; ++c) {
    for (uint32_t r = 0; r < rows; ++r) {
      size_t k = r + c * stride;
      column[r] = {re ? re[k] : 0.0, im ? im[k] : 0.0};
    }
    DiscreteFourier(column, direction);
    std::copy(column.begin(), column.end(), out.begin() + static_cast<ptrdiff_t>(c) * rows);
  }
  e->PushSlot(e->ComplexArray(rows, cols, out));
  return 1;
}

int32_t PollUserBreak(int32_t) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  ++e->polls;
  if (Engine::UserBreakRequested()) return 1;
  // The break fires once, at the chosen poll.
  if (e->break_at && e->polls == e->break_at) {
    e->break_at = 0;
    return 1;
  }
  return 0;
}

double Tolerance(void*, void*) {
  Impl* e = CurrentImpl();
  return e ? e->tolerance : 0.001;
}

// The text of a string value; "" (never null) for any other value.
const char* StringAt(int32_t depth) {
  Impl* e = CurrentImpl();
  if (!e) return "";
  Slot* s = e->At(depth, "EfiStringAt");
  return s && (s->flags & EfiFlagString) ? s->text.c_str() : "";
}

// Bounded copy of a file name, adding the default extension when the last
// path component has none; an empty name stays empty. Returns 1, or 0 with
// an empty buffer when the name does not fit.
int32_t CopyString(char* buffer, size_t size, const char* value, const char* default_extension) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (!value) return 0;
  std::string name = value;
  if (!name.empty() && default_extension && *default_extension) {
    size_t slash = name.find_last_of("/\\");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (name.find('.', start) == std::string::npos) {
      if (default_extension[0] != '.') name += '.';
      name += default_extension;
    }
  }
  if (name.size() + 1 > size) return 0;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 1;
}

int32_t SystemValue(void*, void*, int32_t index, double* out) {
  Impl* e = CurrentImpl();
  if (!e || !out) return 0;
  if (index == EfiSystemArrayOrigin) {
    *out = e->origin;
    return 1;
  }
  return 0;
}

// Slot 44. Pushes, above a 1 x 1 array on top, its element as a scalar and
// returns 1. For any other top it pushes 0.0 and returns 0: the slot always
// pushes one value, so a caller that pops two afterwards stays balanced.
intptr_t TopToScalar(void*, void*) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  if (!e->stack.empty()) {
    const Slot& t = e->stack.back();
    if ((t.flags & EfiFlagArray) && t.rows == 1 && t.cols == 1) {
      double x = (t.flags & EfiFlagReal) && t.real ? t.real[0] : 0.0;
      double y = (t.flags & EfiFlagImag) && t.imag ? t.imag[0] : 0.0;
      PushScalar(y != 0 ? (EfiFlagReal | EfiFlagImag) : EfiFlagReal, x, y);
      return 1;
    }
  }
  PushReal(0.0);
  return 0;
}

// Slot 45. Pushes, above a numeric scalar on top, a 1 x 1 complex array of
// it and returns 1. For any other top it pushes a 1 x 1 complex 0 and
// returns 0 (one value pushed either way, as slot 44).
intptr_t TopToMatrix(void*, void*) {
  Impl* e = CurrentImpl();
  if (!e) return 0;
  std::complex<double> z = 0;
  bool ok = false;
  if (!e->stack.empty()) {
    const Slot& t = e->stack.back();
    if (!(t.flags & (EfiFlagArray | EfiFlagFunction | kNotANumber))) {
      z = {t.re, t.im};
      ok = true;
    }
  }
  e->PushSlot(e->ComplexArray(1, 1, {z}));
  return ok ? 1 : 0;
}

// Slot 46: the engine forwards this to a service of its own that this
// system never relies on; the stand-in records the pair and answers 0.
intptr_t ForwardedService(intptr_t a, intptr_t b) {
  Impl* e = CurrentImpl();
  if (e) e->forwarded = {a, b};
  return 0;
}

EfiCallbackTable MakeTable() {
  EfiCallbackTable t{};
  t.EfiTypeFlagsAt = TypeFlagsAt;
  t.EfiPushReal = PushReal;
  t.EfiCallFunction = CallFunction;
  t.EfiFunctionAt = FunctionAt;
  t.EfiCallStatus = CallStatus;
  t.EfiPushImaginary = PushImaginary;
  t.EfiPop = Pop;
  t.EfiPushComplex = PushComplex;
  t.EfiRealAt = RealAt;
  t.EfiImagAt = ImagAt;
  t.EfiAllocate = Allocate;
  t.EfiFree = Free;
  t.EfiReportError = ReportError;
  t.EfiReportEngineError = ReportEngineError;
  t.EfiRowsAt = RowsAt;
  t.EfiColsAt = ColsAt;
  t.EfiRealDataAt = RealDataAt;
  t.EfiImagDataAt = ImagDataAt;
  t.EfiMakeArray = MakeArray;
  t.EfiByteSizeAt = ByteSizeAt;
  t.EfiArgumentAt = ArgumentAt;
  t.EfiUniformRandom = UniformRandom;
  t.EfiTransformTop = TransformTop;
  t.EfiPollUserBreak = PollUserBreak;
  t.EfiTolerance = Tolerance;
  t.EfiStringAt = StringAt;
  t.EfiCopyString = CopyString;
  t.EfiSystemValue = SystemValue;
  t.EfiTopToScalar = TopToScalar;
  t.EfiTopToMatrix = TopToMatrix;
  t.EfiForwardedService = ForwardedService;
  return t;
}

}  // namespace

const EfiCallbackTable kCallbacks = MakeTable();

}  // namespace engine
