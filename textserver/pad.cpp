/*
 * Keeps a document's text in an edit control and offers it to containers, the clipboard, the
 * printer and files. FrameProc finds the CPadView in its window's user data and passes messages to
 * it; commands the view does not know go on to CPadDoc. A change to the text starts a timer, and
 * its expiry notifies the items, so a run of typing leads to one update. Fonts, word wrap, tab
 * stop and page setup are also written to ProgramSettings, from which later views start.
 * CPadDoc::Create has to come before loading, storing or selecting, which use the view.
 */
#include "textserver/pad.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include "platform/base/clock.h"
#include "platform/base/msgbox.h"
#include "platform/gui/common.h"
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "textserver/resources.h"
#include "platform/gui/text.h"
#include "textserver/dialogs.h"
#include "textserver/find.h"

namespace textcomp {
namespace {

constexpr const char* kFrameClass = "TextcompDocFrame";
constexpr int kEditId = 0xE900;  // the first pane's child id
constexpr UINT_PTR kUpdateTimer = 1;

// The menu of a frame with a document open.
constexpr const char* kDocumentMenu = R"(POPUP "&File"
  MENUITEM "Page Se&tup...", 32769
  MENUITEM "&Print...\tCtrl+P", 57607
END
POPUP "&Edit"
  MENUITEM "&Undo\tCtrl+Z", 57643
  MENUITEM SEPARATOR
  MENUITEM "Cu&t\tCtrl+X", 57635
  MENUITEM "&Copy\tCtrl+C", 57634
  MENUITEM "&Paste\tCtrl+V", 57637
  MENUITEM SEPARATOR
  MENUITEM "&Word Wrap", 1006
END
POPUP "&View"
  MENUITEM "Set &Tab Stops...", 1005
  MENUITEM "Set &Font...", 1004
  MENUITEM "Set &Printer Font...", 32770
  MENUITEM "&Mirror Display Font", 104
END
)";

// With null user data every message gets default handling. Create sets the pointer late, the
// destructor clears it, and SetText and SetWordWrap take it out for a while, so a view that is
// half built or being changed gets no calls from here.
LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* view = reinterpret_cast<CPadView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (view) {
    switch (msg) {
      case WM_COMMAND:
        // The handle is compared with the view's current edit, so a notice from another child is
        // not taken for a change to the text. Anything else goes on by its low word as a command.
        if (HIWORD(w) == EN_CHANGE && reinterpret_cast<HWND>(l) == view->Edit()) {
          view->OnEditChange();
          return 0;
        }
        if (view->OnCommand(LOWORD(w))) return 0;
        break;
      case WM_TIMER:
        view->OnTimer(w);
        return 0;
      case WM_SIZE:
        view->OnSize();
        return 0;
      case WM_INITMENUPOPUP: {
        HMENU menu = reinterpret_cast<HMENU>(w);
        // A document has one view: no second window onto it.
        EnableMenuItem(menu, ID_WINDOW_NEW, MF_GRAYED);
        // The marks are worked out each time a menu opens, so code that changes the wrap or the
        // printer font need not touch the menu.
        CheckMenuItem(menu, ID_WORD_WRAP, view->WordWrap() ? MF_CHECKED : MF_UNCHECKED);
        CheckMenuItem(menu, ID_SET_PRINTER_FONT, view->HasPrinterFont() ? MF_CHECKED : MF_UNCHECKED);
        CheckMenuItem(menu, ID_MIRROR_DISPLAY_FONT, view->HasPrinterFont() ? MF_UNCHECKED : MF_CHECKED);
        return 0;
      }
      case WM_RBUTTONDOWN:
        BringWindowToTop(hwnd);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProc(hwnd, msg, w, l);
}

void RegisterFrameClass() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = kFrameClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClass(&wc);
  done = true;
}

// Every view alive, in the order they were made.
std::vector<CPadView*>& LiveViews() {
  // The pointers are not owned: a view adds itself in its constructor and removes itself in its
  // destructor.
  static std::vector<CPadView*> views;
  return views;
}

// 0.01 mm from screen pixels (96 per inch) and back.
int HimetricFromPixels(int px) { return static_cast<int>((px * 2540LL + 48) / 96); }

}  // namespace

// ---- items ----

std::string CEmbeddedItem::RangeText() const {
  CPadView* view = doc_->View();
  if (!view) return {};
  std::string text = view->GetText();
  uint32_t length = static_cast<uint32_t>(text.size());
  // The cast to unsigned makes an end of -1 the largest value, which the clamp then turns into the
  // text's length: 0 to -1 in a text of 12 characters means 0 to 12. A range that is empty or
  // reversed after clamping gives an empty string.
  uint32_t begin = std::min(static_cast<uint32_t>(m_nBeg), length);
  uint32_t end = std::min(static_cast<uint32_t>(m_nEnd), length);
  if (end <= begin) return {};
  return text.substr(begin, end - begin);
}

