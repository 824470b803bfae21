/*
 * Implements an edit control that holds its content in one byte string and draws text, selection
 * and caret itself. Handle receives the window messages and passes keys to Key and Char, mouse
 * points to CharFromPoint and painting to Paint. User edits end in Replace or Undo, which both
 * finish in Changed to notify the parent and bring the caret into view. Lines are never stored:
 * Layout derives them afresh from text, style, font and rectangle, so a change to one of these
 * needs just a repaint. Positions are byte offsets into the text.
 */
#include <algorithm>
#include <cstring>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

// One displayed row as byte offsets into Edit::text; a wrapped paragraph gives several rows.
struct Line {
  size_t start, len;  // len without the line break
};

struct Edit : Control {
  std::string text;
  // The selection runs between anchor, its fixed end, and caret, its moving end; equal values mean
  // no selection. Either may be the larger, hence SelMin and SelMax.
  size_t anchor = 0, caret = 0;
  bool modified = false, focused = false, tracking = false;
  size_t limit = 30000;
  // A single undo level: a full copy of the text with its selection, meaningful only while
  // can_undo is set.
  std::string undo_text;
  size_t undo_anchor = 0, undo_caret = 0;
  bool can_undo = false;
  std::vector<int> tabs;  // dialog units
  RECT format{0, 0, 0, 0};
  // While false, Format() follows the client area; once EM_SETRECT supplies a rectangle, that one
  // stays in force whatever the window size.
  bool format_set = false;
  // Scroll position: the index of the top row in Layout's result, and the pixels hidden at the
  // left.
  int first_line = 0, x_offset = 0;

  bool Multi() const { return Style() & ES_MULTILINE; }
  bool ReadOnly() const { return Style() & ES_READONLY; }
  size_t SelMin() const { return std::min(anchor, caret); }
  size_t SelMax() const { return std::max(anchor, caret); }

  RECT Format() const {
    if (format_set) return format;
    RECT r = Client();
    if (Multi()) return {r.left + 1, r.top, r.right - 1, r.bottom};
    return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }

  // The caller must hand the DC back with ReleaseDC. The font is selected here because all the
  // measuring below depends on it.
  HDC MeasureDc() const {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    return dc;
  }
  int AvgWidth(HDC dc) const {
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    return tm.tmAveCharWidth;
  }
  // Converts tab stops to pixels, a dialog unit being a quarter of the average character width:
  // with an average of 8, a stop at 16 becomes 32 pixels. With no stops set, one entry of 32 units
  // gives tabs every eight average characters.
  std::vector<int> PixelTabs(HDC dc) const {
    int avg = AvgWidth(dc);
    std::vector<int> v;
    if (tabs.empty()) return {32 * avg / 4};
    for (int t : tabs) v.push_back(t * avg / 4);
    return v;
  }
  // Password text is masked byte for byte, so offsets into the masked string match offsets into
  // the text, and Width measures the same glyphs that Paint draws.
  std::string Shown(size_t start, size_t len) const {
    std::string s = text.substr(start, len);
    if (Style() & ES_PASSWORD) std::fill(s.begin(), s.end(), '*');
    return s;
  }
  int Width(HDC dc, size_t start, size_t len) const {
    std::string s = Shown(start, len);
    std::vector<int> t = PixelTabs(dc);
    DWORD e = GetTabbedTextExtent(dc, s.c_str(), static_cast<int>(s.size()), static_cast<int>(t.size()), t.data());
    // The low word of the extent is the width, the high word the height.
    return LOWORD(e);
  }
  int LineHeight(HDC dc) const {
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // Callers divide by this height, so it must not be zero.
    return std::max<LONG>(1, tm.tmHeight);
  }

