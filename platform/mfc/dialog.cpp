/*
 * Runs dialogs, moves data between their controls and variables, and builds property sheets and
 * wizards at run time. A dialog object is tied to its window by a one-shot creation hook: it is
 * set just before the window is made, takes the first window and is cleared afterwards. From then
 * on messages reach OnWndMsg, where WM_INITDIALOG leads to OnInitDialog. UpdateData runs
 * DoDataExchange in either direction, and a failed check leaves it by a CUserException. A sheet
 * makes a page's window when the page is first activated, and the page being left can refuse the
 * change through OnKillActive.
 */
#include "platform/mfc/dialog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "platform/mfc/olectl.h"
#include "platform/base/msgbox.h"
#include "platform/base/resources.h"
#include "platform/mfc/frame.h"

// The sheet derives from CWnd, not CDialog, so it has its own DoModal, EndDialog and WM_INITDIALOG
// handling, and a runtime check for CDialog does not match it.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {
// The hook below captures nothing, so the waiting object is handed to it through this variable,
// one for each thread.
thread_local CWnd* t_next_dialog = nullptr;

// Routes the next window made on this thread (the dialog itself, not its
// controls) through `wnd`.
void HookNext(CWnd* wnd) {
  t_next_dialog = wnd;
  parvane::gui::SetCreateHook([](HWND h) {
    CWnd* w = t_next_dialog;
    if (!w) return;
    // Cleared before subclassing, so that the dialog's controls, which are created next, are not
    // taken for the dialog.
    t_next_dialog = nullptr;
    w->SubclassWindow(h);
  });
}
// Needed even after success. If creation failed before any window was made, the waiting object
// would otherwise take over the next unrelated window.
void Unhook() {
  t_next_dialog = nullptr;
  parvane::gui::SetCreateHook(nullptr);
}
// Tries the given parent, then the main window, then the thread's active window. The result may be
// null, which makes the dialog unowned.
HWND OwnerFor(CWnd* parent) {
  if (parent && parent->m_hWnd) return parent->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : GetActiveWindow();
}
}  // namespace

// ---- CDialog ----
CDialog::CDialog() = default;
CDialog::CDialog(UINT id, CWnd* parent) : m_nTemplateId(id), m_pParentWnd(parent) { m_nIDHelp = id; }
CDialog::CDialog(const char* name, CWnd* parent) : m_lpszTemplateName(name), m_pParentWnd(parent) {}

// A template held in memory wins over a resource name, and a name wins over the numeric id. False
// means that nothing could be loaded; callers must then not use the output.
bool CDialog::LoadTemplate(parvane::gui::DialogTemplate* out) {
  if (has_template_) {
    *out = template_;
    return true;
  }
  const char* name = m_lpszTemplateName ? m_lpszTemplateName : MAKEINTRESOURCE(m_nTemplateId);
  return parvane::gui::LoadDialogTemplate(AfxGetResourceHandle(), name, out);
}

// Returns the value given to EndDialog, or -1 if the template cannot be loaded. No dialog
// procedure is passed, since the messages arrive through the subclassed window.
INT_PTR CDialog::DoModal() {
  parvane::gui::DialogTemplate t;
  if (!LoadTemplate(&t)) return -1;
  // Set before the window exists, because OnInitDialog runs inside DialogBoxIndirectParam and may
  // already call EndDialog, which chooses its way of closing by this flag.
  modal_ = true;
  HookNext(this);
  AfxEnsureControlContainer();
  INT_PTR r = DialogBoxIndirectParam(AfxGetResourceHandle(), &t, OwnerFor(m_pParentWnd), nullptr, 0);
  Unhook();
  modal_ = false;
  return r;
}

// The dialog is modeless: the call returns once the window exists, and modal_ is left alone.
// Unlike DoModal, it looks for no substitute owner when parent is null.
BOOL CDialog::Create(UINT id, CWnd* parent) {
  m_nTemplateId = id;
  m_pParentWnd = parent;
  parvane::gui::DialogTemplate t;
  if (!LoadTemplate(&t)) return FALSE;
  HookNext(this);
  AfxEnsureControlContainer();
  HWND h = CreateDialogIndirectParam(AfxGetResourceHandle(), &t, parent ? parent->m_hWnd : nullptr, nullptr, 0);
  Unhook();
  return h != nullptr;
}

