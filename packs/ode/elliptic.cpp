#include "packs/ode/elliptic.h"

#include <cmath>

#include "packs/ode/call_memory.h"
#include "packs/ode/ivp_functions.h"
#include "packs/ode/ode_error.h"

namespace ode {
namespace {

constexpr int32_t kMaxSorIterations = 1000;
constexpr double kSorStop = 1.0e-5;
constexpr int32_t kMaxLevels = 15;

double Residual(const double* const* a, const double* const* b, const double* const* c, const double* const* d,
                const double* const* e, const double* const* f, const double* const* u, int32_t j, int32_t l) {
  return a[j][l] * u[j + 1][l] + b[j][l] * u[j - 1][l] + c[j][l] * u[j][l + 1] + d[j][l] * u[j][l - 1] +
         e[j][l] * u[j][l] - f[j][l];
}

// --- the multigrid's grid operations, on square grids of nf (fine) or nc
// (coarse) points per side ---

// Half weighting: centre 1/2, the four neighbours 1/8; boundary copied.
void Restrict(double** uc, double* const* uf, int32_t nc) {
  const int32_t ncc = 2 * nc - 1;
  for (int32_t jf = 3, jc = 2; jc < nc; ++jc, jf += 2)
    for (int32_t iif = 3, ic = 2; ic < nc; ++ic, iif += 2)
      uc[ic][jc] = 0.5 * uf[iif][jf] + 0.125 * (uf[iif + 1][jf] + uf[iif - 1][jf] + uf[iif][jf + 1] + uf[iif][jf - 1]);
  for (int32_t jc = 1, ic = 1; ic <= nc; ++ic, jc += 2) {
    uc[ic][1] = uf[jc][1];
    uc[1][ic] = uf[1][jc];
    uc[ic][nc] = uf[jc][ncc];
    uc[nc][ic] = uf[ncc][jc];
  }
}

// Bilinear interpolation of the coarse grid onto the fine one.
void Interpolate(double** uf, double* const* uc, int32_t nf) {
  const int32_t nc = nf / 2 + 1;
  for (int32_t jc = 1, jf = 1; jc <= nc; ++jc, jf += 2)
    for (int32_t ic = 1; ic <= nc; ++ic) uf[2 * ic - 1][jf] = uc[ic][jc];
  for (int32_t jf = 1; jf <= nf; jf += 2)
    for (int32_t iif = 2; iif < nf; iif += 2) uf[iif][jf] = 0.5 * (uf[iif + 1][jf] + uf[iif - 1][jf]);
  for (int32_t jf = 2; jf < nf; jf += 2)
    for (int32_t iif = 1; iif <= nf; ++iif) uf[iif][jf] = 0.5 * (uf[iif][jf + 1] + uf[iif][jf - 1]);
}

// The coarse correction interpolated (through res) and added to uf.
void AddInterpolated(double** uf, double* const* uc, double** res, int32_t nf) {
  Interpolate(res, uc, nf);
  for (int32_t j = 1; j <= nf; ++j)
    for (int32_t i = 1; i <= nf; ++i) uf[i][j] += res[i][j];
}

void Fill0(double** u, int32_t n) {
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) u[i][j] = 0.0;
}

// The exact solution on the 3 x 3 grid (h = 1/2).
void SolveSmallest(double** u, double* const* rhs) {
  Fill0(u, 3);
  const double h = 0.5;
  u[2][2] = -h * h * rhs[2][2] / 4.0;
}

// One red-black Gauss-Seidel sweep, red points first.
void Smooth(double** u, double* const* rhs, int32_t n) {
  const double h = 1.0 / (n - 1), h2 = h * h;
  for (int32_t ipass = 1, jsw = 1; ipass <= 2; ++ipass, jsw = 3 - jsw)
    for (int32_t j = 2, isw = jsw; j < n; ++j, isw = 3 - isw)
      for (int32_t i = isw + 1; i < n; i += 2)
        u[i][j] = 0.25 * (u[i + 1][j] + u[i - 1][j] + u[i][j + 1] + u[i][j - 1] - h2 * rhs[i][j]);
}

// rhs minus the five-point Laplacian of u at the interior, 0 on the boundary.
void ComputeResidual(double** res, double* const* u, double* const* rhs, int32_t n) {
  const double h = 1.0 / (n - 1), h2i = 1.0 / (h * h);
  for (int32_t j = 2; j < n; ++j)
    for (int32_t i = 2; i < n; ++i)
      res[i][j] = -h2i * (u[i + 1][j] + u[i - 1][j] + u[i][j + 1] + u[i][j - 1] - 4.0 * u[i][j]) + rhs[i][j];
  for (int32_t i = 1; i <= n; ++i) res[i][1] = res[i][n] = res[1][i] = res[n][i] = 0.0;
}

// Whether x is no whole number (or too large to tell).
bool IsNotIntegral(double x) { return x >= 1e307 || std::fabs(x - std::floor(x + 0.5)) > 1e-10; }

const EfiArgCheck kGridCheck{kit::kMatrix, kit::kReal, kit::kAnySign, 0};

// An n x n work grid holding the argument; its elements must be finite.
double** GridArgument(const EfiValue& v, int32_t n) {
  double** g = AllocMatrix(1, n, 1, n);
  CopyMatrixIn(g, 1, n, 1, n, v, kGridCheck);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t l = 1; l <= n; ++l)
      if (!std::isfinite(g[j][l])) RaiseEfiError(kMsgFloatingPoint, v.blame);
  return g;
}

