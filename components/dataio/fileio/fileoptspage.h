// CFileOptsPage: File Read's range page (template 131, "File Options"): the
// first row and column read and the last, or "to the end of the data".
#pragma once
#include <string>

#include "components/dataio/fileio/fileio.h"

class CFileOptsPage : public CQVPropertyPage {
 public:
  static constexpr UINT kTemplate = 131;
  explicit CFileOptsPage(std::string help_file);

  int32_t m_startRow = 1, m_endRow = 1, m_startCol = 1, m_endCol = 1;
  int m_rowsToEnd = 1, m_colsToEnd = 1;
  std::string m_helpFile;
  CFileIOReadCtrl* m_reader = nullptr;

  void ReadFromControl(CQVOleControl* control) override;
  void ApplyToControl(CQVOleControl* control) override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override;

 private:
  void EnableControls();
};
