// CQVDataValue and CQVDataFactory over QVDATA's values.
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>
#include <algorithm>

#include "hosts/framework/qvfc.h"
#include "platform/com/com.h"
#include "platform/gui/controls.h"

namespace {

// Matrices are held as counted IQVDataType objects whose numbers lie column by column, and are
// copied between them and buffers, VARIANTs, clipboard text, streams and archives. Accessors first
// ask ShapeOf for the type and size, then lock a part for the length of the copy. The factory
// needs a successful Init before it can make values; its creators fill a new value and attach it
// to the caller's at the end, so a failure leaves the caller's value as it was. Pasted text passes
// both ParseQVNumber, which is lenient, and IsNumberText, which is strict.
struct Shape {
  LONG type = kQVTypeEmpty;
  LONG rows = 0, cols = 0;
};

// Any failure, a null value or more than two dimensions gives the same empty shape of 0 by 0, so
// callers need no separate error path.
Shape ShapeOf(IQVDataType* v) {
  Shape s;
  if (!v || FAILED(v->GetType(&s.type)) || s.type == kQVTypeEmpty) return Shape{};
  LONG dims = 0;
  QVBound b[2] = {{0, 0}, {0, 0}};
  if (FAILED(v->GetDims(&dims)) || dims < 1 || dims > 2 || FAILED(v->GetBounds(b))) return Shape{};
  // Dimension 0 counts columns and dimension 1 rows, with inclusive bounds: 0..3 and 0..1 give 4
  // columns and 2 rows. A value of one dimension is a single row.
  s.cols = b[0].upper - b[0].lower + 1;
  s.rows = dims == 2 ? b[1].upper - b[1].lower + 1 : 1;
  return s;
}

// The caller must release the result. Null means there is no value or it offers no imaginary part.
IQVComplexData* ImagOf(IQVDataType* v) {
  IQVComplexData* c = nullptr;
  if (v && SUCCEEDED(v->QueryInterface(IID_IQVComplexData, reinterpret_cast<void**>(&c)))) return c;
  return nullptr;
}

// A part held for the length of one copy.
class PartLock {
 public:
  // A failed lock shows as a null data(), which users test before touching the numbers. v must not
  // be null and must outlive the lock, because no reference is taken on it.
  PartLock(IQVDataType* v, bool imag) : v_(v) {
    if (!imag) {
      if (FAILED(v->AccessData(&data_))) data_ = nullptr;
    } else if ((c_ = ImagOf(v))) {
      if (FAILED(c_->AccessImagData(&data_))) data_ = nullptr;
    }
  }
  ~PartLock() {
    if (c_) {
      // Unlocks just what was locked: the interface may have been obtained although its access
      // failed, and then it is released without an unaccess.
      if (data_) c_->UnaccessImagData();
      c_->Release();
    } else if (data_) {
      v_->UnaccessData();
    }
  }
  double* data() const { return data_; }

 private:
  IQVDataType* v_;
  IQVComplexData* c_ = nullptr;
  double* data_ = nullptr;
};

}  // namespace

// ---- CQVDataValue ----

BOOL CQVDataValue::IsComplex() const { return ShapeOf(m_pData).type == kQVTypeComplex; }
LONG CQVDataValue::Rows() const { return ShapeOf(m_pData).rows; }
LONG CQVDataValue::Columns() const { return ShapeOf(m_pData).cols; }
void CQVDataValue::GetRowCol(LONG& rows, LONG& columns) const {
  Shape s = ShapeOf(m_pData);
  rows = s.rows;
  columns = s.cols;
}
BOOL CQVDataValue::IsScalar() const {
  Shape s = ShapeOf(m_pData);
  // An empty value has 0 rows and columns and so is no scalar.
  return s.rows == 1 && s.cols == 1;
}
BOOL CQVDataValue::IsVector() const {
  Shape s = ShapeOf(m_pData);
  // A 1 by 1 value counts as a vector too.
  return s.type != kQVTypeEmpty && (s.rows == 1 || s.cols == 1);
}

