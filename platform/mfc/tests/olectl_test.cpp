// OLE controls: property exchange and persistence, automation through the
// dispatch table, verbs and in-place size; storages of named streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include "platform/base/modules.h"
#include "platform/base/registry.h"
#include "platform/com/storage.h"
#include "platform/gui/dialog.h"
#include "platform/mfc/olectl.h"
#include "platform/mfc/olepage.h"

namespace {

// Test control shared by most of the cases below. Width and ShowIndexLabels are reachable through
// automation, while start and step are only persisted. repaints counts notifications, so a test
// can tell a stored value from one that was also announced.
class CStepControl : public COleControl {
 public:
  double start = 0.0, step = 1.0;
  int32_t width = 1;
  BOOL labels = FALSE;
  int repaints = 0;
  CStepControl() {
    SetInitialSize(100, 50);
    EnableAboutBox();
    // Dispatch ids follow the order of these calls, so Width is 1 and ShowIndexLabels is 2, and
    // the automation test uses those numbers directly. The control hands out pointers to its own
    // members, and the callback is what marks it modified.
    AddMemberProperty("Width", VT_I4, &width, [this] { ++repaints; SetModifiedFlag(); });
    AddMemberProperty("ShowIndexLabels", VT_BOOL, &labels, [this] { ++repaints; SetModifiedFlag(); });
  }
  // One routine serves both saving and loading. The stream holds values without names, so the
  // order of calls is the format: version first, then the base class's extent and stock data, then
  // the four properties. Moving a call would make existing streams load into the wrong members.
  void DoPropExchange(CPropExchange* px) override {
    DWORD version = 0x10000;
    px->ExchangeVersion(version, 0x10000, TRUE);
    COleControl::DoPropExchange(px);
    // The two doubles are exchanged without a default and the two below with one. The difference
    // shows when a stream ends early: a property without a default is left as it was, one with a
    // default is reset to it.
    PX_Double(px, "Start", start);
    PX_Double(px, "Step", step);
    PX_Long(px, "Width", width, 1);
    PX_Bool(px, "ShowIndexLabels", labels, FALSE);
  }
};

// Saves a control into a growable memory stream and returns a copy of the bytes. Passing TRUE to
// Save also clears the modified flag, which the round trip test relies on. EXPECT is used because
// an ASSERT returns without a value and cannot compile in a function that returns one.
std::vector<unsigned char> Saved(COleControl* c) {
  parvane::com::ComPtr<IStream> s;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  EXPECT_EQ(c->Save(s.get(), TRUE), S_OK);
  std::vector<unsigned char> bytes;
  parvane::com::MemoryStreamBytes(s.get(), &bytes);
  return bytes;
}

TEST(OleControlTest, PropertiesRoundTripThroughTheStream) {
  // A new control starts with one reference owned by its creator, so each one made here is paired
  // with a Release at the end and is not deleted.
  auto* a = new CStepControl;
  a->start = 2.0;
  a->step = 0.5;
  a->width = 7;
  a->labels = TRUE;
  a->SetControlSize(200, 96);
  std::vector<unsigned char> bytes = Saved(a);
  // version, extent (2 longs), stock set, two doubles, a long, a Boolean
  ASSERT_EQ(bytes.size(), 4u + 8u + 4u + 16u + 4u + 4u);
  // The version is stored low byte first: 0x00010000 becomes 00 00 01 00, so the only nonzero byte
  // is at index 2.
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[2], 0x01);  // 0x10000
  // The extent is stored in hundredths of a millimetre, not in pixels. At 96 pixels to the inch,
  // 200 pixels give 200 * 2540 / 96 = 5291.67, which MulDiv rounds to 5292. Loading turns that
  // back into 200.01, so the width in pixels survives exactly.
  int32_t cx;
  std::memcpy(&cx, bytes.data() + 4, 4);
  EXPECT_EQ(cx, MulDiv(200, 2540, 96));
  EXPECT_FALSE(a->IsModified());

