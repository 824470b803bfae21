// Number text, size and scroll arithmetic, and edits of the held value.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "grid_support.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"

namespace {

using namespace grid_test;
using grid::NumberFormat;

// Compares FormatNumber with a table of expected results. A row holds the magnitude, precision,
// threshold, zero tolerance, expected digits and expected exponent, separated by white space.
TEST(FormatNumber, MatchesPythonsFormattingOverRandomMagnitudes) {
  std::ifstream in(std::string(GRID_DATA_DIR) + "/format_reference.tsv");
  ASSERT_TRUE(in) << "format_reference.tsv";
  std::string line;
  int rows = 0, wrong = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string hex, digits;
    int p, t, z, exp;
    ASSERT_TRUE(s >> hex >> p >> t >> z >> digits >> exp) << line;
    double x = std::strtod(hex.c_str(), nullptr);
    // Starts at -1 so that a call that left the exponent unset would not pass for the 0 of a
    // fixed-form row.
    int e = -1;
    std::string got = grid::FormatNumber(x, NumberFormat{p, t, z}, &e);
    ++rows;
    if (got != digits || e != exp) {
      // The first nine mismatches are printed in full; later ones are still counted for the check
      // at the end.
      if (++wrong < 10) ADD_FAILURE() << hex << " p=" << p << " t=" << t << " z=" << z << ": " << got << " e" << e
                                      << ", Python " << digits << " e" << exp;
    }
  }
  // Keeps an empty or cut-off table from passing with nothing compared.
  EXPECT_GT(rows, 1000);
  EXPECT_EQ(wrong, 0);
}

// `im` is used when `complex` is set. The settings in `f` are precision, threshold and zero
// tolerance, in that order.
struct CellCase {
  double re, im;
  bool complex;
  NumberFormat f;
  const char* text;
};
class Cell : public ::testing::TestWithParam<CellCase> {
 protected:
  // The value factory's Init needs QVDATA registered, so this runs before the suite's first test.
  // RegisterValues returns at once when an earlier suite has called it.
  static void SetUpTestSuite() { RegisterValues(); }
};

TEST_P(Cell, ShowsTheElementAsTheGridDoes) {
  const CellCase& c = GetParam();
  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  CQVDataValue v;
  ASSERT_TRUE(c.complex ? f.CreateScalar(v, c.re, c.im) : f.CreateScalar(v, c.re));
  EXPECT_EQ(grid::FormatCell(v, 0, 0, c.f), c.text);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Some cases sit on a boundary. 25 with threshold 0 has exponent 1 and takes the exponent form,
// while 2.5 takes it too but with exponent 0, so no suffix shows. 0.0001234 has exponent -4,
// inside -5 .. 5, and two fixed decimals leave "0.00". The imaginary -0.25 at one decimal is an
// exact tie in binary and rounds to the even digit, giving 0.2. With infinity as the imaginary
// part, the "i" follows "Inf" directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cell,
    ::testing::Values(CellCase{2.5, 0, false, {2, 5, 307}, "2.50"}, CellCase{1234567, 0, false, {2, 5, 307}, "1.23e6"},
                      CellCase{-3, 0, false, {2, 5, 307}, "-3.00"}, CellCase{0.000001, 0, false, {2, 5, 5}, "0.00"},
                      CellCase{25, 0, false, {2, 0, 307}, "2.50e1"}, CellCase{2.5, 0, false, {2, 0, 307}, "2.50"},
                      CellCase{99999.7, 0, false, {2, 5, 307}, "1.00e5"},
                      CellCase{0.0001234, 0, false, {2, 5, 307}, "0.00"},
                      CellCase{-1e-9, 0, false, {2, 5, 5}, "-0.00"},  // keeps its sign
                      CellCase{0, 0, false, {0, 5, 307}, "0"},
                      CellCase{1.5e-20, 0, false, {3, 5, 307}, "1.500e-20"},
                      CellCase{3, 4, true, {2, 5, 307}, "3.00+4.00i"},
                      CellCase{1e6, -2e-3, true, {2, 3, 307}, "1.00e6-2.00e-3i"},
                      CellCase{-0.5, -0.25, true, {1, 5, 307}, "-0.5-0.2i"},
                      // Values that reach the grid from a wire may be non-finite.
                      CellCase{kNaN, 0, false, {2, 5, 307}, "NaN"}, CellCase{-kInf, 0, false, {2, 5, 307}, "-Inf"},
                      CellCase{1, kInf, true, {2, 5, 307}, "1.00+Infi"}));

