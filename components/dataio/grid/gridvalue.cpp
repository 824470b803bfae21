/*
 * Turns matrix elements into display text and builds changed copies of a matrix. FormatCell takes
 * the sign off each part and hands the magnitude to FormatNumber, which picks fixed or exponent
 * form from the decimal exponent. Growth, conversion to complex, insertion and deletion go through
 * Rebuild, which fills a new matrix by index maps and puts it into the caller's value as its last
 * step, so a failed rebuild leaves the old matrix in place. Deleting a sole row or column goes to
 * ZeroScalar instead.
 */
#include "components/dataio/grid/gridvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gui/window.h"

namespace grid {

namespace {

// Formats in two passes: the first writes the digit count into the format, so "%%.%dlf" with 2
// becomes "%.2lf", and the second applies that to x.
std::string Printf(const char* conv, int digits, double x) {
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, conv, digits);  // "%%.%dlf" or "%%.%dle"
  char buf[400];
  std::snprintf(buf, sizeof buf, fmt, x);
  return buf;
}

int ExponentOf(const std::string& sci) {
  size_t e = sci.find('e');
  return e == std::string::npos ? 0 : std::atoi(sci.c_str() + e + 1);
}

}  // namespace

std::string FormatNumber(double x, const NumberFormat& f, int* exponent) {
  *exponent = 0;
  // log10 of these has no floor an int can hold.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return "Inf";
  int p = f.precision < 0 ? 0 : f.precision, t = f.threshold;
  // With a tolerance of 5, 0.000001 has log10 -6, which is below -5, so it shows as zero.
  if (x != 0 && std::log10(x) < -f.zero_tolerance) x = 0;
  int e = x == 0 ? 0 : static_cast<int>(std::floor(std::log10(x)));
  int near = std::abs(e) - t;
  // 99999.7 with p = 2 and t = 5 has floor exponent 4 but prints as 1.00e+05. Taking 5 from the
  // printed text sends it to the exponent form.
  if (near >= -1 && near <= 1) e = ExponentOf(Printf("%%.%dle", p, x));  // rounding decides
  int k = 0;
  // Large numbers get fewer real decimals and k literal zeros: p = 10 and e = 8 give k = 3, so
  // seven decimals and "000". If k would cover all p decimals, it is dropped and they are printed
  // as they are.
  if (e > 0 && p + e >= 16) k = p + e - 15;
  if (k >= p) k = 0;
  if (-t < e && e < t) return Printf("%%.%dlf", p - k, x) + std::string(static_cast<size_t>(k), '0');
  std::string s = Printf("%%.%dle", p, x);
  *exponent = ExponentOf(s);
  return s.substr(0, s.find('e'));
}

std::string FormatCell(const CQVDataValue& v, LONG row, LONG column, const NumberFormat& f) {
  if (!v.IsValid() || row < 0 || column < 0 || row >= v.Rows() || column >= v.Columns()) return "";
  auto part = [&](double x) {
    int e = 0;
    // FormatNumber wants a magnitude, so the sign is left to the code below. e is 0 in fixed form
    // and then adds no suffix.
    std::string s = FormatNumber(std::fabs(x), f, &e);
    if (e) s += "e" + std::to_string(e);
    return s;
  };
  double re = 0;
  if (!v.GetAt(row, column, &re)) return "";
  // A negative element that shows as zero keeps its sign.
  std::string text = (re < 0 ? "-" : "") + part(re);
  if (v.IsComplex()) {
    double im = 0;
    if (!v.GetAtImag(row, column, &im)) return "";
    text += (im < 0 ? "-" : "+") + part(im) + "i";
  }
  return text;
}

LONG ScrollRange(LONG count, bool labels) { return count + (labels && count > 1 ? 1 : 0); }

LONG ScrollTo(int code, LONG pos, LONG line, LONG page, LONG range, LONG track) {
  // 64 bits keep pos + page from overflowing before the clamp.
  int64_t p = pos;
  switch (code) {
    case SB_LINEUP: p -= line; break;
    case SB_LINEDOWN: p += line; break;
    case SB_PAGEUP: p -= page; break;
    case SB_PAGEDOWN: p += page; break;
    case SB_THUMBTRACK: p = track; break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = range; break;
    default: return pos;
  }
  if (p < 0) p = 0;
  if (p > range) p = range;
  return static_cast<LONG>(p);
}