  auto* b = new CStepControl;
  parvane::com::ComPtr<IStream> s;
  parvane::com::CreateMemoryStream(bytes.data(), bytes.size(), s.Out());
  ASSERT_EQ(b->Load(s.get()), S_OK);
  EXPECT_EQ(b->start, 2.0);
  EXPECT_EQ(b->step, 0.5);
  EXPECT_EQ(b->width, 7);
  EXPECT_TRUE(b->labels);
  int w, h;
  b->GetControlSize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 96);

  // A shorter stream (an older version): the missing properties keep their
  // members' values, or take their defaults where they have one.
  auto* c = new CStepControl;
  c->step = 9.0;
  c->width = 5;
  // Keeps 24 of the 40 bytes, so the cut falls right after Start. Start loads as 2.0, Step keeps
  // the 9.0 set above, and Width goes from 5 to its default of 1.
  std::vector<unsigned char> older(bytes.begin(), bytes.begin() + 4 + 8 + 4 + 8);
  parvane::com::CreateMemoryStream(older.data(), older.size(), s.Out());
  ASSERT_EQ(c->Load(s.get()), S_OK);
  EXPECT_EQ(c->start, 2.0);
  EXPECT_EQ(c->step, 9.0);
  EXPECT_EQ(c->width, 1);
  a->Release();
  b->Release();
  c->Release();
}

TEST(OleControlTest, AutomationReachesMembersWithTheirNotifications) {
  auto* ctl = new CStepControl;
  // Adopt takes over the reference that came with new, and As asks for a second one. The temporary
  // gives its own back at the end of the statement, so d is then the sole owner. That is why ctl
  // is used freely below but never released.
  parvane::com::ComPtr<IDispatch> d = parvane::com::ComPtr<IUnknown>::Adopt(static_cast<IDispatch*>(ctl)).As<IDispatch>();
  ASSERT_TRUE(d);
  // Spelled in lower case although the property was added as "Width", so this also checks that
  // name lookup ignores case. The array is needed because LPOLESTR points to characters that are
  // not const.
  OLECHAR name[] = u"width";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, 1);  // in the order added
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"12");  // converted to the member's type
  EXPECT_EQ(parvane::com::PutProperty(d.get(), 1, v), S_OK);
  VariantClear(&v);
  EXPECT_EQ(ctl->width, 12);
  EXPECT_EQ(ctl->repaints, 1);
  EXPECT_TRUE(ctl->IsModified());
  VARIANT r;
  // The member is a four-byte BOOL, while the variant carries a 16-bit VARIANT_BOOL whose true
  // value is -1. The getter has to convert between them and not copy the bytes.
  EXPECT_EQ(parvane::com::GetProperty(d.get(), 2, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  EXPECT_EQ(parvane::com::GetProperty(d.get(), 99, &r), DISP_E_MEMBERNOTFOUND);
  // Text that cannot become a number must be rejected before the member is written, so width still
  // holds the 12 from the earlier put.
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"not a number");
  EXPECT_EQ(parvane::com::PutProperty(d.get(), 1, v), DISP_E_TYPEMISMATCH);
  VariantClear(&v);
  EXPECT_EQ(ctl->width, 12);
  EXPECT_EQ(parvane::com::CallMethod(d.get(), DISPID_ABOUTBOX, {}, nullptr), S_OK);
  // Maps an interface pointer back to the C++ object behind it. The property page test uses the
  // same call to recognise its control.
  EXPECT_EQ(COleControl::FromUnknown(d.get()), ctl);
}

TEST(OleControlTest, InPlaceActivationMakesAWindowOfTheExtentsSize) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "OleHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, "OleHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  auto* ctl = new CStepControl;
  EXPECT_FALSE(ctl->IsInPlaceActive());
  // With no rectangle given, the window takes its size from the control's extent, here the 100 by
  // 50 set in the constructor.
  ASSERT_TRUE(ctl->OnDoVerb(OLEIVERB_INPLACEACTIVATE, host, nullptr));
  EXPECT_TRUE(ctl->IsInPlaceActive());
  RECT r;
  GetClientRect(ctl->m_hWnd, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  EXPECT_EQ(GetParent(ctl->m_hWnd), host);
  // The container resizing the window changes the extent.
  MoveWindow(ctl->m_hWnd, 0, 0, 150, 60, TRUE);
  int w, h;
  ctl->GetControlSize(&w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 60);
  // The handle is copied first because the hide verb destroys the window, and the check after it
  // must ask about the old handle.
  HWND win = ctl->m_hWnd;
  EXPECT_TRUE(ctl->OnDoVerb(OLEIVERB_HIDE, nullptr, nullptr));
  EXPECT_FALSE(IsWindow(win));
  EXPECT_FALSE(ctl->OnDoVerb(OLEIVERB_PROPERTIES, host, nullptr));  // no pages of its own
  ctl->Release();
  DestroyWindow(host);
}

