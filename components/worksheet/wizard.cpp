#include "components/worksheet/wizard.h"

#include "components/worksheet/vorn.h"
#include "hosts/sheetapp/sheetapp.h"
#include "platform/com/com.h"

constexpr CLSID kVornComponentClsid = {0x41814CFC, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

LONG CQVVornWizard::InitControl(IQVNode* node) {
  if (!node) return 0;
  // The node interface is the control's own: the component is ours.
  auto* ctrl = dynamic_cast<CQVVornCtrl*>(static_cast<CQVOleControl*>(node));
  if (!ctrl) return 0;
  ctrl->SetNumInputs(m_nInputs);
  ctrl->SetQVObjectStyle(m_nInputs == 0 ? kQVStyleNoInputs : 0);
  ctrl->SetNumOutputs(m_nOutputs);
  ctrl->SetBuddyInfo(sheetapp::kDocumentClsid, m_strPath.c_str(), m_dwFlags);
  return 1;
}

CQVVornWizardObject::CQVVornWizardObject() { parvane::com::ModuleAddRef(); }
CQVVornWizardObject::~CQVVornWizardObject() { parvane::com::ModuleRelease(); }

STDMETHODIMP CQVVornWizardObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown) return E_NOINTERFACE;
  *out = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CQVVornWizardObject::Release() {
  ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

LONG CQVVornWizard::RunWizard(HWND, CLSID* component) {
  (void)component;
  return kCancelled;
}
