// The running median. Each window's median is the middle value of its
// sorted elements; instead of sorting every window, a double heap keeps the
// window ordered as it slides: the lower half (median on top) in a max-heap,
// the upper half in a min-heap, and the element that leaves is replaced in
// place by the one that enters, at a cost of O(log span) per window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "packs/stats/common/masked_fp.h"
#include "packs/stats/smoothing/smoothing.h"

namespace vornp1 {

namespace {

// A strict weak order in which NaN ranks above every number (and ties with
// NaN), so that the heaps stay ordered while NaN passes through them.
inline bool Less(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// heap[0..h] is the max-heap of the lower half, heap[h+1..span-1] the
// min-heap of the upper half; entries are window slots, slot[c] the heap
// position of window slot c.
class DoubleHeap {
 public:
  DoubleHeap(double* window, int32_t* heap, int32_t* slot, int32_t span)
      : w_(window), heap_(heap), slot_(slot), lo_(span / 2 + 1), hi_(span / 2) {}

  // The window already holds its first span values.
  void Build() {
    const int32_t span = lo_ + hi_;
    for (int32_t c = 0; c < span; ++c) heap_[c] = c;
    std::sort(heap_, heap_ + span, [this](int32_t a, int32_t b) { return Less(w_[a], w_[b]); });
    std::reverse(heap_, heap_ + lo_);  // descending: a valid max-heap
    for (int32_t p = 0; p < span; ++p) slot_[heap_[p]] = p;
  }

  double Median() const { return w_[heap_[0]]; }

  // Window slot c takes value x.
  void Replace(int32_t c, double x) {
    w_[c] = x;
    const int32_t p = slot_[c];
    if (p < lo_) {
      LowUp(LowDown(p));
    } else {
      HighUp(HighDown(p - lo_));
    }
    if (hi_ > 0 && Less(w_[heap_[lo_]], w_[heap_[0]])) {
      Swap(0, lo_);
      LowDown(0);
      HighDown(0);
    }
  }

 private:
  void Swap(int32_t p, int32_t q) {
    std::swap(heap_[p], heap_[q]);
    slot_[heap_[p]] = p;
    slot_[heap_[q]] = q;
  }
  double At(int32_t p) const { return w_[heap_[p]]; }

  // Lower half, positions 0..lo_-1, largest on top.
  int32_t LowDown(int32_t p) {
    for (;;) {
      int32_t c = 2 * p + 1;
      if (c >= lo_) return p;
      if (c + 1 < lo_ && Less(At(c), At(c + 1))) ++c;
      if (!Less(At(p), At(c))) return p;
      Swap(p, c);
      p = c;
    }
  }
  void LowUp(int32_t p) {
    while (p > 0) {
      const int32_t up = (p - 1) / 2;
      if (!Less(At(up), At(p))) return;
      Swap(p, up);
      p = up;
    }
  }
  // Upper half, local positions 0..hi_-1 at lo_ + q, smallest on top.
  int32_t HighDown(int32_t q) {
    for (;;) {
      int32_t c = 2 * q + 1;
      if (c >= hi_) return q;
      if (c + 1 < hi_ && Less(At(lo_ + c + 1), At(lo_ + c))) ++c;
      if (!Less(At(lo_ + c), At(lo_ + q))) return q;
      Swap(lo_ + q, lo_ + c);
      q = c;
    }
  }
  void HighUp(int32_t q) {
    while (q > 0) {
      const int32_t up = (q - 1) / 2;
      if (!Less(At(lo_ + q), At(lo_ + up))) return;
      Swap(lo_ + q, lo_ + up);
      q = up;
    }
  }

  double* w_;
  int32_t* heap_;
  int32_t* slot_;
  int32_t lo_, hi_;
};

// Windows between two questions about a user break.
constexpr int64_t kPollEvery = 1024;

}  // namespace

PackErrorCode RunningMedian(const double* v, int64_t m, int32_t span, double* out, double* window, int32_t* heap,
                            int32_t* slot) {
  const int64_t h = (span - 1) / 2;
  if (span < 1 || m < span) return 0;
  std::memcpy(window, v, sizeof(double) * span);
  // As the median of an array, a window that holds a NaN has median NaN.
  int64_t nans = 0;
  for (int32_t c = 0; c < span; ++c) nans += std::isnan(window[c]);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  DoubleHeap dh(window, heap, slot, span);
  dh.Build();
  out[h] = nans ? nan : dh.Median();
  for (int64_t i = h + 1; i < m - h; ++i) {
    if ((i - h) % kPollEvery == 0 && PollUserInterrupt()) return kMsgInterrupted;
    // v[i + h] enters in the window slot of v[i - h - 1], which leaves.
    const int32_t c = static_cast<int32_t>((i - h - 1) % span);
    nans += std::isnan(v[i + h]) - std::isnan(window[c]);
    dh.Replace(c, v[i + h]);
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
  if (!AllocRealArray(&work) || !AllocIntVector(&heap, 0, span - 1) || !AllocIntVector(&slot, 0, span - 1)) {
    if (heap) FreeIntVector(heap, 0, span - 1);
    if (work.real) FreeRealArray(&work);
    FreeResultVector(result);
    return kMsgNotEnoughMemory;
  }
  std::memcpy(result->data, v->data, sizeof(double) * h);
  std::memcpy(result->data + (m - h), v->data + (m - h), sizeof(double) * h);
  const PackErrorCode code = RunningMedian(v->data, m, span, result->data, work.real[0], heap, slot);
  FreeIntVector(slot, 0, span - 1);
  FreeIntVector(heap, 0, span - 1);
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
