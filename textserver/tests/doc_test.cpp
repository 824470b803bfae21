// A container embedding the document in process: items, updates, edits,
// fonts, tab stops, word wrap, files.
#include <gtest/gtest.h>

#include "platform/gui/testkit/golden.h"

#include <sys/stat.h>
#include <cstring>
#include "platform/base/clock.h"
#include "platform/base/msgbox.h"
#include "platform/gui/common.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"
#include "platform/gui/window.h"
#include "textserver/pad.h"
#include "textserver/tests/home.h"

using textcomp::CEmbeddedItem;
using textcomp::CPadDoc;

namespace {

// Stands in for the embedding application: it records the item name passed with each notification,
// in order. Tests read the list two ways, by its size to count updates and by its entries to see
// which item sent them. The embedded item reports an empty name and a link reports its range, such
// as "0 4".
struct Container : textcomp::ItemSite {
  std::vector<std::string> changes;
  void OnDataChange(const std::string& name) override { changes.push_back(name); }
};

// Gives a test a created document with a visible frame, a container listening on the embedded
// item, a clock that moves only when told to, and an empty message box log. Tests act through
// window messages and then compare three things: the view, the program-wide settings and the
// notifications received.
class DocTest : public HomeTest {
 protected:
  // The base call comes first because it points the profile at an empty directory and resets the
  // settings; loading them earlier would read another home. The clock is installed before the
  // document exists, so that its update timer runs on manual time. Clearing the log last keeps
  // messages from the setup out of the counts.
  void SetUp() override {
    HomeTest::SetUp();
    parvane::SetClock(&clock_);
    textcomp::ProgramSettings().Load();
    ASSERT_TRUE(doc_.Create());
    ShowWindow(doc_.View()->Frame(), SW_SHOW);
    item_ = doc_.GetEmbeddedItem();
    item_->site = &container_;
    parvane::ClearMessageBoxLog();
  }
  // The clock is uninstalled before the base class removes the home directory. The document is a
  // member, so it is destroyed after this returns, together with the fixture.
  void TearDown() override {
    parvane::SetClock(nullptr);
    HomeTest::TearDown();
  }
  // Loads the characters as a document without any stored header, then forgets the notifications
  // received so far, so that a test counts just what follows the call.
  void SetText(const std::string& t) { doc_.Load({t.begin(), t.end()}); container_.changes.clear(); }
  // The result includes the terminating zero byte that the item renders, which is why expected
  // values append '\0'.
  std::string CfText(CEmbeddedItem* item) {
    std::vector<unsigned char> out;
    EXPECT_TRUE(item->RenderText(&out));
    return std::string(out.begin(), out.end());
  }
  // Reads the text back as another program would. "(none)" means that no clipboard data could be
  // attached, which differs from empty text, and the terminating zero is kept in the result.
  static std::string Clipboard() {
    COleDataObject data;
    if (!data.AttachClipboard()) return "(none)";
    std::vector<unsigned char> b = data.GetBytes(CF_TEXT);
    return std::string(b.begin(), b.end());
  }
  parvane::ManualClock clock_{1000, 1767225600};
  CPadDoc doc_;
  CEmbeddedItem* item_ = nullptr;
  Container container_;
};

// Typing is gathered into one notification. When the first check runs, 'a' is 150 ms old and 'c'
// is 50 ms old, both under 200, so the container has heard nothing although the document already
// counts as modified. Another 200 ms brings a single update, and the container then finds the
// whole "abc" in it.
TEST_F(DocTest, TypingWithin200msUpdatesTheContainerOnce) {
  SetFocus(doc_.View()->Edit());
  for (char c : std::string("abc")) {
    parvane::gui::TypeText(std::string(1, c));
    parvane::gui::PumpMessages();
    clock_.Advance(50);
    parvane::gui::PumpMessages();
  }
  EXPECT_TRUE(container_.changes.empty());
  EXPECT_TRUE(doc_.IsModified());
  clock_.Advance(200);
  parvane::gui::PumpMessages();
  EXPECT_EQ(container_.changes.size(), 1u);
  EXPECT_EQ(CfText(item_), std::string("abc") + '\0');
  clock_.Advance(1000);
  parvane::gui::PumpMessages();
  EXPECT_EQ(container_.changes.size(), 1u);  // the timer stopped
}

TEST_F(DocTest, WithoutATimerEveryEditUpdatesAtOnce) {
  SetFocus(doc_.View()->Edit());
  // Makes the next two timer requests fail, one for each character typed. The document then has
  // nothing to wait for and must notify directly, so two changes arrive although the clock never
  // advances.
  parvane::gui::FailNextTimers(2);
  parvane::gui::TypeText("xy");
  parvane::gui::PumpMessages();
  EXPECT_EQ(container_.changes.size(), 2u);
}

// The terminator is rendered even without text, so a reader gets a valid empty string of size 1
// and not an empty buffer.
TEST_F(DocTest, AnEmptyDocumentRendersOneZeroByte) {
  EXPECT_EQ(CfText(item_), std::string(1, '\0'));
}

// A link's name and the text it must render, without the terminating zero.
struct LinkCase {
  const char* name;
  std::string text;
};
class LinkItems : public DocTest, public ::testing::WithParamInterface<LinkCase> {};
// A link's name is its range: a start and an end position, the end not included. "5 12" covers
// positions 5 to 11, the seven characters "56789ab". Asking again for the same name must return
// the same item, since a container's site hangs on that object.
TEST_P(LinkItems, RenderTheirRange) {
  SetText("0123456789abcdefghij");
  CEmbeddedItem* link = doc_.GetLinkItem(GetParam().name);
  EXPECT_EQ(link->GetItemName(), GetParam().name);
  EXPECT_EQ(CfText(link), GetParam().text + '\0');
  EXPECT_EQ(doc_.GetLinkItem(GetParam().name), link);  // found again by name
}
// A missing end or an end of -1 runs to the end of the text, and a name that holds no numbers
// means the whole text. An end before the start and a negative start both give an empty range,
// while an end past the text is cut back, so "15 900" yields the last five of the 20 characters.
INSTANTIATE_TEST_SUITE_P(Names, LinkItems,
                         ::testing::Values(LinkCase{"5 12", "56789ab"}, LinkCase{"7", "789abcdefghij"},
                                           LinkCase{"", "0123456789abcdefghij"},
                                           LinkCase{"0 -1", "0123456789abcdefghij"},
                                           LinkCase{"12 5", ""}, LinkCase{"-3 4", ""},
                                           LinkCase{"15 900", "fghij"}, LinkCase{"x y", "0123456789abcdefghij"}));

// The two items have separate sites, so the lists show that one command notified both, once each
// and under their own names.
TEST_F(DocTest, UpdatesReachEveryItem) {
  SetText("some text");
  CEmbeddedItem* link = doc_.GetLinkItem("0 4");
  Container other;
  link->site = &other;
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::kUpdateAllCommand, 0);
  EXPECT_EQ(container_.changes, std::vector<std::string>{""});
  EXPECT_EQ(other.changes, std::vector<std::string>{"0 4"});
}

