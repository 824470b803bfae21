// The context-menu commands of QVDATAIO's four components, run on
// components activated through the registry as the environment makes them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "components/dataio/fileio/fileio.h"
#include "components/dataio/inspect/inspect.h"
#include "components/dataio/menucmds.h"
#include "components/dataio/tests/suite.h"
#include "platform/base/msgbox.h"
#include "platform/com/com.h"
#include "platform/gui/common.h"
#include "platform/gui/controls.h"
#include "platform/gui/menu.h"

namespace {

using parvane::com::ComPtr;
namespace fs = std::filesystem;
using namespace dataio;

constexpr const char* kInput = "Quorbit.Constant.OCX";
constexpr const char* kInspector = "Quorbit.Inspector.OCX";
constexpr const char* kFileRead = "Quorbit.FileIORead.OCX";
constexpr const char* kFileWrite = "Quorbit.FileIOWrite.OCX";

// Gives each test an empty clipboard and an empty message log, while the registry set up by
// RegisterOnce is shared by the whole process. Files written under Home() therefore stay there for
// later tests unless they are removed.
class Commands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dataio_test::RegisterOnce(); }
  void SetUp() override {
    ASSERT_TRUE(f_.Init());
    EmptyClipboardText();
    parvane::ClearMessageBoxLog();
  }
  void TearDown() override {
    // The comma makes both calls the body of the loop. The ports let go of their queues before the
    // references in nodes_ are dropped.
    for (auto& n : nodes_) n->ConnectInput(0, nullptr), n->ConnectOutput(0, nullptr);
    nodes_.clear();
  }
  // Creates the component through its ProgID and keeps the reference in nodes_, so the returned
  // raw pointer is good only while that entry exists. The casts are unchecked: T has to be the
  // class behind `progid` or one of its bases. A failed creation is recorded as a test failure and
  // returns null, which is why callers assert on the result.
  template <class T>
  T* Make(const char* progid) {
    ComPtr<IQVNode> node;
    EXPECT_EQ(parvane::com::CreateByProgId(progid, IID_IQVNode, node.OutVoid()), S_OK) << progid;
    if (!node) return nullptr;
    auto* ctl = static_cast<CQVOleControl*>(node.get());
    nodes_.push_back(std::move(node));
    return static_cast<T*>(ctl);
  }
  static void EmptyClipboardText() {
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
  }
  // The state a person sees when the component's menu opens.
  static UINT StateOf(CQVOleControl* ctl, UINT id) {
    HMENU menu = ctl->GetQVMenu();
    // The component updates its items here, so the state must be read after this call. For an id
    // the menu does not hold, GetMenuState returns -1; all its bits are set, so Enabled() reports
    // false for a missing command just as for a greyed one.
    ctl->OnQueryContextMenu(menu);
    return GetMenuState(menu, id, MF_BYCOMMAND);
  }
  static bool Enabled(CQVOleControl* ctl, UINT id) { return (StateOf(ctl, id) & (MF_GRAYED | MF_DISABLED)) == 0; }
  std::string Path(const std::string& name) const { return dataio_test::Home() + "/" + name; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // Puts a value straight into the grid, bypassing paste and import. The column count comes from
  // the first row, so `re` needs at least one row and all rows must be equally long; `im`, when
  // given, must have the same shape.
  void Hold(CGridCtrl* grid, std::vector<std::vector<double>> re, std::vector<std::vector<double>> im = {}) {
    CQVDataValue v;
    LONG rows = static_cast<LONG>(re.size()), cols = static_cast<LONG>(re[0].size());
    ASSERT_TRUE(im.empty() ? f_.CreateRealMatrix(v, rows, cols) : f_.CreateComplexMatrix(v, rows, cols));
    for (LONG r = 0; r < rows; ++r) {
      v.SetAt(r, 0, re[r].data(), cols);
      if (!im.empty()) v.SetAtImag(r, 0, im[r].data(), cols);
    }
    // The old value is released first, then Detach hands the new one over, so `v` no longer owns
    // it when it goes out of scope.
    grid->m_value.Destroy();
    grid->m_value.Attach(v.Detach());
  }
  // Flattens the value row by row, so {{1, 2}, {3, 4}} reads back as 1, 2, 3, 4. A value that is
  // not valid gives an empty vector, which makes a lost value show up as a plain mismatch.
  static std::vector<double> Elements(const CQVDataValue& v, bool imaginary = false) {
    std::vector<double> out;
    if (!v.IsValid()) return out;
    for (LONG r = 0; r < v.Rows(); ++r)
      for (LONG c = 0; c < v.Columns(); ++c) {
        double x = 0;
        imaginary ? v.GetAtImag(r, c, &x) : v.GetAt(r, c, &x);
        out.push_back(x);
      }
    return out;
  }
  static std::string LastMessage() {
    const auto& log = parvane::MessageBoxLog();
    return log.empty() ? std::string() : log.back().text;
  }

  CQVDataFactory f_;
  std::vector<ComPtr<IQVNode>> nodes_;
};

