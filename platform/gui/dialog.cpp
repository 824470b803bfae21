/*
 * Builds dialog windows from a text template language, runs them modally and supplies the dialog
 * side of the window API: default procedure, keyboard navigation and control helpers. Template
 * text goes through a small lexer into a DialogTemplate, which is scaled from dialog units to
 * pixels and turned into one window with a child per item. A modal call then pumps messages until
 * EndDialog records a result for the window or the window is gone. When the message queue runs
 * dry, the loop takes its next answer from a queue of scripted steps, and cancels the dialog once
 * no step is left. Fonts, units, results and steps sit in one process-wide state guarded by
 * detail::Lock(), a recursive mutex.
 */
#include "platform/gui/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include "platform/base/resources.h"
#include "platform/gui/internal.h"
#include "platform/gui/menu.h"

namespace parvane::gui {
namespace {

// Shared by every dialog in the process. The maps are keyed by window handle, so their entries
// have to go before a handle can be used again: fonts and units are dropped on WM_NCDESTROY, and
// ended is emptied of its entry when the modal call collects the result.
struct DialogState {
  DialogControlFactory factory;
  std::deque<DialogStep> steps;
  std::vector<ShownDialog> shown;
  std::map<HWND, INT_PTR> ended;  // modal dialogs that EndDialog finished
  // Holds just the fonts created for a template's FONT statement, and owns them. A dialog that
  // uses the stock font has no entry, so that font is not deleted.
  std::map<HWND, HFONT> fonts;
  // Pixel width and height behind 4 horizontal and 8 vertical dialog units, measured once at
  // creation and read again by MapDialogRect.
  std::map<HWND, SIZE> units;
};
// Allocated on first use and not destroyed, so windows torn down late in the process can still
// reach it.
DialogState& D() {
  static auto* d = new DialogState;
  return *d;
}

// Names that a template may use in a style expression. A name not in this table makes the parse
// fail instead of being ignored, so a new style needs an entry here or has to be written as a
// number. Some entries are zero, such as SS_LEFT and BS_PUSHBUTTON; they read well in a template
// but change no bits, with or without NOT.
const std::map<std::string, DWORD>& StyleNames() {
  static const std::map<std::string, DWORD> names = {
      {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
      {"WS_MINIMIZE", WS_MINIMIZE}, {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED},
      {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS}, {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_MAXIMIZE", WS_MAXIMIZE},
      {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", WS_DLGFRAME},
      {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL}, {"WS_SYSMENU", WS_SYSMENU},
      {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
      {"WS_MINIMIZEBOX", WS_MINIMIZEBOX}, {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
      {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW}, {"WS_POPUPWINDOW", WS_POPUPWINDOW},
      {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME}, {"WS_EX_NOPARENTNOTIFY", WS_EX_NOPARENTNOTIFY},
      {"WS_EX_TOPMOST", WS_EX_TOPMOST}, {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
      {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW}, {"WS_EX_WINDOWEDGE", WS_EX_WINDOWEDGE},
      {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE}, {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
      {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
      {"DS_ABSALIGN", DS_ABSALIGN}, {"DS_SYSMODAL", DS_SYSMODAL}, {"DS_LOCALEDIT", DS_LOCALEDIT},
      {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_NOIDLEMSG", DS_NOIDLEMSG},
      {"DS_SETFOREGROUND", DS_SETFOREGROUND}, {"DS_3DLOOK", DS_3DLOOK}, {"DS_FIXEDSYS", DS_FIXEDSYS},
      {"DS_NOFAILCREATE", DS_NOFAILCREATE}, {"DS_CONTROL", DS_CONTROL}, {"DS_CENTER", DS_CENTER},
      {"DS_CENTERMOUSE", DS_CENTERMOUSE}, {"DS_CONTEXTHELP", DS_CONTEXTHELP},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
      {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
      {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {"BS_OWNERDRAW", BS_OWNERDRAW}, {"BS_LEFTTEXT", BS_LEFTTEXT}, {"BS_ICON", BS_ICON}, {"BS_BITMAP", BS_BITMAP},
      {"BS_PUSHLIKE", BS_PUSHLIKE},
      {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_ICON", SS_ICON},
      {"SS_BLACKRECT", SS_BLACKRECT}, {"SS_GRAYRECT", SS_GRAYRECT}, {"SS_WHITERECT", SS_WHITERECT},
      {"SS_BLACKFRAME", SS_BLACKFRAME}, {"SS_GRAYFRAME", SS_GRAYFRAME}, {"SS_WHITEFRAME", SS_WHITEFRAME},
      {"SS_SIMPLE", SS_SIMPLE}, {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP}, {"SS_BITMAP", SS_BITMAP},
      {"SS_ETCHEDFRAME", SS_ETCHEDFRAME}, {"SS_NOPREFIX", SS_NOPREFIX}, {"SS_NOTIFY", SS_NOTIFY},
      {"SS_CENTERIMAGE", SS_CENTERIMAGE}, {"SS_SUNKEN", SS_SUNKEN},
      {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT}, {"ES_MULTILINE", ES_MULTILINE},
      {"ES_UPPERCASE", ES_UPPERCASE}, {"ES_LOWERCASE", ES_LOWERCASE}, {"ES_PASSWORD", ES_PASSWORD},
      {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_NOHIDESEL", ES_NOHIDESEL},
      {"ES_READONLY", ES_READONLY}, {"ES_WANTRETURN", ES_WANTRETURN}, {"ES_NUMBER", ES_NUMBER},
      {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
      {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS}, {"CBS_AUTOHSCROLL", 0x40},
      {"SBS_HORZ", SBS_HORZ}, {"SBS_VERT", SBS_VERT},
      {"UDS_WRAP", UDS_WRAP}, {"UDS_SETBUDDYINT", UDS_SETBUDDYINT}, {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
      {"UDS_ALIGNLEFT", UDS_ALIGNLEFT}, {"UDS_AUTOBUDDY", UDS_AUTOBUDDY}, {"UDS_ARROWKEYS", UDS_ARROWKEYS},
      {"UDS_HORZ", UDS_HORZ}, {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
      {"TCS_MULTILINE", TCS_MULTILINE}, {"TCS_FIXEDWIDTH", TCS_FIXEDWIDTH}, {"TCS_FOCUSNEVER", TCS_FOCUSNEVER},
      {"TVS_HASBUTTONS", TVS_HASBUTTONS}, {"TVS_HASLINES", TVS_HASLINES}, {"TVS_LINESATROOT", TVS_LINESATROOT},
      {"TVS_EDITLABELS", TVS_EDITLABELS}, {"TVS_DISABLEDRAGDROP", TVS_DISABLEDRAGDROP},
      {"TVS_SHOWSELALWAYS", TVS_SHOWSELALWAYS},
  };
  return names;
}

// The symbolic ids that Number() understands; other ids have to be written as numbers in a
// template.
const std::map<std::string, int>& IdNames() {
  static const std::map<std::string, int> ids = {{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                                                 {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                                                 {"IDNO", IDNO}, {"IDHELP", IDHELP}, {"IDC_STATIC", IDC_STATIC}};
  return ids;
}

// A cursor over the template text. The reading methods skip blanks and // comments first, then
// advance i past what they accept. Methods that go through Fail() leave a message in err; Comma()
// and PeekQuote() just answer false, so a missing comma has no message of its own.
struct Lex {
  std::string s;
  size_t i = 0;
  std::string err;
  void Space() {
    while (i < s.size()) {
      if (std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
      } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else {
        break;
      }
    }
  }
  bool End() {
    Space();
    return i >= s.size();
  }
  bool Comma() {
    Space();
    if (i < s.size() && s[i] == ',') {
      ++i;
      return true;
    }
    return false;
  }
  bool PeekQuote() {
    Space();
    return i < s.size() && s[i] == '"';
  }
  // Returns an empty string, without moving past the character, at a comma, a quote, a '|' or the
  // end of the text; callers treat that as an error. Braces count as word characters, so a block
  // brace needs a blank after it: "{ LTEXT" is two words, "{LTEXT" is one.
  std::string Word() {
    Space();
    size_t st = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-' || s[i] == '{' ||
                            s[i] == '}' || s[i] == '#'))
      ++i;
    return s.substr(st, i - st);
  }
  // Reads a quoted text with two ways of escaping: a doubled quote stands for one quote, and a
  // backslash gives tab, newline, carriage return or the next character itself. So "a""b" and
  // "a\"b" both yield a"b, and a path needs its backslashes doubled.
  bool Quoted(std::string* out) {
    Space();
    if (i >= s.size() || s[i] != '"') return Fail("a quoted text was expected");
    ++i;
    out->clear();
    while (i < s.size()) {
      if (s[i] == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          *out += '"';
          i += 2;
          continue;
        }
        ++i;
        return true;
      }
      if (s[i] == '\\' && i + 1 < s.size()) {
        char n = s[i + 1];
        *out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        i += 2;
        continue;
      }
      *out += s[i++];
    }
    return Fail("a text is not closed");
  }
  // Keeps the first message only, because the callers further up may fail again for a less exact
  // reason. The line is one plus the newlines before the cursor. Returns false so that callers can
  // write return Fail(...).
  bool Fail(const std::string& why) {
    if (err.empty()) {
      size_t line = 1 + static_cast<size_t>(std::count(s.begin(), s.begin() + static_cast<long>(std::min(i, s.size())), '\n'));
      err = "line " + std::to_string(line) + ": " + why;
    }
    return false;
  }
  // An expression of style names and numbers joined by '|', with NOT.
  bool Style(DWORD* out, DWORD base = 0) {
    // NOT terms collect in off and are taken away after the whole expression is read, so their
    // position does not matter. With base WS_CHILD | WS_VISIBLE, the text "NOT WS_VISIBLE |
    // WS_TABSTOP" gives WS_CHILD | WS_TABSTOP. On failure *out keeps its old value.
    DWORD v = base, off = 0;
    while (true) {
      Space();
      bool neg = false;
      size_t save = i;
      std::string w = Word();
      if (w == "NOT") {
        neg = true;
        w = Word();
      }
      if (w.empty()) {
        i = save;
        return Fail("a style was expected");
      }
      DWORD x;
      char* end = nullptr;
      unsigned long n = std::strtoul(w.c_str(), &end, 0);
      // Base 0 lets numbers be decimal, 0x hexadecimal or octal with a leading 0. The whole word
      // must convert; a lone "-" does not, and falls through to the name lookup, which rejects it.
      if (end && *end == 0 && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-')) {
        x = static_cast<DWORD>(n);
      } else {
        auto it = StyleNames().find(w);
        if (it == StyleNames().end()) return Fail("unknown style " + w);
        x = it->second;
      }
      if (neg)
        off |= x;
      else
        v |= x;
      Space();
      if (i < s.size() && s[i] == '|') {
        ++i;
        continue;
      }
      break;
    }
    *out = v & ~off;
    return true;
  }
  bool Number(int* out) {
    std::string w = Word();
    if (w.empty()) return Fail("a number was expected");
    // Names are tried first, since strtol would stop at their first letter and report an error.
    auto it = IdNames().find(w);
    if (it != IdNames().end()) {
      *out = it->second;
      return true;
    }
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 0);
    if (*end) return Fail("not a number: " + w);
    *out = static_cast<int>(v);
    return true;
  }
  // Reads "x, y, cx, cy" in dialog units. A missing comma ends the chain without a message, which
  // is why the template parser has a general one to fall back on.
  bool Rect(DialogItem* it) {
    return Number(&it->x) && Comma() && Number(&it->y) && Comma() && Number(&it->cx) && Comma() && Number(&it->cy);
  }
};

// The class and default style of each short control statement.
struct Statement {
  const char* word;
  const char* cls;
  DWORD style;
  bool has_text;
};
const Statement kStatements[] = {
    {"LTEXT", WC_STATIC, SS_LEFT | WS_GROUP, true},
    {"RTEXT", WC_STATIC, SS_RIGHT | WS_GROUP, true},
    {"CTEXT", WC_STATIC, SS_CENTER | WS_GROUP, true},
    {"ICON", WC_STATIC, SS_ICON, true},
    {"PUSHBUTTON", WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", WC_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"CHECKBOX", WC_BUTTON, BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"RADIOBUTTON", WC_BUTTON, BS_RADIOBUTTON, true},
    {"AUTORADIOBUTTON", WC_BUTTON, BS_AUTORADIOBUTTON, true},
    {"GROUPBOX", WC_BUTTON, BS_GROUPBOX, true},
    {"EDITTEXT", WC_EDIT, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"COMBOBOX", WC_COMBOBOX, CBS_DROPDOWNLIST | WS_TABSTOP, false},
    {"SCROLLBAR", WC_SCROLLBAR, SBS_HORZ, false},
};

// Blanks are dropped before pairing, so "1F a0" gives the bytes 0x1F and 0xA0. An odd number of
// digits fails before out is touched, while a bad digit fails with out partly filled.
bool ParseHex(const std::string& s, std::vector<unsigned char>* out) {
  std::string h;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) h += c;
  if (h.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < h.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    int a = nib(h[i]), b = nib(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out->push_back(static_cast<unsigned char>(a * 16 + b));
  }
  return true;
}

}  // namespace

// The whole text has to be one expression. When something follows it, the result is false although
// *out has already been written.
bool ParseStyle(const std::string& text, DWORD* out) {
  Lex lx{text, 0, {}};
  return lx.Style(out) && lx.End();
}

// Parses the header line, then optional statements up to BEGIN or '{', then one control or DATA
// line at a time up to END or '}'. It works on a local template and moves it into *out at the end,
// so a failed parse leaves the caller's template alone. error may be null.
bool ParseDialogTemplate(const std::string& text, DialogTemplate* out, std::string* error) {
  Lex lx{text, 0, {}};
  DialogTemplate t;
  auto fail = [&]() {
    if (error) *error = lx.err.empty() ? "malformed template" : lx.err;
    return false;
  };
  std::string w = lx.Word();
  // The comma expression first records the message in the lexer and then lets fail() copy it out.
  if (w != "DIALOG" && w != "DIALOGEX") return lx.Fail("DIALOG was expected"), fail();
  // A scratch item, used because Rect() fills a DialogItem; its four numbers become the dialog's
  // own rectangle.
  DialogItem r;
  if (!lx.Rect(&r)) return fail();
  t.x = r.x;
  t.y = r.y;
  t.cx = r.cx;
  t.cy = r.cy;
  // The style for a template without a STYLE statement. STYLE replaces it as a whole, while
  // CAPTION and FONT add their bit to whatever is set at that point.
  t.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
  bool in_body = false;
  while (!lx.End()) {
    w = lx.Word();
    if (!in_body) {
      if (w == "STYLE") {
        if (!lx.Style(&t.style)) return fail();
      } else if (w == "EXSTYLE") {
        if (!lx.Style(&t.ex_style)) return fail();
      } else if (w == "CAPTION") {
        if (!lx.Quoted(&t.caption)) return fail();
        t.style |= WS_CAPTION;
      } else if (w == "FONT") {
        if (!lx.Number(&t.font_size) || !lx.Comma() || !lx.Quoted(&t.font_face)) return fail();
        t.style |= DS_SETFONT;
      } else if (w == "MENU") {
        t.menu = lx.Word();
      } else if (w == "CLASS") {
        if (!lx.Quoted(&t.class_name)) return fail();
      } else if (w == "BEGIN" || w == "{") {
        in_body = true;
      } else {
        return lx.Fail("unknown statement " + w), fail();
      }
      continue;
    }
    if (w == "END" || w == "}") {
      in_body = false;
      if (!lx.End()) return lx.Fail("text after END"), fail();
      *out = std::move(t);
      return true;
    }
    DialogItem it;
    if (w == "CONTROL") {
      if (!lx.Quoted(&it.text) || !lx.Comma() || !lx.Number(&it.id) || !lx.Comma() || !lx.Quoted(&it.class_name) ||
          !lx.Comma() || !lx.Style(&it.style, WS_CHILD | WS_VISIBLE) || !lx.Comma() || !lx.Rect(&it))
        return fail();
      // The extended style is optional: without a comma here, the statement is over and the next
      // word starts a new one.
      if (lx.Comma() && !lx.Style(&it.ex_style)) return fail();
    } else if (w == "DATA") {
      int id;
      std::string hex;
      if (!lx.Number(&id) || !lx.Comma() || !lx.Quoted(&hex)) return fail();
      DialogItem* target = nullptr;
      // The control has to stand before its DATA line, as the search covers the items read so far.
      // There is no break, so when several items share an id, such as IDC_STATIC, the latest one
      // gets the bytes.
      for (auto& x : t.items)
        if (x.id == id) target = &x;
      if (!target || !ParseHex(hex, &target->data)) return lx.Fail("bad DATA line"), fail();
      continue;
    } else {
      const Statement* st = nullptr;
      for (auto& s : kStatements)
        if (w == s.word) st = &s;
      if (!st) return lx.Fail("unknown control " + w), fail();
      it.class_name = st->cls;
      // WS_CHILD and WS_VISIBLE are implied for these short forms, as they are for CONTROL.
      it.style = st->style | WS_CHILD | WS_VISIBLE;
      if (st->has_text) {
        if (!lx.Quoted(&it.text) || !lx.Comma()) return fail();
      }
      if (!lx.Number(&it.id) || !lx.Comma() || !lx.Rect(&it)) return fail();
      if (lx.Comma()) {
        // The keyword's own style is the starting value, so the written styles add to it and NOT
        // can remove part of it. A PUSHBUTTON with "NOT WS_TABSTOP" stays a push button but is
        // skipped by Tab.
        if (!lx.Style(&it.style, it.style)) return fail();
        if (lx.Comma() && !lx.Style(&it.ex_style)) return fail();
      }
    }
    t.items.push_back(std::move(it));
  }
  return lx.Fail("END was expected"), fail();
}

// The RT_DIALOG resource holds template text here, not the binary layout. Its length comes from
// SizeofResource, since resource data need not end in a zero byte.
bool LoadDialogTemplate(HINSTANCE instance, const char* name, DialogTemplate* out, std::string* error) {
  HRSRC r = FindResource(instance, name, MAKEINTRESOURCE(RT_DIALOG));
  if (!r) {
    if (error) *error = "no such dialog template";
    return false;
  }
  const char* p = static_cast<const char*>(LockResource(LoadResource(instance, r)));
  return ParseDialogTemplate(std::string(p, SizeofResource(instance, r)), out, error);
}

void SetDialogControlFactory(DialogControlFactory factory) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  D().factory = std::move(factory);
}

bool HasDialogControlFactory() {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  return static_cast<bool>(D().factory);
}

namespace {
// Without a font size this returns the stock GUI font, otherwise a new font that the caller has to
// delete; callers test font_size to tell the two apart. The height is negative to ask for
// character height instead of cell height: 8 points give MulDiv(8, 96, 72) = 11, so lfHeight is
// -11. A long face name is cut to fit LF_FACESIZE.
HFONT TemplateFont(const DialogTemplate& t) {
  if (!t.font_size) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONT lf{};
  lf.lfHeight = -MulDiv(t.font_size, 96, 72);
  lf.lfWeight = FW_NORMAL;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", t.font_face.c_str());
  return CreateFontIndirect(&lf);
}
// Measures the average letter width and the text height of a font. Dividing by 26 gives twice the
// average of the 52 letters, and (n + 1) / 2 rounds it: an extent of 338 gives 13 and then 7.
SIZE UnitsOf(HFONT f) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE sz;
  const char* alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32(dc, alpha, 52, &sz);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // device context, and callers may delete f next.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {(sz.cx / 26 + 1) / 2, tm.tmHeight};
}
}  // namespace

SIZE DialogBaseUnits(const DialogTemplate& t) {
  HFONT f = TemplateFont(t);
  SIZE s = UnitsOf(f);
  if (t.font_size) DeleteObject(f);
  return s;
}

// Replaces the queue, dropping steps that have not run yet; AddDialogStep appends to it instead.
void ScriptDialogs(std::vector<DialogStep> steps) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  D().steps.assign(steps.begin(), steps.end());
}
void AddDialogStep(DialogStep step) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  D().steps.push_back(std::move(step));
}
size_t PendingDialogSteps() {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  return D().steps.size();
}
const std::vector<ShownDialog>& ShownDialogs() { return D().shown; }
void ClearShownDialogs() {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  D().shown.clear();
}

// Pumps messages until done() holds and returns true for that alone. False means that the program
// is quitting, the window is gone, or nothing happened for several rounds. Messages come first, so
// a step runs on a dialog that has handled what was queued for it.
bool RunModalLoop(HWND window, const std::function<bool()>& done, const std::function<void()>& on_idle) {
  int idle_without_progress = 0;
  while (!done()) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      idle_without_progress = 0;
      if (m.message == WM_QUIT) {
        // The quit message has been taken off the queue here, so it is posted again for the loops
        // outside this one.
        PostQuitMessage(static_cast<int>(m.wParam));
        return false;
      }
      // Dialog keys are offered to IsDialogMessage first; what it takes must not be dispatched a
      // second time.
      if (!IsWindow(window) || !IsDialogMessage(window, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      continue;
    }
    if (!IsWindow(window)) return false;
    DialogStep step;
    {
      std::lock_guard<std::recursive_mutex> l(detail::Lock());
      if (!D().steps.empty()) {
        // The step leaves the queue before it runs and is called without the lock. If it opens
        // another modal dialog, that dialog's nested loop takes the step after it.
        step = std::move(D().steps.front());
        D().steps.pop_front();
      }
    }
    if (step) {
      step(window);
      idle_without_progress = 0;
      // Going round after a single step lets its messages be handled and done() be checked before
      // the next step is taken.
      continue;
    }
    // on_idle gets three calls in a row; the fourth quiet round gives up. A message or a step in
    // between sets the count back to zero.
    if (++idle_without_progress > 3) return false;
    if (on_idle) on_idle();
  }
  return true;
}

void ClickItem(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  RECT r;
  GetClientRect(c, &r);
  // A client rectangle starts at 0,0, so half of right and bottom is its middle: a 50 by 14
  // control is clicked at 25,7.
  ClickAt(c, {r.right / 2, r.bottom / 2});
}

void TypeInto(HWND dialog, int id, const std::string& text) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  // Key and TypeText take no window, so the control needs the focus. Selecting its whole content
  // then makes the new text replace the old.
  SetFocus(c);
  SendMessage(c, EM_SETSEL, 0, -1);
  PumpMessages();
  // With no characters to type, nothing would replace the selection, so Delete removes it.
  if (text.empty()) {
    Key(VK_DELETE);
    PumpMessages();
  } else {
    TypeText(text);
  }
}

}  // namespace parvane::gui

using namespace parvane::gui;

namespace {
LRESULT DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProc(h, m, w, l); }
void EnsureDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogClassProc;
    // Extra window bytes for the DWLP_ slots: the dialog procedure and its message result are kept
    // there. A class named by a template needs this room as well, because the procedure is stored
    // on whichever window gets created.
    wc.cbWndExtra = 32;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_DIALOG;
    RegisterClass(&wc);
  });
}
// For these messages the dialog procedure's return value is itself the answer, such as a brush for
// the colour messages. For others, nonzero just means handled and the answer is in DWLP_MSGRESULT.
bool ReturnsDirectly(UINT m) {
  return m == WM_INITDIALOG || (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC);
}
}  // namespace

// Creates the dialog hidden, gives it font, menu and controls, sends WM_INITDIALOG and shows it
// last, so that a half-built dialog is not seen. Returns null when the window or one of its
// controls cannot be made, or when the procedure destroys the dialog during WM_INITDIALOG.
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) return nullptr;
  EnsureDialogClass();
  InitCommonControls();
  HFONT font = TemplateFont(*t);
  SIZE u = UnitsOf(font);
  // With units of 6 by 13, a 50 by 14 button becomes MulDiv(50, 6, 4) = 75 by MulDiv(14, 13, 8) =
  // 23 pixels.
  auto px = [&](int x) { return MulDiv(x, u.cx, 4); };
  auto py = [&](int y) { return MulDiv(y, u.cy, 8); };
  DWORD style = t->style & ~WS_VISIBLE;
  // A DS_CONTROL dialog is a page inside another dialog, so it turns into a child without a
  // caption. WS_EX_CONTROLPARENT below marks it as a container whose controls take part in
  // navigation.
  if (style & DS_CONTROL) style = (style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
  DWORD ex = t->ex_style | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0) | ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  // The template gives the client size; the rectangle grows by the frame so that the client area
  // keeps it.
  RECT r{0, 0, px(t->cx), py(t->cy)};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  int x = px(t->x), y = py(t->y);
  // A top-level dialog's position counts from the parent's client area and is turned into screen
  // coordinates. A child already uses parent coordinates, and DS_ABSALIGN asks for screen
  // coordinates as written.
  if (!(style & WS_CHILD) && parent && !(style & DS_ABSALIGN)) {
    POINT o{x, y};
    ClientToScreen(parent, &o);
    x = o.x;
    y = o.y;
  }
  // Centring overrides the template position. Over a parent spanning 100 to 500, a dialog 200 wide
  // starts at 100 + (400 - 200) / 2 = 200.
  if (style & DS_CENTER) {
    RECT pr{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (parent && !(style & WS_CHILD)) GetWindowRect(parent, &pr);
    x = pr.left + ((pr.right - pr.left) - (r.right - r.left)) / 2;
    y = pr.top + ((pr.bottom - pr.top) - (r.bottom - r.top)) / 2;
  }
  const char* cls = t->class_name.empty() ? WC_DIALOG : t->class_name.c_str();
  HWND h = CreateWindowEx(ex, cls, t->caption.c_str(), style, x, y, r.right - r.left, r.bottom - r.top, parent,
                          nullptr, instance, nullptr);
  if (!h) {
    if (t->font_size) DeleteObject(font);
    return nullptr;
  }
  // Set after creation, so messages sent while the window was being created met no procedure and
  // went to the default handling.
  SetWindowLongPtr(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  {
    std::lock_guard<std::recursive_mutex> l(detail::Lock());
    // From here on the window owns the font and WM_NCDESTROY deletes it. Before this point, the
    // failure path above has to do so itself.
    if (t->font_size) D().fonts[h] = font;
    D().units[h] = u;
  }
  if (!t->menu.empty() && !(style & WS_CHILD)) {
    const char* mn = t->menu.c_str();
    // A menu written as a number is a resource id; atoi gives 0 for a plain name, which is then
    // looked up as text.
    int num = std::atoi(mn);
    if (HMENU menu = LoadMenu(instance, num ? MAKEINTRESOURCE(num) : mn)) SetMenu(h, menu);
  }
  if (t->style & DS_SETFONT) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const auto& it : t->items) {
    // Both edges are scaled, not the size, so controls that touch in dialog units also touch in
    // pixels. With a unit width of 6, x = 1 and cx = 1 give edges 2 and 3, a width of 1, where
    // scaling cx alone would give 2.
    RECT pr{px(it.x), py(it.y), px(it.x + it.cx), py(it.y + it.cy)};
    HWND c = nullptr;
    // A class name in braces is not a window class, so the installed factory has to make the
    // control. It is copied under the lock and called outside it. Without a factory, c stays null
    // and the dialog fails.
    if (!it.class_name.empty() && it.class_name[0] == '{') {
      DialogControlFactory f;
      {
        std::lock_guard<std::recursive_mutex> l(detail::Lock());
        f = D().factory;
      }
      if (f) c = f(h, it, pr);
    } else {
      c = CreateWindowEx(it.ex_style | WS_EX_NOPARENTNOTIFY, it.class_name.c_str(), it.text.c_str(),
                         (it.style | WS_CHILD) & ~WS_VISIBLE, pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top, h,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(it.id)), instance,
                         it.data.empty() ? nullptr : const_cast<unsigned char*>(it.data.data()));
      if (c) {
        SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Controls are made hidden and shown once they have their font. This has to come before
        // the search for the first tab stop, which skips controls without WS_VISIBLE.
        if (it.style & WS_VISIBLE) ShowWindow(c, SW_SHOWNA);
      }
    }
    if (!c) {
      // A control that cannot be made fails the dialog, as on the platform.
      DestroyWindow(h);
      return nullptr;
    }
  }
  HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
  LRESULT init = SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(h)) return nullptr;
  // A zero answer to WM_INITDIALOG means that the procedure has set the focus itself, so it is
  // left alone.
  if (init && first) SetFocus(first);
  if (t->style & WS_VISIBLE) ShowWindow(h, SW_SHOWNORMAL);
  return h;
}

// The parsed template lives just for this call. A control that needs its DATA bytes later has to
// copy them while it is being created, since it gets a pointer into the template.
HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!LoadDialogTemplate(instance, name, &t)) return nullptr;
  return CreateDialogIndirectParam(instance, &t, parent, proc, param);
}

// Disables the owner, creates the dialog, runs the loop and returns the value given to EndDialog,
// or -1 when the dialog could not be made. A finished call also adds the caption, the result and
// whether the idle fallback was used to the list of shown dialogs.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) return -1;
  // A copy, so that forcing WS_VISIBLE does not change the caller's template.
  DialogTemplate visible = *t;
  visible.style |= WS_VISIBLE;
  // The owner is the top-level window above parent, because disabling just a child would leave the
  // rest of that window open to input.
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  // An owner that was already disabled stays so afterwards; for nested dialogs it is the outer
  // call's task to enable it.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  HWND h = CreateDialogIndirectParam(instance, &visible, owner, proc, param);
  if (!h) {
    if (reenable) EnableWindow(owner, TRUE);
    return -1;
  }
  bool by_default = false;
  auto done = [&] {
    std::lock_guard<std::recursive_mutex> l(detail::Lock());
    return D().ended.count(h) > 0 || !IsWindow(h);
  };
  // Counted here because the posted cancel command is itself a message and resets the loop's own
  // idle count. Two quiet rounds post IDCANCEL; the third ends the dialog directly.
  int tries = 0;
  auto idle = [&] {
    // No step left: Escape, as a person who does not answer; a dialog that
    // refuses to close is ended with IDCANCEL after a few tries.
    by_default = true;
    if (++tries > 2) {
      EndDialog(h, IDCANCEL);
      return;
    }
    PostMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
  };
  // Read before the loop, as the window may be gone after it. This is the title as WM_INITDIALOG
  // left it, cut to 255 characters.
  std::string caption;
  {
    char c[256];
    GetWindowText(h, c, sizeof c);
    caption = c;
  }
  // If the window was destroyed, EndDialog records nothing and the result stays IDCANCEL.
  if (!RunModalLoop(h, done, idle)) EndDialog(h, IDCANCEL);
  INT_PTR result = IDCANCEL;
  {
    std::lock_guard<std::recursive_mutex> l(detail::Lock());
    auto it = D().ended.find(h);
    if (it != D().ended.end()) {
      result = it->second;
      D().ended.erase(it);
    }
    D().shown.push_back({caption, result, by_default});
  }
  // The owner is enabled before the dialog goes away, because a disabled window cannot take over
  // the activation and another window would come to the front.
  if (reenable) EnableWindow(owner, TRUE);
  if (IsWindow(h)) DestroyWindow(h);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!LoadDialogTemplate(instance, name, &t)) return -1;
  return DialogBoxIndirectParam(instance, &t, parent, proc, param);
}

