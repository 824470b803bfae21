// The class library: runtime classes, archives, message maps with
// reflection and command updates, frames with docked and floating bars.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include "platform/gui/dialog.h"
#include "platform/mfc/archive.h"
#include "platform/gui/testkit/golden.h"
#include "platform/mfc/frame.h"

// ---- runtime classes and archives ----
class CArchiveSample : public CObject {
  DECLARE_SERIAL(CArchiveSample)
 public:
  int32_t value = 0;
  std::string text;
  // One method serves both directions, chosen by IsStoring. The archive keeps no field names, so
  // the fields must be read in the order they were written and with the same types: int32_t first,
  // then the string.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << value << text;
    else
      ar >> value >> text;
  }
};
// The 1 is the schema number that goes into the archive with the class; a stream that names
// another, as the WrongSchema case does with 2, is refused on loading.
IMPLEMENT_SERIAL(CArchiveSample, CObject, 1)

class CNotSerial : public CObject {
  DECLARE_DYNAMIC(CNotSerial)
};
IMPLEMENT_DYNAMIC(CNotSerial, CObject)

namespace {

std::string Hex(const std::vector<unsigned char>& v) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : v) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// The expected bytes of one case: hex digits, then fill_count copies of the character fill, which
// keeps a string of thousands of equal characters to one short line.
struct Reference {
  std::string hex;
  char fill = 0;
  size_t fill_count = 0;
};
// Reads lines of the form name, hex and optionally a fill character with its count; without the
// last two, fill_count stays 0. Empty lines and those starting with # are skipped. A file that
// does not open gives an empty map, and the encoding cases then fail at their lookup.
std::map<std::string, Reference> LoadReference() {
  std::map<std::string, Reference> m;
  std::ifstream in(std::string(MFC_TEST_DIR) + "/archive_reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name;
    Reference r;
    ls >> name >> r.hex;
    std::string ch;
    if (ls >> ch >> r.fill_count) r.fill = ch[0];
    m[name] = r;
  }
  return m;
}

std::vector<unsigned char> Stored(const std::function<void(CArchive&)>& f) {
  CMemFile file;
  {
    // The inner block ends the archive before the bytes are taken, because what it still buffers
    // reaches the file when it closes.
    CArchive ar(&file, CArchive::store);
    f(ar);
  }
  return file.Bytes();
}

