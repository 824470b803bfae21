// The commands of the document frames that the class library's edit view,
// server document and frame carry out: Find (F3), Update <container>, Save
// Copy As, Next/Previous Pane (F6, Shift+F6) and the Window menu.
#include <gtest/gtest.h>

#include <filesystem>
#include "platform/gui/common.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"
#include "platform/gui/window.h"
#include "textserver/find.h"
#include "textserver/pad.h"
#include "textserver/resources.h"
#include "textserver/tests/home.h"

namespace {

constexpr size_t npos = std::string::npos;

struct FindCase {
  const char* name;
  const char* text;
  const char* what;
  bool match_case, down;
  size_t sel_start, sel_end;
  size_t found;
};
class FindInTextTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindInTextTable, FindsFromTheSelectionAndGoesAroundOnce) {
  const FindCase& c = GetParam();
  textcomp::FindState f{c.what, c.match_case, c.down};
  EXPECT_EQ(textcomp::FindInText(c.text, f, c.sel_start, c.sel_end), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindInTextTable,
    ::testing::Values(FindCase{"FromTheCaret", "one two one", "one", false, true, 0, 0, 0},
                      FindCase{"PastASelectedMatch", "one two one", "one", false, true, 0, 3, 8},
                      FindCase{"AroundTheEnd", "one two one", "one", false, true, 8, 11, 0},
                      FindCase{"ASelectionThatIsNoMatchIsSearched", "one two one", "two", false, true, 4, 6, 4},
                      FindCase{"MatchCase", "one One", "One", true, true, 0, 0, 4},
                      FindCase{"AnyCase", "one One", "One", false, true, 1, 1, 4},
                      FindCase{"UpFromTheEnd", "one two one", "one", false, false, 11, 11, 8},
                      FindCase{"UpBeforeTheSelection", "one two one", "one", false, false, 8, 11, 0},
                      FindCase{"UpAroundTheStart", "one two one", "one", false, false, 0, 3, 8},
                      FindCase{"Nowhere", "one two", "three", false, true, 0, 0, npos},
                      FindCase{"NowhereUp", "one two", "xyz", false, false, 7, 7, npos},
                      FindCase{"LongerThanTheText", "ab", "abc", false, true, 0, 0, npos},
                      FindCase{"Empty", "ab", "", false, true, 0, 0, npos},
                      FindCase{"SelectionPastTheEnd", "ab ab", "ab", false, true, 40, 90, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// Records what the container hears of its item.
struct Container : textcomp::ItemSite {
  void OnDataChange(const std::string& item) override { heard.push_back("change " + item); }
  void OnSave(const std::string& item) override { heard.push_back("save " + item); }
  std::vector<std::string> heard;
};

// A document opened from a container in a shown frame of its own.
class Commands : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    textcomp::ProgramSettings().Load();
    textcomp::LastFind() = {};
    doc_.container = "Flow";
    ASSERT_TRUE(doc_.Create());
    ShowWindow(Frame(), SW_SHOW);
    ASSERT_TRUE(doc_.Load({'o', 'n', 'e', ' ', 't', 'w', 'o', ' ', 'o', 'n', 'e'}));
    SetFocus(Edit());
    parvane::gui::PumpMessages();
  }
  HWND Frame() { return doc_.View()->Frame(); }
  HWND Edit() { return doc_.View()->Edit(); }
  void Command(UINT id) {
    SendMessage(Frame(), WM_COMMAND, id, 0);
    textcomp::PumpServerMessages();
  }
  void Press(int key, int modifier = 0) {
    if (modifier) parvane::gui::KeyDown(modifier);
    parvane::gui::Key(key);
    if (modifier) parvane::gui::KeyUp(modifier);
    textcomp::PumpServerMessages();
  }
  std::pair<DWORD, DWORD> Selection() {
    DWORD s = 0, e = 0;
    SendMessage(Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    return {s, e};
  }
  textcomp::CPadDoc doc_;
};

TEST_F(Commands, F3OpensFindWhoseFindNextSelectsEachMatchInTurn) {
  SendMessage(Edit(), EM_SETSEL, 0, 0);
  Press(VK_F3);
  HWND find = textcomp::FindDialogOf(Frame());
  ASSERT_NE(find, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(find, IDOK)));  // nothing to find yet
  parvane::gui::TypeInto(find, textcomp::kFindWhatItem, "one");
  textcomp::PumpServerMessages();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(find, IDOK)));
  const std::pair<DWORD, DWORD> expected[] = {{0, 3}, {8, 11}, {0, 3}};  // around the end
  for (auto want : expected) {
    parvane::gui::ClickItem(find, IDOK);
    textcomp::PumpServerMessages();
    EXPECT_EQ(Selection(), want);
  }
  // Up finds the one before the selection (down would find the one after).
  parvane::gui::TypeInto(find, textcomp::kFindWhatItem, "o");
  SendMessage(Edit(), EM_SETSEL, 6, 7);
  parvane::gui::ClickItem(find, textcomp::kUpItem);
  parvane::gui::ClickItem(find, IDOK);
  textcomp::PumpServerMessages();
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 1}));
  // A text that is not there leaves the selection.
  parvane::gui::TypeInto(find, textcomp::kFindWhatItem, "three");
  parvane::gui::ClickItem(find, IDOK);
  textcomp::PumpServerMessages();
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 1}));
  EXPECT_EQ(doc_.View()->GetText(), "one two one");
  // F3 again brings the same dialog; Cancel closes it and the search is kept.
  Press(VK_F3);
  EXPECT_EQ(textcomp::FindDialogOf(Frame()), find);
  parvane::gui::TypeInto(find, textcomp::kFindWhatItem, "two");
  parvane::gui::ClickItem(find, IDCANCEL);
  textcomp::PumpServerMessages();
  EXPECT_EQ(textcomp::FindDialogOf(Frame()), nullptr);
  EXPECT_FALSE(IsWindow(find));
  EXPECT_EQ(textcomp::LastFind().what, "two");
  EXPECT_FALSE(textcomp::LastFind().down);
  Command(textcomp::ID_EDIT_FIND);
  find = textcomp::FindDialogOf(Frame());
  ASSERT_NE(find, nullptr);
  char text[32] = {};
  GetDlgItemText(find, textcomp::kFindWhatItem, text, sizeof text);
  EXPECT_STREQ(text, "two");
  EXPECT_EQ(IsDlgButtonChecked(find, textcomp::kUpItem), BST_CHECKED);
}

