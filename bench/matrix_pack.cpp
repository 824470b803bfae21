// links: engine matrix_lapack
// The matrix pack's factorizations through the engine (lsolve, lu, cholesky,
// qr, svd) beside reference LAPACK doing the same job. The pack's counter
// work_per_matrix is its peak engine memory during the call over the bytes
// of the input matrix.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "platform/base/modules.h"

extern "C" {
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Fortran takes arguments by address; the trailing size_t is the hidden length passed for a
// character argument. dgesvd_ has two because jobu and jobvt are both characters.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work, const int* lwork,
             int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau, double* work,
             const int* lwork, int* info);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info, size_t,
             size_t);
}

namespace {

// The heap keeps the pages it is given back, as a running host's heap does:
// with the C library's defaults every call of a function with a large result
// (lu's n x 3n complex matrix) would pay for fresh pages twice, once when the
// engine clears the result blocks and once when it copies them out, which is
// the environment's cost, not the function's. Both sides run under it.
const bool g_heap_keeps_pages = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

// Peak accounting: the pack is re-initialized with a service table whose
// allocator slots count live bytes before handing on to the engine's.
const EfiCallbackTable* g_real = nullptr;
// Static storage keeps the address handed to InitDLL valid after the Pack constructor returns.
EfiCallbackTable g_counting;
// Sizes of the counted blocks by address, so a release subtracts exactly what the allocation
// added.
std::map<void*, size_t> g_sizes;
// Both are unsigned, so g_live may be zeroed only while no counted block is outstanding; a later
// release would wrap it.
size_t g_live = 0, g_peak = 0;

// A failed allocation passes its null through uncounted. Taking 100 and 50 bytes, freeing the 100
// and taking 30 leaves g_live at 80 and g_peak at 150.
void* CountingAllocate(size_t bytes) {
  void* p = g_real->EfiAllocate(bytes);
  if (p) {
    g_sizes[p] = bytes;
    g_live += bytes;
    g_peak = std::max(g_peak, g_live);
  }
  return p;
}
// A pointer that was not counted, such as one allocated before the counting table was installed,
// goes to the engine without touching the totals.
void CountingFree(void* p, size_t bytes) {
  auto it = g_sizes.find(p);
  if (it != g_sizes.end()) {
    g_live -= it->second;
    g_sizes.erase(it);
  }
  g_real->EfiFree(p, bytes);
}
// Without this hook result blocks would stay in g_live after every call, and g_peak would grow
// with the number of iterations.
void CountingMakeArray(uint32_t flags, double* re, double* im, size_t bytes, uint32_t rows, uint32_t cols) {
  // Blocks handed to the engine leave the pack's working memory.
  for (double* p : {re, im}) {
    auto it = g_sizes.find(p);
    if (p && it != g_sizes.end()) {
      g_live -= it->second;
      g_sizes.erase(it);
    }
  }
  g_real->EfiMakeArray(flags, re, im, bytes, rows, cols);
}

struct Pack {
  engine::Engine e;
  engine::Library* lib = nullptr;
  Pack() {
    lib = e.Load(std::string(PARVANE_BIN_DIR) + "/vornp2.so");
    if (!lib) return;
    // g_real has to be set before init runs, since the counting functions call through it.
    g_real = e.Callbacks();
    // Copying the whole table first leaves the slots not replaced below pointing straight at the
    // engine.
    g_counting = *g_real;
    g_counting.EfiAllocate = CountingAllocate;
    g_counting.EfiFree = CountingFree;
    g_counting.EfiMakeArray = CountingMakeArray;
    auto init = reinterpret_cast<EfiInitDLLFn>(GetProcAddress(lib->module, "InitDLL"));
    EfiFunctionInfo* f;
    int32_t n, mc;
    EfiMessageTable m;
    // Only the table passed in matters here; the values init writes to the locals are dropped.
    init(&f, &n, &g_counting, &m, &mc, lib->module);
  }
};

// Loaded on first use and shared by the pack benchmarks, so the table is swapped once. After a
// failed load lib stays null and each of them skips.
Pack& ThePack() {
  static Pack p;
  return p;
}

// Seeding with n gives the pack and LAPACK the same matrix at each size.
std::vector<double> RandomSquare(int n, bool spd) {
  std::mt19937_64 g(static_cast<uint64_t>(n));
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(size_t(n) * n);
  for (double& x : a) x = u(g);
  if (spd) {
    std::vector<double> s(a.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double t = 0;
        // Dot product of columns i and j, so s is the transpose of a times a, which is symmetric
        // with no negative eigenvalues.
        for (int k = 0; k < n; ++k) t += a[size_t(k) + size_t(i) * n] * a[size_t(k) + size_t(j) * n];
        // Adding n on the diagonal lifts every eigenvalue to about n or more, so a Cholesky
        // factorization cannot meet a non-positive pivot.
        s[size_t(i) + size_t(j) * n] = t + (i == j ? n : 0);
      }
    return s;
  }
  return a;
}

void RunPack(benchmark::State& state, const char* fn, bool spd, bool with_rhs) {
  Pack& p = ThePack();
  if (!p.lib) {
    state.SkipWithError("vornp2.so not loaded");
    return;
  }
  int n = int(state.range(0));
  engine::Matrix m = engine::Matrix::Real(uint32_t(n), uint32_t(n), RandomSquare(n, spd));
  std::vector<engine::Value> args{engine::Value(m)};
  if (with_rhs) args.push_back(engine::Value(engine::Matrix::Column(std::vector<double>(size_t(n), 1.0))));
  // Drops the peak of the previous benchmark; from here g_peak is the highest over all iterations
  // of this run.
  g_peak = g_live = 0;
  for (auto _ : state) {
    engine::CallResult r = p.e.Call(fn, args);
    if (!r.ok) {
      state.SkipWithError((std::string(fn) + " failed").c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  // 8 is the size of a double: at n = 200 the input is 320,000 bytes, so a peak of 640,000 reports
  // 2.
  state.counters["work_per_matrix"] = double(g_peak) / (double(n) * n * 8);
}

// The spd and right-hand side choices must match the LAPACK twin below, or the pair would time
// different problems.
void PackLsolve(benchmark::State& s) { RunPack(s, "lsolve", false, true); }
void PackLU(benchmark::State& s) { RunPack(s, "lu", false, false); }
void PackCholesky(benchmark::State& s) { RunPack(s, "cholesky", true, false); }
void PackQR(benchmark::State& s) { RunPack(s, "qr", false, false); }
void PackSVD(benchmark::State& s) { RunPack(s, "svd", false, false); }

void LapackSolve(benchmark::State& state) {
  int n = int(state.range(0)), one = 1, info;
  std::vector<double> a0 = RandomSquare(n, false);
  std::vector<int> piv(static_cast<size_t>(n));
  for (auto _ : state) {
    // dgesv_ overwrites a with the factors and b with the solution, so each iteration needs fresh
    // copies, and their cost is timed.
    std::vector<double> a = a0, b(static_cast<size_t>(n), 1.0);
    dgesv_(&n, &one, a.data(), &n, piv.data(), b.data(), &n, &info);
    benchmark::DoNotOptimize(b.data());
  }
}

void LapackLU(benchmark::State& state) {
  int n = int(state.range(0)), info;
  std::vector<double> a0 = RandomSquare(n, false);
  std::vector<int> piv(static_cast<size_t>(n));
  for (auto _ : state) {
    std::vector<double> a = a0;
    dgetrf_(&n, &n, a.data(), &n, piv.data(), &info);
    benchmark::DoNotOptimize(a.data());
  }
}

void LapackCholesky(benchmark::State& state) {
  int n = int(state.range(0)), info;
  std::vector<double> a0 = RandomSquare(n, true);
  for (auto _ : state) {
    std::vector<double> a = a0;
    // Only the lower triangle is read; the final 1 is the length of "L".
    dpotrf_("L", &n, a.data(), &n, &info, 1);
    benchmark::DoNotOptimize(a.data());
  }
}

// The same job as the pack's lu: the factorization, then P, L and U side by
// side in a cleared n x 3n complex result (two blocks of doubles).
void LapackLUWithPLU(benchmark::State& state) {
  int n = int(state.range(0)), info;
  std::vector<double> a0 = RandomSquare(n, false);
  std::vector<int> piv(static_cast<size_t>(n));
  const size_t ld = size_t(n), block = 3 * ld * ld;
  for (auto _ : state) {
    std::vector<double> a = a0;
    dgetrf_(&n, &n, a.data(), &n, piv.data(), &info);
    double* re = static_cast<double*>(std::calloc(block, sizeof(double)));
    double* im = static_cast<double*>(std::calloc(block, sizeof(double)));
    std::vector<int> q(ld);
    for (size_t i = 0; i < ld; ++i) q[i] = int(i);
    for (size_t k = 0; k < ld; ++k) std::swap(q[k], q[size_t(piv[k] - 1)]);  // row k of P·M is row q(k) of M
    for (size_t j = 0; j < ld; ++j) {
      for (size_t i = 0; i < ld; ++i) {
        double x = a[i + j * ld];
        if (i > j) re[ld * ld + i + j * ld] = x;
        else re[2 * ld * ld + i + j * ld] = x;
      }
      re[ld * ld + j + j * ld] = 1;
    }
    for (size_t k = 0; k < ld; ++k) re[k + size_t(q[k]) * ld] = 1;
    benchmark::DoNotOptimize(re);
    benchmark::DoNotOptimize(im);
    std::free(re);
    std::free(im);
  }
}

// Q and R: the factorization and the explicit orthogonal factor.
void LapackQR(benchmark::State& state) {
  // dgeqrf_ and dorgqr_ need at least n doubles of workspace; 64 * n leaves room for blocked code
  // with blocks of up to 64 columns.
  int n = int(state.range(0)), info, lwork = 64 * n;
  std::vector<double> a0 = RandomSquare(n, false), tau(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
  for (auto _ : state) {
    std::vector<double> a = a0;
    dgeqrf_(&n, &n, a.data(), &n, tau.data(), work.data(), &lwork, &info);
    // dorgqr_ replaces the reflectors with Q in place, so working on a copy keeps R in the upper
    // triangle of a.
    std::vector<double> q = a;
    dorgqr_(&n, &n, &n, q.data(), &n, tau.data(), work.data(), &lwork, &info);
    benchmark::DoNotOptimize(q.data());
  }
}

// Singular values with both sets of vectors.
void LapackSVD(benchmark::State& state) {
  int n = int(state.range(0)), info, lwork = -1;
  std::vector<double> a0 = RandomSquare(n, false), s(static_cast<size_t>(n)), u(size_t(n) * n), vt(size_t(n) * n);
  double q;
  std::vector<double> a = a0;
  dgesvd_("S", "S", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, &q, &lwork, &info, 1, 1);
  lwork = int(q);
  std::vector<double> work(static_cast<size_t>(lwork));
  for (auto _ : state) {
    a = a0;
    dgesvd_("S", "S", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(), &lwork, &info, 1, 1);
    benchmark::DoNotOptimize(s.data());
  }
}

#define SIZES ->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)
BENCHMARK(PackLsolve) SIZES;
BENCHMARK(LapackSolve) SIZES;
BENCHMARK(PackLU) SIZES;
BENCHMARK(LapackLU) SIZES;
BENCHMARK(LapackLUWithPLU) SIZES;
BENCHMARK(PackCholesky) SIZES;
BENCHMARK(LapackCholesky) SIZES;
BENCHMARK(PackQR) SIZES;
BENCHMARK(LapackQR) SIZES;
BENCHMARK(PackSVD) SIZES;
BENCHMARK(LapackSVD) SIZES;

}  // namespace

BENCHMARK_MAIN();
