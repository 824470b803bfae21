// QVDATA: the data values that travel along a diagram's wires, real
// (CRealMatrix) and complex (CComplexMatrix) matrices.
//
// Storage: one block of doubles per part, column by column, element
// (r, c) at r + c * rows. Bound pair 0 spans the columns, pair 1 the rows.
//
// Each part has a busy flag that one client at a time holds through
// AccessData; internal copies (Clone, Save) count as readers instead, so
// they never clear a flag a client holds. A copy may read a part that the
// calling thread itself holds (a writer putting the value it works on), not
// one that another thread holds and may be writing: that is refused with
// E_ACCESSDENIED. Resize and Load refuse to replace a part that is held or
// being read. The value's lock guards the flags and the header fields, each
// for one short section.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <new>

#include "platform/base/modules.h"
#include "qv/qv.h"
#include "platform/com/com.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "the stream format is little-endian and is written from memory as such");

using parvane::com::ClassRegistration;

constexpr int64_t kMaxElements = INT32_MAX;  // the stream counts elements in 32 bits
constexpr ULONG kChunk = 1u << 20;           // bytes per stream call for element blocks

struct Part {
  double* data = nullptr;
  bool held = false;  // handed out by AccessData
  std::thread::id holder;  // the thread that holds it
  int readers = 0;    // internal copies in progress
};

struct FreeDeleter {
  void operator()(double* p) const { std::free(p); }
};
using Block = std::unique_ptr<double, FreeDeleter>;

// The value's header as it appears in memory and in the stream.
struct Header {
  LONG valid = 0;
  LONG type = kQVTypeEmpty;
  LONG dims = 0;
  LONG lb0 = 0, ub0 = 0, lb1 = 0, ub1 = 0;
  LONG elem = 0;

  int64_t Rows() const { return int64_t{ub1} - lb1 + 1; }
  int64_t Cols() const { return int64_t{ub0} - lb0 + 1; }
  int64_t Count() const { return type == kQVTypeEmpty ? 0 : Rows() * Cols(); }
};

void PutLong(unsigned char* p, LONG v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
LONG GetLong(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t{p[i]} << (8 * i);
  return static_cast<LONG>(u);
}

HRESULT WriteDoubles(IStream* s, const double* data, int64_t n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  uint64_t left = static_cast<uint64_t>(n) * 8;
  while (left) {
    ULONG now = static_cast<ULONG>(std::min<uint64_t>(left, kChunk));
    if (FAILED(parvane::com::WriteExact(s, bytes, now))) return E_FAIL;
    bytes += now;
    left -= now;
  }
  return S_OK;
}

// Reads n doubles. When the stream can tell how much it still holds, a
// count larger than that is refused before anything is allocated or read;
// otherwise the block grows as data arrives, so a lying count cannot make
// us allocate what the stream does not hold.
HRESULT ReadDoubles(IStream* s, int64_t n, int64_t remaining, Block* out) {
  uint64_t want = static_cast<uint64_t>(n) * 8;
  if (remaining >= 0 && want > static_cast<uint64_t>(remaining)) return E_FAIL;
  uint64_t have = 0, cap = remaining >= 0 ? want : std::min<uint64_t>(want, 16u * kChunk);
  Block block(static_cast<double*>(std::malloc(cap ? cap : 8)));
  if (!block) return E_FAIL;
  while (have < want) {
    if (have == cap) {
      cap = std::min<uint64_t>(want, cap * 2);
      auto* grown = static_cast<double*>(std::realloc(block.get(), cap));
      if (!grown) return E_FAIL;
      block.release();
      block.reset(grown);
    }
    ULONG now = static_cast<ULONG>(std::min<uint64_t>(cap - have, kChunk));
    if (FAILED(parvane::com::ReadExact(s, reinterpret_cast<unsigned char*>(block.get()) + have, now)))
      return E_FAIL;
    have += now;
  }
  *out = std::move(block);
  return S_OK;
}

// Bytes left in a stream from its position, or -1 when it cannot say.
int64_t Remaining(IStream* s, ULARGE_INTEGER* start) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  if (FAILED(s->Seek(zero, STREAM_SEEK_CUR, start))) return -1;
  if (FAILED(s->Seek(zero, STREAM_SEEK_END, &end))) return -1;
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<int64_t>(start->QuadPart);
  if (FAILED(s->Seek(back, STREAM_SEEK_SET, nullptr))) return -1;
  return end.QuadPart >= start->QuadPart ? static_cast<int64_t>(end.QuadPart - start->QuadPart) : 0;
}