// The class library's own tracker: the container hands it presses on the
// band around the control; the drag reshapes the window and the extent.
COleControl* g_tracked = nullptr;
// A window procedure is a plain function with no object of its own, so it finds the control
// through g_tracked. The press arrives in the host's client coordinates, the space the control's
// rectangle is also in. A press the tracker takes ends here; others get the default handling.
LRESULT TrackingHostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN && g_tracked && g_tracked->TrackResizeFrom(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)})) return 0;
  return DefWindowProc(h, m, w, l);
}

struct TrackCase {
  POINT press;  // relative to the control's rectangle {50, 40, 150, 90}
  CRectTracker::Handle handle;
  RECT after;   // after a drag by (+20, +10)
};
class DefaultTracker : public ::testing::TestWithParam<TrackCase> {};

TEST_P(DefaultTracker, FindsTheHandleAndFollowsTheDrag) {
  const TrackCase& c = GetParam();
  WNDCLASS wc{};
  wc.lpfnWndProc = TrackingHostProc;
  wc.lpszClassName = "OleTrackingHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, "OleTrackingHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
  auto* ctl = new CStepControl;
  RECT at{50, 40, 150, 90};
  EXPECT_EQ(ctl->GetTracker(), nullptr);
  // The tracker exists only while the control is active: it is null before this verb and null
  // again after the hide verb below. The rectangle is 100 by 50, the same as the initial extent.
  ASSERT_TRUE(ctl->OnDoVerb(OLEIVERB_UIACTIVATE, host, &at));
  ASSERT_NE(ctl->GetTracker(), nullptr);
  EXPECT_EQ(ctl->GetTracker()->HitTestHandles(c.press), c.handle);
  std::vector<RECT> told;
  ctl->on_position_change = [&](const RECT& r) { told.push_back(r); };
  // Set only for the length of the drag and cleared before the control is released, so the host's
  // procedure cannot reach a control that is gone.
  g_tracked = ctl;
  parvane::gui::MouseDownAt(host, c.press);
  parvane::gui::PumpMessages();  // the capture is taken before the moves are sent
  parvane::gui::MouseMoveAt(host, POINT{c.press.x + 20, c.press.y + 10});
  parvane::gui::MouseUpAt(host, POINT{c.press.x + 20, c.press.y + 10});
  parvane::gui::PumpMessages();
  g_tracked = nullptr;
  RECT r;
  // GetWindowRect answers in screen coordinates. A RECT is laid out as two points, so mapping two
  // points converts both corners to the host's client area, where the expected values are given.
  GetWindowRect(ctl->m_hWnd, &r);
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, c.after.left);
  EXPECT_EQ(r.top, c.after.top);
  EXPECT_EQ(r.right, c.after.right);
  EXPECT_EQ(r.bottom, c.after.bottom);
  int w, h;
  ctl->GetControlSize(&w, &h);
  EXPECT_EQ(w, c.after.right - c.after.left);
  EXPECT_EQ(h, c.after.bottom - c.after.top);
  // The container is told once for the whole drag, though both a move and a release are sent, and
  // not at all when the press hits no handle.
  EXPECT_EQ(told.size(), c.handle == CRectTracker::hitNothing ? 0u : 1u);
  EXPECT_TRUE(ctl->OnDoVerb(OLEIVERB_HIDE, nullptr, nullptr));
  EXPECT_EQ(ctl->GetTracker(), nullptr);
  ctl->Release();
  DestroyWindow(host);
}