// Selecting 0 to 11 covers the full 11 characters, so the copy offers the embedded item itself.
// The part from 6 to 11 becomes a link item named "6 11".
TEST_F(DocTest, CopyLinksTheWholeTextOrTheSelectedRange) {
  SetText("hello world");
  HWND edit = doc_.View()->Edit();
  SendMessage(edit, EM_SETSEL, 0, 11);
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_EDIT_COPY, 0);
  EXPECT_EQ(doc_.clipboard_item, item_);
  EXPECT_EQ(Clipboard(), std::string("hello world") + '\0');
  SendMessage(edit, EM_SETSEL, 6, 11);
  // After the cut the text is just "hello ", so positions 6 to 11 are gone. The clipboard must
  // still give "world", which means that its data cannot be taken from the range after the
  // removal.
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_EDIT_CUT, 0);
  ASSERT_NE(doc_.clipboard_item, item_);
  EXPECT_EQ(doc_.clipboard_item->GetItemName(), "6 11");
  EXPECT_EQ(Clipboard(), std::string("world") + '\0');
  EXPECT_EQ(doc_.View()->GetText(), "hello ");
}

// The inner block destroys the document before the clipboard is read, so a copy that still needed
// the live document to render its text would fail here.
TEST_F(DocTest, CopiedTextOutlivesItsDocument) {
  {
    CPadDoc other;
    ASSERT_TRUE(other.Create());
    std::string t = "short lived";
    other.Load({t.begin(), t.end()});
    SendMessage(other.View()->Edit(), EM_SETSEL, 0, 5);
    SendMessage(other.View()->Frame(), WM_COMMAND, textcomp::ID_EDIT_COPY, 0);
  }
  EXPECT_EQ(Clipboard(), std::string("short") + '\0');
}

