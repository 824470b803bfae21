// OLE controls: COleControl with property exchange and persistence, a
// dispatch table, verbs, in-place activation and its size; its class
// factory and registration.
//
// Persistence: IPersistStreamInit::Save runs Serialize over an archive on
// the stream, and COleControl::Serialize is the property exchange
// (DoPropExchange) in the archive's binary form: each property in order,
// version and 32-bit values little-endian, Booleans as 32 bits, doubles as
// 8 bytes, strings in the archive's string form. A derived Serialize calls
// the base first and appends its own data. While loading, a property
// missing at the end of the stream keeps its member's value.
#pragma once
#include <string>
#include <vector>
#include "platform/com/com.h"
#include "platform/com/dispatch.h"
#include "platform/com/storage.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/tracker.h"
#include "platform/mfc/wnd.h"

using LONG_VERB = LONG;
constexpr LONG OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2, OLEIVERB_HIDE = -3,
               OLEIVERB_UIACTIVATE = -4, OLEIVERB_INPLACEACTIVATE = -5, OLEIVERB_DISCARDUNDOSTATE = -6,
               OLEIVERB_PROPERTIES = -7;
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1, OLEMISC_CANTLINKINSIDE = 0x10, OLEMISC_INSIDEOUT = 0x80,
                OLEMISC_ACTIVATEWHENVISIBLE = 0x100, OLEMISC_SETCLIENTSITEFIRST = 0x20000;

class CPropExchange {
 public:
  virtual ~CPropExchange() = default;
  BOOL IsLoading() const { return loading_; }
  DWORD GetVersion() const { return version_; }
  // Stores `version`, or reads it (the default when missing).
  virtual BOOL ExchangeVersion(DWORD& version, DWORD default_version, BOOL convert);
  // One property: when loading, FALSE leaves *value as it was (or sets the
  // default when one is given).
  virtual BOOL ExchangeProp(const char* name, VARTYPE vt, void* value, const void* default_value) = 0;

 protected:
  bool loading_ = false;
  DWORD version_ = 0;
};

// The binary form over an archive.
class CArchivePropExchange : public CPropExchange {
 public:
  explicit CArchivePropExchange(CArchive& ar);
  BOOL ExchangeVersion(DWORD& version, DWORD default_version, BOOL convert) override;
  BOOL ExchangeProp(const char* name, VARTYPE vt, void* value, const void* default_value) override;
  bool Ended() const { return ended_; }

 private:
  CArchive& ar_;
  bool ended_ = false;
};

// Every property back to its default (properties without one keep theirs).
class CResetPropExchange : public CPropExchange {
 public:
  CResetPropExchange() { loading_ = true; }
  BOOL ExchangeProp(const char* name, VARTYPE vt, void* value, const void* default_value) override;
};

// The property exchange routines; VT_I4, VT_I2, VT_BOOL (BOOL), VT_R8, VT_R4, VT_BSTR (std::string).
BOOL PX_Long(CPropExchange* px, const char* name, int32_t& value);
BOOL PX_Long(CPropExchange* px, const char* name, int32_t& value, int32_t default_value);
BOOL PX_ULong(CPropExchange* px, const char* name, uint32_t& value);
BOOL PX_ULong(CPropExchange* px, const char* name, uint32_t& value, uint32_t default_value);
BOOL PX_Short(CPropExchange* px, const char* name, int16_t& value);
BOOL PX_Short(CPropExchange* px, const char* name, int16_t& value, int16_t default_value);
BOOL PX_Bool(CPropExchange* px, const char* name, BOOL& value);
BOOL PX_Bool(CPropExchange* px, const char* name, BOOL& value, BOOL default_value);
BOOL PX_Double(CPropExchange* px, const char* name, double& value);
BOOL PX_Double(CPropExchange* px, const char* name, double& value, double default_value);
BOOL PX_Float(CPropExchange* px, const char* name, float& value);
BOOL PX_String(CPropExchange* px, const char* name, std::string& value);
BOOL PX_String(CPropExchange* px, const char* name, std::string& value, const std::string& default_value);