class CRealMatrix
    : public parvane::com::Unknown<IQVDataType, IQVDataAlloc, IPersistStream, parvane::com::Also<IPersist>> {
 public:
  CRealMatrix() = default;
  ~CRealMatrix() override {
    for (Part& p : parts_) std::free(p.data);
  }

  // ---- IQVDataType ----
  STDMETHODIMP GetType(LONG* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = h_.type;
    return S_OK;
  }
  STDMETHODIMP GetDims(LONG* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = h_.dims;
    return S_OK;
  }
  STDMETHODIMP GetBounds(QVBound* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (h_.dims >= 1) out[0] = QVBound{h_.lb0, h_.ub0};
    if (h_.dims >= 2) out[1] = QVBound{h_.lb1, h_.ub1};
    return S_OK;
  }
  STDMETHODIMP GetElementSize(LONG* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = h_.elem;
    return S_OK;
  }
  STDMETHODIMP AccessData(double** out) override { return AccessPart(0, out); }
  STDMETHODIMP UnaccessData() override { return UnaccessPart(0); }

  STDMETHODIMP Clone(IQVDataType** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Header h;
    double* src[2] = {nullptr, nullptr};
    HRESULT hr = BeginRead(&h, src);
    if (FAILED(hr)) return hr;
    CRealMatrix* copy = MakeEmpty();
    if (!copy) {
      hr = E_OUTOFMEMORY;
    } else if (h.type != kQVTypeEmpty) {
      hr = copy->Allocate(static_cast<LONG>(h.Rows()), static_cast<LONG>(h.Cols()), false);
      if (SUCCEEDED(hr)) {
        size_t bytes = static_cast<size_t>(h.Count()) * sizeof(double);
        for (int i = 0; i < nparts_; ++i) std::memcpy(copy->parts_[i].data, src[i], bytes);
      } else {
        hr = E_OUTOFMEMORY;
      }
    } else {
      copy->h_ = h;  // an empty value: only its header to carry over
    }
    EndRead();
    if (FAILED(hr)) {
      if (copy) copy->Release();
      return hr;
    }
    *out = static_cast<IQVDataType*>(copy);
    return S_OK;
  }

  // ---- IQVDataAlloc ----
  STDMETHODIMP Resize(LONG rows, LONG columns) override { return Allocate(rows, columns, true); }
  STDMETHODIMP Reserved() override { return S_FALSE; }
  STDMETHODIMP CreateNew(IQVDataAlloc** out) override {
    if (!out) return E_POINTER;
    CRealMatrix* m = MakeEmpty();
    *out = m;
    return m ? S_OK : E_OUTOFMEMORY;
  }

  // New storage for rows x columns; zero-filled unless the caller
  // overwrites every element at once (Clone).
  HRESULT Allocate(LONG rows, LONG columns, bool zero) {
    if (rows == 0 || columns == 0) return E_OUTOFMEMORY;
    if (rows < 0 || columns < 0) return E_INVALIDARG;
    int64_t n = int64_t{rows} * columns;
    if (n > kMaxElements) return E_OUTOFMEMORY;
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < nparts_; ++i)
      if (parts_[i].held || parts_[i].readers) return E_ACCESSDENIED;
    for (int i = 0; i < nparts_; ++i) {
      std::free(parts_[i].data);
      size_t bytes = static_cast<size_t>(n) * sizeof(double);
      parts_[i].data = static_cast<double*>(zero ? std::calloc(static_cast<size_t>(n), sizeof(double))
                                                 : std::malloc(bytes));
    }
    for (int i = 0; i < nparts_; ++i) {
      if (!parts_[i].data) {
        // No half-sized value: without its storage it is empty again.
        for (int k = 0; k < nparts_; ++k) {
          std::free(parts_[k].data);
          parts_[k].data = nullptr;
        }
        h_ = Header{};
        return E_OUTOFMEMORY;
      }
    }
    h_.type = TypeCode();
    h_.elem = 8;
    h_.dims = rows == 1 && columns == 1 ? 1 : 2;
    h_.lb0 = h_.lb1 = 0;
    h_.ub0 = columns - 1;
    h_.ub1 = rows - 1;
    h_.valid = 1;
    return S_OK;
  }

  // ---- IPersistStream ----
  STDMETHODIMP GetClassID(CLSID* out) override {
    if (!out) return E_POINTER;
    *out = ClassId();
    return S_OK;
  }
  STDMETHODIMP IsDirty() override {
    std::lock_guard<std::mutex> g(lock_);
    return h_.valid ? S_FALSE : S_OK;
  }
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

 protected:
  explicit CRealMatrix(int nparts) : nparts_(nparts) {}

  virtual CRealMatrix* MakeEmpty() const { return new (std::nothrow) CRealMatrix(); }
  virtual const CLSID& ClassId() const { return CLSID_RealMatrix; }
  virtual LONG TypeCode() const { return kQVTypeReal; }

  // Starts an internal copy: a snapshot of the header and the blocks, which
  // stay put until EndRead. Refused while another thread holds a part.
  HRESULT BeginRead(Header* h, double** src) {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < nparts_; ++i)
      if (parts_[i].held && parts_[i].holder != std::this_thread::get_id()) return E_ACCESSDENIED;
    *h = h_;
    for (int i = 0; i < nparts_; ++i) {
      src[i] = parts_[i].data;
      ++parts_[i].readers;
    }
    return S_OK;
  }
  void EndRead() {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < nparts_; ++i) --parts_[i].readers;
  }

  HRESULT AccessPart(int i, double** out) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    Part& p = parts_[i];
    if (p.held || p.readers) return E_ACCESSDENIED;
    p.held = true;
    p.holder = std::this_thread::get_id();
    *out = p.data;
    return S_OK;
  }
  HRESULT UnaccessPart(int i) {
    std::lock_guard<std::mutex> g(lock_);
    Part& p = parts_[i];
    if (!p.held) return E_ACCESSDENIED;
    p.held = false;
    return S_OK;
  }

 private:
  parvane::com::ModuleLock module_lock_;
  std::mutex lock_;
  Header h_;
  Part parts_[2];
  const int nparts_ = 1;
};

