/*
 * Provokes floating-point, integer, memory and stack faults under RunGuarded and Guarded, and
 * checks that they come back as exception codes instead of ending the process. Small operations
 * with the signature void(void*) do the faulting; parameterized tables pair them with an unmask
 * set and the expected result. Helpers snapshot the FPU registers, signal dispositions and
 * alternate stack, so that tests can compare them before and after a guard. Later tests nest
 * guards, open them from a loaded module and run them on several threads. Since dispositions
 * belong to the whole process, tests that change them put them back or run in a death-test child.
 */
#include "platform/base/guard.h"

#include <fcntl.h>
#include <fenv.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/modules.h"

using namespace parvane;

namespace {

// ---- faulting operations (operands volatile so nothing folds) ----

volatile double g_sink;
volatile int g_int_sink;
volatile int g_flags_seen;  // exception flags raised inside the guard

void FloatDivide(void*) {
  volatile double a = 1.0, b = 0.0;
  g_sink = a / b;
}
void FloatInvalid(void*) {
  volatile double z = 0.0;
  g_sink = z / z;
}
void FloatOverflow(void*) {
  volatile double m = DBL_MAX;
  g_sink = m * m;
}
void FloatUnderflow(void*) {
  // DBL_MIN / 1e10 is about 2.2e-318, below the smallest normal double and not exactly
  // representable, so the division underflows.
  volatile double t = DBL_MIN;
  g_sink = t / 1e10;
}
void FloatInexact(void*) {
  volatile double one = 1.0, three = 3.0;
  g_sink = one / three;
}
void FloatDenormal(void*) {
  volatile double d = 1e-310;  // subnormal operand
  g_sink = d * 2.0;
}
void X87Divide(void*) {
  volatile long double a = 1.0L, b = 0.0L;
  // Long double arithmetic runs on the x87 unit, where an unmasked exception stays pending until
  // the next waiting FPU instruction. The store into the volatile r is that instruction, so the
  // trap comes inside this function.
  volatile long double r = a / b;
  (void)r;
}
// Deliberate faults must reach the hardware, not the behaviour sanitizer.
#define HARDWARE_FAULT __attribute__((no_sanitize("undefined")))
// Integer division by zero cannot be masked on x86: the kernel sends SIGFPE, the signal also used
// for floating-point traps, so the guard has to tell the two apart.
HARDWARE_FAULT void IntDivide(void*) {
  volatile int a = 1, b = 0;
  g_int_sink = a / b;
}
HARDWARE_FAULT void NullWrite(void*) {
  // The pointer itself is volatile as well, so the compiler cannot see that it is null and drop or
  // replace the store.
  volatile int* volatile p = nullptr;
  *p = 1;
}
volatile int g_depth_limit = 0;  // 0: no limit, so the recursion overflows
// Each call takes over 1 KiB of stack. Reading pad[0] after the inner call keeps this from
// becoming a loop, and the volatile limit gives the compiler a way out that it cannot rule out.
int Recurse(int n) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(n);
  if (g_depth_limit && n > g_depth_limit) return 0;
  return Recurse(n + 1) + pad[0];
}
void StackOverflow(void*) { g_int_sink = Recurse(0); }
// Under a guard RaiseFault does not come back; the code passed to it becomes the guard's result.
void RaiseCustom(void*) {
  RaiseFault(0xEFFFFFFFu);
  g_int_sink = 1;  // not reached
}
// A signal sent with raise has no faulting instruction or data address behind it, yet the guard
// must give the same code as for a real fault.
void SendSegv(void*) { raise(SIGSEGV); }
void SendBus(void*) { raise(SIGBUS); }
void Nothing(void*) {}

// Records the flags an operation raised while its exception stays masked.
template <void (*Op)(void*)>
void RecordFlags(void* c) {
  Op(c);
  // The flags have to be read here, inside the guard: it gives the caller's flags back on the way
  // out, so afterwards they are gone.
  g_flags_seen = fetestexcept(FE_ALL_EXCEPT);
}

// One faulting operation, the FE_ bits to unmask for it, and the code RunGuarded must return. The
// name becomes the test's suffix, so it may hold only letters and digits.
struct FaultCase {
  const char* name;
  int unmask;
  void (*fn)(void*);
  uint32_t code;
};

class GuardFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(GuardFaults, EndsWithTheFaultCode) {
  const FaultCase& c = GetParam();
  EXPECT_EQ(RunGuarded(c.unmask, c.fn, nullptr), c.code) << std::hex << c.code;
  // A fault leaves the guard without a normal return from the operation, so the depth count must
  // be taken down on that path too.
  EXPECT_EQ(GuardDepth(), 0);
  // The guard is reusable at once after a fault.
  EXPECT_EQ(RunGuarded(c.unmask, &Nothing, nullptr), kExceptionNone);
}

// FloatDenormal passes the bare bit 0x02 because <fenv.h> has no standard macro for the
// denormal-operand exception. AllUnmaskedDivide has one possible answer: 1.0 / 0.0 is an exact
// infinity and raises neither inexact nor overflow. StackOverflow expects an access violation,
// since running off the stack arrives as SIGSEGV.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GuardFaults,
    testing::Values(FaultCase{"FloatDivide", FE_DIVBYZERO, &FloatDivide, kFltDivideByZero},
                    FaultCase{"FloatInvalid", FE_INVALID, &FloatInvalid, kFltInvalidOperation},
                    FaultCase{"FloatOverflow", FE_OVERFLOW, &FloatOverflow, kFltOverflow},
                    FaultCase{"FloatUnderflow", FE_UNDERFLOW, &FloatUnderflow, kFltUnderflow},
                    FaultCase{"FloatInexact", FE_INEXACT, &FloatInexact, kFltInexactResult},
                    FaultCase{"FloatDenormal", 0x02, &FloatDenormal, kFltDenormalOperand},
                    FaultCase{"X87Divide", FE_DIVBYZERO, &X87Divide, kFltDivideByZero},
                    FaultCase{"IntDivideUnmaskNothing", 0, &IntDivide, kIntDivideByZero},
                    FaultCase{"NullWrite", 0, &NullWrite, kAccessViolation},
                    FaultCase{"StackOverflow", 0, &StackOverflow, kAccessViolation},
                    FaultCase{"Raised", 0, &RaiseCustom, 0xEFFFFFFFu},
                    FaultCase{"SentSegv", 0, &SendSegv, kAccessViolation},
                    FaultCase{"SentBus", 0, &SendBus, kInPageError},
                    FaultCase{"AllUnmaskedDivide", FE_ALL_EXCEPT, &FloatDivide, kFltDivideByZero}),
    [](const auto& info) { return std::string(info.param.name); });

struct MaskedCase {
  const char* name;
  int unmask;  // everything but the exception the operation raises
  void (*fn)(void*);
  int flag;
};

class GuardMasked : public testing::TestWithParam<MaskedCase> {};

TEST_P(GuardMasked, RaisesTheFlagWithoutFaulting) {
  const MaskedCase& c = GetParam();
  // Starting with no flags raised makes the last check meaningful: a flag found there can only
  // have come out of the guard.
  feclearexcept(FE_ALL_EXCEPT);
  // Cleared so that a flag recorded by an earlier case cannot satisfy this one.
  g_flags_seen = 0;
  EXPECT_EQ(RunGuarded(c.unmask, c.fn, nullptr), kExceptionNone);
  EXPECT_TRUE(g_flags_seen & c.flag) << "flag not raised inside the guard";
  // Flags raised inside do not leak to the caller.
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}

// The operations run through RecordFlags, which samples the flags before the guard ends. Overflow
// also raises inexact, but that row unmasks only FE_DIVBYZERO, so neither of them traps.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GuardMasked,
    testing::Values(MaskedCase{"Divide", 0, &RecordFlags<FloatDivide>, FE_DIVBYZERO},
                    MaskedCase{"DivideOthersUnmasked", FE_INVALID | FE_OVERFLOW, &RecordFlags<FloatDivide>,
                               FE_DIVBYZERO},
                    MaskedCase{"InvalidOthersUnmasked", FE_DIVBYZERO | FE_OVERFLOW, &RecordFlags<FloatInvalid>,
                               FE_INVALID},
                    MaskedCase{"Overflow", FE_DIVBYZERO, &RecordFlags<FloatOverflow>, FE_OVERFLOW},
                    MaskedCase{"Inexact", FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW, &RecordFlags<FloatInexact>,
                               FE_INEXACT}),
    [](const auto& info) { return std::string(info.param.name); });

