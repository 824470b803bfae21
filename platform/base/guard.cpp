// The fault guard over sigsetjmp/siglongjmp.
//
// The platform library exists once per process, so this state does too.
// The handlers are installed by the first guard and kept: a guard itself
// makes no system call. A fault on a thread with no active guard goes to
// the disposition that was in place before the handlers were installed.
// Each thread gets its alternate signal stack at its first guard (so that a
// stack overflow can still be caught) and gives it back when it ends.
#include "platform/base/guard.h"

#include <fenv.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cerrno>
#include <mutex>

#include "platform/base/fpenv.h"

namespace parvane {
namespace {

constexpr int kSignals[3] = {SIGFPE, SIGSEGV, SIGBUS};
constexpr size_t kAltStackSize = 256 * 1024;

// x87 status and control bits the fault decoding reads.
constexpr unsigned kX87InvalidAndStackFault = 0x41;  // IE | SF
constexpr unsigned kX87InvalidMask = 0x01;
constexpr unsigned kDenormalBit = 0x02;
constexpr unsigned kUnderflowBit = 0x10;
constexpr unsigned kExceptionBits = 0x3F;
constexpr int kSseMaskShift = 7;

// One active guard, on the stack of its RunGuarded.
struct Frame {
  Frame* prev;
  sigjmp_buf jump;
  volatile uint32_t code;
  void* volatile address;
  sigset_t mask;  // the thread's signal mask when it faulted
};

// Signal handlers read these, so they must not need lazy TLS allocation.
#define PARVANE_TLS __attribute__((tls_model("initial-exec"))) thread_local
PARVANE_TLS Frame* t_top = nullptr;
PARVANE_TLS bool t_stack_ready = false;
// The thread's alternate stack (its own or ours), whose addresses say
// nothing about the order of frames on the thread's stack.
PARVANE_TLS uintptr_t t_alt_lo = 0, t_alt_hi = 0;

std::once_flag g_install_once;
struct sigaction g_previous[3];  // dispositions before our handlers
pthread_key_t g_stack_key;

void Handler(int sig, siginfo_t* info, void* uc);

int SignalIndex(int sig) {
  for (int i = 0; i < 3; ++i)
    if (kSignals[i] == sig) return i;
  return 0;
}

void FreeThreadStack(void* stack) {
  stack_t s{};
  if (sigaltstack(nullptr, &s) == 0 && s.ss_sp == stack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  munmap(stack, kAltStackSize);
  t_alt_lo = t_alt_hi = 0;
}

void InstallHandlers() {
  pthread_key_create(&g_stack_key, &FreeThreadStack);
  struct sigaction ours {};
  ours.sa_sigaction = &Handler;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &ours, &g_previous[i]);
}

// The thread's alternate stack, unless it has one of its own already.
void PrepareThread() {
  t_stack_ready = true;
  stack_t cur{};
  if (sigaltstack(nullptr, &cur) != 0) return;
  if (!(cur.ss_flags & SS_DISABLE)) {
    t_alt_lo = reinterpret_cast<uintptr_t>(cur.ss_sp);
    t_alt_hi = t_alt_lo + cur.ss_size;
    return;
  }
  void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t s{};
  s.ss_sp = mem;
  s.ss_size = kAltStackSize;
  if (sigaltstack(&s, nullptr) != 0) {
    munmap(mem, kAltStackSize);
    return;
  }
  pthread_setspecific(g_stack_key, mem);
  t_alt_lo = reinterpret_cast<uintptr_t>(mem);
  t_alt_hi = t_alt_lo + kAltStackSize;
}

// Frames left behind by a jump that skipped their guard lie below the live
// stack; they can never be returned to. On the alternate stack (a guard in
// a signal handler) the order says nothing, and no frame is judged.
Frame* LiveTop(uintptr_t sp) {
  if (sp >= t_alt_lo && sp < t_alt_hi) return t_top;
  while (t_top && reinterpret_cast<uintptr_t>(t_top) < sp) t_top = t_top->prev;
  return t_top;
}

uint32_t FloatCode(int si_code, const ucontext_t* uc) {
  switch (si_code) {
    case FPE_FLTDIV: return kFltDivideByZero;
    case FPE_FLTOVF: return kFltOverflow;
    case FPE_FLTRES: return kFltInexactResult;
    case FPE_INTDIV: return kIntDivideByZero;
    case FPE_INTOVF: return kIntOverflow;
    case FPE_FLTSUB: return kFltInvalidOperation;
    default: break;
  }
  // The kernel folds denormal operands into underflow and x87 stack
  // faults into invalid operation; the saved FPU state tells them apart.
  const auto* fp = uc ? uc->uc_mcontext.fpregs : nullptr;
  if (si_code == FPE_FLTINV) {
    if (fp && (fp->swd & kX87InvalidAndStackFault) == kX87InvalidAndStackFault && (fp->cwd & kX87InvalidMask) == 0)
      return kFltStackCheck;
    return kFltInvalidOperation;
  }
  if (si_code == FPE_FLTUND) {
    if (fp) {
      unsigned x87 = fp->swd & ~fp->cwd & kExceptionBits;
      unsigned sse = fp->mxcsr & ~(fp->mxcsr >> kSseMaskShift) & kExceptionBits;
      unsigned raised = x87 | sse;
      if ((raised & kDenormalBit) && !(raised & kUnderflowBit)) return kFltDenormalOperand;
    }
    return kFltUnderflow;
  }
  return kFltInvalidOperation;  // sent, not raised by an instruction
}

uint32_t CodeOf(int sig, const siginfo_t* info, const ucontext_t* uc) {
  if (sig == SIGFPE) return FloatCode(info->si_code, info->si_code > 0 ? uc : nullptr);
  if (sig == SIGBUS) return kInPageError;
  return kAccessViolation;
}

// No guard on this thread: hand the fault to what was there before us.
void Chain(int sig, siginfo_t* info, void* uc) {
  const struct sigaction& prev = g_previous[SignalIndex(sig)];
  bool is_function = (prev.sa_flags & SA_SIGINFO) ? prev.sa_sigaction != nullptr
                                                  : prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN;
  if (is_function) {
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &prev.sa_mask, &old);
    if (prev.sa_flags & SA_SIGINFO) prev.sa_sigaction(sig, info, uc);
    else prev.sa_handler(sig);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return;
  }
  // Default or ignore: put it back. A fault raised by an instruction
  // repeats when the handler returns and meets it; a sent one is sent again.
  sigaction(sig, &prev, nullptr);
  if (info->si_code <= 0 && prev.sa_handler == SIG_DFL) raise(sig);
}

void Handler(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  auto* uc = static_cast<ucontext_t*>(context);
  uintptr_t sp = uc ? static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]) : 0;
  Frame* f = LiveTop(sp);
  if (!f) {
    Chain(sig, info, context);
    errno = saved_errno;
    return;
  }
  f->code = CodeOf(sig, info, uc);
  f->address = info->si_addr;
  if (uc) f->mask = uc->uc_sigmask;
  else pthread_sigmask(SIG_SETMASK, nullptr, &f->mask);
  siglongjmp(f->jump, 1);
}

}  // namespace

