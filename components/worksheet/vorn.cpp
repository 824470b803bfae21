/*
 * Runs a worksheet document as a node in a diagram. A step copies the values waiting at the
 * connected inputs into named worksheet variables, recalculates, then sends named variables out
 * through the connected outputs. The control owns the ports, their names and the document, which
 * is created only when a step first asks for it. A driver living for a single step wraps that
 * document's IDispatch and turns port values into automation arguments and back. Loading and the
 * menu commands change the port counts, with kMaxPorts as the upper limit.
 */
#include "components/worksheet/vorn.h"

#include "components/worksheet/stored_form.h"

#include <algorithm>
#include <cstdio>

#include "hosts/sheetapp/sheetapp.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"
#include "platform/com/runnable.h"
#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/mfc/frame.h"

using parvane::com::BstrFromUtf8;

std::string VornString(UINT id) { return LoadStringText(ThisModule(), id); }

// ---------------------------------------------------------------- buddy

void CQVVornCtrl::SetBuddyInfo(REFCLSID clsid, const char* path, DWORD flags) {
  CQVBuddyControl::SetBuddyInfo(clsid, path, flags);
  OnSetBuddyObject(nullptr);  // the next step makes the new document
}

// Returns a borrowed pointer, or null on failure: the control keeps the reference, so callers must
// not release it. A failed creation or open caches nothing, so the next call starts again from
// CoCreateInstance.
IUnknown* CQVVornCtrl::GetBuddyDocument() {
  if (m_pBuddyUnknown) return m_pBuddyUnknown;
  IUnknown* doc = nullptr;
  if (FAILED(CoCreateInstance(m_buddyClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&doc))) || !doc)
    return nullptr;
  if (!m_buddyPath.empty()) {
    // A document from a file runs from the start: it has to read the file.
    IDispatch* disp = nullptr;
    bool opened = false;
    if (SUCCEEDED(OleRun(doc)) && SUCCEEDED(doc->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) {
      VARIANT arg, result;
      VariantInit(&arg);
      VariantInit(&result);
      arg.vt = VT_BSTR;
      arg.bstrVal = BstrFromUtf8(m_buddyPath);
      DISPPARAMS p{&arg, nullptr, 1, 0};
      HRESULT hr = disp->Invoke(sheetapp::kDispOpen, IID_IUnknown, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &result,
                                nullptr, nullptr);
      // The call itself can succeed while the document reports that it did not open the file. Only
      // a nonzero VT_I4 counts as opened; unlike the driver's Invoke, no other result type is
      // converted.
      opened = SUCCEEDED(hr) && result.vt == VT_I4 && result.lVal != 0;
      VariantClear(&arg);
      VariantClear(&result);
      disp->Release();
    }
    if (!opened) {
      doc->Release();
      return nullptr;
    }
  }
  // The creation reference is dropped right after this, so the pointer returned lives on the
  // reference held through OnSetBuddyObject.
  OnSetBuddyObject(doc);
  doc->Release();
  return m_pBuddyUnknown;
}

// ---------------------------------------------------------------- control

CQVVornCtrl::CQVVornCtrl() {
  EnableAboutBox();
  parvane::com::ModuleAddRef();
  m_clsid = kVornClsid;
  m_typeLib = kVornTypeLib;
  m_dispatchIid = IID_DQVVorn;
  // Names are filled for all kMaxPorts positions, "in0" and "out0" upwards, although the control
  // starts with one port on either side. A port added later already has a name.
  for (LONG i = 0; i < kMaxPorts; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "in%d", static_cast<int>(i));
    m_inNames.push_back(buf);
    std::snprintf(buf, sizeof buf, "out%d", static_cast<int>(i));
    m_outNames.push_back(buf);
  }
  SetNumInputs(1);
  SetNumOutputs(1);
  LoadQVResources(ThisModule(), 129);
  SetBuddyInfo(sheetapp::kDocumentClsid, "", kBuddyNewDocument);
}

CQVVornCtrl::~CQVVornCtrl() { parvane::com::ModuleRelease(); }

namespace {
// Dialog 1 with the node's icon (group 129) in its picture item.
class CAboutDlg final : public CDialog {
 public:
  static constexpr int kIconItem = 1001;
  CAboutDlg() : CDialog(IDD_ABOUTBOX_VORN) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // LoadIcon returns a shared icon, so nothing here destroys it.
    if (HICON icon = LoadIcon(ThisModule(), MAKEINTRESOURCE(129)))
      SendDlgItemMessage(m_hWnd, kIconItem, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return TRUE;
  }
};
}  // namespace

void CQVVornCtrl::OnAboutBox() {
  // The template is this library's, whichever module shows it.
  HINSTANCE old = AfxGetResourceHandle();
  AfxSetResourceHandle(ThisModule());
  CAboutDlg about;
  about.DoModal();
  // The handle is global to the caller's module state; left changed, later resource lookups would
  // go to this library.
  AfxSetResourceHandle(old);
}

