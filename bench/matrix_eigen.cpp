// links: engine matrix_lapack
// The matrix pack's eigenvalue functions through the engine beside reference
// LAPACK doing the same job: eigenvals and eigenvecs of symmetric, general
// real and complex matrices (dsyev, dgeev, zgeev, values only or with right
// vectors) and genvals (dggev, values only), plus the complex 2-norm
// (zgesvd, values only).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"

extern "C" {
// Fortran linkage: arguments go by pointer, matrices are stored by column, and the trailing size_t
// values are the hidden lengths of the character arguments, 1 for each one-letter option passed
// below.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, size_t, size_t);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info,
            size_t, size_t);
void zgeev_(const char* jobvl, const char* jobvr, const int* n, std::complex<double>* a, const int* lda,
            std::complex<double>* w, std::complex<double>* vl, const int* ldvl, std::complex<double>* vr,
            const int* ldvr, std::complex<double>* work, const int* lwork, double* rwork, int* info, size_t, size_t);
void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* b, const int* ldb,
            double* alphar, double* alphai, double* beta, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, size_t, size_t);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, std::complex<double>* a, const int* lda,
             double* s, std::complex<double>* u, const int* ldu, std::complex<double>* vt, const int* ldvt,
             std::complex<double>* work, const int* lwork, double* rwork, int* info, size_t, size_t);
}