TEST(FormatCellOutside, IsEmpty) {
  // A plain TEST has no fixture to do the registration, so it is done here.
  RegisterValues();
  CQVDataValue none;
  EXPECT_EQ(grid::FormatCell(none, 0, 0, NumberFormat{}), "");
  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  CQVDataValue v;
  ASSERT_TRUE(f.CreateRealMatrix(v, 2, 2));
  // Indexes count from 0, so row 2 is the first one outside a 2 x 2 value.
  EXPECT_EQ(grid::FormatCell(v, 2, 0, NumberFormat{}), "");
  EXPECT_EQ(grid::FormatCell(v, 0, -1, NumberFormat{}), "");
}

TEST(Scroll, RangesAndMoves) {
  EXPECT_EQ(grid::ScrollRange(5, false), 5);
  EXPECT_EQ(grid::ScrollRange(5, true), 6);
  EXPECT_EQ(grid::ScrollRange(1, true), 1);  // one column: no extra step for the labels
  // The table covers both ends of the clamp: page down from 9 reaches 12 and is held at 10, page
  // up from 2 reaches -1 and is held at 0. The last two codes keep the position, although the
  // track argument is 7.
  struct Move {
    int code;
    LONG pos, expect;
  };
  // line 1, page 3, range 10, track 7
  for (Move m : {Move{SB_LINEDOWN, 0, 1}, Move{SB_LINEUP, 0, 0}, Move{SB_PAGEDOWN, 2, 5}, Move{SB_PAGEDOWN, 9, 10},
                 Move{SB_PAGEUP, 2, 0}, Move{SB_THUMBTRACK, 0, 7}, Move{SB_TOP, 6, 0}, Move{SB_BOTTOM, 0, 10},
                 Move{SB_THUMBPOSITION, 4, 4}, Move{SB_ENDSCROLL, 4, 4}})
    EXPECT_EQ(grid::ScrollTo(m.code, m.pos, 1, 3, 10, 7), m.expect) << m.code << " from " << m.pos;
  EXPECT_EQ(grid::ScrollTo(SB_THUMBTRACK, 0, 1, 3, 100000, 70000), 70000);  // 32-bit positions
}

// Gives each test a fresh value and a factory that is ready to create matrices. The tests that
// take parameters build on it too.
class GridValue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterValues(); }
  void SetUp() override { ASSERT_TRUE(f.Init()); }
  CQVDataFactory f;
  CQVDataValue v;
};

// One text typed into the 2 x 2 value 1 2 / 3 4, with the shape and elements expected afterwards.
// For a refused text these are the starting ones, which shows that nothing changed. `im` is
// compared when `complex` is set.
struct ParseCase {
  const char* text;
  LONG row, col;
  bool ok;
  LONG rows, cols;
  bool complex;
  std::vector<double> re, im;
};
// GridValue already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SetCell : public GridValue, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(SetCell, ParsesGrowsAndConverts) {
  const ParseCase& c = GetParam();
  Fill(f, v, 2, 2, {1, 2, 3, 4});
  bool converted = false;
  ASSERT_EQ(grid::SetCellText(f, v, c.text, c.row, c.col, &converted), c.ok) << c.text;
  EXPECT_EQ(v.Rows(), c.rows);
  EXPECT_EQ(v.Columns(), c.cols);
  EXPECT_EQ(v.IsComplex() != 0, c.complex);
  // The starting value is real, so a complex result means that this call converted it.
  EXPECT_EQ(converted, c.ok && c.complex);
  EXPECT_EQ(Part(v, false), c.re) << c.text;
  if (c.complex) {
    EXPECT_EQ(Part(v, true), c.im) << c.text;
  }
}

