// The running median. Each window's median is the middle value of its
// sorted elements; instead of sorting every window, the window is kept in
// order as it slides and the element that leaves is replaced by the one that
// enters. Small windows stay as one sorted array (a binary search and one
// short move per window); larger ones as a double heap, the lower half
// (median on top) in a max-heap and the upper half in a min-heap, at
// O(log span) per window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "packs/stats/common/masked_fp.h"
#include "packs/stats/smoothing/smoothing.h"

namespace vornp1 {

namespace {

// The order key of a value: NaN sorts as +infinity. A window that holds a
// NaN has median NaN whatever its order, and once the NaN has left, the
// other keys are the values themselves.
inline double Key(double x) { return std::isnan(x) ? std::numeric_limits<double>::infinity() : x; }

// Heap positions 0..h hold the max-heap of the lower half, h+1..span-1 the
// min-heap of the upper half. key[p] is the key at position p and id[p] the
// window slot it came from; pos[c] is the position of window slot c. Keys
// sit by position so that sifting compares neighbours in one array.
class DoubleHeap {
 public:
  DoubleHeap(double* key, int32_t* id, int32_t* pos, int32_t span)
      : key_(key), id_(id), pos_(pos), lo_(span / 2 + 1), hi_(span / 2) {}

  // Window slot c holds the key of v[c] to begin with.
  void Build(const double* v) {
    const int32_t span = lo_ + hi_;
    for (int32_t c = 0; c < span; ++c) id_[c] = c;
    std::sort(id_, id_ + span, [v](int32_t a, int32_t b) { return Key(v[a]) < Key(v[b]); });
    std::reverse(id_, id_ + lo_);  // descending: a valid max-heap
    for (int32_t p = 0; p < span; ++p) {
      key_[p] = Key(v[id_[p]]);
      pos_[id_[p]] = p;
    }
  }

  double Median() const { return key_[0]; }

  // Window slot c takes key x.
  void Replace(int32_t c, double x) {
    const int32_t p = pos_[c];
    key_[p] = x;
    if (p < lo_) {
      LowUp(LowDown(p));
    } else {
      HighUp(HighDown(p - lo_));
    }
    if (hi_ > 0 && key_[lo_] < key_[0]) {
      Swap(0, lo_);
      LowDown(0);
      HighDown(0);
    }
  }

 private:
  void Swap(int32_t p, int32_t q) {
    std::swap(key_[p], key_[q]);
    std::swap(id_[p], id_[q]);
    pos_[id_[p]] = p;
    pos_[id_[q]] = q;
  }

  // Lower half, positions 0..lo_-1, largest on top.
  int32_t LowDown(int32_t p) {
    for (;;) {
      int32_t c = 2 * p + 1;
      if (c >= lo_) return p;
      if (c + 1 < lo_ && key_[c] < key_[c + 1]) ++c;
      if (!(key_[p] < key_[c])) return p;
      Swap(p, c);
      p = c;
    }
  }
  void LowUp(int32_t p) {
    while (p > 0) {
      const int32_t up = (p - 1) / 2;
      if (!(key_[up] < key_[p])) return;
      Swap(p, up);
      p = up;
    }
  }
  // Upper half, local positions 0..hi_-1 at lo_ + q, smallest on top.
  int32_t HighDown(int32_t q) {
    double* k = key_ + lo_;
    for (;;) {
      int32_t c = 2 * q + 1;
      if (c >= hi_) return q;
      if (c + 1 < hi_ && k[c + 1] < k[c]) ++c;
      if (!(k[c] < k[q])) return q;
      Swap(lo_ + q, lo_ + c);
      q = c;
    }
  }
  void HighUp(int32_t q) {
    double* k = key_ + lo_;
    while (q > 0) {
      const int32_t up = (q - 1) / 2;
      if (!(k[q] < k[up])) return;
      Swap(lo_ + q, lo_ + up);
      q = up;
    }
  }