// Whether n elements from (row, column) rightwards lie in the matrix. With 5 columns, column 3 and
// n 2 reach 5 and pass; n 3 does not. The sum is taken in 64 bits so that a huge n cannot wrap
// round.
BOOL CQVDataValue::Span(LONG row, LONG column, LONG n) const {
  Shape s = ShapeOf(m_pData);
  return s.type != kQVTypeEmpty && n >= 0 && row >= 0 && column >= 0 && row < s.rows &&
         int64_t{column} + n <= s.cols;
}

// The shared copy loop for the four accessors below, which must have checked the range with Span.
// Neighbours in a row lie one column's length apart: in a matrix of 3 rows, element (1, 2) is at 1
// + 2 * 3 = 7.
static BOOL CopyAlongRow(IQVDataType* v, bool imag, LONG row, LONG column, double* buf, LONG n,
                         bool store) {
  LONG rows = ShapeOf(v).rows;
  PartLock part(v, imag);
  if (!part.data()) return FALSE;
  for (LONG k = 0; k < n; ++k) {
    double& e = part.data()[row + int64_t{column + k} * rows];
    if (store)
      e = buf[k];
    else
      buf[k] = e;
  }
  return TRUE;
}

BOOL CQVDataValue::GetAt(LONG row, LONG column, double* out, LONG n) const {
  if (!out || !Span(row, column, n)) return FALSE;
  return CopyAlongRow(m_pData, false, row, column, out, n, false);
}
BOOL CQVDataValue::GetAtImag(LONG row, LONG column, double* out, LONG n) const {
  // IsComplex comes before the range test because a real value has no imaginary part to lock.
  if (!out || !IsComplex() || !Span(row, column, n)) return FALSE;
  return CopyAlongRow(m_pData, true, row, column, out, n, false);
}
BOOL CQVDataValue::SetAt(LONG row, LONG column, const double* in, LONG n) {
  if (!in || !Span(row, column, n)) return FALSE;
  // The const_cast lets one helper serve both directions; with store set, it reads buf and does
  // not write to it.
  return CopyAlongRow(m_pData, false, row, column, const_cast<double*>(in), n, true);
}
BOOL CQVDataValue::SetAtImag(LONG row, LONG column, const double* in, LONG n) {
  if (!in || !IsComplex() || !Span(row, column, n)) return FALSE;
  return CopyAlongRow(m_pData, true, row, column, const_cast<double*>(in), n, true);
}

// Each non-null result must be matched by one Unlock. The pointer addresses the numbers
// themselves, column by column.
double* CQVDataValue::Lock() {
  double* d = nullptr;
  if (!m_pData || FAILED(m_pData->AccessData(&d))) return nullptr;
  return d;
}
void CQVDataValue::Unlock() {
  if (m_pData) m_pData->UnaccessData();
}
double* CQVDataValue::LockImaginary() {
  IQVComplexData* c = ImagOf(m_pData);
  if (!c) return nullptr;
  double* d = nullptr;
  if (FAILED(c->AccessImagData(&d))) d = nullptr;
  // The interface is released while the part stays locked; the reference in m_pData keeps the
  // object alive until UnlockImaginary asks for the interface again.
  c->Release();
  return d;
}
void CQVDataValue::UnlockImaginary() {
  if (IQVComplexData* c = ImagOf(m_pData)) {
    c->UnaccessImagData();
    c->Release();
  }
}

// A 1 by 1 part becomes a plain VT_R8, anything larger a two-dimensional array with zero lower
// bounds. The VARIANT is initialised without being cleared, so whatever it held before is not
// freed.
static BOOL PartToVariant(IQVDataType* v, bool imag, const Shape& s, VARIANT* out) {
  VariantInit(out);
  PartLock part(v, imag);
  if (!part.data()) return FALSE;
  if (s.rows == 1 && s.cols == 1) {
    out->vt = VT_R8;
    out->dblVal = part.data()[0];
    return TRUE;
  }
  SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(s.rows), 0}, {static_cast<ULONG>(s.cols), 0}};
  SAFEARRAY* sa = SafeArrayCreate(VT_R8, 2, b);
  if (!sa) return FALSE;
  for (LONG c = 0; c < s.cols; ++c)
    for (LONG r = 0; r < s.rows; ++r) {
      LONG idx[2] = {r, c};
      SafeArrayPutElement(sa, idx, &part.data()[r + int64_t{c} * s.rows]);
    }
  out->vt = VT_ARRAY | VT_R8;
  out->parray = sa;
  return TRUE;
}