// Elements keep their row and column when the value grows. "2.5" at (0, 3) makes 2 x 4, so 3 moves
// from third to fifth place in the row-by-row list. "4i" also sets the real part to 0. "abc" is
// accepted as 0, while "1e999" is refused; at (4, 4) that must happen before any growth, so the
// shape stays 2 x 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetCell,
    ::testing::Values(
        ParseCase{"3+4i", 0, 1, true, 2, 2, true, {1, 3, 3, 4}, {0, 4, 0, 0}},
        ParseCase{"-i", 1, 0, true, 2, 2, true, {1, 2, 0, 4}, {0, 0, -1, 0}},
        ParseCase{"4i", 1, 1, true, 2, 2, true, {1, 2, 3, 0}, {0, 0, 0, 4}},
        ParseCase{"7", 5, 0, true, 6, 2, false, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 7, 0}, {}},
        ParseCase{"2.5", 0, 3, true, 2, 4, false, {1, 2, 0, 2.5, 3, 4, 0, 0}, {}},
        ParseCase{"abc", 0, 0, true, 2, 2, false, {0, 2, 3, 4}, {}},
        ParseCase{"1e999", 0, 0, false, 2, 2, false, {1, 2, 3, 4}, {}},
        ParseCase{"1e999", 4, 4, false, 2, 2, false, {1, 2, 3, 4}, {}}));

TEST_F(GridValue, ARealNumberIntoAComplexValueHasNoImaginaryPart) {
  Fill(f, v, 1, 2, {1, 2}, {5, 6});
  // Starts as true, so the check below proves that the call writes false.
  bool converted = true;
  ASSERT_TRUE(grid::SetCellText(f, v, "9", 0, 1, &converted));
  EXPECT_FALSE(converted);
  EXPECT_EQ(Part(v, true), (std::vector<double>{5, 0}));
  // No value at all: the text makes one.
  CQVDataValue none;
  // An invalid value counts as 0 x 0, so cell (1, 2) makes it 2 x 3 with zeros before the 3.
  ASSERT_TRUE(grid::SetCellText(f, none, "3", 1, 2, &converted));
  EXPECT_EQ(Part(none, false), (std::vector<double>{0, 0, 0, 0, 0, 3}));
}

// `insert` and `row` together choose one of the four functions, and `at` is the index passed to
// it.
struct CellsCase {
  const char* what;
  bool insert, row;
  LONG at;
  bool ok;
  LONG rows, cols;
  std::vector<double> re, im;  // im empty: the result is real
};
class InsertDelete : public GridValue, public ::testing::WithParamInterface<CellsCase> {};

TEST_P(InsertDelete, MovesEveryElementImaginaryPartsAlike) {
  const CellsCase& c = GetParam();
  // 3 x 2: 1 2 / 3 4 / 5 6, imaginary parts negated.
  Fill(f, v, 3, 2, {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6});
  // A refused call goes through the same checks as a successful one; its expected elements are the
  // starting ones.
  bool ok = c.insert ? (c.row ? grid::InsertRow(f, v, c.at) : grid::InsertColumn(f, v, c.at))
                     : (c.row ? grid::DeleteRow(f, v, c.at) : grid::DeleteColumn(f, v, c.at));
  ASSERT_EQ(ok, c.ok) << c.what;
  EXPECT_EQ(v.Rows(), c.rows) << c.what;
  EXPECT_EQ(v.Columns(), c.cols) << c.what;
  EXPECT_EQ(Part(v, false), c.re) << c.what;
  // Must stop the test on a mismatch, since the imaginary parts read next exist in a complex
  // value.
  ASSERT_EQ(v.IsComplex() != 0, !c.im.empty()) << c.what;
  if (!c.im.empty()) {
    EXPECT_EQ(Part(v, true), c.im) << c.what;
  }
}