// One unconnected or unready port holds back the step. A side with no ports passes, so a node
// without inputs can still run.
BOOL CQVVornCtrl::OnExecStepEnabled() {
  for (LONG i = 0; i < m_inPorts.GetSize(); ++i)
    if (!m_inPorts.IsConnected(i) || !m_inPorts.IsReady(i)) return FALSE;
  for (LONG i = 0; i < m_outPorts.GetSize(); ++i)
    if (!m_outPorts.IsConnected(i) || !m_outPorts.IsReady(i)) return FALSE;
  return TRUE;
}

// Returns FALSE whatever the message, so a step can report and stop in one return statement.
BOOL CQVVornCtrl::Fail(UINT string_id) {
  FatalErrorMsg(VornString(string_id).c_str());
  return FALSE;
}

BOOL CQVVornCtrl::OnExecStep() {
  CWorksheetDriver driver;
  if (!driver.Attach(GetBuddyDocument())) return Fail(IDS_NO_CONNECTION);
  // Every return below releases the driver's IDispatch with the driver.
  for (LONG i = 0; i < kMaxPorts && i < m_inPorts.GetSize(); ++i) {
    if (!m_inPorts.IsConnected(i)) continue;
    std::string name = InputName(i);
    if (name.empty()) return Fail(IDS_NO_INPUT_NAME);
    CQVDataValue value;
    // A failed receive ends the step without a message from here, unlike the other failures.
    if (!m_inPorts.Recv(i, value)) return FALSE;
    // Variables set before a failure stay set: if input 2 is refused, the values from inputs 0 and
    // 1 are already in the worksheet.
    if (!driver.SetValue(name, value)) return Fail(IDS_SET_FAILED);
  }
  if (!driver.Recalculate()) return Fail(IDS_RECALC_FAILED);
  for (LONG i = 0; i < kMaxPorts && i < m_outPorts.GetSize(); ++i) {
    if (!m_outPorts.IsConnected(i)) continue;
    std::string name = OutputName(i);
    if (name.empty()) return Fail(IDS_NO_OUTPUT_NAME);
    // A holder per port: a port never sends what an earlier one got.
    CQVDataValue value;
    if (!driver.GetValue(name, value)) return Fail(IDS_GET_FAILED);
    m_outPorts.Send(i, value);
  }
  // Reached only when all connected outputs were read, so StepComplete is never called for a
  // failed step. The driver lets go of the worksheet first.
  driver.ReleaseDispatch();
  StepComplete();
  return TRUE;
}

void CQVVornCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  CQVBuddyControl::DoPropExchange(px);
  // Path and counts go through locals, so loaded values reach the control through its setters,
  // which also drop the old document or resize the ports.
  std::string path = m_buddyPath;
  int32_t ins = m_inPorts.GetSize(), outs = m_outPorts.GetSize();
  PX_String(px, "Document", path);
  PX_Long(px, "Inputs", ins);
  PX_Long(px, "Outputs", outs);
  if (!px->IsLoading()) return;
  // An unchanged path keeps the current document. A new nonempty path keeps only the
  // display-as-icon bit of the old flags.
  if (path != m_buddyPath)
    SetBuddyInfo(m_buddyClsid, path.c_str(), path.empty() ? kBuddyNewDocument : (m_buddyFlags & kBuddyDisplayAsIcon));
  // Counts beyond 0..4 are left as they were; a wire to a port that is not
  // there is then refused with the diagram's line.
  if (ins >= 0 && ins <= kMaxPorts && ins != m_inPorts.GetSize()) {
    SetNumInputs(ins);
    SetQVObjectStyle(ins == 0 ? kQVStyleNoInputs : 0);
  }
  if (outs >= 0 && outs <= kMaxPorts) SetNumOutputs(outs);
}

void CQVVornCtrl::Serialize(CArchive& ar) {
  // The control's own data comes first in both directions; the stored names follow it, so this
  // order is part of the file format.
  SerializeControl(ar);
  if (ar.IsStoring()) {
    WriteVornStored(ar, VornStored{VornStored::kVersion, m_reservedWord, m_reservedString, m_inNames, m_outNames});
    return;
  }
  // The whole record is read into a local before the name and reserved members change.
  VornStored s = ReadVornStored(ar);
  m_reservedWord = s.reserved_word;
  m_reservedString = std::move(s.reserved_string);
  m_inNames = std::move(s.in_names);
  m_outNames = std::move(s.out_names);
  if (s.version == VornStored::kOlderVersion) SetQVObjectStyle(m_inPorts.GetSize() == 0 ? kQVStyleNoInputs : 0);
}

void CQVVornCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  RECT r = bounds;
  FillRect(*dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void CQVVornCtrl::OnQueryContextMenu(HMENU menu) {
  // Greying uses the same test that OnInvokeCommand repeats, so the menu and the commands agree.
  for (UINT id : {ID_ADD_INPUT, ID_ADD_OUTPUT, ID_REMOVE_INPUT, ID_REMOVE_OUTPUT})
    EnableMenuItem(menu, id, MF_BYCOMMAND | (IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
}

BOOL CQVVornCtrl::IsCommandEnabled(UINT id) const {
  if (IsPaused()) return FALSE;
  LONG ins = m_inPorts.GetSize(), outs = m_outPorts.GetSize();
  switch (id) {
    case ID_ADD_INPUT: return ins < kMaxPorts;
    case ID_ADD_OUTPUT: return outs < kMaxPorts;
    case ID_REMOVE_INPUT: return ins > 0;
    case ID_REMOVE_OUTPUT: return outs > 0;
    default: return FALSE;
  }
}

BOOL CQVVornCtrl::OnInvokeCommand(UINT id) {
  // This check keeps the counts below within 0 to kMaxPorts. With one input, removing it gives 0
  // and sets kQVStyleNoInputs; adding one back clears the style.
  if (!IsCommandEnabled(id)) return FALSE;
  LONG ins = m_inPorts.GetSize(), outs = m_outPorts.GetSize();
  switch (id) {
    case ID_ADD_INPUT:
      SetNumInputs(ins + 1);
      SetQVObjectStyle(0);
      break;
    case ID_ADD_OUTPUT:
      SetNumOutputs(outs + 1);
      break;
    case ID_REMOVE_INPUT:
      SetNumInputs(ins - 1);
      SetQVObjectStyle(ins - 1 == 0 ? kQVStyleNoInputs : 0);
      break;
    case ID_REMOVE_OUTPUT:
      SetNumOutputs(outs - 1);
      break;
  }
  SetModifiedFlag();
  return TRUE;
}

// ---------------------------------------------------------------- driver

CWorksheetDriver::CWorksheetDriver() { m_factory.Init(); }

BOOL CWorksheetDriver::Attach(IUnknown* document) {
  ReleaseDispatch();
  if (!document) return FALSE;
  void* p = nullptr;
  // A document that does not offer IDispatch yet is run and asked once more. The reference gained
  // passes to AttachDispatch, so it is not released here.
  if (FAILED(document->QueryInterface(IID_IDispatch, &p)) || !p) {
    ++m_starts;
    p = nullptr;
    if (FAILED(OleRun(document)) || FAILED(document->QueryInterface(IID_IDispatch, &p)) || !p) return FALSE;
  }
  AttachDispatch(static_cast<IDispatch*>(p));
  return TRUE;
}

BOOL CWorksheetDriver::Invoke(DISPID id, VARIANT* args, UINT n, LONG* answer) {
  VARIANT result;
  if (FAILED(InvokeHelper(id, DISPATCH_METHOD, std::vector<VARIANT>(args, args + n), &result))) {
    VariantClear(&result);
    return FALSE;
  }
  VARIANT i4;
  VariantInit(&i4);
  // The answer may be of any type that converts to a long: VARIANT_TRUE becomes -1, and an empty
  // result becomes 0. Recalculate passes no answer pointer, so even 0 is success there.
  BOOL ok = SUCCEEDED(VariantChangeType(&i4, &result, 0, VT_I4));
  if (ok && answer) *answer = i4.lVal;
  VariantClear(&result);
  return ok;
}

BOOL CWorksheetDriver::SetValue(const std::string& name, const CQVDataValue& value) {
  VARIANT args[3];
  // All three are initialised first because the clearing loop runs even when CopyToVariant fails
  // and the name was never set.
  for (auto& v : args) VariantInit(&v);
  BOOL ok = FALSE;
  if (value.CopyToVariant(&args[1], &args[2])) {
    args[0].vt = VT_BSTR;
    args[0].bstrVal = BstrFromUtf8(name);
    LONG answer = 0;
    ok = Invoke(sheetapp::kDispSetVariable, args, 3, &answer) && answer != 0;
  }
  for (auto& v : args) VariantClear(&v);
  return ok;
}

BOOL CWorksheetDriver::Recalculate() { return Invoke(sheetapp::kDispRecalculate, nullptr, 0, nullptr); }

BOOL CWorksheetDriver::GetValue(const std::string& name, CQVDataValue& value) {
  VARIANT re, im;
  VariantInit(&re);
  // If the document leaves this one untouched it stays VT_EMPTY, and the value is then built from
  // the first part alone.
  VariantInit(&im);
  VARIANT args[3];
  VariantInit(&args[0]);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = BstrFromUtf8(name);
  args[1].vt = VT_BYREF | VT_VARIANT;
  args[1].pvarVal = &re;
  args[2].vt = VT_BYREF | VT_VARIANT;
  args[2].pvarVal = &im;
  LONG answer = 0;
  // A variable the worksheet does not hold, or a value that cannot be
  // built, fails the step rather than sending nothing.
  BOOL ok = Invoke(sheetapp::kDispGetVariable, args, 3, &answer) && answer != 0 &&
            m_factory.CreateFromVariant(value, re, im.vt == VT_EMPTY ? nullptr : &im);
  // Only the name is cleared among the arguments. The other two merely point at re and im, which
  // own their contents and are cleared themselves.
  VariantClear(&args[0]);
  VariantClear(&re);
  VariantClear(&im);
  return ok;
}
