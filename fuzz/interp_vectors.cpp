// Takes random bytes as the model vector that `interp` reads back, with the
// data it was fitted to: either a vector made of the input's own numbers,
// or a real spline, local-regression or regression fit of the input's data
// with some of its elements overwritten by the input. Evaluation must
// answer a value or a message, never read outside the vector or the data,
// and give back every block it takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pack/pack.h"
#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/arrays.h"
#include "packs/stats/loess/loess.h"
#include "packs/stats/regression/regression.h"
#include "packs/stats/splines/interp.h"
#include "packs/stats/splines/splines.h"

namespace {

std::map<void*, size_t>& Live() {
  static std::map<void*, size_t> live;
  return live;
}
void* Allocate(size_t bytes) {
  void* p = std::malloc(bytes);
  if (p) Live()[p] = bytes;
  return p;
}
void Release(void* p) {
  FUZZ_CHECK(Live().erase(p) == 1, "a block freed that was not allocated");
  std::free(p);
}
int32_t NoBreak() { return 0; }

const BridgeTable& Table() {
  static BridgeTable t = [] {
    BridgeTable b{};
    b.TabulonAllocate = &Allocate;
    b.TabulonFree = &Release;
    b.IsUserInterrupted = &NoBreak;
    return b;
  }();
  return t;
}

// The input read front to back; past its end, numbers from a fixed rule.
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  double Number(size_t k) {
    if (at + 8 <= size) {
      double d;
      std::memcpy(&d, data + at, 8);
      at += 8;
      return d;
    }
    at = size;  // a short tail counts as used
    return double(k % 7) + 0.25 * double(k);
  }
  bool Left() const { return at < size; }
};

// A column-major matrix as the pack sees it.
struct Array {
  Array(uint32_t rows, uint32_t cols) : values(size_t(rows) * cols), columns(cols) {
    for (uint32_t c = 0; c < cols; ++c) columns[c] = values.data() + size_t(c) * rows;
    pack = {rows, cols, columns.data(), nullptr};
  }
  std::vector<double> values;
  std::vector<double*> columns;
  PackArray pack;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vornp1::g_bridge = &Table();
  Reader in{data, size};
  const uint8_t mode = in.Byte();
  const int kind = (mode & 3) % 3;         // spline, local regression, regression
  const bool fitted = (mode >> 2) & 1;     // a real fit, then overwritten in places
  const uint32_t p = ((mode >> 3) & 1) + 1;  // predictors: one or two
  const int32_t end = (mode >> 4) % 3;     // spline ends, regression degree - 1
  const uint32_t n = 3 + in.Byte() % 14;

  // The data: Mx (n x p), My (n, or n x n for a spline on a grid), the point.
  Array mx(n, p);
  for (size_t k = 0; k < mx.values.size(); ++k) mx.values[k] = in.Number(k);
  const bool grid = kind == 0 && p == 2;
  Array my(n, grid ? n : 1);
  for (size_t k = 0; k < my.values.size(); ++k) my.values[k] = in.Number(k + 100);
  std::vector<double> point = {in.Number(200), in.Number(201)};
  PackAnyValue x{};
  if (p == 1) {
    x.type = PackRealScalar;
    x.value.real = point[0];
  } else {
    x.type = PackRealVector;
    x.value.vector = {2, point.data(), nullptr};
  }

  vornp1::RealVector v{0, nullptr};
  std::vector<double> raw;
  if (fitted) {
    PackErrorCode code = 0;
    if (kind == 0) {
      code = vornp1::SplineFit(&v, &mx.pack, &my.pack, end);
    } else if (kind == 1) {
      PackVector vz{n, my.values.data(), nullptr};
      const double span = 0.5 + double(end) * 0.25;
      code = vornp1::LoessCallback(&v, &mx.pack, &vz, &span);
    } else {
      vornp1::RealVector vy{n, my.values.data()};
      const int32_t degree = end + 1;
      code = vornp1::Regress(&v, &mx.pack, &vy, &degree, vornp1::OwnMessages{});
    }
    if (code != 0) {
      vornp1::FreeResultVector(&v);
      FUZZ_CHECK(Live().empty(), "a failed fit keeps a block");
      return 0;
    }
    FUZZ_CHECK(v.length > 0 && v.data, "a fit without a vector");
    // The rest of the input overwrites elements: two bytes of index, a number.
    while (in.Left()) {
      const uint32_t i = (uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8) % v.length;
      v.data[i] = in.Number(i);
    }
  } else {
    const double kinds[] = {vornp1::kSplineKind, vornp1::kLoessKind, vornp1::kRegressionKind};
    raw.push_back(kinds[kind]);
    for (size_t k = 0; in.Left(); ++k) raw.push_back(in.Number(k + 300));
    v = {uint32_t(raw.size()), raw.data()};
  }

  double result = 0;
  vornp1::Interpolate({&result, &v, &mx.pack, &my.pack, &x, vornp1::OwnMessages{}});
  if (fitted) vornp1::FreeResultVector(&v);
  FUZZ_CHECK(Live().empty(), "interp keeps a block");
  return 0;
}
