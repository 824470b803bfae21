// CDisplayPage: the grid's number-format page (template 129, "Display"):
// precision, exponent threshold, zero tolerance and the label switch.
#pragma once
#include <string>

#include "components/dataio/grid/gridctrl.h"

class CDisplayPage : public CQVPropertyPage {
 public:
  static constexpr UINT kTemplate = 129;
  // help_file: the application's help file; an Inspector page opens
  // context 2300, an Input page 2200.
  CDisplayPage(bool inspector, std::string help_file);

  int32_t m_precision = 2, m_threshold = 5, m_tolerance = 307;
  int m_labels = 0;
  bool m_inspector;
  std::string m_helpFile;

  void ReadFromControl(CQVOleControl* control) override;
  void ApplyToControl(CQVOleControl* control) override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;  // the sheet's OK and Apply
  CGridCtrl* m_grid = nullptr;  // the control read from
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override;
};