// For a real value imag is not touched at all, so the caller should have initialised it.
BOOL CQVDataValue::CopyToVariant(VARIANT* real, VARIANT* imag) const {
  if (!real) return FALSE;
  Shape s = ShapeOf(m_pData);
  if (s.type == kQVTypeEmpty) return FALSE;
  if (!PartToVariant(m_pData, false, s, real)) return FALSE;
  if (imag && s.type == kQVTypeComplex && !PartToVariant(m_pData, true, s, imag)) {
    // Both parts or neither: the finished real part is freed when the imaginary one fails.
    VariantClear(real);
    return FALSE;
  }
  return TRUE;
}

static std::string NumberText(double x) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// Writes rows as lines and columns as tab-separated cells, the form CreateFromText reads back. A
// complex row looks like "1.5+2i", a tab, "3-4i".
BOOL CQVDataValue::CopyToData() const {
  Shape s = ShapeOf(m_pData);
  if (s.type == kQVTypeEmpty) return FALSE;
  std::string text;
  {
    // The block releases the locks before the clipboard is touched. The imaginary lock is optional
    // because a real value has none to take.
    PartLock re(m_pData, false);
    std::optional<PartLock> im;
    if (s.type == kQVTypeComplex) im.emplace(m_pData, true);
    if (!re.data() || (im && !im->data())) return FALSE;
    for (LONG r = 0; r < s.rows; ++r) {
      for (LONG c = 0; c < s.cols; ++c) {
        int64_t i = r + int64_t{c} * s.rows;
        if (c) text += '\t';
        text += NumberText(re.data()[i]);
        if (im) {
          double y = im->data()[i];
          // The sign is written separately and the size without it, so a positive part also gets
          // the "+" that joins the two numbers.
          text += (y < 0 ? "-" : "+") + NumberText(std::fabs(y)) + "i";
        }
      }
      text += "\r\n";
    }
  }
  return parvane::gui::SetClipboardText(text) ? TRUE : FALSE;
}

IQVDataType* CQVDataValue::Clone() const {
  IQVDataType* copy = nullptr;
  if (!m_pData || FAILED(m_pData->Clone(&copy))) return nullptr;
  return copy;
}
BOOL CQVDataValue::Clone(CQVDataValue& out) const {
  IQVDataType* copy = Clone();
  if (!copy) return FALSE;
  out.Attach(copy);
  return TRUE;
}

// Takes over the caller's reference without adding one and releases the value held before.
// Attaching the pointer already held does nothing, as Destroy would release the object being kept.
void CQVDataValue::Attach(IQVDataType* adopt) {
  if (adopt == m_pData) return;
  Destroy();
  m_pData = adopt;
}
// The caller now owns the reference; the wrapper is left empty.
IQVDataType* CQVDataValue::Detach() { return std::exchange(m_pData, nullptr); }
void CQVDataValue::Destroy() {
  if (IQVDataType* v = std::exchange(m_pData, nullptr)) v->Release();
}

HRESULT CQVDataValue::Save(IStream* stream) const {
  if (!stream) return E_POINTER;
  Shape s = ShapeOf(m_pData);
  // The leading byte tells Load what to create: 0 for no value, 1 for a real matrix, 3 for a
  // complex one. After 0 nothing follows.
  unsigned char flag = m_pData ? static_cast<unsigned char>(s.type == kQVTypeComplex ? 3 : 1) : 0;
  HRESULT hr = parvane::com::WriteExact(stream, &flag, 1);
  if (FAILED(hr) || !flag) return hr;
  parvane::com::ComPtr<IPersistStream> ps;
  if (FAILED(m_pData->QueryInterface(IID_IPersistStream, ps.OutVoid()))) return E_NOINTERFACE;
  return ps->Save(stream, FALSE);
}