// Only the edges a handle belongs to may move. The press at (152, 93) is just outside the corner
// (150, 90), so right becomes 170 and bottom 100. The top left handle moves left to 70 and top to
// 50, shrinking the control to 80 by 40. The bottom handle ignores the 20 across, and the right
// handle ignores the 10 down.
INSTANTIATE_TEST_SUITE_P(
    Presses, DefaultTracker,
    ::testing::Values(TrackCase{{152, 93}, CRectTracker::hitBottomRight, {50, 40, 170, 100}},
                      TrackCase{{45, 35}, CRectTracker::hitTopLeft, {70, 50, 150, 90}},
                      TrackCase{{100, 92}, CRectTracker::hitBottom, {50, 40, 150, 100}},
                      TrackCase{{155, 60}, CRectTracker::hitRight, {50, 40, 170, 90}},
                      TrackCase{{100, 60}, CRectTracker::hitNothing, {50, 40, 150, 90}},   // inside
                      TrackCase{{170, 60}, CRectTracker::hitNothing, {50, 40, 150, 90}}));  // beyond the band

// A control a dialog template names by its CLSID.
class CItemControl : public COleControl {
 public:
  // Counts living instances, so the test can see a leaked or early destroyed control without
  // holding a reference itself.
  static inline int alive = 0;
  CItemControl() { ++alive; }
  ~CItemControl() override { --alive; }
};
// The same id is written out as text in the dialog template below, and the two must be changed
// together.
constexpr CLSID kItemControl = {0x6b0e2d41, 0x52c3, 0x4f1a, {0x8d, 0x07, 0x3e, 0x91, 0x5a, 0x20, 0xc4, 0x6e}};