  double* key_;
  int32_t* id_;
  int32_t* pos_;
  int32_t lo_, hi_;
};

// The sorted window s[0..span-1]: key `out` leaves, key `in` enters.
inline void SortedReplace(double* s, int32_t span, double out, double in) {
  const int32_t p = static_cast<int32_t>(std::lower_bound(s, s + span, out) - s);
  if (in > out) {
    const int32_t q = static_cast<int32_t>(std::lower_bound(s + p + 1, s + span, in) - s);
    std::memmove(s + p, s + p + 1, sizeof(double) * (q - 1 - p));
    s[q - 1] = in;
  } else {
    const int32_t q = static_cast<int32_t>(std::upper_bound(s, s + p, in) - s);
    std::memmove(s + q + 1, s + q, sizeof(double) * (p - q));
    s[q] = in;
  }
}

// Windows between two questions about a user break.
constexpr int64_t kPollEvery = 1024;

}  // namespace

PackErrorCode RunningMedian(const double* v, int64_t m, int32_t span, double* out, double* window, int32_t* heap,
                            int32_t* slot) {
  const int64_t h = (span - 1) / 2;
  if (span < 1 || m < span) return 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int64_t nans = 0;
  for (int32_t c = 0; c < span; ++c) {
    nans += std::isnan(v[c]);
    window[c] = Key(v[c]);
  }
  if (span <= kSortedSpanLimit) {
    std::sort(window, window + span);
    out[h] = nans ? nan : window[h];
    for (int64_t i = h + 1; i < m - h; ++i) {
      if ((i - h) % kPollEvery == 0 && PollUserInterrupt()) return kMsgInterrupted;
      const double leaving = v[i - h - 1], entering = v[i + h];
      nans += std::isnan(entering) - std::isnan(leaving);
      SortedReplace(window, span, Key(leaving), Key(entering));
      out[i] = nans ? nan : window[h];
    }
    return 0;
  }
  DoubleHeap dh(window, heap, slot, span);
  dh.Build(v);
  out[h] = nans ? nan : dh.Median();
  for (int64_t i = h + 1; i < m - h; ++i) {
    if ((i - h) % kPollEvery == 0 && PollUserInterrupt()) return kMsgInterrupted;
    // v[i + h] enters in the window slot of v[i - h - 1], which leaves.
    const int32_t c = static_cast<int32_t>((i - h - 1) % span);
    nans += std::isnan(v[i + h]) - std::isnan(v[i - h - 1]);
    dh.Replace(c, Key(v[i + h]));
    out[i] = nans ? nan : dh.Median();
  }
  return 0;
}

namespace {

PackErrorCode Smooth(RealVector* result, const RealVector* v, int32_t span, uint32_t own_message) {
  const int64_t m = v->length;
  if (span <= 0) return PackError(2, kMsgMustBePositive);
  if (span % 2 == 0) return PackError(2, 33);
  if (span >= m) return PackError(2, own_message);
  const int64_t h = (span - 1) / 2;
  result->length = static_cast<uint32_t>(m);
  if (!AllocResultVector(result)) return kMsgNotEnoughMemory;
  PackArray work{static_cast<uint32_t>(span), 1, nullptr, nullptr};
  int32_t *heap = nullptr, *slot = nullptr;
  const bool heaps = span > kSortedSpanLimit;
  if (!AllocRealArray(&work) ||
      (heaps && (!AllocIntVector(&heap, 0, span - 1) || !AllocIntVector(&slot, 0, span - 1)))) {
    if (heap) FreeIntVector(heap, 0, span - 1);
    if (work.real) FreeRealArray(&work);
    FreeResultVector(result);
    return kMsgNotEnoughMemory;
  }
  std::memcpy(result->data, v->data, sizeof(double) * h);
  std::memcpy(result->data + (m - h), v->data + (m - h), sizeof(double) * h);
  const PackErrorCode code = RunningMedian(v->data, m, span, result->data, work.real[0], heap, slot);
  if (heaps) {
    FreeIntVector(slot, 0, span - 1);
    FreeIntVector(heap, 0, span - 1);
  }
  FreeRealArray(&work);
  if (code) FreeResultVector(result);
  return code;
}

}  // namespace

PackErrorCode MedianSmooth(RealVector* result, const RealVector* v, int32_t span, uint32_t own_message) {
  // Comparisons with NaN stay quiet.
  MaskedFloatingPoint masked;
  return Smooth(result, v, span, own_message);
}

}  // namespace vornp1