// ---- the menus ----

struct MenuCase {
  const char* progid;
  std::vector<std::pair<UINT, const char*>> items;  // id 0: separator
};

// Each case compares the complete item list, so an added, missing, renamed or moved command fails
// it.
class Menus : public Commands, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(Menus, HoldTheirCommandsInOrder) {
  const MenuCase& c = GetParam();
  auto* ctl = Make<CQVOleControl>(c.progid);
  ASSERT_TRUE(ctl);
  ASSERT_TRUE(ctl->GetQVMenu()) << c.progid;
  // The commands sit in the first submenu; the handle from GetQVMenu is only the bar around it.
  HMENU popup = GetSubMenu(ctl->GetQVMenu(), 0);
  ASSERT_TRUE(popup);
  std::vector<std::pair<UINT, std::string>> got, want;
  for (const auto& item : parvane::gui::MenuItems(popup)) got.emplace_back(item.id, item.text);
  // A separator's null text becomes an empty string, because a std::string cannot be built from
  // null. It then compares as id 0 with no text.
  for (const auto& [id, text] : c.items) want.emplace_back(id, text ? text : "");
  EXPECT_EQ(got, want) << c.progid;
}

INSTANTIATE_TEST_SUITE_P(
    Components, Menus,
    ::testing::Values(
        MenuCase{kInput, {{ID_INPUT_COPY, "Copy Data"}, {ID_INPUT_PASTE, "Paste Data"}, {0, nullptr},
                          {ID_IMPORT, "Import..."}}},
        MenuCase{kInspector, {{ID_ADD_OUTPUT_PORT, "Add Output Port"}, {ID_REMOVE_OUTPUT_PORT, "Remove Output Port"},
                              {0, nullptr}, {ID_INSPECTOR_COPY, "Copy Data"}, {ID_EXPORT, "Export..."}}},
        MenuCase{kFileRead, {{ID_CHOOSE_FILE, "Choose File..."}}},
        MenuCase{kFileWrite, {{ID_ADD_OUTPUT_PORT, "Add Output Port"}, {ID_REMOVE_OUTPUT_PORT, "Remove Output Port"},
                              {0, nullptr}, {ID_CHOOSE_FILE, "Choose File..."}, {ID_OVERWRITE_FILE, "Overwrite File"}}}));

// ---- enabled states ----

struct EnableCase {
  const char* what;
  const char* progid;
  bool value_held;
  const char* clipboard;  // nullptr: empty
  LONG outputs;           // -1: as made
  UINT id;
  bool enabled;
};

