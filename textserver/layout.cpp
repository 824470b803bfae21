/*
 * Turns text into line and page positions without drawing anything or keeping state between calls.
 * A TextMeasure taken from a device context supplies the widths, LayoutLines cuts the text into
 * ranges that refer back to the string, and PageStarts groups those lines by height. PageLine and
 * PageLineTime stand apart from that path and prepare the header and footer.
 */
#include "textserver/layout.h"

#include <sys/stat.h>
#include <algorithm>
#include "platform/gui/text.h"

namespace textcomp {

TextMeasure TextMeasure::From(HDC dc, int tab_stop_units) {
  TextMeasure m{};
  GetCharWidth32(dc, 0, 255, m.widths);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  m.height = std::max<int>(1, tm.tmHeight);
  m.ave_width = std::max<int>(1, tm.tmAveCharWidth);
  // At 4 units per character, 32 units with an average width of 7 give 56 pixels. The minimum of 1
  // keeps Advance from dividing by zero.
  m.tab_pixels = std::max(1, tab_stop_units * m.ave_width / 4);
  return m;
}

std::vector<Line> LayoutLines(const std::string& text, const TextMeasure& m, int wrap_width,
                              size_t first, size_t last) {
  std::vector<Line> lines;
  last = std::min(last, text.size());
  first = std::min(first, last);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t pos = first;
  while (true) {
    size_t line_start = pos;
    int x = 0;
    size_t blank = std::string::npos;  // position after the last blank
    while (pos < last && s[pos] != '\n' && s[pos] != '\r') {
      int nx = m.Advance(x, s[pos]);
      // The test on pos lets a character wider than wrap_width have a line of its own, so the loop
      // always moves on.
      if (wrap_width > 0 && nx > wrap_width && pos > line_start) {
        // With 10 pixels per character and a wrap width of 40, "ab cd" overflows at "d"; the line
        // ends after the blank, as {0, 3}, and pos goes back to 3 to measure "cd" again.
        size_t end = blank != std::string::npos ? blank : pos;
        lines.push_back({line_start, end - line_start});
        pos = end;
        line_start = pos;
        x = 0;
        blank = std::string::npos;
        continue;
      }
      x = nx;
      if (s[pos] == ' ' || s[pos] == '\t') blank = pos + 1;
      ++pos;
    }
    // Pushed even when empty: empty text gives one line, and "a\n" gives {0, 1} and {2, 0}.
    lines.push_back({line_start, pos - line_start});
    if (pos >= last) break;
    if (s[pos] == '\r' && pos + 1 < last && s[pos + 1] == '\n') ++pos;
    ++pos;
  }
  return lines;
}

int LinesWidth(const std::string& text, const std::vector<Line>& lines, const TextMeasure& m) {
  int widest = 0;
  for (const Line& l : lines) {
    int x = 0;
    for (size_t i = 0; i < l.length; ++i) x = m.Advance(x, static_cast<unsigned char>(text[l.start + i]));
    widest = std::max(widest, x);
  }
  return widest;
}

std::vector<size_t> PageStarts(size_t line_count, int line_height, int body_height) {
  // With 25 lines of height 10 and a body of 100, ten lines fit and the pages start at 0, 10 and
  // 20.
  size_t per_page = std::max(1, body_height / std::max(1, line_height));
  std::vector<size_t> starts;
  for (size_t i = 0; i < std::max<size_t>(line_count, 1); i += per_page) starts.push_back(i);
  return starts;
}

namespace {
void ReplaceFirst(std::string& s, const std::string& what, const std::string& with) {
  size_t at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}
}  // namespace

std::string PageLine(const std::string& templ, int page, const std::string& document_name,
                     std::time_t when) {
  std::string line = templ;
  ReplaceFirst(line, "&p", std::to_string(page));
  // Each "%" is doubled because the name passes through strftime with the rest of the line.
  std::string name;
  for (char c : document_name) {
    name += c;
    if (c == '%') name += '%';
  }
  ReplaceFirst(line, "&f", name);
  if (line.empty()) return line;
  std::tm tm{};
  localtime_r(&when, &tm);
  // strftime gives 0 both for no room and for an empty result; a marker
  // character tells them apart.
  std::string format = line + "\x01";
  std::vector<char> out(format.size() * 4 + 64);
  for (;;) {
    size_t n = std::strftime(out.data(), out.size(), format.c_str(), &tm);
    if (n > 0) return std::string(out.data(), n - 1);
    if (out.size() > (1u << 20)) return line;
    out.resize(out.size() * 2);
  }
}

std::time_t PageLineTime(int choice, const std::string& path, std::time_t now) {
  if (choice == 1 || path.find('.') == std::string::npos) return now;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return now;
  return st.st_mtime;
}

}  // namespace textcomp
