// The grid's number text and its edits of the held value, apart from any
// window: FormatNumber and FormatCell, the scroll arithmetic, cell parsing
// with growth of the value, insertion and deletion of rows and columns.
#pragma once
#include <string>

#include "hosts/framework/qvfc.h"

namespace grid {

struct NumberFormat {
  int precision = 2;          // DisplayPrecision: digits after the point
  int threshold = 5;          // ExponentThreshold
  int zero_tolerance = 307;   // ZeroTolerance
};

// The digits of a magnitude x >= 0, and in *exponent the decimal exponent
// to show after them (0: none). A non-finite x gives "NaN" or "Inf".
std::string FormatNumber(double x, const NumberFormat& f, int* exponent);

// One cell's text: "" outside the value, "-2.50", "1.23e6", "3.00+4.00i",
// "1.00e5-2.00e-3i".
std::string FormatCell(const CQVDataValue& v, LONG row, LONG column, const NumberFormat& f);

// Scroll positions count cells. The range of one direction: 0 .. count,
// one more with labels when the value has more than one cell that way.
LONG ScrollRange(LONG count, bool labels);
// The position after a scroll code (SB_LINEUP ...), clamped to 0 .. range;
// SB_THUMBPOSITION and unknown codes keep the position.
LONG ScrollTo(int code, LONG pos, LONG line, LONG page, LONG range, LONG track);

// Stores a cell's text into the value, growing it (and making it complex)
// as the text needs. false leaves the value as it was: a number beyond a
// double, or a larger value that cannot be made. *converted tells whether
// a real value became complex.
bool SetCellText(CQVDataFactory& f, CQVDataValue& v, const std::string& text, LONG row, LONG column,
                 bool* converted);

// A row (column) of zeros inserted before `index`, or the one at `index`
// deleted; deleting the only one leaves a real 1 x 1 zero. false, with the
// value as it was, when index is outside it or a new value cannot be made.
bool InsertRow(CQVDataFactory& f, CQVDataValue& v, LONG index);
bool InsertColumn(CQVDataFactory& f, CQVDataValue& v, LONG index);
bool DeleteRow(CQVDataFactory& f, CQVDataValue& v, LONG index);
bool DeleteColumn(CQVDataFactory& f, CQVDataValue& v, LONG index);

}  // namespace grid
