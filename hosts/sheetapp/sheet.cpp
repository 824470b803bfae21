/*
 * Turns automation VARIANTs into engine values and back, and keeps a worksheet's lines and runs
 * them on an engine that sheets share. Incoming numbers are first gathered into a column-ordered
 * buffer for the real and the imaginary part, then joined into one scalar or matrix; outgoing
 * values are split the same way. Opening a worksheet only stores its lines, and a recalculation
 * runs them in order until one fails.
 */
#include "hosts/sheetapp/sheet.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "hosts/engine/tabulon/command.h"

namespace sheetapp {

namespace {

// A part's numbers, column by column, with its shape.
struct Part {
  uint32_t rows = 0, cols = 0;
  std::vector<double> data;
  // Tells a plain number from a 1 by 1 array, which has the same shape but stays a matrix.
  bool scalar = false;
};

bool ReadPart(const VARIANT& v, Part* out) {
  if (!(v.vt & VT_ARRAY)) {
    VARIANT d;
    VariantInit(&d);
    // VariantChangeType would turn an empty VARIANT into 0, so it is refused up front. Other types
    // count as a number if they convert, such as the string "2.5".
    if (v.vt == VT_EMPTY || FAILED(VariantChangeType(&d, &v, 0, VT_R8))) return false;
    out->rows = out->cols = 1;
    out->scalar = true;
    out->data.assign(1, d.dblVal);
    return true;
  }
  SAFEARRAY* sa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
  if (!sa) return false;
  UINT dims = SafeArrayGetDim(sa);
  if (dims < 1 || dims > 2) return false;
  LONG lo[2] = {0, 0}, hi[2] = {0, 0};
  for (UINT d = 0; d < dims; ++d)
    if (FAILED(SafeArrayGetLBound(sa, d + 1, &lo[d])) || FAILED(SafeArrayGetUBound(sa, d + 1, &hi[d])))
      return false;
  // Bounds are inclusive, so 1 to 3 gives 3 rows, and 0 to -1 gives 0 and is refused below. The
  // 64-bit sums keep wide bounds from overflowing a LONG. A one-dimensional array becomes a single
  // column.
  int64_t r = int64_t{hi[0]} - lo[0] + 1, c = dims == 2 ? int64_t{hi[1]} - lo[1] + 1 : 1;
  if (r < 1 || c < 1 || static_cast<uint64_t>(r * c) > tabulon::kMaxElements) return false;
  VARTYPE vt = 0;
  if (FAILED(SafeArrayGetVartype(sa, &vt))) return false;
  out->rows = static_cast<uint32_t>(r);
  out->cols = static_cast<uint32_t>(c);
  out->data.resize(static_cast<size_t>(r * c));
  for (int64_t j = 0; j < c; ++j)
    for (int64_t i = 0; i < r; ++i) {
      LONG idx[2] = {static_cast<LONG>(lo[0] + i), static_cast<LONG>(lo[1] + j)};
      VARIANT e, d;
      VariantInit(&e);
      VariantInit(&d);
      // Stays a failure for element types outside the two branches below, so such an array is
      // refused.
      HRESULT hr = E_FAIL;
      if (vt == VT_VARIANT) {
        hr = SafeArrayGetElement(sa, idx, &e);
      } else if (vt == VT_R8 || vt == VT_R4 || vt == VT_I4 || vt == VT_I2) {
        e.vt = vt;
        // The raw element is written into the VARIANT's union, whose members share one address;
        // vt, set just before, tells the conversion which member to read.
        hr = SafeArrayGetElement(sa, idx, &e.llVal);
      }
      if (SUCCEEDED(hr)) hr = VariantChangeType(&d, &e, 0, VT_R8);
      // An element may own a string or an object, so it is released before the failure check can
      // return.
      VariantClear(&e);
      if (FAILED(hr)) return false;
      // In a 2 by 3 array, row 1 of column 2 lands at 1 + 2 * 2 = 5, the last slot.
      out->data[static_cast<size_t>(i + j * r)] = d.dblVal;
    }
  return true;
}

// Overwrites out without releasing what it held, so the caller must clear it first. On success an
// array belongs to out.
bool WritePart(uint32_t rows, uint32_t cols, const double* data, bool scalar, VARIANT* out) {
  if (scalar) {
    out->vt = VT_R8;
    out->dblVal = data[0];
    return true;
  }
  SAFEARRAYBOUND b[2] = {{rows, 0}, {cols, 0}};
  SAFEARRAY* sa = SafeArrayCreate(VT_R8, 2, b);
  if (!sa) return false;
  void* p = nullptr;
  if (FAILED(SafeArrayAccessData(sa, &p))) {
    SafeArrayDestroy(sa);
    return false;
  }
  // The first dimension runs fastest: rows within a column, as in a Matrix.
  std::copy(data, data + size_t{rows} * cols, static_cast<double*>(p));
  SafeArrayUnaccessData(sa);
  out->vt = VT_ARRAY | VT_R8;
  out->parray = sa;
  return true;
}

}  // namespace

std::optional<engine::Value> ValueFromVariants(const VARIANT& real, const VARIANT* imag) {
  Part re, im;
  if (!ReadPart(real, &re)) return std::nullopt;
  bool complex = imag && imag->vt != VT_EMPTY;
  // Both parts must have the same shape; a single number is not spread over a matrix.
  if (complex && (!ReadPart(*imag, &im) || im.rows != re.rows || im.cols != re.cols)) return std::nullopt;
  if (re.scalar && (!complex || im.scalar))
    return engine::Value(std::complex<double>(re.data[0], complex ? im.data[0] : 0.0));
  if (complex) return engine::Value(tabulon::Normalize(engine::Matrix::Complex(re.rows, re.cols, re.data, im.data)));
  return engine::Value(engine::Matrix::Real(re.rows, re.cols, std::move(re.data)));
}

bool VariantsFromValue(const engine::Value& value, VARIANT* real, VARIANT* imag) {
  VariantClear(real);
  VariantClear(imag);
  if (value.is_scalar()) {
    std::complex<double> z = value.scalar();
    double re = z.real(), im = z.imag();
    WritePart(1, 1, &re, true, real);
    // For 3+0i, real gets 3 and imag stays empty, which ValueFromVariants reads back as no
    // imaginary part.
    if (im != 0) WritePart(1, 1, &im, true, imag);
    return true;
  }
  if (!value.is_matrix()) return false;
  const engine::Matrix& m = value.matrix();
  if (m.rows == 0 || m.cols == 0) return false;
  if (!WritePart(m.rows, m.cols, m.re.data(), false, real)) return false;
  if (m.complex() && !WritePart(m.rows, m.cols, m.im.data(), false, imag)) {
    // Drops the real half already written, so a failure leaves both results empty.
    VariantClear(real);
    return false;
  }
  return true;
}

std::shared_ptr<engine::Engine> SharedEngine(const std::string& library_dir) {
  static std::mutex lock;
  // The weak reference lets the engine go with its last user; the next call then builds a new one.
  // While one is alive, library_dir is ignored.
  static std::weak_ptr<engine::Engine> shared;
  std::lock_guard<std::mutex> hold(lock);
  if (auto e = shared.lock()) return e;
  auto e = std::make_shared<engine::Engine>();
  for (const char* name : tabulon::kPluginNames) {
    std::filesystem::path p = std::filesystem::path(library_dir) / name;
    std::error_code ec;
    // A library that is missing or refuses to load leaves its functions
    // out; the worksheet's lines that call them fail with the evaluator's
    // own message.
    if (std::filesystem::exists(p, ec)) e->Load(p.string());
  }
  shared = e;
  return e;
}

// Members are initialised in the order the class declares them, so engine_ must be declared before
// sheet_, which is built from *engine_.
Sheet::Sheet(std::shared_ptr<engine::Engine> engine) : engine_(std::move(engine)), sheet_(*engine_) {}

bool Sheet::Open(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot read " + path;
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary mode, so a CRLF ending leaves its '\r' on the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (in.bad()) {
    if (why) *why = "cannot read " + path;
    return false;
  }
  // Replaced only after the whole file was read, so a failed Open keeps the previous lines.
  lines_ = std::move(lines);
  return true;
}

bool Sheet::Recalculate(std::string* why) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& l = lines_[i];
    size_t first = l.find_first_not_of(" \t");
    if (first == std::string::npos || l[first] == '#') continue;  // blank lines and notes
    tabulon::Outcome o = sheet_.Run(l);
    if (!o.ok()) {
      if (why) *why = "line " + std::to_string(i + 1) + ": " + o.failure->message;
      return false;
    }
  }
  return true;
}

}  // namespace sheetapp