class Enabling : public Commands, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(Enabling, FollowsTheComponentsStateAndADisabledCommandDoesNothing) {
  const EnableCase& c = GetParam();
  auto* ctl = Make<CQVOleControl>(c.progid);
  ASSERT_TRUE(ctl);
  // Only these two are grids holding a value. The cast would be wrong for the file components, so
  // their rows' value_held has no effect.
  if (std::string(c.progid) == kInput || std::string(c.progid) == kInspector) {
    auto* grid = static_cast<CGridCtrl*>(ctl);
    if (c.value_held)
      Hold(grid, {{1, 2}});
    else
      grid->m_value.Destroy();
  }
  if (c.clipboard) parvane::gui::SetClipboardText(c.clipboard);
  if (c.outputs >= 0) ctl->SetNumOutputs(c.outputs);
  EXPECT_EQ(Enabled(ctl, c.id), c.enabled) << c.what;
  // Enabled commands are checked for their menu state alone. The rest invokes a disabled one
  // directly, as if the menu had not held it back.
  if (c.enabled) return;
  // Cleared after the setup above, so a flag found set later can only come from the command. Port
  // count and clipboard text are noted for the same comparison.
  ctl->SetModifiedFlag(FALSE);
  LONG outs = ctl->m_outPorts.GetSize();
  std::string clip = parvane::gui::ClipboardText();
  EXPECT_FALSE(ctl->OnInvokeCommand(c.id)) << c.what;
  EXPECT_FALSE(ctl->IsModified()) << c.what;
  EXPECT_EQ(ctl->m_outPorts.GetSize(), outs) << c.what;
  EXPECT_EQ(parvane::gui::ClipboardText(), clip) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Components, Enabling,
    ::testing::Values(
        EnableCase{"input copy with a value", kInput, true, nullptr, -1, ID_INPUT_COPY, true},
        EnableCase{"input copy without a value", kInput, false, nullptr, -1, ID_INPUT_COPY, false},
        EnableCase{"input paste with text", kInput, true, "1\t2", -1, ID_INPUT_PASTE, true},
        EnableCase{"input paste with an empty clipboard", kInput, true, nullptr, -1, ID_INPUT_PASTE, false},
        EnableCase{"input import", kInput, false, nullptr, -1, ID_IMPORT, true},
        EnableCase{"input has no export", kInput, true, nullptr, -1, ID_EXPORT, false},
        EnableCase{"inspector copy with a value", kInspector, true, nullptr, -1, ID_INSPECTOR_COPY, true},
        EnableCase{"inspector copy without", kInspector, false, nullptr, -1, ID_INSPECTOR_COPY, false},
        EnableCase{"inspector export with a value", kInspector, true, nullptr, -1, ID_EXPORT, true},
        EnableCase{"inspector export without", kInspector, false, nullptr, -1, ID_EXPORT, false},
        EnableCase{"inspector add without a port", kInspector, false, nullptr, 0, ID_ADD_OUTPUT_PORT, true},
        EnableCase{"inspector add with a port", kInspector, false, nullptr, 1, ID_ADD_OUTPUT_PORT, false},
        EnableCase{"inspector remove with a port", kInspector, false, nullptr, 1, ID_REMOVE_OUTPUT_PORT, true},
        EnableCase{"inspector remove without", kInspector, false, nullptr, 0, ID_REMOVE_OUTPUT_PORT, false},
        EnableCase{"read chooses a file", kFileRead, false, nullptr, -1, ID_CHOOSE_FILE, true},
        EnableCase{"read has no ports to add", kFileRead, false, nullptr, -1, ID_ADD_OUTPUT_PORT, false},
        EnableCase{"write chooses a file", kFileWrite, false, nullptr, -1, ID_CHOOSE_FILE, true},
        EnableCase{"write overwrite", kFileWrite, false, nullptr, -1, ID_OVERWRITE_FILE, true},
        EnableCase{"write add without a port", kFileWrite, false, nullptr, 0, ID_ADD_OUTPUT_PORT, true},
        EnableCase{"write add with a port", kFileWrite, false, nullptr, 1, ID_ADD_OUTPUT_PORT, false},
        EnableCase{"write remove with a port", kFileWrite, false, nullptr, 1, ID_REMOVE_OUTPUT_PORT, true},
        EnableCase{"write remove without", kFileWrite, false, nullptr, 0, ID_REMOVE_OUTPUT_PORT, false}));

// ---- copy and paste ----

TEST_F(Commands, CopiedDataOutlivesTheInspectorAndPastesIntoAnInput) {
  auto* insp = Make<CInspectorCtrl>(kInspector);
  auto* input = Make<CConstantCtrl>(kInput);
  ASSERT_TRUE(insp && input);
  // The fractions, signs and the tiny 4e-9 have to come through the clipboard unchanged, in the
  // real and the imaginary parts alike.
  Hold(insp, {{1.5, -2}, {3, 4e-9}}, {{0, 1}, {-1, 2}});
  ASSERT_TRUE(insp->OnInvokeCommand(ID_INSPECTOR_COPY));
  // The Inspector was made first, so it is entry 0. From here `insp` must not be used, and the
  // paste can draw only on what the clipboard itself holds.
  nodes_.erase(nodes_.begin());  // the Inspector is gone
  input->SetModifiedFlag(FALSE);
  ASSERT_TRUE(Enabled(input, ID_INPUT_PASTE));
  ASSERT_TRUE(input->OnInvokeCommand(ID_INPUT_PASTE));
  ASSERT_TRUE(input->m_value.IsComplex());
  EXPECT_EQ(input->m_value.Rows(), 2);
  EXPECT_EQ(Elements(input->m_value), (std::vector<double>{1.5, -2, 3, 4e-9}));
  EXPECT_EQ(Elements(input->m_value, true), (std::vector<double>{0, 1, -1, 2}));
  EXPECT_TRUE(input->IsModified());
  EXPECT_TRUE(parvane::MessageBoxLog().empty());

  // Now a real matrix: its text form has tabs between the cells and a carriage return and line
  // feed after the row.
  Hold(input, {{7, 8, 9}});
  ASSERT_TRUE(input->OnInvokeCommand(ID_INPUT_COPY));
  EXPECT_EQ(parvane::gui::ClipboardText(), "7\t8\t9\r\n");
}

