// ramp's class objects and registration.
#include "components/ramp/ramp.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"

namespace {

constexpr CLSID kRampClsid = {0xC4968643, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
constexpr CLSID kRampPageClsid = {0xC4968644, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
constexpr const char* kRampProgId = "Quorbit.Rode.VAR";
constexpr const char* kRampPageProgId = "RAMP.RampPropPage.1";

parvane::com::ClassFactory<CRampCtrl> g_ramp;
parvane::com::ClassFactory<CRampPropPage> g_page;

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == kRampClsid) return g_ramp.QueryInterface(riid, out);
  if (clsid == kRampPageClsid) return g_page.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

PARVANE_EXPORT HRESULT DllRegisterServer() {
  std::string type = LoadStringText(ThisModule(), 1), page = LoadStringText(ThisModule(), 2);
  parvane::com::ClassRegistration ctrl{kRampClsid, type.c_str(), kRampProgId, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(ThisModule(), ctrl))) return SELFREG_E_CLASS;
  if (!PxrAddPxrKey(ThisModule(), kRampProgId, 1) || !PxrAddCtrlFlagsKey(kRampProgId, 0)) return SELFREG_E_CLASS;
  parvane::com::ClassRegistration prop{kRampPageClsid, page.c_str(), kRampPageProgId, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(ThisModule(), prop))) return SELFREG_E_CLASS;
  return S_OK;
}

PARVANE_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = S_OK;
  for (auto [clsid, progid] : {std::pair{kRampClsid, kRampProgId}, {kRampPageClsid, kRampPageProgId}}) {
    parvane::com::ClassRegistration reg{clsid, "", progid, nullptr, nullptr};
    if (FAILED(parvane::com::UnregisterServerClass(reg))) hr = SELFREG_E_CLASS;
  }
  return hr;
}
