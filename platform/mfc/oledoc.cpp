/*
 * Items enter their document's list when constructed and leave it when destroyed, and the document
 * detaches the items it does not delete, so either side may go first. An update runs from the
 * document to the items other than the sender and, by default, on to the on_changed callback.
 * Clipboard data is rendered through a source that points back at its item, and the document's
 * content passes through Serialize to and from one storage stream.
 */
#include "platform/mfc/oledoc.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)
IMPLEMENT_DYNAMIC(COleServerDoc, CDocument)

UINT LinkSourceFormat() {
  static UINT f = RegisterClipboardFormat("Link Source");
  return f;
}

// The item's data source renders through the item.
class COleServerItem::Source : public COleDataSource {
 public:
  explicit Source(COleServerItem* item) : item_(item) {}
  BOOL OnRenderGlobalData(FORMATETC* f, HGLOBAL* out) override { return item_ && item_->OnRenderGlobalData(f, out); }
  COleServerItem* item_;
};

COleServerItem::COleServerItem(COleServerDoc* doc, BOOL auto_delete) : m_bAutoDelete(auto_delete), doc_(doc) {
  if (doc_) doc_->items_.push_back(this);
}
COleServerItem::~COleServerItem() {
  // source_ is destroyed after this body; with item_ null a late render request gives FALSE
  // instead of reaching a half-destroyed item.
  if (source_) source_->item_ = nullptr;
  if (doc_) {
    auto& v = doc_->items_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (doc_->embedded_ == this) doc_->embedded_ = nullptr;
  }
}
// Until GetEmbeddedItem has stored it in embedded_, the item for the whole document counts as
// linked too.
BOOL COleServerItem::IsLinkedItem() const { return doc_ && doc_->embedded_ != this; }
BOOL COleServerItem::OnGetExtent(DWORD aspect, CSize& size) {
  if (aspect != DVASPECT_CONTENT) return FALSE;
  // Measured by drawing into a screen context.
  HDC screen = GetDC(nullptr);
  CDC dc(screen);
  BOOL ok = OnDraw(&dc, size);
  ReleaseDC(nullptr, screen);
  return ok;
}
BOOL COleServerItem::OnRenderGlobalData(FORMATETC*, HGLOBAL*) { return FALSE; }
void COleServerItem::OnUpdate(COleServerItem*, LPARAM, CObject*, DWORD aspect) { NotifyChanged(aspect); }
void COleServerItem::NotifyChanged(DWORD aspect) {
  ++m_nNotifications;
  if (on_changed) on_changed(this, aspect);
}
COleDataSource* COleServerItem::GetDataSource() {
  if (!source_) source_ = std::make_unique<Source>(this);
  return source_.get();
}
void COleServerItem::CopyToClipboard(BOOL include_link) {
  // A fresh source each time: what goes on the clipboard is this moment's data.
  auto* src = new Source(this);
  src->DelayRenderData(CF_TEXT);
  if (include_link && doc_) {
    // Path and name each end in a NUL: "a.doc" and "r1" make 5 + 1 + 2 + 1 = 9 bytes.
    std::string link = doc_->GetPathName() + '\0' + name_ + '\0';
    HGLOBAL h = GlobalAlloc(GHND, link.size());
    if (h) {
      std::memcpy(GlobalLock(h), link.data(), link.size());
      GlobalUnlock(h);
      src->CacheGlobalData(static_cast<CLIPFORMAT>(LinkSourceFormat()), h);
    }
  }
  src->SetClipboard();
  OleFlushClipboard();  // rendered now: the item may go
  delete src;
}

COleServerDoc::~COleServerDoc() {
  // Walks a copy, because deleting an item erases it from items_. The others lose their doc_, so
  // their destructors do not touch the dead document.
  for (COleServerItem* i : std::vector<COleServerItem*>(items_)) {
    if (i->m_bAutoDelete)
      delete i;
    else
      i->doc_ = nullptr;
  }
}
COleServerItem* COleServerDoc::GetEmbeddedItem() {
  if (!embedded_) embedded_ = OnGetEmbeddedItem();
  return embedded_;
}
COleServerItem* COleServerDoc::GetLinkedItem(const std::string& name) {
  for (COleServerItem* i : items_)
    if (i != embedded_ && i->GetItemName() == name) return i;
  COleServerItem* i = OnGetLinkedItem(name);
  // Named here so that the next lookup finds the item in items_ instead of making another.
  if (i) i->SetItemName(name);
  return i;
}
COleServerItem* COleServerDoc::OnGetLinkedItem(const std::string&) { return nullptr; }
void COleServerDoc::UpdateAllItems(COleServerItem* sender, LPARAM hint, CObject* hint_object, DWORD aspect) {
  // The copy keeps the loop valid when an OnUpdate adds an item; the new one is not told.
  for (COleServerItem* i : std::vector<COleServerItem*>(items_))
    if (i != sender) i->OnUpdate(sender, hint, hint_object, aspect);
}

HRESULT COleServerDoc::SaveToStorage(IStorage* storage) {
  if (!storage) return E_POINTER;
  IStream* s = nullptr;
  HRESULT hr = storage->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  if (FAILED(hr)) return hr;
  try {
    // The archive is declared last and so ends before its file, and both end before the stream is
    // released.
    COleStreamFile f(s);
    CArchive ar(&f, CArchive::store);
    Serialize(ar);
  } catch (const CArchiveException&) {
    hr = STG_E_WRITEFAULT;
  } catch (const CFileException&) {
    hr = STG_E_WRITEFAULT;
  }
  s->Release();
  if (SUCCEEDED(hr)) SetModifiedFlag(FALSE);
  return hr;
}

HRESULT COleServerDoc::LoadFromStorage(IStorage* storage) {
  if (!storage) return E_POINTER;
  IStream* s = nullptr;
  HRESULT hr = storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
  if (FAILED(hr)) return hr;
  // Emptied once the stream is open, so a storage without "Contents" leaves the document as it
  // was; a read that fails later does not bring the old content back.
  DeleteContents();
  try {
    COleStreamFile f(s);
    CArchive ar(&f, CArchive::load);
    Serialize(ar);
  } catch (const CArchiveException&) {
    hr = STG_E_READFAULT;
  } catch (const CFileException&) {
    hr = STG_E_READFAULT;
  }
  s->Release();
  if (SUCCEEDED(hr)) SetModifiedFlag(FALSE);
  return hr;
}
