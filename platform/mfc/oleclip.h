// The OLE clipboard and the class library's data source and data object.
//
// OleSetClipboard keeps the source's IDataObject; OleFlushClipboard copies
// every format it offers into memory blocks, so that the data stays after
// the source is gone. With no OLE data on it, OleGetClipboard offers what
// the window system's clipboard holds.
#pragma once
#include <map>
#include <vector>
#include "platform/com/dataobject.h"
#include "platform/gui/controls.h"
#include "platform/mfc/object.h"

HRESULT OleSetClipboard(IDataObject* data);
HRESULT OleGetClipboard(IDataObject** out);
HRESULT OleFlushClipboard();
HRESULT OleIsCurrentClipboard(IDataObject* data);
void ReleaseStgMedium(STGMEDIUM* medium);

class COleDataSource : public CObject {
 public:
  COleDataSource();
  ~COleDataSource() override;
  // The block is the source's from now on.
  void CacheGlobalData(CLIPFORMAT format, HGLOBAL data);
  // Rendered on demand through OnRenderGlobalData.
  void DelayRenderData(CLIPFORMAT format);
  virtual BOOL OnRenderGlobalData(FORMATETC* format, HGLOBAL* out);
  void Empty();
  // Puts the source on the OLE clipboard (the clipboard holds a reference).
  void SetClipboard();
  static void FlushClipboard() { OleFlushClipboard(); }
  IDataObject* GetDataObject();

 private:
  class Impl;
  Impl* impl_;
  friend class Impl;
};

class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject();
  BOOL AttachClipboard();
  void Attach(IDataObject* data, BOOL auto_release = TRUE);
  void Release();
  BOOL IsDataAvailable(CLIPFORMAT format);
  // A copy of the data in a new block (the caller frees it); null when absent.
  HGLOBAL GetGlobalData(CLIPFORMAT format);
  std::vector<unsigned char> GetBytes(CLIPFORMAT format);

 private:
  IDataObject* data_ = nullptr;
};
