/*
 * Implements the base class for OLE controls: persistence, dispatch, sizing, in-place activation
 * and registration. Save, Load and the reset behind InitNew all pass through the virtual
 * DoPropExchange, and the exchange object handed to it decides whether members are written out,
 * read in or set to defaults. Verbs create and destroy the window, and in_place_, sizing_ and the
 * resize tracker record what state it is in, so size messages and mouse messages are treated
 * according to them. The extent in HIMETRIC is the lasting size, and pixels are derived from it.
 * An object is kept alive by COM references, one of which may belong to its dialog window. The
 * free functions at the end write and remove registry entries.
 */
#include "platform/mfc/olectl.h"

#include "platform/com/typeinfo.h"

#include "platform/gui/dialog.h"

#include <cstring>
#include "platform/base/modules.h"
#include "platform/base/registry.h"
#include "platform/com/guid.h"
#include "platform/mfc/olepage.h"

IMPLEMENT_DYNAMIC(COleControl, CWnd)

// ---- property exchange ----
namespace {
// Copies a property's default into it; false for a type not exchanged.
bool SetDefault(VARTYPE vt, void* value, const void* def) {
  // The untyped pointers must match the tag exactly: VT_BOOL means a BOOL, not a VARIANT_BOOL, and
  // VT_BSTR means a std::string, not a BSTR. A mismatch would read or write the wrong number of
  // bytes.
  switch (vt) {
    case VT_I4: *static_cast<int32_t*>(value) = *static_cast<const int32_t*>(def); return true;
    case VT_UI4: *static_cast<uint32_t*>(value) = *static_cast<const uint32_t*>(def); return true;
    case VT_I2: *static_cast<int16_t*>(value) = *static_cast<const int16_t*>(def); return true;
    case VT_BOOL: *static_cast<BOOL*>(value) = *static_cast<const BOOL*>(def); return true;
    case VT_R8: *static_cast<double*>(value) = *static_cast<const double*>(def); return true;
    case VT_R4: *static_cast<float*>(value) = *static_cast<const float*>(def); return true;
    case VT_BSTR: *static_cast<std::string*>(value) = *static_cast<const std::string*>(def); return true;
    default: return false;
  }
}
}  // namespace
BOOL CPropExchange::ExchangeVersion(DWORD& version, DWORD default_version, BOOL) {
  // With no stream behind it, a loading exchange such as CResetPropExchange takes the default as
  // the version. Version-dependent code in DoPropExchange then sees that number through
  // GetVersion.
  if (loading_) {
    version = default_version;
  }
  version_ = version;
  return TRUE;
}

CArchivePropExchange::CArchivePropExchange(CArchive& ar) : ar_(ar) { loading_ = ar.IsLoading(); }

// A missing version is not a failure: the result is TRUE and the caller gets default_version.
// Since the format has no names or tags, the version must be exchanged at the same point when
// saving and loading.
BOOL CArchivePropExchange::ExchangeVersion(DWORD& version, DWORD default_version, BOOL) {
  if (!loading_) {
    ar_ << version;
    version_ = version;
    return TRUE;
  }
  DWORD v = default_version;
  if (!ended_) {
    try {
      ar_ >> v;
    } catch (const CArchiveException& e) {
      // Only running out of data counts as an older or shorter stream. Other archive errors go on
      // to the caller, and Load turns them into STG_E_READFAULT.
      if (e.m_cause != CArchiveException::endOfFile) throw;
      // The flag stays set, so later properties in this exchange are not read from the archive
      // either.
      ended_ = true;
      v = default_version;
    }
  }
  version = version_ = v;
  return TRUE;
}

