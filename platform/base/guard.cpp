// The fault guard over sigsetjmp/siglongjmp.
//
// Every module links its own copy of this file, so the state below exists
// once per module. Guards of different modules still nest on one thread:
// the outermost guard of a thread installs an alternate signal stack whose
// first bytes hold a header with the thread's chain of active frames, and
// every copy finds that header through sigaltstack(). Whichever module's
// handler the kernel calls, it sends the fault to the innermost frame of the
// faulting thread, whatever module that frame belongs to.
//
// Dispositions are process-wide while guards are per thread, so each module
// keeps a count of its active frames: the first installs the handlers and
// saves the previous dispositions, the last puts them back. A thread that
// faults outside any guard is handed to the saved previous disposition.
#include "platform/base/guard.h"

#include <fenv.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace parvane {
namespace {

constexpr int kSignals[3] = {SIGFPE, SIGSEGV, SIGBUS};
constexpr size_t kAltStackSize = 256 * 1024;

int SignalIndex(int sig) {
  for (int i = 0; i < 3; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

// One active guard. Its layout is shared by every module's copy.
struct Frame {
  Frame* prev_shared;   // next outer frame of this thread, any module
  Frame* prev_local;    // next outer frame of this thread in this module
  sigjmp_buf jump;
  volatile uint32_t code;
  void* volatile address;
};

// At the base of a guard's alternate signal stack.
struct AltHeader {
  char magic[16];
  AltHeader* self;
  Frame* top;           // innermost frame of the thread owning this stack
  bool installed;       // currently this thread's alternate stack
};
constexpr char kMagic[16] = "parvane-guard-1";

// Signal handlers read these, so they must not need lazy TLS allocation.
#define PARVANE_TLS __attribute__((tls_model("initial-exec"))) thread_local
PARVANE_TLS Frame* t_local_top = nullptr;
PARVANE_TLS AltHeader* t_alt_block = nullptr;

std::mutex g_mutex;
int g_active = 0;                       // frames of this module, all threads
struct sigaction g_previous[3];         // dispositions before our handlers
pthread_key_t g_block_key;
bool g_key_ok = false;

void Handler(int sig, siginfo_t* info, void* uc);

bool IsOurs(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) && a.sa_sigaction == &Handler;
}

AltHeader* HeaderOf(const stack_t& s) {
  if (s.ss_flags & SS_DISABLE) return nullptr;
  if (!s.ss_sp || s.ss_size < sizeof(AltHeader)) return nullptr;
  auto* h = static_cast<AltHeader*>(s.ss_sp);
  if (std::memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->self != h) return nullptr;
  return h;
}

// The thread's header, and in *sp a stack pointer fit to judge which frames
// are dead: none (0) when it points into the alternate stack, whose place
// says nothing about the thread's own stack.
AltHeader* CurrentHeader(uintptr_t* sp = nullptr) {
  stack_t s{};
  if (sigaltstack(nullptr, &s) != 0) {
    if (sp) *sp = 0;
    return nullptr;
  }
  if (sp && !(s.ss_flags & SS_DISABLE)) {
    uintptr_t lo = reinterpret_cast<uintptr_t>(s.ss_sp);
    if (*sp >= lo && *sp - lo < s.ss_size) *sp = 0;
  }
  return HeaderOf(s);
}

void UnmapBlock(AltHeader* h) {
  std::memset(h->magic, 0, sizeof h->magic);
  munmap(h, kAltStackSize);
}

void ThreadExit(void* p) {
  auto* h = static_cast<AltHeader*>(p);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (h->installed) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  UnmapBlock(h);
  t_alt_block = nullptr;
}

// This thread's alternate stack, mapped once and kept until the thread ends.
AltHeader* ThreadBlock() {
  if (t_alt_block) return t_alt_block;
  void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
  auto* h = new (mem) AltHeader{};
  std::memcpy(h->magic, kMagic, sizeof kMagic);
  h->self = h;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_key_ok) g_key_ok = pthread_key_create(&g_block_key, &ThreadExit) == 0;
  if (g_key_ok) pthread_setspecific(g_block_key, h);
  t_alt_block = h;
  return h;
}

// Puts a saved disposition back exactly. The C library adds SA_RESTORER to
// whatever it sets; a default or ignore that never had it is set directly,
// so that a reader sees the very flags it saw before.
#ifndef SA_RESTORER
#define SA_RESTORER 0x04000000
#endif
void Restore(int sig, const struct sigaction& prev) {
  bool plain = !(prev.sa_flags & SA_SIGINFO) && (prev.sa_handler == SIG_DFL || prev.sa_handler == SIG_IGN);
  if (plain && !(prev.sa_flags & SA_RESTORER)) {
    struct {
      void (*handler)(int);
      unsigned long flags;
      void (*restorer)();
      uint64_t mask;
    } k{prev.sa_handler, static_cast<unsigned long>(static_cast<unsigned>(prev.sa_flags)), nullptr, 0};
    for (int s = 1; s <= 64; ++s)
      if (sigismember(&prev.sa_mask, s) == 1) k.mask |= uint64_t{1} << (s - 1);
    if (syscall(SYS_rt_sigaction, sig, &k, nullptr, sizeof k.mask) == 0) return;
  }
  sigaction(sig, &prev, nullptr);
}

void InstallHandlers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_active++ > 0) return;
  struct sigaction ours {};
  ours.sa_sigaction = &Handler;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  for (int i = 0; i < 3; ++i) {
    struct sigaction old {};
    if (sigaction(kSignals[i], &ours, &old) != 0) continue;
    // Our own handler left in place by another module's restore chains
    // to what it saved before; never make it chain to itself.
    if (!IsOurs(old)) g_previous[i] = old;
  }
}