// A read past the end of a mapped file that was cut short.
TEST(GuardBus, TruncatedMappedFileIsAnInPageError) {
  // A writable array, not a pointer to a literal: mkstemp replaces the X characters in place, and
  // unlink needs the resulting name.
  char path[] = "/tmp/guard-bus-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  long page = sysconf(_SC_PAGESIZE);
  // The file must cover both pages when it is mapped and lose the second one afterwards. The
  // address range then stays mapped with no file data behind it, and touching it gives SIGBUS, not
  // SIGSEGV.
  ASSERT_EQ(ftruncate(fd, 2 * page), 0);
  void* map = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(ftruncate(fd, page), 0);
  // First byte of the second page; with 4096-byte pages that is map + 4096, exactly where the
  // shortened file ends.
  const char* beyond = static_cast<const char*>(map) + page;
  void* address = nullptr;
  // The cast only fits the void* context parameter; the lambda does nothing but read through it.
  uint32_t code = RunGuarded(
      0, [](void* p) { g_int_sink = *static_cast<const volatile char*>(p); }, const_cast<char*>(beyond),
      &address);
  EXPECT_EQ(code, kInPageError);
  EXPECT_EQ(address, beyond);
  munmap(map, static_cast<size_t>(2 * page));
  close(fd);
  unlink(path);
}

TEST(GuardAddress, AccessViolationReportsTheDataAddress) {
  // Starts as a non-null marker, because the expected answer is itself null: NullWrite faults at
  // address 0, and only a write by the guard can turn 1 into null.
  void* address = reinterpret_cast<void*>(1);
  EXPECT_EQ(RunGuarded(0, &NullWrite, nullptr, &address), kAccessViolation);
  EXPECT_EQ(address, nullptr);
  // Marked again, to show that a run without a fault also overwrites the caller's address.
  address = reinterpret_cast<void*>(1);
  EXPECT_EQ(RunGuarded(0, &Nothing, nullptr, &address), kExceptionNone);
  EXPECT_EQ(address, nullptr);
}

// ---- what the guard must leave exactly as it found it ----

struct FpState {
  // Both floating-point units are recorded, because they keep separate controls and flags: the x87
  // control and status words, and the SSE register MXCSR.
  uint16_t cw, sw;
  uint32_t mxcsr;
  bool operator==(const FpState&) const = default;
};
FpState ReadFp() {
  FpState s{};
  // The fn forms do not wait for pending x87 exceptions, so taking the snapshot cannot itself
  // trap.
  asm volatile("fnstcw %0" : "=m"(s.cw));
  asm volatile("fnstsw %0" : "=m"(s.sw));
  asm volatile("stmxcsr %0" : "=m"(s.mxcsr));
  return s;
}
void WriteControl(uint16_t cw, uint32_t mxcsr) {
  asm volatile("fldcw %0" : : "m"(cw));
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

struct Dispositions {
  struct sigaction a[3];
};
// The order fixes the indices of Dispositions::a: 0 is SIGFPE, 1 is SIGSEGV, 2 is SIGBUS.
// HandlerSetInsideTheGuardStays relies on index 1.
const int kSigs[3] = {SIGFPE, SIGSEGV, SIGBUS};
Dispositions ReadDispositions() {
  Dispositions d{};
  // With a null new action sigaction only reports the current one.
  for (int i = 0; i < 3; ++i) sigaction(kSigs[i], nullptr, &d.a[i]);
  return d;
}
// The dispositions once the handlers are in place: the first guard of the
// process installs them, and no guard after changes them again.
Dispositions Installed() {
  RunGuarded(0, &Nothing, nullptr);
  return ReadDispositions();
}
void ExpectSame(const Dispositions& x, const Dispositions& y) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(strsignal(kSigs[i]));
    // On Linux sa_sigaction and sa_handler share storage, so this also compares plain handlers,
    // SIG_DFL and SIG_IGN.
    EXPECT_EQ(reinterpret_cast<void*>(x.a[i].sa_sigaction), reinterpret_cast<void*>(y.a[i].sa_sigaction));
    EXPECT_EQ(x.a[i].sa_flags, y.a[i].sa_flags);
    // sigset_t has no comparison of its own, so membership is compared signal by signal. Numbering
    // starts at 1.
    for (int s = 1; s < NSIG; ++s) EXPECT_EQ(sigismember(&x.a[i].sa_mask, s), sigismember(&y.a[i].sa_mask, s));
  }
}
void ExpectSameAltStack(const stack_t& x, const stack_t& y) {
  EXPECT_EQ(x.ss_sp, y.ss_sp);
  EXPECT_EQ(x.ss_flags, y.ss_flags);
  EXPECT_EQ(x.ss_size, y.ss_size);
}

