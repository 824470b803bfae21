/*
 * Implements the OLE clipboard on top of data objects that hold one memory block per format. A
 * request passes through GetData, which checks the medium and the format, lets the virtual Render
 * find or make the block, and hands out a copy. COleDataSource fills such an object or renders
 * into it on demand, and COleDataObject is the reading side. Two global pointers under one lock
 * say what the clipboard holds: the live source goes first, then the blocks kept by a flush, and
 * with neither the window system's clipboard is wrapped.
 */
#include "platform/mfc/oleclip.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Returns an independent block that the caller must free, or null when the source can't be locked
// or memory is short. The length comes from GlobalSize, which can be larger than the size first
// asked for.
HGLOBAL CopyBlock(HGLOBAL h) {
  size_t n = GlobalSize(h);
  void* src = GlobalLock(h);
  if (!src) return nullptr;
  HGLOBAL c = GlobalAlloc(GHND, n);
  if (c) {
    std::memcpy(GlobalLock(c), src, n);
    GlobalUnlock(c);
  }
  GlobalUnlock(h);
  return c;
}

class FormatEnum final : public parvane::com::Unknown<IEnumFORMATETC> {
 public:
  // Holds its own copy of the list, so formats added to the data object later don't show up in a
  // running enumeration.
  explicit FormatEnum(std::vector<FORMATETC> f) : formats_(std::move(f)) {}
  // A short read still delivers what is left: with two formats remaining, Next(3) fills two
  // entries, sets fetched to 2 and returns S_FALSE.
  STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && pos_ < formats_.size()) out[n++] = formats_[pos_++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    pos_ = std::min(formats_.size(), pos_ + count);
    return pos_ < formats_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    auto* c = new (std::nothrow) FormatEnum(formats_);
    if (!c) return E_OUTOFMEMORY;
    c->pos_ = pos_;
    *out = c;
    return S_OK;
  }

 private:
  std::vector<FORMATETC> formats_;
  size_t pos_ = 0;
};

