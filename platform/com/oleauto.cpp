/*
 * Implements the Automation value types: counted strings, arrays that remember their element type,
 * and variants with copying and conversion. They depend on one another: an array may hold variants
 * and a variant may own an array, so SafeArrayCopy and VariantCopy recurse into each other, as do
 * SafeArrayDestroy and VariantClear. A copy gets its own strings and arrays but shares an
 * interface through AddRef. Where a copy replaces a held value, the copy is made before the old
 * value is released. VariantChangeType first follows references with VariantCopyInd, then hands
 * the plain value to Convert.
 */
#include "platform/com/oleauto.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/com.h"

// ---- BSTR ---------------------------------------------------------------
// Layout: a 32-bit byte count, then the characters, then a NUL character.
// The count sits in the 4 bytes before the pointer handed out.

namespace {

// Allocation, freeing and the length functions must agree on this distance; the pointer a caller
// holds is not the one malloc returned.
constexpr size_t kPrefix = 4;

// Common allocator of the string functions; the length is in bytes and may be odd. Null data gives
// zeroed contents, and zero bytes still give a non-null, empty string.
BSTR AllocBytes(const void* data, size_t bytes) {
  // Keeps the total with prefix and terminator well inside 32 bits, so the stored count cannot be
  // truncated.
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // Two bytes hold the NUL character and one more covers odd lengths. With 3 data bytes the zeros
  // fall on bytes 3 to 5, so the aligned character at bytes 4 and 5 is a whole NUL.
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + 2 + 1));
  if (!block) return nullptr;
  uint32_t n = static_cast<uint32_t>(bytes);
  std::memcpy(block, &n, 4);
  if (data)
    std::memcpy(block + kPrefix, data, bytes);
  else
    std::memset(block + kPrefix, 0, bytes);
  std::memset(block + kPrefix + bytes, 0, 3);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

