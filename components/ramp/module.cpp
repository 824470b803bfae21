// ramp's class objects and registration.
#include "components/ramp/ramp.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"
#include "platform/com/typeinfo.h"

namespace {

constexpr CLSID kRampClsid = {0xC4968643, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
constexpr CLSID kRampPageClsid = {0xC4968644, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
constexpr const char* kRampProgId = "Quorbit.Rode.VAR";
constexpr const char* kRampPageProgId = "RAMP.RampPropPage.1";

// Each factory lives as long as the module, and DllGetClassObject hands out its interfaces.
parvane::com::ClassFactory<CRampCtrl> g_ramp;
parvane::com::ClassFactory<CRampPropPage> g_page;

// The type library: the dispatch interface _DRamp without members, the
// event interface _DRampEvents without events, and the control's class.
parvane::com::TypeLibDescription DescribeLibrary() {
  parvane::com::TypeLibDescription lib;
  lib.libid = kRampTypeLib;
  lib.name = "RAMPLib";
  lib.doc = "Ramp OLE Control Module";
  // String 1 is the control's type name. DllRegisterServer reads the same string, so the registry
  // and the type library agree.
  const std::string type = LoadStringText(ThisModule(), 1);
  lib.types.push_back({IID_DRamp, "_DRamp", "Dispatch interface for " + type, TKIND_DISPATCH,
                       TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, {}, {}});
  lib.types.push_back({IID_DRampEvents, "_DRampEvents", "Event interface for " + type, TKIND_DISPATCH,
                       TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, {}, {}});
  // Both interfaces are marked as defaults. The source flag sets the event interface apart as the
  // one the control calls instead of implementing.
  lib.types.push_back({kRampClsid, "Ramp", type, TKIND_COCLASS, TYPEFLAG_FCONTROL | TYPEFLAG_FCANCREATE, {},
                       {{IID_DRamp, IMPLTYPEFLAG_FDEFAULT}, {IID_DRampEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}});
  return lib;
}

// Hands over the function itself and not a finished description.
parvane::com::TypeLibSource g_typeLib(ThisModule(), DescribeLibrary);

}  // namespace

// The result is cleared before the class is looked up, so a caller with an unknown class gets a
// null pointer along with the error. Whether riid is supported is left to the factory.
PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == kRampClsid) return g_ramp.QueryInterface(riid, out);
  if (clsid == kRampPageClsid) return g_page.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Each living CRampCtrl holds one module reference, taken in its constructor, so the answer is
// S_FALSE as long as a ramp exists.
PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

// The type library goes first, then the control, then the stock page. The first failure ends the
// work, and the entries written before it stay.
PARVANE_EXPORT HRESULT DllRegisterServer() {
  if (FAILED(parvane::com::RegisterModuleTypeLib(ThisModule()))) return SELFREG_E_TYPELIB;
  std::string type = LoadStringText(ThisModule(), 1), page = LoadStringText(ThisModule(), 2);
  // Inside-out, cannot link inside, set client site first.
  ControlRegistration ctrl{kRampClsid, kRampProgId, type, 1, 2, 0x20090, kRampTypeLib, 1, 0};
  if (FAILED(AfxOleRegisterControlClass(ThisModule(), ctrl))) return SELFREG_E_CLASS;
  if (!PxrAddPxrKey(ThisModule(), kRampProgId, 1) || !PxrAddCtrlFlagsKey(kRampProgId, 0)) return SELFREG_E_CLASS;
  parvane::com::ClassRegistration prop{kRampPageClsid, page.c_str(), kRampPageProgId, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(ThisModule(), prop))) return SELFREG_E_CLASS;
  return S_OK;
}

// Unlike registration, this goes on after a failure so that the remaining entries are still
// removed. The last failure decides the result: if the type library and a class both fail, the
// caller sees SELFREG_E_CLASS.
PARVANE_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = S_OK;
  if (FAILED(UnRegisterTypeLib(kRampTypeLib, 1, 0, 0, SYS_WIN64))) hr = SELFREG_E_TYPELIB;
  if (FAILED(AfxOleUnregisterClass(kRampClsid, kRampProgId))) hr = SELFREG_E_CLASS;
  parvane::com::ClassRegistration reg{kRampPageClsid, "", kRampPageProgId, nullptr, nullptr};
  if (FAILED(parvane::com::UnregisterServerClass(reg))) hr = SELFREG_E_CLASS;
  return hr;
}