class BadPaste : public Commands, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadPaste, IsRefusedWithItsMessageAndKeepsTheValue) {
  auto* input = Make<CConstantCtrl>(kInput);
  ASSERT_TRUE(input);
  Hold(input, {{5, 6}});
  input->SetModifiedFlag(FALSE);
  parvane::gui::SetClipboardText(GetParam());
  // The command counts as carried out even though the text is refused: it returns true and reports
  // through the message box. Only a disabled command returns false.
  ASSERT_TRUE(input->OnInvokeCommand(ID_INPUT_PASTE));
  EXPECT_EQ(LastMessage(), "The data could not be pasted from the clipboard.");
  EXPECT_EQ(Elements(input->m_value), (std::vector<double>{5, 6}));
  EXPECT_FALSE(input->IsModified());
}

// Among the refused texts are a second row shorter than the first, a letter inside a cell, a
// number beyond the range of double (1e999), hexadecimal notation, and the words for not-a-number
// and infinity.
INSTANTIATE_TEST_SUITE_P(Clipboard, BadPaste,
                         ::testing::Values("hello", "1\t2\r\n3\r\n", "1\tx2", "", "1e999", "0x10", "nan", "1\tinf"));

// ---- import and export ----

TEST_F(Commands, ImportShowsAtMostTenCellsEachWayAndScalesTheControl) {
  auto* input = Make<CConstantCtrl>(kInput);
  ASSERT_TRUE(input);
  std::string text;
  // Each cell holds row * 100 + column, so a value tells where it came from: row 2, column 24 must
  // read 224.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 25; ++c) text += (c ? "\t" : "") + std::to_string(r * 100 + c);
    text += "\n";
  }
  Put(Path("wide.txt"), text);
  input->SetExtent(SIZE{40, 20});
  input->m_firstRow = 0;
  input->m_firstColumn = 0;
  input->SetModifiedFlag(FALSE);
  // The answer has to be queued before the command runs, since the chooser opens inside
  // OnInvokeCommand.
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{Path("wide.txt"), 1}});
  ASSERT_TRUE(input->OnInvokeCommand(ID_IMPORT));
  EXPECT_TRUE(parvane::MessageBoxLog().empty()) << LastMessage();
  ASSERT_EQ(input->m_value.Rows(), 3);
  ASSERT_EQ(input->m_value.Columns(), 25);
  double x = 0;
  input->m_value.GetAt(2, 24, &x);
  EXPECT_EQ(x, 224);
  // All 25 columns are kept in the value, but only 10 are shown; the 3 rows fit. The extent grows
  // with the cells shown: 40 * 10 = 400 wide and 20 * 3 = 60 high.
  EXPECT_EQ(input->m_Height, 3);
  EXPECT_EQ(input->m_Width, 10);
  EXPECT_EQ(input->m_extent.cx, 400);
  EXPECT_EQ(input->m_extent.cy, 60);
  EXPECT_TRUE(input->IsModified());
}

TEST_F(Commands, AFailedOrCancelledImportKeepsTheValue) {
  auto* input = Make<CConstantCtrl>(kInput);
  ASSERT_TRUE(input);
  Hold(input, {{5, 6}});
  input->SetExtent(SIZE{40, 20});
  input->SetModifiedFlag(FALSE);
  Put(Path("broken.mat"), "no MAT-file at all");
  // Answers are used up in order, one for each chooser opened; std::nullopt stands for Cancel. The
  // first import is therefore cancelled and the second gets the unreadable file.
  parvane::gui::ScriptFileDialogs({std::nullopt, parvane::gui::FileAnswer{Path("broken.mat"), 2}});
  ASSERT_TRUE(input->OnInvokeCommand(ID_IMPORT));  // cancelled
  EXPECT_TRUE(parvane::MessageBoxLog().empty());
  ASSERT_TRUE(input->OnInvokeCommand(ID_IMPORT));  // a file that cannot be read
  EXPECT_FALSE(LastMessage().empty());
  // A %1 still in the text would mean that the message was shown without its argument filled in.
  EXPECT_EQ(LastMessage().find("%1"), std::string::npos) << LastMessage();
  EXPECT_EQ(Elements(input->m_value), (std::vector<double>{5, 6}));
  EXPECT_EQ(input->m_extent.cx, 40);
  EXPECT_FALSE(input->IsModified());
}

