// The file wizard's two pages: read or write, then the format and the name.
#pragma once
#include <string>
#include <vector>

#include "platform/mfc/dialog.h"

// The read-or-write choice (1 = write), shared by the wizard's pages.
extern BOOL g_fileIOWizardWrite;

class CFileIOWizardPage1 : public CPropertyPage {
 public:
  CFileIOWizardPage1();  // clears the choice
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
};

class CFileIOWizardPage2 : public CPropertyPage {
 public:
  CFileIOWizardPage2();
  int32_t m_format = -1;
  std::string m_fileName;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  BOOL OnWizardFinish() override;

  struct Row {
    const char* name;
    int32_t code;
  };
  static const std::vector<Row>& List(BOOL write);

 private:
  // The combo's row of `format` in this direction's list, or none.
  void SelectFormat(int32_t format);
  // A temporary filter of this direction runs its file chooser.
  void Browse();
};