TEST_F(DocTest, StoringAndLoadingKeepTextFontAndExtent) {
  LOGFONT f = textcomp::DefaultFont();
  f.lfHeight = 24;
  std::strcpy(f.lfFaceName, "Courier New");
  ASSERT_TRUE(doc_.View()->SetDisplayFont(f));
  SetText("line one\r\nline two");
  // The extent is in hundredths of a millimetre, 2540 to the inch. The edit control of the loading
  // document must come out at 5080 x 96 / 2540 = 192 by 2540 x 96 / 2540 = 96 pixels.
  item_->m_extent = {5080, 2540};
  std::vector<unsigned char> bytes = doc_.Store();
  // SetText emptied the list, so this one notification came with storing the document.
  EXPECT_EQ(container_.changes.size(), 1u);
  CPadDoc other;
  ASSERT_TRUE(other.Create());
  ASSERT_TRUE(other.Load(bytes));
  EXPECT_EQ(other.View()->GetText(), "line one\r\nline two");
  EXPECT_EQ(other.View()->DisplayFont().lfHeight, 24);
  EXPECT_STREQ(textcomp::ProgramSettings().display_font.lfFaceName, "Courier New");
  EXPECT_EQ(other.GetEmbeddedItem()->m_extent.cx, 5080);
  RECT rc{};
  GetClientRect(other.View()->Edit(), &rc);
  EXPECT_EQ(rc.right, 192);  // two inches at 96 per inch
  EXPECT_EQ(rc.bottom, 96);
}

