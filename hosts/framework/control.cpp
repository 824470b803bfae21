// CQVOleControl: the node the environment drives, over the class
// library's OLE control; the buddy control, the wizard, the bitmap and the
// text property exchange that sets properties by name.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hosts/framework/qvfc.h"
#include "platform/base/resources.h"
#include "platform/mfc/frame.h"
#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"

// ---- CTextPropExchange ----

namespace {

// Properties travel as text by name: DoPropExchange, run with a CTextPropExchange, either fills a
// map of names and texts or sets the control's fields from it, and SetProperty uses both
// directions to change one property. The rest of the control answers the environment, which
// connects queues to its ports, starts, steps and stops it, and hears through the site that a step
// has ended or failed. The icon, the context menu and the property pages draw on what
// LoadQVResources stored. Sites and buddies are counted references, released when replaced and in
// the destructors.
template <class T>
bool ParseWhole(const std::string& s, T* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, *out);
  // The whole text must be used up: "12" gives 12, "12x" stops at the x, and "" or "+" leaves no
  // digits. A number too wide for T fails through r.ec, as 70000 does for an int16_t.
  return r.ec == std::errc() && r.ptr == e && b != e;
}

bool ParseReal(const std::string& s, double* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;  // from_chars takes no plus sign
  auto r = std::from_chars(b, e, *out);
  // from_chars also reads "inf" and "nan", so the value is tested as well as the syntax.
  return r.ec == std::errc() && r.ptr == e && b != e && std::isfinite(*out);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// saving and loading loses nothing. It adds no terminating zero, hence the string is built from
// the two pointers.
std::string RealText(double x) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace

// One call serves both directions. Saving writes the field's text under its name. Loading assigns
// the field after its whole text has parsed; a text that fails leaves the field alone and puts the
// name in m_bad, which is how SetProperty learns of it.
BOOL CTextPropExchange::ExchangeProp(const char* name, VARTYPE vt, void* value, const void* default_value) {
  if (!loading_) {
    std::string& t = m_values[name];
    switch (vt) {
      case VT_I4: t = std::to_string(*static_cast<int32_t*>(value)); break;
      case VT_I2: t = std::to_string(*static_cast<int16_t*>(value)); break;
      case VT_BOOL: t = std::string(1, *static_cast<BOOL*>(value) ? '1' : '0'); break;
      case VT_R8: t = RealText(*static_cast<double*>(value)); break;
      // The float widens to double first, so 0.1f is written with more digits than "0.1"; cast
      // back on loading, it is the same float.
      case VT_R4: t = RealText(*static_cast<float*>(value)); break;
      case VT_BSTR: t = *static_cast<std::string*>(value); break;
      default: m_values.erase(name); return FALSE;
    }
    return TRUE;
  }
  auto it = m_values.find(name);
  // A name missing from the map is not an error: FALSE is returned but nothing goes into m_bad.
  if (it == m_values.end()) return FALSE;  // kept as it is
  const std::string& t = it->second;
  bool ok = true;
  switch (vt) {
    case VT_I4: {
      int32_t x;
      if ((ok = ParseWhole(t, &x))) *static_cast<int32_t*>(value) = x;
      break;
    }
    case VT_I2: {
      int16_t x;
      if ((ok = ParseWhole(t, &x))) *static_cast<int16_t*>(value) = x;
      break;
    }
    case VT_BOOL:
      // The spellings are matched exactly, so "True" or "yes" is a mismatch.
      if (t == "1" || t == "true" || t == "TRUE")
        *static_cast<BOOL*>(value) = TRUE;
      else if (t == "0" || t == "false" || t == "FALSE")
        *static_cast<BOOL*>(value) = FALSE;
      else
        ok = false;
      break;
    case VT_R8: {
      double x;
      if ((ok = ParseReal(t, &x))) *static_cast<double*>(value) = x;
      break;
    }
    case VT_R4: {
      double x;
      // The range is tested before the cast, because converting a double beyond float's range is
      // undefined; 1e39 is refused here.
      if ((ok = ParseReal(t, &x) && std::fabs(x) <= 3.4e38)) *static_cast<float*>(value) = static_cast<float>(x);
      break;
    }
    case VT_BSTR: *static_cast<std::string*>(value) = t; break;
    default: ok = false;
  }
  (void)default_value;
  if (!ok) m_bad.emplace_back(name);
  return ok;
}

// ---- CQVOleControl ----

// The component's own module counts its live controls (its derived class
// does, in its constructor and destructor): this library's count would not
// keep the component's module loaded.
CQVOleControl::CQVOleControl() = default;
CQVOleControl::~CQVOleControl() {
  if (m_site) m_site->Release();
  if (m_menu) DestroyMenu(m_menu);
}

// Adds IQVNode to the interfaces of the base class. The pointer handed out carries its own
// reference, which the caller releases.
STDMETHODIMP CQVOleControl::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IQVNode) {
    *out = static_cast<IQVNode*>(this);
    AddRef();
    return S_OK;
  }
  return COleControl::QueryInterface(riid, out);
}