// The name is ignored here: a value is identified only by its position and type. Inserting,
// removing or reordering a property therefore shifts everything that follows it in data already
// saved.
BOOL CArchivePropExchange::ExchangeProp(const char*, VARTYPE vt, void* value, const void* def) {
  if (!loading_) {
    switch (vt) {
      case VT_I4: ar_ << *static_cast<int32_t*>(value); break;
      case VT_UI4: ar_ << *static_cast<uint32_t*>(value); break;
      case VT_I2: ar_ << *static_cast<int16_t*>(value); break;
      // A BOOL is normalised to 0 or 1 in 32 bits, so a member holding 5 is stored as 1. The
      // loading branch reads the same width.
      case VT_BOOL: ar_ << static_cast<int32_t>(*static_cast<BOOL*>(value) ? 1 : 0); break;
      case VT_R8: ar_ << *static_cast<double*>(value); break;
      case VT_R4: ar_ << *static_cast<float*>(value); break;
      case VT_BSTR: ar_ << *static_cast<std::string*>(value); break;
      default: return FALSE;
    }
    return TRUE;
  }
  // Once the end has been met, nothing more is read. FALSE tells the caller that the value did not
  // come from the stream, even when a default was applied.
  if (ended_) {
    // Missing at the end of the stream: the default, or the member as it is.
    if (def) SetDefault(vt, value, def);
    return FALSE;
  }
  try {
    switch (vt) {
      case VT_I4: ar_ >> *static_cast<int32_t*>(value); break;
      case VT_UI4: ar_ >> *static_cast<uint32_t*>(value); break;
      case VT_I2: ar_ >> *static_cast<int16_t*>(value); break;
      case VT_BOOL: {
        // Read into a local first, so that a read that throws leaves the caller's BOOL untouched.
        int32_t b;
        ar_ >> b;
        *static_cast<BOOL*>(value) = b != 0;
        break;
      }
      case VT_R8: ar_ >> *static_cast<double*>(value); break;
      case VT_R4: ar_ >> *static_cast<float*>(value); break;
      case VT_BSTR: ar_ >> *static_cast<std::string*>(value); break;
      default: return FALSE;
    }
  } catch (const CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) throw;
    ended_ = true;
    // With ended_ now set, this second call takes the branch above and returns at once, so the
    // recursion is one level deep. The name can be null because it is not used.
    return ExchangeProp(nullptr, vt, value, def);
  }
  return TRUE;
}

// A property exchanged without a default keeps its current value and yields FALSE. A reset
// therefore affects only those PX_ calls that pass a default.
BOOL CResetPropExchange::ExchangeProp(const char*, VARTYPE vt, void* value, const void* def) {
  return def && SetDefault(vt, value, def);
}

// The overloads differ in what they send as the default. Without one, a null pointer means "leave
// the member alone"; with one, the address of the parameter is valid for the duration of the call,
// which is as long as it is needed.
BOOL PX_Long(CPropExchange* px, const char* n, int32_t& v) { return px->ExchangeProp(n, VT_I4, &v, nullptr); }
BOOL PX_Long(CPropExchange* px, const char* n, int32_t& v, int32_t d) { return px->ExchangeProp(n, VT_I4, &v, &d); }
BOOL PX_ULong(CPropExchange* px, const char* n, uint32_t& v) { return px->ExchangeProp(n, VT_UI4, &v, nullptr); }
BOOL PX_ULong(CPropExchange* px, const char* n, uint32_t& v, uint32_t d) { return px->ExchangeProp(n, VT_UI4, &v, &d); }
BOOL PX_Short(CPropExchange* px, const char* n, int16_t& v) { return px->ExchangeProp(n, VT_I2, &v, nullptr); }
BOOL PX_Short(CPropExchange* px, const char* n, int16_t& v, int16_t d) { return px->ExchangeProp(n, VT_I2, &v, &d); }
BOOL PX_Bool(CPropExchange* px, const char* n, BOOL& v) { return px->ExchangeProp(n, VT_BOOL, &v, nullptr); }
BOOL PX_Bool(CPropExchange* px, const char* n, BOOL& v, BOOL d) { return px->ExchangeProp(n, VT_BOOL, &v, &d); }
BOOL PX_Double(CPropExchange* px, const char* n, double& v) { return px->ExchangeProp(n, VT_R8, &v, nullptr); }
BOOL PX_Double(CPropExchange* px, const char* n, double& v, double d) { return px->ExchangeProp(n, VT_R8, &v, &d); }
BOOL PX_Float(CPropExchange* px, const char* n, float& v) { return px->ExchangeProp(n, VT_R4, &v, nullptr); }
BOOL PX_String(CPropExchange* px, const char* n, std::string& v) { return px->ExchangeProp(n, VT_BSTR, &v, nullptr); }
BOOL PX_String(CPropExchange* px, const char* n, std::string& v, const std::string& d) {
  return px->ExchangeProp(n, VT_BSTR, &v, &d);
}

