/*
 * Inverts a matrix and solves for its right-hand sides in the same storage. Each pass picks a
 * pivot, moves it to the diagonal by a row swap, and clears its column from the other rows; the
 * recorded swaps are undone on the inverse at the end. Any error leaves a and b partly reduced.
 */
#include "packs/stats/regression/gauss_jordan.h"

#include <cmath>
#include <utility>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

PackErrorCode GaussJordanEliminate(double** a, int32_t n, double** b, int32_t m, PackErrorCode singular) {
  if (n < 1) return 0;
  int32_t* indxc = nullptr;
  int32_t* indxr = nullptr;
  int32_t* ipiv = nullptr;
  if (!AllocIntVector(&indxc, 1, n) || !AllocIntVector(&indxr, 1, n) || !AllocIntVector(&ipiv, 1, n)) {
    FreeIntVector(indxc, 1, n);
    FreeIntVector(indxr, 1, n);
    FreeIntVector(ipiv, 1, n);
    return kMsgNotEnoughMemory;
  }
  PackErrorCode code = 0;
  for (int32_t j = 1; j <= n; ++j) ipiv[j] = 0;
  for (int32_t i = 1; i <= n && code == 0; ++i) {
    if (PollUserInterrupt()) {
      code = kMsgInterrupted;
      break;
    }
    // The largest remaining element; a later one wins a tie. A NaN never
    // wins, so a matrix of NaNs leaves no pivot and is singular.
    double big = 0.0;
    int32_t irow = 0, icol = 0;
    for (int32_t j = 1; j <= n && code == 0; ++j) {
      // A row with ipiv 1 already holds its pivot on the diagonal and takes no further part in the
      // search.
      if (ipiv[j] == 1) continue;
      for (int32_t k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          code = singular;
          break;
        }
      }
    }
    if (code != 0) break;
    // The search accepts zeros, so a remainder of zeros does yield a position and must be caught
    // by its value before the division.
    if (icol == 0 || a[irow][icol] == 0.0) {
      code = singular;
      break;
    }
    ++ipiv[icol];
    if (irow != icol) {
      for (int32_t l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int32_t l = 1; l <= m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    const double pivinv = 1.0 / a[icol][icol];
    // The pivot column is no longer needed, so it stores the matching column of the inverse:
    // writing 1 here and 0 in the other rows starts it as a unit column.
    a[icol][icol] = 1.0;
    for (int32_t l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    for (int32_t l = 1; l <= m; ++l) b[icol][l] *= pivinv;
    for (int32_t ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int32_t l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int32_t l = 1; l <= m; ++l) b[ll][l] -= b[icol][l] * dum;
    }
  }
  if (code == 0) {
    // Row swaps in a become column swaps in its inverse, undone in reverse order; b already has
    // its final order. For rows (0, 2) and (4, 0) the loop above leaves (0.25, 0) and (0, 0.5),
    // and swapping the columns gives the inverse (0, 0.25) and (0.5, 0).
    for (int32_t l = n; l >= 1; --l) {
      if (indxr[l] == indxc[l]) continue;
      for (int32_t k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
  }
  FreeIntVector(indxc, 1, n);
  FreeIntVector(indxr, 1, n);
  FreeIntVector(ipiv, 1, n);
  return code;
}

}  // namespace vornp1