namespace {

// The heap keeps the pages it is given back, as a running host's heap does:
// with the C library's defaults every call of a function with a large result
// (lu's n x 3n complex matrix) would pay for fresh pages twice, once when the
// engine clears the result blocks and once when it copies them out, which is
// the environment's cost, not the function's. Both sides run under it.
const bool g_heap_keeps_pages = [] {
  // The initializer of a namespace-scope constant runs before main, so both settings are in place
  // before the first benchmark allocates its matrices. 1 << 30 is 1 GiB.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

using cplx = std::complex<double>;

enum Kind { kSymmetric, kGeneral, kComplex };

// Returns n x n values by column, drawn uniformly from [-1, 1). The generator is seeded with seed
// + n, so the same arguments give the same matrix, which is how the pack and LAPACK runs get equal
// input without sharing data.
std::vector<double> Random(int n, uint64_t seed, bool symmetric) {
  std::mt19937_64 g(seed + static_cast<uint64_t>(n));
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(size_t(n) * n);
  for (double& x : a) x = u(g);
  // Copies the upper triangle over the lower one, so the two halves match bit for bit: with n = 3,
  // i = 2, j = 0, element a[2] (row 2, column 0) takes a[6] (row 0, column 2).
  if (symmetric)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) a[size_t(i) + size_t(j) * n] = a[size_t(j) + size_t(i) * n];
  return a;
}

// A complex matrix draws its imaginary part with seed + 100. With the default seed of 1 that is
// 101, the literal used in LapackComplex and LapackComplexNorm2; change them together or the two
// sides solve different problems.
engine::Matrix Input(Kind k, int n, uint64_t seed = 1) {
  uint32_t m = uint32_t(n);
  if (k == kComplex) return engine::Matrix::Complex(m, m, Random(n, seed, false), Random(n, seed + 100, false));
  return engine::Matrix::Real(m, m, Random(n, seed, k == kSymmetric));
}

// Holds the engine together with the library loaded into it. lib stays null when loading fails,
// and RunPack tests that before its first call.
struct Pack {
  engine::Engine e;
  engine::Library* lib = nullptr;
  Pack() { lib = e.Load(std::string(PARVANE_BIN_DIR) + "/vornp2.so"); }
};

Pack& ThePack() {
  // Built on first use and shared by the pack benchmarks, so loading happens once and outside the
  // timed loops.
  static Pack p;
  return p;
}

// The arguments are built by the caller before the loop, so making the matrices isn't timed. The
// call goes by function name, so finding the function is part of the measured cost.
void RunPack(benchmark::State& state, const char* fn, std::vector<engine::Value> args) {
  Pack& p = ThePack();
  if (!p.lib) {
    state.SkipWithError("vornp2.so not loaded");
    return;
  }
  for (auto _ : state) {
    engine::CallResult r = p.e.Call(fn, args);
    if (!r.ok) {
      state.SkipWithError((std::string(fn) + " failed").c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

void PackEigenvals(benchmark::State& s, Kind k) { RunPack(s, "eigenvals", {Input(k, int(s.range(0)))}); }
void PackEigenvecs(benchmark::State& s, Kind k) { RunPack(s, "eigenvecs", {Input(k, int(s.range(0)))}); }
void PackGenvals(benchmark::State& s) {
  int n = int(s.range(0));
  // Seeds 1 and 2 give two different matrices, the same pair that LapackGeneralized builds as a0
  // and b0.
  RunPack(s, "genvals", {Input(kGeneral, n, 1), Input(kGeneral, n, 2)});
}
void PackComplexNorm2(benchmark::State& s) { RunPack(s, "norm2", {Input(kComplex, int(s.range(0)))}); }

void LapackSymmetric(benchmark::State& state, bool vectors) {
  // The workspace is fixed rather than queried. 66 * n is above dsyev's minimum of 3n - 1 and
  // equals (nb + 2) * n for a block size nb of 64; n = 50 gives 3300 doubles.
  int n = int(state.range(0)), info, lwork = 66 * n;
  std::vector<double> a0 = Random(n, 1, true), w(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
  for (auto _ : state) {
    // dsyev overwrites its matrix, so each iteration needs a fresh copy of a0. The copy is inside
    // the timed loop and counts towards the LAPACK figure.
    std::vector<double> a = a0;
    dsyev_(vectors ? "V" : "N", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    benchmark::DoNotOptimize(w.data());
  }
}

void LapackGeneral(benchmark::State& state, bool vectors) {
  int n = int(state.range(0)), info, one = 1, lwork = 66 * n;
  std::vector<double> a0 = Random(n, 1, false), wr(static_cast<size_t>(n)), wi(static_cast<size_t>(n)),
      vr(size_t(n) * n), work(static_cast<size_t>(lwork));
  // Left vectors aren't requested, so this one double is just a valid address for vl. Its leading
  // dimension must still be at least 1, hence one.
  double vl;
  for (auto _ : state) {
    std::vector<double> a = a0;
    // Real and imaginary parts of the eigenvalues come back separately in wr and wi. vr is filled
    // when vectors is true; otherwise it is allocated but not referenced.
    dgeev_("N", vectors ? "V" : "N", &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, work.data(),
           &lwork, &info, 1, 1);
    benchmark::DoNotOptimize(wr.data());
  }
}

void LapackComplex(benchmark::State& state, bool vectors) {
  int n = int(state.range(0)), info, one = 1, lwork = 66 * n;
  // zgeev requires 2n doubles of real workspace besides the complex work array.
  std::vector<double> re = Random(n, 1, false), im = Random(n, 101, false), rwork(static_cast<size_t>(2 * n));
  std::vector<cplx> a0(re.size()), w(static_cast<size_t>(n)), vr(size_t(n) * n), work(static_cast<size_t>(lwork));
  // LAPACK takes interleaved complex values, while engine::Matrix::Complex is given separate real
  // and imaginary arrays, so the two parts are joined here, before timing starts.
  for (size_t k = 0; k < re.size(); ++k) a0[k] = {re[k], im[k]};
  cplx vl;
  for (auto _ : state) {
    std::vector<cplx> a = a0;
    zgeev_("N", vectors ? "V" : "N", &n, a.data(), &n, w.data(), &vl, &one, vr.data(), &n, work.data(), &lwork,
           rwork.data(), &info, 1, 1);
    benchmark::DoNotOptimize(w.data());
  }
}

void LapackGeneralized(benchmark::State& state) {
  int n = int(state.range(0)), info, one = 1, lwork = 66 * n;
  std::vector<double> a0 = Random(n, 1, false), b0 = Random(n, 2, false), ar(static_cast<size_t>(n)),
      ai(static_cast<size_t>(n)), be(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
  double v;
  for (auto _ : state) {
    // dggev overwrites both matrices, so both are copied afresh for each iteration.
    std::vector<double> a = a0, b = b0;
    // Eigenvalues come back as fractions, (ar + i * ai) / be; the division isn't carried out here,
    // so it isn't part of the time.
    dggev_("N", "N", &n, a.data(), &n, b.data(), &n, ar.data(), ai.data(), be.data(), &v, &one, &v, &one, work.data(),
           &lwork, &info, 1, 1);
    benchmark::DoNotOptimize(ar.data());
  }
}

// The 2-norm of a matrix is its largest singular value, which zgesvd leaves in s[0] because it
// sorts s in descending order. The 5 * n doubles of rwork are the size it requires for a square
// matrix.
void LapackComplexNorm2(benchmark::State& state) {
  int n = int(state.range(0)), info, one = 1, lwork = 66 * n;
  std::vector<double> re = Random(n, 1, false), im = Random(n, 101, false), s(static_cast<size_t>(n)),
      rwork(static_cast<size_t>(5 * n));
  std::vector<cplx> a0(re.size()), work(static_cast<size_t>(lwork));
  for (size_t k = 0; k < re.size(); ++k) a0[k] = {re[k], im[k]};
  cplx u;
  for (auto _ : state) {
    std::vector<cplx> a = a0;
    // With "N" for both jobs neither vector array is referenced, so u can stand in for both.
    zgesvd_("N", "N", &n, &n, a.data(), &n, s.data(), &u, &one, &u, &one, work.data(), &lwork, rwork.data(), &info, 1,
            1);
    benchmark::DoNotOptimize(s.data());
  }
}

// Expands to calls chained onto the registration, so each benchmark runs at n = 50, 200 and 500,
// read back through range(0).
#define SIZES ->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)
// The second argument just labels the run and the third is passed to the function, giving names
// such as PackEigenvals/symmetric/200. Each pack entry is followed by its LAPACK counterpart on
// the same input.
BENCHMARK_CAPTURE(PackEigenvals, symmetric, kSymmetric) SIZES;
BENCHMARK_CAPTURE(LapackSymmetric, values, false) SIZES;
BENCHMARK_CAPTURE(PackEigenvecs, symmetric, kSymmetric) SIZES;
BENCHMARK_CAPTURE(LapackSymmetric, vectors, true) SIZES;
BENCHMARK_CAPTURE(PackEigenvals, general, kGeneral) SIZES;
BENCHMARK_CAPTURE(LapackGeneral, values, false) SIZES;
BENCHMARK_CAPTURE(PackEigenvecs, general, kGeneral) SIZES;
BENCHMARK_CAPTURE(LapackGeneral, vectors, true) SIZES;
BENCHMARK_CAPTURE(PackEigenvals, complex, kComplex) SIZES;
BENCHMARK_CAPTURE(LapackComplex, values, false) SIZES;
BENCHMARK_CAPTURE(PackEigenvecs, complex, kComplex) SIZES;
BENCHMARK_CAPTURE(LapackComplex, vectors, true) SIZES;
BENCHMARK(PackGenvals) SIZES;
BENCHMARK(LapackGeneralized) SIZES;
BENCHMARK(PackComplexNorm2) SIZES;
BENCHMARK(LapackComplexNorm2) SIZES;

}  // namespace

BENCHMARK_MAIN();
