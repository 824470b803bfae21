// testpack: the one small external-function library that speaks the
// engine's protocol directly and uses every service of the engine's table.
// Tests of the engine and of `tabulon` load it from bin/testmods/.
//
// Functions (argument i of n lies at depth n - i):
//   ident(x)            x                         the cheapest round trip
//   padsum(M)           sum of all elements, read with the column stride
//   leak(x)             x, leaving one 64-byte block allocated
//   badfree(x)          x, giving a 32-byte block back as 16 bytes
//   apply(f, x)         f(x); checks afterwards that its own arguments survived
//   blame2(a, b)        reports message 1 blaming argument 2
//   polls(n)            polls n times; message 2 on a user break, else n
//   uniform(n)          column of n uniform numbers
//   fft(M, dir)         column-wise transform through the engine (dir +1/-1)
//   toscalar(M)         the element of a 1 x 1 array (message 4 otherwise)
//   tomatrix(z)         z as a 1 x 1 complex array
//   settings()          [tolerance, origin, forwarded answer, unknown index read]
//   copyname(s, size)   length of the name copied with default extension
//                       ".dat" into a buffer of `size` bytes, -1 when it does not fit
//   flags(x)            the type flags of x
//   freearg(M)          sum of M; frees M's blocks itself when it may (EfiFlagFreeable)
//   badhandover(mode)   hands a 2 x 1 array over wrongly: 1 a block it does
//                       not hold, 2 a block too small, 3 one block for both parts
//   cplx(z)             i z, pushed with the narrowest push service
//   alloc(n)            takes n blocks of 16 bytes and gives them back; message 5
//                       when one is refused
//   drop(x)             pops two values for its one argument, then pushes x
//   noresult(x)         pops its argument and pushes nothing
//   applyfp(f, x)       f(x) for a real x, evaluated with floating-point traps
//                       unmasked under the fault guard, then 1 / f(x) when f(x)
//                       is 0 (which must trap); message 8 on a fault
//   spin(ms)            ms, after keeping busy that long without a poll
//   ticks()             GetTickCount() of the platform's clock
//   regput(x)           x, stored as DWORD "Probe" under HKCU\Software\TestPack
//   regget()            that value, -1 when there is none
//   ask()               MessageBox(..., MB_YESNO): what this library sees
//                       of the process's one platform
//
// And, in the way the packs speak it (arguments released after a successful
// call, errors reported with the blamed argument's handle), the tp_ family
// that `tabulon`'s tests use: tp_add(a, b), tp_sum(M), tp_apply(f, x),
// tp_fail(x), tp_origin(), tp_tol(), tp_save(file, x), tp_grid(m, n),
// tp_conj(z), tp_rand(), tp_cvec(n), tp_whole(), tp_try(f, x), tp_slip(),
// tp_ask(f, x); see their descriptions below. Their messages start at
// kMsgValueRejected.
#include <time.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include <fenv.h>

#include "efi/efi.h"
#include "platform/base/clock.h"
#include "platform/base/guard.h"
#include "platform/base/msgbox.h"
#include "platform/base/registry.h"
#include "platform/base/types.h"