// ---- COleControl ----
BEGIN_MESSAGE_MAP(COleControl, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
END_MESSAGE_MAP()

COleControl::COleControl() { parvane::com::ModuleAddRef(); }

// The lambda captures this, which is sound because the table is a member and dies with the
// control. OnAboutBox is virtual, so a derived class's override is what runs.
void COleControl::EnableAboutBox() {
  m_dispatch.AddMethod("AboutBox", VT_EMPTY, {}, [this](const std::vector<VARIANT>&, VARIANT*) {
    OnAboutBox();
    return S_OK;
  }, DISPID_ABOUTBOX);
}
// The module count taken in the constructor is given back here, so each live control counts once
// against its module.
COleControl::~COleControl() {
  DeleteTracker();
  parvane::com::ModuleRelease();
}

void COleControl::FinalRelease() {
  // This cannot wait for the destructor: by the time ~COleControl runs, virtual calls no longer
  // reach a derived class's overrides, and destroying the window sends messages that may need
  // them.
  if (m_hWnd) DestroyWindow();
  delete this;
}

// The result is a borrowed pointer. The reference gained by QueryInterface is released before
// returning, so the caller's own reference on unknown must outlive its use. An object that lacks
// IParvaneControl gives null.
COleControl* COleControl::FromUnknown(IUnknown* unknown) {
  if (!unknown) return nullptr;
  IParvaneControl* c = nullptr;
  if (FAILED(unknown->QueryInterface(IParvaneControl::iid, reinterpret_cast<void**>(&c))) || !c) return nullptr;
  COleControl* ctl = c->GetControl();
  c->Release();
  return ctl;
}

// The count and GetTypeInfo test the same m_typeLib, so a caller told 1 can ask for index 0, and
// one told 0 gets E_NOTIMPL.
STDMETHODIMP COleControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = m_typeLib == GUID_NULL ? 0 : 1;
  return S_OK;
}
STDMETHODIMP COleControl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (m_typeLib == GUID_NULL) return E_NOTIMPL;
  if (index != 0) return DISP_E_BADINDEX;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(m_typeLib, m_typeLibMajor, m_typeLibMinor, lcid, &lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(m_dispatchIid, out);
  // The library is needed only for the lookup, so it is released whether or not the lookup
  // succeeded, and hr carries the outcome.
  lib->Release();
  return hr;
}
STDMETHODIMP COleControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return m_dispatch.GetIDsOfNames(names, count, ids);
}
STDMETHODIMP COleControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* ex, UINT* arg_err) {
  return m_dispatch.Invoke(id, flags, params, result, ex, arg_err);
}

STDMETHODIMP COleControl::GetClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = m_clsid;
  return S_OK;
}

STDMETHODIMP COleControl::Save(IStream* stream, BOOL clear_dirty) {
  if (!stream) return E_POINTER;
  // Exceptions must not cross the COM boundary, so archive and file errors become an HRESULT here.
  try {
    COleStreamFile file(stream);
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
  } catch (const CArchiveException&) {
    return STG_E_WRITEFAULT;
  } catch (const CFileException&) {
    return STG_E_WRITEFAULT;
  }
  // Reached only when Serialize did not throw, so a failed save leaves the control dirty and it
  // can be saved again. A caller writing a copy passes FALSE to keep the flag.
  if (clear_dirty) m_bModified = FALSE;
  return S_OK;
}

// Values go straight into the members as they are read, so on STG_E_READFAULT those read before
// the error keep their new values. A short property stream is not an error, but an end of file met
// by a derived Serialize's own reads is.
STDMETHODIMP COleControl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  try {
    COleStreamFile file(stream);
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
  } catch (const CArchiveException&) {
    return STG_E_READFAULT;
  } catch (const CFileException&) {
    return STG_E_READFAULT;
  }
  // Cleared after Serialize, so a change flagged by setters during loading does not make a freshly
  // loaded control look modified.
  m_bModified = FALSE;
  InvalidateControl();
  return S_OK;
}

STDMETHODIMP COleControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  CMemFile f;
  CArchive ar(&f, CArchive::store);
  Serialize(ar);
  size->QuadPart = f.Bytes().size();
  return S_OK;
}

