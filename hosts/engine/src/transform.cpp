// Discrete Fourier transform for EfiTransformTop: radix-2 for lengths that
// are powers of two, Bluestein's chirp convolution (over radix-2) otherwise,
// so every length costs O(n log n).
#include <cmath>
#include <numbers>

#include "hosts/engine/src/engine_impl.h"

namespace engine {
namespace {

using cd = std::complex<double>;

// In-place radix-2 transform with sign -1 (forward) or +1, unscaled.
void Radix2(std::vector<cd>& a, int sign) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    // Twiddles from cos/sin of each angle, not a running product, to keep
    // the rounding error from growing with n.
    std::vector<cd> w(half);
    for (size_t k = 0; k < half; ++k) {
      double ang = sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(len);
      w[k] = {std::cos(ang), std::sin(ang)};
    }
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < half; ++k) {
        cd u = a[i + k], v = a[i + k + half] * w[k];
        a[i + k] = u + v;
        a[i + k + half] = u - v;
      }
  }
}

}  // namespace

void DiscreteFourier(std::vector<cd>& z, int direction) {
  const size_t n = z.size();
  if (n <= 1) return;  // the transform of one value is itself, scaled by 1/1
  const int sign = direction > 0 ? -1 : 1;
  if ((n & (n - 1)) == 0) {
    Radix2(z, sign);
  } else {
    // X_k = w_k * sum_j (x_j w_j) conj(w_{k-j}), w_j = exp(sign i pi j^2 / n);
    // j^2 is reduced mod 2n in integers so the angle stays exact.
    size_t m = 1;
    while (m < 2 * n - 1) m <<= 1;
    std::vector<cd> w(n), a(m), b(m);
    for (size_t j = 0; j < n; ++j) {
      uint64_t q = (static_cast<uint64_t>(j) * j) % (2 * static_cast<uint64_t>(n));
      double ang = sign * std::numbers::pi * static_cast<double>(q) / static_cast<double>(n);
      w[j] = {std::cos(ang), std::sin(ang)};
    }
    for (size_t j = 0; j < n; ++j) a[j] = z[j] * w[j];
    b[0] = std::conj(w[0]);
    for (size_t j = 1; j < n; ++j) b[j] = b[m - j] = std::conj(w[j]);
    Radix2(a, -1);
    Radix2(b, -1);
    for (size_t i = 0; i < m; ++i) a[i] *= b[i];
    Radix2(a, 1);
    const double inv_m = 1.0 / static_cast<double>(m);
    for (size_t k = 0; k < n; ++k) z[k] = w[k] * a[k] * inv_m;
  }
  if (direction < 0) {
    const double inv_n = 1.0 / static_cast<double>(n);
    for (cd& v : z) v *= inv_n;
  }
}

}  // namespace engine