// A refused load must be free of side effects: the caller gets a reason, the old text stays, and
// the container is not told of a change that did not happen.
TEST_F(DocTest, ADamagedStreamChangesNothing) {
  SetText("kept");
  std::vector<unsigned char> bad = Bytes(Fixture("short_text.bin"));
  std::string why;
  EXPECT_FALSE(doc_.Load(bad, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(doc_.View()->GetText(), "kept");
  EXPECT_TRUE(container_.changes.empty());
}

TEST_F(DocTest, ADamagedFileIsRefusedWithAMessageAndLeftAsItWas) {
  std::string path = home_ + "/bad.txt";
  // The damaged bytes are copied into the test's own home, so the fixture itself is never opened
  // by the document. The braces around the stream close it, and so flush the file, before OpenFile
  // reads it.
  std::string bytes = ReadAll(Fixture("long_face.bin"));
  { std::ofstream(path, std::ios::binary) << bytes; }
  SetText("kept");
  EXPECT_FALSE(doc_.OpenFile(path));
  ASSERT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_NE(parvane::MessageBoxLog()[0].text.find("not a valid text document"), std::string::npos);
  EXPECT_EQ(ReadAll(path), bytes);
  EXPECT_EQ(doc_.View()->GetText(), "kept");
}

// A file without the stored header opens as bare text. Saving writes it back in the stored form,
// so the five bytes of "Hello" grow to 55.
TEST_F(DocTest, PlainTextFilesOpenAndSaveInTheStoredForm) {
  std::string path = home_ + "/plain.txt";
  { std::ofstream(path, std::ios::binary) << "Hello"; }
  ASSERT_TRUE(doc_.OpenFile(path));
  EXPECT_EQ(doc_.View()->GetText(), "Hello");
  EXPECT_EQ(doc_.title, "plain.txt");
  ASSERT_TRUE(doc_.SaveFile(path));
  std::string saved = ReadAll(path);
  // The length is passed explicitly because the third byte is zero; built from the literal alone,
  // the string would end after two bytes.
  EXPECT_EQ(saved.substr(0, 4), std::string("\x17\x14\x00\x01", 4));
  EXPECT_EQ(saved.size(), 4u + 28 + 1 + 5 + 4 + 5 + 8);
  // Saving where the file cannot be written keeps the old one.
  std::string dir = home_ + "/ro";
  // Mode 0500 lets the owner list and enter the directory but not create files in it. It stays
  // empty, so the teardown can still remove it.
  mkdir(dir.c_str(), 0500);
  std::string inside = dir + "/x.txt";
  if (access(dir.c_str(), W_OK) != 0) {  // not when running as a user who may write anyway
    EXPECT_FALSE(doc_.SaveFile(inside));
    // A failed save must not move the document to the new name; its path is still that of the last
    // save that worked.
    EXPECT_EQ(doc_.path, path);
  }
}

// Switching word wrap replaces the edit control, as the dead first handle shows. Whatever lived in
// the old control has to be carried over by hand: text, font, tab stops, focus and control id. The
// setting is also stored program-wide, and the container gets one notification for the switch.
TEST_F(DocTest, ToggingWordWrapTwiceKeepsTextFontAndTabStops) {
  SetText("a\tb c d e f g h i j k l m n o p q r s t u v w x y z");
  textcomp::CPadView* view = doc_.View();
  view->SetTabStop(16);
  // The font is compared by handle, so the new control must use the same font object and not an
  // equal copy.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(view->Edit(), WM_GETFONT, 0, 0));
  HWND first = view->Edit();
  SetFocus(first);
  EXPECT_FALSE(view->WordWrap());
  SendMessage(view->Frame(), WM_COMMAND, textcomp::ID_WORD_WRAP, 0);
  EXPECT_TRUE(view->WordWrap());
  EXPECT_TRUE(textcomp::ProgramSettings().word_wrap);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetFocus(), view->Edit());
  EXPECT_FALSE(GetWindowLong(view->Edit(), GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(container_.changes.size(), 1u);
  SendMessage(view->Frame(), WM_COMMAND, textcomp::ID_WORD_WRAP, 0);
  EXPECT_FALSE(view->WordWrap());
  EXPECT_EQ(view->GetText(), "a\tb c d e f g h i j k l m n o p q r s t u v w x y z");
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(view->Edit(), WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(view->TabStop(), 16);
  EXPECT_EQ(GetDlgCtrlID(view->Edit()), 0xE900);
  // Asking for the state it has changes nothing.
  HWND now = view->Edit();
  // Wrapping is already off, so the control must not be rebuilt; an unchanged window handle proves
  // it.
  view->SetWordWrap(false);
  EXPECT_EQ(view->Edit(), now);
}

TEST_F(DocTest, TheMenuChecksWordWrapAndThePrinterFontChoice) {
  HWND frame = doc_.View()->Frame();
  HMENU menu = GetMenu(frame);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(parvane::gui::ChooseMenuCommand(frame, textcomp::ID_WORD_WRAP));
  parvane::gui::PumpMessages();
  EXPECT_TRUE(doc_.View()->WordWrap());
  ASSERT_TRUE(parvane::gui::ChooseMenuCommand(frame, textcomp::ID_MIRROR_DISPLAY_FONT));
  parvane::gui::PumpMessages();
  // Check marks are brought up to date when a popup is about to open. No popup is opened here, so
  // the test sends that message itself, with the popup's handle and its position in the menu bar,
  // before it reads the states.
  SendMessage(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 1)), 1);
  SendMessage(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 2)), 2);
  EXPECT_TRUE(GetMenuState(menu, textcomp::ID_WORD_WRAP, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(menu, textcomp::ID_MIRROR_DISPLAY_FONT, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(menu, textcomp::ID_SET_PRINTER_FONT, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(DocTest, SetFontTakesTheChosenFontAndUpdates) {
  LOGFONT chosen = textcomp::DefaultFont();
  chosen.lfHeight = 30;
  chosen.lfWeight = 700;
  // The two entries answer two font dialogs in turn: the first returns the chosen font, the second
  // is dismissed. The notification count therefore stays at 1 after the second command.
  parvane::gui::ScriptFontDialogs({chosen, std::nullopt});
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_SET_FONT, 0);
  EXPECT_EQ(doc_.View()->DisplayFont().lfHeight, 30);
  EXPECT_EQ(textcomp::ProgramSettings().display_font.lfWeight, 700);
  EXPECT_EQ(container_.changes.size(), 1u);
  EXPECT_TRUE(doc_.IsModified());
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_SET_FONT, 0);  // cancelled
  EXPECT_EQ(container_.changes.size(), 1u);
}

// The dialog's height is in screen pixels, while the setting holds printer units, so a font keeps
// its physical size at 96 and 150 dots per inch. Mirroring the display font drops the printer font
// again and resets the stored height to 0. Each of the two commands notifies the container once.
TEST_F(DocTest, PrinterFontsAreScaledAndMirroredBack) {
  LOGFONT chosen = textcomp::DefaultFont();
  chosen.lfHeight = 32;  // screen pixels
  parvane::gui::ScriptFontDialogs({chosen});
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_SET_PRINTER_FONT, 0);
  ASSERT_TRUE(doc_.View()->HasPrinterFont());
  EXPECT_EQ(textcomp::ProgramSettings().printer_font.lfHeight, 50);  // 32 x 150 / 96
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_MIRROR_DISPLAY_FONT, 0);
  EXPECT_FALSE(doc_.View()->HasPrinterFont());
  EXPECT_EQ(textcomp::ProgramSettings().printer_font.lfHeight, 0);
  EXPECT_EQ(container_.changes.size(), 2u);
}

TEST_F(DocTest, NoPrinterIsReportedAndChangesNothing) {
  LOGFONT before = textcomp::ProgramSettings().printer_font;
  parvane::gui::SetPrinterAvailable(false);
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_SET_PRINTER_FONT, 0);
  // The printer is switched back on before the first assertion, because a failing ASSERT leaves
  // the test at once and would keep it off for later tests.
  parvane::gui::SetPrinterAvailable(true);
  ASSERT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_EQ(parvane::MessageBoxLog()[0].text, "Cannot get printer device defaults.");
  EXPECT_TRUE(textcomp::SameFont(textcomp::ProgramSettings().printer_font, before));
}

