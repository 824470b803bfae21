// Documents and the edit view: the view's archive form, page breaking and
// printing.
#include <gtest/gtest.h>

#include "platform/gui/gdi.h"
#include "platform/mfc/docview.h"

namespace {

// The document's whole content is the text of its first view, written in the view's raw form;
// without an edit view nothing is stored or loaded.
class CTextDoc : public CDocument {
 public:
  void Serialize(CArchive& ar) override {
    if (auto* v = dynamic_cast<CEditView*>(GetFirstView())) v->SerializeRaw(ar);
  }
};

struct Host {
  HWND frame;
  Host() {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "DocHost";
    // A later Host finds the class already registered; this call then fails, and the window is
    // made from the earlier registration.
    RegisterClass(&wc);
    frame = CreateWindowEx(0, "DocHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  ~Host() { DestroyWindow(frame); }
};

TEST(EditViewTest, TheArchiveFormIsACountAndTheCharacters) {
  Host host;
  CTextDoc doc;
  CEditView view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), CWnd::FromHandle(host.frame), 1));
  view.SetDocument(&doc);
  view.SetText("one\r\ntwo");
  CMemFile f;
  {
    // The block closes the archive, which flushes its buffer into the file before the bytes are
    // looked at.
    CArchive ar(&f, CArchive::store);
    doc.Serialize(ar);
  }
  // The count is 32 bits with the low byte first: 3 + 2 + 3 = 8 characters, the line break
  // counting as two.
  std::vector<unsigned char> want = {8, 0, 0, 0, 'o', 'n', 'e', '\r', '\n', 't', 'w', 'o'};
  EXPECT_EQ(f.Bytes(), want);
  view.SetText("");
  f.SeekToBegin();
  {
    CArchive ar(&f, CArchive::load);
    doc.Serialize(ar);
  }
  EXPECT_EQ(view.GetText(), "one\r\ntwo");
  // A count beyond the data is refused without reading past it.
  CMemFile bad({0xFF, 0xFF, 0xFF, 0x7F, 'x'});
  // Here the count is 0x7FFFFFFF and one character follows; the view must still have its earlier
  // text after the exception.
  CArchive ar(&bad, CArchive::load);
  EXPECT_THROW(view.SerializeRaw(ar), CArchiveException);
  EXPECT_EQ(view.GetText(), "one\r\ntwo");
}

TEST(EditViewTest, PrintsPageByPageInsideTheRectangle) {
  Host host;
  CEditView view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), CWnd::FromHandle(host.frame), 1));
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
  view.SetText(text);
  HFONT font = CreateFont(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, kTestFontFace);  // 40 px lines
  view.SetPrinterFont(font);
  parvane::gui::ClearPrintedPages();
  HDC printer = CreateDC(nullptr, parvane::gui::kPrinterName, nullptr, nullptr);
  ASSERT_TRUE(printer);
  int pages = view.PrintTo(printer, "text");
  // 1650 pixels a page hold 41 lines of 40: 300 lines make 8 pages.
  EXPECT_EQ(pages, 8);
  ASSERT_EQ(view.m_aPageStart.size(), 8u);
  EXPECT_EQ(view.m_aPageStart[1], text.find("line 41\r\n"));
  EXPECT_EQ(parvane::gui::PrintedPages().size(), 8u);
  // Word wrap at the rectangle's width: 20 characters of 20 pixels in 200.
  CDC dc(printer);
  dc.SelectObject(font);
  view.SetText("aaaa bbbb cccc dddd eeee");
  RECT r{0, 0, 200, 1000};
  EXPECT_EQ(view.PrintInsideRect(&dc, r, 0, 24, false), 24u);
  EXPECT_EQ(r.bottom, 3 * 40);  // "aaaa bbbb " / "cccc dddd " / "eeee"
  RECT small{0, 0, 200, 40};
  // The return value is the index of the first character not printed. One 40 px line fits here,
  // which takes the 10 characters of "aaaa bbbb ".
  EXPECT_EQ(view.PrintInsideRect(&dc, small, 0, 24, false), 10u);
  DeleteDC(printer);
  DeleteObject(font);
}

}  // namespace