// Leaves RunGuarded by C++ unwinding, a way out that is neither a return nor a fault, and the
// guard must still restore everything.
void Throws(void*) { throw std::runtime_error("unwinds through the guard"); }

struct ExitCase {
  const char* name;
  int unmask;
  void (*fn)(void*);
  bool throws;
};

class GuardRestores : public testing::TestWithParam<ExitCase> {};

TEST_P(GuardRestores, FloatingPointEnvironmentAndSignalState) {
  const ExitCase& c = GetParam();
  fenv_t keep;
  fegetenv(&keep);
  // A caller state unlike the default: rounding up, 53-bit x87 precision,
  // overflow unmasked, inexact already raised.
  fesetround(FE_UPWARD);
  FpState s = ReadFp();
  // Bits 8-9 of the control word select the precision, and the value 2 there means 53 bits. With
  // the usual 0x037F and rounding up, s.cw is 0x0B7F; clearing the field gives 0x087F and setting
  // it gives 0x0A7F.
  WriteControl(static_cast<uint16_t>((s.cw & ~0x0300) | 0x0200), s.mxcsr);
  feenableexcept(FE_OVERFLOW);
  feraiseexcept(FE_INEXACT);
  // Taken ahead of Installed, which runs a guard of its own, so the comparison below covers that
  // guard as well as the one under test.
  FpState before = ReadFp();
  Dispositions dbefore = Installed();
  stack_t abefore{};
  sigaltstack(nullptr, &abefore);

  bool thrown = false;
  try {
    RunGuarded(c.unmask, c.fn, nullptr);
  } catch (const std::runtime_error&) {
    thrown = true;
  }

  // Read first, and the test program's environment put back next: the checks may do arithmetic,
  // which could change the flags or trap while overflow is unmasked.
  FpState after = ReadFp();
  fesetenv(&keep);
  EXPECT_EQ(thrown, c.throws);
  EXPECT_EQ(after.cw, before.cw);
  // Only the low six bits, the exception flags, are compared. The rest of the status word holds
  // condition codes and the register stack top, which ordinary x87 work changes.
  EXPECT_EQ(after.sw & 0x3F, before.sw & 0x3F);
  EXPECT_EQ(after.mxcsr, before.mxcsr);
  ExpectSame(dbefore, ReadDispositions());
  stack_t aafter{};
  sigaltstack(nullptr, &aafter);
  ExpectSameAltStack(abefore, aafter);
  EXPECT_EQ(GuardDepth(), 0);
}

