/*
 * Makes a dialog bar from a template and pushes data into the component window inside it. Create
 * must succeed first, since it binds m_inspector to that window. Each setter then passes through
 * Put, which finds the component again from the window handle and writes one automation property.
 * Watch sends a value's real and imaginary parts that way, while Format needs no window and builds
 * its text from the value and string resources.
 */
#include "framebars/viewer/peekpane.h"

#include <cstdio>

#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/dispatch.h"

namespace {
// Holds up to 63 characters. The zeroed buffer makes an id that cannot be loaded come back as an
// empty string.
std::string String(UINT id) {
  char buf[64] = "";
  LoadString(ThisModule(), id, buf, sizeof buf);
  return buf;
}

class ResourceScope {
 public:
  ResourceScope() : old_(AfxGetResourceHandle()) { AfxSetResourceHandle(ThisModule()); }
  ~ResourceScope() { AfxSetResourceHandle(old_); }
 private:
  HINSTANCE old_;
};
}  // namespace

// ---- CInspector ----
IMPLEMENT_DYNCREATE(CInspector, CWnd)

HRESULT CInspector::Put(DISPID id, const VARIANT& v) {
  // The component is the window's own object.
  auto* control = dynamic_cast<COleControl*>(CWnd::FromHandlePermanent(m_hWnd));
  // After Attach the permanent object is this wrapper itself, which is no COleControl, so a plain
  // window ends here.
  if (!control) return E_NOINTERFACE;
  return parvane::com::PutProperty(static_cast<IDispatch*>(control), id, v);
}

HRESULT CInspector::SetShowIndexLabels(BOOL on) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return Put(kShowIndexLabels, v);
}

HRESULT CInspector::SetHeight(int32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return Put(kHeight, v);
}

HRESULT CInspector::SetWidth(int32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return Put(kWidth, v);
}

// ---- CPeekPaneDlg ----
BEGIN_MESSAGE_MAP(CPeekPaneDlg, CDialogBar)
  ON_BN_CLICKED(CPeekPaneDlg::kCheckLabels, OnIndexLabels)
END_MESSAGE_MAP()

BOOL CPeekPaneDlg::Create(CFrameWnd* frame) {
  m_pFrame = frame;
  BOOL made;
  {
    // The template is looked up through the current resource handle, so the module's own must be
    // set during creation. The inner block puts the old one back straight after.
    ResourceScope resources;
    made = CDialogBar::Create(frame, kTemplate, WS_CHILD, kBarId);
  }
  if (!made) return FALSE;
  if (!m_inspector.m_hWnd) {
    HWND item = ::GetDlgItem(m_hWnd, kInspectorItem);
    if (!item) return FALSE;
    // A component's window belongs to the component's own object: the
    // wrapper only names it, so its messages still reach the component.
    if (CWnd::FromHandlePermanent(item))
      m_inspector.m_hWnd = item;
    else if (!m_inspector.Attach(item))
      return FALSE;
  }
  m_inspector.SetWidth(4);
  m_inspector.SetHeight(8);
  return made;
}

void CPeekPaneDlg::Show() {
  if (!m_pFrame || !m_hWnd) return;
  if (!IsFloating()) m_pFrame->FloatControlBar(this, CPoint(250, 250), CBRS_ALIGN_TOP);
  m_pFrame->ShowControlBar(this, TRUE, FALSE);
}

void CPeekPaneDlg::Hide() {
  if (m_pFrame && m_hWnd) m_pFrame->ShowControlBar(this, FALSE, FALSE);
}

void CPeekPaneDlg::Watch(IQVDataType* value, const char*) {
  if (!value) return;
  CQVDataValue wrapper(value);  // borrows the caller's reference
  VARIANT re, im;
  VariantInit(&re);
  VariantInit(&im);
  if (wrapper.CopyToVariant(&re, &im)) {
    m_inspector.SetValue(re);
    m_inspector.SetIValue(im);
  }
  VariantClear(&re);
  VariantClear(&im);
  // Must run before the wrapper is destroyed, so that the caller's reference count ends as it
  // began.
  wrapper.Detach();
}

std::string CPeekPaneDlg::Format(IQVDataType* value) const {
  if (!value) return String(1);
  CQVDataValue v(value);  // borrows the caller's reference
  char text[128];
  if (v.IsScalar()) {
    double re = 0, im = 0;
    v.GetAt(0, 0, &re);
    if (v.IsComplex()) {
      v.GetAtImag(0, 0, &im);
      // %g writes its own minus after the fixed plus: 1 and -2 give "1+-2i".
      std::snprintf(text, sizeof text, "%g+%gi", re, im);
    } else {
      std::snprintf(text, sizeof text, "%g", re);
    }
  } else {
    // A real 3 x 1 value takes strings 5 and 2: "3 x 1 real vector".
    std::snprintf(text, sizeof text, "%d x %d %s %s", static_cast<int>(v.Rows()), static_cast<int>(v.Columns()),
                  String(v.IsComplex() ? 3 : 5).c_str(), String(v.IsVector() ? 2 : 4).c_str());
  }
  v.Detach();
  return text;
}

void CPeekPaneDlg::OnIndexLabels() {
  HWND check = ::GetDlgItem(m_hWnd, kCheckLabels);
  m_inspector.SetShowIndexLabels(check && ::SendMessage(check, BM_GETCHECK, 0, 0) == BST_CHECKED);
}