// Reaches the object behind a control's interfaces.
struct IParvaneControl : IUnknown {
  static constexpr IID iid = {0x5a1c70f1, 0x3b2e, 0x4d77, {0x9e, 0x61, 0x2a, 0x4f, 0x0b, 0x13, 0x7c, 0x55}};
  STDMETHOD_(class COleControl*, GetControl)() = 0;

 protected:
  ~IParvaneControl() = default;
};

class COleControl : public CWnd,
                    public parvane::com::Unknown<IDispatch, IPersistStreamInit, IParvaneControl,
                                                 parvane::com::Also<IPersist>> {
  DECLARE_DYNAMIC(COleControl)
 public:
  COleControl();
  ~COleControl() override;

  // ---- what derived controls override ----
  virtual void DoPropExchange(CPropExchange* px);
  void Serialize(CArchive& ar) override;
  virtual void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid);
  virtual void OnResetState();
  // Verbs; TRUE when carried out.
  virtual BOOL OnDoVerb(LONG verb, HWND parent, LPCRECT rect);
  // The Properties verb: the property frame of GetPropPageIDs' pages,
  // titled with GetUserTypeName. FALSE when there are none.
  virtual BOOL OnProperties(HWND parent);
  // The control's property page classes, in the order the frame shows them.
  virtual std::vector<CLSID> GetPropPageIDs() { return {}; }
  // The class's registered type name ("" when it is not registered).
  virtual std::string GetUserTypeName();
  // The open request (the container's open verb): in-place activation by default.
  virtual HRESULT OnOpen(BOOL try_in_place, HWND parent, LPCRECT rect);
  virtual BOOL OnSetExtent(LPSIZE extent_himetric);
  virtual void OnSetClientSite() {}
  virtual void OnActivateInPlace(BOOL active) { (void)active; }
  virtual void OnAboutBox() {}
  // Adds the AboutBox method (DISPID -552, calls OnAboutBox) to the dispatch
  // table, for the controls whose interface has it.
  void EnableAboutBox();

  // ---- state ----
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified != 0; }
  BOOL IsModified() const { return m_bModified; }
  // Repaints the control: its window when active, else tells the container.
  void InvalidateControl(LPCRECT rect = nullptr);
  // Sizes in device pixels (96 per inch); the extent is kept in HIMETRIC.
  void SetInitialSize(int cx, int cy);
  void GetControlSize(int* cx, int* cy) const;
  BOOL SetControlSize(int cx, int cy);
  SIZE GetExtent() const { return {m_cxExtent, m_cyExtent}; }
  BOOL IsInPlaceActive() const { return m_hWnd != nullptr && in_place_; }
  // In-place resizing: while in-place active the control keeps a resize
  // tracker around its window (in the container's coordinates), made by
  // CreateTracker when the activation begins. The container hands it a
  // button press in its own window: a press on one of the tracker's
  // handles starts a drag that the control's window follows (it holds the
  // capture); at the release the window takes the tracked rectangle and
  // on_position_change tells the container. TRUE when the press was taken.
  BOOL TrackResizeFrom(POINT container_point);
  CRectTracker* GetTracker() const { return m_pRectTracker; }
  std::function<void(const RECT& rect)> on_position_change;
  // Draws into any device context (the container's rendering of the
  // inactive control).
  void DrawContent(HDC dc, const RECT& bounds);
  // Called when the control wants a repaint while it has no window.
  std::function<void()> on_view_change;
  // The container's notification that the control was changed in size.
  std::function<void(int cx, int cy)> on_size_request;

  // Automation: properties and methods, with DISPIDs in the order added.
  parvane::com::DispatchTable m_dispatch;
  template <class T>
  void AddMemberProperty(const char* name, VARTYPE vt, T* member, std::function<void()> notify = nullptr);

  // ---- COM ----
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ex,
                      UINT* arg_err) override;
  STDMETHODIMP GetClassID(CLSID* out) override;
  STDMETHODIMP IsDirty() override { return m_bModified ? S_OK : S_FALSE; }
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP_(COleControl*) GetControl() override { return this; }
  static COleControl* FromUnknown(IUnknown* unknown);
  // Activates the control in place as item `id` of a dialog, its window at
  // `rect`; from then on the window holds the caller's reference and gives
  // it back when it is destroyed with the dialog.
  BOOL CreateDialogItem(HWND dialog, const RECT& rect, int id, DWORD style);

  CLSID m_clsid = GUID_NULL;
  // The registered type library that describes the dispatch interface
  // (GetTypeInfo answers from it); none: E_NOTIMPL.
  GUID m_typeLib = GUID_NULL;
  IID m_dispatchIid = GUID_NULL;
  WORD m_typeLibMajor = 1, m_typeLibMinor = 0;
  LONG m_cxExtent = 0, m_cyExtent = 0;  // HIMETRIC
  BOOL m_bModified = FALSE;
  DWORD m_dwVersionLoaded = 0;

 protected:
  void ExchangeExtent(CPropExchange* px);
  void ExchangeStockProps(CPropExchange* px);
  BOOL CreateControlWindow(HWND parent, const RECT& rect);
  // The resize tracker of the in-place activation around `rect` (the
  // window's rectangle in its parent); the class library's own by default.
  virtual CRectTracker* CreateTracker(const RECT& rect);
  // A tracked resize ended: the window takes `rect`, the container is told.
  virtual void OnTrackedResize(const RECT& rect);
  RECT WindowRectInParent() const;
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT type, int cx, int cy);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  // The last reference destroys the window first, while the object is whole.
  void FinalRelease() override;
  bool in_place_ = false;
  bool held_by_window_ = false;
  bool sizing_ = false;
  CRectTracker* m_pRectTracker = nullptr;
  void DeleteTracker();
};