namespace {

// Copies the elements of `from` into a new value of rows x cols (complex
// when asked), element (r, c) of the old one going to (map_r(r), map_c(c))
// unless a map answers -1.
template <class MapR, class MapC>
bool Rebuild(CQVDataFactory& f, const CQVDataValue& from, LONG rows, LONG cols, bool complex, MapR map_r,
             MapC map_c, CQVDataValue& out) {
  // `out` may be the same object as `from`, so the copy is built apart from both. Cells that no
  // element maps to are not written, so their zeros come from the new matrix.
  CQVDataValue next;
  if (!(complex ? f.CreateComplexMatrix(next, rows, cols) : f.CreateRealMatrix(next, rows, cols))) return false;
  if (from.IsValid()) {
    LONG r0 = 0, c0 = 0;
    from.GetRowCol(r0, c0);
    bool im = from.IsComplex() && complex;
    std::vector<double> rowbuf(static_cast<size_t>(c0)), imbuf(static_cast<size_t>(c0));
    for (LONG r = 0; r < r0; ++r) {
      LONG nr = map_r(r);
      if (nr < 0) continue;
      if (!from.GetAt(r, 0, rowbuf.data(), c0)) return false;
      if (im && !from.GetAtImag(r, 0, imbuf.data(), c0)) return false;
      for (LONG c = 0; c < c0; ++c) {
        LONG nc = map_c(c);
        if (nc < 0) continue;
        if (!next.SetAt(nr, nc, &rowbuf[static_cast<size_t>(c)])) return false;
        if (im && !next.SetAtImag(nr, nc, &imbuf[static_cast<size_t>(c)])) return false;
      }
    }
  }
  out.Attach(next.Detach());
  return true;
}

LONG Same(LONG i) { return i; }

}  // namespace

bool SetCellText(CQVDataFactory& f, CQVDataValue& v, const std::string& text, LONG row, LONG column,
                 bool* converted) {
  if (converted) *converted = false;
  if (row < 0 || column < 0) return false;
  auto n = ParseQVNumber(text);
  if (!n) return false;
  LONG rows = 0, cols = 0;
  v.GetRowCol(rows, cols);
  bool was_complex = v.IsComplex();
  bool convert = n->complex && !was_complex;
  if (!v.IsValid() || row >= rows || column >= cols || convert) {
    // Widened before 1 is added, so that row INT32_MAX does not wrap. "7" at row 5 of a 2 x 2
    // value asks for 6 x 2.
    int64_t nr = std::max<int64_t>(rows, int64_t{row} + 1), nc = std::max<int64_t>(cols, int64_t{column} + 1);
    if (nr > INT32_MAX || nc > INT32_MAX || nr * nc > INT32_MAX) return false;
    if (!Rebuild(f, v, static_cast<LONG>(nr), static_cast<LONG>(nc), n->complex || was_complex, Same, Same, v))
      return false;
  }
  if (!v.SetAt(row, column, &n->re)) return false;
  // A real number has im 0, which clears the element's old imaginary part.
  if (v.IsComplex() && !v.SetAtImag(row, column, &n->im)) return false;
  if (converted) *converted = convert;
  return true;
}

namespace {
bool Shape(const CQVDataValue& v, LONG* rows, LONG* cols) {
  if (!v.IsValid()) return false;
  v.GetRowCol(*rows, *cols);
  return *rows > 0 && *cols > 0;
}
// The result is real even when v was complex.
bool ZeroScalar(CQVDataFactory& f, CQVDataValue& v) {
  CQVDataValue z;
  if (!f.CreateRealMatrix(z, 1, 1)) return false;
  v.Attach(z.Detach());
  return true;
}
}  // namespace

bool InsertRow(CQVDataFactory& f, CQVDataValue& v, LONG index) {
  LONG rows, cols;
  // index == rows is refused, so a row cannot be appended this way.
  if (!Shape(v, &rows, &cols) || index < 0 || index >= rows || rows == INT32_MAX) return false;
  // With index 1, rows 0, 1, 2 go to 0, 2, 3 and row 1 stays unwritten.
  return Rebuild(f, v, rows + 1, cols, v.IsComplex(), [&](LONG r) { return r < index ? r : r + 1; }, Same, v);
}
bool InsertColumn(CQVDataFactory& f, CQVDataValue& v, LONG index) {
  LONG rows, cols;
  if (!Shape(v, &rows, &cols) || index < 0 || index >= cols || cols == INT32_MAX) return false;
  return Rebuild(f, v, rows, cols + 1, v.IsComplex(), Same, [&](LONG c) { return c < index ? c : c + 1; }, v);
}
bool DeleteRow(CQVDataFactory& f, CQVDataValue& v, LONG index) {
  LONG rows, cols;
  if (!Shape(v, &rows, &cols) || index < 0 || index >= rows) return false;
  if (rows == 1) return ZeroScalar(f, v);
  // With index 1 of three rows, row 0 stays, row 1 maps to -1 and is skipped, and row 2 moves to
  // 1.
  return Rebuild(f, v, rows - 1, cols, v.IsComplex(),
                 [&](LONG r) { return r == index ? -1 : (r < index ? r : r - 1); }, Same, v);
}
bool DeleteColumn(CQVDataFactory& f, CQVDataValue& v, LONG index) {
  LONG rows, cols;
  if (!Shape(v, &rows, &cols) || index < 0 || index >= cols) return false;
  if (cols == 1) return ZeroScalar(f, v);
  return Rebuild(f, v, rows, cols - 1, v.IsComplex(), Same,
                 [&](LONG c) { return c == index ? -1 : (c < index ? c : c - 1); }, v);
}

}  // namespace grid