// ::EndDialog only ends a modal loop and would merely hide a modeless window, so that one is
// destroyed and its result is dropped. Without a window the call does nothing.
void CDialog::EndDialog(int result) {
  if (!m_hWnd) return;
  if (modal_)
    ::EndDialog(m_hWnd, result);
  else
    DestroyWindow();
}

// Fills the controls from the variables. TRUE lets the dialog manager set the initial focus; an
// override that sets the focus itself returns FALSE.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}
// A failed check has already told the user and set the focus, so the dialog simply stays open.
void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE for save reads the controls into the variables, FALSE writes them out. Only CUserException
// becomes FALSE; other exceptions pass through. Fields exchanged before the failing one keep their
// new values.
BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::OnCommand(WPARAM w, LPARAM l) {
  // The base goes first, so a handler for IDOK or IDCANCEL in a message map replaces OnOK or
  // OnCancel.
  if (CWnd::OnCommand(w, l)) return TRUE;
  WORD id = LOWORD(w), code = HIWORD(w);
  // 0 is a click or a menu command and 1 an accelerator. Other codes are notifications: EN_CHANGE
  // (0x0300) from a control whose id equals IDOK must not close the dialog.
  if (code != BN_CLICKED && code != 0 && code != 1) return FALSE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    // A map entry may take it; otherwise the virtual does.
    if (Dispatch(message, 0, 0, w, l, result)) return TRUE;
    *result = OnInitDialog();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, w, l, result);
}

// ---- data exchange ----
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  last_control = h;
  last_edit = false;
  return h;
}
HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  last_edit = true;
  return h;
}
// Does not return. Callers rely on the throw: the assignment after a failed check in DDX_Text is
// never reached, and the variable keeps its old value.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && last_control) {
    ::SetFocus(last_control);
    // Selects the whole text, so that typing replaces the bad entry.
    if (last_edit) ::SendMessage(last_control, EM_SETSEL, 0, -1);
  }
  throw CUserException{};
}

namespace {
std::string ItemText(HWND h) {
  int n = GetWindowTextLength(h);
  // One byte more than the length, for the terminator that GetWindowText writes; the resize takes
  // it off again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}
// Strips spaces and tabs only. For "  42\t" a is 2 and b is 3, so substr(2, 2) gives "42". Blank
// text has no first character to find and gives "".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}
void Tell(CDataExchange* dx, const std::string& text) {
  MessageBox(dx->m_pDlgWnd->m_hWnd, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}
}  // namespace

// Reads through 64 bits so that the range can be checked before narrowing: 2147483648 parses but
// exceeds INT32_MAX and is refused.
void DDX_Text(CDataExchange* dx, int id, int32_t& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    SetWindowText(h, std::to_string(value).c_str());
    return;
  }
  std::string t = Trim(ItemText(h));
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // strtoll gives 0 for an empty text and stops at the first bad character, so both need their own
  // test: "12a" leaves end at 'a'. errno catches numbers beyond even 64 bits, which is why it is
  // cleared first.
  if (t.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX) {
    Tell(dx, "Please enter an integer.");
    dx->Fail();
  }
  value = static_cast<int32_t>(v);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    SetWindowText(h, std::to_string(value).c_str());
    return;
  }
  std::string t = Trim(ItemText(h));
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(t.c_str(), &end, 10);
  // The minus sign is tested by hand because strtoull accepts it and wraps:
  // "-18446744073709551615" would come out as 1 without an error.
  if (t.empty() || t[0] == '-' || *end || errno || v > UINT32_MAX) {
    Tell(dx, "Please enter a positive integer.");
    dx->Fail();
  }
  value = static_cast<UINT>(v);
}
void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    char b[64];
    // 15 digits show 0.1 as "0.1", where 17 would show 0.10000000000000001. A value needing more
    // digits is therefore rounded when it is read back.
    std::snprintf(b, sizeof b, "%.15g", value);
    SetWindowText(h, b);
    return;
  }
  std::string t = Trim(ItemText(h));
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // strtod accepts "inf" and "nan" and turns "1e400" into infinity; isfinite refuses all three.
  if (t.empty() || *end || !std::isfinite(v)) {
    Tell(dx, "Please enter a number.");
    dx->Fail();
  }
  value = v;
}
// Text is taken as it stands, with its blanks and without any check.
void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ItemText(h);
  else
    SetWindowText(h, value.c_str());
}
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(SendMessage(h, BM_GETCHECK, 0, 0));
  else
    SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