template <class T>
void COleControl::AddMemberProperty(const char* name, VARTYPE vt, T* member, std::function<void()> notify) {
  m_dispatch.AddProperty(
      name, vt,
      [member, vt](VARIANT* r) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = static_cast<double>(*member);
        if (vt == VT_BOOL) {
          v.vt = VT_BOOL;
          v.boolVal = *member ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return VariantChangeType(r, &v, 0, vt);
      },
      [member, notify, vt](const VARIANT& in) {
        if (vt == VT_BOOL)
          *member = static_cast<T>(in.boolVal != VARIANT_FALSE);
        else if (vt == VT_R8)
          *member = static_cast<T>(in.dblVal);
        else if (vt == VT_R4)
          *member = static_cast<T>(in.fltVal);
        else if (vt == VT_I2)
          *member = static_cast<T>(in.iVal);
        else
          *member = static_cast<T>(in.lVal);
        if (notify) notify();
        return S_OK;
      });
}

// Lets dialog templates hold OLE controls: an item whose class is a
// "{CLSID}" is made through CoCreateInstance and activated in place with
// the item's id and rectangle. The class library's dialogs and dialog bars
// install it before they are made unless the program installed its own.
void AfxEnableControlContainer();
void AfxEnsureControlContainer();

// A class factory making controls of T (which derives from COleControl);
// its owner keeps it, its count does not.
template <class T>
class COleControlFactory final : public parvane::com::Unknown<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* obj = new (std::nothrow) T();
    if (!obj) return E_OUTOFMEMORY;
    HRESULT hr = static_cast<COleControl*>(obj)->QueryInterface(riid, out);
    static_cast<COleControl*>(obj)->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      parvane::com::ModuleAddRef();
    else
      parvane::com::ModuleRelease();
    return S_OK;
  }

 private:
  void FinalRelease() override {}
};

// The registry entries of an OLE control class: the server keys, then
// Control, ToolboxBitmap32 ("module, id"), MiscStatus\1, TypeLib and
// Version; SELFREG_E_CLASS when a write fails.
struct ControlRegistration {
  CLSID clsid;
  const char* progid;
  std::string type_name;
  UINT toolbox_bitmap;
  DWORD flags;
  DWORD misc_status;
  GUID typelib;
  WORD major, minor;
};
HRESULT AfxOleRegisterControlClass(HMODULE module, const ControlRegistration& reg);
HRESULT AfxOleUnregisterClass(REFCLSID clsid, const char* progid);
// Property pages: the server keys with their type name.
HRESULT AfxOleRegisterPropertyPageClass(HMODULE module, REFCLSID clsid, const char* progid, const std::string& type_name);