STDMETHODIMP COleControl::InitNew() {
  OnResetState();
  // Must follow the reset, which may run derived code that marks the control modified.
  m_bModified = FALSE;
  return S_OK;
}

void COleControl::Serialize(CArchive& ar) {
  CArchivePropExchange px(ar);
  DoPropExchange(&px);
}

void COleControl::DoPropExchange(CPropExchange* px) {
  ExchangeExtent(px);
  ExchangeStockProps(px);
}

// Both values pass through locals so that loading can offer them to the virtual OnSetExtent as one
// size, which an override may adjust or refuse. No default is given, so a reset or a stream that
// ends early keeps the present extent. This path does not call on_size_request.
void COleControl::ExchangeExtent(CPropExchange* px) {
  int32_t cx = m_cxExtent, cy = m_cyExtent;
  PX_Long(px, "_ExtentX", cx);
  PX_Long(px, "_ExtentY", cy);
  if (px->IsLoading() && (cx != m_cxExtent || cy != m_cyExtent)) {
    SIZE s{cx, cy};
    OnSetExtent(&s);
  }
}

void COleControl::ExchangeStockProps(CPropExchange* px) {
  // This library's controls have no stock properties: an empty set is kept.
  uint32_t stock = 0;
  // The value read is dropped, but the four bytes must still be consumed or written, or every
  // property after them would be read from the wrong place.
  PX_ULong(px, "_StockProps", stock, 0u);
}

void COleControl::OnResetState() {
  CResetPropExchange px;
  DoPropExchange(&px);
  InvalidateControl();
}

void COleControl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  dc->FillRect(&bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void COleControl::DrawContent(HDC hdc, const RECT& bounds) {
  CDC dc(hdc);
  // Brings the container's device context back to its earlier state, so pens, modes or clipping
  // that OnDraw selects do not affect what the container draws next.
  int saved = dc.SaveDC();
  CRect b(bounds);
  // There is no update region here, so the whole bounds are passed as the invalid area.
  OnDraw(&dc, b, b);
  dc.RestoreDC(saved);
}

void COleControl::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  OnDraw(&dc, r, CRect(dc.m_ps.rcPaint));
}

// With a window, the repaint comes later through WM_PAINT and OnPaint. Without one, rect is
// dropped and the container is only told that the view changed.
void COleControl::InvalidateControl(LPCRECT rect) {
  if (m_hWnd)
    InvalidateRect(rect, TRUE);
  else if (on_view_change)
    on_view_change();
}

namespace {
// An inch is 2540 HIMETRIC units or 96 pixels, and MulDiv rounds to the nearest unit. For example,
// 100 pixels become 2646 (from 2645.83), and 2646 converts back to 100.
LONG PixelsToHimetric(int px) { return MulDiv(px, 2540, 96); }
int HimetricToPixels(LONG hm) { return MulDiv(hm, 96, 2540); }
}  // namespace

