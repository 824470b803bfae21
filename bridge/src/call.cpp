#include "bridge/src/call.h"


#include <array>
#include <cmath>
#include <new>
#include <utility>

#include "bridge/src/globals.h"
#include "platform/base/fpenv.h"
#include "platform/base/guard.h"

namespace vorn {

void Report(void* call_context, int32_t message, void* blame) {
  if (!blame || !g.callbacks) return;
  if (message >= 0) g.callbacks->EfiReportError(call_context, blame, message, g.module);
  else g.callbacks->EfiReportEngineError(call_context, blame, -message, g.module);
}

cVORNFunction::cVORNFunction(void* call_context, void* argument_context, const PackFunctionRecord* record)
    : cVORNStackType(argument_context),
      record_(record),
      call_context_(call_context),
      argument_context_(argument_context) {
  context_node_ = g_contexts.Push(call_context, argument_context);
  if (!context_node_) {
    Record(kMsgNoMemory, nullptr);
    return;
  }
  if (!record) {
    Record(kMsgInvalidFunction, nullptr);
    return;
  }
  count_ = record->arg_count;
  message_count_ = record->pack_message_count ? *record->pack_message_count : 0;
  error_base_minus_1_ = record->error_base - 1;
  mark_ = g_temp.TakeMark();
  if (!record->entry || count_ == 0 || count_ > kMaxCallArguments || !record->arg_types || record->result_type == 0) {
    Record(kMsgInvalidFunction, nullptr);
    return;
  }
  for (int32_t i = 0; i < count_; ++i) {
    int32_t code = record->arg_types[i];
    const PackPrototype* proto = nullptr;
    if (code == PackFunction && record->prototypes) proto = record->prototypes[i];
    int32_t message = 0;
    args_[i] = MakeValue(code, this, ValuePlace::Of(argument_context, i, count_), record->default_extension, proto,
                         argument_context, &message);
    if (!args_[i]) {
      Record(message, nullptr);
      return;
    }
    if (!args_[i]->Fetch(0)) return;
  }
  int32_t code = record->result_type;
  if (code < PackComplexScalar || code > PackInteger) {
    Record(kMsgInvalidPrototype, nullptr);
    return;
  }
  int32_t message = 0;
  result_ = MakeValue(code, this, ValuePlace{argument_context, 1}, nullptr, nullptr, nullptr, &message);
  if (!result_) {
    Record(message, nullptr);
    return;
  }
  created_ = error_ == 0;
}

cVORNFunction::~cVORNFunction() {
  for (auto*& a : args_) {
    delete a;
    a = nullptr;
  }
  delete result_;
  g_contexts.PopNode(context_node_);
}

namespace {

// The entry point is called with its exact prototype: the result pointer,
// one pointer per argument, then the tolerance and the origin when the
// function uses them.
template <size_t I>
using AsPointer = void*;

template <size_t... I, class... Tail>
PackErrorCode CallExact(PackEntryPoint entry, void* result, void* const* args, std::index_sequence<I...>,
                        Tail... tail) {
  using Fn = PackErrorCode (*)(void*, AsPointer<I>..., Tail...);
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry))(result, args[I]..., tail...);
}

template <size_t N>
PackErrorCode CallWithCount(PackEntryPoint entry, void* result, void* const* args, bool tol, bool org,
                            double tolerance, int32_t origin) {
  auto seq = std::make_index_sequence<N>{};
  if (tol && org) return CallExact(entry, result, args, seq, tolerance, origin);
  if (tol) return CallExact(entry, result, args, seq, tolerance);
  if (org) return CallExact(entry, result, args, seq, origin);
  return CallExact(entry, result, args, seq);
}

using Caller = PackErrorCode (*)(PackEntryPoint, void*, void* const*, bool, bool, double, int32_t);

template <size_t... N>
constexpr auto MakeCallers(std::index_sequence<N...>) {
  return std::array<Caller, sizeof...(N)>{&CallWithCount<N + 1>...};
}
constexpr auto kCallers = MakeCallers(std::make_index_sequence<kMaxCallArguments>{});

}  // namespace