void RemoveHandlers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_active > 0) return;
  for (int i = 0; i < 3; ++i) {
    struct sigaction cur {};
    if (sigaction(kSignals[i], nullptr, &cur) != 0) continue;
    // When another module installed its handler over ours, it chains to
    // ours and will put ours back; ours then chains to g_previous.
    if (IsOurs(cur)) Restore(kSignals[i], g_previous[i]);
  }
}

// Frames left behind by a jump that skipped their guard lie below the live
// stack; they can never be returned to.
bool Dead(const Frame* f, uintptr_t sp) { return reinterpret_cast<uintptr_t>(f) < sp; }

Frame* LiveTop(AltHeader* h, uintptr_t sp) {
  if (h) {
    while (h->top && Dead(h->top, sp)) h->top = h->top->prev_shared;
    return h->top;
  }
  return t_local_top;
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
    if (fp && (fp->swd & 0x41) == 0x41 && (fp->cwd & 0x01) == 0) return kFltStackCheck;
    return kFltInvalidOperation;
  }
  if (si_code == FPE_FLTUND) {
    if (fp) {
      unsigned x87 = fp->swd & ~fp->cwd & 0x3F;
      unsigned sse = fp->mxcsr & ~(fp->mxcsr >> 7) & 0x3F;
      unsigned raised = x87 | sse;
      if ((raised & 0x02) && !(raised & 0x10)) return kFltDenormalOperand;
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

// Handlers of two modules may end up chaining to each other. The hops of
// one fault are counted in the unused tail of its siginfo (the kernel hands
// it over zeroed), which also holds when a chained handler jumps away.
constexpr uint32_t kHopMagic = 0x50475244u;
constexpr uint32_t kMaxHops = 64;
uint32_t* HopWord(siginfo_t* info) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(info) + sizeof(siginfo_t) - 8);
}

// No guard of this thread: hand the fault to what was there before us.
void Chain(int sig, siginfo_t* info, void* uc) {
  int i = SignalIndex(sig);
  struct sigaction prev = g_previous[i];
  uint32_t* hop = HopWord(info);
  if (hop[0] != kHopMagic) {
    hop[0] = kHopMagic;
    hop[1] = 0;
  }
  if (++hop[1] > kMaxHops) {
    std::memset(&prev, 0, sizeof prev);
    prev.sa_handler = SIG_DFL;
  }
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
  Restore(sig, prev);
  if (info->si_code <= 0 && prev.sa_handler == SIG_DFL) raise(sig);
}

void Handler(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  auto* uc = static_cast<ucontext_t*>(context);
  uintptr_t sp = uc ? static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]) : 0;
  Frame* f = LiveTop(CurrentHeader(&sp), sp);
  if (!f) {
    Chain(sig, info, context);
    errno = saved_errno;
    return;
  }
  f->code = CodeOf(sig, info, uc);
  f->address = info->si_addr;
  siglongjmp(f->jump, 1);
}

// Exact unmasking: the requested exceptions trap, every other one is masked.
void SetTraps(int unmask) {
  feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT & ~unmask);
  if (unmask & FE_ALL_EXCEPT) feenableexcept(unmask & FE_ALL_EXCEPT);
  // Denormal operand (bit 1 of both mask fields) is outside FE_ALL_EXCEPT.
  uint16_t cw;
  uint32_t mxcsr;
  asm volatile("fnstcw %0" : "=m"(cw));
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  if (unmask & 0x02) {
    cw = static_cast<uint16_t>(cw & ~0x02u);
    mxcsr &= ~0x100u;
  } else {
    cw = static_cast<uint16_t>(cw | 0x02u);
    mxcsr |= 0x100u;
  }
  mxcsr &= ~0x3Fu;
  asm volatile("fldcw %0" : : "m"(cw));
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