TEST(OleControlTest, DialogItemsNamedByClsidBecomeControlsHeldByTheirWindow) {
  AfxEnableControlContainer();
  // The factory lives on the stack while the class table refers to it, so the registration has to
  // be revoked before this function returns.
  COleControlFactory<CItemControl> factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kItemControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // Holds a plain label with the same position and size as the control. Both pass through the same
  // conversion from dialog units, so the label's pixel rectangle serves as the expected value. The
  // text is left open; each case adds its own item and the END.
  const std::string head = "DIALOG 0, 0, 120, 80\nSTYLE WS_CHILD\nBEGIN\n  LTEXT \"\", 1001, 7, 9, 60, 30\n";
  const std::string item = " CONTROL \"\", 1005, \"{6B0E2D41-52C3-4F1A-8D07-3E915A20C46E}\", WS_TABSTOP | NOT WS_VISIBLE, 7, 9, 60, 30\n";
  struct Case {
    std::string text;
    bool made;
  };
  const Case cases[] = {
      {head + item + "END\n", true},
      // An unregistered class fails the dialog and leaves no control behind.
      {head + " CONTROL \"\", 1005, \"{00000000-1111-2222-3333-444444444444}\", 0, 7, 9, 60, 30\nEND\n", false},
      {head + " CONTROL \"\", 1005, \"{not a clsid}\", 0, 7, 9, 60, 30\nEND\n", false},
  };
  HWND host = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    parvane::gui::DialogTemplate t;
    std::string err;
    // All three templates must parse, including the one whose class is not a valid id. The bad
    // class is found only when the dialog is created.
    ASSERT_TRUE(parvane::gui::ParseDialogTemplate(c.text, &t, &err)) << err;
    HWND d = CreateDialogIndirectParam(nullptr, &t, host, nullptr, 0);
    EXPECT_EQ(d != nullptr, c.made);
    if (!d) {
      EXPECT_EQ(CItemControl::alive, 0);
      continue;
    }
    HWND w = GetDlgItem(d, 1005);
    ASSERT_NE(w, nullptr);
    // FromHandlePermanent returns only an object really attached to the window and makes no
    // temporary wrapper, so a result here shows that the control itself owns the handle.
    auto* ctl = dynamic_cast<CItemControl*>(CWnd::FromHandlePermanent(w));
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(CItemControl::alive, 1);
    EXPECT_TRUE(ctl->IsInPlaceActive());
    EXPECT_EQ(GetParent(w), d);
    EXPECT_TRUE(GetWindowLongPtr(w, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtr(w, GWL_STYLE) & WS_VISIBLE);  // the item is marked not visible
    // The item's rectangle in pixels is the one a plain item of the same units gets.
    RECT a, b;
    GetWindowRect(w, &a);
    GetWindowRect(GetDlgItem(d, 1001), &b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
    // Destroying the dialog gives the control's reference back.
    DestroyWindow(d);
    EXPECT_EQ(CItemControl::alive, 0);
  }
  DestroyWindow(host);
  CoRevokeClassObject(cookie);
}

// ---- the Properties verb over page class ids ----

class CTestPage : public COlePropertyPage {
 public:
  static inline int alive = 0;
  // The base class gets zero for the template id because the page builds its dialog from text and
  // supplies it through SetTemplate.
  CTestPage() : COlePropertyPage(0, 0) {
    ++alive;
    parvane::gui::DialogTemplate t;
    EXPECT_TRUE(parvane::gui::ParseDialogTemplate("DIALOG 0, 0, 100, 40\nSTYLE WS_CHILD\nCAPTION \"Page\"\nBEGIN\nEND\n", &t));
    SetTemplate(t);
  }

 protected:
  // Protected, so a page cannot be put on the stack or deleted from outside; it goes away through
  // its reference count.
  ~CTestPage() override { --alive; }
};
constexpr CLSID kTestPage = {0x6b0e2d42, 0x52c3, 0x4f1a, {0x8d, 0x07, 0x3e, 0x91, 0x5a, 0x20, 0xc4, 0x6e}};
// Differs from kTestPage in the last digit of the first field and is never registered, so creating
// it fails.
constexpr CLSID kMissingPage = {0x6b0e2d43, 0x52c3, 0x4f1a, {0x8d, 0x07, 0x3e, 0x91, 0x5a, 0x20, 0xc4, 0x6e}};

// Lets each case choose the page ids. The type name also reaches the user: the sheet's caption is
// expected to be "Paged Properties".
class CPagedControl : public COleControl {
 public:
  std::vector<CLSID> GetPropPageIDs() override { return pages; }
  std::string GetUserTypeName() override { return "Paged"; }
  std::vector<CLSID> pages;
};

TEST(OleControlTest, ThePropertiesVerbShowsThePagesThatCanBeMade) {
  parvane::com::ClassFactory<CTestPage> factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kTestPage, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  struct Case {
    std::vector<CLSID> pages;
    BOOL verb;
    LRESULT tabs;  // -1: no sheet shown
  };
  // In the second row three ids give two tabs: the missing class is dropped, but the repeated one
  // is not merged. When no page is left, the verb returns FALSE and no sheet opens.
  const Case cases[] = {
      {{kTestPage}, TRUE, 1},
      {{kMissingPage, kTestPage, kTestPage}, TRUE, 2},  // the missing class is left out
      {{kMissingPage}, FALSE, -1},
      {{}, FALSE, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages.size());
    auto* ctl = new CPagedControl;
    ctl->pages = c.pages;
    LRESULT tabs = -1;
    std::string caption;
    bool page_has_object = false;
    // The sheet is modal and OnDoVerb does not return while it is open, so the script is set up
    // beforehand and runs against the live window. It records what it sees and then clicks OK,
    // without which the verb would never come back.
    parvane::gui::ScriptDialogs({[&](HWND s) {
      char buf[64] = {};
      GetWindowText(s, buf, sizeof buf);
      caption = buf;
      tabs = SendMessage(GetDlgItem(s, AFX_IDC_TAB_CONTROL), TCM_GETITEMCOUNT, 0, 0);
      auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(s));
      auto* page = sheet ? dynamic_cast<COlePropertyPage*>(sheet->GetPage(0)) : nullptr;
      // The page must have been given exactly one object, and that object must be this very
      // control.
      page_has_object = page && page->m_objects.size() == 1 &&
                        COleControl::FromUnknown(page->m_objects[0]) == ctl;
      parvane::gui::ClickItem(s, IDOK);
    }});
    EXPECT_EQ(ctl->OnDoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr), c.verb);
    // In the cases without a sheet the script was never used. Since it refers to locals of this
    // pass, it is replaced by an empty list before the next one.
    parvane::gui::ScriptDialogs({});
    EXPECT_EQ(tabs, c.tabs);
    if (c.tabs > 0) {
      EXPECT_EQ(caption, "Paged Properties");
      EXPECT_TRUE(page_has_object);
    }
    EXPECT_EQ(CTestPage::alive, 0);     // released with the sheet
    EXPECT_EQ(ctl->Release(), 0u);      // the pages gave the control back
  }
  CoRevokeClassObject(cookie);
}

