// QVVORN's class objects and registration: the worksheet component, its
// stock property page and its wizard.
#include "components/worksheet/vorn.h"
#include "components/worksheet/wizard.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"
#include "platform/com/typeinfo.h"

namespace {

// Gives the page the local name that the class lookup and both registration functions use.
constexpr CLSID kPropPageClsid = kVornPropPageClsid;
constexpr const char* kVornProgId = "Quorbit.QVVorn";
constexpr const char* kPropPageProgId = "QVVORN.QVVornPropPage.1";

// The control, its wizard and its stock page are separate classes with a factory each.
// DllGetClassObject picks one by CLSID.
parvane::com::ClassFactory<CQVVornCtrl> g_vorn;
parvane::com::ClassFactory<CQVVornWizardObject> g_wizard;
parvane::com::ClassFactory<CQVVornPropPage> g_page;

// The type library: the dispatch interface _DQVVorn with the control's one
// method (AboutBox), the event interface _DQVVornEvents without events, and
// the control's class.
parvane::com::TypeLibDescription DescribeLibrary() {
  parvane::com::TypeLibDescription lib;
  lib.libid = kVornTypeLib;
  lib.name = "QVVORNLib";
  lib.doc = "Worksheet OLE Control Module";
  // A control is made just to read its dispatch table, so the type library lists the methods the
  // control really answers to.
  auto* control = new CQVVornCtrl;
  std::vector<parvane::com::MemberDescription> members = parvane::com::DescribeDispatch(control->m_dispatch);
  // Gives up the control made above. The members were collected first because m_dispatch belongs
  // to the control.
  static_cast<COleControl*>(control)->Release();
  const std::string type = VornString(IDS_VORN_TYPE);
  // The collected members go to the dispatch interface alone; the event interface below is
  // described with none.
  lib.types.push_back({IID_DQVVorn, "_DQVVorn", "Dispatch interface for " + type, TKIND_DISPATCH,
                       TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, members, {}});
  lib.types.push_back({IID_DQVVornEvents, "_DQVVornEvents", "Event interface for " + type, TKIND_DISPATCH,
                       TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, {}, {}});
  // The class names both interfaces as defaults, and the source flag marks the one through which
  // events go out.
  lib.types.push_back({kVornClsid, "QVVorn", type, TKIND_COCLASS, TYPEFLAG_FCONTROL | TYPEFLAG_FCANCREATE, {},
                       {{IID_DQVVorn, IMPLTYPEFLAG_FDEFAULT}, {IID_DQVVornEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}});
  return lib;
}

parvane::com::TypeLibSource g_typeLib(ThisModule(), DescribeLibrary);

}  // namespace

// Clearing the result first means that a class this library doesn't have leaves null behind, next
// to CLASS_E_CLASSNOTAVAILABLE.
PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == kVornClsid) return g_vorn.QueryInterface(riid, out);
  if (clsid == kVornWizardClsid) return g_wizard.QueryInterface(riid, out);
  if (clsid == kPropPageClsid) return g_page.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The library may be unloaded only when the module's lock count is back at zero.
PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Registers the type library, the control, the stock page and the wizard in this order. The first
// failure returns at once and leaves the earlier entries in place.
PARVANE_EXPORT HRESULT DllRegisterServer() {
  if (FAILED(parvane::com::RegisterModuleTypeLib(ThisModule()))) return SELFREG_E_TYPELIB;
  std::string type = VornString(IDS_VORN_TYPE), page = VornString(2);
  // Inside-out, cannot link inside, set client site first.
  ControlRegistration ctrl{kVornClsid, kVornProgId, type, 1, 2, 0x20090, kVornTypeLib, 1, 0};
  if (FAILED(AfxOleRegisterControlClass(ThisModule(), ctrl))) return SELFREG_E_CLASS;
  if (!PxrAddCtrlFlagsKey(kVornProgId, 0)) return SELFREG_E_CLASS;
  parvane::com::ClassRegistration prop{kPropPageClsid, page.c_str(), kPropPageProgId, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(ThisModule(), prop))) return SELFREG_E_CLASS;
  // The wizard is registered as a class of its own, with its name given by resource number.
  if (!PxrOleRegisterWizardClass(ThisModule(), kVornWizardClsid, kVornWizardProgId, IDS_WIZARD_NAME))
    return SELFREG_E_CLASS;
  // The key goes under the wizard's ProgID and not the control's. The ramp, which has no wizard,
  // puts this key under its control's ProgID.
  if (!PxrAddPxrKey(ThisModule(), kVornWizardProgId, IDS_WIZARD_NAME)) return SELFREG_E_CLASS;
  return S_OK;
}

// A failure doesn't stop the removal, so one missing entry can't keep the others registered. The
// result is the last failure, and a class error replaces an earlier type library error.
PARVANE_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = S_OK;
  if (FAILED(UnRegisterTypeLib(kVornTypeLib, 1, 0, 0, SYS_WIN64))) hr = SELFREG_E_TYPELIB;
  // The three classes need the same treatment and differ just in their identifiers.
  for (auto [clsid, progid] : {std::pair{kVornClsid, kVornProgId}, {kPropPageClsid, kPropPageProgId},
                               {kVornWizardClsid, kVornWizardProgId}}) {
    parvane::com::ClassRegistration reg{clsid, "", progid, nullptr, nullptr};
    if (FAILED(parvane::com::UnregisterServerClass(reg))) hr = SELFREG_E_CLASS;
  }
  return hr;
}
