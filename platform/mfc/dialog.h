// CDialog with data exchange and validation; property pages and sheets,
// with wizard mode.
//
// Modal dialogs and sheets run the window system's modal loop, so a test
// answers them with scripted steps (parvane::gui::ScriptDialogs); with no
// step left they are cancelled.
#pragma once
#include <string>
#include <vector>
#include "platform/gui/dialog.h"
#include "platform/mfc/wnd.h"

class CDataExchange;

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  explicit CDialog(const char* template_name, CWnd* parent = nullptr);
  // A template given as data instead of a resource.
  void SetTemplate(const parvane::gui::DialogTemplate& t) {
    template_ = t;
    has_template_ = true;
  }
  virtual INT_PTR DoModal();
  virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Runs DoDataExchange; FALSE when validation failed (the control that
  // failed has the focus).
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  UINT m_nIDHelp = 0;
  const char* m_lpszTemplateName = nullptr;
  UINT m_nTemplateId = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // The template: SetTemplate's, or the resource's.
  bool LoadTemplate(parvane::gui::DialogTemplate* out);
  parvane::gui::DialogTemplate template_;
  bool has_template_ = false;
  bool modal_ = false;
  friend class CPropertySheet;
};

// Thrown by Fail to end a data exchange; caught by UpdateData.
struct CUserException {};

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Shows nothing itself: the caller has told the user; focus goes to the
  // last prepared control.
  [[noreturn]] void Fail();
  HWND last_control = nullptr;
  bool last_edit = false;
};

// The class library's exchange and validation routines.
void DDX_Text(CDataExchange* dx, int id, int32_t& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int first_id, int& value);  // index in the group, -1 none
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MinMaxInt(CDataExchange* dx, int32_t value, int32_t min, int32_t max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);

// ---- property pages and sheets ----
constexpr UINT PSN_SETACTIVE = static_cast<UINT>(-200), PSN_KILLACTIVE = static_cast<UINT>(-201),
               PSN_APPLY = static_cast<UINT>(-202), PSN_RESET = static_cast<UINT>(-203),
               PSN_HELP = static_cast<UINT>(-205), PSN_WIZBACK = static_cast<UINT>(-206),
               PSN_WIZNEXT = static_cast<UINT>(-207), PSN_WIZFINISH = static_cast<UINT>(-208),
               PSN_QUERYCANCEL = static_cast<UINT>(-209);
constexpr DWORD PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4, PSWIZB_DISABLEDFINISH = 0x8;
constexpr int PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_OK = 3, PSBTN_APPLYNOW = 4,
              PSBTN_CANCEL = 5, PSBTN_HELP = 6;
constexpr int ID_APPLY_NOW = 0x3021, ID_WIZBACK = 0x3023, ID_WIZNEXT = 0x3024, ID_WIZFINISH = 0x3025,
              AFX_IDC_TAB_CONTROL = 0x3020;
constexpr DWORD PSP_HASHELP = 0x20, PSH_HASHELP = 0x1, PSH_WIZARD = 0x20;

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT template_id = 0, UINT caption_id = 0);
  explicit CPropertyPage(const char* template_name, UINT caption_id = 0);
  struct {
    DWORD dwFlags = 0;
  } m_psp;
  std::string m_strCaption;  // from the caption string, else the template's caption
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual void OnOK();
  virtual void OnCancel();
  virtual BOOL OnApply();
  virtual void OnReset();
  virtual BOOL OnQueryCancel();
  // 0: the neighbouring page; -1: stay; otherwise the template id to go to.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  virtual BOOL OnWizardFinish();
  void SetModified(BOOL changed = TRUE);
  BOOL IsModified() const { return modified_; }
  void CancelToClose();
  CPropertySheet* GetSheet() const { return sheet_; }

 protected:
  bool modified_ = false;
  bool first_active_ = true;
  CPropertySheet* sheet_ = nullptr;
  friend class CPropertySheet;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  explicit CPropertySheet(const char* caption = "", CWnd* parent = nullptr, UINT select_page = 0);
  explicit CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
  ~CPropertySheet() override;
  struct {
    DWORD dwFlags = 0;
  } m_psh;
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int i) const { return i >= 0 && i < GetPageCount() ? pages_[i] : nullptr; }
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  int GetActiveIndex() const { return active_; }
  int GetPageIndex(CPropertyPage* page) const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  void SetWizardButtons(DWORD flags);
  DWORD GetWizardButtons() const { return wizard_buttons_; }
  void SetFinishText(const char* text);
  void SetTitle(const char* title) { caption_ = title ? title : ""; }
  // IDOK, IDCANCEL, or ID_WIZFINISH for a finished wizard.
  virtual INT_PTR DoModal();
  BOOL PressButton(int button);
  void EndDialog(int result);
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  virtual BOOL OnInitDialog();
  std::string caption_;

 protected:
  void Build();
  void Place(CPropertyPage* page);
  void UpdateButtons();
  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
  UINT start_page_ = 0;
  DWORD wizard_buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
  CWnd* parent_ = nullptr;
  CRect page_rect_;
  HWND tab_ = nullptr;
  bool ending_ = false;
  int result_ = IDCANCEL;
};
