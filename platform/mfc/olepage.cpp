/*
 * Creates the pages through COM, runs them in one modal sheet and releases them when it has ended.
 */
#include "platform/mfc/olepage.h"
#include "platform/com/com.h"

BOOL OleShowPropertyFrame(HWND parent, const std::string& caption, IDispatch* object, const std::vector<CLSID>& pages,
                          INT_PTR* result) {
  std::vector<IParvanePropertyPage*> made;
  for (const CLSID& clsid : pages) {
    IParvanePropertyPage* page = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IParvanePropertyPage::iid,
                                reinterpret_cast<void**>(&page))) ||
        !page)
      continue;
    if (COlePropertyPage* ole = page->GetPage(); ole && object) {
      // The page's destructor releases the entries of m_objects, so the entry needs a reference of
      // its own.
      object->AddRef();
      ole->m_objects.push_back(object);
    }
    made.push_back(page);
  }
  if (made.empty()) return FALSE;
  INT_PTR rc;
  {
    // The sheet lives in a block of its own, so it is gone before the Release calls below can
    // delete its pages.
    std::string title = caption.empty() ? "Properties" : caption + " Properties";
    CPropertySheet sheet(title.c_str(), CWnd::FromHandle(parent));
    for (IParvanePropertyPage* p : made) sheet.AddPage(p->GetPage());
    rc = sheet.DoModal();
  }
  for (IParvanePropertyPage* p : made) p->Release();
  if (result) *result = rc;
  return TRUE;
}