// Inserting row 1 moves rows 1 and 2 to 2 and 3 and leaves zeros between. Row 3 and column 2 equal
// the counts of the 3 x 2 value, so both are the first index outside it and are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertDelete,
    ::testing::Values(
        CellsCase{"insert row 1", true, true, 1, true, 4, 2, {1, 2, 0, 0, 3, 4, 5, 6}, {-1, -2, 0, 0, -3, -4, -5, -6}},
        CellsCase{"insert column 0", true, false, 0, true, 3, 3, {0, 1, 2, 0, 3, 4, 0, 5, 6},
                  {0, -1, -2, 0, -3, -4, 0, -5, -6}},
        CellsCase{"delete row 2", false, true, 2, true, 2, 2, {1, 2, 3, 4}, {-1, -2, -3, -4}},
        CellsCase{"delete column 0", false, false, 0, true, 3, 1, {2, 4, 6}, {-2, -4, -6}},
        CellsCase{"insert past the rows", true, true, 3, false, 3, 2, {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6}},
        CellsCase{"delete past the columns", false, false, 2, false, 3, 2, {1, 2, 3, 4, 5, 6},
                  {-1, -2, -3, -4, -5, -6}}));

// A value cannot shrink to no rows or no columns: 1 x 3 without its row, and 2 x 1 without its
// column, both become a single zero. In the first case the imaginary part goes as well.
TEST_F(GridValue, DeletingTheLastRowOfAComplexValueLeavesARealZero) {
  Fill(f, v, 1, 3, {1, 2, 3}, {4, 5, 6});
  ASSERT_TRUE(grid::DeleteRow(f, v, 0));
  EXPECT_FALSE(v.IsComplex());
  EXPECT_EQ(Part(v, false), std::vector<double>{0});
  Fill(f, v, 2, 1, {1, 2});
  ASSERT_TRUE(grid::DeleteColumn(f, v, 0));
  EXPECT_EQ(Part(v, false), std::vector<double>{0});
}

// ---- the control's arithmetic ----

class Control : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterValues(); }
  void SetUp() override { g = new CGridCtrl; }
  // The control is reference counted, so the test gives up its reference here instead of deleting
  // the object.
  void TearDown() override { g->Release(); }
  // Width of n characters of the fixed-metric grid font on the screen.
  static LONG Chars(int n) {
    HDC dc = GetDC(nullptr);
    // Must stay the same font as the one the control measures with, or the expected cell widths
    // below no longer match.
    HFONT font = CreateFont(38, 13, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, kTestFontFace);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{0, 0};
    std::string text(static_cast<size_t>(n), '0');
    GetTextExtentPoint32(dc, text.c_str(), n, &s);
    // The old font goes back in before the delete, because a font must not be deleted while it is
    // selected into a device context.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return s.cx;
  }
  CGridCtrl* g = nullptr;
};

TEST_F(Control, CellSizeFollowsTheSampleTexts) {
  // Real: "-00000.00" (9) against "-0.00e+000" (10), plus a quarter.
  LONG w = Chars(10);
  // The wider of the two samples sets the width. The quarter is an integer division, so the
  // expected value has to be worked out in the same way.
  EXPECT_EQ(g->m_cellWidth, w + w / 4);
  EXPECT_EQ(g->m_cellHeight, 38 + 6);
  // Complex: "-0.00000.00+0.00000.00i" (23), plus a tenth.
  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  ASSERT_TRUE(f.CreateScalar(g->m_value, 1, 1));
  // Assigning m_value directly does not measure the cells again, so the test asks for it.
  g->CalcCellSize();
  w = Chars(23);
  EXPECT_EQ(g->m_cellWidth, w + w / 10);
  // A threshold of 0 and precision 15: the exponent sample is the longer one.
  g->m_value.Destroy();
  // With the complex value gone, the cell is measured with the real samples again.
  g->m_ExponentThreshold = 0;
  g->m_DisplayPrecision = 20;  // set through automation: shown and stored as 15
  g->CalcCellSize();
  EXPECT_EQ(g->m_DisplayPrecision, 15);
  w = Chars(23);  // "-0." + 15 zeros + "e+000"
  EXPECT_EQ(g->m_cellWidth, w + w / 4);
  // The value was destroyed above, so there is no element to show.
  EXPECT_EQ(grid::FormatCell(g->m_value, 0, 0, g->Format()), "");
}

