// Word wrap, tab stops, page breaking and the header and footer lines.
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include "textserver/layout.h"

using textcomp::Line;
using textcomp::TextMeasure;

namespace {

// Every character 10 pixels wide, lines 20 high, tab stops every 4 dialog
// units x 10 / 4 = `tab_units` * 2.5 pixels.
TextMeasure Fixed(int tab_units = 32) {
  TextMeasure m{};
  for (int& w : m.widths) w = 10;
  m.height = 20;
  m.ave_width = 10;
  // With the default 32 units a stop falls every 32 x 10 / 4 = 80 pixels, which is eight
  // characters.
  m.tab_pixels = tab_units * m.ave_width / 4;
  return m;
}

std::vector<std::string> Texts(const std::string& text, const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(text.substr(l.start, l.length));
  return out;
}

struct WrapCase {
  const char* label;
  std::string text;
  // In pixels; 0 turns wrapping off, so that just the line breaks in the text end a line.
  int width;
  std::vector<std::string> lines;
};
class Wrap : public ::testing::TestWithParam<WrapCase> {};
TEST_P(Wrap, BreaksLines) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(Texts(c.text, textcomp::LayoutLines(c.text, Fixed(), c.width)), c.lines);
}
// A blank stays on the line it ends and counts in its width: at 75 pixels "aaa bbb" would fit with
// 70, but its following blank would reach 80, so the break comes after "aaa ". A word wider than
// the line is split, with at least one character on each line so that the layout moves on. A final
// line break leaves an empty last line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wrap,
    ::testing::Values(WrapCase{"no_wrap", "aaa bbb ccc", 0, {"aaa bbb ccc"}},
                      WrapCase{"after_blank", "aaa bbb ccc", 65, {"aaa ", "bbb ", "ccc"}},
                      WrapCase{"exact_fit", "aaa bbb", 70, {"aaa bbb"}},
                      WrapCase{"rest_fits", "aaa bbb ccc", 75, {"aaa ", "bbb ccc"}},
                      WrapCase{"long_word", "abcdefghij", 30, {"abc", "def", "ghi", "j"}},
                      WrapCase{"narrower_than_a_character", "abc", 5, {"a", "b", "c"}},
                      WrapCase{"line_breaks", "a\r\nb\nc\r\n", 0, {"a", "b", "c", ""}},
                      WrapCase{"empty", "", 100, {""}},
                      WrapCase{"empty_lines_kept", "a\n\nb", 100, {"a", "", "b"}}),
    [](const auto& i) { return std::string(i.param.label); });

struct TabCase {
  int units;
  std::string text;
  int width;  // of the one line
};
class Tabs : public ::testing::TestWithParam<TabCase> {};
TEST_P(Tabs, AdvanceToTheNextStop) {
  const TabCase& c = GetParam();
  TextMeasure m = Fixed(c.units);
  EXPECT_EQ(textcomp::LinesWidth(c.text, textcomp::LayoutLines(c.text, m, 0), m), c.width);
}
// A tab moves to the next stop beyond the current position, even from a stop: eight characters end
// at 80, and the tab goes on to 160. With 16 units the stops are 40 pixels apart, so "abcde" ends
// at 50, the tab reaches 80 and "x" ends at 90.
INSTANTIATE_TEST_SUITE_P(Stops, Tabs,
                         ::testing::Values(TabCase{32, "\t", 80}, TabCase{32, "a\t", 80},
                                           TabCase{32, "abcdefgh\t", 160}, TabCase{32, "\t\tx", 170},
                                           TabCase{4, "a\tb", 30}, TabCase{16, "abcde\tx", 90}));

TEST(Wrap, TabsCountInTheWidth) {
  std::string text = "ab\tcd";
  // "ab" 20, tab to 80, "cd" to 100: past 90, so it breaks after the tab.
  EXPECT_EQ(Texts(text, textcomp::LayoutLines(text, Fixed(), 90)), (std::vector<std::string>{"ab\t", "cd"}));
}