PackErrorCode cVORNFunction::Invoke() {
  double tolerance = 0.001;
  if (record_->uses_tolerance && g.callbacks->EfiTolerance)
    tolerance = g.callbacks->EfiTolerance(call_context_, argument_context_);
  int32_t origin = 0;
  double x = 0.0;
  if (record_->uses_origin && g.callbacks->EfiSystemValue &&
      g.callbacks->EfiSystemValue(call_context_, argument_context_, EfiSystemArrayOrigin, &x)) {
    // Only an origin that an int32 holds; anything else keeps 0. (Checked
    // for finiteness first: an ordered comparison with NaN would trap here,
    // inside the guard.)
    if (std::isfinite(x)) {
      double r = std::floor(x + 0.5);
      if (r >= -2147483648.0 && r <= 2147483647.0) origin = static_cast<int32_t>(r);
    }
  }
  void* argv[kMaxCallArguments] = {};
  for (int32_t i = 0; i < count_; ++i) argv[i] = args_[i]->ArgumentData();
  return kCallers[count_ - 1](record_->entry, result_->ResultData(), argv, record_->uses_tolerance != 0,
                              record_->uses_origin != 0, tolerance, origin);
}

void cVORNFunction::Run() {
  if (!created_) {
    FailCall();
    return;
  }
  PackErrorCode code = Invoke();
  if (code != 0) {
    uint32_t m = PackErrorMessage(code), a = PackErrorArgument(code);
    // Message number 0 names no message of the pack; like a number beyond
    // its table, it is no recognised error.
    int32_t index = (m == 0 || static_cast<int64_t>(m) > message_count_) ? kMsgUnrecognized
                                                                          : error_base_minus_1_ + static_cast<int32_t>(m);
    Record(index, (a >= 1 && a <= count_) ? args_[a - 1]->handle() : nullptr);
    FailCall();
    return;
  }
  // The result's data become the call's own before the arguments, which
  // they may point into, leave the stack.
  if (!result_->PrepareStore(1)) {
    FailCall();
    return;
  }
  for (int32_t i = 0; i < count_; ++i) {
    // An empty freeable array over the argument, so that popping it frees
    // nothing the engine still owns.
    g.callbacks->EfiMakeArray(EfiFlagFreeable | EfiFlagArray, nullptr, nullptr, 0, 0, 0);
    g.callbacks->EfiPop(1);
  }
  int32_t stored = result_->Store(1);
  g_temp.ReleaseTo(mark_);
  if (!stored) FailCall();
}

void cVORNFunction::FailCall() {
  if (error_ == 0) Record(kMsgInvalidErrorCode, nullptr);
  g_temp.ReleaseTo(mark_);
  Report(call_context_, error_, blame_);
}

namespace {

void RunThunk(void* f) { static_cast<cVORNFunction*>(f)->Run(); }

}  // namespace

void ExecuteCall(void* call_context, void* argument_context, const PackFunctionRecord* record) {
  // The x87 unit starts from its reset state (64-bit mantissa); SSE
  // arithmetic, which compiled code uses, has no precision control, so the
  // setting matters only to x87 code such as long double arithmetic.
  const parvane::fp::Controls saved = parvane::fp::ReadControls();
  parvane::fp::ResetX87();

  // Arguments are fetched with the exceptions still masked: the fetch
  // itself must not trap outside the guard. The guard unmasks them.
  auto* f = new (std::nothrow) cVORNFunction(call_context, argument_context, record);
  if (f) {
    uint32_t code = parvane::RunGuarded(parvane::fp::kArithmeticTraps, &RunThunk, f);
    if (code != parvane::kExceptionNone) {
      int32_t message = kMsgGeneralProtection;
      switch (code) {
        case parvane::kFltDivideByZero:
        case parvane::kFltInvalidOperation:
        case parvane::kFltOverflow:
        case parvane::kFltStackCheck:
        case parvane::kFltDenormalOperand:
        case parvane::kFltUnderflow:
        case parvane::kFltInexactResult:
        // An integer division fault would otherwise end the host; it is an
        // arithmetic fault of the function like the others.
        case parvane::kIntDivideByZero:
        case parvane::kIntOverflow:
          parvane::fp::ResetX87();
          message = kMsgFloatingPoint;
          break;
        default:
          break;
      }
      Report(call_context, message, argument_context);
      g_temp.ReleaseTo(f->mark());
    }
    delete f;
  }

  // Back to the caller's exception masks; the precision control stays.
  parvane::fp::WriteControls(saved);
  parvane::fp::SetPrecision(parvane::fp::Precision::kExtended);
}

}  // namespace vorn
