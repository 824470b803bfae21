// QVDATAIO's two stock property-page classes: OLE property pages over empty
// templates captioned "General" (the components show their own pages).
#pragma once
#include <memory>
#include <vector>

#include "platform/com/proppage.h"
#include "platform/mfc/dialog.h"

constexpr CLSID kFileIOPropPageClsid = {0x464C6FD0, 0x7600, 0x11D0, {0xA6, 0x90, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kInspectorPropPageClsid = {0xFC25E284, 0x522C, 0x11D0, {0xA6, 0x83, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr const char* kFileIOPropPageProgId = "QVDATAIO.FileIOPropPage.1";
constexpr const char* kInspectorPropPageProgId = "INSPECTOR.InspectorPropPage.1";

class CStockPropPage : public parvane::com::Unknown<IPropertyPage> {
 public:
  explicit CStockPropPage(UINT template_id) : m_template(template_id) {}

  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT cmd) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override { return S_FALSE; }  // nothing on it to change
  STDMETHODIMP Apply() override { return S_OK; }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

 protected:
  ~CStockPropPage() override;

 private:
  UINT m_template;
  parvane::com::ModuleLock m_lock;
  parvane::com::ComPtr<IPropertyPageSite> m_site;
  std::vector<parvane::com::ComPtr<IUnknown>> m_objects;
  std::unique_ptr<CDialog> m_page;
};

class CFileIOPropPage final : public CStockPropPage {
 public:
  CFileIOPropPage() : CStockPropPage(117) {}
};

class CInspectorPropPage final : public CStockPropPage {
 public:
  CInspectorPropPage() : CStockPropPage(118) {}
};