size_t Length(LPCOLESTR s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

// Stops at the first NUL, so text with embedded NULs has to go through SysAllocStringLen.
BSTR SysAllocString(LPCOLESTR text) {
  if (!text) return nullptr;
  return AllocBytes(text, Length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Checked in characters before doubling: the largest length accepted gives 0x7FFFFFE0 bytes,
  // just under the limit in AllocBytes.
  if (length > 0x3FFFFFF0u) return nullptr;
  return AllocBytes(text, size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return AllocBytes(bytes, length); }

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

// Reads the stored count instead of scanning, so embedded NULs are counted and the terminator is
// not. The pointer must come from the allocators above, since the count is read from in front of
// it.
UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t n = 0;
  std::memcpy(&n, reinterpret_cast<unsigned char*>(bstr) - kPrefix, 4);
  return n;
}

// An odd byte count rounds down: 5 bytes are 2 characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
  if (!bstr) return FALSE;
  BSTR fresh = SysAllocStringLen(text, length);  // copy first: text may lie in *bstr
  // On failure the old string is still in place and still owned by the caller.
  if (!fresh) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

BOOL SysReAllocString(BSTR* bstr, LPCOLESTR text) {
  if (!bstr) return FALSE;
  // Null text is a request for the null string, not an allocation failure, hence TRUE.
  if (!text) {
    SysFreeString(*bstr);
    *bstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(bstr, text, static_cast<UINT>(Length(text)));
}

namespace parvane::com {
BSTR BstrFromUtf8(std::string_view text) {
  std::u16string w = Utf16(text);
  // The length is passed along, so NULs inside the text survive, and empty text gives an empty
  // string rather than null.
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}
std::string Utf8FromBstr(BSTR bstr) {
  if (!bstr) return {};
  return Utf8(std::u16string_view(bstr, SysStringLen(bstr)));
}
}  // namespace parvane::com

// ---- SAFEARRAY ------------------------------------------------------------
// The element type is kept in a header in front of the descriptor.

namespace {

// Lies directly before the SAFEARRAY in the same block. The padding makes it 16 bytes, so the
// descriptor behind it keeps the alignment malloc provides.
struct ArrayHeader {
  VARTYPE vt;
  uint16_t pad[7];
};
static_assert(sizeof(ArrayHeader) == 16);

// Doubles as the test for supported types: 0 means the type can be neither an array element nor
// the target of a plain by-reference read. Flag bits such as VT_ARRAY also end up there.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Valid only for descriptors made by SafeArrayCreate; others have no header in front.
ArrayHeader* HeaderOf(SAFEARRAY* psa) {
  return reinterpret_cast<ArrayHeader*>(reinterpret_cast<unsigned char*>(psa) - sizeof(ArrayHeader));
}

// Total number of elements, 0 as soon as one dimension is empty. The product cannot overflow
// because SafeArrayCreate checked the same one.
uint64_t Count(SAFEARRAY* psa) {
  uint64_t n = 1;
  for (UINT i = 0; i < psa->cDims; ++i) n *= psa->rgsabound[i].cElements;
  return n;
}

// Releases what the elements own, choosing by the feature flags set at creation. Slots are emptied
// as they are released, so a second pass finds nothing to free. Plain numbers need no work.
void ClearElements(SAFEARRAY* psa) {
  uint64_t n = Count(psa);
  if (psa->fFeatures & FADF_BSTR) {
    auto* p = static_cast<BSTR*>(psa->pvData);
    for (uint64_t i = 0; i < n; ++i) SysFreeString(std::exchange(p[i], nullptr));
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* p = static_cast<IUnknown**>(psa->pvData);
    for (uint64_t i = 0; i < n; ++i)
      if (IUnknown* u = std::exchange(p[i], nullptr)) u->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    auto* p = static_cast<VARIANT*>(psa->pvData);
    for (uint64_t i = 0; i < n; ++i) VariantClear(&p[i]);
  }
}

// Replaces the element at dst with a copy of the one at src. For owning types dst must already
// hold a valid or empty value, because the old one is released.
HRESULT CopyElement(VARTYPE vt, void* dst, const void* src) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      BSTR copy = nullptr;
      if (s) {
        // Copied by byte count, so embedded NULs and an odd last byte are kept. A null string
        // stays null.
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
        if (!copy) return E_OUTOFMEMORY;
      }
      SysFreeString(*static_cast<BSTR*>(dst));
      *static_cast<BSTR*>(dst) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      // AddRef comes before Release: if both slots hold the same pointer, the object must not drop
      // to zero references in between.
      if (u) u->AddRef();
      if (IUnknown* old = *static_cast<IUnknown**>(dst)) old->Release();
      *static_cast<IUnknown**>(dst) = u;
      return S_OK;
    }
    case VT_VARIANT:
      return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dst, src, ElementSize(vt));
      return S_OK;
  }
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  ULONG esize = ElementSize(vt);
  if (!esize || dims == 0 || dims > 64 || !bounds) return nullptr;
  uint64_t count = 1;
  for (UINT i = 0; i < dims; ++i) {
    // Multiplying in 64 bits with a check stops huge bounds from wrapping round to a small
    // allocation.
    if (__builtin_mul_overflow(count, uint64_t{bounds[i].cElements}, &count)) return nullptr;
  }
  uint64_t bytes = 0;
  // Apart from overflow, the element data is capped at 2^40 bytes.
  if (__builtin_mul_overflow(count, uint64_t{esize}, &bytes) || bytes > (uint64_t{1} << 40)) return nullptr;
  // The bounds array is declared with one entry but sized for dims entries, counted from its
  // offset. One dimension takes 16 + 24 + 8 = 48 bytes.
  size_t desc = sizeof(ArrayHeader) + offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * dims;
  auto* block = static_cast<unsigned char*>(std::calloc(1, desc));
  if (!block) return nullptr;
  // Zeroed memory is a valid start for each element type: null strings and interfaces, and
  // variants of type VT_EMPTY. At least one byte is requested so that an empty array still gets a
  // data pointer.
  void* data = std::calloc(bytes ? static_cast<size_t>(bytes) : 1, 1);
  if (!data) {
    std::free(block);
    return nullptr;
  }
  reinterpret_cast<ArrayHeader*>(block)->vt = vt;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(ArrayHeader));
  psa->cDims = static_cast<uint16_t>(dims);
  psa->cbElements = esize;
  psa->pvData = data;
  psa->fFeatures = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) psa->fFeatures |= FADF_BSTR;
  if (vt == VT_UNKNOWN) psa->fFeatures |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) psa->fFeatures |= FADF_DISPATCH;
  if (vt == VT_VARIANT) psa->fFeatures |= FADF_VARIANT;
  // Stored back to front: bounds {A, B} become rgsabound[0] = B and rgsabound[1] = A. Code that
  // reads them has to reverse the index again.
  for (UINT i = 0; i < dims; ++i) psa->rgsabound[dims - 1 - i] = bounds[i];
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower, ULONG count) {
  SAFEARRAYBOUND b{count, lower};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // A lock means someone may hold a pointer into the data, so nothing is freed and the caller
  // keeps the array.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  ClearElements(psa);
  std::free(psa->pvData);
  std::free(HeaderOf(psa));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = HeaderOf(psa)->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lower) {
  if (!psa || !lower) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  *lower = psa->rgsabound[psa->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* upper) {
  if (!psa || !upper) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - dim];
  *upper = static_cast<LONG>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Success takes a lock that the caller must give back through SafeArrayUnaccessData; until then
// SafeArrayDestroy refuses.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Gives the address inside the array without copying or locking, so the pointer lasts only as long
// as the array does.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** element) {
  if (!psa || !indices || !element) return E_INVALIDARG;
  uint64_t offset = 0, stride = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
    // Subtracting in 64 bits keeps extreme subscripts and lower bounds from overflowing.
    int64_t i = int64_t{indices[d]} - b.lLbound;
    if (i < 0 || i >= int64_t{b.cElements}) return DISP_E_BADINDEX;
    // The stride starts at 1 and grows by each dimension's count. With counts 3 and 4 and lower
    // bounds 0, indices {2, 1} give 2 + 1 * 3 = element 5.
    offset += static_cast<uint64_t>(i) * stride;
    stride *= b.cElements;
  }
  *element = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* out) {
  if (!out) return E_INVALIDARG;
  void* p = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &p);
  if (FAILED(hr)) return hr;
  VARTYPE vt = HeaderOf(psa)->vt;
  // The caller's slot holds nothing of value yet: start it empty.
  if (vt == VT_BSTR) *static_cast<BSTR*>(out) = nullptr;
  // CopyElement releases whatever dst holds, so leftover bytes in the caller's variable would be
  // taken for a live pointer. A value the caller still owns there is not released.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) *static_cast<IUnknown**>(out) = nullptr;
  if (vt == VT_VARIANT) VariantInit(static_cast<VARIANT*>(out));
  return CopyElement(vt, out, p);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value) {
  void* p = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &p);
  if (FAILED(hr)) return hr;
  VARTYPE vt = HeaderOf(psa)->vt;
  // A null here is a legal null string or interface; for other types it would be a missing
  // address.
  if (!value && vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH) return E_INVALIDARG;
  // Strings and interfaces are passed as themselves, not by address.
  if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) return CopyElement(vt, p, &value);
  return CopyElement(vt, p, value);
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa) return S_OK;
  std::vector<SAFEARRAYBOUND> bounds(psa->cDims);
  // Turns the stored order back into first dimension first, as SafeArrayCreate expects.
  for (UINT i = 0; i < psa->cDims; ++i) bounds[i] = psa->rgsabound[psa->cDims - 1 - i];
  VARTYPE vt = HeaderOf(psa)->vt;
  SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds.data());
  if (!copy) return E_OUTOFMEMORY;
  uint64_t n = Count(psa);
  // Both arrays have the same storage order, so a flat walk suffices and no subscripts are needed.
  for (uint64_t i = 0; i < n; ++i) {
    HRESULT hr = CopyElement(vt, static_cast<unsigned char*>(copy->pvData) + i * psa->cbElements,
                             static_cast<unsigned char*>(psa->pvData) + i * psa->cbElements);
    if (FAILED(hr)) {
      // The elements not yet copied are still zero, so destroying a partial copy releases just
      // what was duplicated.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

// ---- VARIANT --------------------------------------------------------------

void VariantInit(VARIANT* v) {
  if (!v) return;
  // Clears the whole union as well, so a type set afterwards starts with a zero value or null
  // pointer. It frees nothing; VariantClear does that for a variant in use.
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant only points at storage owned elsewhere, so the pointer is dropped and
  // its target left alone.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(v->parray);
      // A locked array cannot be freed; the variant stays as it was and still owns it.
      if (FAILED(hr)) return hr;
    } else {
      switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
          if (v->punkVal) v->punkVal->Release();
          break;
        default: break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // Starts as a bitwise copy, which is enough for numbers and references. Owned contents are then
  // duplicated or AddRef'd below, before dest is touched, so dest is unchanged on failure.
  VARIANT tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
      if (FAILED(hr)) return hr;
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                          SysStringByteLen(src->bstrVal));
      if (!tmp.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // dest could not be emptied, so the finished copy has no owner and is released here.
    VariantClear(&tmp);
    return hr;
  }
  *dest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  VARIANT direct;
  VariantInit(&direct);
  VARTYPE base = src->vt & ~VT_BYREF;
  // A reference to a variant is followed until a value is reached that is not itself such a
  // reference.
  if (base == VT_VARIANT) return VariantCopyInd(dest, src->pvarVal);
  direct.vt = base;
  if (base & VT_ARRAY) {
    // direct merely borrows the referenced array, string or interface, so it must not be cleared.
    direct.parray = *src->pparray;
  } else {
    switch (base) {
      case VT_BSTR: direct.bstrVal = *src->pbstrVal; break;
      case VT_UNKNOWN: case VT_DISPATCH: direct.punkVal = *src->ppunkVal; break;
      default: {
        ULONG n = ElementSize(base);
        if (!n) return DISP_E_BADVARTYPE;
        // Union members share one address, so copying the element's size in bytes fills the member
        // that matches the type.
        std::memcpy(&direct.llVal, src->byref, n);
      }
    }
  }
  // The copy is complete before dest is cleared, because src may refer to something dest owns.
  VARIANT tmp;
  VariantInit(&tmp);
  HRESULT hr = VariantCopy(&tmp, &direct);  // deep copy of the referenced value
  if (FAILED(hr)) return hr;
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

namespace {

bool IsNumeric(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BOOL: case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// A numeric variant as a double (exact for every integer type up to 2^53;
// 64-bit integers beyond that are handled by the integer path below).
double AsDouble(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: case VT_INT: case VT_ERROR: return v.lVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: case VT_DATE: return v.dblVal;
    // Currency is an integer scaled by 10000: 12345 stands for 1.2345.
    case VT_CY: return static_cast<double>(v.cyVal.int64) / 10000.0;
    case VT_BOOL: return v.boolVal ? -1.0 : 0.0;
    default: return 0;
  }
}

bool IsInteger(VARTYPE vt) {
  return vt == VT_I1 || vt == VT_UI1 || vt == VT_I2 || vt == VT_UI2 || vt == VT_I4 || vt == VT_UI4 ||
         vt == VT_INT || vt == VT_UINT || vt == VT_I8 || vt == VT_UI8 || vt == VT_BOOL || vt == VT_ERROR;
}

// Splits the value into sign and magnitude so one range check serves signed and unsigned targets
// up to 64 bits. lo and hi are the target's limits; out is written only after the check.
HRESULT ToInteger(const VARIANT& v, int64_t lo, uint64_t hi, VARIANT* out, VARTYPE vt) {
  // Integers convert exactly; reals round half to even, as the platform does.
  bool neg = false;
  uint64_t mag = 0;
  if (IsInteger(v.vt) && v.vt != VT_UI8) {
    // VT_I8 is read directly because a double would lose digits; the other types here have at most
    // 32 bits and pass through a double exactly.
    int64_t i = v.vt == VT_I8 ? v.llVal : static_cast<int64_t>(AsDouble(v));
    neg = i < 0;
    // Adding 1 before negating avoids overflow at INT64_MIN: -5 gives 4 + 1 = 5, and INT64_MIN
    // gives 2^63.
    mag = neg ? static_cast<uint64_t>(-(i + 1)) + 1 : static_cast<uint64_t>(i);
  } else if (v.vt == VT_UI8) {
    mag = v.ullVal;
  } else {
    double d = AsDouble(v);
    if (std::isnan(d)) return DISP_E_OVERFLOW;
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Rounding precedes the range
    // check, so 255.4 fits VT_UI1 and 255.5 does not.
    d = std::nearbyint(d);
    // The limits are -2^63 and 2^64; outside them the casts to uint64_t or the later negation
    // would be undefined.
    if (d < -9.2233720368547758e18 || d >= 1.8446744073709552e19) return DISP_E_OVERFLOW;
    neg = d < 0;
    mag = neg ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
  }
  // The limit for negatives is the magnitude of lo: 128 for -128. For lo = 0 the sum wraps to 0,
  // so unsigned targets refuse any negative value.
  if (neg ? mag > static_cast<uint64_t>(-(lo + 1)) + 1 : mag > hi) return DISP_E_OVERFLOW;
  // Rebuilds the negative without forming +2^63, which int64_t cannot hold: magnitude 5 gives -4 -
  // 1 = -5.
  int64_t s = neg ? -static_cast<int64_t>(mag - 1) - 1 : 0;
  VariantInit(out);
  out->vt = vt;
  switch (vt) {
    case VT_I1: out->cVal = static_cast<char>(neg ? s : static_cast<int64_t>(mag)); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(mag); break;
    case VT_I2: out->iVal = static_cast<int16_t>(neg ? s : static_cast<int64_t>(mag)); break;
    case VT_UI2: out->uiVal = static_cast<uint16_t>(mag); break;
    case VT_I4: case VT_INT: case VT_ERROR: out->lVal = static_cast<LONG>(neg ? s : static_cast<int64_t>(mag)); break;
    case VT_UI4: case VT_UINT: out->ulVal = static_cast<ULONG>(mag); break;
    case VT_I8: out->llVal = neg ? s : static_cast<int64_t>(mag); break;
    case VT_UI8: out->ullVal = mag; break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

std::string FormatNumber(const VARIANT& v) {
  char buf[64];
  if (v.vt == VT_I8) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.llVal));
  } else if (v.vt == VT_UI8) {
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.ullVal));
  } else if (v.vt == VT_R4) {
    // A float is good for about 7 digits; with 15, 0.1f would print as 0.100000001490116.
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v.fltVal));
  } else {
    std::snprintf(buf, sizeof buf, "%.15G", AsDouble(v));
  }
  return buf;
}

