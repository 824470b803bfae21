#include "platform/mfc/olepage.h"

#include "platform/base/resources.h"
#include "platform/gui/dialog.h"

IMPLEMENT_DYNAMIC(COlePropertyPage, CPropertyPage)

COlePropertyPage::COlePropertyPage(HMODULE module, UINT template_id, UINT caption_id) : CPropertyPage(template_id) {
  parvane::gui::DialogTemplate t;
  if (parvane::gui::LoadDialogTemplate(module, MAKEINTRESOURCE(template_id), &t)) SetTemplate(t);
  if (caption_id) m_strCaption = LoadStringText(module, caption_id);
}

COlePropertyPage::~COlePropertyPage() {
  for (IDispatch* o : m_objects)
    if (o) o->Release();
}

STDMETHODIMP COlePropertyPage::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IParvanePropertyPage::iid) {
    *out = static_cast<IParvanePropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) COlePropertyPage::Release() {
  ULONG r = --refs_;
  if (!r) {
    if (m_hWnd) DestroyWindow();
    delete this;
  }
  return r;
}

BOOL OleShowPropertyFrame(HWND parent, const std::string& caption, IDispatch* object, const std::vector<CLSID>& pages,
                          INT_PTR* result) {
  std::vector<IParvanePropertyPage*> made;
  for (const CLSID& clsid : pages) {
    IParvanePropertyPage* page = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IParvanePropertyPage::iid,
                                reinterpret_cast<void**>(&page))) ||
        !page)
      continue;
    if (auto* ole = dynamic_cast<COlePropertyPage*>(page->GetPage()); ole && object) {
      object->AddRef();
      ole->m_objects.push_back(object);
    }
    made.push_back(page);
  }
  if (made.empty()) return FALSE;
  INT_PTR rc;
  {
    std::string title = caption.empty() ? "Properties" : caption + " Properties";
    CPropertySheet sheet(title.c_str(), CWnd::FromHandle(parent));
    for (IParvanePropertyPage* p : made) sheet.AddPage(p->GetPage());
    rc = sheet.DoModal();
  }
  for (IParvanePropertyPage* p : made) p->Release();
  if (result) *result = rc;
  return TRUE;
}