// A single command uses up the three scripts: 17 and 0 lie outside the range and bring a message
// each, then 4 is accepted. The dialog counts characters, while the view and the settings hold
// quarters of the average character width, so 4 is kept as 4 x 4 = 16. The refused values cause no
// notification.
TEST_F(DocTest, TabStopsComeFromTheDialogWithinOneToSixteen) {
  using parvane::gui::ClickItem;
  using parvane::gui::TypeInto;
  std::string shown;
  parvane::gui::ScriptDialogs({[&](HWND d) {
                                 char v[16];
                                 GetDlgItemText(d, 1004, v, sizeof v);
                                 shown = v;
                                 TypeInto(d, 1004, "17");
                                 ClickItem(d, IDOK);
                               },
                               [](HWND d) {
                                 TypeInto(d, 1004, "0");
                                 ClickItem(d, IDOK);
                               },
                               [](HWND d) {
                                 TypeInto(d, 1004, "4");
                                 ClickItem(d, IDOK);
                               }});
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_SET_TABSTOPS, 0);
  EXPECT_EQ(shown, "8");
  EXPECT_EQ(parvane::MessageBoxLog().size(), 2u);  // 17 and 0 refused
  EXPECT_EQ(doc_.View()->TabStop(), 16);
  EXPECT_EQ(textcomp::ProgramSettings().tab_stop, 16);
  EXPECT_EQ(container_.changes.size(), 1u);
}

TEST_F(DocTest, PageSetupEditsTheTemplatesAndTimeChoices) {
  parvane::gui::ScriptDialogs({[](HWND d) {
    parvane::gui::TypeInto(d, 1002, "%d/%m/%Y &f");
    parvane::gui::ClickItem(d, 1007);
    parvane::gui::ClickItem(d, IDOK);
  }});
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_PAGE_SETUP, 0);
  // A reference into the live settings, so the last check sees whatever the second dialog did to
  // them. No script is left for that dialog, so it ends without an answer and the header must keep
  // its new text.
  const textcomp::PageSetup& p = textcomp::ProgramSettings().page;
  EXPECT_EQ(p.header, "%d/%m/%Y &f");
  EXPECT_EQ(p.footer, "Page: &p");
  EXPECT_EQ(p.header_time, 0);
  EXPECT_EQ(p.footer_time, 1);
  SendMessage(doc_.View()->Frame(), WM_COMMAND, textcomp::ID_PAGE_SETUP, 0);  // cancelled
  EXPECT_EQ(p.header, "%d/%m/%Y &f");
}