// Reads what Save wrote. A flag of 0 empties this value; one that is not 0, 1 or 3 fails before
// anything is created.
HRESULT CQVDataValue::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  unsigned char flag = 0;
  HRESULT hr = parvane::com::ReadExact(stream, &flag, 1);
  if (FAILED(hr)) return hr;
  if (flag == 0) {
    Destroy();
    return S_OK;
  }
  if (flag != 1 && flag != 3) return E_FAIL;
  IQVDataType* v = nullptr;
  hr = CoCreateInstance(flag == 3 ? CLSID_ComplexMatrix : CLSID_RealMatrix, nullptr, CLSCTX_INPROC_SERVER,
                        IID_IQVDataType, reinterpret_cast<void**>(&v));
  if (FAILED(hr)) return hr;
  parvane::com::ComPtr<IPersistStream> ps;
  if (FAILED(v->QueryInterface(IID_IPersistStream, ps.OutVoid())) || FAILED(hr = ps->Load(stream))) {
    v->Release();
    // hr still holds the success of the creation when the object lacks IPersistStream, so that
    // case needs an error code of its own.
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  Attach(v);  // the old value is replaced only once the new one loaded
  return S_OK;
}

// The value is stored as a byte count and then the bytes of Save, collected in a memory stream
// first because the count must precede them. Failures of Save and Load become archive exceptions.
void CQVDataValue::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    parvane::com::ComPtr<IStream> s;
    std::vector<unsigned char> bytes;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, s.Out())) || FAILED(Save(s.get())) ||
        FAILED(parvane::com::MemoryStreamBytes(s.get(), &bytes)) || bytes.size() > UINT32_MAX)
      throw CArchiveException(CArchiveException::genericException, "the value cannot be stored");
    ar << static_cast<DWORD>(bytes.size());
    ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return;
  }
  DWORD n = 0;
  ar >> n;
  // Read as the bytes arrive, so that a lying count allocates no more
  // than the archive holds.
  std::vector<unsigned char> bytes;
  constexpr DWORD kChunk = 1u << 20;
  for (DWORD done = 0; done < n;) {
    // The last piece is the remainder: a count of 2.5 MB is read as 1, 1 and 0.5 MB. ReadExact is
    // asked for each piece before the buffer grows further.
    DWORD now = std::min(kChunk, n - done);
    bytes.resize(size_t{done} + now);
    ar.ReadExact(bytes.data() + done, now);
    done += now;
  }
  parvane::com::ComPtr<IStream> s;
  if (FAILED(parvane::com::CreateMemoryStream(bytes.data(), bytes.size(), s.Out())) || FAILED(Load(s.get())))
    throw CArchiveException(CArchiveException::genericException, "the value cannot be read");
}

// ---- CQVDataFactory ----

CQVDataFactory::~CQVDataFactory() {
  if (m_real) m_real->Release();
  if (m_complex) m_complex->Release();
}

// May be called again: a class object already held is kept, and a missing one is asked for anew.
// TRUE needs both, yet one that was obtained stays usable by Make after a FALSE.
BOOL CQVDataFactory::Init() {
  if (m_real && m_complex) return TRUE;
  if (!m_real && FAILED(CoGetClassObject(CLSID_RealMatrix, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&m_real))))
    m_real = nullptr;
  if (!m_complex && FAILED(CoGetClassObject(CLSID_ComplexMatrix, CLSCTX_INPROC_SERVER, nullptr,
                                            IID_IClassFactory, reinterpret_cast<void**>(&m_complex))))
    m_complex = nullptr;
  return m_real && m_complex;
}

BOOL CQVDataFactory::Make(bool complex, LONG rows, LONG columns, CQVDataValue& out) {
  IClassFactory* f = complex ? m_complex : m_real;
  // The class object is null until Init has obtained it; an empty matrix is not made.
  if (!f || rows < 1 || columns < 1) return FALSE;
  IQVDataType* v = nullptr;
  if (FAILED(f->CreateInstance(nullptr, IID_IQVDataType, reinterpret_cast<void**>(&v)))) return FALSE;
  IQVDataAlloc* a = nullptr;
  HRESULT hr = v->QueryInterface(IID_IQVDataAlloc, reinterpret_cast<void**>(&a));
  if (SUCCEEDED(hr)) {
    hr = a->Resize(rows, columns);
    a->Release();
  }
  if (FAILED(hr)) {
    v->Release();
    return FALSE;
  }
  // The new value reaches out after the resize has succeeded; until then each failure releases it
  // here.
  out.Attach(v);
  return TRUE;
}