// Sets only the stored extent: no window is resized, no callback runs and OnSetExtent is not
// asked.
void COleControl::SetInitialSize(int cx, int cy) {
  m_cxExtent = PixelsToHimetric(cx);
  m_cyExtent = PixelsToHimetric(cy);
}
void COleControl::GetControlSize(int* cx, int* cy) const {
  if (cx) *cx = HimetricToPixels(m_cxExtent);
  if (cy) *cy = HimetricToPixels(m_cyExtent);
}
BOOL COleControl::SetControlSize(int cx, int cy) {
  SIZE s{PixelsToHimetric(cx), PixelsToHimetric(cy)};
  // OnSetExtent comes first so that a derived class can refuse the size before the window or the
  // container sees it.
  if (!OnSetExtent(&s)) return FALSE;
  if (m_hWnd && !sizing_) {
    // The extent is the client area: a frame or scroll bars of the window
    // are added around it.
    RECT w, c;
    ::GetWindowRect(m_hWnd, &w);
    ::GetClientRect(m_hWnd, &c);
    // The part of the window outside its client area. If the window is 104 wide and its client
    // area 100, extra_x is 4, and asking for 200 gives a window 204 wide.
    int extra_x = (w.right - w.left) - (c.right - c.left), extra_y = (w.bottom - w.top) - (c.bottom - c.top);
    // SetWindowPos sends WM_SIZE before it returns. The flag stops OnSize from replacing the
    // extent just accepted with one computed from the client area, and stops a nested
    // SetControlSize from moving the window again.
    sizing_ = true;
    SetWindowPos(nullptr, 0, 0, cx + extra_x, cy + extra_y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    sizing_ = false;
  }
  if (on_size_request) on_size_request(cx, cy);
  InvalidateControl();
  return TRUE;
}
BOOL COleControl::OnSetExtent(LPSIZE extent) {
  if (!extent) return FALSE;
  m_cxExtent = extent->cx;
  m_cyExtent = extent->cy;
  return TRUE;
}

void COleControl::OnSize(UINT type, int cx, int cy) {
  Default();
  // The container resizing the window changes the extent with it.
  if (!sizing_ && type != SIZE_MINIMIZED && in_place_) {
    m_cxExtent = PixelsToHimetric(cx);
    m_cyExtent = PixelsToHimetric(cy);
  }
}

BOOL COleControl::CreateControlWindow(HWND parent, const RECT& rect) {
  // A window that already exists is reparented and moved rather than recreated, so it keeps its
  // state. This also serves controls whose window was made before activation.
  if (m_hWnd) {
    // The rectangle is the control's area; a frame or scroll bars of the
    // window stay outside it.
    RECT w, c;
    ::GetWindowRect(m_hWnd, &w);
    ::GetClientRect(m_hWnd, &c);
    ::SetParent(m_hWnd, parent);
    // The client rectangle starts at 0,0, so c.right and c.bottom are its width and height. The
    // difference from the window's size is added to the requested area.
    MoveWindow(rect.left, rect.top, rect.right - rect.left + (w.right - w.left) - c.right,
               rect.bottom - rect.top + (w.bottom - w.top) - c.bottom);
    ShowWindow(SW_SHOWNA);
    return TRUE;
  }
  CWnd* p = CWnd::FromHandle(parent);
  if (!CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, p, 0)) return FALSE;
  return TRUE;
}

BOOL COleControl::OnDoVerb(LONG verb, HWND parent, LPCRECT rect) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
      if (!parent) return FALSE;
      int cx, cy;
      GetControlSize(&cx, &cy);
      // Without a rectangle, the control goes to the parent's origin at the size its extent gives.
      RECT r = rect ? *rect : RECT{0, 0, cx, cy};
      if (!CreateControlWindow(parent, r)) return FALSE;
      // Repeating a show verb on an active control only moves its window. The activation hook and
      // the tracker belong to the change from inactive to active.
      bool was = in_place_;
      in_place_ = true;
      if (!was) {
        OnActivateInPlace(TRUE);
        // The tracker is made after the hook and after the window exists, since its rectangle is
        // taken from the window's position.
        DeleteTracker();
        m_pRectTracker = CreateTracker(WindowRectInParent());
      }
      if (verb == OLEIVERB_UIACTIVATE) SetFocus();
      return TRUE;
    }
    case OLEIVERB_HIDE:
      if (in_place_) {
        // Releasing the capture sends WM_CAPTURECHANGED to this window, and WindowProc passes it
        // to a tracker in mid-drag. The tracker must therefore still exist at this point.
        if (GetCapture() == this) ReleaseCapture();
        DeleteTracker();
        // The hook runs while the window is still there and IsInPlaceActive is still true, so an
        // override can use both.
        OnActivateInPlace(FALSE);
        in_place_ = false;
      }
      // If the window holds the last reference, destroying it also deletes this object through
      // PostNcDestroy, so no member may be used after this line.
      if (m_hWnd) DestroyWindow();
      return TRUE;
    case OLEIVERB_PROPERTIES:
      return OnProperties(parent);
    case OLEIVERB_OPEN:
      return SUCCEEDED(OnOpen(FALSE, parent, rect));
    default:
      return FALSE;
  }
}

BOOL COleControl::OnProperties(HWND parent) {
  std::vector<CLSID> pages = GetPropPageIDs();
  if (pages.empty()) return FALSE;
  return OleShowPropertyFrame(parent, GetUserTypeName(), static_cast<IDispatch*>(this), pages);
}

std::string COleControl::GetUserTypeName() {
  // Reads the default value of the class's CLSID key; a missing entry becomes an empty string.
  return parvane::RegGetString(HKEY_CLASSES_ROOT, "CLSID\\" + parvane::com::GuidToString(m_clsid)).value_or("");
}