namespace {

const EfiCallbackTable* T = nullptr;
void* g_module = nullptr;

enum Message : int32_t {
  kMsgName = 0,
  kMsgBlamed = 1,
  kMsgInterrupted = 2,
  kMsgEvaluation = 3,
  kMsgNotOneByOne = 4,
  kMsgNoMemory = 5,
  kMsgStackDisturbed = 6,
  kMsgMustBeArray = 7,
  kMsgFloatingPoint = 8,
  kMsgValueRejected = 9,
  kMsgCallbackFailed = 10,
  kMsgMustBeFileName = 11,
  kMsgWholeCallRejected = 12,
  kMsgMustBeScalar = 13,
  kMsgTpMustBeArray = 14,
};
const char* const kMessages[] = {
    "engine test pack", "blamed argument", "interrupted",  "evaluation failed",
    "not 1 by 1",       "out of memory",   "stack disturbed", "must be array",
    "floating point error",
    "value rejected", "callback failed", "must be file name", "whole call rejected", "must be scalar",
    "must be array",
};

struct Fn {
  const char* name;
  const char* params;
  const char* description;
  std::vector<uint8_t> types;
  bool tol = false, origin = false;
  int count = -1;  // the argument count when it is not types.size()
};

const Fn kFns[] = {
    {"ident", "x", "returns x", {EfiArgRealScalar}},
    {"padsum", "M", "sum of the elements", {EfiArgMatrix}},
    {"leak", "x", "returns x and leaks a block", {EfiArgRealScalar}},
    {"badfree", "x", "returns x after a wrongly sized free", {EfiArgRealScalar}},
    {"apply", "f,x", "f(x)", {EfiArgFunction, EfiArgAny}},
    {"blame2", "a,b", "reports an error on b", {EfiArgAny, EfiArgAny}},
    {"polls", "n", "polls n times", {EfiArgInteger}},
    {"uniform", "n", "n uniform numbers", {EfiArgInteger}},
    {"fft", "M,dir", "column-wise transform", {EfiArgMatrix, EfiArgInteger}},
    {"toscalar", "M", "element of a 1 x 1 array", {EfiArgMatrix}},
    {"tomatrix", "z", "z as a 1 x 1 array", {EfiArgComplexScalar}},
    {"settings", "", "tolerance and origin", {}, true, true},
    {"copyname", "s,size", "copies a file name", {EfiArgInFile, EfiArgInteger}},
    {"flags", "x", "type flags of x", {EfiArgAny}},
    {"freearg", "M", "sum, freeing M when allowed", {EfiArgMatrix}},
    {"badhandover", "mode", "hands an array over wrongly", {EfiArgInteger}},
    {"cplx", "z", "i z", {EfiArgComplexScalar}},
    {"alloc", "n", "takes and gives back n blocks", {EfiArgInteger}},
    {"drop", "x", "pops too much", {EfiArgRealScalar}},
    {"noresult", "x", "pushes no result", {EfiArgRealScalar}},
    {"applyfp", "f,x", "f(x) with traps unmasked", {EfiArgFunction, EfiArgRealScalar}},
    {"spin", "ms", "busy for ms milliseconds, never polling", {EfiArgInteger}},
    {"ticks", "", "the platform clock's tick count", {}},
    {"regput", "x", "x, after storing it in the user registry", {EfiArgInteger}},
    {"regget", "", "the number regput stored, -1 when there is none", {}},
    {"ask", "", "the answer to a yes/no message box", {}},
    {"tp_add", "a,b", "The sum a+b.", {EfiArgRealScalar, EfiArgRealScalar}},
    {"tp_sum", "M", "The sum of the real parts of M's elements.", {EfiArgMatrix}},
    {"tp_apply", "f,x", "f(x), evaluated by the engine.", {EfiArgFunction, EfiArgRealScalar}},
    {"tp_fail", "x", "Rejects x.", {EfiArgRealScalar}},
    {"tp_origin", "", "The array origin.", {}, false, true},
    {"tp_tol", "", "The worksheet tolerance.", {}, true, false},
    // A leading output file is not counted in the argument count.
    {"tp_save", "file,x", "Twice x, after checking the file name.", {EfiArgOutFile, EfiArgRealScalar}, false, false, 1},
    {"tp_grid", "m,n", "An m x n matrix with element (r, c) = r + 10c.\r\nFrom 0.", {EfiArgInteger, EfiArgInteger}},
    {"tp_conj", "z", "The conjugate of z.", {EfiArgComplexScalar}},
    {"tp_rand", "", "A uniform random number.", {}},
    {"tp_cvec", "n", "The complex vector k - ki, k = 1..n.", {EfiArgInteger}},
    {"tp_whole", "", "Always fails, blaming the whole call.", {}},
    // Like tp_apply, but a failed evaluation is reported with its own message.
    {"tp_try", "f,x", "f(x), or -1 when its evaluation fails.", {EfiArgFunction, EfiArgRealScalar}},
    {"tp_slip", "", "1, after popping values it does not own.", {}},
    {"tp_ask", "f,x", "f(x), or its own message.", {EfiArgFunction, EfiArgRealScalar}},
};
constexpr int32_t kFirstTabulonFunction = 26;
constexpr int32_t kCount = static_cast<int32_t>(sizeof(kFns) / sizeof(kFns[0]));
EfiFunctionInfo g_infos[kCount];

void Report(void* cc, void* blamed, int32_t message) { T->EfiReportError(cc, blamed, message, g_module); }

// An engine value read into column-major vectors (a scalar reads as 1 x 1).
struct Array {
  uint32_t rows = 0, cols = 0;
  std::vector<double> re, im;
};

Array Read(int32_t depth) {
  Array a;
  uint32_t f = T->EfiTypeFlagsAt(depth);
  if (!(f & EfiFlagArray)) {
    a.rows = a.cols = 1;
    a.re = {T->EfiRealAt(depth)};
    if (f & EfiFlagImag) a.im = {T->EfiImagAt(depth)};
    return a;
  }
  a.rows = T->EfiRowsAt(depth);
  a.cols = T->EfiColsAt(depth);
  size_t bytes = T->EfiByteSizeAt(depth);
  size_t stride = a.cols ? bytes / (8 * size_t{a.cols}) : a.rows;
  const double* re = (f & EfiFlagReal) ? T->EfiRealDataAt(depth) : nullptr;
  const double* im = (f & EfiFlagImag) ? T->EfiImagDataAt(depth) : nullptr;
  size_t n = size_t{a.rows} * a.cols;
  a.re.assign(n, 0.0);
  if (im) a.im.assign(n, 0.0);
  for (uint32_t c = 0; c < a.cols; ++c)
    for (uint32_t r = 0; r < a.rows; ++r) {
      if (re) a.re[r + size_t{c} * a.rows] = re[r + c * stride];
      if (im) a.im[r + size_t{c} * a.rows] = im[r + c * stride];
    }
  return a;
}

// Pushes an array whose blocks the engine takes over; false when memory fails.
bool PushArray(const Array& a) {
  size_t bytes = size_t{a.rows} * a.cols * 8;
  double* re = static_cast<double*>(T->EfiAllocate(bytes));
  double* im = a.im.empty() ? nullptr : static_cast<double*>(T->EfiAllocate(bytes));
  if (!re || (!a.im.empty() && !im)) {
    if (re) T->EfiFree(re, bytes);
    if (im) T->EfiFree(im, bytes);
    return false;
  }
  std::memcpy(re, a.re.data(), bytes);
  if (im) std::memcpy(im, a.im.data(), bytes);
  T->EfiPushReal(0.0);
  T->EfiMakeArray(EfiFlagFreeable | EfiFlagArray | EfiFlagReal | (im ? EfiFlagImag : 0u), re, im, bytes, a.rows,
                  a.cols);
  return true;
}

void PushComplex(double x, double y) {
  if (y == 0)
    T->EfiPushReal(x);
  else if (x == 0)
    T->EfiPushImaginary(y);
  else
    T->EfiPushComplex(x, y);
}

// Pushes a copy of the array at `depth` for a service that works on the top.
void PushCopy(int32_t depth) {
  uint32_t f = T->EfiTypeFlagsAt(depth);
  double* re = T->EfiRealDataAt(depth);
  double* im = T->EfiImagDataAt(depth);
  size_t bytes = T->EfiByteSizeAt(depth);
  uint32_t rows = T->EfiRowsAt(depth), cols = T->EfiColsAt(depth);
  T->EfiPop(-1);
  T->EfiPushReal(0.0);
  T->EfiMakeArray(f & (EfiFlagArray | EfiFlagReal | EfiFlagImag), re, im, bytes, rows, cols);
}

void Execute(void* cc, void* ac, int32_t index) {
  switch (index) {
    case 0: {  // ident
      double x = T->EfiRealAt(1);
      T->EfiPop(1);
      T->EfiPushReal(x);
      return;
    }
    case 1: {  // padsum
      Array a = Read(1);
      std::complex<double> s = 0;
      for (size_t k = 0; k < a.re.size(); ++k) s += std::complex<double>(a.re[k], a.im.empty() ? 0.0 : a.im[k]);
      T->EfiPop(1);
      PushComplex(s.real(), s.imag());
      return;
    }
    case 2: {  // leak
      double x = T->EfiRealAt(1);
      if (!T->EfiAllocate(64)) return Report(cc, ac, kMsgNoMemory);
      T->EfiPop(1);
      T->EfiPushReal(x);
      return;
    }
    case 3: {  // badfree
      double x = T->EfiRealAt(1);
      void* p = T->EfiAllocate(32);
      if (!p) return Report(cc, ac, kMsgNoMemory);
      T->EfiFree(p, 16);
      T->EfiPop(1);
      T->EfiPushReal(x);
      return;
    }
    case 4: {  // apply
      EfiFunctionRef fn{};
      T->EfiFunctionAt(2, &fn);
      void* fblame = T->EfiArgumentAt(1, 2, ac);
      if (!fn.handle || fn.param_count != 1) return Report(cc, fblame, kMsgEvaluation);
      double x = T->EfiRealAt(1), y = T->EfiImagAt(1);
      uint32_t xflags = T->EfiTypeFlagsAt(1);
      if (xflags & EfiFlagArray) {
        PushCopy(1);
      } else {
        PushComplex(x, y);
      }
      T->EfiCallFunction(&fn);
      int32_t status = T->EfiCallStatus(0);
      if (status != -1) {
        if (status > 0) return T->EfiReportEngineError(cc, fblame, status, g_module);
        return Report(cc, fblame, kMsgEvaluation);
      }
      Array r = Read(1);
      bool was_array = T->EfiTypeFlagsAt(1) & EfiFlagArray;
      T->EfiPop(1);
      // Whatever the function did (it may have re-entered this library),
      // this call's own arguments must still be where they were.
      if (!(T->EfiTypeFlagsAt(2) & EfiFlagFunction) || T->EfiTypeFlagsAt(1) != xflags ||
          (!(xflags & EfiFlagArray) && (T->EfiRealAt(1) != x || T->EfiImagAt(1) != y)))
        return Report(cc, ac, kMsgStackDisturbed);
      T->EfiPop(2);
      if (was_array) {
        if (!PushArray(r)) return Report(cc, ac, kMsgNoMemory);
      } else {
        PushComplex(r.re[0], r.im.empty() ? 0.0 : r.im[0]);
      }
      return;
    }
    case 5:  // blame2
      return Report(cc, T->EfiArgumentAt(2, 2, ac), kMsgBlamed);
    case 6: {  // polls
      double n = T->EfiRealAt(1);
      for (int32_t i = 0; i < static_cast<int32_t>(n); ++i)
        if (T->EfiPollUserBreak(1)) return Report(cc, ac, kMsgInterrupted);
      T->EfiPop(1);
      T->EfiPushReal(n);
      return;
    }
    case 7: {  // uniform
      Array a;
      a.rows = static_cast<uint32_t>(std::max(0.0, T->EfiRealAt(1)));
      a.cols = 1;
      for (uint32_t i = 0; i < a.rows; ++i) a.re.push_back(static_cast<double>(T->EfiUniformRandom()));
      T->EfiPop(1);
      if (!PushArray(a)) return Report(cc, ac, kMsgNoMemory);
      return;
    }
    case 8: {  // fft
      int32_t dir = static_cast<int32_t>(T->EfiRealAt(1));
      if (!(T->EfiTypeFlagsAt(2) & EfiFlagArray)) return Report(cc, T->EfiArgumentAt(1, 2, ac), kMsgMustBeArray);
      PushCopy(2);
      if (!T->EfiTransformTop(cc, ac, dir, 0)) {
        T->EfiPop(1);
        return Report(cc, T->EfiArgumentAt(2, 2, ac), kMsgMustBeArray);
      }
      Array r = Read(1);
      T->EfiPop(2);  // the transform and the copy below it
      T->EfiPop(2);  // the arguments
      if (!PushArray(r)) return Report(cc, ac, kMsgNoMemory);
      return;
    }
    case 9: {  // toscalar
      if (!(T->EfiTypeFlagsAt(1) & EfiFlagArray)) return Report(cc, T->EfiArgumentAt(1, 1, ac), kMsgMustBeArray);
      PushCopy(1);
      intptr_t ok = T->EfiTopToScalar(cc, ac);
      double x = T->EfiRealAt(1), y = T->EfiImagAt(1);
      T->EfiPop(2);
      if (!ok) return Report(cc, T->EfiArgumentAt(1, 1, ac), kMsgNotOneByOne);
      T->EfiPop(1);
      PushComplex(x, y);
      return;
    }
    case 10: {  // tomatrix
      PushComplex(T->EfiRealAt(1), T->EfiImagAt(1));
      intptr_t ok = T->EfiTopToMatrix(cc, ac);
      Array r = Read(1);
      T->EfiPop(2);
      if (!ok) return Report(cc, ac, kMsgNotOneByOne);
      T->EfiPop(1);
      if (!PushArray(r)) return Report(cc, ac, kMsgNoMemory);
      return;
    }
    case 11: {  // settings
      Array a;
      a.rows = 4;
      a.cols = 1;
      double origin = -99, other = -99;
      int32_t got = T->EfiSystemValue(cc, ac, EfiSystemArrayOrigin, &origin);
      int32_t got_other = T->EfiSystemValue(cc, ac, 99, &other);
      a.re = {T->EfiTolerance(cc, ac), got ? origin : -1.0, static_cast<double>(T->EfiForwardedService(7, 9)),
              static_cast<double>(got_other)};
      if (!PushArray(a)) return Report(cc, ac, kMsgNoMemory);
      return;
    }
    case 12: {  // copyname
      size_t size = static_cast<size_t>(std::max(0.0, T->EfiRealAt(1)));
      std::vector<char> buffer(size + 1, 'x');  // one guard byte past the size given
      int32_t ok = T->EfiCopyString(buffer.data(), size, T->EfiStringAt(2), ".dat");
      bool guard_intact = buffer[size] == 'x';
      double n = ok ? static_cast<double>(std::strlen(buffer.data())) : -1.0;
      if (!guard_intact) n = -1000;
      T->EfiPop(2);
      T->EfiPushReal(n);
      return;
    }
    case 13: {  // flags
      double f = T->EfiTypeFlagsAt(1);
      T->EfiPop(1);
      T->EfiPushReal(f);
      return;
    }
    case 14: {  // freearg
      Array a = Read(1);
      double s = 0;
      for (double v : a.re) s += v;
      uint32_t f = T->EfiTypeFlagsAt(1);
      if ((f & (EfiFlagMustCopy | EfiFlagFreeable | EfiFlagArray)) == (EfiFlagFreeable | EfiFlagArray)) {
        size_t bytes = T->EfiByteSizeAt(1);
        double* re = T->EfiRealDataAt(1);
        double* im = T->EfiImagDataAt(1);
        if (re) T->EfiFree(re, bytes);
        if (im) T->EfiFree(im, bytes);
        T->EfiPop(1);
        T->EfiPushReal(0.0);
      }
      T->EfiPop(1);
      T->EfiPushReal(s);
      return;
    }
    case 15: {  // badhandover
      int32_t mode = static_cast<int32_t>(T->EfiRealAt(1));
      T->EfiPop(1);
      static double not_from_engine[2] = {1, 2};
      T->EfiPushReal(0.0);
      if (mode == 1) {
        T->EfiMakeArray(EfiFlagFreeable | EfiFlagArray | EfiFlagReal, not_from_engine, nullptr, 16, 2, 1);
      } else if (mode == 2) {
        double* p = static_cast<double*>(T->EfiAllocate(8));
        if (!p) return Report(cc, ac, kMsgNoMemory);
        p[0] = 1;
        T->EfiMakeArray(EfiFlagFreeable | EfiFlagArray | EfiFlagReal, p, nullptr, 16, 2, 1);
        T->EfiFree(p, 8);  // refused, so the block is still this library's
      } else {
        double* p = static_cast<double*>(T->EfiAllocate(16));
        if (!p) return Report(cc, ac, kMsgNoMemory);
        p[0] = 1;
        p[1] = 2;
        T->EfiMakeArray(EfiFlagFreeable | EfiFlagArray | EfiFlagReal | EfiFlagImag, p, p, 16, 2, 1);
      }
      return;
    }
    case 16: {  // cplx
      double x = T->EfiRealAt(1), y = T->EfiImagAt(1);
      T->EfiPop(1);
      PushComplex(-y, x);
      return;
    }
    case 17: {  // alloc
      int32_t n = static_cast<int32_t>(T->EfiRealAt(1));
      std::vector<void*> got;
      bool refused = false;
      for (int32_t i = 0; i < n && !refused; ++i) {
        void* p = T->EfiAllocate(16);
        if (p)
          got.push_back(p);
        else
          refused = true;
      }
      for (void* p : got) T->EfiFree(p, 16);
      if (refused) return Report(cc, ac, kMsgNoMemory);
      T->EfiPop(1);
      T->EfiPushReal(n);
      return;
    }
    case 18: {  // drop
      double x = T->EfiRealAt(1);
      T->EfiPop(2);
      T->EfiPushReal(x);
      return;
    }
    case 19:  // noresult
      T->EfiPop(1);
      return;
    case 20: {  // applyfp
      // As a pack runs its entry point: traps unmasked, inside the guard,
      // owning nothing with a destructor there.
      struct Eval {
        EfiFunctionRef fn;
        double x, y;
        int32_t status;
      } ev{};
      T->EfiFunctionAt(2, &ev.fn);
      void* fblame = T->EfiArgumentAt(1, 2, ac);
      if (!ev.fn.handle || ev.fn.param_count != 1) return Report(cc, fblame, kMsgEvaluation);
      ev.x = T->EfiRealAt(1);
      uint32_t fault = parvane::Guarded(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW, [&ev] {
        T->EfiPushReal(ev.x);
        T->EfiCallFunction(&ev.fn);
        ev.status = T->EfiCallStatus(0);
        if (ev.status == -1) {
          ev.y = T->EfiRealAt(1);
          T->EfiPop(1);
        }
        if (ev.status == -1 && ev.y == 0) {
          // Its own division by zero must trap again once the engine is done.
          volatile double divisor = ev.y;
          ev.y = 1.0 / divisor;
        }
      });
      if (fault) return Report(cc, ac, kMsgFloatingPoint);
      if (ev.status != -1) return Report(cc, fblame, kMsgEvaluation);
      T->EfiPop(2);
      T->EfiPushReal(ev.y);
      return;
    }
    case 22:  // ticks
      T->EfiPushReal(GetTickCount());
      return;
    case 23: {  // regput
      double x = T->EfiRealAt(1);
      parvane::RegPutDword(HKEY_CURRENT_USER, "Software\\TestPack", "Probe", static_cast<DWORD>(x));
      T->EfiPop(1);
      T->EfiPushReal(x);
      return;
    }
    case 24: {  // regget
      std::optional<DWORD> v = parvane::RegGetDword(HKEY_CURRENT_USER, "Software\\TestPack", "Probe");
      T->EfiPushReal(v ? static_cast<double>(*v) : -1.0);
      return;
    }
    case 25:  // ask
      T->EfiPushReal(MessageBox(nullptr, "Go on?", "testpack", MB_YESNO));
      return;
    case 21: {  // spin
      double ms = T->EfiRealAt(1);
      timespec start{}, now{};
      clock_gettime(CLOCK_MONOTONIC, &start);
      do {
        clock_gettime(CLOCK_MONOTONIC, &now);
      } while ((now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6 < ms);
      T->EfiPop(1);
      T->EfiPushReal(ms);
      return;
    }
    default:
      return;
  }
}

// ---- the tp_ family ----

const EfiCallbackTable*& g_cb = T;

// Drops the n arguments as the packs do after a successful call.
void Release(int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    g_cb->EfiMakeArray(EfiFlagFreeable | EfiFlagArray, nullptr, nullptr, 0, 0, 0);
    g_cb->EfiPop(1);
  }
}

bool IsNumber(int32_t depth) {
  uint32_t f = g_cb->EfiTypeFlagsAt(depth);
  return !(f & (EfiFlagArray | EfiFlagNotANumber));
}

void PushMatrix(uint32_t rows, uint32_t cols, double* re, double* im) {
  g_cb->EfiPushReal(0.0);
  uint32_t flags = EfiFlagFreeable | EfiFlagArray | EfiFlagReal | (im ? uint32_t{EfiFlagImag} : 0u);
  g_cb->EfiMakeArray(flags, re, im, static_cast<size_t>(rows) * cols * sizeof(double), rows, cols);
}

void ExecuteTabulonFunction(void* call, void* args, int32_t index) {
  const EfiFunctionInfo& info = g_infos[index];
  int32_t n = info.arg_count + (info.arg_types[0] == EfiArgOutFile ? 1 : 0);
  auto blame = [&](int32_t i) { return g_cb->EfiArgumentAt(i + 1, n, args); };
  auto depth = [&](int32_t i) { return n - i; };
  std::string name = info.name;

  if (name == "tp_add") {
    for (int32_t i = 0; i < 2; ++i)
      if (!IsNumber(depth(i))) return Report(call, blame(i), kMsgMustBeScalar);
    double r = g_cb->EfiRealAt(depth(0)) + g_cb->EfiRealAt(depth(1));
    Release(n);
    g_cb->EfiPushReal(r);
  } else if (name == "tp_sum") {
    uint32_t flags = g_cb->EfiTypeFlagsAt(1);
    double s = 0;
    if (flags & EfiFlagArray) {
      uint32_t rows = g_cb->EfiRowsAt(1), cols = g_cb->EfiColsAt(1);
      size_t stride = cols ? g_cb->EfiByteSizeAt(1) / (8 * cols) : 0;
      const double* re = g_cb->EfiRealDataAt(1);
      for (uint32_t c = 0; c < cols; ++c)
        for (uint32_t r = 0; r < rows; ++r) s += re ? re[r + c * stride] : 0.0;
    } else if (IsNumber(1)) {
      s = g_cb->EfiRealAt(1);
    } else {
      return Report(call, blame(0), kMsgTpMustBeArray);
    }
    Release(n);
    g_cb->EfiPushReal(s);
  } else if (name == "tp_apply" || name == "tp_ask") {
    if (!(g_cb->EfiTypeFlagsAt(depth(0)) & EfiFlagFunction)) return Report(call, blame(0), kMsgCallbackFailed);
    EfiFunctionRef f{};
    g_cb->EfiFunctionAt(depth(0), &f);
    double x = g_cb->EfiRealAt(depth(1));
    g_cb->EfiPushReal(x);
    g_cb->EfiCallFunction(&f);
    int32_t status = g_cb->EfiCallStatus(0);
    if (status != -1) {
      if (status > 0 && name == "tp_apply") return g_cb->EfiReportEngineError(call, blame(0), status, g_module);
      return Report(call, blame(0), kMsgCallbackFailed);
    }
    double y = g_cb->EfiRealAt(1);
    g_cb->EfiPop(1);
    Release(n);
    g_cb->EfiPushReal(y);
  } else if (name == "tp_fail") {
    Report(call, blame(0), kMsgValueRejected);
  } else if (name == "tp_origin") {
    double o = -99;
    if (!g_cb->EfiSystemValue(call, args, EfiSystemArrayOrigin, &o)) o = -99;
    g_cb->EfiPushReal(o);
  } else if (name == "tp_tol") {
    g_cb->EfiPushReal(g_cb->EfiTolerance(call, args));
  } else if (name == "tp_save") {
    if (!(g_cb->EfiTypeFlagsAt(depth(0)) & EfiFlagString)) return Report(call, blame(0), kMsgMustBeFileName);
    const char* file = g_cb->EfiStringAt(depth(0));
    if (!file || !*file) return Report(call, blame(0), kMsgMustBeFileName);
    if (!IsNumber(depth(1))) return Report(call, blame(1), kMsgMustBeScalar);
    double r = 2 * g_cb->EfiRealAt(depth(1));
    Release(n);
    g_cb->EfiPushReal(r);
  } else if (name == "tp_grid") {
    double m = g_cb->EfiRealAt(depth(0)), k = g_cb->EfiRealAt(depth(1));
    if (!(m >= 1 && m <= 1000)) return Report(call, blame(0), kMsgValueRejected);
    if (!(k >= 1 && k <= 1000)) return Report(call, blame(1), kMsgValueRejected);
    uint32_t rows = static_cast<uint32_t>(m), cols = static_cast<uint32_t>(k);
    auto* re = static_cast<double*>(g_cb->EfiAllocate(sizeof(double) * rows * cols));
    if (!re) return Report(call, args, kMsgWholeCallRejected);
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t r = 0; r < rows; ++r) re[r + c * rows] = r + 10.0 * c;
    Release(n);
    PushMatrix(rows, cols, re, nullptr);
  } else if (name == "tp_conj") {
    if (!IsNumber(1)) return Report(call, blame(0), kMsgMustBeScalar);
    double x = g_cb->EfiRealAt(1);
    double y = (g_cb->EfiTypeFlagsAt(1) & EfiFlagImag) ? g_cb->EfiImagAt(1) : 0.0;
    Release(n);
    g_cb->EfiPushComplex(x, -y);
  } else if (name == "tp_rand") {
    g_cb->EfiPushReal(static_cast<double>(g_cb->EfiUniformRandom()));
  } else if (name == "tp_cvec") {
    double m = g_cb->EfiRealAt(1);
    if (!(m >= 1 && m <= 1000)) return Report(call, blame(0), kMsgValueRejected);
    uint32_t rows = static_cast<uint32_t>(m);
    auto* re = static_cast<double*>(g_cb->EfiAllocate(sizeof(double) * rows));
    auto* im = static_cast<double*>(g_cb->EfiAllocate(sizeof(double) * rows));
    if (!re || !im) return Report(call, args, kMsgWholeCallRejected);
    for (uint32_t r = 0; r < rows; ++r) re[r] = r + 1.0, im[r] = -(r + 1.0);
    Release(n);
    PushMatrix(rows, 1, re, im);
  } else if (name == "tp_try") {
    EfiFunctionRef f{};
    g_cb->EfiFunctionAt(depth(0), &f);
    g_cb->EfiPushReal(g_cb->EfiRealAt(depth(1)));
    g_cb->EfiCallFunction(&f);
    double y = -1;
    if (g_cb->EfiCallStatus(0) == -1) {
      y = g_cb->EfiRealAt(1);
      g_cb->EfiPop(1);
    }
    Release(n);
    g_cb->EfiPushReal(y);
  } else if (name == "tp_slip") {
    g_cb->EfiPop(3);
    g_cb->EfiPushReal(1);
  } else if (name == "tp_whole") {
    Report(call, args, kMsgWholeCallRejected);
  }
}

}  // namespace

