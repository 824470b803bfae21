#include "packs/kit/kit.h"

#include <new>

#include "packs/kit/memory.h"
#include "platform/base/fpenv.h"
#include "platform/base/guard.h"

namespace kit {

EngineLink g_engine;
CurrentCall g_call;

namespace {

const Profile* g_profile = nullptr;
// Set while a function of this pack runs, so that a nested call is refused.
bool CallGuard = false;

// Before a pack sets its own: plain numbers, so that a unit test of the
// numerics alone still gets an error it can read.
const Profile kNoProfile{};

struct Body {
  void (*fn)(int32_t);
  int32_t index;
};

void RunBody(void* p) {
  auto* b = static_cast<Body*>(p);
  RunReported([](void* q) { auto* c = static_cast<Body*>(q); c->fn(c->index); }, b);
}

// The pack's message for a fault that reached the guard, or -1 when the
// pack does not handle it.
int32_t FloatFaultMessage(uint32_t fault) {
  const Profile& p = ThePack();
  for (size_t i = 0; i < p.fault_count; ++i)
    if (p.faults[i].fault == fault) return p.faults[i].message;
  return -1;
}

}  // namespace

void SetProfile(const Profile* profile) { g_profile = profile; }
const Profile& ThePack() { return g_profile ? *g_profile : kNoProfile; }

void RaiseNoMemory() { RaiseError(ThePack().no_memory); }

void RaiseEngineStatus(int32_t status, void* blame) {
  if (status < -1) RaiseError(ThePack().engine_status_unknown, blame);
  RaiseError(-status, blame);
}

void PollInterrupt() {
  if (g_engine.cb->EfiPollUserBreak(1) != 0) RaiseError(ThePack().interrupted);
}

void ReportError(int32_t code, void* blame) {
  if (!g_engine.cb) return;
  if (!blame) blame = g_call.argument_context;
  if (code >= 0)
    g_engine.cb->EfiReportError(g_call.call_context, blame, code, g_engine.library_context);
  else
    g_engine.cb->EfiReportEngineError(g_call.call_context, blame, -code, g_engine.library_context);
}

bool RunReported(void (*body)(void*), void* context) {
  int32_t code;
  void* blame = nullptr;
  try {
    body(context);
    return true;
  } catch (const Raise& r) {
    code = r.code;
    blame = r.blame;
  } catch (const std::bad_alloc&) {
    code = ThePack().no_memory;
  } catch (...) {
    // Nothing else is thrown on purpose; whatever it is must not leave the
    // library.
    code = ThePack().unknown_exception;
  }
  FreeTrackedMemory();
  if (ThePack().release_untracked) ThePack().release_untracked();
  ReportError(code, blame);
  return false;
}

void Execute(void* call_context, void* argument_context, int32_t index, int32_t offered, void (*body)(int32_t)) {
  if (!g_engine.cb) return;  // no accepted InitDLL: no services to answer through
  const Profile& p = ThePack();
  if (CallGuard || index < 0 || index >= offered) {
    // A nested call (a worksheet function calling back into this library),
    // or a function this library does not offer; the outer call goes on.
    g_engine.cb->EfiReportError(call_context, argument_context, CallGuard ? p.nested_call : p.unknown_function,
                                g_engine.library_context);
    return;
  }
  CallGuard = true;
  g_call = CurrentCall{call_context, argument_context};
  Body b{body, index};
  const uint32_t fault = parvane::RunGuarded(parvane::fp::kArithmeticTraps, &RunBody, &b);
  if (fault != parvane::kExceptionNone) {
    FreeTrackedMemory();
    if (p.release_untracked) p.release_untracked();
    g_call = CurrentCall{call_context, argument_context};
    CallGuard = false;
    int32_t message = FloatFaultMessage(fault);
    if (message < 0) {
      // Not ours to handle: pass it to an enclosing guard when there is one,
      // as the platform's handler search would go on outside.
      if (parvane::RaiseFault(fault)) return;
      message = p.unidentified_fault;
    }
    ReportError(message, nullptr);
    return;
  }
  CallGuard = false;
}

}  // namespace kit