TEST_F(Commands, ExportWritesTheShownValueAndReportsAFailedWrite) {
  auto* insp = Make<CInspectorCtrl>(kInspector);
  ASSERT_TRUE(insp);
  Hold(insp, {{1, 2}, {3, 4}});
  // Entry 3 of the write chooser: comma separated values.
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{Path("shown.csv"), 3},
                                   parvane::gui::FileAnswer{Path("no/such/folder/x.csv"), 3}, std::nullopt});
  ASSERT_TRUE(insp->OnInvokeCommand(ID_EXPORT));
  EXPECT_TRUE(parvane::MessageBoxLog().empty()) << LastMessage();
  EXPECT_EQ(Get(Path("shown.csv")), "1,2\n3,4\n");
  // The second answer names a folder that does not exist. The command still returns true, and the
  // failure shows only in the message; neither the file nor its folders may be created on the way.
  ASSERT_TRUE(insp->OnInvokeCommand(ID_EXPORT));
  EXPECT_FALSE(LastMessage().empty());
  EXPECT_FALSE(fs::exists(Path("no/such/folder/x.csv")));
  parvane::ClearMessageBoxLog();
  // The first export left this file behind. With it gone, a cancelled export that wrote anyway
  // would be noticed.
  fs::remove(Path("shown.csv"));
  ASSERT_TRUE(insp->OnInvokeCommand(ID_EXPORT));  // cancelled
  EXPECT_FALSE(fs::exists(Path("shown.csv")));
  EXPECT_TRUE(parvane::MessageBoxLog().empty());
}

// ---- ports ----

class PortCommands : public Commands, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortCommands, AddAndRemoveTheOutputPort) {
  auto* ctl = Make<CQVOleControl>(GetParam());
  ASSERT_TRUE(ctl);
  ComPtr<IDispatch> d;
  ASSERT_EQ(ctl->QueryInterface(IID_IDispatch, d.OutVoid()), S_OK);
  // Reads the output count through IDispatch, member 4, as an outside client would. Comparing it
  // with m_outPorts shows that the menu command and the automation property work on the same
  // ports.
  auto outputs = [&] {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(parvane::com::GetProperty(d.get(), 4, &v), S_OK);
    return v.lVal;
  };
  ASSERT_EQ(ctl->m_outPorts.GetSize(), 0);
  ctl->SetModifiedFlag(FALSE);
  ASSERT_TRUE(ctl->OnInvokeCommand(ID_ADD_OUTPUT_PORT));
  EXPECT_EQ(ctl->m_outPorts.GetSize(), 1);
  EXPECT_EQ(outputs(), 1);  // the automation member agrees
  EXPECT_TRUE(ctl->IsModified());
  EXPECT_FALSE(ctl->OnInvokeCommand(ID_ADD_OUTPUT_PORT));  // one is the most
  // Cleared again so that the removal has to set the flag by itself; otherwise the one left by the
  // addition would hide a missing call.
  ctl->SetModifiedFlag(FALSE);
  ASSERT_TRUE(ctl->OnInvokeCommand(ID_REMOVE_OUTPUT_PORT));
  EXPECT_EQ(ctl->m_outPorts.GetSize(), 0);
  EXPECT_EQ(outputs(), 0);
  EXPECT_TRUE(ctl->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Components, PortCommands, ::testing::Values(kInspector, kFileWrite));

// ---- files ----

class ChooseFile : public Commands, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChooseFile, TakesTheChosenNameAndTheOpenRequestDoesTheSame) {
  auto* ctl = Make<CFileIOCtrl>(GetParam());
  ASSERT_TRUE(ctl);
  std::string longer = Path("a/long/path/to/the/data.csv");
  fs::create_directories(Path("a/long/path/to/the"));
  // The parameter runs share one home folder, so files of an earlier run are removed. The write
  // component thus gets names that do not exist yet.
  fs::remove(Path("one.csv"));
  fs::remove(longer);
  if (GetParam() == std::string(kFileRead)) {  // the open chooser takes only existing files
    Put(Path("one.csv"), "1\n");
    Put(longer, "1\n");
  }
  ctl->SetModifiedFlag(FALSE);
  // Three answers for three choosers: the first command is cancelled, the second takes one.csv,
  // and OnOpen further down uses up the longer name.
  parvane::gui::ScriptFileDialogs({std::nullopt, parvane::gui::FileAnswer{Path("one.csv"), 0},
                                   parvane::gui::FileAnswer{longer, 0}});
  ASSERT_TRUE(ctl->OnInvokeCommand(ID_CHOOSE_FILE));  // cancelled
  EXPECT_EQ(ctl->Filter().m_fileName, "");
  EXPECT_EQ(ctl->GetCaption(), "[no file selected]");
  EXPECT_FALSE(ctl->IsModified());
  ASSERT_TRUE(ctl->OnInvokeCommand(ID_CHOOSE_FILE));
  EXPECT_EQ(ctl->Filter().m_fileName, Path("one.csv"));
  // The expected caption comes from ShortenPath itself, so this checks that the caption follows
  // the chosen name, not how a path is shortened.
  EXPECT_EQ(ctl->GetCaption(), ShortenPath(Path("one.csv")));
  EXPECT_TRUE(ctl->IsModified());
  EXPECT_EQ(ctl->OnOpen(TRUE, nullptr, nullptr), S_OK);
  EXPECT_EQ(ctl->Filter().m_fileName, longer);
  EXPECT_EQ(ctl->GetCaption(), ShortenPath(longer));
}