struct Scope {
  Frame* frame;
  AltHeader* header = nullptr;
  bool installed_alt = false;
  stack_t old_alt{};
  fenv_t env{};
  int unmask_ = 0;
  bool published = false;

  Scope(Frame* f, int unmask) : frame(f) {
    fegetenv(&env);
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    stack_t cur{};
    if (sigaltstack(nullptr, &cur) == 0) {
      if (cur.ss_flags & SS_ONSTACK) here = 0;  // inside a signal handler: judge no frame
      header = HeaderOf(cur);
      if (!header && !(cur.ss_flags & SS_ONSTACK)) {
        AltHeader* mine = ThreadBlock();
        if (mine) {
          stack_t ns{};
          ns.ss_sp = mine;
          ns.ss_size = kAltStackSize;
          ns.ss_flags = 0;
          if (sigaltstack(&ns, &old_alt) == 0) {
            header = mine;
            installed_alt = true;
            mine->installed = true;
            mine->top = nullptr;
          }
        }
      }
    }
    // Forget frames that a jump over their guard left behind.
    while (t_local_top && Dead(t_local_top, here)) {
      t_local_top = t_local_top->prev_local;
      RemoveHandlers();
    }
    f->code = kExceptionNone;
    f->address = nullptr;
    f->prev_shared = LiveTop(header, here);
    f->prev_local = t_local_top;
    unmask_ = unmask;
    InstallHandlers();
  }

  // Called once the jump buffer is set: from here on faults come to us.
  void Publish() {
    if (header) header->top = frame;
    t_local_top = frame;
    published = true;
    SetTraps(unmask_);
  }

  ~Scope() {
    fesetenv(&env);
    if (published) {
      if (header && header->top == frame) header->top = frame->prev_shared;
      if (t_local_top == frame) t_local_top = frame->prev_local;
    }
    RemoveHandlers();
    if (installed_alt) {
      header->installed = false;
      header->top = nullptr;
      sigaltstack(&old_alt, nullptr);
    }
  }
};

// Runs at unload of this module (or at exit for the main program).
struct ModuleTeardown {
  ~ModuleTeardown() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < 3; ++i) {
      struct sigaction cur {};
      if (sigaction(kSignals[i], nullptr, &cur) == 0 && IsOurs(cur) && g_active == 0)
        Restore(kSignals[i], g_previous[i]);
    }
    if (g_key_ok) {
      pthread_key_delete(g_block_key);
      g_key_ok = false;
    }
    // Other threads may still use their stacks (at exit, the program's
    // threads run on); only this thread's idle one is given back.
    if (t_alt_block && !t_alt_block->installed) {
      UnmapBlock(t_alt_block);
      t_alt_block = nullptr;
    }
  }
} g_teardown;

}  // namespace

// Kept off any sanitizer fake stack: frames are ordered by stack address.
__attribute__((no_sanitize("address")))
uint32_t RunGuarded(int unmask_fe_excepts, void (*fn)(void* context), void* context,
                    void** fault_address) {
  if (fault_address) *fault_address = nullptr;
  if (!fn) return kExceptionNone;
  Frame frame;
  Scope scope(&frame, unmask_fe_excepts);
  if (sigsetjmp(frame.jump, 1) == 0) {
    scope.Publish();
    fn(context);
    // x87 exceptions are delivered at the next FPU instruction: take any
    // pending one here, inside the guard.
    asm volatile("fwait" ::: "memory");
  }
  uint32_t code = frame.code;
  if (fault_address && code != kExceptionNone) *fault_address = frame.address;
  return code;
}

bool RaiseFault(uint32_t code) {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  Frame* f = LiveTop(CurrentHeader(&here), here);
  if (!f) return false;
  f->code = code;
  f->address = __builtin_return_address(0);
  siglongjmp(f->jump, 1);
}

int GuardDepth() {
  int n = 0;
  AltHeader* h = CurrentHeader();
  if (h) {
    for (Frame* f = h->top; f; f = f->prev_shared) ++n;
  } else {
    for (Frame* f = t_local_top; f; f = f->prev_local) ++n;
  }
  return n;
}

}  // namespace parvane
