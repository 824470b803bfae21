// QVDATAIO's class objects and registration.
#include "components/dataio/fileio/fileio.h"
#include "components/dataio/fileio/wizard.h"
#include "components/dataio/inspect/inspect.h"
#include "components/dataio/stockpages.h"
#include "components/dataio/typelib.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"
#include "platform/com/typeinfo.h"

namespace {

constexpr CLSID kConstantClsid = {0x1E011318, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kInspectorClsid = {0x1E011316, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr const char* kConstantProgId = "Quorbit.Constant.OCX";
constexpr const char* kInspectorProgId = "Quorbit.Inspector.OCX";
constexpr const char* kFileReadProgId = "Quorbit.FileIORead.OCX";
constexpr const char* kFileWriteProgId = "Quorbit.FileIOWrite.OCX";

parvane::com::ClassFactory<CFileIOReadCtrl> g_read;
parvane::com::ClassFactory<CFileIOWriteCtrl> g_write;
parvane::com::ClassFactory<CConstantCtrl> g_constant;
parvane::com::ClassFactory<CInspectorCtrl> g_inspector;
parvane::com::ClassFactory<CFileIOWizardObject> g_wizard;
parvane::com::ClassFactory<CFileIOPropPage> g_fileIOPage;
parvane::com::ClassFactory<CInspectorPropPage> g_inspectorPage;

struct Page {
  CLSID clsid;
  const char* progid;
  UINT type_name;
};
constexpr Page kPages[] = {{kFileIOPropPageClsid, kFileIOPropPageProgId, 3},
                           {kInspectorPropPageClsid, kInspectorPropPageProgId, 4}};

struct Entry {
  CLSID clsid;
  const char* progid;
  UINT type_name;
  UINT palette, sheet;  // framework entries; 0: none
  UINT toolbox_bitmap;
  DWORD misc_status;
};
constexpr Entry kControls[] = {{kConstantClsid, kConstantProgId, 6, 6, 10, 204, 0x20091},
                               {kInspectorClsid, kInspectorProgId, 5, 5, 11, 1, 0x20091},
                               {kFileReadClsid, kFileReadProgId, 118, 0, 0, 118, 0x20090},
                               {kFileWriteClsid, kFileWriteProgId, 102, 0, 0, 102, 0x20090}};

// ---- the type library ----

// The members of a control's dispatch interface, read from the table its
// constructor builds.
template <class T>
std::vector<parvane::com::MemberDescription> MembersOf() {
  auto* control = new T;
  auto members = parvane::com::DescribeDispatch(control->m_dispatch);
  static_cast<COleControl*>(control)->Release();
  return members;
}

struct Described {
  CLSID clsid;
  const char* coclass;
  IID dispatch, events;
  const char* dispatch_name;
  const char* events_name;
  UINT type_name;
  std::vector<parvane::com::MemberDescription> (*members)();
};

parvane::com::TypeLibDescription DescribeLibrary() {
  static const Described kDescribed[] = {
      {kConstantClsid, "Constant", dataio::IID_DConstant, dataio::IID_DConstantEvents, "_DConstant", "_DConstantEvents", 6,
       MembersOf<CConstantCtrl>},
      {kInspectorClsid, "Inspector", dataio::IID_DInspector, dataio::IID_DInspectorEvents, "_DInspector",
       "_DInspectorEvents", 5, MembersOf<CInspectorCtrl>},
      {kFileReadClsid, "FileIORead", dataio::IID_DFileIORead, dataio::IID_DFileIOReadEvents, "_DFileIORead",
       "_DFileIOReadEvents", 118, MembersOf<CFileIOReadCtrl>},
      {kFileWriteClsid, "FileIOWrite", dataio::IID_DFileIOWrite, dataio::IID_DFileIOWriteEvents, "_DFileIOWrite",
       "_DFileIOWriteEvents", 102, MembersOf<CFileIOWriteCtrl>}};
  parvane::com::TypeLibDescription lib;
  lib.libid = dataio::kTypeLib;
  lib.name = "QVDATAIOLib";
  lib.doc = "Data Input-Output OLE Control Module";
  lib.major = dataio::kTypeLibMajor;
  lib.minor = dataio::kTypeLibMinor;
  for (const Described& d : kDescribed) {
    std::string type_name = LoadStringText(ThisModule(), d.type_name);
    lib.types.push_back({d.dispatch, d.dispatch_name, "Dispatch interface for " + type_name, TKIND_DISPATCH,
                         TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, d.members(), {}});
    lib.types.push_back({d.events, d.events_name, "Event interface for " + type_name, TKIND_DISPATCH,
                         TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, {}, {}});
    lib.types.push_back({d.clsid, d.coclass, type_name, TKIND_COCLASS, TYPEFLAG_FCONTROL | TYPEFLAG_FCANCREATE, {},
                         {{d.dispatch, IMPLTYPEFLAG_FDEFAULT}, {d.events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}});
  }
  return lib;
}

parvane::com::TypeLibSource g_typeLib(ThisModule(), DescribeLibrary);

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == kFileReadClsid) return g_read.QueryInterface(riid, out);
  if (clsid == kFileWriteClsid) return g_write.QueryInterface(riid, out);
  if (clsid == kConstantClsid) return g_constant.QueryInterface(riid, out);
  if (clsid == kInspectorClsid) return g_inspector.QueryInterface(riid, out);
  if (clsid == kFileIOWizardClsid) return g_wizard.QueryInterface(riid, out);
  if (clsid == kFileIOPropPageClsid) return g_fileIOPage.QueryInterface(riid, out);
  if (clsid == kInspectorPropPageClsid) return g_inspectorPage.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

PARVANE_EXPORT HRESULT DllRegisterServer() {
  if (FAILED(parvane::com::RegisterModuleTypeLib(ThisModule()))) return SELFREG_E_TYPELIB;
  for (const Entry& e : kControls) {
    ControlRegistration reg{e.clsid, e.progid, LoadStringText(ThisModule(), e.type_name), e.toolbox_bitmap, 2,
                            e.misc_status, dataio::kTypeLib, dataio::kTypeLibMajor, dataio::kTypeLibMinor};
    if (FAILED(AfxOleRegisterControlClass(ThisModule(), reg))) return SELFREG_E_CLASS;
    // The framework's entries; their results do not change the answer.
    if (e.palette) PxrAddPxrKey(ThisModule(), e.progid, e.palette);
    if (e.sheet) PxrAddVornKey(ThisModule(), e.progid, e.sheet);
    PxrAddCtrlFlagsKey(e.progid, 0);
  }
  for (const Page& p : kPages) {
    std::string type = LoadStringText(ThisModule(), p.type_name);
    parvane::com::ClassRegistration reg{p.clsid, type.c_str(), p.progid, nullptr, nullptr};
    if (FAILED(parvane::com::RegisterServerClass(ThisModule(), reg))) return SELFREG_E_CLASS;
  }
  // The wizard: its class registration decides, its palette and worksheet
  // application entries do not.
  if (!PxrOleRegisterWizardClass(ThisModule(), kFileIOWizardClsid, kFileIOWizardProgId, 8)) return SELFREG_E_CLASS;
  PxrAddPxrKey(ThisModule(), kFileIOWizardProgId, 8);
  PxrAddVornKey(ThisModule(), kFileIOWizardProgId, 9);
  return S_OK;
}

PARVANE_EXPORT HRESULT DllUnregisterServer() {
  if (FAILED(UnRegisterTypeLib(dataio::kTypeLib, dataio::kTypeLibMajor, dataio::kTypeLibMinor, 0, SYS_WIN64)))
    return SELFREG_E_TYPELIB;
  HRESULT hr = S_OK;
  for (const Entry& e : kControls)
    if (FAILED(AfxOleUnregisterClass(e.clsid, e.progid))) hr = SELFREG_E_CLASS;
  for (const Page& p : kPages) {
    parvane::com::ClassRegistration reg{p.clsid, "", p.progid, nullptr, nullptr};
    if (FAILED(parvane::com::UnregisterServerClass(reg))) hr = SELFREG_E_CLASS;
  }
  parvane::com::ClassRegistration wizard{kFileIOWizardClsid, "", kFileIOWizardProgId, nullptr, nullptr};
  if (FAILED(parvane::com::UnregisterServerClass(wizard))) hr = SELFREG_E_CLASS;
  return hr;
}