void GridResult(EfiValue& result, double* const* u, int32_t n) {
  AllocTable(result, static_cast<uint64_t>(n), static_cast<uint64_t>(n));
  CopyMatrixOut(u, 1, n, 1, n, result);
  HandOver(result);
}

}  // namespace

void Sor(double* const* a, double* const* b, double* const* c, double* const* d, double* const* e,
         double* const* f, double** u, int32_t n, double rjac) {
  double anormf = 0.0;
  for (int32_t j = 2; j < n; ++j)
    for (int32_t l = 2; l < n; ++l) anormf += std::fabs(Residual(a, b, c, d, e, f, u, j, l));
  // Measured against the start's own residual, an exact start could never
  // stop: it is the solution already.
  if (anormf == 0.0) return;
  double omega = 1.0;
  for (int32_t it = 1; it <= kMaxSorIterations; ++it) {
    PollInterrupt();
    double anorm = 0.0;
    for (int32_t ipass = 1, jsw = 1; ipass <= 2; ++ipass, jsw = 3 - jsw) {
      for (int32_t j = 2, lsw = jsw; j < n; ++j, lsw = 3 - lsw) {
        for (int32_t l = lsw + 1; l < n; l += 2) {
          const double resid = Residual(a, b, c, d, e, f, u, j, l);
          anorm += std::fabs(resid);
          u[j][l] -= omega * resid / e[j][l];
        }
      }
      omega = it == 1 && ipass == 1 ? 1.0 / (1.0 - 0.5 * rjac * rjac) : 1.0 / (1.0 - 0.25 * rjac * rjac * omega);
    }
    if (anorm < kSorStop * anormf) return;
  }
  RaiseCallError(kMsgTooManyIterations);
}

int32_t MultigridLevels(int64_t n) {
  int64_t m = n - 1;
  int32_t g = 0;
  while (m > 1 && m % 2 == 0) {
    m /= 2;
    ++g;
  }
  if (m != 1 || g < 1) RaiseCallError(kMsgNotPowerOfTwo);
  if (g > kMaxLevels) RaiseCallError(kMsgMatrixTooLarge);
  return g;
}