TEST_F(Control, InitialSizeScaleAndLabelSwitch) {
  g->SetGridSize(2, 3);
  // Cell sizes are in tenths of a millimetre. Times 10 they are hundredths, of which 2540 make an
  // inch, and an inch is 96 pixels: 100 units become 1000 and then 38 pixels.
  EXPECT_EQ(g->m_extent.cx, MulDiv(g->m_cellWidth * 3 * 10, 96, 2540));
  EXPECT_EQ(g->m_extent.cy, MulDiv(g->m_cellHeight * 2 * 10, 96, 2540));
  SIZE before = g->m_extent;
  g->ScaleControl(SIZE{0, 10}, SIZE{20, 20});  // an old extent of 0 changes nothing
  EXPECT_EQ(g->m_extent.cx, before.cx);
  // The change is applied as a percentage of the present extent, so these sizes matter by their
  // ratio and not as pixels.
  g->ScaleControl(SIZE{100, 40}, SIZE{150, 30});  // +50 %, -25 %
  EXPECT_EQ(g->m_extent.cx, before.cx + MulDiv(before.cx, 50, 100));
  EXPECT_EQ(g->m_extent.cy, before.cy + MulDiv(before.cy, -25, 100));

  // Switching the labels on and off again leaves the cells their size.
  g->SetGridSize(2, 3);
  before = g->m_extent;
  g->ApplyDisplaySettings(2, 5, 307, TRUE);
  EXPECT_TRUE(g->IsModified());
  EXPECT_GT(g->m_extent.cx, before.cx);
  EXPECT_GT(g->m_extent.cy, before.cy);
  SIZE e = g->GridExtent();
  // The labels add a strip of their own width on one side and a strip one cell high on the other,
  // so two rows take three cell heights.
  EXPECT_EQ(e.cx, 3 * g->m_cellWidth + g->LabelWidth());
  EXPECT_EQ(e.cy, 3 * g->m_cellHeight);
  g->ApplyDisplaySettings(2, 5, 307, FALSE);
  // Both switches round to whole pixels, so the way back may miss by one.
  EXPECT_NEAR(g->m_extent.cx, before.cx, 1);
  EXPECT_NEAR(g->m_extent.cy, before.cy, 1);
  // Wider numbers widen the control in proportion.
  LONG cw = g->m_cellWidth;
  before = g->m_extent;
  g->ApplyDisplaySettings(6, 5, 307, FALSE);
  EXPECT_GT(g->m_cellWidth, cw);
  // The growth is rounded to a whole percentage first. A cell going from 150 to 175 grows by 17 %,
  // so a control 300 pixels wide becomes 351.
  EXPECT_EQ(g->m_extent.cx, before.cx + MulDiv(before.cx, MulDiv(g->m_cellWidth - cw, 100, cw), 100));
  // Out-of-range settings are clamped as the page clamps them.
  g->ApplyDisplaySettings(-4, 99, 400, FALSE);
  EXPECT_EQ(g->m_DisplayPrecision, 0);
  EXPECT_EQ(g->m_ExponentThreshold, 15);
  EXPECT_EQ(g->m_ZeroTolerance, 307);
}

TEST_F(Control, ATrackedResizeSetsTheCountsThatFillIt) {
  g->SetGridSize(2, 3);
  SIZE e = g->m_extent;
  // Cleared so that the flag checked below can come from FitCountsToSize alone.
  g->SetModifiedFlag(FALSE);
  g->FitCountsToSize(SIZE{e.cx * 2, e.cy});  // twice as wide: twice the columns
  EXPECT_EQ(g->m_Width, 6);
  EXPECT_EQ(g->m_Height, 2);
  EXPECT_TRUE(g->IsModified());
  EXPECT_EQ(g->m_extent.cx, e.cx * 2);
  g->SetModifiedFlag(FALSE);
  // The tracker rounds its snapped size down to whole pixels. Counting up from a size one pixel
  // short must therefore give the same six columns, and with equal counts the control stays
  // unmodified.
  g->FitCountsToSize(SIZE{e.cx * 2 - 1, e.cy});  // a part of a cell counts as one
  EXPECT_EQ(g->m_Width, 6);
  EXPECT_FALSE(g->IsModified());
  g->FitCountsToSize(SIZE{1, 1});  // never below one cell
  EXPECT_EQ(g->m_Width, 1);
  EXPECT_EQ(g->m_Height, 1);
}

