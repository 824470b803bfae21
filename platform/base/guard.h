// The fault guard: structured exception handling as one call. It unmasks the
// floating-point exceptions its caller asks for, runs a function, and turns
// SIGFPE, SIGSEGV and SIGBUS raised inside it into an exception code with the
// platform's values. Like structured exception handling it costs nothing
// until a fault: the handlers are installed by the first guard of the
// process and kept, each thread gets its alternate signal stack once.
// Guards nest per thread, whatever module opened them; each restores the
// caller's floating-point environment on every way out.
// Code that a guard may unwind must own nothing that needs a destructor.
#pragma once
#include <cstdint>

namespace parvane {

// Exception codes, as on the original platform.
constexpr uint32_t kExceptionNone = 0;
constexpr uint32_t kAccessViolation = 0xC0000005u;
constexpr uint32_t kFltDenormalOperand = 0xC000008Du;
constexpr uint32_t kFltDivideByZero = 0xC000008Eu;
constexpr uint32_t kFltInexactResult = 0xC000008Fu;
constexpr uint32_t kFltInvalidOperation = 0xC0000090u;
constexpr uint32_t kFltOverflow = 0xC0000091u;
constexpr uint32_t kFltStackCheck = 0xC0000092u;
constexpr uint32_t kFltUnderflow = 0xC0000093u;
constexpr uint32_t kIntDivideByZero = 0xC0000094u;
constexpr uint32_t kIntOverflow = 0xC0000095u;
constexpr uint32_t kInPageError = 0xC0000006u;  // SIGBUS

// Floating-point exceptions to unmask while the guarded function runs
// (the <fenv.h> FE_* bits: FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW ..., and
// 0x02 for the denormal operand). Exactly these trap; the others are masked
// inside the guard. Exception flags raised but masked do not fault.
// Status flags are cleared on entry; on exit the caller's whole environment
// (control word, MXCSR, flags) is back as it was.
//
// Faults: floating-point ones by their kind, integer division
// (kIntDivideByZero), SIGSEGV (kAccessViolation, also for a stack overflow,
// which the guard catches on its own signal stack), SIGBUS (kInPageError,
// as a read past the end of a truncated mapped file is on the original
// platform). Never leave a guarded function by longjmp; set jump points
// inside it. Guards tell live frames from dead ones by stack address, so a
// thread keeps to one stack while it runs them (no coroutine stacks).
//
// Returns kExceptionNone when fn returned normally, else the code of the
// fault that ended it. `fault_address` (optional) receives the data address
// of an access violation or in-page error, the instruction's address for an
// arithmetic fault, null when none. A C++ exception leaving fn passes on
// through, with the caller's state restored. A fault on a thread with no
// active guard goes to the disposition that was in place before the first
// guard (a host's own handler, or the default action).
uint32_t RunGuarded(int unmask_fe_excepts, void (*fn)(void* context), void* context,
                    void** fault_address = nullptr);

// Convenience for lambdas; the callable must not own anything with a
// destructor that matters when a fault unwinds it.
template <class F>
uint32_t Guarded(int unmask_fe_excepts, F&& f) {
  return RunGuarded(
      unmask_fe_excepts, [](void* c) { (*static_cast<F*>(c))(); }, &f);
}

// Ends the innermost guard of this thread as a fault with
// this code would. Returns false, doing nothing, when no guard is active.
bool RaiseFault(uint32_t code);

// Depth of active guards on this thread (0 outside any).
int GuardDepth();

}  // namespace parvane
