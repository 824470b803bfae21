// Laying text out in lines (with or without word wrap, tabs expanded to the
// tab stop), breaking lines into pages, and the header and footer lines.
#pragma once
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>
#include "platform/gui/gdi.h"

namespace textcomp {

struct Line {
  size_t start;   // first character
  size_t length;  // without the line break
};

// Character widths of one font in one context, and its tab spacing.
struct TextMeasure {
  int widths[256];
  int height;     // line height (text metrics)
  int ave_width;  // average character width
  int tab_pixels; // distance between tab stops
  // From the font selected into `dc`; the tab stop is in dialog units
  // (4 per average character width).
  static TextMeasure From(HDC dc, int tab_stop_units);
  int Advance(int x, unsigned char c) const {
    if (c == '\t') return (x / tab_pixels + 1) * tab_pixels;
    return x + widths[c];
  }
};

// Lines of text[first, last); with wrap_width > 0 a line that would pass it
// breaks after its last blank, or before the character that does not fit
// when it has none. Every line holds at least one character unless it is
// empty in the text.
std::vector<Line> LayoutLines(const std::string& text, const TextMeasure& m, int wrap_width,
                              size_t first = 0, size_t last = std::string::npos);
// Width of the widest line.
int LinesWidth(const std::string& text, const std::vector<Line>& lines, const TextMeasure& m);

// The index of the first line of each page; a body too short for one line
// still takes one line per page, so paging always advances.
std::vector<size_t> PageStarts(size_t line_count, int line_height, int body_height);

// The header or footer line of one page: the first "&p" becomes the page
// number, then the first "&f" the document name; the result is formatted
// with the template's time codes ("%d", "%m", "%Y" ...) on `when`. A "%" in
// the document name stays a plain "%".
std::string PageLine(const std::string& templ, int page, const std::string& document_name,
                     std::time_t when);

// The time a header or footer shows: the system time for choice 1 or a
// path without ".", else the file's last change; the system time again when
// the file cannot be found.
std::time_t PageLineTime(int choice, const std::string& path, std::time_t now);

}  // namespace textcomp