TEST_F(Control, PropertiesRoundTripAndCountsStayPositive) {
  // With false the exchange saves: it collects the properties as text in m_values.
  CTextPropExchange out(false);
  g->m_Width = 4;
  g->m_ShowGridLabels = TRUE;
  g->DoPropExchange(&out);
  EXPECT_EQ(out.m_values.at("Width"), "4");
  EXPECT_EQ(out.m_values.at("ShowGridLabels"), "1");
  for (const char* name : {"DisplayPrecision", "ExponentThreshold", "ZeroTolerance", "Height"})
    EXPECT_EQ(out.m_values.count(name), 1u) << name;
  // A count below 1 is not reported as an error. The call succeeds and the property is raised to
  // 1.
  EXPECT_EQ(g->SetProperty("Height", "0"), S_OK);
  EXPECT_EQ(g->m_Height, 1);
  EXPECT_EQ(g->SetProperty("Width", "-3"), S_OK);
  EXPECT_EQ(g->m_Width, 1);
  EXPECT_EQ(g->SetProperty("ZeroTolerance", "12"), S_OK);
  EXPECT_EQ(g->m_ZeroTolerance, 12);
}

// Saves a control with a complex value and loads it into a second one, then checks that shortened
// copies of the same bytes fail to load.
TEST_F(Control, PersistsItsPropertiesAndThenItsValue) {
  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  Fill(f, g->m_value, 2, 1, {1.5, -2}, {3, 4});
  g->m_DisplayPrecision = 4;
  parvane::com::ComPtr<IPersistStreamInit> p;
  ASSERT_EQ(g->COleControl::QueryInterface(IID_IPersistStreamInit, p.OutVoid()), S_OK);
  parvane::com::ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  ASSERT_EQ(p->Save(s.get(), TRUE), S_OK);
  std::vector<unsigned char> bytes;
  // The bytes are copied out so that the loads below can start from fresh streams, whole or cut.
  ASSERT_EQ(parvane::com::MemoryStreamBytes(s.get(), &bytes), S_OK);
  auto* other = new CGridCtrl;
  parvane::com::ComPtr<IPersistStreamInit> q;
  ASSERT_EQ(other->COleControl::QueryInterface(IID_IPersistStreamInit, q.OutVoid()), S_OK);
  parvane::com::ComPtr<IStream> in;
  ASSERT_EQ(parvane::com::CreateMemoryStream(bytes.data(), bytes.size(), in.Out()), S_OK);
  ASSERT_EQ(q->Load(in.get()), S_OK);
  EXPECT_EQ(other->m_DisplayPrecision, 4);
  // Loading a complex value sets this, though the second control started out without one.
  EXPECT_EQ(other->m_complexLayout, 1);
  EXPECT_EQ(Part(other->m_value, true), (std::vector<double>{3, 4}));
  // Cut anywhere in the value, the stream is refused.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 20}) {
    auto* third = new CGridCtrl;
    parvane::com::ComPtr<IPersistStreamInit> t;
    ASSERT_EQ(third->COleControl::QueryInterface(IID_IPersistStreamInit, t.OutVoid()), S_OK);
    parvane::com::ComPtr<IStream> part;
    ASSERT_EQ(parvane::com::CreateMemoryStream(bytes.data(), cut, part.Out()), S_OK);
    EXPECT_TRUE(FAILED(t->Load(part.get()))) << cut;
    // A failed load must not leave a partly read value behind.
    EXPECT_FALSE(third->m_value.IsValid());
    // The interface pointer gives up its reference first, so that the Release after it drops the
    // last one.
    t.Reset();
    third->Release();
  }
  q.Reset();
  other->Release();
}

TEST_F(Control, TheHeldValueIsStoredAfterThePropertiesAndMarksAComplexLayout) {
  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  ASSERT_TRUE(f.CreateScalar(g->m_value, 1, 2));
  parvane::com::ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  ASSERT_EQ(g->SaveValue(s.get()), S_OK);
  LARGE_INTEGER zero{};
  // Saving leaves the stream at its end, so it goes back to the start before LoadValue reads from
  // it.
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  auto* other = new CGridCtrl;
  ASSERT_EQ(other->LoadValue(s.get()), S_OK);
  EXPECT_TRUE(other->m_value.IsComplex());
  EXPECT_EQ(other->m_complexLayout, 1);
  other->Release();
}

}  // namespace