  // Lines as shown: at line breaks, and at the width when the control wraps.
  std::vector<Line> Layout(HDC dc) const {
    // The result has at least one row, even for empty text, and callers index it on that basis.
    // "ab\r\n" gives {0,2} and {4,0}: a trailing break opens an empty last row.
    std::vector<Line> lines;
    if (!Multi()) {
      lines.push_back({0, text.size()});
      return lines;
    }
    // Text wraps only when neither horizontal scrolling style is set.
    bool wrap = !(Style() & ES_AUTOHSCROLL) && !(Style() & WS_HSCROLL);
    RECT f = Format();
    int avail = f.right - f.left;
    size_t i = 0;
    while (true) {
      size_t end = text.find("\r\n", i);
      size_t seg_end = end == std::string::npos ? text.size() : end;
      size_t st = i;
      if (wrap && avail > 0) {
        while (st < seg_end && Width(dc, st, seg_end - st) > avail) {
          // Starting at one character guarantees progress even if that character is wider than the
          // row; otherwise the loop would never end.
          size_t fit = st + 1;
          while (fit < seg_end && Width(dc, st, fit + 1 - st) <= avail) ++fit;
          // Breaks after the last space that fits, leaving the space on the upper row. If "hello
          // world" has room for 8 characters, fit is 8 and brk becomes 6, giving {0,6} and {6,5}.
          // A word with no space before it is split at fit.
          size_t brk = fit;
          for (size_t k = fit; k > st; --k)
            if (text[k - 1] == ' ') {
              brk = k;
              break;
            }
          lines.push_back({st, brk - st});
          st = brk;
        }
      }
      lines.push_back({st, seg_end - st});
      if (end == std::string::npos) break;
      i = end + 2;
    }
    return lines;
  }
  // Finds the row by the start of the next one, so an offset exactly at a wrap point belongs to
  // the lower row. Offsets beyond the text fall on the last row.
  int LineOf(const std::vector<Line>& lines, size_t pos) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      size_t next = i + 1 < lines.size() ? lines[i + 1].start : std::string::npos;
      if (pos < next || i + 1 == lines.size()) return static_cast<int>(i);
    }
    return 0;
  }
  // Picks the character boundary nearest to x, which is relative to the row's start. With 8-pixel
  // characters, x = 11 lies below the midpoint 12 between boundaries 1 and 2 and gives 1, while x
  // = 12 gives 2. An x past the end gives the row's end.
  size_t CharAt(HDC dc, const Line& ln, int x) const {
    size_t best = ln.start;
    for (size_t k = 0; k <= ln.len; ++k) {
      int w = Width(dc, ln.start, k);
      int w_next = k < ln.len ? Width(dc, ln.start, k + 1) : w;
      if (x < (w + w_next) / 2 || k == ln.len) {
        best = ln.start + k;
        break;
      }
    }
    return best;
  }
  size_t CharFromPoint(int x, int y) {
    HDC dc = MeasureDc();
    auto lines = Layout(dc);
    RECT f = Format();
    int h = LineHeight(dc);
    int li = first_line + (y - f.top) / h;
    // A drag can leave the window, so the row is clamped to an existing one before it is used as
    // an index.
    li = std::clamp(li, 0, static_cast<int>(lines.size()) - 1);
    size_t p = CharAt(dc, lines[li], x - f.left + x_offset);
    ReleaseDC(hwnd, dc);
    return p;
  }

  // Call this after text, anchor and caret are final: the parent is notified synchronously and may
  // read them. EN_UPDATE goes out before the repaint is requested, EN_CHANGE after the view has
  // scrolled.
  void Changed() {
    modified = true;
    Command(EN_UPDATE);
    InvalidateRect(hwnd, nullptr, TRUE);
    ScrollCaret();
    Command(EN_CHANGE);
  }
  void SaveUndo() {
    undo_text = text;
    undo_anchor = anchor;
    undo_caret = caret;
    can_undo = true;
  }
  // Replaces the selection; false when the limit refuses all of it.
  bool Replace(std::string s, bool undoable = true) {
    if (!Multi()) {
      // A single-line control keeps only what precedes the first line break, so pasting "ab\r\ncd"
      // inserts "ab".
      size_t nl = s.find_first_of("\r\n");
      if (nl != std::string::npos) s.resize(nl);
    }
    if (Style() & ES_UPPERCASE)
      for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (Style() & ES_LOWERCASE)
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t a = SelMin(), b = SelMax();
    // Room counts the selected text as already gone: limit 10, length 8 and 3 selected leave 10 -
    // (8 - 3) = 5. The comparison comes first because WM_SETTEXT ignores the limit, and the
    // unsigned subtraction would wrap for a longer text.
    size_t room = limit > text.size() - (b - a) ? limit - (text.size() - (b - a)) : 0;
    if (s.size() > room) {
      s.resize(room);
      Command(EN_MAXTEXT);
      // With a selection the edit still goes ahead, removing the selected text even if nothing can
      // be inserted.
      if (s.empty() && a == b) return false;
    }
    // The snapshot has to be taken before the text is altered.
    if (undoable) SaveUndo();
    text.replace(a, b - a, s);
    anchor = caret = a + s.size();
    Changed();
    return true;
  }
  // Scrolls by the least number of rows that shows the caret: with 5 rows visible from row 0, a
  // caret on row 7 makes first_line 3.
  void ScrollCaret() {
    HDC dc = MeasureDc();
    auto lines = Layout(dc);
    RECT f = Format();
    int h = LineHeight(dc);
    int visible = std::max(1, static_cast<int>((f.bottom - f.top) / h));
    int li = LineOf(lines, caret);
    if (li < first_line) first_line = li;
    if (li >= first_line + visible) first_line = li - visible + 1;
    int x = Width(dc, lines[li].start, caret - lines[li].start);
    int avail = f.right - f.left;
    // Sideways it moves a quarter of the width further than needed, so that typing does not scroll
    // at each character. With avail 100 and offset 0, x = 120 gives 120 - 100 + 1 + 25 = 46.
    if (x - x_offset > avail - 1) x_offset = x - avail + 1 + avail / 4;
    if (x < x_offset) x_offset = std::max(0, x - avail / 4);
    if (Multi() && !(Style() & ES_AUTOHSCROLL)) x_offset = 0;
    ReleaseDC(hwnd, dc);
  }
  // Clamps both ends to the text and repaints, but neither scrolls nor notifies the parent.
  void SetSel(size_t a, size_t b) {
    anchor = std::min(a, text.size());
    caret = std::min(b, text.size());
    // Never inside a line break.
    auto fix = [&](size_t& p) {
      // An offset between CR and LF moves back before the CR: in "ab\r\ncd", 3 becomes 2.
      // Otherwise an edit could split the pair, and Layout recognises only the whole pair as a
      // break.
      if (p > 0 && p < text.size() && text[p - 1] == '\r' && text[p] == '\n') --p;
    };
    fix(anchor);
    fix(caret);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  void Copy() {
    // Masked text must not reach the clipboard in the clear.
    if (SelMin() == SelMax() || (Style() & ES_PASSWORD)) return;
    parvane::gui::SetClipboardText(text.substr(SelMin(), SelMax() - SelMin()));
  }
  void Paste() {
    if (ReadOnly()) return;
    std::string s = parvane::gui::ClipboardText();
    if (!s.empty()) Replace(s);
  }
  void Clear() {
    if (!ReadOnly() && SelMin() != SelMax()) Replace("");
  }
  // Swaps the current state with the saved one rather than discarding it, so a second Undo
  // restores what the first took away. can_undo therefore stays set.
  void Undo() {
    if (!can_undo || ReadOnly()) return;
    std::string t = text;
    size_t a = anchor, c = caret;
    text = undo_text;
    anchor = undo_anchor;
    caret = undo_caret;
    undo_text = t;
    undo_anchor = a;
    undo_caret = c;
    Changed();
  }

  // Without extend the anchor follows the caret and the selection collapses; with it the anchor
  // stays and the selection grows or shrinks.
  void Move(size_t to, bool extend) {
    caret = to;
    if (!extend) anchor = to;
    SetSel(anchor, caret);
    ScrollCaret();
  }

  void Key(WPARAM vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    HDC dc = MeasureDc();
    auto lines = Layout(dc);
    int li = LineOf(lines, caret);
    switch (vk) {
      case VK_LEFT:
        // With a selection and no Shift, the arrow only collapses it to the edge on that side.
        // Otherwise the caret steps one byte, or two across a CR LF pair.
        if (!shift && SelMin() != SelMax()) Move(SelMin(), false);
        else if (caret > 0) Move(caret >= 2 && text.compare(caret - 2, 2, "\r\n") == 0 ? caret - 2 : caret - 1, shift);
        break;
      case VK_RIGHT:
        if (!shift && SelMin() != SelMax()) Move(SelMax(), false);
        else if (caret < text.size()) Move(text.compare(caret, 2, "\r\n") == 0 ? caret + 2 : caret + 1, shift);
        break;
      case VK_HOME: Move(ctrl ? 0 : lines[li].start, shift); break;
      case VK_END: Move(ctrl ? text.size() : lines[li].start + lines[li].len, shift); break;
      case VK_UP:
      case VK_DOWN: {
        if (!Multi()) {
          Move(vk == VK_UP ? (caret > 0 ? caret - 1 : 0) : std::min(text.size(), caret + 1), shift);
          break;
        }
        int target = li + (vk == VK_UP ? -1 : 1);
        if (target < 0 || target >= static_cast<int>(lines.size())) break;
        // Keeps the caret's pixel distance from the row start, not its character count, so it
        // moves straight up or down in a proportional font.
        int x = Width(dc, lines[li].start, caret - lines[li].start);
        Move(CharAt(dc, lines[target], x), shift);
        break;
      }
      case VK_DELETE:
        if (ReadOnly()) break;
        if (shift) {
          Copy();
          Clear();
        } else if (SelMin() != SelMax()) {
          Clear();
        } else if (caret < text.size()) {
          // Selects the character after the caret, or a whole CR LF pair, and lets Replace remove
          // it; deletion thus shares the undo and notification path.
          anchor = text.compare(caret, 2, "\r\n") == 0 ? caret + 2 : caret + 1;
          Replace("");
        }
        break;
      case VK_INSERT:
        if (ctrl) Copy();
        else if (shift) Paste();
        break;
    }
    ReleaseDC(hwnd, dc);
  }

  void Char(WPARAM c) {
    // Ctrl with a letter arrives as the letter's place in the alphabet, so 3 is Ctrl+C. These
    // cases come before the read-only test because copying stays allowed; Paste, Clear and Undo
    // make that test themselves.
    switch (c) {
      case 3: Copy(); return;
      case 22: Paste(); return;
      case 24: Copy(); Clear(); return;
      case 26: Undo(); return;
    }
    if (ReadOnly()) return;
    if (c == '\b') {
      if (SelMin() != SelMax()) {
        Clear();
      } else if (caret > 0) {
        anchor = caret >= 2 && text.compare(caret - 2, 2, "\r\n") == 0 ? caret - 2 : caret - 1;
        Replace("");
      }
      return;
    }
    if (c == '\r') {
      // Enter is stored as the CR LF pair that Layout searches for.
      if (Multi()) Replace("\r\n");
      return;
    }
    if (c == '\t') {
      if (Multi()) Replace("\t");
      return;
    }
    if (c < 32 || c > 255) return;
    // Filters typed characters only; pasted text goes to Replace without passing here.
    if ((Style() & ES_NUMBER) && !(c >= '0' && c <= '9')) {
      MessageBeep(0);
      return;
    }
    Replace(std::string(1, static_cast<char>(c)));
  }

  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r = Client();
    bool plain = ReadOnly() || !IsWindowEnabled(hwnd);
    // The parent may set colours on the DC while answering, so this must precede reading them back
    // below.
    HBRUSH bg = Colours(dc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &r, bg);
    COLORREF fg = GetTextColor(dc), bk = GetBkColor(dc);
    if (!IsWindowEnabled(hwnd)) fg = GetSysColor(COLOR_GRAYTEXT);
    SelectObject(dc, Font());
    RECT f = Format();
    // Clipping starts after the fill, so the margins outside the format rectangle still get the
    // background.
    IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
    auto lines = Layout(dc);
    int h = LineHeight(dc);
    std::vector<int> t = PixelTabs(dc);
    bool show_sel = focused || (Style() & ES_NOHIDESEL);
    size_t s0 = SelMin(), s1 = SelMax();
    for (int i = first_line; i < static_cast<int>(lines.size()); ++i) {
      int y = f.top + (i - first_line) * h;
      if (y >= f.bottom) break;
      const Line& ln = lines[i];
      int x0 = f.left - x_offset;
      int w = Width(dc, ln.start, ln.len);
      if (!Multi()) {
        DWORD align = Style() & 3;
        if (align == ES_CENTER) x0 = f.left + (f.right - f.left - w) / 2;
        else if (align == ES_RIGHT) x0 = f.right - w - 1;
      }
      // Three runs: before, inside and after the selection.
      size_t a = std::clamp(s0, ln.start, ln.start + ln.len), b = std::clamp(s1, ln.start, ln.start + ln.len);
      // A hidden selection is moved to the row's end, which leaves the whole row in the first,
      // unselected run.
      if (!show_sel) a = b = ln.start + ln.len;
      struct Run {
        size_t st, n;
        bool sel;
      } runs[3] = {{ln.start, a - ln.start, false}, {a, b - a, true}, {b, ln.start + ln.len - b, false}};
      for (auto& run : runs) {
        if (!run.n) continue;
        // Measured from the row start instead of adding up run widths, so tabs inside the row
        // expand as they do in Layout.
        int x = x0 + Width(dc, ln.start, run.st - ln.start);
        std::string s = Shown(run.st, run.n);
        SetBkMode(dc, run.sel ? OPAQUE : TRANSPARENT);
        SetTextColor(dc, run.sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
        SetBkColor(dc, run.sel ? GetSysColor(COLOR_HIGHLIGHT) : bk);
        TabbedTextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()), static_cast<int>(t.size()), t.data(), x0);
      }
      // At a wrap point the caret offset is both the end of one row and the start of the next;
      // LineOf settles on one, so the caret is drawn once.
      if (focused && caret >= ln.start && caret <= ln.start + ln.len && LineOf(lines, caret) == i) {
        int cx = x0 + Width(dc, ln.start, caret - ln.start);
        RECT cr{cx, y, cx + 1, y + h};
        FillRect(dc, &cr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
    }
    EndPaint(hwnd, &ps);
  }

  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
        // The name may be a resource ordinal instead of a string pointer and must not be read
        // then.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) text = cs->lpszName;
        if (!Multi()) limit = 30000;
        return 0;
      }
      case WM_NCCREATE: {
        // WS_BORDER edits draw a sunken frame as the platform's do.
        return DefWindowProc(hwnd, m, w, l);
      }
      case WM_PAINT: Paint(); return 0;
      // Paint fills the whole client area, so erasing first would only cause flicker.
      case WM_ERASEBKGND: return 1;
      case WM_GETDLGCODE:
        return 0x0080 | 0x0001 | 0x0008 | (Multi() ? 0x0004 : 0);  // chars, arrows, has-setsel, all keys
      case WM_SETTEXT:
        text = l ? reinterpret_cast<const char*>(l) : "";
        if (!Multi()) {
          size_t nl = text.find_first_of("\r\n");
          if (nl != std::string::npos) text.resize(nl);
        }
        // New text starts afresh: old offsets, scroll position and undo copy belong to the
        // previous content.
        anchor = caret = 0;
        first_line = x_offset = 0;
        modified = false;
        can_undo = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Command(EN_CHANGE);
        return TRUE;
      case WM_GETTEXT: {
        char* buf = reinterpret_cast<char*>(l);
        if (!buf || !w) return 0;
        // The size in w includes the terminator: with w = 5, "abcdefg" yields "abcd" and returns
        // 4. The zero test above keeps w - 1 from wrapping.
        size_t n = std::min(text.size(), static_cast<size_t>(w) - 1);
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text.size());
      case WM_CHAR: Char(w); return 0;
      case WM_KEYDOWN: Key(w); return 0;
      case WM_SETFOCUS:
        focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Command(EN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Command(EN_KILLFOCUS);
        return 0;
      case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        size_t p = CharFromPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        Move(p, GetKeyState(VK_SHIFT) < 0);
        tracking = true;
        // Capture keeps mouse moves coming when the drag leaves the window.
        SetCapture(hwnd);
        return 0;
      }
      case WM_LBUTTONDBLCLK: {
        size_t p = CharFromPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        size_t a = p, b = p;
        // Only white space ends a word, so punctuation is selected along with it: a double click
        // in "foo, bar" can take "foo,".
        auto word = [&](size_t i) { return i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])); };
        while (a > 0 && word(a - 1)) --a;
        while (word(b)) ++b;
        SetSel(a, b);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (tracking) Move(CharFromPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)), true);
        return 0;
      case WM_LBUTTONUP:
        if (tracking) {
          tracking = false;
          ReleaseCapture();
        }
        return 0;
      case WM_CAPTURECHANGED: tracking = false; return 0;
      case WM_CUT: Copy(); Clear(); return 0;
      case WM_COPY: Copy(); return 0;
      case WM_PASTE: Paste(); return 0;
      case WM_CLEAR: Clear(); return 0;
      case WM_UNDO:
      case EM_UNDO: Undo(); return can_undo;
      case EM_CANUNDO: return can_undo;
      case EM_EMPTYUNDOBUFFER: can_undo = false; return 0;
      case EM_GETSEL: {
        if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(SelMin());
        if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(SelMax());
        // The packed result has 16 bits for each end and is capped at 0xFFFF; the pointers receive
        // the uncapped offsets.
        return MAKELONG(static_cast<WORD>(std::min<size_t>(SelMin(), 0xFFFF)), static_cast<WORD>(std::min<size_t>(SelMax(), 0xFFFF)));
      }
      case EM_SETSEL: {
        // Narrowing to int recovers -1 whether or not it was sign-extended to 64 bits. Start 0
        // with end -1 selects everything.
        long a = static_cast<long>(static_cast<int>(w)), b = static_cast<long>(static_cast<int>(l));
        if (a < 0) {
          SetSel(caret, caret);  // -1 removes the selection
          return 0;
        }
        size_t sa = static_cast<size_t>(a), sb = b < 0 ? text.size() : static_cast<size_t>(b);
        SetSel(sa, sb);
        return 0;
      }
      case EM_REPLACESEL:
        Replace(l ? reinterpret_cast<const char*>(l) : "", w != 0);
        return 0;
      case EM_GETMODIFY: return modified;
      case EM_SETMODIFY: modified = w != 0; return 0;
      // Zero lifts the limit to a very large value. Text already longer than a new limit is not
      // cut.
      case EM_LIMITTEXT: limit = w ? static_cast<size_t>(w) : 0x7FFFFFFE; return 0;
      case EM_GETLIMITTEXT: return static_cast<LRESULT>(limit);
      case EM_SETREADONLY:
        SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(w ? (Style() | ES_READONLY) : (Style() & ~ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      case EM_SETTABSTOPS: {
        tabs.clear();
        const int* t = reinterpret_cast<const int*>(l);
        for (WPARAM i = 0; i < w && t; ++i) tabs.push_back(t[i]);
        if (w == 1 && t) tabs = {t[0]};
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      case EM_GETRECT: {
        if (l) *reinterpret_cast<RECT*>(l) = Format();
        return 0;
      }
      case EM_SETRECT:
        if (l) {
          format = *reinterpret_cast<const RECT*>(l);
          format_set = true;
        } else {
          format_set = false;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case EM_SCROLLCARET: ScrollCaret(); return TRUE;
      case EM_GETLINECOUNT: {
        HDC dc = MeasureDc();
        LRESULT n = static_cast<LRESULT>(Layout(dc).size());
        ReleaseDC(hwnd, dc);
        return n;
      }
      case EM_GETFIRSTVISIBLELINE: return first_line;
      case EM_LINEINDEX: {
        HDC dc = MeasureDc();
        auto lines = Layout(dc);
        ReleaseDC(hwnd, dc);
        // A negative index asks for the row that holds the caret.
        int li = static_cast<int>(static_cast<intptr_t>(w)) < 0 ? LineOf(lines, caret) : static_cast<int>(w);
        if (li >= static_cast<int>(lines.size())) return -1;
        return static_cast<LRESULT>(lines[li].start);
      }
      case EM_LINELENGTH: {
        HDC dc = MeasureDc();
        auto lines = Layout(dc);
        ReleaseDC(hwnd, dc);
        if (static_cast<intptr_t>(w) < 0) return 0;
        // Here w is a character offset, not a row number, and the result is the length of the row
        // containing it.
        return static_cast<LRESULT>(lines[LineOf(lines, static_cast<size_t>(w))].len);
      }
      case EM_LINEFROMCHAR: {
        HDC dc = MeasureDc();
        auto lines = Layout(dc);
        ReleaseDC(hwnd, dc);
        return LineOf(lines, static_cast<intptr_t>(w) < 0 ? caret : static_cast<size_t>(w));
      }
      case EM_GETLINE: {
        HDC dc = MeasureDc();
        auto lines = Layout(dc);
        ReleaseDC(hwnd, dc);
        char* buf = reinterpret_cast<char*>(l);
        if (!buf || w >= lines.size()) return 0;
        WORD cap;
        // The caller passes the buffer's capacity in its first two bytes, so it must be read
        // before the text overwrites them. The copy gets no terminator; the returned count marks
        // its end.
        std::memcpy(&cap, buf, 2);
        size_t n = std::min<size_t>(cap, lines[w].len);
        std::memcpy(buf, text.data() + lines[w].start, n);
        return static_cast<LRESULT>(n);
      }
      case EM_POSFROMCHAR: {
        HDC dc = MeasureDc();
        auto lines = Layout(dc);
        int li = LineOf(lines, static_cast<size_t>(w));
        RECT f = Format();
        int x = f.left - x_offset + Width(dc, lines[li].start, std::min(static_cast<size_t>(w), text.size()) - lines[li].start);
        int y = f.top + (li - first_line) * LineHeight(dc);
        ReleaseDC(hwnd, dc);
        return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
      }
      case EM_CHARFROMPOS: {
        size_t p = CharFromPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        HDC dc = MeasureDc();
        int li = LineOf(Layout(dc), p);
        ReleaseDC(hwnd, dc);
        return MAKELONG(static_cast<WORD>(p), static_cast<WORD>(li));
      }
      case WM_SIZE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Edit>(h, m, w, l); }

}  // namespace parvane::gui::detail