// Kept off any sanitizer fake stack: frames are ordered by stack address.
__attribute__((no_sanitize("address")))
uint32_t RunGuarded(int unmask_fe_excepts, void (*fn)(void* context), void* context,
                    void** fault_address) {
  if (fault_address) *fault_address = nullptr;
  if (!fn) return kExceptionNone;
  if (!t_stack_ready) {
    std::call_once(g_install_once, &InstallHandlers);
    PrepareThread();
  }
  Frame frame;
  frame.code = kExceptionNone;
  frame.address = nullptr;
  frame.prev = LiveTop(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  // Restores the caller's environment on every way out, a C++ exception too.
  struct Exit {
    Frame* frame;
    fp::SavedEnvironment env;
    ~Exit() { t_top = frame->prev; }
  } exit{&frame, {}};
  if (sigsetjmp(frame.jump, 0) == 0) {
    t_top = &frame;
    fp::SetTraps(unmask_fe_excepts);
    fn(context);
    // x87 exceptions are delivered at the next FPU instruction: take any
    // pending one here, inside the guard.
    asm volatile("fwait" ::: "memory");
  } else {
    // The jump kept the signal mask of the handler; put back the thread's.
    pthread_sigmask(SIG_SETMASK, &frame.mask, nullptr);
  }
  uint32_t code = frame.code;
  if (fault_address && code != kExceptionNone) *fault_address = frame.address;
  return code;
}

bool RaiseFault(uint32_t code) {
  Frame* f = LiveTop(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  if (!f) return false;
  f->code = code;
  f->address = __builtin_return_address(0);
  pthread_sigmask(SIG_SETMASK, nullptr, &f->mask);
  siglongjmp(f->jump, 1);
}

int GuardDepth() {
  int n = 0;
  for (Frame* f = t_top; f; f = f->prev) ++n;
  return n;
}

}  // namespace parvane