TEST(OleControlTest, RegistrationWritesTheControlKeys) {
  // A writable array, because mkdtemp fills in the six X characters in place.
  char tmpl[] = "/tmp/parvane-olectl-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("PARVANE_HOME", tmpl, 1);
  constexpr GUID clsid = {0xC4968643, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
  ControlRegistration reg{clsid, "Quorbit.Rode.VAR", "Ramp", 1, 2, 0x20090,
                          {0xC4968640, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}}, 1, 0};
  ASSERT_EQ(AfxOleRegisterControlClass(ThisModule(), reg), S_OK);
  char buf[64];
  // Carries the buffer size in and the length of the value out, so it has to be set again before
  // the second query.
  LONG n = sizeof buf;
  std::string key = "CLSID\\" + parvane::com::GuidToString(clsid);
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, (key + "\\MiscStatus\\1").c_str(), buf, &n), 0);
  // The status bits are stored as decimal text: 0x20090 is 131072 + 144 = 131216.
  EXPECT_STREQ(buf, "131216");
  n = sizeof buf;
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, (key + "\\Version").c_str(), buf, &n), 0);
  EXPECT_STREQ(buf, "1.0");
  CLSID back;
  EXPECT_EQ(parvane::com::ClsidFromProgId("Quorbit.Rode.VAR", &back), S_OK);
  EXPECT_EQ(back, clsid);
  EXPECT_EQ(AfxOleUnregisterClass(clsid, "Quorbit.Rode.VAR"), S_OK);
  EXPECT_NE(parvane::com::ClsidFromProgId("Quorbit.Rode.VAR", &back), S_OK);
  std::system((std::string("rm -rf ") + tmpl).c_str());
}

TEST(StorageTest, NamedStreamsAndStoragesSurviveTheFile) {
  std::string path = ::testing::TempDir() + "olectl_storage.pvs";
  std::u16string wpath = parvane::com::Utf16(path);
  {
    // Declared in an inner block so that the root, the substorage and the streams are all let go
    // before the file is opened again for reading.
    parvane::com::ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(wpath.c_str(), STGM_CREATE | STGM_READWRITE, 0, root.Out()), S_OK);
    parvane::com::ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"Contents", STGM_CREATE, 0, 0, s.Out()), S_OK);
    ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
    // Passes no STGM_CREATE, so an existing name is an error and not something to replace.
    EXPECT_EQ(root->CreateStream(u"contents", 0, 0, 0, s.Out()), STG_E_FILEALREADYEXISTS);  // names ignore case
    parvane::com::ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Item1", STGM_CREATE, 0, 0, sub.Out()), S_OK);
    constexpr GUID cls = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    WriteClassStg(sub.get(), cls);
    // Names may begin with a control character. The hex escape ends at P because P is not a hex
    // digit; a letter from A to F there would be read as part of the escape.
    ASSERT_EQ(sub->CreateStream(u"\x03PRINT", STGM_CREATE, 0, 0, s.Out()), S_OK);
    s->Write("xy", 2, nullptr);
    EXPECT_EQ(root->CreateStream(u"a/b", STGM_CREATE, 0, 0, s.Out()), STG_E_INVALIDNAME);
    // Only the root is committed, yet the substorage and its class id must be found again below,
    // so this one call has to write the whole tree.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  parvane::com::ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(wpath.c_str(), nullptr, STGM_READ, nullptr, 0, root.Out()), S_OK);
  parvane::com::ComPtr<IStream> s;
  ASSERT_EQ(root->OpenStream(u"CONTENTS", nullptr, STGM_READ, 0, s.Out()), S_OK);
  char buf[8] = {};
  ULONG got = 0;
  // Asks for eight bytes from a stream of three. The count returned gives the length, and the
  // string is built from it because the data has no terminator.
  s->Read(buf, sizeof buf, &got);
  EXPECT_EQ(std::string(buf, got), "abc");
  parvane::com::ComPtr<IStorage> sub;
  ASSERT_EQ(root->OpenStorage(u"item1", nullptr, STGM_READ, nullptr, 0, sub.Out()), S_OK);
  CLSID cls;
  ReadClassStg(sub.get(), &cls);
  EXPECT_EQ(cls.Data1, 1u);
  EXPECT_EQ(root->OpenStream(u"missing", nullptr, STGM_READ, 0, s.Out()), STG_E_FILENOTFOUND);
  // Malformed files are refused, never half read.
  std::vector<unsigned char> bytes;
  parvane::com::StorageBytes(root.get(), &bytes);
  // Cuts at nothing at all, at two early points, and one byte short of the end. The last is the
  // hardest to notice, since all but the final byte is present.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{30}, bytes.size() - 1}) {
    std::vector<unsigned char> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    parvane::com::ComPtr<IStorage> bad;
    EXPECT_EQ(parvane::com::StorageFromBytes(part, bad.Out()), E_FAIL) << cut;
  }
  std::remove(path.c_str());
}

}  // namespace