// The closing zero byte is what CF_TEXT expects, so "hello" gives 6 bytes and an empty range still
// gives one. A failed allocation comes back as false instead of leaving as an exception.
bool CEmbeddedItem::RenderText(std::vector<unsigned char>* out) const {
  try {
    std::string t = RangeText();
    out->assign(t.begin(), t.end());
    out->push_back(0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CEmbeddedItem::OnGetExtent(SIZE* out) { return OnDraw(nullptr, out); }

// Measures the range and, when there is a target, draws it too. Both uses store the result in
// m_extent, so asking for the extent also updates what Store later writes. Without a target the
// screen's context stands in for measuring.
bool CEmbeddedItem::OnDraw(HDC target, SIZE* out) {
  CPadView* view = doc_->View();
  if (!view || !view->Edit()) return false;
  RECT client{};
  GetClientRect(view->Edit(), &client);
  InflateRect(&client, -1, -1);
  LONG style = GetWindowLong(view->Edit(), GWL_STYLE);
  if (style & WS_HSCROLL) client.bottom += 1;
  if (style & WS_VSCROLL) client.right += 1;
  RECT format{};
  SendMessage(view->Edit(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  if (IsRectEmpty(&format)) format = {4, 4, 4, 4};
  // The margins of both sides are added up. For a client 200 wide with a vertical scroll bar, the
  // rectangle runs from 1 to 200; a format rectangle from 5 to 195 gives 4 + 5 = 9, and the text
  // wraps at 199 - 9 = 190.
  int margin_x = (format.left - client.left) + (client.right - format.right);
  int margin_y = (format.top - client.top) + (client.bottom - format.bottom);
  margin_x = std::max(0, margin_x);
  margin_y = std::max(0, margin_y);
  HDC dc = target ? target : GetDC(nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(view->Edit(), WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The font has to be selected before this line, because the widths are read from whatever font
  // the context holds.
  TextMeasure m = TextMeasure::From(dc, view->TabStop());
  std::string text = RangeText();
  // Never below 1, since LayoutLines takes a width of 0 as no wrapping. The item's text is
  // therefore wrapped even when the view's is not.
  int width = std::max<int>(1, client.right - client.left - margin_x);
  std::vector<Line> lines = LayoutLines(text, m, width);
  int cx = text.empty() ? 0 : LinesWidth(text, lines, m);
  int cy = static_cast<int>(lines.size()) * m.height;
  if (target) {
    SetBkMode(dc, TRANSPARENT);
    int y = 0;
    for (const Line& l : lines) {
      TabbedTextOut(dc, 0, y, text.data() + l.start, static_cast<int>(l.length), 1, &m.tab_pixels, 0);
      y += m.height;
    }
  }
  if (old) SelectObject(dc, old);
  if (!target) ReleaseDC(nullptr, dc);
  // A text 100 pixels wide with margins of 9 makes 109 pixels, or 2884 in units of 0.01 mm.
  m_extent = {HimetricFromPixels(cx + margin_x), HimetricFromPixels(cy + margin_y)};
  *out = m_extent;
  return true;
}

void CEmbeddedItem::NotifyChanged() {
  // Counted even when no container is attached to hear of the change.
  ++updates;
  if (site) site->OnDataChange(GetItemName());
}

CPadLinkItem::CPadLinkItem(CPadDoc* doc, const std::string& name) : CEmbeddedItem(doc), name_(name) {
  int a = 0, b = -1;
  // "5 12" gives 5 to 12, and "5" alone leaves the end at -1, which RangeText reads as the end of
  // the text. A name with no leading number covers the whole text.
  if (std::sscanf(name.c_str(), "%d %d", &a, &b) < 1) a = 0;
  m_nBeg = a;
  m_nEnd = b;
}

CPadLinkItem::CPadLinkItem(CPadDoc* doc, int32_t start, int32_t end) : CEmbeddedItem(doc) {
  m_nBeg = start;
  m_nEnd = end;
  // Written in the form the other constructor parses, so the name leads back to the same range.
  name_ = std::to_string(start) + " " + std::to_string(end);
}

void CPadLinkItem::OnShow() { doc_->SelectRange(m_nBeg, m_nEnd); }

// ---- view ----

CPadView::CPadView(CPadDoc* doc) : doc_(doc), tab_stop_(ProgramSettings().tab_stop) { LiveViews().push_back(this); }

CPadView::~CPadView() {
  std::erase(LiveViews(), this);
  SetFrameAccelerators(frame_, 0);
  // The Find dialog works on this view's edit control, so it goes before the control does.
  if (HWND find = FindDialogOf(frame_)) DestroyWindow(find);
  if (frame_ && IsWindow(frame_)) {
    // Cleared first, so that messages sent while the window is being destroyed do not reach a view
    // that is already going away.
    SetWindowLongPtr(frame_, GWLP_USERDATA, 0);
    DestroyWindow(frame_);
  }
  // The edit control does not own its font, so the fonts are deleted after the window that draws
  // with them.
  if (display_hfont_) DeleteObject(display_hfont_);
  if (printer_hfont_) DeleteObject(printer_hfont_);
}

// Word wrap is the absence of ES_AUTOHSCROLL. WS_VISIBLE is stripped as well, so the new control
// stays hidden until the caller has set it up and shows it.
void CPadView::MakeEdit(bool word_wrap, HWND parent, const RECT& rc, int id, DWORD style) {
  style &= ~(WS_VISIBLE | WS_HSCROLL | ES_AUTOHSCROLL);
  if (!word_wrap) style |= WS_HSCROLL | ES_AUTOHSCROLL;
  edit_ = CreateWindowEx(WS_EX_CLIENTEDGE, "edit", "", style, rc.left, rc.top, rc.right - rc.left,
                         rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         nullptr, nullptr);
}

bool CPadView::Create(HWND parent) {
  RegisterFrameClass();
  DWORD frame_style = parent ? WS_CHILD | WS_CLIPCHILDREN : WS_OVERLAPPEDWINDOW;
  frame_ = CreateWindowEx(0, kFrameClass, doc_->title.c_str(), frame_style, 0, 0, 400, 300, parent,
                          nullptr, nullptr, nullptr);
  if (!frame_) return false;
  // A frame with a parent is a child window and has no menu; the keys of an in-place document are
  // set on the outer frame by CInPlaceFrame::CreateFor.
  if (!parent) {
    SetMenu(frame_, doc_->container.empty() ? LoadMenuText(kDocumentMenu) : LoadPadMenu(kServerMenu, doc_->container));
    SetFrameAccelerators(frame_, kMainAccelerators);
  }
  RECT rc{};
  GetClientRect(frame_, &rc);
  DWORD style = WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN;
  MakeEdit(ProgramSettings().word_wrap, frame_, rc, kEditId, style);
  if (!edit_) return false;
  ShowWindow(edit_, SW_SHOW);
  // A limit of 0 asks the edit control for its largest size in place of its default typing limit.
  SendMessage(edit_, EM_LIMITTEXT, 0, 0);
  SetTabStop(tab_stop_);
  // Set once the edit control exists, so the messages sent while the windows were being created
  // got default handling.
  SetWindowLongPtr(frame_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  const Settings& s = ProgramSettings();
  // A height of 0 marks a font that has not been chosen, and the control then keeps its own.
  if (s.display_font.lfHeight != 0) SetDisplayFont(s.display_font);
  if (s.printer_font.lfHeight != 0) SetPrinterFont(s.printer_font);
  return true;
}

std::string CPadView::GetText() const {
  int n = GetWindowTextLength(edit_);
  // The extra character is room for the terminating zero that GetWindowText writes; the string is
  // then cut to the number of characters actually copied.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(edit_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

void CPadView::SetText(const std::string& text) {
  // Setting the text is no edit: the update comes from the caller.
  LONG_PTR self = SetWindowLongPtr(frame_, GWLP_USERDATA, 0);
  // With the user data out, FrameProc passes over any change notice, so this neither marks the
  // document modified nor starts the update timer.
  SetWindowText(edit_, text.c_str());
  SetWindowLongPtr(frame_, GWLP_USERDATA, self);
}

bool CPadView::WordWrap() const { return (GetWindowLong(edit_, GWL_STYLE) & ES_AUTOHSCROLL) == 0; }

// An edit control takes its wrapping style when it is created, so a switch builds a second control
// and destroys the first. Text, font, place, id, tab stop and focus are carried over. A handle
// obtained from Edit() before the switch is no longer valid after it.
void CPadView::SetWordWrap(bool on) {
  if (WordWrap() == on) return;
  HCURSOR old_cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  HWND old = edit_;
  HFONT font = reinterpret_cast<HFONT>(SendMessage(old, WM_GETFONT, 0, 0));
  std::string text = GetText();
  RECT rc{};
  GetWindowRect(old, &rc);
  MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&rc), 2);
  int id = GetDlgCtrlID(old);
  bool focused = GetFocus() == old;
  LONG_PTR self = SetWindowLongPtr(frame_, GWLP_USERDATA, 0);  // no change notices meanwhile
  MakeEdit(on, frame_, rc, id, static_cast<DWORD>(GetWindowLong(old, GWL_STYLE)));
  if (!edit_) {
    // MakeEdit has overwritten edit_, so the old control, still untouched, is put back and the
    // setting stays as it was.
    edit_ = old;
    SetWindowLongPtr(frame_, GWLP_USERDATA, self);
    SetCursor(old_cursor);
    return;
  }
  SetWindowText(edit_, text.c_str());
  SendMessage(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Both controls exist for a moment; the old one gives up the id so that the new one alone
  // answers to it.
  SetWindowLongPtr(old, GWLP_ID, id + 1);
  SetTabStop(tab_stop_);
  ShowWindow(edit_, SW_SHOW);
  InvalidateRect(edit_, nullptr, TRUE);
  ShowWindow(old, SW_HIDE);
  DestroyWindow(old);
  SendMessage(edit_, EM_LIMITTEXT, 0, 0);
  if (focused) SetFocus(edit_);
  SetWindowLongPtr(frame_, GWLP_USERDATA, self);
  ProgramSettings().word_wrap = on;
  doc_->UpdateAllItems();
  SetCursor(old_cursor);
}

void CPadView::SetTabStop(int units) {
  tab_stop_ = units;
  // A single value applies to the whole line: 32 dialog units put a stop at every eighth average
  // character.
  SendMessage(edit_, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab_stop_));
}

bool CPadView::SetDisplayFont(const LOGFONT& font) {
  HFONT made = CreateFontIndirect(&font);
  if (!made) return false;
  SendMessage(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  // The edit control has already been given the new font, so it is not left drawing with a deleted
  // one. When the font cannot be made, the function has returned before anything changed.
  if (display_hfont_) DeleteObject(display_hfont_);
  display_hfont_ = made;
  display_font_ = font;
  ProgramSettings().display_font = font;
  return true;
}

bool CPadView::SetPrinterFont(const LOGFONT& font) {
  // Height 0 stands for no printer font, the same mark that MirrorDisplayFont leaves in the
  // settings and Create looks for.
  if (font.lfHeight == 0) {
    MirrorDisplayFont();
    return true;
  }
  HFONT made = CreateFontIndirect(&font);
  if (!made) return false;
  if (printer_hfont_) DeleteObject(printer_hfont_);
  printer_hfont_ = made;
  printer_font_ = font;
  ProgramSettings().printer_font = font;
  return true;
}

void CPadView::MirrorDisplayFont() {
  if (!printer_hfont_) return;
  DeleteObject(printer_hfont_);
  printer_hfont_ = nullptr;
  ProgramSettings().printer_font.lfHeight = 0;
  doc_->UpdateAllItems();
}

// True means the command was recognised, not that it succeeded: a cancelled dialog or a missing
// printer also gives true. False comes only from the document, the last to be asked.
bool CPadView::OnCommand(UINT id) {
  switch (id) {
    case ID_WORD_WRAP:
      SetWordWrap(!WordWrap());
      return true;
    case ID_SET_FONT: {
      LOGFONT lf = display_font_;
      // With no font chosen yet, display_font_ has nothing to start the dialog from, so the system
      // font fills it in.
      if (!display_hfont_) GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
      CHOOSEFONT cf{};
      cf.lStructSize = sizeof cf;
      cf.hwndOwner = frame_;
      cf.lpLogFont = &lf;
      cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
      if (ChooseFont(&cf) && SetDisplayFont(lf)) {
        doc_->UpdateAllItems();
        // The font is part of what Store writes, so a new one counts as a change to the document.
        doc_->SetModifiedFlag();
      }
      return true;
    }
    case ID_SET_PRINTER_FONT: {
      PRINTDLG pd{};
      pd.lStructSize = sizeof pd;
      // PD_RETURNDEFAULT fetches the default printer without showing a dialog, and PD_RETURNDC
      // adds the device context that the font dialog needs.
      pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
      if (!PrintDlg(&pd)) {
        MessageBox(frame_, "Cannot get printer device defaults.", "Text Component", MB_OK | MB_ICONEXCLAMATION);
        return true;
      }
      HDC printer = pd.hDC;
      if (!printer) {
        MessageBox(frame_, "Cannot get printer device context.", "Text Component", MB_OK | MB_ICONEXCLAMATION);
        return true;
      }
      HDC screen = GetDC(nullptr);
      int sy = GetDeviceCaps(screen, LOGPIXELSY), sx = GetDeviceCaps(screen, LOGPIXELSX);
      int py = GetDeviceCaps(printer, LOGPIXELSY), px = GetDeviceCaps(printer, LOGPIXELSX);
      LOGFONT lf{};
      CHOOSEFONT cf{};
      cf.lStructSize = sizeof cf;
      cf.hwndOwner = frame_;
      cf.hDC = printer;
      cf.lpLogFont = &lf;
      cf.Flags = CF_PRINTERFONTS;
      if (printer_hfont_) {
        lf = printer_font_;
        // The stored font is in printer pixels while the dialog works in screen pixels. At 600 and
        // 96 dots per inch a height of -100 becomes -16 here, and the reverse step after the
        // dialog makes it -100 again.
        lf.lfHeight = MulDiv(lf.lfHeight, sy, py);
        lf.lfWidth = MulDiv(lf.lfWidth, sx, px);
        cf.Flags |= CF_INITTOLOGFONTSTRUCT;
      }
      if (ChooseFont(&cf)) {
        lf.lfHeight = MulDiv(lf.lfHeight, py, sy);
        lf.lfWidth = MulDiv(lf.lfWidth, px, sx);
        if (SetPrinterFont(lf)) doc_->UpdateAllItems();
      }
      ReleaseDC(nullptr, screen);
      DeleteDC(printer);
      return true;
    }
    case ID_MIRROR_DISPLAY_FONT:
      MirrorDisplayFont();
      return true;
    case ID_SET_TABSTOPS: {
      // The dialog counts characters, the view dialog units: 32 units are shown as 8 characters.
      int chars = tab_stop_ / 4;
      if (RunTabStopsDialog(frame_, &chars)) {
        SetTabStop(chars * 4);
        ProgramSettings().tab_stop = chars * 4;
        doc_->UpdateAllItems();
      }
      return true;
    }
    case 57664:  // about
      RunAboutDialog(frame_);
      return true;
    case ID_PAGE_SETUP:
      RunPageSetupDialog(frame_, &ProgramSettings().page);
      return true;
    case ID_EDIT_COPY:
      CopyWithLink(false);
      return true;
    case ID_EDIT_CUT:
      CopyWithLink(true);
      return true;
    case 57637:  // paste
      SendMessage(edit_, WM_PASTE, 0, 0);
      return true;
    case 57643:  // undo
      SendMessage(edit_, WM_UNDO, 0, 0);
      return true;
    case 57607:  // print
      Print(doc_->title);
      return true;
    case ID_EDIT_FIND:
      ShowFindDialog(frame_, edit_);
      return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      // The frame has one pane (no splitter): it is its own next and
      // previous pane, and keeps the focus.
      SetFocus(edit_);
      return true;
    case ID_WINDOW_NEW:
      return true;  // not offered: a document has one view
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
      ArrangeDocumentFrames(frame_, id == ID_WINDOW_CASCADE);
      return true;
    case ID_FILE_UPDATE:
      doc_->OnUpdateDocument();
      return true;
    case ID_FILE_SAVE_COPY_AS:
      doc_->SaveCopyAs(frame_);
      return true;
    default:
      return doc_->OnCommand(id);
  }
}

void CPadView::CopyWithLink(bool cut) {
  DWORD start = 0, end = 0;
  SendMessage(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  std::string text = GetText();
  CEmbeddedItem* item = nullptr;
  // The whole text goes out as the embedded item, a part of it as a link named after its range,
  // such as "3 8". An empty document meets the first test too, with 0 and 0.
  if (start == 0 && end == text.size())
    item = doc_->GetEmbeddedItem();
  else
    item = doc_->GetLinkItem(std::to_string(start) + " " + std::to_string(end));
  doc_->clipboard_item = item;
  // The range's text is taken now, so that a cut still offers what it cut.
  auto source = std::make_unique<COleDataSource>();
  std::vector<unsigned char> bytes;
  if (item->RenderText(&bytes)) {
    if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
      std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
      GlobalUnlock(h);
      source->CacheGlobalData(CF_TEXT, h);
    }
  }
  source->SetClipboard();
  // Kept by the document so that its destructor can tell whether the clipboard still holds this
  // source and flush it.
  doc_->clipboard_source = std::move(source);
  // Comes after the text has been rendered. TRUE lets the user undo the cut, and the removal
  // reaches OnEditChange like any other edit.
  if (cut) SendMessage(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
}

void CPadView::OnEditChange() {
  doc_->SetModifiedFlag();
  // Restarting the timer puts the update off until 200 ms pass without a change. If no timer can
  // be had, the items are told at once.
  if (timer) KillTimer(frame_, timer);
  timer = SetTimer(frame_, kUpdateTimer, 200, nullptr);
  if (!timer) doc_->UpdateAllItems();
}

void CPadView::OnTimer(UINT_PTR id) {
  if (id != kUpdateTimer) return;
  // Window timers repeat until killed, so this one is stopped to give one update per pause.
  KillTimer(frame_, timer);
  timer = 0;
  doc_->UpdateAllItems();
}

void CPadView::OnSize() {
  RECT rc{};
  GetClientRect(frame_, &rc);
  if (edit_) MoveWindow(edit_, 0, 0, rc.right, rc.bottom, TRUE);
  // The window's size is taken as the item's extent only in place and while visible; a separate
  // window can be resized without affecting the item. A client 192 pixels wide is recorded as
  // 5080.
  if (!doc_->in_place || !IsWindowVisible(frame_)) return;
  CEmbeddedItem* item = doc_->GetEmbeddedItem();
  RECT client{};
  GetClientRect(edit_, &client);
  int cx = HimetricFromPixels(client.right), cy = HimetricFromPixels(client.bottom);
  if (cx != item->m_extent.cx) {
    item->m_extent = {cx, cy};
    doc_->SetModifiedFlag();
  }
}

// ---- printing ----

HFONT CPadView::PrintFontFor(HDC dc, LOGFONT* used) {
  // The display font is in screen pixels; at the printer it keeps its size.
  LOGFONT lf = printer_hfont_ ? printer_font_ : (display_hfont_ ? display_font_ : DefaultFont());
  // A printer font is already in printer pixels and is used as it is. A display font of height -16
  // on a 96 dpi screen becomes -50 at 300 dpi.
  if (!printer_hfont_) {
    HDC screen = GetDC(nullptr);
    lf.lfHeight = MulDiv(lf.lfHeight, GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(screen, LOGPIXELSY));
    lf.lfWidth = MulDiv(lf.lfWidth, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  *used = lf;
  // The font belongs to the caller, who selects it out of the context before deleting it.
  return CreateFontIndirect(&lf);
}

// Has to run before PrintPage, which reads both times. Taking them once gives every page of a job
// the same time, even if the clock moves on.
void CPadView::StartPrint() {
  std::time_t now = parvane::CurrentClock().Now();
  const PageSetup& p = ProgramSettings().page;
  header_time = PageLineTime(p.header_time, doc_->path, now);
  footer_time = PageLineTime(p.footer_time, doc_->path, now);
}

namespace {
struct BodyRect {
  RECT body;
  int h;
};
// With a text height of 40, a header takes 40 + 2 * 10 = 60 from the top. PrintPage draws its rule
// at 50, in the middle of the gap; the footer mirrors this.
BodyRect BodyOf(HDC dc, const RECT& page, bool header, bool footer) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int h = tm.tmHeight;
  RECT body = page;
  if (header) body.top = page.top + h + 2 * (h / 4);
  if (footer) body.bottom = page.bottom - h - 2 * (h / 4);
  return {body, h};
}
}  // namespace

std::vector<size_t> CPadView::Paginate(HDC dc, const RECT& page_rect) {
  const PageSetup& p = ProgramSettings().page;
  LOGFONT lf;
  HFONT font = PrintFontFor(dc, &lf);
  HGDIOBJ old = SelectObject(dc, font);
  BodyRect b = BodyOf(dc, page_rect, !p.header.empty(), !p.footer.empty());
  // Tab stops in dialog units of the printing font.
  TextMeasure m = TextMeasure::From(dc, tab_stop_);
  std::string text = GetText();
  std::vector<Line> lines = LayoutLines(text, m, b.body.right - b.body.left);
  std::vector<size_t> first_lines = PageStarts(lines.size(), m.height, b.body.bottom - b.body.top);
  std::vector<size_t> starts;
  // Character offsets are returned instead of line numbers, so PrintPage can lay out one page on
  // its own. LayoutLines gives at least one line, so even an empty text has a page, starting at 0.
  for (size_t i : first_lines) starts.push_back(lines[i].start);
  // The old font goes back first, because a font still selected into a context must not be
  // deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  return starts;
}

void CPadView::PrintPage(HDC dc, const RECT& page_rect, int page, const std::vector<size_t>& starts) {
  const PageSetup& p = ProgramSettings().page;
  std::string name = doc_->path.empty() ? doc_->title : doc_->path;
  std::string header = PageLine(p.header, page, name, header_time);
  std::string footer = PageLine(p.footer, page, name, footer_time);
  LOGFONT lf;
  HFONT font = PrintFontFor(dc, &lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  BodyRect b = BodyOf(dc, page_rect, !header.empty(), !footer.empty());
  int h = b.h;
  HPEN pen = CreatePen(PS_SOLID, std::max(1, h / 12), RGB(0, 0, 0));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  if (!header.empty()) {
    TextOut(dc, page_rect.left, page_rect.top, header.data(), static_cast<int>(header.size()));
    int y = page_rect.top + h + h / 4;
    MoveToEx(dc, page_rect.left, y, nullptr);
    LineTo(dc, page_rect.right, y);
  }
  TextMeasure m = TextMeasure::From(dc, tab_stop_);
  std::string text = GetText();
  // Pages count from 1, and page must not exceed the size of starts. With starts of 0, 900 and
  // 1800, page 2 covers 900 up to 1800 and page 3 runs to the end of the text.
  size_t first = starts[static_cast<size_t>(page - 1)];
  size_t last = static_cast<size_t>(page) < starts.size() ? starts[static_cast<size_t>(page)] : text.size();
  std::vector<Line> lines = LayoutLines(text, m, b.body.right - b.body.left, first, last);
  int y = b.body.top;
  for (const Line& l : lines) {
    // A line that would cross the bottom is left out, except the first, which matches the minimum
    // of one line per page in PageStarts.
    if (y + m.height > b.body.bottom && y != b.body.top) break;
    // A page's range often ends just behind a line break, for which LayoutLines adds an empty line
    // starting at last. That line belongs to the next page and is dropped here.
    if (l.start >= last && l.length == 0) break;
    // Tab stops are counted from the body's left edge, as in the layout, where each line starts at
    // x = 0.
    TabbedTextOut(dc, b.body.left, y, text.data() + l.start, static_cast<int>(l.length), 1,
                  &m.tab_pixels, b.body.left);
    y += m.height;
  }
  if (!footer.empty()) {
    TextOut(dc, page_rect.left, page_rect.bottom - h, footer.data(), static_cast<int>(footer.size()));
    int fy = page_rect.bottom - h - h / 4;
    MoveToEx(dc, page_rect.left, fy, nullptr);
    LineTo(dc, page_rect.right, fy);
  }
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  SelectObject(dc, old);
  DeleteObject(font);
}

int CPadView::Print(const std::string& job_name, int first, int last) {
  HDC dc = CreateDC(nullptr, parvane::gui::kPrinterName, nullptr, nullptr);
  if (!dc) {
    MessageBox(frame_, "Cannot get printer device context.", "Text Component", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  StartPrint();
  // An inch of margin on every side, as the edit view prints.
  int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  RECT page{dpi_x, dpi_y, GetDeviceCaps(dc, HORZRES) - dpi_x, GetDeviceCaps(dc, VERTRES) - dpi_y};
  std::vector<size_t> starts = Paginate(dc, page);
  DOCINFO info{};
  info.cbSize = sizeof info;
  info.lpszDocName = job_name.c_str();
  StartDoc(dc, &info);
  int count = static_cast<int>(starts.size());
  // A last page of 0 or below, or past the end, means through to the last page, and a first page
  // below 1 is raised to 1. The return value is the document's page count, whatever part was
  // printed.
  if (last <= 0 || last > count) last = count;
  for (int i = std::max(1, first); i <= last; ++i) {
    StartPage(dc);
    PrintPage(dc, page, i, starts);
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
  return static_cast<int>(starts.size());
}

int CPadView::PrintPreview(const std::string& png_prefix, int* page_count) {
  StartPrint();
  // The preview lays pages out at the printer and draws them scaled to the
  // screen's resolution.
  HDC printer = CreateDC(nullptr, parvane::gui::kPrinterName, nullptr, nullptr);
  HDC screen = GetDC(nullptr);
  // Without a printer the pages are laid out for 8.5 by 11 inches: 1275 by 1650 at 150 dots per
  // inch.
  int pw = printer ? GetDeviceCaps(printer, HORZRES) : 1275, ph = printer ? GetDeviceCaps(printer, VERTRES) : 1650;
  int pdpi = printer ? GetDeviceCaps(printer, LOGPIXELSX) : 150;
  int sdpi = GetDeviceCaps(screen, LOGPIXELSX);
  RECT page{pdpi, pdpi, pw - pdpi, ph - pdpi};
  std::vector<size_t> starts = Paginate(printer ? printer : screen, page);
  if (printer) DeleteDC(printer);
  DWORD sel = 0;
  SendMessage(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&sel), 0);
  int start_page = 1;
  // Finds the page that holds the start of the selection. With starts of 0, 900 and 1800, position
  // 950 gives page 2, because 1800 is the first start beyond it; a position past the last start
  // gives the last page.
  for (size_t i = 0; i < starts.size(); ++i)
    if (i + 1 == starts.size() || starts[i + 1] > sel) {
      start_page = static_cast<int>(i) + 1;
      break;
    }
  // At 96 dots per inch, a page of 1275 by 1650 at 150 becomes a picture of 816 by 1056.
  int w = MulDiv(pw, sdpi, pdpi), hgt = MulDiv(ph, sdpi, pdpi);
  for (int i = 1; i <= static_cast<int>(starts.size()); ++i) {
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, hgt);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, w, hgt};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The mapping scales the printer's coordinates to the bitmap, so PrintPage can be given the
    // same page rectangle that Paginate used.
    SetMapMode(mem, MM_ANISOTROPIC);
    SetWindowExtEx(mem, pw, ph, nullptr);
    SetViewportExtEx(mem, w, hgt, nullptr);
    PrintPage(mem, page, i, starts);
    // The bitmap is taken out of the context before it is saved and deleted.
    SelectObject(mem, old);
    parvane::gui::SaveBitmapPng(bmp, png_prefix + "-" + std::to_string(i) + ".png");
    DeleteObject(bmp);
    DeleteDC(mem);
  }
  ReleaseDC(nullptr, screen);
  if (page_count) *page_count = static_cast<int>(starts.size());
  preview_start_page_ = start_page;
  preview_starts_ = starts;
  return start_page;
}

void CPadView::EndPrintPreview(int shown_page) {
  // The selection moves only when the user ended on a page other than the one the preview opened
  // at. Page 3 puts the caret at preview_starts_[2]. The list is cleared afterwards, so a second
  // call without a new preview moves nothing.
  if (shown_page != preview_start_page_ && shown_page >= 1 &&
      static_cast<size_t>(shown_page) <= preview_starts_.size()) {
    WPARAM at = preview_starts_[static_cast<size_t>(shown_page - 1)];
    SendMessage(edit_, EM_SETSEL, at, static_cast<LPARAM>(at));
    SendMessage(edit_, EM_SCROLLCARET, 0, 0);
  }
  preview_starts_.clear();
}

// ---- document ----

CPadDoc::CPadDoc() = default;
CPadDoc::~CPadDoc() {
  // What this document put on the clipboard stays there without it.
  if (clipboard_source && OleIsCurrentClipboard(clipboard_source->GetDataObject()) == S_OK)
    OleFlushClipboard();
}

bool CPadDoc::Create(HWND parent) {
  view_ = std::make_unique<CPadView>(this);
  return view_->Create(parent);
}

std::vector<unsigned char> CPadDoc::Store() {
  StoredDocument d;
  d.font = view_->DisplayFont();
  // A view without a font of its own stores the program's display font.
  if (d.font.lfHeight == 0) d.font = ProgramSettings().display_font;
  d.text = view_->GetText();
  // Makes the item if there was none, so storing also adds it to those that UpdateAllItems
  // notifies.
  CEmbeddedItem* item = GetEmbeddedItem();
  d.extent_cx = item->m_extent.cx;
  d.extent_cy = item->m_extent.cy;
  std::vector<unsigned char> bytes = WriteStoredForm(d);
  UpdateAllItems();
  return bytes;
}

bool CPadDoc::Load(const std::vector<unsigned char>& bytes, std::string* why) {
  StoredDocument d;
  try {
    // The bytes are read completely before the view is touched, so a damaged document leaves the
    // present text and font as they were.
    d = ReadStoredForm(bytes.data(), bytes.size());
  } catch (const DamagedDocument& e) {
    if (why) *why = e.what();
    return false;
  }
  if (d.kind != StoredDocument::Kind::plain) view_->SetDisplayFont(d.font);
  view_->SetText(d.text);
  if (d.kind == StoredDocument::Kind::current) {
    CEmbeddedItem* item = GetEmbeddedItem();
    item->m_extent = {d.extent_cx, d.extent_cy};
    // An in-place view gets its size from the frame around it and is not resized here. Otherwise
    // an extent of 5080 asks for 192 pixels, and a client 180 wide makes the frame grow by 12.
    if (!in_place && d.extent_cx > 0 && d.extent_cy > 0) {
      // The view's client area gets the extent; the frame grows or shrinks
      // by the difference, neither moved nor activated.
      int need_w = MulDiv(d.extent_cx, 96, 2540), need_h = MulDiv(d.extent_cy, 96, 2540);
      RECT view_rc{}, frame_rc{};
      GetClientRect(view_->Edit(), &view_rc);
      GetWindowRect(view_->Frame(), &frame_rc);
      SetWindowPos(view_->Frame(), nullptr, 0, 0,
                   frame_rc.right - frame_rc.left + need_w - view_rc.right,
                   frame_rc.bottom - frame_rc.top + need_h - view_rc.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Cleared after the font, text and size have been set, so a freshly loaded document does not
  // count as changed.
  modified_ = false;
  UpdateAllItems();
  return true;
}

bool CPadDoc::OpenFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    MessageBox(nullptr, ("Cannot open " + file + ".").c_str(), "Text Component", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!Load(bytes, &why)) {
    MessageBox(nullptr, (file + " is not a valid text document: " + why + ".").c_str(), "Text Component",
               MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Path and title change only after a successful load; until then the document keeps its old
  // name. "/tmp/a.txt" gives the title "a.txt".
  path = file;
  size_t slash = file.find_last_of('/');
  title = slash == std::string::npos ? file : file.substr(slash + 1);
  return true;
}

bool CPadDoc::SaveFile(const std::string& file) {
  if (!WriteDocumentFile(file)) return false;
  // From here on the document belongs to this file. SaveCopyAs leaves both the path and the
  // modified flag alone.
  path = file;
  modified_ = false;
  return true;
}

bool CPadDoc::SaveCopyAs(HWND owner) {
  // The document's file name, else its title with the type's extension.
  std::string initial = path;
  if (initial.empty()) {
    initial = title;
    if (initial.find('.') == std::string::npos) initial += ".txt";
  }
  char name[4096] = {};
  // Copies at most one character less than the buffer holds; the zeros it was filled with supply
  // the terminator.
  initial.copy(name, sizeof name - 1);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrTitle = "Save Copy As";
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  if (!GetSaveFileName(&ofn)) return false;
  return WriteDocumentFile(name);
}

// Containers hear of the new data before they are asked to save. An item without a site is passed
// over.
void CPadDoc::OnUpdateDocument() {
  UpdateAllItems();
  if (embedded_ && embedded_->site) embedded_->site->OnSave(embedded_->GetItemName());
  for (auto& [name, item] : links_)
    if (item->site) item->site->OnSave(name);
  modified_ = false;
}

bool CPadDoc::WriteDocumentFile(const std::string& file) {
  std::vector<unsigned char> bytes = Store();
  // The new contents go to a second file beside the target, so a failed write leaves the existing
  // file whole. The process id keeps two servers saving to the same name apart.
  std::string temp = file + ".tmp-" + std::to_string(getpid());
  bool ok = false;
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The earlier result stands on the right, so flushing, syncing and closing are carried out
    // even after a failure, and the file is closed in any case.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
  }
  // The rename replaces the target in one step, and only after the data has reached the disk and
  // the file has closed without error.
  if (ok) ok = std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    MessageBox(nullptr, ("Cannot save " + file + ".").c_str(), "Text Component", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

void ArrangeDocumentFrames(HWND first, bool cascade) {
  std::vector<HWND> frames;
  if (first && IsWindowVisible(first) && !GetParent(first)) frames.push_back(first);
  for (CPadView* v : LiveViews()) {
    HWND f = v->Frame();
    // Frames with a parent, such as in-place ones, are left to their container, and these others
    // are passed over when minimised.
    if (f && f != first && IsWindow(f) && IsWindowVisible(f) && !GetParent(f) && !IsIconic(f)) frames.push_back(f);
  }
  if (frames.empty()) return;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  const int n = static_cast<int>(frames.size());
  if (cascade) {
    // Each a caption lower and further right than the one behind it; the
    // front one last, so it ends on top.
    const int step = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    const int w = cx * 3 / 4, h = cy * 3 / 4;
    // How many steps fit before the cascade starts again at the corner. On a screen of 1024 by 768
    // with a step of 25, 256 / 25 = 10 and 192 / 25 = 7, so there is room for 8 positions.
    const int room = std::max(1, std::min((cx - w) / std::max(1, step), (cy - h) / std::max(1, step)) + 1);
    for (int i = n - 1; i >= 0; --i) {
      int k = (n - 1 - i) % room;
      SetWindowPos(frames[i], HWND_TOP, k * step, k * step, w, h, SWP_NOACTIVATE);
    }
    return;
  }
  // Three frames on a screen 768 high get 256 each, at 0, 256 and 512; the division's remainder
  // stays free at the bottom.
  const int h = std::max(1, cy / n);
  for (int i = 0; i < n; ++i) SetWindowPos(frames[i], nullptr, 0, i * h, cx, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPadDoc::DeleteContents() {
  // Goes through SetText, so emptying the document neither marks it modified nor notifies the
  // items.
  if (view_) view_->SetText("");
}

CEmbeddedItem* CPadDoc::GetEmbeddedItem() {
  // Made on first request, then handed out again. The document keeps ownership, so callers must
  // not delete it.
  if (!embedded_) embedded_ = std::make_unique<CEmbeddedItem>(this);
  return embedded_.get();
}

CEmbeddedItem* CPadDoc::GetLinkItem(const std::string& name) {
  // The name is the key exactly as written: "0 5" and "0 05" give two items for one range.
  auto it = links_.find(name);
  if (it != links_.end()) return it->second.get();
  auto item = std::make_unique<CPadLinkItem>(this, name);
  // Taken before the move, which leaves item empty.
  CPadLinkItem* raw = item.get();
  links_[name] = std::move(item);
  return raw;
}

void CPadDoc::UpdateAllItems() {
  if (embedded_) embedded_->NotifyChanged();
  for (auto& [name, item] : links_) item->NotifyChanged();
}

void CPadDoc::SelectRange(int32_t start, int32_t end) {
  // An end of -1 reaches EM_SETSEL unchanged, where it means the end of the text, so 0 and -1
  // select everything.
  SendMessage(view_->Edit(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  SendMessage(view_->Edit(), EM_SCROLLCARET, 0, 0);
}

bool CPadDoc::OnCommand(UINT id) {
  if (id == kUpdateAllCommand) {
    UpdateAllItems();
    return true;
  }
  if (id == kEndInPlaceCommand) {
    // Only the flag changes here; CInPlaceFrame::OnCmdMsg hides the windows once this has returned
    // true.
    in_place = false;
    return true;
  }
  return false;
}

}  // namespace textcomp