// The last two arguments are a start and an end, the end not included: 4 to 13 is "two three". The
// resulting lines still count from the start of the whole text.
TEST(Wrap, ARangeIsLaidOutAlone) {
  std::string text = "one\ntwo three\nfour";
  auto lines = textcomp::LayoutLines(text, Fixed(), 0, 4, 13);
  EXPECT_EQ(Texts(text, lines), (std::vector<std::string>{"two three"}));
}

struct PageCase {
  size_t lines;
  int body;
  std::vector<size_t> starts;
};
class Pages : public ::testing::TestWithParam<PageCase> {};
TEST_P(Pages, Break) {
  EXPECT_EQ(textcomp::PageStarts(GetParam().lines, 20, GetParam().body), GetParam().starts);
}
// Lines are 20 high, so a body of 100 holds five and a sixth line starts page two at index 5. No
// lines still make one page.
INSTANTIATE_TEST_SUITE_P(Bodies, Pages,
                         ::testing::Values(PageCase{5, 100, {0}}, PageCase{6, 100, {0, 5}},
                                           PageCase{10, 100, {0, 5}}, PageCase{0, 100, {0}},
                                           // a body shorter than a line still moves on
                                           PageCase{3, 10, {0, 1, 2}}, PageCase{2, -40, {0, 1}}));

std::time_t Noon() {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 12;
  // Leaves it to mktime to decide whether summer time applies; the year counts from 1900 and the
  // month from 0, so this is 14 March 2026.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

struct LineCase {
  std::string templ;
  int page;
  std::string name;
  std::string expected;
};
class PageLines : public ::testing::TestWithParam<LineCase> {};
TEST_P(PageLines, AreFormatted) {
  const LineCase& c = GetParam();
  EXPECT_EQ(textcomp::PageLine(c.templ, c.page, c.name, Noon()), c.expected);
}
// Only the first &p is replaced. An inserted file name is taken literally: its % and & sequences
// are neither formatted as time nor replaced again.
INSTANTIATE_TEST_SUITE_P(
    Templates, PageLines,
    ::testing::Values(LineCase{"File: &f", 1, "/tmp/a.txt", "File: /tmp/a.txt"},
                      LineCase{"Page: &p", 1, "x", "Page: 1"},
                      LineCase{"&p and &p", 12, "x", "12 and &p"},
                      LineCase{"%d.%m.%Y page &p", 3, "x", "14.03.2026 page 3"},
                      LineCase{"&f", 1, "100%d done.txt", "100%d done.txt"},
                      LineCase{"&f", 1, "&p.txt", "&p.txt"},
                      LineCase{"", 1, "x", ""}, LineCase{"%p", 1, "x", "PM"}));

// The result has 3004 characters, so a fixed small buffer would lose the year at the end.
TEST(PageLines, LongResultsAreKeptWhole) {
  std::string templ(3000, 'x');
  templ += "%Y";
  EXPECT_EQ(textcomp::PageLine(templ, 1, "n", Noon()), std::string(3000, 'x') + "2026");
}

TEST(PageLineTime, UsesTheFileTimeOnlyForAnExistingFileWithADot) {
  std::string path = ::testing::TempDir() + "textcomp-time.txt";
  { std::ofstream(path) << "x"; }
  // A fixed time far from that of the file just written, so the result shows which of the two was
  // used. Choice 0 asks for the file's time and choice 1 for the current one.
  std::time_t now = 2000000000;
  EXPECT_NE(textcomp::PageLineTime(0, path, now), now);
  EXPECT_EQ(textcomp::PageLineTime(1, path, now), now);
  EXPECT_EQ(textcomp::PageLineTime(0, "Untitled", now), now);
  unlink(path.c_str());
  EXPECT_EQ(textcomp::PageLineTime(0, path, now), now);  // gone meanwhile
}

}  // namespace