// The rows cover a plain return, faults from both floating-point units, memory faults and a C++
// exception. In NormalReturn 1.0 / 3.0 raises inexact, which stays masked, so the operation runs
// to its end.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, GuardRestores,
    testing::Values(ExitCase{"NormalReturn", FE_DIVBYZERO | FE_INVALID, &FloatInexact, false},
                    ExitCase{"FloatFault", FE_DIVBYZERO, &FloatDivide, false},
                    ExitCase{"X87Fault", FE_DIVBYZERO, &X87Divide, false},
                    ExitCase{"AccessViolation", 0, &NullWrite, false},
                    ExitCase{"StackOverflow", 0, &StackOverflow, false},
                    ExitCase{"CppException", FE_INVALID, &Throws, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Flags the caller left raised must not trap once the guard unmasks them:
// an x87 flag with its mask cleared traps at the next FPU instruction.
void UseBothUnits(void*) {
  // Long double uses x87 and double uses SSE. The sums, 2.5 and 3.5, are exact and raise nothing,
  // so a trap here could come only from a flag that was already set.
  volatile long double x = 1.5L;
  volatile double y = 2.5;
  x = x + 1.0L;
  y = y + 1.0;
}

TEST(GuardRestores, FlagsRaisedBeforeDoNotTrapInside) {
  fenv_t keep;
  fegetenv(&keep);
  // Matches the 28 bytes that fnstenv stores in protected and 64-bit mode: four 16-bit fields and
  // five 32-bit ones. The status word must sit at offset 4 for the edit below to reach it.
  struct {
    uint16_t cw, r0, sw, r1;
    uint32_t rest[5];
  } x87{};
  asm volatile("fnstenv %0" : "=m"(x87));
  x87.sw = static_cast<uint16_t>(x87.sw | 0x04);  // zero divide, raised and masked
  // Loads the control word back along with the edited status word. This matters because fnstenv
  // masks all x87 exceptions once it has stored them.
  asm volatile("fldenv %0" : : "m"(x87));
  // Sets the flag through the library too, since feraiseexcept need not touch both units; the x87
  // one was planted by hand above.
  feraiseexcept(FE_DIVBYZERO);
  FpState before = ReadFp();
  EXPECT_EQ(RunGuarded(FE_DIVBYZERO, &UseBothUnits, nullptr), kExceptionNone);
  FpState after = ReadFp();
  fesetenv(&keep);
  // Zero divide is bit 2, value 0x04, in the x87 status word and in MXCSR alike. Both flags must
  // be back after the guard.
  EXPECT_TRUE(after.sw & 0x04);
  EXPECT_TRUE(after.mxcsr & 0x04);
  EXPECT_EQ(after.cw, before.cw);
  EXPECT_EQ(after.mxcsr, before.mxcsr);
}

TEST(GuardRestores, ForeignAlternateStackIsPutBack) {
  static char foreign[64 * 1024];
  stack_t mine{};
  mine.ss_sp = foreign;
  mine.ss_size = sizeof foreign;
  stack_t old{};
  ASSERT_EQ(sigaltstack(&mine, &old), 0);
  // Overflowing the stack forces the handler onto an alternate stack, so this is the run in which
  // the guard depends on that setting most.
  EXPECT_EQ(RunGuarded(0, &StackOverflow, nullptr), kAccessViolation);
  stack_t now{};
  sigaltstack(nullptr, &now);
  EXPECT_EQ(now.ss_sp, foreign);
  EXPECT_EQ(now.ss_size, sizeof foreign);
  // Puts the earlier setting back, so that later tests do not run with this buffer as their signal
  // stack.
  sigaltstack(&old, nullptr);
}

// ---- nesting ----

TEST(GuardNesting, InnerFaultReturnsToInnerAndOuterContinues) {
  uint32_t inner = 0;
  int depth_inside = 0;
  bool continued = false;
  uint32_t outer = Guarded(FE_DIVBYZERO, [&] {
    // Read before the inner guard opens, so only the outer one counts and the depth is 1.
    depth_inside = GuardDepth();
    inner = Guarded(FE_INVALID, [] { FloatInvalid(nullptr); });
    continued = true;
  });
  EXPECT_EQ(depth_inside, 1);
  EXPECT_EQ(inner, kFltInvalidOperation);
  EXPECT_TRUE(continued);
  EXPECT_EQ(outer, kExceptionNone);
}

TEST(GuardNesting, OuterFaultAfterInnerReturned) {
  uint32_t inner = 1;
  uint32_t outer = Guarded(0, [&] {
    inner = Guarded(0, [] {});
    NullWrite(nullptr);
  });
  EXPECT_EQ(inner, kExceptionNone);
  EXPECT_EQ(outer, kAccessViolation);
  EXPECT_EQ(GuardDepth(), 0);
}

TEST(GuardNesting, EachGuardHasItsOwnMasks) {
  uint32_t inner = 1;
  // The inner guard's masks replace the outer ones instead of adding to them: with 0 requested,
  // the first 1.0 / 0.0 just gives infinity. The second divide shows that the outer unmasking is
  // in force again.
  uint32_t outer = Guarded(FE_DIVBYZERO, [&] {
    inner = Guarded(0, [] { FloatDivide(nullptr); });  // masked in here
    FloatDivide(nullptr);                               // traps again out here
  });
  EXPECT_EQ(inner, kExceptionNone);
  EXPECT_EQ(outer, kFltDivideByZero);
}

// A guard opened by a signal handler running on the alternate stack, inside
// an outer guard: the outer one still catches what comes after the handler,
// on the main thread and on another (whose stacks lie elsewhere).
uint32_t g_in_handler = 1;
void GuardingHandler(int) { g_in_handler = RunGuarded(0, &NullWrite, nullptr); }

TEST(GuardNesting, GuardInASignalHandlerOnTheAlternateStack) {
  struct sigaction mine {}, old{};
  mine.sa_handler = &GuardingHandler;
  // SA_ONSTACK puts the handler on the thread's alternate stack, so the inner guard's frame lies
  // in a different memory area from the outer one's. Stack addresses then say nothing about which
  // guard is the inner one.
  mine.sa_flags = SA_ONSTACK;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &mine, &old), 0);
  // Returns the handler's code and the outer guard's code. raise delivers the signal to the
  // calling thread before it returns, so the handler's guard has opened, caught and closed by the
  // time NullWrite runs.
  auto run = [] {
    g_in_handler = 1;
    uint32_t outer = Guarded(0, [] {
      raise(SIGUSR1);
      NullWrite(nullptr);
    });
    return std::make_pair(g_in_handler, outer);
  };
  EXPECT_EQ(run(), std::make_pair(kAccessViolation, kAccessViolation));
  // A thread whose alternate stack lies above its own stack: mapped before
  // the thread's stack, so at a higher address.
  const size_t size = 256 * 1024;
  void* alt = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(alt, MAP_FAILED);
  std::pair<uint32_t, uint32_t> on_thread;
  bool above = false;
  std::thread([&] {
    stack_t s{};
    s.ss_sp = alt;
    s.ss_size = size;
    sigaltstack(&s, nullptr);
    int local = 0;
    // Confirms the layout instead of assuming it, by comparing the mapping with a local variable
    // on the thread's own stack.
    above = reinterpret_cast<uintptr_t>(alt) > reinterpret_cast<uintptr_t>(&local);
    on_thread = run();
    // The thread gives the stack up before it ends, and only after the join is the memory
    // unmapped.
    s.ss_flags = SS_DISABLE;
    sigaltstack(&s, nullptr);
  }).join();
  munmap(alt, size);
  EXPECT_TRUE(above) << "the layout this case needs";
  EXPECT_EQ(on_thread, std::make_pair(kAccessViolation, kAccessViolation));
  sigaction(SIGUSR1, &old, nullptr);
}