INSTANTIATE_TEST_SUITE_P(Components, ChooseFile, ::testing::Values(kFileRead, kFileWrite));

// Switches overwriting off through the menu, lets one run ask about an existing file and answers
// No, then switches it on again. The component is the only node made here, so nodes_.back() and
// `write` are the same object.
TEST_F(Commands, OverwriteFileTurnedOffAndRefusedLeavesTheFileAsItWas) {
  auto* write = Make<CFileIOWriteCtrl>(kFileWrite);
  ASSERT_TRUE(write);
  write->m_filter.m_fileName = Path("kept.csv");
  write->m_filter.m_format = 21;
  Put(Path("kept.csv"), "old contents\n");
  // The component starts with overwriting on, so the first use of the command turns it off.
  EXPECT_TRUE(StateOf(write, ID_OVERWRITE_FILE) & MF_CHECKED);
  write->SetModifiedFlag(FALSE);
  ASSERT_TRUE(write->OnInvokeCommand(ID_OVERWRITE_FILE));
  EXPECT_FALSE(write->m_overwrite);
  EXPECT_FALSE(StateOf(write, ID_OVERWRITE_FILE) & MF_CHECKED);
  EXPECT_TRUE(write->IsModified());

  ComPtr<IQVFifoKeep> fifo;
  ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, fifo.OutVoid()), S_OK);
  IQVQueuePeek* q = nullptr;
  ASSERT_EQ(fifo->CreateQueue(&q), S_OK);
  // The test plays the upstream component: its one output port and the node's input share the
  // queue, so what `feed` sends is what ExecStep finds.
  CQVOutPorts feed;
  feed.SetSize(1);
  feed.Connect(0, q);
  ASSERT_EQ(nodes_.back()->ConnectInput(0, q), S_OK);
  // Queued before ExecStart because the question is asked there, not at the first value. Answering
  // No does not fail the start.
  parvane::ScriptMessageBoxAnswers({IDNO});
  ASSERT_EQ(nodes_.back()->ExecStart(), S_OK);
  EXPECT_EQ(LastMessage(), "The file " + Path("kept.csv") + " exists. Overwrite it?");
  CQVDataValue v;
  ASSERT_TRUE(f_.CreateScalar(v, 1));
  ASSERT_TRUE(feed.Send(0, v));
  // A value is waiting, yet the step succeeds without writing it. The file is read only after
  // ExecStop, so output held back until the end of the run would show as well.
  EXPECT_EQ(nodes_.back()->ExecStep(), S_OK);
  nodes_.back()->ExecStop();
  EXPECT_EQ(Get(Path("kept.csv")), "old contents\n");

  ASSERT_TRUE(write->OnInvokeCommand(ID_OVERWRITE_FILE));  // back on
  EXPECT_TRUE(write->m_overwrite);
  // The node lets go of the queue first, since DeleteQueue ends its life and TearDown still calls
  // ConnectInput on the node.
  nodes_.back()->ConnectInput(0, nullptr);
  fifo->DeleteQueue(q);
}

}  // namespace