// The texts, the button's size and its picture are taken inside the script because the dialog's
// controls are gone once OK closes it.
TEST_F(DocTest, TheAboutBoxShowsMemoryDiskAndTheLargeIcon) {
  std::string memory, disk;
  RECT button{};
  parvane::gui::Raster shot;
  parvane::gui::ScriptDialogs({[&](HWND d) {
    char v[64];
    GetDlgItemText(d, 101, v, sizeof v);
    memory = v;
    GetDlgItemText(d, 107, v, sizeof v);
    disk = v;
    GetClientRect(GetDlgItem(d, 1008), &button);
    parvane::gui::CaptureWindow(GetDlgItem(d, 1008), &shot);
    parvane::gui::ClickItem(d, IDOK);
  }});
  SendMessage(doc_.View()->Frame(), WM_COMMAND, 57664, 0);
  ASSERT_FALSE(parvane::gui::ShownDialogs().empty());
  EXPECT_EQ(parvane::gui::ShownDialogs().back().caption, "About Text Component");
  EXPECT_NE(memory.find(" KB"), std::string::npos);
  EXPECT_NE(disk.find(" KB Free"), std::string::npos);
  EXPECT_EQ(button.right, 2 * GetSystemMetrics(SM_CXICON) + 8);
  EXPECT_EQ(button.bottom, 2 * GetSystemMetrics(SM_CYICON) + 8);
  // The button must have its full width in the picture before single pixels are looked up; the
  // shadow is sampled two columns from the right edge, halfway down.
  ASSERT_EQ(shot.width, button.right);
  // The frame's corner is black, the shadow strip dark grey.
  EXPECT_EQ(parvane::gui::ColorOf(shot.At(0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(parvane::gui::ColorOf(shot.At(shot.width - 2, shot.height / 2)), RGB(64, 64, 64));
  // The program's icon 1 at twice its size.
  parvane::gui::testkit::ExpectGolden(shot, std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/pages", "about_icon");
}

// Empty text still takes the height of one line, so an empty object keeps a visible size. Asking
// for the extent also stores the result in the item, as the last check shows.
TEST_F(DocTest, TheExtentIsTheLaidOutText) {
  SetText("");
  SIZE empty{};
  ASSERT_TRUE(item_->OnGetExtent(&empty));
  EXPECT_GT(empty.cy, 0);  // one line of the font
  SetText("one\r\ntwo\r\nthree");
  SIZE three{};
  ASSERT_TRUE(item_->OnGetExtent(&three));
  EXPECT_GT(three.cx, 0);
  EXPECT_GT(three.cy, empty.cy);
  EXPECT_EQ(item_->m_extent.cy, three.cy);
}

// Drawing and measuring must agree, or the container would reserve a different area from the one
// painted.
TEST_F(DocTest, ThePresentationIsTheRangeDrawn) {
  SetText("drawn text\r\nsecond line");
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 300, 100);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 300, 100};
  // The bitmap is painted white first, so that the dark pixels counted below can come only from
  // the text.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SIZE drawn{}, measured{};
  ASSERT_TRUE(item_->OnDraw(dc, &drawn));
  ASSERT_TRUE(item_->OnGetExtent(&measured));
  EXPECT_EQ(drawn.cx, measured.cx);
  EXPECT_EQ(drawn.cy, measured.cy);
  // The bitmap is taken out of the device context before its pixels are read, as GDI expects.
  SelectObject(dc, old);
  parvane::gui::Raster r;
  ASSERT_TRUE(parvane::gui::BitmapRaster(bmp, &r));
  int dark = 0;
  for (uint32_t px : r.pixels) dark += (px & 0xFF) < 128;
  EXPECT_GT(dark, 50);
  DeleteObject(bmp);
  DeleteDC(dc);
  // This document was never created and so has no view to draw from; OnDraw must report failure.
  CPadDoc no_view;
  CEmbeddedItem item(&no_view);
  EXPECT_FALSE(item.OnDraw(nullptr, &drawn));
}

// While the document is active in place, resizing the frame sets the object's size. Pixels become
// hundredths of a millimetre, and adding 48, half of 96, rounds to the nearest: 95 pixels are
// 2513.54 and give 2514. The width is read from the edit control, not from the frame that was
// resized.
TEST_F(DocTest, InPlaceResizingStoresTheExtent) {
  doc_.in_place = true;
  MoveWindow(doc_.View()->Frame(), 0, 0, 192, 96, TRUE);
  RECT rc{};
  GetClientRect(doc_.View()->Edit(), &rc);
  EXPECT_EQ(item_->m_extent.cx, static_cast<int>((rc.right * 2540LL + 48) / 96));
  EXPECT_TRUE(doc_.IsModified());
}

}  // namespace