HRESULT ParseNumber(const std::string& text, double* out) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return DISP_E_TYPEMISMATCH;
  const char* start = t.c_str() + b;
  char* end = nullptr;
  double d = std::strtod(start, &end);
  // The number must use up the text, so "12abc" fails where strtod stops. NaN and infinity are
  // refused too.
  if (end == start || *end != '\0' || std::isnan(d) || std::isinf(d)) return DISP_E_TYPEMISMATCH;
  *out = d;
  return S_OK;
}

// Converts a value that is no reference. v is a shallow copy that owns nothing and so is never
// cleared; out gets a value of its own.
HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT* out) {
  VARIANT v = src;
  if (v.vt == VT_EMPTY) {
    VariantInit(&v);
    // Empty counts as the integer 0 for numeric and Boolean targets, but becomes an empty string
    // rather than "0".
    v.vt = VT_I4;
    if (vt == VT_BSTR) {
      VariantInit(out);
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocStringLen(nullptr, 0);
      return out->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
  }
  if (v.vt == VT_NULL) return vt == VT_NULL ? (VariantInit(out), out->vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY) {
    VariantInit(out);
    return S_OK;
  }
  if (v.vt == VT_BSTR) {
    std::string text = parvane::com::Utf8FromBstr(v.bstrVal);
    if (vt == VT_BSTR) return VariantCopy(out, &v);
    if (vt == VT_BOOL) {
      std::string l;
      for (char c : text) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l == "true" || l == "false") {
        VariantInit(out);
        out->vt = VT_BOOL;
        out->boolVal = l == "true" ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
    }
    double d = 0;
    HRESULT hr = ParseNumber(text, &d);
    if (FAILED(hr)) return hr;
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_R8;
    r.dblVal = d;
    // Text becomes a double and goes through the numeric rules once more: "2.5" to VT_I4 gives 2,
    // and "300" to VT_UI1 overflows. The recursion ends there, as r is no string.
    return Convert(r, vt, out);
  }
  // Interfaces and arrays have no conversions here; they can only keep their own type.
  if (!IsNumeric(v.vt)) return (v.vt == vt) ? VariantCopy(out, &v) : DISP_E_TYPEMISMATCH;
  switch (vt) {
    case VT_BSTR: {
      std::string text = v.vt == VT_BOOL ? (v.boolVal ? "True" : "False") : FormatNumber(v);
      VariantInit(out);
      out->vt = VT_BSTR;
      out->bstrVal = parvane::com::BstrFromUtf8(text);
      return out->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    case VT_BOOL:
      VariantInit(out);
      out->vt = VT_BOOL;
      out->boolVal = (v.vt == VT_I8 ? v.llVal != 0 : v.vt == VT_UI8 ? v.ullVal != 0 : AsDouble(v) != 0)
                         ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case VT_R4: {
      double d = AsDouble(v);
      // Only finite values can overflow; infinity and NaN carry over to float unchanged.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      VariantInit(out);
      out->vt = VT_R4;
      out->fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_R8:
    case VT_DATE:
      VariantInit(out);
      out->vt = vt;
      out->dblVal = AsDouble(v);
      return S_OK;
    case VT_CY: {
      double d = AsDouble(v) * 10000.0;
      // Written as a negated comparison so that NaN, which fails every comparison, is refused
      // along with values of 2^63 and above.
      if (!(std::fabs(d) < 9.2233720368547758e18)) return DISP_E_OVERFLOW;
      VariantInit(out);
      out->vt = VT_CY;
      out->cyVal.int64 = static_cast<int64_t>(std::nearbyint(d));
      return S_OK;
    }
    case VT_I1: return ToInteger(v, INT8_MIN, INT8_MAX, out, vt);
    case VT_UI1: return ToInteger(v, 0, UINT8_MAX, out, vt);
    case VT_I2: return ToInteger(v, INT16_MIN, INT16_MAX, out, vt);
    case VT_UI2: return ToInteger(v, 0, UINT16_MAX, out, vt);
    case VT_I4: case VT_INT: case VT_ERROR: return ToInteger(v, INT32_MIN, INT32_MAX, out, vt);
    case VT_UI4: case VT_UINT: return ToInteger(v, 0, UINT32_MAX, out, vt);
    case VT_I8: return ToInteger(v, INT64_MIN, INT64_MAX, out, vt);
    case VT_UI8: return ToInteger(v, 0, UINT64_MAX, out, vt);
    default: return DISP_E_BADVARTYPE;
  }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT direct;
  VariantInit(&direct);
  // Gives an owned copy with references resolved, so dest may be the same variant as src.
  HRESULT hr = VariantCopyInd(&direct, src);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  if (direct.vt == vt) {
    // Same type: ownership moves to result, and emptying direct leaves a single owner.
    result = direct;
    VariantInit(&direct);
  } else {
    hr = Convert(direct, vt, &result);
    VariantClear(&direct);
    // dest has not been touched yet, so a failed conversion leaves its old value intact.
    if (FAILED(hr)) return hr;
  }
  VariantClear(dest);
  *dest = result;
  return S_OK;
}
