// QVDATAIO's own resources for the dialogs it shows, whoever loaded it, and
// its About boxes.
#pragma once
#include "platform/base/modules.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/frame.h"

namespace dataio {

// Dialogs, pages and sheet captions load from this module while it lives.
class ResourceScope {
 public:
  ResourceScope() : old_(AfxGetResourceHandle()) { AfxSetResourceHandle(ThisModule()); }
  ~ResourceScope() { AfxSetResourceHandle(old_); }
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

 private:
  HINSTANCE old_;
};

// Dialog `id` of this module, shown modally.
inline void ShowAboutBox(UINT id) {
  ResourceScope scope;
  CDialog about(id);
  about.DoModal();
}

}  // namespace dataio