// Stream layout, 32-bit little-endian numbers: version 1, type, element
// size, dims, lower 0, lower 1, upper 0, upper 1, count n, n doubles; a
// complex value then adds version 1, count m, m doubles.
STDMETHODIMP CRealMatrix::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  Header h;
  double* src[2] = {nullptr, nullptr};
  if (FAILED(BeginRead(&h, src))) return E_FAIL;
  int64_t n = src[0] ? h.Count() : 0;
  unsigned char head[36];
  const LONG fields[9] = {1, h.type, h.elem, h.dims, h.lb0, h.lb1, h.ub0, h.ub1, static_cast<LONG>(n)};
  for (int i = 0; i < 9; ++i) PutLong(head + 4 * i, fields[i]);
  HRESULT hr = parvane::com::WriteExact(stream, head, sizeof head);
  if (SUCCEEDED(hr) && n) hr = WriteDoubles(stream, src[0], n);
  if (SUCCEEDED(hr) && nparts_ == 2) {
    int64_t m = src[1] ? h.Count() : 0;
    unsigned char tail[8];
    PutLong(tail, 1);
    PutLong(tail + 4, static_cast<LONG>(m));
    hr = parvane::com::WriteExact(stream, tail, sizeof tail);
    if (SUCCEEDED(hr) && m) hr = WriteDoubles(stream, src[1], m);
  }
  EndRead();
  return FAILED(hr) ? E_FAIL : S_OK;
}