#include "platform/mfc/oleclip.h"

namespace {

// Produces its data only on request and counts the requests, which lets a test tell an offered
// format from a rendered one.
class CountingSource : public COleDataSource {
 public:
  int renders = 0;
  // Allocates a new block on each call and hands it to the caller. It is three bytes with no
  // terminator, which is exactly what the test expects GetBytes to return.
  BOOL OnRenderGlobalData(FORMATETC*, HGLOBAL* out) override {
    ++renders;
    *out = GlobalAlloc(GHND, 3);
    std::memcpy(GlobalLock(*out), "abc", 3);
    GlobalUnlock(*out);
    return TRUE;
  }
};

// Copies a string with its terminator into a movable global block, so the bytes read back from the
// clipboard can be used as a C string. Movable memory has an address only while it is locked.
HGLOBAL Block(const char* s) {
  HGLOBAL h = GlobalAlloc(GHND, std::strlen(s) + 1);
  std::memcpy(GlobalLock(h), s, std::strlen(s) + 1);
  GlobalUnlock(h);
  return h;
}

TEST(OleClipboardTest, FlushedDataOutlivesItsSource) {
  UINT cf = RegisterClipboardFormat("Parvane Matrix");
  auto* src = new CountingSource;
  // The source offers one format with its data ready and one that is only promised, so the flush
  // below has both kinds to preserve.
  src->CacheGlobalData(CF_TEXT, Block("1 2"));
  src->DelayRenderData(static_cast<CLIPFORMAT>(cf));
  src->SetClipboard();
  EXPECT_EQ(OleIsCurrentClipboard(src->GetDataObject()), S_OK);
  COleDataObject d;
  ASSERT_TRUE(d.AttachClipboard());
  EXPECT_TRUE(d.IsDataAvailable(static_cast<CLIPFORMAT>(cf)));
  EXPECT_EQ(src->renders, 0);  // nothing rendered until asked
  EXPECT_EQ(d.GetBytes(static_cast<CLIPFORMAT>(cf)), (std::vector<unsigned char>{'a', 'b', 'c'}));
  EXPECT_EQ(src->renders, 1);
  d.Release();
  // Flushing renders the promised format into the clipboard while the source can still do it.
  // Deleting the source first would lose that format, as the next test shows.
  OleFlushClipboard();
  delete src;
  ASSERT_TRUE(d.AttachClipboard());
  EXPECT_TRUE(d.IsDataAvailable(CF_TEXT));
  EXPECT_TRUE(d.IsDataAvailable(static_cast<CLIPFORMAT>(cf)));
  std::vector<unsigned char> text = d.GetBytes(CF_TEXT);
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "1 2");
  d.Release();
  // With no OLE data the window system's clipboard is offered.
  OleSetClipboard(nullptr);
  parvane::gui::SetClipboardText("from an edit");
  ASSERT_TRUE(d.AttachClipboard());
  text = d.GetBytes(CF_TEXT);
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "from an edit");
  // The clipboard now holds only plain text, so the registered format from the earlier source must
  // no longer be reported.
  EXPECT_FALSE(d.IsDataAvailable(static_cast<CLIPFORMAT>(cf)));
}

TEST(OleClipboardTest, ASourceGoneBeforeAFlushRendersNothing) {
  auto* src = new CountingSource;
  src->DelayRenderData(CF_TEXT);
  src->SetClipboard();
  delete src;  // the clipboard keeps the data object, which can no longer render
  COleDataObject d;
  ASSERT_TRUE(d.AttachClipboard());
  EXPECT_EQ(d.GetGlobalData(CF_TEXT), nullptr);
  // Empties the clipboard so that the data object without a source is not left there for whatever
  // runs next.
  OleSetClipboard(nullptr);
}

}  // namespace