// ---- in-place resizing ----

void COleControl::DeleteTracker() {
  delete m_pRectTracker;
  m_pRectTracker = nullptr;
}

CRectTracker* COleControl::CreateTracker(const RECT& rect) { return new CRectTracker(rect); }

RECT COleControl::WindowRectInParent() const {
  RECT r{0, 0, 0, 0};
  if (!m_hWnd) return r;
  ::GetWindowRect(m_hWnd, &r);
  // A rectangle is two adjacent POINTs, so mapping two points converts both corners from the
  // screen to the parent's client coordinates.
  if (HWND parent = ::GetParent(m_hWnd)) ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

BOOL COleControl::TrackResizeFrom(POINT p) {
  if (!IsInPlaceActive() || !m_pRectTracker || m_pRectTracker->Tracking()) return FALSE;
  // Refreshed on each press, because the container may have moved the window since the tracker was
  // made.
  m_pRectTracker->m_rect = WindowRectInParent();
  CRectTracker::Handle h = m_pRectTracker->HitTestHandles(p);
  if (h == CRectTracker::hitNothing) return FALSE;
  m_pRectTracker->BeginDrag(h);
  // The point is passed on unmapped: the container already gives it in its own coordinates, which
  // are those of m_rect.
  return m_pRectTracker->HandleMessage(m_hWnd, WM_LBUTTONDOWN, MAKELPARAM(p.x, p.y));
}

void COleControl::OnTrackedResize(const RECT& r) {
  // Moving to a new size sends WM_SIZE, and OnSize updates the extent because sizing_ is not set.
  // The callback that follows therefore finds the new extent in place.
  MoveWindow(&r);
  if (on_position_change) on_position_change(r);
  InvalidateControl();
}

LRESULT COleControl::WindowProc(UINT message, WPARAM w, LPARAM l) {
  // During a tracked resize the mouse belongs to the tracker, its points
  // taken to the container's coordinates.
  if (m_pRectTracker && m_pRectTracker->Tracking() &&
      (message == WM_MOUSEMOVE || message == WM_LBUTTONUP || message == WM_CAPTURECHANGED)) {
    LPARAM lp = l;
    // The lParam of WM_CAPTURECHANGED is a window handle, not a point, so it must not be mapped.
    if (message != WM_CAPTURECHANGED) {
      // The signed macros matter, since captured mouse positions can lie left of or above the
      // window. With the client area at 50,20 in the parent, a point of -5,10 becomes 45,30.
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (HWND parent = ::GetParent(m_hWnd)) ::MapWindowPoints(m_hWnd, parent, &p, 1);
      lp = MAKELPARAM(p.x, p.y);
    }
    m_pRectTracker->HandleMessage(m_hWnd, message, lp);
    if (message == WM_LBUTTONUP) OnTrackedResize(m_pRectTracker->m_rect);
    // Mouse messages of the drag end here so that the control does not take them as its own
    // clicks; a loss of capture also goes to the normal handling.
    if (message != WM_CAPTURECHANGED) return 0;
  }
  return CWnd::WindowProc(message, w, l);
}

BOOL COleControl::CreateDialogItem(HWND dialog, const RECT& rect, int id, DWORD style) {
  if (!dialog || !OnDoVerb(OLEIVERB_INPLACEACTIVATE, dialog, &rect)) return FALSE;
  SetDlgCtrlID(id);
  // The window is created with a fixed style, visible and without a tab stop, so the template's
  // wishes are applied afterwards.
  if (style & WS_TABSTOP) ModifyStyle(0, WS_TABSTOP);
  if (!(style & WS_VISIBLE)) ShowWindow(SW_HIDE);
  // Set only on success: after a FALSE return, the reference is still the caller's to release.
  held_by_window_ = true;
  return TRUE;
}

void COleControl::PostNcDestroy() {
  in_place_ = false;
  DeleteTracker();
  if (held_by_window_) {
    held_by_window_ = false;
    // This may be the last reference and delete the object, so it has to stay the final step, with
    // the flag cleared before it.
    Release();
  }
}

namespace {
HWND MakeDialogControl(HWND dialog, const parvane::gui::DialogItem& item, const RECT& pixels) {
  CLSID clsid;
  if (FAILED(CLSIDFromString(parvane::com::Utf16(item.class_name).c_str(), &clsid))) return nullptr;
  IUnknown* unknown = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
      !unknown)
    return nullptr;
  COleControl* control = COleControl::FromUnknown(unknown);
  if (!control || !control->CreateDialogItem(dialog, pixels, item.id, item.style)) {
    unknown->Release();
    return nullptr;
  }
  // The reference from CoCreateInstance is deliberately not released on this path, as the window
  // now owns it and PostNcDestroy gives it back. Both failures above release it instead.
  return control->m_hWnd;
}
}  // namespace