STDMETHODIMP CQVOleControl::SetSite(IQVNodeSite* site) {
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot drop its last reference. A null site detaches the control, and OnSetContainerSite still
  // runs.
  if (site) site->AddRef();
  if (m_site) m_site->Release();
  m_site = site;
  OnSetContainerSite();
  return S_OK;
}

STDMETHODIMP CQVOleControl::GetNumPorts(LONG* inputs, LONG* outputs) {
  if (!inputs || !outputs) return E_POINTER;
  *inputs = m_inPorts.GetSize();
  *outputs = m_outPorts.GetSize();
  return S_OK;
}

STDMETHODIMP CQVOleControl::GetStyle(LONG* style) {
  if (!style) return E_POINTER;
  *style = m_style;
  return S_OK;
}

STDMETHODIMP CQVOleControl::ConnectInput(LONG index, IQVQueuePeek* queue) {
  return m_inPorts.Connect(index, queue) ? S_OK : E_INVALIDARG;
}
STDMETHODIMP CQVOleControl::ConnectOutput(LONG index, IQVQueuePeek* queue) {
  return m_outPorts.Connect(index, queue) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CQVOleControl::SetProperty(const char* name, const char* value) {
  if (!name || !value) return E_POINTER;
  // Read every property out, replace the one, load them all back: a
  // property that does not parse leaves the control as it was.
  CTextPropExchange save(false);
  DoPropExchange(&save);
  // The saving pass has listed each name the control exchanges, so a name absent from the map is
  // unknown.
  if (!save.m_values.count(name)) return DISP_E_UNKNOWNNAME;
  CTextPropExchange load(true);
  load.m_values = save.m_values;
  load.m_values[name] = value;
  DoPropExchange(&load);
  if (!load.m_bad.empty()) {
    // The loading pass may already have assigned the fields whose texts did parse, so the saved
    // texts are loaded once more to undo that.
    CTextPropExchange restore(true);
    restore.m_values = save.m_values;
    DoPropExchange(&restore);
    return DISP_E_TYPEMISMATCH;
  }
  SetModifiedFlag();
  return S_OK;
}

STDMETHODIMP CQVOleControl::ExecStart() {
  // The state is set before the hooks run, so OnExecStart already sees a running control. ExecStop
  // goes the other way: OnExecStop runs while the state is still the old one.
  m_state = kQVExecRunning;
  OnExecStateChange(m_state);
  OnExecStart();
  return S_OK;
}
STDMETHODIMP CQVOleControl::ExecStop() {
  OnExecStop();
  m_state = kQVExecStopped;
  OnExecStateChange(m_state);
  return S_OK;
}
// S_FALSE is a success code too, so a caller must compare with S_OK; SUCCEEDED does not tell the
// answers apart.
STDMETHODIMP CQVOleControl::ExecStepEnabled() { return OnExecStepEnabled() ? S_OK : S_FALSE; }
STDMETHODIMP CQVOleControl::ExecStep() {
  // Cleared before the step so that the step can report its end once, from within OnExecStep or
  // later.
  m_stepReported = false;
  BOOL ok = OnExecStep();
  return ok ? S_OK : S_FALSE;
}

// The default rule: each input must be connected and ready, while an output left unconnected does
// not hold the step back. A control with no ports at all is not enabled.
BOOL CQVOleControl::OnExecStepEnabled() {
  LONG ins = m_inPorts.GetSize(), outs = m_outPorts.GetSize();
  if (ins + outs == 0) return FALSE;
  for (LONG i = 0; i < ins; ++i)
    if (!m_inPorts.IsConnected(i) || !m_inPorts.IsReady(i)) return FALSE;
  for (LONG i = 0; i < outs; ++i)
    if (m_outPorts.IsConnected(i) && !m_outPorts.IsReady(i)) return FALSE;
  return TRUE;
}

void CQVOleControl::StepComplete() {
  // Repeated calls within one step reach the site once; after FatalErrorMsg the step counts as
  // reported and this stays silent.
  if (m_site && !m_stepReported) m_site->StepComplete();
  m_stepReported = true;
}
void CQVOleControl::FatalErrorMsg(const char* text) {
  if (m_site) m_site->FatalError(text ? text : "");
  m_stepReported = true;
}

STDMETHODIMP CQVOleControl::Draw(HDC dc, const RECT* bounds) {
  if (!dc || !bounds) return E_POINTER;
  DrawContent(dc, *bounds);
  return S_OK;
}

void CQVOleControl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  HBRUSH face = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  ::FillRect(*dc, &bounds, face);
  DeleteObject(face);
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  ::FrameRect(*dc, &bounds, frame);
  DeleteObject(frame);
  if (m_icon) DrawIcon(*dc, bounds.left + 4, bounds.top + 4, m_icon);
}