// The value is the zero-based place in the group, or -1 for none: with the second of three buttons
// checked it is 1. Every sibling in z-order counts, so another control between the buttons would
// take a number too. Writing clears the other buttons as well, and -1 clears them all.
void DDX_Radio(CDataExchange* dx, int first_id, int& value) {
  HWND h = dx->PrepareCtrl(first_id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  // The group runs from the first button to the next WS_GROUP.
  for (HWND c = h; c; c = GetWindow(c, GW_HWNDNEXT), ++index) {
    if (c != h && (GetWindowLongPtr(c, GWL_STYLE) & WS_GROUP)) break;
    if (dx->m_bSaveAndValidate) {
      if (SendMessage(c, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED)) value = index;
    } else {
      SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}
// -1 means no selection in both directions: CB_GETCURSEL returns it, and CB_SETCURSEL clears the
// box with it.
void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(SendMessage(h, CB_GETCURSEL, 0, 0));
  else
    SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // DoDataExchange runs on each UpdateData, but a control may be subclassed only once. This early
  // return leaves last_control at the previous field.
  if (control.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (h) control.SubclassWindow(h);
}
// Checks only when saving; both limits are allowed values. The check works on the value passed in,
// so the DDX call must have stored it already.
void DDV_MinMaxInt(CDataExchange* dx, int32_t value, int32_t min, int32_t max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  Tell(dx, "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".");
  dx->Fail();
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  Tell(dx, "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".");
  dx->Fail();
}
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  char b[128];
  std::snprintf(b, sizeof b, "Please enter a number between %g and %g.", min, max);
  Tell(dx, b);
  dx->Fail();
}
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
  // When filling the dialog, the limit goes into the edit control itself, so that the user cannot
  // type past it. The check on saving covers text that got there by other means.
  if (!dx->m_bSaveAndValidate) {
    if (dx->last_control) SendMessage(dx->last_control, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    return;
  }
  // Counts bytes of the string, so a character stored in several bytes counts more than once.
  if (static_cast<int>(value.size()) <= count) return;
  Tell(dx, "Please enter no more than " + std::to_string(count) + " characters.");
  dx->Fail();
}

// ---- CPropertyPage ----
CPropertyPage::CPropertyPage(UINT id, UINT caption_id) : CDialog(id) {
  if (caption_id) m_strCaption = LoadStringText(AfxGetResourceHandle(), caption_id);
}
CPropertyPage::CPropertyPage(const char* name, UINT caption_id) : CDialog(name) {
  if (caption_id) m_strCaption = LoadStringText(AfxGetResourceHandle(), caption_id);
}
BOOL CPropertyPage::OnSetActive() {
  // The first activation follows the page's WM_INITDIALOG, where OnInitDialog has already filled
  // the controls. Later ones refresh them, since another page may have changed the data.
  if (first_active_)
    first_active_ = false;
  else
    UpdateData(FALSE);
  return TRUE;
}
// FALSE keeps the page active; SetActivePage and PressButton stop on it.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
// Must not fall back to CDialog::OnOK, which would end the dialog: a page is not modal, so its
// window would be destroyed while the sheet is still up. OnCancel is empty for the same reason.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnApply() {
  OnOK();
  modified_ = false;
  return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
// 0 moves to the neighbouring page, -1 stays, and another value is the template id of the page to
// go to; PressButton acts on it.
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
// The flag decides whether Apply calls this page's OnApply. The sheet's Apply button follows the
// latest call, not the state of all the pages.
void CPropertyPage::SetModified(BOOL changed) {
  modified_ = changed != 0;
  if (sheet_ && sheet_->m_hWnd && !sheet_->IsWizard())
    if (HWND apply = ::GetDlgItem(sheet_->m_hWnd, ID_APPLY_NOW)) ::EnableWindow(apply, changed);
}
// For changes that can no longer be undone: Cancel is disabled and OK only closes. Nothing here
// restores the old state.
void CPropertyPage::CancelToClose() {
  if (sheet_ && sheet_->m_hWnd) {
    ::SetDlgItemText(sheet_->m_hWnd, IDOK, "Close");
    ::EnableWindow(::GetDlgItem(sheet_->m_hWnd, IDCANCEL), FALSE);
  }
}

// ---- CPropertySheet ----
CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT select)
    : caption_(caption ? caption : ""), start_page_(select), parent_(parent) {}
CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select)
    : caption_(LoadStringText(AfxGetResourceHandle(), caption_id)), start_page_(select), parent_(parent) {}
// Pages are not owned, but they are touched here, so those still in the list must be alive. A page
// added to another sheet since then points there and is left alone.
CPropertySheet::~CPropertySheet() {
  for (auto* p : pages_)
    if (p->sheet_ == this) p->sheet_ = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  page->sheet_ = this;
  pages_.push_back(page);
  // Before the window exists the list is enough, as Build makes the tabs from it. A tab is added
  // here only when the sheet is already up; a wizard has none.
  if (m_hWnd && !IsWizard() && tab_) {
    parvane::gui::DialogTemplate t;
    std::string cap = page->m_strCaption;
    if (cap.empty() && page->LoadTemplate(&t)) cap = t.caption;
    TCITEM ti{TCIF_TEXT, 0, 0, cap.data(), 0, 0, 0};
    ::SendMessage(tab_, TCM_INSERTITEM, pages_.size() - 1, reinterpret_cast<LPARAM>(&ti));
  }
}
void CPropertySheet::RemovePage(CPropertyPage* page) {
  int i = GetPageIndex(page);
  if (i < 0) return;
  // The page goes without OnKillActive, so unsaved entries are dropped and it cannot refuse.
  if (page->m_hWnd) page->DestroyWindow();
  pages_.erase(pages_.begin() + i);
  if (tab_) ::SendMessage(tab_, TCM_DELETEITEM, static_cast<WPARAM>(i), 0);
  if (active_ == i) {
    // Reset first, or SetActivePage could take the new page for the one already shown. Removing
    // page 0 of 3 while it is active asks for index 0 again, now a different page.
    active_ = -1;
    if (!pages_.empty()) SetActivePage(std::min(i, GetPageCount() - 1));
  } else if (active_ > i) {
    // The same page stays active under a lower number: with page 2 active, removing page 0 makes
    // it 1.
    --active_;
  }
}
int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// Makes the page's window on first use and keeps it. A failure shows only as a null m_hWnd, which
// SetActivePage tests.
void CPropertySheet::Place(CPropertyPage* page) {
  if (page->m_hWnd) return;
  parvane::gui::DialogTemplate t;
  if (!page->LoadTemplate(&t)) return;
  // The template may describe a standalone dialog; it must become a bare child. WS_VISIBLE goes so
  // that the page stays hidden until it is activated, and DS_CONTROL lets the Tab key move between
  // the page and the sheet's buttons.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | WS_SYSMENU | WS_THICKFRAME | WS_BORDER |
                         DS_CENTER)) |
            WS_CHILD | DS_CONTROL;
  t.x = t.y = 0;
  page->m_pParentWnd = this;
  HookNext(page);
  AfxEnsureControlContainer();
  HWND h = CreateDialogIndirectParam(AfxGetResourceHandle(), &t, m_hWnd, nullptr, 0);
  Unhook();
  // Raised to the top because the tab control is a sibling covering the same area.
  if (h) ::SetWindowPos(h, HWND_TOP, page_rect_.left, page_rect_.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  // Without a window only the wish is stored, and Build activates that page.
  if (!m_hWnd) {
    start_page_ = static_cast<UINT>(index);
    return TRUE;
  }
  CPropertyPage* old = GetActivePage();
  if (old && index == active_) return TRUE;
  // The old page is saved and checked before anything changes, so a refusal leaves the sheet as it
  // was.
  if (old && old->m_hWnd && !old->OnKillActive()) return FALSE;
  CPropertyPage* page = pages_[index];
  Place(page);
  if (!page->m_hWnd) return FALSE;
  // Set before OnSetActive, so that calls the page makes from there find it as the active one.
  active_ = index;
  if (tab_) ::SendMessage(tab_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  page->ShowWindow(SW_SHOW);
  // Hidden only after the new page is shown, so the area does not go blank in between.
  if (old && old != page && old->m_hWnd) old->ShowWindow(SW_HIDE);
  page->OnSetActive();
  if (HWND first = GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE)) ::SetFocus(first);
  UpdateButtons();
  return TRUE;
}

// The flags are kept even without a window; the next SetActivePage applies them.
void CPropertySheet::SetWizardButtons(DWORD flags) {
  wizard_buttons_ = flags;
  UpdateButtons();
}

void CPropertySheet::UpdateButtons() {
  if (!m_hWnd || !IsWizard()) return;
  HWND back = ::GetDlgItem(m_hWnd, ID_WIZBACK), next = ::GetDlgItem(m_hWnd, ID_WIZNEXT),
       finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
  ::EnableWindow(back, (wizard_buttons_ & PSWIZB_BACK) != 0);
  // Next and Finish lie in the same place, so one must be hidden. PSWIZB_DISABLEDFINISH alone
  // shows Finish greyed out. The default button follows the visible one, so that Enter does not go
  // to the hidden one.
  bool fin = (wizard_buttons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  ::ShowWindow(next, fin ? SW_HIDE : SW_SHOWNA);
  ::ShowWindow(finish, fin ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(next, (wizard_buttons_ & PSWIZB_NEXT) != 0);
  ::EnableWindow(finish, (wizard_buttons_ & PSWIZB_FINISH) != 0);
  ::SendMessage(m_hWnd, DM_SETDEFID, fin ? ID_WIZFINISH : ID_WIZNEXT, 0);
}

void CPropertySheet::SetFinishText(const char* text) {
  if (m_hWnd) ::SetDlgItemText(m_hWnd, ID_WIZFINISH, text ? text : "");
}

void CPropertySheet::EndDialog(int result) {
  result_ = result;
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

// TRUE means that the button was dealt with, even if a page refused; FALSE means that it does not
// apply or is disabled or hidden.
BOOL CPropertySheet::PressButton(int button) {
  CPropertyPage* page = GetActivePage();
  switch (button) {
    case PSBTN_BACK:
    case PSBTN_NEXT: {
      if (!IsWizard() || !page) return FALSE;
      HWND b = ::GetDlgItem(m_hWnd, button == PSBTN_BACK ? ID_WIZBACK : ID_WIZNEXT);
      // Calls also come from Enter or from code, so the state of the real button is tested rather
      // than assumed.
      if (!::IsWindowEnabled(b) || !::IsWindowVisible(b)) return FALSE;
      // Runs before the page's data is checked; OnKillActive comes later, inside SetActivePage.
      LRESULT r = button == PSBTN_BACK ? page->OnWizardBack() : page->OnWizardNext();
      if (r == -1) return TRUE;
      int target = button == PSBTN_BACK ? active_ - 1 : active_ + 1;
      if (r != 0) {
        // An id that matches no page leaves -1 and the sheet stays put. If pages share a template
        // id, the last of them is taken.
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i)
          if (pages_[i]->m_nTemplateId == static_cast<UINT>(r)) target = i;
      }
      // From the last page an ordinary Next gives an index equal to the page count and is ignored.
      if (target >= 0 && target < GetPageCount()) SetActivePage(target);
      return TRUE;
    }
    case PSBTN_FINISH: {
      if (!IsWizard() || !page) return FALSE;
      HWND b = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
      if (!::IsWindowEnabled(b) || !::IsWindowVisible(b)) return FALSE;
      if (!page->OnKillActive() || !page->OnWizardFinish()) return TRUE;
      EndDialog(ID_WIZFINISH);
      return TRUE;
    }
    case PSBTN_OK:
    case PSBTN_APPLYNOW: {
      // Only the active page needs checking, since the others passed OnKillActive when they were
      // left. It comes before the loop, so that nothing is applied if it fails.
      if (page && !page->OnKillActive()) return TRUE;
      // Pages never opened have no window and are skipped. OK applies the rest; Apply takes only
      // those marked as modified.
      for (CPropertyPage* p : pages_)
        if (p->m_hWnd && (button == PSBTN_OK || p->IsModified())) p->OnApply();
      if (button == PSBTN_OK) EndDialog(IDOK);
      else if (HWND apply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW)) ::EnableWindow(apply, FALSE);
      return TRUE;
    }
    case PSBTN_CANCEL: {
      // The active page alone is asked; after that every page with a window gets OnReset.
      if (page && !page->OnQueryCancel()) return TRUE;
      for (CPropertyPage* p : pages_)
        if (p->m_hWnd) p->OnReset();
      EndDialog(IDCANCEL);
      return TRUE;
    }
    case PSBTN_HELP: {
      if (!page || !page->m_hWnd) return FALSE;
      // Help reaches the page as a PSN_HELP notification, so it is answered through the page's
      // WM_NOTIFY handling.
      NMHDR nm{m_hWnd, 0, PSN_HELP};
      page->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CPropertySheet::OnCommand(WPARAM w, LPARAM l) {
  if (CWnd::OnCommand(w, l)) return TRUE;
  switch (LOWORD(w)) {
    case ID_WIZBACK: return PressButton(PSBTN_BACK);
    case ID_WIZNEXT: return PressButton(PSBTN_NEXT);
    case ID_WIZFINISH: return PressButton(PSBTN_FINISH);
    // Enter sends IDOK when there is no default button, and a wizard has no OK, so it counts as
    // Next.
    case IDOK: return PressButton(IsWizard() ? PSBTN_NEXT : PSBTN_OK);
    case IDCANCEL: return PressButton(PSBTN_CANCEL);
    case ID_APPLY_NOW: return PressButton(PSBTN_APPLYNOW);
    case IDHELP: return PressButton(PSBTN_HELP);
  }
  return FALSE;
}

BOOL CPropertySheet::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    *result = OnInitDialog();
    return TRUE;
  }
  if (message == WM_NOTIFY && tab_ && reinterpret_cast<NMHDR*>(l)->hwndFrom == tab_) {
    auto* h = reinterpret_cast<NMHDR*>(l);
    if (h->code == TCN_SELCHANGE) {
      int sel = static_cast<int>(::SendMessage(tab_, TCM_GETCURSEL, 0, 0));
      // The tab control has already moved its selection, so a refusal must move it back.
      // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not loop.
      if (!SetActivePage(sel)) ::SendMessage(tab_, TCM_SETCURSEL, static_cast<WPARAM>(active_), 0);
    }
    *result = 0;
    return TRUE;
  }
  return CWnd::OnWndMsg(message, w, l, result);
}

BOOL CPropertySheet::OnInitDialog() {
  Build();
  return FALSE;  // the focus is set by the page
}

void CPropertySheet::Build() {
  // Page area: the largest page, in its own dialog units.
  SIZE page{0, 0};
  for (CPropertyPage* p : pages_) {
    parvane::gui::DialogTemplate t;
    if (!p->LoadTemplate(&t)) continue;
    SIZE u = parvane::gui::DialogBaseUnits(t);
    // Dialog units are quarters of the base width and eighths of the base height: with base units
    // 6 by 13, 200 by 120 becomes 300 by 195 pixels. Width and height are maximised separately, so
    // they may come from different pages.
    page.cx = std::max<LONG>(page.cx, MulDiv(t.cx, u.cx, 4));
    page.cy = std::max<LONG>(page.cy, MulDiv(t.cy, u.cy, 8));
  }
  const int margin = 7, bw = 75, bh = 23, gap = 6;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  int y_buttons;
  int width;
  if (IsWizard()) {
    page_rect_ = CRect(margin, margin, margin + page.cx, margin + page.cy);
    y_buttons = page_rect_.bottom + margin + 2 + margin;
    // The second term leaves room for four buttons: 4 * 75 + 3 * 6 + 2 * 7 = 332. A page 300 wide
    // needs only 314, so the sheet is 332 wide.
    width = std::max<int>(page_rect_.right + margin, 4 * bw + 3 * gap + 2 * margin);
    HWND line = ::CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, margin, page_rect_.bottom + margin,
                                 width - 2 * margin, 2, m_hWnd, nullptr, nullptr, nullptr);
    (void)line;
  } else {
    tab_ = ::CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, margin, margin, page.cx + 4,
                            page.cy + 30, m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(AFX_IDC_TAB_CONTROL)), nullptr,
                            nullptr);
    ::SendMessage(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The tabs go in before TCM_ADJUSTRECT below, because the display area depends on their
    // height.
    for (size_t i = 0; i < pages_.size(); ++i) {
      parvane::gui::DialogTemplate t;
      std::string cap = pages_[i]->m_strCaption;
      if (cap.empty() && pages_[i]->LoadTemplate(&t)) cap = t.caption;
      TCITEM ti{TCIF_TEXT, 0, 0, cap.data(), 0, 0, 0};
      ::SendMessage(tab_, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&ti));
    }
    RECT tr;
    ::GetClientRect(tab_, &tr);
    ::SendMessage(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&tr));
    // tr is relative to the tab control, which itself sits at the margin, hence the added margin.
    page_rect_ = CRect(margin + tr.left, margin + tr.top, margin + tr.left + page.cx, margin + tr.top + page.cy);
    y_buttons = margin + page.cy + 30 + margin;
    width = std::max<int>(page.cx + 4 + 2 * margin, 4 * bw + 3 * gap + 2 * margin);
  }
  bool help = (m_psh.dwFlags & PSH_HASHELP) != 0;
  // One page with help is enough to show the button for the whole sheet.
  for (CPropertyPage* p : pages_) help |= (p->m_psp.dwFlags & PSP_HASHELP) != 0;
  auto button = [&](int id, const char* text, DWORD style, int x) {
    HWND b = ::CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y_buttons, bw, bh, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    ::SendMessage(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  };
  // Right to left: Help, Cancel, then Next and Finish in one place and Back
  // against them (wizards); Help, Apply, Cancel, OK (sheets).
  int x = width - margin;
  if (help) {
    x -= bw;
    button(IDHELP, "&Help", 0, x);
    x -= gap;
  }
  if (IsWizard()) {
    x -= bw;
    button(IDCANCEL, "Cancel", 0, x);
    x -= gap + bw;
    button(ID_WIZNEXT, "&Next >", BS_DEFPUSHBUTTON, x);
    button(ID_WIZFINISH, "Finish", 0, x);
    x -= bw;
    button(ID_WIZBACK, "< &Back", 0, x);
  } else {
    x -= bw;
    button(ID_APPLY_NOW, "&Apply", 0, x);
    x -= gap + bw;
    button(IDCANCEL, "Cancel", 0, x);
    x -= gap + bw;
    button(IDOK, "OK", BS_DEFPUSHBUTTON, x);
  }
  // Must come before the first page is activated, so that a page calling SetModified as it starts
  // can enable the button.
  if (!IsWizard()) ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), FALSE);
  // The layout is in client pixels; the frame and caption are added to get the window size.
  RECT wr{0, 0, width, y_buttons + bh + margin};
  AdjustWindowRectEx(&wr, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowText(caption_);
  // A start page past the end falls back to the last one: 5 with three pages gives 2.
  if (!pages_.empty()) SetActivePage(std::min<int>(static_cast<int>(start_page_), GetPageCount() - 1));
}

INT_PTR CPropertySheet::DoModal() {
  parvane::gui::DialogTemplate t;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_CENTER;
  // Only a placeholder size, in dialog units; Build measures the pages and resizes the window
  // during WM_INITDIALOG.
  t.cx = 100;
  t.cy = 50;
  t.caption = caption_;
  t.font_size = 8;
  t.font_face = "MS Sans Serif";
  result_ = IDCANCEL;
  // Handles and indexes from an earlier run are dropped, so the same sheet can be shown again.
  active_ = -1;
  tab_ = nullptr;
  HookNext(this);
  AfxEnsureControlContainer();
  INT_PTR r = DialogBoxIndirectParam(AfxGetResourceHandle(), &t, OwnerFor(parent_), nullptr, 0);
  Unhook();
  // The pages went with the sheet's window.
  for (CPropertyPage* p : pages_) p->first_active_ = true;
  // The tab control is gone too; with tab_ null, AddPage and RemovePage change only the list.
  active_ = -1;
  tab_ = nullptr;
  return r;
}