// Everything is checked before the value changes: a stream that is cut
// short, claims more elements than it holds or than its bounds give, or
// does not describe a value of this class is refused with E_FAIL, the
// value stays as it was and the stream goes back to where it was.
STDMETHODIMP CRealMatrix::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  ULARGE_INTEGER start{};
  int64_t remaining = Remaining(stream, &start);
  auto fail = [&]() {
    if (remaining >= 0) {
      LARGE_INTEGER back{};
      back.QuadPart = static_cast<int64_t>(start.QuadPart);
      stream->Seek(back, STREAM_SEEK_SET, nullptr);
    }
    return E_FAIL;
  };
  unsigned char head[36];
  if (FAILED(parvane::com::ReadExact(stream, head, sizeof head))) return fail();
  Header h;
  h.type = GetLong(head + 4);
  h.elem = GetLong(head + 8);
  h.dims = GetLong(head + 12);
  h.lb0 = GetLong(head + 16);
  h.lb1 = GetLong(head + 20);
  h.ub0 = GetLong(head + 24);
  h.ub1 = GetLong(head + 28);
  const LONG n = GetLong(head + 32);
  h.valid = 1;
  int64_t count = 0;
  if (h.type == kQVTypeEmpty) {
    if (h.elem != 0 || h.dims != 0 || n != 0) return fail();
  } else {
    if (h.type != TypeCode() || h.elem != 8 || h.lb0 != 0 || h.lb1 != 0 || h.ub0 < 0 || h.ub1 < 0)
      return fail();
    count = h.Count();
    if (count > kMaxElements || n != count) return fail();
    if (h.dims != (count == 1 ? 1 : 2)) return fail();
  }
  if (remaining >= 0) remaining -= 36;
  Block blocks[2];
  if (count && FAILED(ReadDoubles(stream, count, remaining, &blocks[0]))) return fail();
  if (remaining >= 0) remaining -= count * 8;
  if (nparts_ == 2) {
    unsigned char tail[8];
    if (FAILED(parvane::com::ReadExact(stream, tail, sizeof tail))) return fail();
    if (GetLong(tail + 4) != count) return fail();
    if (remaining >= 0) remaining -= 8;
    if (count && FAILED(ReadDoubles(stream, count, remaining, &blocks[1]))) return fail();
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < nparts_; ++i)
      if (parts_[i].held || parts_[i].readers) return fail();
    for (int i = 0; i < nparts_; ++i) {
      std::free(parts_[i].data);
      parts_[i].data = blocks[i].release();
    }
    h_ = h;
  }
  return S_OK;
}

class CComplexMatrix final : public CRealMatrix, public IQVComplexData {
 public:
  CComplexMatrix() : CRealMatrix(2) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return CRealMatrix::QueryInterface(riid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return CRealMatrix::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CRealMatrix::Release(); }

  STDMETHODIMP AccessImagData(double** out) override { return AccessPart(1, out); }
  STDMETHODIMP UnaccessImagData() override { return UnaccessPart(1); }

 protected:
  CRealMatrix* MakeEmpty() const override { return new (std::nothrow) CComplexMatrix(); }
  const CLSID& ClassId() const override { return CLSID_ComplexMatrix; }
  LONG TypeCode() const override { return kQVTypeComplex; }
  void* Interface(REFIID riid) override {
    if (riid == IID_IQVComplexData) return static_cast<IQVComplexData*>(this);
    return CRealMatrix::Interface(riid);
  }
};

// Both factories exist from the moment the library is loaded.
parvane::com::ClassFactory<CRealMatrix> g_real_factory;
parvane::com::ClassFactory<CComplexMatrix> g_complex_factory;

const ClassRegistration kClasses[] = {
    {CLSID_RealMatrix, "Real matrix data value", kProgIdRealMatrix, nullptr, "Both"},
    {CLSID_ComplexMatrix, "Complex matrix data value", kProgIdComplexMatrix, nullptr, "Both"},
};

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_RealMatrix) return g_real_factory.QueryInterface(riid, out);
  if (clsid == CLSID_ComplexMatrix) return g_complex_factory.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

PARVANE_EXPORT HRESULT DllRegisterServer() {
  for (const auto& c : kClasses) {
    HRESULT hr = parvane::com::RegisterServerClass(ThisModule(), c);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