void AfxEnableControlContainer() { parvane::gui::SetDialogControlFactory(MakeDialogControl); }

void AfxEnsureControlContainer() {
  if (!parvane::gui::HasDialogControlFactory()) AfxEnableControlContainer();
}

HRESULT COleControl::OnOpen(BOOL, HWND parent, LPCRECT rect) {
  // OLEIVERB_OPEN arrives here and goes back to OnDoVerb as a different verb. An override that
  // passed OLEIVERB_OPEN on again would recurse without end.
  return OnDoVerb(OLEIVERB_INPLACEACTIVATE, parent, rect) ? S_OK : E_FAIL;
}

// ---- registration ----
namespace {
// A null name writes the key's default value. The result is a Win32 code, where 0 means success.
LONG SetKey(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY k;
  LONG r = RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (r) return r;
  // The byte count of a REG_SZ includes the terminating null, so "0" is written as 2 bytes.
  r = RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  return r;
}
}  // namespace

HRESULT AfxOleRegisterControlClass(HMODULE module, const ControlRegistration& reg) {
  parvane::com::ClassRegistration base{reg.clsid, reg.type_name.c_str(), reg.progid, nullptr, "Apartment"};
  HRESULT hr = parvane::com::RegisterServerClass(module, base);
  if (FAILED(hr)) return hr;
  std::string clsid = "CLSID\\" + parvane::com::GuidToString(reg.clsid);
  std::string file = ModuleFileName(module);
  // The chain stops at the first write that fails, and keys written before it remain. Numbers are
  // stored as decimal text: a misc_status of 0x181 becomes "385", and major 1 with minor 0 becomes
  // "1.0".
  bool ok = SetKey(HKEY_CLASSES_ROOT, clsid + "\\Control", nullptr, "") == 0 &&
            SetKey(HKEY_CLASSES_ROOT, clsid + "\\ToolboxBitmap32", nullptr, file + ", " + std::to_string(reg.toolbox_bitmap)) == 0 &&
            SetKey(HKEY_CLASSES_ROOT, clsid + "\\MiscStatus", nullptr, "0") == 0 &&
            SetKey(HKEY_CLASSES_ROOT, clsid + "\\MiscStatus\\1", nullptr, std::to_string(reg.misc_status)) == 0 &&
            SetKey(HKEY_CLASSES_ROOT, clsid + "\\TypeLib", nullptr, parvane::com::GuidToString(reg.typelib)) == 0 &&
            SetKey(HKEY_CLASSES_ROOT, clsid + "\\Version", nullptr,
                   std::to_string(reg.major) + "." + std::to_string(reg.minor)) == 0;
  // Bit 0 of flags asks for the Insertable key, whose presence alone is the mark; its value is
  // empty. It is skipped if an earlier write failed.
  if (reg.flags & 0x1) ok = ok && SetKey(HKEY_CLASSES_ROOT, clsid + "\\Insertable", nullptr, "") == 0;
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT AfxOleUnregisterClass(REFCLSID clsid, const char* progid) {
  // Only the CLSID and ProgID are filled in; the type name is left empty and the remaining fields
  // null.
  parvane::com::ClassRegistration base{clsid, "", progid, nullptr, nullptr};
  return parvane::com::UnregisterServerClass(base);
}

HRESULT AfxOleRegisterPropertyPageClass(HMODULE module, REFCLSID clsid, const char* progid, const std::string& type_name) {
  parvane::com::ClassRegistration base{clsid, type_name.c_str(), progid, nullptr, "Apartment"};
  return parvane::com::RegisterServerClass(module, base);
}
