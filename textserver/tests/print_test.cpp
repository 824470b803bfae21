// Printing and preview with header and footer. PARVANE_UPDATE_GOLDEN=1 also
// writes the pages into textserver/tests/pages/ for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include "platform/base/clock.h"
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "textserver/pad.h"
#include "textserver/tests/home.h"

namespace {

class PrintTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    parvane::SetClock(&clock_);
    textcomp::ProgramSettings().Load();
    ASSERT_TRUE(doc_.Create());
    parvane::gui::ClearPrintedPages();
  }
  void TearDown() override {
    parvane::SetClock(nullptr);
    HomeTest::TearDown();
  }
  void SetLines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
      text += "Line " + std::to_string(i) + "\tof the sample,\twith tab stops and enough words to fill it.\r\n";
    doc_.Load({text.begin(), text.end()});
  }
  // Rows of the page holding any dark pixel between rows a and b.
  static int InkRows(const parvane::gui::Raster& r, int a, int b) {
    int rows = 0;
    for (int y = a; y < b; ++y)
      for (int x = 0; x < r.width; ++x) {
        if ((r.At(x, y) & 0xFF) < 128) {
          ++rows;
          break;
        }
      }
    return rows;
  }
  parvane::ManualClock clock_{0, 1767268800};  // 2026-01-01 12:00 UTC
  textcomp::CPadDoc doc_;
};

TEST_F(PrintTest, PagesCarryHeaderAndFooterAroundTheBody) {
  SetLines(120);
  int pages = doc_.View()->Print("sample");
  ASSERT_GE(pages, 2);
  const auto& printed = parvane::gui::PrintedPages();
  ASSERT_EQ(printed.size(), static_cast<size_t>(pages));
  const parvane::gui::Raster& first = printed[0].raster;
  // An inch of margin: nothing above the header, the header and its rule
  // in the first lines, the footer at the bottom margin.
  EXPECT_EQ(InkRows(first, 0, 145), 0);
  EXPECT_GT(InkRows(first, 150, 190), 10);
  EXPECT_GT(InkRows(first, 1650 - 190, 1650 - 150), 10);
  EXPECT_EQ(InkRows(first, 1650 - 145, 1650), 0);
  if (std::getenv("PARVANE_UPDATE_GOLDEN"))
    parvane::gui::WritePng(first, std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/pages/printed-1.png");
}

TEST_F(PrintTest, EmptyTemplatesGiveTheBodyTheWholePage) {
  SetLines(200);
  HDC dc = CreateDC(nullptr, parvane::gui::kPrinterName, nullptr, nullptr);
  RECT page{150, 150, 1125, 1500};
  std::vector<size_t> with = doc_.View()->Paginate(dc, page);
  textcomp::ProgramSettings().page.header = "";
  std::vector<size_t> footer_only = doc_.View()->Paginate(dc, page);
  textcomp::ProgramSettings().page.footer = "";
  std::vector<size_t> without = doc_.View()->Paginate(dc, page);
  DeleteDC(dc);
  ASSERT_GE(with.size(), 2u);
  EXPECT_LT(with[1], footer_only[1]);
  EXPECT_LT(footer_only[1], without[1]);
  doc_.View()->Print("b");
  // The body's first line is "Line 1" at the top margin.
  EXPECT_GT(InkRows(parvane::gui::PrintedPages()[0].raster, 150, 170), 5);
}

TEST_F(PrintTest, AnUntitledDocumentUsesTheSystemTime) {
  SetLines(3);
  textcomp::ProgramSettings().page.header_time = 0;
  doc_.View()->Print("t");
  EXPECT_EQ(doc_.View()->header_time, clock_.Now());
  EXPECT_EQ(doc_.View()->footer_time, clock_.Now());
}

TEST_F(PrintTest, PreviewStartsAtThePageOfTheSelection) {
  SetLines(150);
  std::string dir = home_ + "/preview";
  int count = 0;
  EXPECT_EQ(doc_.View()->PrintPreview(dir, &count), 1);
  ASSERT_GE(count, 3);
  std::string text = doc_.View()->GetText();
  size_t at = text.find("Line 100\t");
  SendMessage(doc_.View()->Edit(), EM_SETSEL, at, at);
  int start = doc_.View()->PrintPreview(dir, &count);
  EXPECT_GT(start, 1);
  parvane::gui::Raster r;
  ASSERT_TRUE(parvane::gui::ReadPng(dir + "-" + std::to_string(start) + ".png", &r));
  EXPECT_EQ(r.width, 816);  // Letter at the screen's 96 per inch
  // Leaving the preview on page 1 puts the caret at the text's start;
  // leaving it where it started keeps the selection.
  doc_.View()->EndPrintPreview(start);
  DWORD sel = 0;
  SendMessage(doc_.View()->Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&sel), 0);
  EXPECT_EQ(sel, at);
  doc_.View()->PrintPreview(dir, &count);
  doc_.View()->EndPrintPreview(1);
  SendMessage(doc_.View()->Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&sel), 0);
  EXPECT_EQ(sel, 0u);
  if (std::getenv("PARVANE_UPDATE_GOLDEN")) {
    textcomp::ProgramSettings().page.header = "%d.%m.%Y  &f";
    textcomp::ProgramSettings().page.footer = "Page &p";
    doc_.View()->PrintPreview(std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/pages/preview", &count);
  }
}

}  // namespace