BOOL CQVDataFactory::CreateScalar(CQVDataValue& out, double value) {
  CQVDataValue v;
  if (!Make(false, 1, 1, v) || !v.SetAt(0, 0, &value)) return FALSE;
  // Detach empties the local value, so its reference moves to out instead of being released with
  // v.
  out.Attach(v.Detach());
  return TRUE;
}
BOOL CQVDataFactory::CreateScalar(CQVDataValue& out, double real, double imag) {
  CQVDataValue v;
  if (!Make(true, 1, 1, v) || !v.SetAt(0, 0, &real) || !v.SetAtImag(0, 0, &imag)) return FALSE;
  out.Attach(v.Detach());
  return TRUE;
}
BOOL CQVDataFactory::CreateRealMatrix(CQVDataValue& out, LONG rows, LONG columns) {
  return Make(false, rows, columns, out);
}
BOOL CQVDataFactory::CreateComplexMatrix(CQVDataValue& out, LONG rows, LONG columns) {
  return Make(true, rows, columns, out);
}

namespace {
// A VARIANT's numbers as rows x columns, column by column.
bool VariantNumbers(const VARIANT& v, LONG* rows, LONG* cols, std::vector<double>* out) {
  // A single value is converted to a double, so an integer or a text that reads as a number is
  // accepted as a 1 by 1 matrix.
  if (!(v.vt & VT_ARRAY)) {
    VARIANT d;
    VariantInit(&d);
    if (FAILED(VariantChangeType(&d, &v, 0, VT_R8))) return false;
    *rows = *cols = 1;
    out->assign(1, d.dblVal);
    return true;
  }
  SAFEARRAY* sa = v.parray;
  if (!sa) return false;
  UINT dims = SafeArrayGetDim(sa);
  if (dims < 1 || dims > 2) return false;
  LONG lo[2] = {0, 0}, hi[2] = {0, 0};
  for (UINT d = 0; d < dims; ++d)
    if (FAILED(SafeArrayGetLBound(sa, d + 1, &lo[d])) || FAILED(SafeArrayGetUBound(sa, d + 1, &hi[d])))
      return false;
  // The first array dimension is the rows, the second the columns, both with inclusive bounds:
  // 1..3 by 1..2 is 3 by 2. An array of one dimension becomes a single column, unlike a
  // one-dimensional value in ShapeOf, which is a row.
  int64_t r = int64_t{hi[0]} - lo[0] + 1, c = dims == 2 ? int64_t{hi[1]} - lo[1] + 1 : 1;
  if (r < 1 || c < 1 || r * c > INT32_MAX) return false;
  VARTYPE vt = 0;
  if (FAILED(SafeArrayGetVartype(sa, &vt))) return false;
  out->resize(static_cast<size_t>(r * c));
  for (int64_t j = 0; j < c; ++j)
    for (int64_t i = 0; i < r; ++i) {
      // Indices start from the array's own lower bounds, which need not be 0.
      LONG idx[2] = {static_cast<LONG>(lo[0] + i), static_cast<LONG>(lo[1] + j)};
      VARIANT e, d;
      VariantInit(&e);
      VariantInit(&d);
      if (vt == VT_VARIANT) {
        // The element comes out as a copy that may own a string or an object, hence the
        // VariantClear after the conversion. The typed branches fetch straight into the matching
        // member instead.
        if (FAILED(SafeArrayGetElement(sa, idx, &e))) return false;
      } else if (vt == VT_R8) {
        e.vt = VT_R8;
        if (FAILED(SafeArrayGetElement(sa, idx, &e.dblVal))) return false;
      } else if (vt == VT_I4) {
        e.vt = VT_I4;
        if (FAILED(SafeArrayGetElement(sa, idx, &e.lVal))) return false;
      } else {
        return false;
      }
      HRESULT hr = VariantChangeType(&d, &e, 0, VT_R8);
      VariantClear(&e);
      if (FAILED(hr)) return false;
      (*out)[static_cast<size_t>(i + j * r)] = d.dblVal;
    }
  *rows = static_cast<LONG>(r);
  *cols = static_cast<LONG>(c);
  return true;
}
}  // namespace

