// The palette wizard that places the worksheet component: it asks for an
// empty or a file's worksheet and the numbers of ports, then configures
// the new component.
#pragma once
#include <functional>
#include <string>

#include "hosts/framework/qvfc.h"
#include "platform/mfc/dialog.h"

constexpr CLSID kVornWizardClsid = {0x481CB9A0, 0x9B1C, 0x11D0, {0xA6, 0x97, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr const char* kVornWizardProgId = "Quorbit.QVVorn.Wizard";

// Page 1 (dialog 116): an empty worksheet (radio 201) or one from a file
// (radio 202, path edit 203, Browse 204), and "&Display as Icon" (205).
class CWizardPropertyPage1 : public CPropertyPage {
 public:
  enum { kEmpty = 201, kFromFile = 202, kPath = 203, kBrowse = 204, kAsIcon = 205 };
  CWizardPropertyPage1();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  int m_nChoice = 0;  // 0: empty worksheet, 1: from the file
  std::string m_strPath;
  BOOL m_bAsIcon = FALSE;

 private:
  // The edit and Browse only for a file; Next for an empty worksheet or a
  // path, otherwise no button.
  void UpdateControls();
  void Browse();
};

// Page 2 (dialog 115): the numbers of inputs (edit 207, spin 201) and
// outputs (edit 208, spin 202), each 0 to 4.
class CWizardPropertyPage2 : public CPropertyPage {
 public:
  CWizardPropertyPage2();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnWizardFinish() override;
  int32_t m_nInputs = 1;
  int32_t m_nOutputs = 1;
};

// The pages live in a base made before the sheet, so that they outlast it
// (the sheet's end still looks at its pages).
struct CWizardPages {
  CWizardPropertyPage1 m_page1;
  CWizardPropertyPage2 m_page2;
};

class CWizardPropSheet : public CWizardPages, public CPropertySheet {
 public:
  CWizardPropSheet();
};

class CQVVornWizard : public CQVWizard {
 public:
  // What the wizard's pages chose.
  LONG m_nInputs = 1;
  LONG m_nOutputs = 1;
  std::string m_strPath;
  DWORD m_dwFlags = 8;
  // Runs the pages as a wizard; kDone with the component's CLSID after
  // Finish, else kCancelled.
  LONG RunWizard(HWND parent, CLSID* component) override;
  // Configures the new component reached through `node`; 1, or 0 when it
  // is not a worksheet component.
  LONG InitControl(IQVNode* node) override;
  BOOL OnPostInitObject() override { return TRUE; }
  // Called with the sheet before it runs (a test drives its pages).
  std::function<void(CWizardPropSheet&)> on_sheet;
};

// The wizard as a class object of the library.
class CQVVornWizardObject final : public parvane::com::Unknown<IUnknown> {
 public:
  CQVVornWizard m_wizard;

 private:
  ~CQVVornWizardObject() override = default;
  parvane::com::ModuleLock m_moduleLock;
};