TEST_F(Commands, UpdateSendsTheDataThenAsksTheContainerToSaveIt) {
  Container container;
  doc_.GetEmbeddedItem()->site = &container;
  SendMessage(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("new "));
  doc_.SetModifiedFlag();
  Command(textcomp::ID_FILE_UPDATE);
  ASSERT_GE(container.heard.size(), 2u);
  EXPECT_EQ(container.heard.back(), "save ");
  EXPECT_EQ(container.heard[container.heard.size() - 2], "change ");
  EXPECT_FALSE(doc_.IsModified());
}

TEST_F(Commands, SaveCopyAsWritesTheDocumentElsewhereAndKeepsItsNameAndState) {
  doc_.SetModifiedFlag();
  const std::string copy = home_ + "/copy.txt";
  struct Case {
    std::optional<parvane::gui::FileAnswer> answer;
    bool written;
  };
  const Case cases[] = {
      {std::nullopt, false},                                     // cancelled
      {parvane::gui::FileAnswer{home_ + "/no/such/folder/x.txt"}, false},  // cannot be written
      {parvane::gui::FileAnswer{copy}, true},
  };
  for (const Case& c : cases) {
    parvane::gui::ClearShownCommonDialogs();
    parvane::gui::ScriptFileDialogs({c.answer});
    EXPECT_EQ(doc_.SaveCopyAs(Frame()), c.written);
    ASSERT_EQ(parvane::gui::ShownCommonDialogs().size(), 1u);
    const auto& shown = parvane::gui::ShownCommonDialogs()[0];
    EXPECT_EQ(shown.kind, "save");
    EXPECT_EQ(shown.title, "Save Copy As");
    EXPECT_EQ(shown.initial, "Untitled.txt");
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(doc_.path, "");
    EXPECT_EQ(doc_.title, "Untitled");
  }
  // The copy is the document's stored form: it reads back as the same text.
  textcomp::CPadDoc back;
  ASSERT_TRUE(back.Create());
  ASSERT_TRUE(back.OpenFile(copy));
  EXPECT_EQ(back.View()->GetText(), "one two one");
  for (const auto& e : std::filesystem::directory_iterator(home_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  // Through the menu command as well.
  std::filesystem::remove(copy);
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{copy}});
  Command(textcomp::ID_FILE_SAVE_COPY_AS);
  EXPECT_TRUE(std::filesystem::exists(copy));
}

TEST_F(Commands, PaneKeysKeepTheFocusInTheOnlyPane) {
  SendMessage(Edit(), EM_SETSEL, 4, 7);
  for (int modifier : {0, VK_SHIFT}) {
    Press(VK_F6, modifier);
    EXPECT_EQ(GetFocus(), Edit());
    EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{4, 7}));
    EXPECT_EQ(doc_.View()->GetText(), "one two one");
  }
}

TEST_F(Commands, WindowMenuTilesAndCascadesTheDocumentFramesAndOffersNoSecondWindow) {
  textcomp::CPadDoc other;
  ASSERT_TRUE(other.Create());
  ShowWindow(other.View()->Frame(), SW_SHOW);
  textcomp::CPadDoc hidden;  // not shown: left where it is
  ASSERT_TRUE(hidden.Create());
  RECT hidden_before{};
  GetWindowRect(hidden.View()->Frame(), &hidden_before);
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  auto rect = [](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  };

  Command(textcomp::ID_WINDOW_TILE_HORZ);
  RECT a = rect(Frame()), b = rect(other.View()->Frame());
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, 0);  // the frame that asked comes first
  EXPECT_EQ(a.right, cx);
  EXPECT_EQ(a.bottom, cy / 2);
  EXPECT_EQ(b.top, cy / 2);
  EXPECT_EQ(b.bottom, cy / 2 * 2);

  Command(textcomp::ID_WINDOW_CASCADE);
  a = rect(Frame());
  b = rect(other.View()->Frame());
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_GT(a.left, 0);  // the one that asked lies in front, a caption further on
  EXPECT_EQ(a.left, a.top);
  EXPECT_EQ(a.right - a.left, b.right - b.left);
  RECT hidden_after = rect(hidden.View()->Frame());
  EXPECT_EQ(hidden_after.left, hidden_before.left);
  EXPECT_EQ(hidden_after.top, hidden_before.top);

  // New Window is greyed when the Window menu opens.
  HMENU menu = GetMenu(Frame());
  HMENU window = nullptr;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[32] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (std::string(text) == "&Window") window = GetSubMenu(menu, i);
  }
  ASSERT_NE(window, nullptr);
  SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(window), 3);
  EXPECT_TRUE(GetMenuState(window, textcomp::ID_WINDOW_NEW, MF_BYCOMMAND) & MF_GRAYED);
}

}  // namespace