// Data held in memory blocks, format by format: sources, flushed clipboard
// contents, and the window system's clipboard seen as a data object.
class BlockData : public parvane::com::Unknown<IDataObject> {
 public:
  // The block returned stays the property of this object. GetData copies it before passing it on,
  // so an override must not return a block that nobody here will free.
  virtual HGLOBAL Render(CLIPFORMAT f) {
    auto it = blocks_.find(f);
    return it == blocks_.end() ? nullptr : it->second;
  }
  virtual bool Offers(CLIPFORMAT f) { return blocks_.count(f) != 0; }
  STDMETHODIMP GetData(FORMATETC* fmt, STGMEDIUM* m) override {
    if (!fmt || !m) return E_POINTER;
    if (!(fmt->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    if (!Offers(fmt->cfFormat)) return DV_E_FORMATETC;
    HGLOBAL h = Render(fmt->cfFormat);
    // A null block is reported as lack of memory whatever the cause, including an owner that
    // declines to render a delayed format.
    if (!h) return E_OUTOFMEMORY;
    HGLOBAL c = CopyBlock(h);  // the receiver owns its copy
    if (!c) return E_OUTOFMEMORY;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = c;
    // With no releasing object set, ReleaseStgMedium frees the copy with GlobalFree.
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* fmt) override {
    if (!fmt) return E_POINTER;
    if (!(fmt->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return Offers(fmt->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (dir != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> v;
    for (CLIPFORMAT f : Formats()) v.push_back({f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    *out = new (std::nothrow) FormatEnum(v);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IUnknown**) override { return OLE_E_ADVISENOTSUPPORTED; }
  virtual std::vector<CLIPFORMAT> Formats() {
    std::vector<CLIPFORMAT> v;
    for (auto& [f, h] : blocks_) v.push_back(f);
    return v;
  }
  // Takes over the block and frees the one it replaces. Putting the same handle again must not
  // free it, or the map would keep a dead handle.
  void Put(CLIPFORMAT f, HGLOBAL h) {
    auto it = blocks_.find(f);
    if (it != blocks_.end() && it->second && it->second != h) GlobalFree(it->second);
    blocks_[f] = h;
  }
  void Clear() {
    for (auto& [f, h] : blocks_)
      if (h) GlobalFree(h);
    blocks_.clear();
  }
  virtual ~BlockData() { Clear(); }

 protected:
  std::map<CLIPFORMAT, HGLOBAL> blocks_;
};

// The window system's clipboard, offered as a data object.
class SystemClipboard final : public BlockData {
 public:
  bool Offers(CLIPFORMAT f) override { return IsClipboardFormatAvailable(f) != 0; }
  // The handle from GetClipboardData belongs to the system, so it is copied before the clipboard
  // is closed. Put keeps that copy so that it is freed later; each call reads the clipboard afresh
  // and replaces the earlier copy.
  HGLOBAL Render(CLIPFORMAT f) override {
    if (!OpenClipboard(nullptr)) return nullptr;
    HGLOBAL h = GetClipboardData(f);
    HGLOBAL c = h ? CopyBlock(h) : nullptr;
    CloseClipboard();
    if (c) Put(f, c);
    return c;
  }
  std::vector<CLIPFORMAT> Formats() override {
    std::vector<CLIPFORMAT> v;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) v.push_back(static_cast<CLIPFORMAT>(f));
    return v;
  }
};

// Guards the two pointers below. It isn't recursive, so code holding it must not call the
// clipboard functions here.
std::mutex g_clip_lock;
IDataObject* g_current = nullptr;  // the source set by OleSetClipboard
IDataObject* g_flushed = nullptr;  // what a flush kept

}  // namespace

HRESULT OleSetClipboard(IDataObject* data) {
  std::lock_guard<std::mutex> l(g_clip_lock);
  // The new reference is taken before the old one is dropped, so setting the object that is
  // already current can't destroy it.
  if (data) data->AddRef();
  if (g_current) g_current->Release();
  if (g_flushed) g_flushed->Release();
  g_flushed = nullptr;
  g_current = data;
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::mutex> l(g_clip_lock);
  IDataObject* d = g_current ? g_current : g_flushed;
  if (d) {
    d->AddRef();
    *out = d;
    return S_OK;
  }
  *out = new (std::nothrow) SystemClipboard;
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleFlushClipboard() {
  IDataObject* src;
  {
    // The reference held by g_current moves to src, and the source is then called without the
    // lock: its GetData may run OnRenderGlobalData, and a clipboard call made there would
    // deadlock.
    std::lock_guard<std::mutex> l(g_clip_lock);
    src = g_current;
    g_current = nullptr;
  }
  if (!src) return S_OK;
  auto* kept = new (std::nothrow) BlockData;
  HRESULT hr = kept ? S_OK : E_OUTOFMEMORY;
  IEnumFORMATETC* e = nullptr;
  if (kept && SUCCEEDED(src->EnumFormatEtc(DATADIR_GET, &e)) && e) {
    FORMATETC f;
    while (e->Next(1, &f, nullptr) == S_OK) {
      STGMEDIUM m{};
      // Memory blocks are all that BlockData can hold, so that medium is requested whatever the
      // source listed.
      f.tymed = TYMED_HGLOBAL;
      // The block received becomes the property of kept. A format that can't be fetched is left
      // out, and the flush still returns S_OK.
      if (SUCCEEDED(src->GetData(&f, &m)) && m.tymed == TYMED_HGLOBAL) kept->Put(f.cfFormat, m.hGlobal);
    }
    e->Release();
  }
  src->Release();
  std::lock_guard<std::mutex> l(g_clip_lock);
  if (g_flushed) g_flushed->Release();
  g_flushed = kept;
  return hr;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) {
  std::lock_guard<std::mutex> l(g_clip_lock);
  // After a flush the former source is no longer current, so this gives S_FALSE for it, as it does
  // for null.
  return data && data == g_current ? S_OK : S_FALSE;
}

void ReleaseStgMedium(STGMEDIUM* m) {
  if (!m) return;
  // When pUnkForRelease is set, that object answers for the data, so the block isn't freed here.
  if (m->pUnkForRelease) {
    m->pUnkForRelease->Release();
  } else if (m->tymed == TYMED_HGLOBAL && m->hGlobal) {
    GlobalFree(m->hGlobal);
  } else if (m->tymed == TYMED_ISTREAM && m->pstm) {
    m->pstm->Release();
  }
  m->tymed = TYMED_NULL;
}

// ---- COleDataSource ----
class COleDataSource::Impl final : public BlockData {
 public:
  explicit Impl(COleDataSource* owner) : owner_(owner) {}
  COleDataSource* owner_;
  std::vector<CLIPFORMAT> delayed;
  bool Offers(CLIPFORMAT f) override {
    return BlockData::Offers(f) || std::find(delayed.begin(), delayed.end(), f) != delayed.end();
  }
  // Cached blocks come first. A delayed format is asked of the owner and the result stored, so
  // OnRenderGlobalData isn't called again for it until Empty.
  HGLOBAL Render(CLIPFORMAT f) override {
    if (HGLOBAL h = BlockData::Render(f)) return h;
    if (!owner_) return nullptr;
    FORMATETC fmt{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    HGLOBAL h = nullptr;
    if (!owner_->OnRenderGlobalData(&fmt, &h) || !h) return nullptr;
    Put(f, h);
    return h;
  }
  std::vector<CLIPFORMAT> Formats() override {
    std::vector<CLIPFORMAT> v = BlockData::Formats();
    // A delayed format that has been rendered is already among the blocks and would otherwise be
    // listed twice.
    for (CLIPFORMAT f : delayed)
      if (!blocks_.count(f)) v.push_back(f);
    return v;
  }
};

COleDataSource::COleDataSource() : impl_(new Impl(this)) {}
COleDataSource::~COleDataSource() {
  // The clipboard may keep the data object: it no longer renders through us.
  impl_->owner_ = nullptr;
  impl_->Release();
}
void COleDataSource::CacheGlobalData(CLIPFORMAT f, HGLOBAL h) { impl_->Put(f, h); }
void COleDataSource::DelayRenderData(CLIPFORMAT f) { impl_->delayed.push_back(f); }
BOOL COleDataSource::OnRenderGlobalData(FORMATETC*, HGLOBAL*) { return FALSE; }
void COleDataSource::Empty() {
  impl_->Clear();
  impl_->delayed.clear();
}
void COleDataSource::SetClipboard() { OleSetClipboard(impl_); }
// No reference is added for the caller. Passing the result to COleDataObject::Attach therefore
// needs auto_release FALSE, which makes Attach add its own.
IDataObject* COleDataSource::GetDataObject() { return impl_; }

// ---- COleDataObject ----
COleDataObject::~COleDataObject() { Release(); }
void COleDataObject::Release() {
  if (data_) data_->Release();
  data_ = nullptr;
}
BOOL COleDataObject::AttachClipboard() {
  Release();
  return SUCCEEDED(OleGetClipboard(&data_));
}
void COleDataObject::Attach(IDataObject* d, BOOL auto_release) {
  Release();
  data_ = d;
  if (d && !auto_release) d->AddRef();
}
// Asks without rendering, so a delayed format counts as available before its data has been made.
BOOL COleDataObject::IsDataAvailable(CLIPFORMAT f) {
  FORMATETC fmt{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data_ && data_->QueryGetData(&fmt) == S_OK;
}
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT f) {
  if (!data_) return nullptr;
  FORMATETC fmt{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (FAILED(data_->GetData(&fmt, &m)) || m.tymed != TYMED_HGLOBAL) return nullptr;
  return m.hGlobal;
}
std::vector<unsigned char> COleDataObject::GetBytes(CLIPFORMAT f) {
  std::vector<unsigned char> v;
  HGLOBAL h = GetGlobalData(f);
  if (!h) return v;
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  // The vector is as long as GlobalSize reports, which may include bytes past the data proper.
  if (p) v.assign(p, p + GlobalSize(h));
  GlobalUnlock(h);
  GlobalFree(h);
  return v;
}
