// Loads random bytes as the stream of both data-value classes, once from a
// seekable memory stream and once from a stream that cannot seek (the other
// path of the element reader). The two must agree. A refused stream leaves
// the value as it was and the stream where it was; an accepted one saves,
// and the saved bytes load and save again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/com/com.h"
#include "qv/qv.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);

namespace {

using parvane::com::ComPtr;
using Bytes = std::vector<unsigned char>;

// Reads from a byte range and refuses to seek, as a pipe would.
class ForwardStream final : public IStream {
 public:
  ForwardStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    size_t n = std::min<size_t>(size, size_ - at_);
    if (n) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return n == size ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
  size_t consumed() const { return at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

ComPtr<IPersistStream> NewValue(const CLSID& clsid) {
  ComPtr<IClassFactory> factory;
  FUZZ_CHECK(DllGetClassObject(clsid, IID_IClassFactory, factory.OutVoid()) == S_OK, "factory");
  ComPtr<IPersistStream> value;
  FUZZ_CHECK(factory->CreateInstance(nullptr, IID_IPersistStream, value.OutVoid()) == S_OK,
             "instance");
  return value;
}

Bytes Saved(IPersistStream* value) {
  ComPtr<IStream> out;
  FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, out.Out()) == S_OK, "memory stream");
  FUZZ_CHECK(value->Save(out.get(), TRUE) == S_OK, "Save of a loaded value");
  Bytes bytes;
  FUZZ_CHECK(parvane::com::MemoryStreamBytes(out.get(), &bytes) == S_OK, "stream bytes");
  return bytes;
}

uint64_t Position(IStream* s) {
  ULARGE_INTEGER at{};
  FUZZ_CHECK(s->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at) == S_OK, "seek");
  return at.QuadPart;
}

// A value that already holds something, to see that a refused load keeps it.
ComPtr<IPersistStream> Prefilled(const CLSID& clsid) {
  auto value = NewValue(clsid);
  auto alloc = value.As<IQVDataAlloc>();
  FUZZ_CHECK(alloc && alloc->Resize(2, 3) == S_OK, "Resize");
  auto type = value.As<IQVDataType>();
  double* d = nullptr;
  FUZZ_CHECK(type->AccessData(&d) == S_OK && d, "AccessData");
  for (int i = 0; i < 6; ++i) d[i] = 0.5 + i;
  type->UnaccessData();
  return value;
}

void CheckClass(const CLSID& clsid, const uint8_t* data, size_t size) {
  auto value = Prefilled(clsid);
  const Bytes before = Saved(value.get());

  ComPtr<IStream> in;
  FUZZ_CHECK(parvane::com::CreateMemoryStream(data, size, in.Out()) == S_OK, "input stream");
  const HRESULT hr = value->Load(in.get());
  const uint64_t used = Position(in.get());

  auto forward_value = NewValue(clsid);
  ForwardStream forward(data, size);
  const HRESULT forward_hr = forward_value->Load(&forward);
  FUZZ_CHECK(SUCCEEDED(hr) == SUCCEEDED(forward_hr), "seekable and forward loads disagree");

  if (FAILED(hr)) {
    FUZZ_CHECK(used == 0, "a refused load moved the stream");
    FUZZ_CHECK(Saved(value.get()) == before, "a refused load changed the value");
    return;
  }
  FUZZ_CHECK(hr == S_OK, "Load success other than S_OK");
  FUZZ_CHECK(used <= size, "read past the end");
  FUZZ_CHECK(forward.consumed() == used, "the two loads read different amounts");

  const Bytes first = Saved(value.get());
  FUZZ_CHECK(Saved(forward_value.get()) == first, "the two loads hold different values");
  auto again = NewValue(clsid);
  ComPtr<IStream> saved;
  FUZZ_CHECK(parvane::com::CreateMemoryStream(first.data(), first.size(), saved.Out()) == S_OK,
             "saved stream");
  FUZZ_CHECK(again->Load(saved.get()) == S_OK, "saved bytes do not load");
  FUZZ_CHECK(Position(saved.get()) == first.size(), "saved bytes not read to their end");
  FUZZ_CHECK(Saved(again.get()) == first, "saved bytes load to a different value");

  // The loaded value answers its own questions consistently.
  auto type = value.As<IQVDataType>();
  LONG code = -1, dims = -1;
  FUZZ_CHECK(type->GetType(&code) == S_OK && type->GetDims(&dims) == S_OK, "GetType/GetDims");
  FUZZ_CHECK(dims >= 0 && dims <= 2, "dims out of range");
  if (dims > 0) {
    QVBound bounds[2] = {};
    FUZZ_CHECK(type->GetBounds(bounds) == S_OK, "GetBounds");
  }
  double* d = nullptr;
  if (type->AccessData(&d) == S_OK) type->UnaccessData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckClass(CLSID_RealMatrix, data, size);
  CheckClass(CLSID_ComplexMatrix, data, size);
  return 0;
}
