/*
 * Checks a message box that shows nothing to a user but picks its answer by rule and records it.
 * Answers come from a queue set in code, then from a list in an environment variable, then from
 * the box's default button; an answer that the box has no button for is used up and replaced by
 * the default. The records go to memory and, if a second variable names a file, to that file as
 * well. All of this state is shared by the whole process, so the fixture clears it around each
 * test.
 */
#include "platform/base/msgbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using namespace parvane;

namespace {

class MessageBoxes : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Run before a test as well as after it, so that variables inherited from the shell cannot
  // change the answers.
  static void Reset() {
    unsetenv("PARVANE_MSGBOX_ANSWERS");
    unsetenv("PARVANE_MSGBOX_LOG");
    ScriptMessageBoxAnswers({});
    ClearMessageBoxLog();
  }
};

struct DefaultCase {
  const char* name;
  UINT type;
  int answer;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from MessageBoxes.
class MessageBoxDefaults : public MessageBoxes, public testing::WithParamInterface<DefaultCase> {};

TEST_P(MessageBoxDefaults, AnswerWithTheDefaultButton) {
  const DefaultCase& c = GetParam();
  EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].type, c.type);
  EXPECT_EQ(MessageBoxLog()[0].answer, c.answer);
}

// A default button beyond the last one falls back to the first: MB_DEFBUTTON3 on a yes/no box
// answers IDYES, not IDNO.
INSTANTIATE_TEST_SUITE_P(
    Types, MessageBoxDefaults,
    testing::Values(DefaultCase{"Ok", MB_OK, IDOK},
                    DefaultCase{"OkExclamation", MB_OK | MB_ICONEXCLAMATION, IDOK},
                    DefaultCase{"OkCancel", MB_OKCANCEL, IDOK},
                    DefaultCase{"OkCancelSecond", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                    DefaultCase{"AbortRetryIgnore", MB_ABORTRETRYIGNORE, IDABORT},
                    DefaultCase{"AbortRetryIgnoreThird", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
                    DefaultCase{"YesNoCancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
                    DefaultCase{"YesNoCancelThird", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                    DefaultCase{"YesNoSecond", MB_YESNO | MB_DEFBUTTON2, IDNO},
                    DefaultCase{"RetryCancel", MB_RETRYCANCEL, IDRETRY},
                    DefaultCase{"ThirdOfTwoButtons", MB_YESNO | MB_DEFBUTTON3, IDYES},
                    DefaultCase{"SecondOfOneButton", MB_OK | MB_DEFBUTTON2, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBoxes, ScriptedAnswersComeFirstThenTheEnvironmentThenDefaults) {
  // Names match in any case, blanks around an entry are dropped, and a number stands for the
  // button with that id, so " 2 " is IDCANCEL. The queue serves calls 1 and 2, this list calls 3
  // to 6, and call 7 finds both used up.
  setenv("PARVANE_MSGBOX_ANSWERS", "idno, 2 ,bogus,IDYES", 1);
  ScriptMessageBoxAnswers({IDCANCEL, IDRETRY});
  std::vector<int> got;
  for (int i = 0; i < 7; ++i) got.push_back(MessageBox(nullptr, "?", "Q", MB_YESNOCANCEL));
  // IDRETRY is no button of the box and "bogus" no answer: both take the default.
  EXPECT_EQ(got, (std::vector<int>{IDCANCEL, IDYES, IDNO, IDCANCEL, IDYES, IDYES, IDYES}));
}

TEST_F(MessageBoxes, ChangedEnvironmentScriptStartsOver) {
  setenv("PARVANE_MSGBOX_ANSWERS", "IDNO", 1);
  EXPECT_EQ(MessageBox(nullptr, "", "", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "", "", MB_YESNO), IDYES);
  // A new value restarts reading at its first entry: 7 is IDNO, then comes the named IDNO, then
  // the default.
  setenv("PARVANE_MSGBOX_ANSWERS", "7,IDNO", 1);
  EXPECT_EQ(MessageBox(nullptr, "", "", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "", "", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "", "", MB_YESNO), IDYES);
}

TEST_F(MessageBoxes, LogsToMemoryAndToTheFile) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array. Just the name
  // is needed, hence the close.
  char path[] = "/tmp/msgbox-log-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("PARVANE_MSGBOX_LOG", path, 1);
  setenv("PARVANE_MSGBOX_ANSWERS", "IDCANCEL", 1);
  MessageBox(nullptr, "No functions loaded from ", nullptr, MB_OK | MB_ICONEXCLAMATION);
  MessageBox(nullptr, "line one\nline\ttwo \\ end", "File Write", MB_OKCANCEL);
  MessageBox(nullptr, nullptr, "Empty", MB_YESNO);

  const auto& log = MessageBoxLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].caption, "Error");  // no caption given
  EXPECT_EQ(log[0].answer, IDOK);      // IDCANCEL is no button of an OK box
  EXPECT_EQ(log[1].text, "line one\nline\ttwo \\ end");
  EXPECT_EQ(log[1].answer, IDOK);      // the script ran out on the first box
  EXPECT_EQ(log[2].text, "");

  // A line holds caption, text and answer parted by tabs. Newlines, tabs and backslashes in the
  // text are escaped, which keeps one box on one line.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  unlink(path);
  EXPECT_EQ(lines, (std::vector<std::string>{"Error\tNo functions loaded from \tIDOK",
                                             "File Write\tline one\\nline\\ttwo \\\\ end\tIDOK",
                                             "Empty\t\tIDYES"}));
  ClearMessageBoxLog();
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(MessageBoxes, UnwritableLogFileLosesOnlyTheFileLine) {
  setenv("PARVANE_MSGBOX_LOG", "/nonexistent/dir/log.txt", 1);
  // The directory does not exist, so the log cannot be opened; the answer and the record in memory
  // must not suffer from that.
  EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(MessageBoxLog().size(), 1u);
}

}  // namespace