TEST(GuardNesting, RaiseOutsideAnyGuardDoesNothing) {
  // Without a guard there is nowhere to go, so RaiseFault returns false and the caller carries on.
  EXPECT_FALSE(RaiseFault(kAccessViolation));
  EXPECT_EQ(GuardDepth(), 0);
}

// Guards opened by another module nest with ours, with no protocol between
// the two: both use the one platform library of the process.
class GuardAcrossModules : public testing::Test {
 protected:
  using GuardedFn = uint32_t (*)(int, void (*)(void*), void*);
  // Loads the test module and looks up its two entry points by name. A failed assertion here skips
  // the test body but TearDown still runs, which is why it checks module_ for null. The two
  // function pointers are valid only until FreeLibrary.
  void SetUp() override {
    module_ = LoadLibrary(BASE_TESTMOD_PATH);
    ASSERT_NE(module_, nullptr) << LastLoadError();
    guarded_ = reinterpret_cast<GuardedFn>(GetProcAddress(module_, "testmod_guarded"));
    touch_null_ = reinterpret_cast<void (*)()>(GetProcAddress(module_, "testmod_touch_null"));
    ASSERT_TRUE(guarded_ && touch_null_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  GuardedFn guarded_ = nullptr;
  void (*touch_null_)() = nullptr;
};

TEST_F(GuardAcrossModules, InnerGuardOfTheModuleCatchesAndOursContinues) {
  Dispositions before = Installed();
  uint32_t inner = 0;
  bool continued = false;
  uint32_t outer = Guarded(FE_DIVBYZERO, [&] {
    // The operation is ours but the guard around it belongs to the module. The float divide that
    // follows proves that our guard, with its own unmasking, is active again.
    inner = guarded_(0, &NullWrite, nullptr);
    continued = true;
    FloatDivide(nullptr);
  });
  EXPECT_EQ(inner, kAccessViolation);
  EXPECT_TRUE(continued);
  EXPECT_EQ(outer, kFltDivideByZero);
  ExpectSame(before, ReadDispositions());
}

struct InnerOfOurs {
  int depth = 0;  // guards of every module count
  uint32_t inner = 1;
  bool continued = false;
};

TEST_F(GuardAcrossModules, OurInnerGuardInsideTheModulesGuard) {
  Dispositions before = Installed();
  InnerOfOurs state;
  // The module takes a plain function pointer, so the lambda may capture nothing and its results
  // travel through the void* context.
  uint32_t outer = guarded_(
      0,
      [](void* p) {
        auto* s = static_cast<InnerOfOurs*>(p);
        s->depth = GuardDepth();
        s->inner = RunGuarded(FE_INVALID, &FloatInvalid, nullptr);
        s->continued = true;
      },
      &state);
  // The module's guard is counted even though GuardDepth is called from this program.
  EXPECT_EQ(state.depth, 1);
  EXPECT_EQ(state.inner, kFltInvalidOperation);
  EXPECT_TRUE(state.continued);
  EXPECT_EQ(outer, kExceptionNone);
  ExpectSame(before, ReadDispositions());
}

TEST_F(GuardAcrossModules, FaultInTheModulesCodeUnderOurGuard) {
  // Covers both directions: code of the module faulting under our guard, then our RaiseCustom
  // under the module's guard, whose code must arrive unchanged.
  auto touch = touch_null_;
  EXPECT_EQ(Guarded(0, [&] { touch(); }), kAccessViolation);
  EXPECT_EQ(guarded_(0, &RaiseCustom, nullptr), 0xEFFFFFFFu);
}

// The two modules' guards overlap on two threads, in either order: whichever
// ends first leaves the other catching, and neither changes a disposition.
struct OverlapCase {
  const char* name;
  bool ours_first;  // ours starts before the module's and ends while it runs
};

class GuardAcrossModulesAndThreads : public GuardAcrossModules,
                                     public testing::WithParamInterface<OverlapCase> {};

// Handshake between the threads: the guarded code sets entered once it is inside, then waits until
// the test sets release.
struct ModuleSide {
  std::atomic<bool> entered{false}, release{false};
};

TEST_P(GuardAcrossModulesAndThreads, TheGuardStillRunningKeepsCatching) {
  Dispositions before = Installed();
  ModuleSide side;
  std::atomic<uint32_t> module_code{1};
  auto guarded = guarded_;
  auto start_module = [&] {
    return std::thread([&, guarded] {
      module_code = guarded(
          0,
          [](void* p) {
            auto* m = static_cast<ModuleSide*>(p);
            m->entered = true;
            while (!m->release) std::this_thread::yield();
            NullWrite(nullptr);
          },
          &side);
    });
  };
  std::thread module;
  // The branches differ in which guard opens first. Ours closes first in both, because the
  // module's waits for release: once by returning normally, once by catching a fault while the
  // other is still open.
  if (GetParam().ours_first) {
    EXPECT_EQ(Guarded(0, [&] {
                module = start_module();
                while (!side.entered) std::this_thread::yield();
              }),
              kExceptionNone);
  } else {
    module = start_module();
    while (!side.entered) std::this_thread::yield();
    EXPECT_EQ(Guarded(0, [] { NullWrite(nullptr); }), kAccessViolation);
  }
  // Set only after our guard has ended, so the module's NullWrite tests whether catching survives
  // the end of another guard.
  side.release = true;
  module.join();
  EXPECT_EQ(module_code.load(), kAccessViolation);
  ExpectSame(before, ReadDispositions());
  // Our own guards keep working after the overlap.
  EXPECT_EQ(Guarded(0, [] { NullWrite(nullptr); }), kAccessViolation);
  ExpectSame(before, ReadDispositions());
}

INSTANTIATE_TEST_SUITE_P(Orders, GuardAcrossModulesAndThreads,
                         testing::Values(OverlapCase{"OursEndsFirst", true},
                                         OverlapCase{"ModulesEndsLast", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- threads ----

TEST(GuardThreads, EachThreadCatchesItsOwnFaults) {
  Dispositions before = Installed();
  constexpr int kThreads = 8, kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        uint32_t got, want;
        // Neighbouring threads run different faults in the same round: thread 3 in round 2 gets 5
        // % 4 = 1, a null write, while thread 4 gets 2, an integer divide.
        switch ((t + i) % 4) {
          case 0: got = RunGuarded(FE_DIVBYZERO, &FloatDivide, nullptr); want = kFltDivideByZero; break;
          case 1: got = RunGuarded(0, &NullWrite, nullptr); want = kAccessViolation; break;
          case 2: got = RunGuarded(0, &IntDivide, nullptr); want = kIntDivideByZero; break;
          default: got = RunGuarded(FE_INVALID, &Nothing, nullptr); want = kExceptionNone; break;
        }
        // Mismatches are only counted here and checked once after the join. A depth other than 0
        // counts as one too.
        if (got != want || GuardDepth() != 0) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  ExpectSame(before, ReadDispositions());
}

// A new thread starts without an alternate signal stack, so the handler can run here only if the
// guard provides one for each thread.
TEST(GuardThreads, StackOverflowOnAnotherThread) {
  uint32_t code = 0;
  std::thread([&] { code = RunGuarded(0, &StackOverflow, nullptr); }).join();
  EXPECT_EQ(code, kAccessViolation);
}

// A fault outside any guard, while a guard is held open on another thread,
// reaches the handler the host installed before the first guard.
constexpr int kHostHandlerExit = 42;
// Ends the process at once, because returning would run the faulting instruction again. _exit may
// be called from a signal handler.
void HostHandler(int, siginfo_t*, void*) { _exit(kHostHandlerExit); }
// Never called: only its address is compared.
void TestHandler(int, siginfo_t*, void*) {}

// Keeps a guard open on another thread for the lifetime of the object. The constructor returns
// only once that guard is entered; the destructor must set release before joining, or the join
// would wait for ever.
struct HeldGuard {
  std::atomic<bool> entered{false}, release{false};
  std::thread thread;
  HeldGuard() {
    thread = std::thread([this] {
      Guarded(0, [this] {
        entered = true;
        while (!release) std::this_thread::yield();
      });
    });
    while (!entered) std::this_thread::yield();
  }
  ~HeldGuard() {
    release = true;
    thread.join();
  }
};

TEST(GuardThreadsDeathTest, UnguardedFaultReachesTheHostsEarlierHandler) {
  // A fresh process, so that the host's handler really comes first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The host's handler is installed before the first guard of the child process. Exit code 42
  // shows that it got the unguarded fault; 1 would mean that a guard had failed to catch its own.
  EXPECT_EXIT(
      {
        struct sigaction host {};
        host.sa_sigaction = &HostHandler;
        host.sa_flags = SA_SIGINFO;
        sigemptyset(&host.sa_mask);
        sigaction(SIGSEGV, &host, nullptr);
        // Guards still catch their own faults with the host's handler behind.
        if (RunGuarded(0, &NullWrite, nullptr) != kAccessViolation) _exit(1);
        HeldGuard held;
        NullWrite(nullptr);
      },
      testing::ExitedWithCode(kHostHandlerExit), "");
}

// A handler that the guarded code sets for itself is left in place.
TEST(GuardThreads, HandlerSetInsideTheGuardStays) {
  Dispositions before = Installed();
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &old), 0);
  EXPECT_EQ(Guarded(0,
                    [] {
                      struct sigaction mine {};
                      mine.sa_sigaction = &TestHandler;
                      mine.sa_flags = SA_SIGINFO | SA_NODEFER;
                      sigemptyset(&mine.sa_mask);
                      // The extra mask entry and SA_NODEFER are marks: finding both afterwards
                      // shows that the whole disposition survived, not just the handler's address.
                      sigaddset(&mine.sa_mask, SIGUSR1);
                      sigaction(SIGSEGV, &mine, nullptr);
                    }),
            kExceptionNone);
  Dispositions after = ReadDispositions();
  // Undone before the checks. TestHandler returns without doing anything, so a later null write
  // would fault again and again if it stayed installed.
  sigaction(SIGSEGV, &old, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(after.a[1].sa_sigaction), reinterpret_cast<void*>(&TestHandler));
  EXPECT_TRUE(after.a[1].sa_flags & SA_NODEFER);
  EXPECT_EQ(sigismember(&after.a[1].sa_mask, SIGUSR1), 1);
  // The other two signals are back as they were.
  before.a[1] = after.a[1];
  // Index 1 was just copied across, so this compares only SIGFPE and SIGBUS.
  ExpectSame(before, after);
}

TEST(GuardThreadsDeathTest, UnguardedFaultTakesTheDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With no host handler set, the guard's handler must let the fault kill the process with its own
  // signal, not swallow it because another thread holds a guard.
  EXPECT_EXIT(
      {
        HeldGuard held;
        NullWrite(nullptr);
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        HeldGuard held;
        IntDivide(nullptr);
      },
      testing::KilledBySignal(SIGFPE), "");
}

}  // namespace