BOOL CQVOleControl::LoadQVResources(HMODULE module, UINT id) {
  m_resources = module;
  m_icon = LoadIcon(module, MAKEINTRESOURCE(id));
  // A menu from LoadMenu belongs to the control and is destroyed before it is replaced. An icon
  // from LoadIcon is shared by the system and needs no such call.
  if (m_menu) DestroyMenu(m_menu);
  m_menu = LoadMenu(module, MAKEINTRESOURCE(id));  // may be absent
  return m_icon != nullptr;
}

BEGIN_MESSAGE_MAP(CQVOleControl, COleControl)
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CQVOleControl::OnProperties(HWND parent) {
  // The pages are created on the heap by ConstructPropPages and belong to this method, which
  // deletes them after the dialog whatever its result.
  std::vector<CQVPropertyPage*> pages;
  ConstructPropPages(pages);
  OnAddPropertiesPages();
  if (pages.empty()) return FALSE;
  INT_PTR rc;
  // The pages' templates are the component's, from the module that gave
  // the node its resources.
  HINSTANCE old_resources = AfxGetResourceHandle();
  if (m_resources) AfxSetResourceHandle(m_resources);
  {
    // The inner block ends the sheet's life before the resource handle is put back and the pages
    // it refers to are deleted.
    CPropertySheet sheet("Properties", CWnd::FromHandle(parent));
    for (CQVPropertyPage* p : pages) {
      p->m_pControl = this;
      p->ReadFromControl(this);
      sheet.AddPage(p);
    }
    rc = sheet.DoModal();
  }
  AfxSetResourceHandle(old_resources);
  for (CQVPropertyPage* p : pages) delete p;
  if (rc == IDOK) {
    OnPropertiesApply();
    InvalidateControl();
  }
  return TRUE;
}

UINT CQVOleControl::ShowContextMenu(HWND owner, POINT screen) {
  // A menu resource is a bar, and its first submenu is the popup. The popup stays part of m_menu,
  // so it is not destroyed here, and what OnQueryContextMenu changes in it persists to the next
  // showing.
  HMENU popup = m_menu ? GetSubMenu(m_menu, 0) : nullptr;
  if (!popup) return 0;
  OnQueryContextMenu(popup);
  UINT id = static_cast<UINT>(
      TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, owner ? owner : m_hWnd, nullptr));
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, so the
  // command is invoked here; 0 means nothing was chosen.
  if (id) OnInvokeCommand(id);
  return id;
}

void CQVOleControl::OnContextMenu(CWnd*, CPoint screen) {
  if (!m_menu) {
    Default();
    return;
  }
  ShowContextMenu(m_hWnd, screen);
}

// ---- CQVBuddyControl ----

void CQVBuddyControl::SetBuddyInfo(REFCLSID clsid, const char* path, DWORD flags) {
  m_buddyClsid = clsid;
  m_buddyPath = path ? path : "";
  m_buddyFlags = flags;
}
void CQVBuddyControl::OnSetBuddyObject(IUnknown* buddy) {
  // Same order as in SetSite: reference the new object first, as it may be the one already held.
  if (buddy) buddy->AddRef();
  if (m_pBuddyUnknown) m_pBuddyUnknown->Release();
  m_pBuddyUnknown = buddy;
}
CQVBuddyControl::~CQVBuddyControl() {
  if (m_pBuddyUnknown) m_pBuddyUnknown->Release();
}

// ---- CQVWizard ----

LONG CQVWizard::RunWizard(HWND, CLSID* out) {
  if (!m_sheet) return kCancelled;
  m_sheet->SetWizardMode();
  // In wizard mode DoModal answers ID_WIZFINISH for the Finish button, not IDOK; other results
  // count as cancelled and leave out unwritten.
  if (m_sheet->DoModal() != ID_WIZFINISH) return kCancelled;
  if (out) *out = m_clsid;
  return kDone;
}

// ---- CQVBitmap ----

CQVBitmap::~CQVBitmap() {
  if (m_bitmap) DeleteObject(m_bitmap);
}

BOOL CQVBitmap::Create(HMODULE module, UINT id) {
  HBITMAP b = LoadBitmap(module, MAKEINTRESOURCE(id));
  if (!b) return FALSE;
  BITMAP info{};
  if (!GetObject(b, sizeof info, &info)) {
    DeleteObject(b);
    return FALSE;
  }
  // The old bitmap goes once the new one is loaded and measured, so a failed Create keeps the
  // previous picture and size.
  if (m_bitmap) DeleteObject(m_bitmap);
  m_bitmap = b;
  m_size = SIZE{info.bmWidth, info.bmHeight};
  return TRUE;
}

void CQVBitmap::Draw(HDC dc, const RECT& r) {
  if (!m_bitmap) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, m_bitmap);
  StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, m_size.cx, m_size.cy, SRCCOPY);
  // The bitmap must leave the memory DC before the DC is deleted, or a later DeleteObject on it
  // could fail.
  SelectObject(mem, old);
  DeleteDC(mem);
}