// Just records the result and hides the window. The modal loop notices the entry and
// DialogBoxIndirectParam destroys the window, so a dialog procedure can call this and go on using
// its handle. A second call before then replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsWindow(dialog)) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> l(detail::Lock());
    D().ended[dialog] = result;
  }
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Offers each message to the dialog procedure first and handles it here when the procedure returns
// 0.
LRESULT DefDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(h, DWLP_DLGPROC));
  if (proc) {
    // Cleared first, so a procedure that returns nonzero without setting a result answers 0 and
    // not a value left from an earlier message.
    SetWindowLongPtr(h, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(h, m, w, l);
    if (r) return ReturnsDirectly(m) ? r : GetWindowLongPtr(h, DWLP_MSGRESULT);
    // The procedure may have destroyed the dialog while handling the message.
    if (!IsWindow(h)) return 0;
  }
  switch (m) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      // The dialog asks itself for the brush, which gives its procedure the chance to pick the
      // background by answering WM_CTLCOLORDLG.
      HBRUSH br = reinterpret_cast<HBRUSH>(SendMessage(h, WM_CTLCOLORDLG, w, reinterpret_cast<LPARAM>(h)));
      FillRect(reinterpret_cast<HDC>(w), &r, br ? br : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CLOSE:
      // Closing becomes a Cancel command, so one handler serves both; the default handling would
      // destroy the window without recording a result.
      PostMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
    // The default button is not stored but found by asking the children. The answer holds the id
    // in the low word and DC_HASDEFID in the high word, so a plain 0 means there is none.
    case DM_GETDEFID: {
      for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return MAKELONG(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The code is read before the button is demoted, so a target that is already the default
        // still counts as a push button and gets its style back. If the id belongs to no push
        // button, the dialog is left without a default.
        LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        if (code & DLGC_DEFPUSHBUTTON) SendMessage(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (GetDlgCtrlID(c) == static_cast<int>(w) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
          SendMessage(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      }
      return TRUE;
    }
    // Child windows are gone by now, so no control still draws with the font.
    case WM_NCDESTROY: {
      std::lock_guard<std::recursive_mutex> lk(detail::Lock());
      auto it = D().fonts.find(h);
      if (it != D().fonts.end()) {
        DeleteObject(it->second);
        D().fonts.erase(it);
      }
      D().units.erase(h);
      break;
    }
  }
  return DefWindowProc(h, m, w, l);
}

// Collects the direct children that can take a Tab, in window order, and steps through them with
// wrap-around: from the last of three stops, forward leads to the first. A null control, or one
// that is not a stop, gives the first stop, or the last when going backwards.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG_PTR st = GetWindowLongPtr(c, GWL_STYLE);
    if ((st & WS_TABSTOP) && (st & WS_VISIBLE) && !(st & WS_DISABLED)) stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
  return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  auto it = std::find(all.begin(), all.end(), control);
  if (it == all.end()) return nullptr;
  size_t i = static_cast<size_t>(it - all.begin());
  size_t start = i;
  while (start > 0 && !(GetWindowLongPtr(all[start], GWL_STYLE) & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < all.size() && !(GetWindowLongPtr(all[end], GWL_STYLE) & WS_GROUP)) ++end;
  size_t n = end - start;
  for (size_t k = 1; k <= n; ++k) {
    // Steps round the group with wrap-around; adding n before subtracting k keeps the unsigned
    // value from going below zero. With start 2, n 3 and i 4, the next index is 2 + 3 % 3 = 2 and
    // the previous one is 2 + 4 % 3 = 3. The last round, k = n, comes back to the control itself.
    size_t j = previous ? start + (i - start + n - k) % n : start + (i - start + k) % n;
    LONG_PTR st = GetWindowLongPtr(all[j], GWL_STYLE);
    if ((st & WS_VISIBLE) && !(st & WS_DISABLED)) return all[j];
  }
  return control;
}

// Returns TRUE when the key was used up for navigation and must not be dispatched. Other messages,
// and keys the focused control wants for itself, give FALSE and take the normal path.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return FALSE;
  LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  if (code & DLGC_WANTMESSAGE) {
    // Multi-line edits take Enter and Tab only when asked.
    bool wants = true;
    // Tab, Enter and Escape have the same value as key code and as character, so these tests serve
    // both WM_KEYDOWN and WM_CHAR. Escape is kept for the dialog whatever the control asks for.
    if (msg->wParam == VK_TAB) wants = (code & DLGC_WANTTAB) != 0;
    if (msg->wParam == VK_ESCAPE) wants = false;
    if (msg->wParam == VK_RETURN) wants = (GetWindowLongPtr(msg->hwnd, GWL_STYLE) & ES_WANTRETURN) != 0;
    if (wants) return FALSE;
  }
  if (msg->message == WM_CHAR) {
    if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return TRUE;  // already acted on
    return FALSE;
  }
  switch (msg->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return FALSE;
      HWND next = GetNextDlgTabItem(dialog, msg->hwnd, GetKeyState(VK_SHIFT) < 0);
      if (next) {
        SetFocus(next);
        // Arriving by Tab selects the whole text of an edit control, so typing replaces it.
        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(next, EM_SETSEL, 0, -1);
      }
      return TRUE;
    }
    case VK_RETURN: {
      // A focused push button is pressed itself; otherwise the default button is, and without one
      // the command is IDOK. The command is sent even when no control has that id, with a null
      // handle.
      int id = IDOK;
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        id = GetDlgCtrlID(msg->hwnd);
      } else {
        LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID) id = LOWORD(static_cast<uintptr_t>(def));
      }
      HWND b = GetDlgItem(dialog, id);
      // A disabled button blocks its command, but the key still counts as handled.
      if (b && !IsWindowEnabled(b)) return TRUE;
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
      return TRUE;
    }
    case VK_ESCAPE: {
      HWND b = GetDlgItem(dialog, IDCANCEL);
      if (b && !IsWindowEnabled(b)) return TRUE;
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(b));
      return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return FALSE;
      HWND next = GetNextDlgGroupItem(dialog, msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
      if (next && next != msg->hwnd) {
        SetFocus(next);
        // A real click and not just a focus change, so the radio button is checked and the dialog
        // is notified.
        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Converts in place with the units stored at creation; a window without stored units gets the 6 by
// 13 default. With that default, {0, 0, 50, 14} becomes {0, 0, 75, 23}.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  SIZE u{6, 13};
  {
    std::lock_guard<std::recursive_mutex> l(detail::Lock());
    auto it = D().units.find(dialog);
    if (it != D().units.end()) u = it->second;
  }
  rect->left = MulDiv(rect->left, u.cx, 4);
  rect->right = MulDiv(rect->right, u.cx, 4);
  rect->top = MulDiv(rect->top, u.cy, 8);
  rect->bottom = MulDiv(rect->bottom, u.cy, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  SIZE u = UnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  return MAKELONG(static_cast<WORD>(u.cx), static_cast<WORD>(u.cy));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, message, wparam, lparam) : 0;
}
BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowText(c, text) : FALSE;
}
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves an empty string for a missing control, so the caller can read the buffer either way.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(c, buffer, size));
}
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  char t[32];
  // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when not.
  if (is_signed)
    std::snprintf(t, sizeof t, "%d", static_cast<int>(value));
  else
    std::snprintf(t, sizeof t, "%u", value);
  return SetDlgItemText(dialog, id, t);
}
// Accepts one decimal number with spaces around it and a minus sign in signed mode. Failure
// returns 0, which is also a valid value, so translated is what tells them apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  if (translated) *translated = FALSE;
  char t[64];
  if (!GetDlgItemText(dialog, id, t, sizeof t) && !GetDlgItem(dialog, id)) return 0;
  const char* p = t;
  while (*p == ' ') ++p;
  bool neg = false;
  if (is_signed && *p == '-') {
    neg = true;
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  uint64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so v cannot overflow its 64 bits. Signed mode allows 0x80000000
    // here for the sake of "-2147483648"; the same digits without the minus are refused further
    // down.
    if (v > (is_signed ? 0x80000000ull : 0xFFFFFFFFull)) return 0;  // does not fit
    ++p;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  if (is_signed && !neg && v > 0x7FFFFFFFull) return 0;
  if (translated) *translated = TRUE;
  return neg ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}
// Goes through the whole id range and unchecks everything but check, skipping ids that have no
// control. If check lies outside the range, no button in it stays checked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