void Mglin(double** u, int32_t n, int64_t ncycle) {
  const int32_t ng = MultigridLevels(n);
  // Every level's grids before the cycles: the solution, its right-hand
  // side, the residual and the restricted source (level 1 is 3 x 3, level
  // ng the finest, whose right-hand side is the source u itself).
  double** iu[kMaxLevels + 1] = {};
  double** irhs[kMaxLevels + 1] = {};
  double** ires[kMaxLevels + 1] = {};
  double** irho[kMaxLevels + 1] = {};
  for (int32_t j = 1, nn = 3; j <= ng; ++j, nn = 2 * nn - 1) {
    iu[j] = AllocMatrix(1, nn, 1, nn);
    irhs[j] = j < ng ? AllocMatrix(1, nn, 1, nn) : u;
    if (j > 1) ires[j] = AllocMatrix(1, nn, 1, nn);
    if (j < ng) irho[j] = AllocMatrix(1, nn, 1, nn);
  }
  // The source of every coarser level by half weighting.
  int32_t nn = n / 2 + 1;
  Restrict(irho[ng - 1], u, nn);
  for (int32_t j = ng - 1; j > 1; --j) {
    nn = nn / 2 + 1;
    Restrict(irho[j - 1], irho[j], nn);
  }
  SolveSmallest(iu[1], irho[1]);
  nn = 3;
  for (int32_t j = 2; j <= ng; ++j) {
    PollInterrupt();
    nn = 2 * nn - 1;
    Interpolate(iu[j], iu[j - 1], nn);
    if (j < ng) {
      for (int32_t c = 1; c <= nn; ++c)
        for (int32_t r = 1; r <= nn; ++r) irhs[j][r][c] = irho[j][r][c];
    }
    for (int64_t cycle = 1; cycle <= ncycle; ++cycle) {
      PollInterrupt();
      int32_t nf = nn;
      for (int32_t jj = j; jj >= 2; --jj) {
        Smooth(iu[jj], irhs[jj], nf);
        ComputeResidual(ires[jj], iu[jj], irhs[jj], nf);
        nf = nf / 2 + 1;
        Restrict(irhs[jj - 1], ires[jj], nf);
        Fill0(iu[jj - 1], nf);
      }
      SolveSmallest(iu[1], irhs[1]);
      nf = 3;
      for (int32_t jj = 2; jj <= j; ++jj) {
        nf = 2 * nf - 1;
        AddInterpolated(iu[jj], iu[jj - 1], ires[jj], nf);
        Smooth(iu[jj], irhs[jj], nf);
      }
    }
  }
  for (int32_t c = 1; c <= n; ++c)
    for (int32_t r = 1; r <= n; ++r) u[r][c] = iu[ng][r][c];
  for (int32_t j = ng, m = n; j >= 1; --j, m = m / 2 + 1) {
    if (j < ng) {
      FreeMatrix(irho[j], 1, m, 1, m);
      FreeMatrix(irhs[j], 1, m, 1, m);
    }
    if (j > 1) FreeMatrix(ires[j], 1, m, 1, m);
    FreeMatrix(iu[j], 1, m, 1, m);
  }
}

void HandleRelax(EfiValue& result) {
  const EfiValue& m1 = g_args[0];
  const EfiValue& x = g_args[7];
  const int32_t n = m1.rows;
  if (m1.cols != n) RaiseEfiError(kMsgMustBeSquare, m1.blame);
  for (int k = 1; k <= 5; ++k) {
    const EfiValue& mk = g_args[k];
    if (mk.cols != n) RaiseEfiError(kMsgSizeMismatch, mk.blame);
    if (mk.rows != n) RaiseEfiError(kMsgMustBeSquare, mk.blame);
  }
  if (g_args[6].cols != n || g_args[6].rows != n) RaiseEfiError(kMsgSizeMismatch, g_args[6].blame);
  // An infinite spectral radius would leave the iteration standing still.
  CheckFinite(x);
  double** grid[7];
  for (int k = 0; k < 7; ++k) grid[k] = GridArgument(g_args[k], n);
  // Each interior point is solved for through its own coefficient.
  for (int32_t j = 2; j < n; ++j)
    for (int32_t l = 2; l < n; ++l)
      if (grid[4][j][l] == 0.0) RaiseEfiError(kMsgMustBeNonZero, g_args[4].blame);
  Sor(grid[0], grid[1], grid[2], grid[3], grid[4], grid[5], grid[6], n, x.scalar_re);
  GridResult(result, grid[6], n);
}

void HandleMultigrid(EfiValue& result) {
  const EfiValue &m = g_args[0], &nv = g_args[1];
  if (m.rows != m.cols) RaiseEfiError(kMsgMustBeSquare, m.blame);
  // The cycle count passed "> 0"; its whole part must too, or no cycle
  // would run and the unconverged first guess would come back.
  const double cycles = std::floor(nv.scalar_re);
  if (cycles < 1.0) RaiseEfiError(kMsgMustBePositive, nv.blame);
  const int32_t n = m.rows;
  if (n < 4) RaiseEfiError(kMsgDimensionsTooSmall, m.blame);
  if (IsNotIntegral(std::log(n - 1.0) / std::log(2.0))) RaiseEfiError(kMsgNotPowerOfTwo, m.blame);
  MultigridLevels(n);
  double** u = GridArgument(m, n);
  Mglin(u, n, static_cast<int64_t>(cycles));
  GridResult(result, u, n);
}

}  // namespace ode