PARVANE_EXPORT void efi_version(float* out_version, float engine_version) {
  if (out_version) *out_version = engine_version;
}

PARVANE_EXPORT void InitDLL(EfiFunctionInfo** out_functions, int32_t* out_count, const EfiCallbackTable* callbacks,
                            EfiMessageTable* out_messages, int32_t* out_message_count, void* own_module) {
  T = callbacks;
  g_module = own_module;
  for (int32_t i = 0; i < kCount; ++i) {
    EfiFunctionInfo& f = g_infos[i];
    std::memset(&f, 0, sizeof f);
    f.name = kFns[i].name;
    f.kind = 13;
    f.uses_tolerance = kFns[i].tol;
    f.uses_origin = kFns[i].origin;
    f.arg_count = static_cast<uint8_t>(kFns[i].count >= 0 ? kFns[i].count : static_cast<int>(kFns[i].types.size()));
    for (size_t k = 0; k < kFns[i].types.size(); ++k) f.arg_types[k] = kFns[i].types[k];
  }
  *out_functions = g_infos;
  *out_count = kCount;
  *out_messages = kMessages;
  *out_message_count = static_cast<int32_t>(sizeof(kMessages) / sizeof(kMessages[0]));
}

PARVANE_EXPORT void GetParameters(int32_t index, const char** out_text) {
  *out_text = index >= 0 && index < kCount ? kFns[index].params : nullptr;
}

PARVANE_EXPORT void GetDescription(int32_t index, const char** out_text) {
  *out_text = index >= 0 && index < kCount ? kFns[index].description : nullptr;
}

PARVANE_EXPORT void GetTranslationTable(void** out_table) {
  if (out_table) *out_table = nullptr;
}

PARVANE_EXPORT void ExecuteEFI(void* call_context, void* argument_context, int32_t index, int32_t) {
  if (!T || index < 0 || index >= kCount) return;
  if (index >= kFirstTabulonFunction) return ExecuteTabulonFunction(call_context, argument_context, index);
  Execute(call_context, argument_context, index);
}
