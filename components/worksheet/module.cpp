// QVVORN's class objects and registration: the worksheet component, its
// stock property page and its wizard.
#include "components/worksheet/vorn.h"
#include "components/worksheet/wizard.h"
#include "platform/base/modules.h"
#include "platform/com/com.h"

namespace {

constexpr CLSID kPropPageClsid = kVornPropPageClsid;
constexpr const char* kVornProgId = "Quorbit.QVVorn";
constexpr const char* kPropPageProgId = "QVVORN.QVVornPropPage.1";

parvane::com::ClassFactory<CQVVornCtrl> g_vorn;
parvane::com::ClassFactory<CQVVornWizardObject> g_wizard;
parvane::com::ClassFactory<CQVVornPropPage> g_page;

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == kVornClsid) return g_vorn.QueryInterface(riid, out);
  if (clsid == kVornWizardClsid) return g_wizard.QueryInterface(riid, out);
  if (clsid == kPropPageClsid) return g_page.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

PARVANE_EXPORT HRESULT DllRegisterServer() {
  std::string type = VornString(IDS_VORN_TYPE), page = VornString(2);
  parvane::com::ClassRegistration ctrl{kVornClsid, type.c_str(), kVornProgId, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(ThisModule(), ctrl))) return SELFREG_E_CLASS;
  if (!PxrAddCtrlFlagsKey(kVornProgId, 0)) return SELFREG_E_CLASS;
  parvane::com::ClassRegistration prop{kPropPageClsid, page.c_str(), kPropPageProgId, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(ThisModule(), prop))) return SELFREG_E_CLASS;
  if (!PxrOleRegisterWizardClass(ThisModule(), kVornWizardClsid, kVornWizardProgId, IDS_WIZARD_NAME))
    return SELFREG_E_CLASS;
  if (!PxrAddPxrKey(ThisModule(), kVornWizardProgId, IDS_WIZARD_NAME)) return SELFREG_E_CLASS;
  return S_OK;
}

PARVANE_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = S_OK;
  for (auto [clsid, progid] : {std::pair{kVornClsid, kVornProgId}, {kPropPageClsid, kPropPageProgId},
                               {kVornWizardClsid, kVornWizardProgId}}) {
    parvane::com::ClassRegistration reg{clsid, "", progid, nullptr, nullptr};
    if (FAILED(parvane::com::UnregisterServerClass(reg))) hr = SELFREG_E_CLASS;
  }
  return hr;
}