// With imag given, the result is complex even if its numbers are all zero, and both parts must
// have the same rows and columns.
BOOL CQVDataFactory::CreateFromVariant(CQVDataValue& out, const VARIANT& real, const VARIANT* imag) {
  LONG r = 0, c = 0, ri = 0, ci = 0;
  std::vector<double> re, im;
  if (!VariantNumbers(real, &r, &c, &re)) return FALSE;
  if (imag && (!VariantNumbers(*imag, &ri, &ci, &im) || ri != r || ci != c)) return FALSE;
  CQVDataValue v;
  if (!Make(imag != nullptr, r, c, v)) return FALSE;
  double* d = v.Lock();
  if (!d) return FALSE;
  // The vector can be copied in one block because VariantNumbers lays it out column by column, as
  // the value does.
  std::memcpy(d, re.data(), re.size() * sizeof(double));
  v.Unlock();
  if (imag) {
    double* di = v.LockImaginary();
    if (!di) return FALSE;
    std::memcpy(di, im.data(), im.size() * sizeof(double));
    v.UnlockImaginary();
  }
  out.Attach(v.Detach());
  return TRUE;
}

BOOL CQVDataFactory::IsDataAvailable() { return IsClipboardFormatAvailable(CF_TEXT); }

BOOL CQVDataFactory::CreateFromData(CQVDataValue& out) {
  if (!IsDataAvailable()) return FALSE;
  return CreateFromText(out, parvane::gui::ClipboardText());
}

namespace {
bool IsNumberText(std::string_view s);
}  // namespace

// Lines are rows; spaces, tabs, commas and carriage returns separate cells. Runs of separators
// count as one, so "1,,2" has two cells, and "1,5" is two numbers rather than a decimal comma.
BOOL CQVDataFactory::CreateFromText(CQVDataValue& out, const std::string& text) {
  std::vector<std::vector<QVNumber>> rows;
  std::istringstream lines(text);
  std::string line;
  size_t cols = 0;
  bool complex = false;
  while (std::getline(lines, line)) {
    std::vector<QVNumber> row;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::strchr(" \t,\r", line[i])) ++i;
      size_t j = i;
      while (j < line.size() && !std::strchr(" \t,\r", line[j])) ++j;
      if (j > i) {
        std::string cell = line.substr(i, j - i);
        auto n = ParseQVNumber(cell);
        // Data that is not a table of decimal numbers is not taken as one
        // (hex, "nan" and "inf" would otherwise paste as 0).
        if (!n || !IsNumberText(cell)) return FALSE;
        // One complex cell makes the whole matrix complex; the real cells then get the imaginary
        // part 0 they were parsed with.
        complex |= n->complex;
        row.push_back(*n);
      }
      i = j;
    }
    // Blank lines are skipped, including the end of text that closes with a line break. They do
    // not count as rows of another length.
    if (row.empty()) continue;
    // cols is 0 until the first row with cells has set the width; later rows must match it.
    if (cols && row.size() != cols) return FALSE;
    cols = row.size();
    rows.push_back(std::move(row));
  }
  if (rows.empty() || rows.size() > INT32_MAX || cols > INT32_MAX) return FALSE;
  CQVDataValue v;
  LONG nr = static_cast<LONG>(rows.size()), nc = static_cast<LONG>(cols);
  if (!Make(complex, nr, nc, v)) return FALSE;
  for (LONG r = 0; r < nr; ++r)
    for (LONG c = 0; c < nc; ++c) {
      if (!v.SetAt(r, c, &rows[r][c].re)) return FALSE;
      if (complex && !v.SetAtImag(r, c, &rows[r][c].im)) return FALSE;
    }
  out.Attach(v.Detach());
  return TRUE;
}

// ---- number text ----