TEST(RuntimeClassTest, CreatesByNameAndKnowsItsBases) {
  const CRuntimeClass* c = CRuntimeClass::FromName("CArchiveSample");
  ASSERT_EQ(c, RUNTIME_CLASS(CArchiveSample));
  EXPECT_EQ(c->m_wSchema, 1u);
  std::unique_ptr<CObject> o(c->CreateObject());
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_TRUE(o->IsSerializable());
  EXPECT_EQ(CRuntimeClass::FromName("CNotSerial")->CreateObject(), nullptr);  // dynamic only
  EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
  EXPECT_TRUE(RUNTIME_CLASS(CFrameWnd)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
  std::unique_ptr<CObject> w(CRuntimeClass::CreateObject("CFrameWnd"));
  EXPECT_TRUE(w && w->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
}

// name is both the key into the reference file and the name of the test case, so renaming a case
// needs the same change in the file.
struct EncodingCase {
  const char* name;
  std::function<void(CArchive&)> store;
};
class ArchiveEncodingTest : public ::testing::TestWithParam<EncodingCase> {};
TEST_P(ArchiveEncodingTest, MatchesTheReferenceBytes) {
  static auto ref = LoadReference();
  auto it = ref.find(GetParam().name);
  ASSERT_NE(it, ref.end()) << "regenerate with tools/mfc_archive_reference.py";
  std::string want = it->second.hex;
  // The hex of the fill byte is repeated after the prefix: a fill of x with count 3 adds 787878.
  for (size_t i = 0; i < it->second.fill_count; ++i) want += Hex({static_cast<unsigned char>(it->second.fill)});
  EXPECT_EQ(Hex(Stored(GetParam().store)), want);
}
CArchiveSample* Sample(int v, const char* t) {
  auto* s = new CArchiveSample;
  s->value = v;
  s->text = t;
  return s;
}
// The lengths sit on both sides of the points where the stored length takes a wider form. A string
// up to 254 has one byte of length, up to 65533 the byte 0xFF and a WORD, beyond that 0xFF, 0xFFFF
// and a DWORD. A count fits a WORD up to 65534; from 65535 on it is 0xFFFF and a DWORD.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveEncodingTest,
    ::testing::Values(
        EncodingCase{"string_empty", [](CArchive& a) { a << std::string(); }},
        EncodingCase{"string_abc", [](CArchive& a) { a << "abc"; }},
        EncodingCase{"string_254", [](CArchive& a) { a << std::string(254, 'x'); }},
        EncodingCase{"string_255", [](CArchive& a) { a << std::string(255, 'y'); }},
        EncodingCase{"string_65533", [](CArchive& a) { a << std::string(65533, 'z'); }},
        EncodingCase{"string_65534", [](CArchive& a) { a << std::string(65534, 'w'); }},
        EncodingCase{"string_70000", [](CArchive& a) { a << std::string(70000, 'v'); }},
        EncodingCase{"count_0", [](CArchive& a) { a.WriteCount(0); }},
        EncodingCase{"count_65534", [](CArchive& a) { a.WriteCount(65534); }},
        EncodingCase{"count_65535", [](CArchive& a) { a.WriteCount(65535); }},
        EncodingCase{"count_70000", [](CArchive& a) { a.WriteCount(70000); }},
        EncodingCase{"numbers",
                     [](CArchive& a) {
                       a << static_cast<BYTE>(7) << static_cast<WORD>(0xBEEF) << static_cast<int32_t>(-2)
                         << static_cast<DWORD>(0xDEADBEEF) << static_cast<int64_t>(-5) << 1.5f << -0.1;
                     }},
        EncodingCase{"string_array", [](CArchive& a) { a.WriteStringArray({"in0", "in1", ""}); }},
        EncodingCase{"objects",
                     [](CArchive& a) {
                       // Two objects of one class, then the first again and a null: the repeated
                       // object goes out as an index to the earlier one, so this case covers the
                       // back references for classes and objects.
                       std::unique_ptr<CArchiveSample> x(Sample(10, "ten")), y(Sample(-20, ""));
                       a << x.get() << y.get() << x.get() << static_cast<CObject*>(nullptr);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveTest, ReadsBackWhatItStored) {
  std::unique_ptr<CArchiveSample> x(Sample(10, "ten")), y(Sample(-20, std::string(300, 'q').c_str()));
  CMemFile file(Stored([&](CArchive& a) {
    a << x.get() << y.get() << x.get() << static_cast<CObject*>(nullptr);
    a.WriteStringArray({"a", std::string(70000, 'b')});
    a << 2.5;
  }));
  CArchive ar(&file, CArchive::load);
  CArchiveSample *p, *q, *again, *none;
  ar >> p >> q >> again >> none;
  // again is the same pointer as p, so just p and q get an owner; a third would delete the object
  // twice.
  std::unique_ptr<CArchiveSample> hold_p(p), hold_q(q);
  EXPECT_EQ(p->value, 10);
  EXPECT_EQ(q->text.size(), 300u);
  EXPECT_EQ(again, p);  // the same object, not a copy
  EXPECT_EQ(none, nullptr);
  auto arr = ar.ReadStringArray();
  ASSERT_EQ(arr.size(), 2u);
  EXPECT_EQ(arr[1].size(), 70000u);
  double d;
  ar >> d;
  EXPECT_EQ(d, 2.5);
}

TEST(ArchiveTest, ReadsUtf16StringsAsUtf8) {
  // 0xFF 0xFFFE marks UTF-16; then the length in characters.
  CMemFile file({0xFF, 0xFE, 0xFF, 0x02, 'h', 0, 0xE9, 0});
  CArchive ar(&file, CArchive::load);
  // The length 2 counts UTF-16 units, not bytes; 0xE9 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(ar.ReadString(), "h\xC3\xA9");
}

struct BadCase {
  const char* name;
  std::vector<unsigned char> bytes;
  int cause;
};
class BadArchiveTest : public ::testing::TestWithParam<BadCase> {};
TEST_P(BadArchiveTest, FailsWithItsCause) {
  CMemFile file(GetParam().bytes);
  CArchive ar(&file, CArchive::load);
  // FAIL is reached when no exception comes. An exception of another type leaves the test body and
  // fails it too.
  try {
    std::unique_ptr<CObject> o(ar.ReadObject(RUNTIME_CLASS(CArchiveSample)));
    FAIL() << "read an object";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, GetParam().cause) << e.what();
  }
}
std::vector<unsigned char> Bytes(std::initializer_list<int> v) {
  std::vector<unsigned char> b;
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
  return b;
}
// Builds the header of a class seen for the first time: the tag 0xFFFF, the schema and the name
// length as WORDs with the low byte first, then the name. CNoSuch with schema 1 gives FF FF 01 00
// 07 00 and its seven letters. The length's high byte is a fixed 0, so names must stay under 256
// characters.
std::vector<unsigned char> NewClass(const std::string& name, int schema) {
  std::vector<unsigned char> b = Bytes({0xFF, 0xFF, schema & 0xFF, schema >> 8, static_cast<int>(name.size()), 0});
  b.insert(b.end(), name.begin(), name.end());
  return b;
}
// The streams break at different steps of ReadObject. The bytes 05 80 form 0x8005, whose high bit
// marks a class index, here 5; 09 00 is object index 9, and a fresh archive has recorded neither.
// CFrameWnd is a known class but not derived from the requested one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArchiveTest,
    ::testing::Values(BadCase{"Empty", {}, CArchiveException::endOfFile},
                      BadCase{"UnknownClass", NewClass("CNoSuch", 1), CArchiveException::badClass},
                      BadCase{"WrongSchema", NewClass("CArchiveSample", 2), CArchiveException::badSchema},
                      BadCase{"NotRequestedClass", NewClass("CFrameWnd", 0xFFFF), CArchiveException::badClass},
                      BadCase{"ClassIndexNeverSeen", Bytes({0x05, 0x80}), CArchiveException::badIndex},
                      BadCase{"ObjectIndexNeverSeen", Bytes({0x09, 0x00}), CArchiveException::badIndex},
                      BadCase{"TruncatedObject",
                              [] {
                                auto b = NewClass("CArchiveSample", 1);
                                // One byte of the four that value needs.
                                b.push_back(1);
                                return b;
                              }(),
                              CArchiveException::endOfFile},
                      BadCase{"StringLongerThanTheFile",
                              [] {
                                auto b = NewClass("CArchiveSample", 1);
                                // Four bytes give value 1, then FF and FF FF widen the string's
                                // length to a DWORD, 0x7FFFFFFF, with no characters behind it.
                                auto tail = Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
                                b.insert(b.end(), tail.begin(), tail.end());
                                return b;
                              }(),
                              CArchiveException::endOfFile}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveTest, RefusesToStoreAClassThatIsNotSerial) {
  CNotSerial n;
  EXPECT_THROW(Stored([&](CArchive& a) { a << &n; }), CArchiveException);
}

// ---- message maps, reflection and command updates ----
std::vector<std::string> g_log;

class CReflectingButton : public CWnd {
 public:
  BOOL pass_on = FALSE;
  // The return value of an _EX reflection handler decides the routing: TRUE ends it at the child,
  // FALSE sends the notification on to the parent's map.
  BOOL OnClicked() {
    g_log.push_back("child");
    return !pass_on;
  }
  void OnTabClick(NMHDR*, LRESULT* r) {
    g_log.push_back("tab reflect");
    *r = 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectingButton, CWnd)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
  ON_NOTIFY_REFLECT(NM_CLICK, OnTabClick)
END_MESSAGE_MAP()

class CHostFrame : public CFrameWnd {
 public:
  BOOL can_save = FALSE;
  int created = 0;
  int OnCreate(LPCREATESTRUCT cs) {
    ++created;
    return CFrameWnd::OnCreate(cs);
  }
  void OnButton() { g_log.push_back("parent"); }
  void OnSave() { g_log.push_back("save"); }
  void OnOpen() { g_log.push_back("open"); }
  // Asked both when a menu or tool bar refreshes its items and before a WM_COMMAND is run, so
  // can_save also guards OnSave.
  void OnUpdateSave(CCmdUI* ui) { ui->Enable(can_save); }
  void OnTabClickParent(NMHDR*, LRESULT*) { g_log.push_back("tab parent"); }
  DECLARE_MESSAGE_MAP()
};
// 57603 has an update handler and 57601 has none, so the latter is enabled because its command
// handler exists. 7 and 8 are the ids of the button and the tab control that the reflection test
// creates.
BEGIN_MESSAGE_MAP(CHostFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_BN_CLICKED(7, OnButton)
  ON_COMMAND(57603, OnSave)
  ON_COMMAND(57601, OnOpen)
  ON_UPDATE_COMMAND_UI(57603, OnUpdateSave)
  ON_NOTIFY(NM_CLICK, 8, OnTabClickParent)
END_MESSAGE_MAP()

class MfcFixture : public ::testing::Test {
 protected:
  // The outer size of 608 by 426 leaves a client area of 600 by 400, on which the layout tests
  // base their numbers.
  void SetUp() override {
    g_log.clear();
    ASSERT_TRUE(frame_.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 608, 426)));
  }
  void TearDown() override {
    frame_.DestroyWindow();
    parvane::gui::PumpMessages();
  }
  CHostFrame frame_;
};

TEST_F(MfcFixture, MessagesReachTheMapOfTheMostDerivedClass) {
  EXPECT_EQ(frame_.created, 1);  // WM_CREATE came through the map during creation
  EXPECT_EQ(CWnd::FromHandlePermanent(frame_.m_hWnd), &frame_);
  CWnd* foreign = CWnd::FromHandle(GetDesktopWindow());
  // A window that no CWnd object is attached to gives null here rather than a temporary wrapper.
  EXPECT_EQ(foreign, nullptr);
}

TEST_F(MfcFixture, ChildNotificationsAreReflectedFirst) {
  CReflectingButton button;
  ASSERT_TRUE(button.CreateEx(0, WC_BUTTON, "Go", WS_CHILD | WS_VISIBLE, CRect(10, 10, 80, 30), &frame_, 7));
  parvane::gui::ClickAt(button.m_hWnd, {5, 5});
  EXPECT_EQ(g_log, (std::vector<std::string>{"child"}));  // handled by the button itself
  g_log.clear();
  button.pass_on = TRUE;
  parvane::gui::ClickAt(button.m_hWnd, {5, 5});
  EXPECT_EQ(g_log, (std::vector<std::string>{"child", "parent"}));

  CReflectingButton tab;
  ASSERT_TRUE(tab.CreateEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, CRect(100, 10, 300, 60), &frame_, 8));
  g_log.clear();
  parvane::gui::ClickAt(tab.m_hWnd, {150, 40});
  EXPECT_EQ(g_log, (std::vector<std::string>{"tab reflect"}));  // ON_NOTIFY_REFLECT keeps it from the parent
}

TEST_F(MfcFixture, UpdateHandlersEnableMenuItemsAndGuardCommands) {
  HMENU bar = LoadMenuText(
      "POPUP \"&File\"\n MENUITEM \"&Open\", 57601\n MENUITEM \"&Save\", 57603\n MENUITEM \"Nobody\", 40000\nEND\n");
  ::SetMenu(frame_.m_hWnd, bar);
  EXPECT_FALSE(parvane::gui::ChooseMenuCommand(frame_.m_hWnd, 57603));  // disabled by its update handler
  EXPECT_TRUE(GetMenuState(bar, 40000, MF_BYCOMMAND) & MF_GRAYED);     // nothing handles it
  EXPECT_TRUE(parvane::gui::ChooseMenuCommand(frame_.m_hWnd, 57601));
  frame_.can_save = TRUE;
  EXPECT_TRUE(parvane::gui::ChooseMenuCommand(frame_.m_hWnd, 57603));
  parvane::gui::PumpMessages();
  EXPECT_EQ(g_log, (std::vector<std::string>{"open", "save"}));
  // A command sent while disabled (an accelerator, say) does not run.
  frame_.can_save = FALSE;
  // The high word 1 is what an accelerator's WM_COMMAND carries. The log stays at its two entries
  // because the update handler is asked before OnSave.
  frame_.SendMessage(WM_COMMAND, MAKEWPARAM(57603, 1), 0);
  EXPECT_EQ(g_log.size(), 2u);
}

// A bar of a fixed size, for layout arithmetic.
class CBlockBar : public CControlBar {
 public:
  BOOL Create(CWnd* parent, DWORD style, UINT id, CSize size) {
    m_sizeDefault = size;
    m_dwStyle = style & CBRS_ALL;
    return CreateEx(0, nullptr, "Block", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
  }
  CSize CalcFixedLayout(BOOL, BOOL) override { return m_sizeDefault; }
};

// A bar aligned straight in the frame takes its strip off that side of what
// is left, its full length when the layout stretches, and the view the rest.
struct SideCase {
  const char* name;
  DWORD style;
  BOOL stretch;
  CRect bar, view;
};
class BarSides : public MfcFixture, public ::testing::WithParamInterface<SideCase> {};
TEST_P(BarSides, TakeTheirStripOffTheirSide) {
  const SideCase& c = GetParam();
  CWnd view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame_, AFX_IDW_PANE_FIRST));
  CBlockBar bar;
  ASSERT_TRUE(bar.Create(&frame_, c.style, 0xE820, CSize(50, 30)));
  RECT left{};
  // The id range 0 to 0xFFFF takes in the bar and the view; the child with AFX_IDW_PANE_FIRST gets
  // what the bars leave over.
  RepositionBars(&frame_, 0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &left, nullptr, c.stretch);
  EXPECT_EQ(CRect(left), c.view);  // asked first: nothing moves
  RepositionBars(&frame_, 0, 0xFFFF, AFX_IDW_PANE_FIRST, reposDefault, nullptr, nullptr, c.stretch);
  auto in_frame = [&](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    frame_.ScreenToClient(&r);
    return r;
  };
  EXPECT_EQ(in_frame(bar), c.bar);
  EXPECT_EQ(in_frame(view), c.view);
}
// The bar is 50 by 30 in a client area of 600 by 400. At the bottom it takes 400 - 30 = 370 to
// 400, at the right 600 - 50 = 550 to 600. Unstretched it keeps its own length, yet the view still
// loses the whole strip.
INSTANTIATE_TEST_SUITE_P(
    Sides, BarSides,
    ::testing::Values(SideCase{"Top", CBRS_TOP, TRUE, {0, 0, 600, 30}, {0, 30, 600, 400}},
                      SideCase{"TopUnstretched", CBRS_TOP, FALSE, {0, 0, 50, 30}, {0, 30, 600, 400}},
                      SideCase{"Bottom", CBRS_BOTTOM, TRUE, {0, 370, 600, 400}, {0, 0, 600, 370}},
                      SideCase{"Left", CBRS_LEFT, TRUE, {0, 0, 50, 400}, {50, 0, 600, 400}},
                      SideCase{"LeftUnstretched", CBRS_LEFT, FALSE, {0, 0, 50, 30}, {50, 0, 600, 400}},
                      SideCase{"Right", CBRS_RIGHT, TRUE, {550, 0, 600, 400}, {0, 0, 550, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MfcFixture, BarsDockOnFourSidesFloatAndDockBack) {
  CWnd view;
  ASSERT_TRUE(view.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame_, AFX_IDW_PANE_FIRST));
  // Comes before the loop, because this makes the dock bars that DockControlBar puts the bars
  // into.
  frame_.EnableDocking(CBRS_ALIGN_ANY);
  CBlockBar top1, top2, bottom, left1, left2, right, floater;
  struct Spec {
    CBlockBar* bar;
    UINT side;
    CSize size;
    UINT id;
  } specs[] = {{&top1, AFX_IDW_DOCKBAR_TOP, {200, 30}, 0xE810}, {&top2, AFX_IDW_DOCKBAR_TOP, {150, 20}, 0xE811},
               {&bottom, AFX_IDW_DOCKBAR_BOTTOM, {100, 25}, 0xE812}, {&left1, AFX_IDW_DOCKBAR_LEFT, {40, 100}, 0xE813},
               {&left2, AFX_IDW_DOCKBAR_LEFT, {30, 80}, 0xE814}, {&right, AFX_IDW_DOCKBAR_RIGHT, {50, 60}, 0xE815},
               {&floater, AFX_IDW_DOCKBAR_TOP, {120, 40}, 0xE816}};
  // The order matters: a bar docked without a rectangle gets a row or column of its own after
  // those already there, which makes floater the third row at the top.
  for (auto& s : specs) {
    ASSERT_TRUE(s.bar->Create(&frame_, WS_CHILD | WS_VISIBLE | CBRS_TOP, s.id, s.size));
    s.bar->EnableDocking(CBRS_ALIGN_ANY);
    frame_.DockControlBar(s.bar, s.side);
  }
  CRect client;
  frame_.GetClientRect(&client);
  ASSERT_EQ(client, CRect(0, 0, 600, 400));
  auto rect_in_frame = [&](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    frame_.ScreenToClient(&r);
    return r;
  };
  // Top: three rows (30, 20, 40); bottom 25; left two columns (40, 30); right 50.
  EXPECT_EQ(rect_in_frame(view), CRect(70, 90, 550, 375));
  // The top bars take their rows over the full width first, so the left columns begin at 30 + 20 +
  // 40 = 90. top2 lies under the 30 high first row, from 30 to 50; left2 lies right of the 40 wide
  // left1, from 40 to 70, and ends at 90 + 80 = 170.
  EXPECT_EQ(rect_in_frame(top2), CRect(0, 30, 150, 50));
  EXPECT_EQ(rect_in_frame(left2), CRect(40, 90, 70, 170));
  EXPECT_EQ(rect_in_frame(right), CRect(550, 90, 600, 150));
  EXPECT_TRUE(top1.GetBarStyle() & CBRS_ALIGN_TOP);
  EXPECT_TRUE(left1.GetBarStyle() & CBRS_ALIGN_LEFT);
  // Query mode tells where the view would go without moving anything.
  CRect query;
  RepositionBars(&frame_, 0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &query);
  EXPECT_EQ(query, CRect(70, 90, 550, 375));

  frame_.FloatControlBar(&floater, CPoint(250, 250));
  EXPECT_TRUE(floater.IsFloating());
  CFrameWnd* mini = floater.GetParentFrame();
  ASSERT_TRUE(mini && mini != &frame_);
  EXPECT_TRUE(mini->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)));
  CRect mr;
  mini->GetClientRect(&mr);
  EXPECT_EQ(mr.Size(), CSize(120, 40));  // the mini frame holds the bar's size
  EXPECT_EQ(rect_in_frame(view), CRect(70, 50, 550, 375));  // the top lost a row
  EXPECT_EQ(floater.GetDockingFrame(), &frame_);
  // Kept as a handle, because docking the bar back ends the mini frame and the pointer mini must
  // not be used after that.
  HWND mini_hwnd = mini->m_hWnd;
  frame_.DockControlBar(&floater, AFX_IDW_DOCKBAR_RIGHT);
  EXPECT_FALSE(IsWindow(mini_hwnd));  // the empty mini frame is gone
  EXPECT_FALSE(floater.IsFloating());
  EXPECT_EQ(rect_in_frame(view), CRect(70, 50, 430, 375));  // right: 50 + 120 wide columns
  // The last FALSE asks for the new layout at once rather than delayed, so the view can be
  // measured on the next line: 430 + 50 = 480.
  frame_.ShowControlBar(&right, FALSE, FALSE);
  EXPECT_EQ(rect_in_frame(view), CRect(70, 50, 480, 375));
}

TEST_F(MfcFixture, ToolBarButtonsCommandTheFrameAndStatusPanesHoldText) {
  CToolBar tb;
  ASSERT_TRUE(tb.Create(&frame_, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  const UINT ids[] = {57601, ID_SEPARATOR, 57603};
  tb.SetButtons(ids, 3);
  tb.SetSizes(CSize(23, 23), CSize(17, 17));
  CStatusBar sb;
  ASSERT_TRUE(sb.Create(&frame_));
  const UINT panes[] = {ID_SEPARATOR, 1, 2, 3};
  sb.SetIndicators(panes, 4);
  sb.SetPaneInfo(1, 1, SBPS_NORMAL, 30);
  sb.SetPaneInfo(3, 3, SBPS_NORMAL, 60);
  sb.SetPaneText(3, "9:05 AM");
  frame_.RecalcLayout();
  CRect r;
  tb.GetWindowRect(&r);
  EXPECT_EQ(r.Height(), 23 + 3 + 3 + 1);  // borders, and the line under a top bar
  tb.GetItemRect(2, &r);
  EXPECT_EQ(r.Width(), 23);
  // Border 4, first button 23, separator 8: the save button starts at 35.
  EXPECT_EQ(r.left, 4 + 23 + 8);
  parvane::gui::ClickAt(tb.m_hWnd, {r.left + 5, r.top + 5});
  // Sent by hand, since the test has no message loop going idle to send it.
  frame_.SendMessage(WM_IDLEUPDATECMDUI);
  EXPECT_TRUE(tb.GetButtonStyle(2) & TBBS_DISABLED);  // save is disabled
  EXPECT_TRUE(g_log.empty());  // the click came before the update, but save's guard holds
  tb.GetItemRect(0, &r);
  parvane::gui::ClickAt(tb.m_hWnd, {r.left + 5, r.top + 5});
  EXPECT_EQ(g_log, (std::vector<std::string>{"open"}));
  EXPECT_EQ(sb.GetPaneText(3), "9:05 AM");
  CRect p1, p3;
  sb.GetItemRect(1, &p1);
  sb.GetItemRect(3, &p3);
  // A pane is 4 wider than the width set for it: 30 gives 34, and 60 gives 64 below.
  EXPECT_EQ(p1.Width(), 34);
  EXPECT_EQ(p3.Width(), 64);
  CRect sbr;
  sb.GetClientRect(&sbr);
  EXPECT_EQ(p3.right, sbr.right - 2);  // the stretching pane 0 takes the rest
  parvane::gui::Raster shot;
  // The picture is taken after the command update and the pane text, so both are part of what is
  // compared.
  ASSERT_TRUE(parvane::gui::CaptureWindow(frame_.m_hWnd, &shot));
  parvane::gui::testkit::ExpectGolden(shot, std::string(MFC_TEST_DIR) + "/golden", "frame_with_bars");
}

}  // namespace
