// OLE server documents and their items: the embedded item (the whole
// document) and linked items by name, rendering for the container (drawing
// and data formats), updates of the container's copy, and the clipboard.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/com/storage.h"
#include "platform/mfc/docview.h"
#include "platform/mfc/oleclip.h"

class COleServerDoc;

class COleServerItem : public CCmdTarget {
  DECLARE_DYNAMIC(COleServerItem)
 public:
  COleServerItem(COleServerDoc* doc, BOOL auto_delete);
  ~COleServerItem() override;
  COleServerDoc* GetDocument() const { return doc_; }
  const std::string& GetItemName() const { return name_; }
  void SetItemName(const std::string& n) { name_ = n; }
  BOOL IsLinkedItem() const;
  // The presentation: draws into dc (in HIMETRIC-free device units of the
  // caller) and gives back its size; FALSE when it cannot.
  virtual BOOL OnDraw(CDC* dc, CSize& size) = 0;
  virtual BOOL OnGetExtent(DWORD aspect, CSize& size);
  virtual BOOL OnRenderGlobalData(FORMATETC* format, HGLOBAL* out);
  virtual void OnUpdate(COleServerItem* sender, LPARAM hint, CObject* hint_object, DWORD aspect);
  // The container's copy is told to refresh (counted for tests).
  void NotifyChanged(DWORD aspect = DVASPECT_CONTENT);
  int m_nNotifications = 0;
  COleDataSource* GetDataSource();
  // Puts the item's formats on the clipboard (a link adds the item's name).
  void CopyToClipboard(BOOL include_link = FALSE);
  BOOL m_bAutoDelete;
  std::function<void(COleServerItem*, DWORD aspect)> on_changed;  // the container's advise sink

 private:
  class Source;
  COleServerDoc* doc_;
  std::string name_;
  std::unique_ptr<Source> source_;
  friend class Source;
  friend class COleServerDoc;
};

class COleServerDoc : public CDocument {
  DECLARE_DYNAMIC(COleServerDoc)
 public:
  ~COleServerDoc() override;
  // The item for the whole document, made on first demand.
  COleServerItem* GetEmbeddedItem();
  virtual COleServerItem* OnGetEmbeddedItem() = 0;
  // An item for a name: an existing one, else OnGetLinkedItem's.
  COleServerItem* GetLinkedItem(const std::string& name);
  virtual COleServerItem* OnGetLinkedItem(const std::string& name);
  void UpdateAllItems(COleServerItem* sender, LPARAM hint = 0, CObject* hint_object = nullptr,
                      DWORD aspect = DVASPECT_CONTENT);
  const std::vector<COleServerItem*>& Items() const { return items_; }
  BOOL IsInPlaceActive() const { return in_place_; }
  void SetInPlaceActive(BOOL on) { in_place_ = on != 0; }
  virtual void OnDeactivateUI(BOOL undoable) { (void)undoable; in_place_ = false; }
  // The document's content in a storage's "Contents" stream, through Serialize.
  HRESULT SaveToStorage(IStorage* storage);
  HRESULT LoadFromStorage(IStorage* storage);

 protected:
  std::vector<COleServerItem*> items_;
  COleServerItem* embedded_ = nullptr;
  bool in_place_ = false;
  friend class COleServerItem;
};

// The format a link carries: the document's path and the item's name.
UINT LinkSourceFormat();