namespace {
// The longest decimal number at the start of s (optional sign, digits, a
// point, digits, an exponent); its length, 0 when none.
size_t DecimalPrefix(std::string_view s) {
  // The result is a length rather than a value, so callers can see what follows the number: "3+4i"
  // gives 1 and "2.5e3x" gives 5.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // A sign or a point alone is no number, while "5." and ".5" are, since digits on either side of
  // the point count.
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    size_t e = k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    // The exponent is taken if it has digits; in "2e" or "2e+" the number ends before the e and
    // the length is 1.
    if (k > e) i = k;
  }
  return i;
}

// Whether all of s is one number of the text form: "2.5", "-1e3", "3+4i",
// "3-i", "4i", "i", "-i".
bool IsNumberText(std::string_view s) {
  size_t n = DecimalPrefix(s);
  // Covers plain real numbers and also the empty text, which is refused here, so that s.back()
  // below has a character to read.
  if (n == s.size()) return n > 0;
  if (s.back() != 'i') return false;
  // What lies between the first number and the closing i. For "3+4i" it is "+4", which must itself
  // be a whole signed number; for "4i" it is empty.
  std::string_view between = s.substr(n, s.size() - n - 1);
  if (between.empty()) return true;
  if (n == 0 || (between[0] != '+' && between[0] != '-')) return false;
  return between.size() == 1 || DecimalPrefix(between) == between.size();
}

std::string_view SkipSpace(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

// The standard conversion's reading of a decimal prefix; text that is no
// number gives 0; nullopt when the number overflows a double.
std::optional<double> ToNumber(std::string_view s) {
  s = SkipSpace(s);
  // Text after the prefix is ignored: "12abc" reads as 12. Callers that must refuse such text
  // check it with IsNumberText.
  size_t n = DecimalPrefix(s);
  if (!n) return 0.0;
  std::string_view num = s.substr(0, n);
  bool neg = num.front() == '-';
  // from_chars takes no plus sign, so the sign is cut off here and a minus is applied again at the
  // end.
  if (num.front() == '+' || neg) num.remove_prefix(1);
  double x = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), x);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0; overflow has no value a grid can show.
    if (std::isinf(std::strtod(std::string(num).c_str(), nullptr))) return std::nullopt;
    x = 0;
  }
  return neg ? -x : x;
}
}  // namespace

// Reads "3+4i" as the real prefix 3 and the rest "+4i", of which ToNumber takes 4 and ignores the
// i. Text without an imaginary part gets 0 there. Nullopt means that one of the parts overflows;
// malformed text is not reported.
std::optional<QVNumber> ParseComplexText(const std::string& text) {
  QVNumber out;
  out.complex = true;
  std::string_view s = SkipSpace(text);
  // The real part: one sign, digits, point, digits, exponent.
  size_t n = DecimalPrefix(s);
  std::string_view imag;
  // An i straight after the first number shows that number to be the imaginary part: in "4i" the
  // prefix ends at the i, so re stays 0 and the whole text is read as imaginary.
  if (n < s.size() && s[n] == 'i') {
    // Nothing but an imaginary part ("4i", "-i", "i").
    imag = s;
  } else {
    auto re = ToNumber(s.substr(0, n));
    if (!re) return std::nullopt;
    out.re = *re;
    imag = s.substr(n);
  }
  // The imaginary text: "i" or "+i" is 1, "-i" is -1, anything else a number.
  imag = SkipSpace(imag);
  while (!imag.empty() && std::isspace(static_cast<unsigned char>(imag.back()))) imag.remove_suffix(1);
  if (imag == "i" || imag == "+i") {
    out.im = 1;
  } else if (imag == "-i") {
    out.im = -1;
  } else {
    auto im = ToNumber(imag);
    if (!im) return std::nullopt;
    out.im = *im;
  }
  return out;
}

std::optional<QVNumber> ParseQVNumber(const std::string& text) {
  // Any i in the text selects the complex reading, even in a word such as "inf", which is why
  // CreateFromText tests the cell's form as well.
  if (text.find('i') != std::string::npos) return ParseComplexText(text);
  QVNumber out;
  auto x = ToNumber(text);
  if (!x) return std::nullopt;
  out.re = *x;
  return out;
}
