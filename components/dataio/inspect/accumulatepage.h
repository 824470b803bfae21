// CAccumulatePage: the Inspector's accumulation page (template 106,
// "Accumulate"): the switch, the buffer's rows and columns and its fill order.
#pragma once
#include <string>

#include "components/dataio/inspect/inspect.h"

class CAccumulatePage : public CQVPropertyPage {
 public:
  static constexpr UINT kTemplate = 106;
  explicit CAccumulatePage(std::string help_file);

  int m_accumulate = 0;
  int32_t m_rows = 2, m_cols = 2;
  int m_order = 0;  // 0 row first (207), 1 column first (208)
  bool m_hadOutput = false;  // an output port existed while not accumulating
  bool m_switchEnabled = true;
  std::string m_helpFile;
  CInspectorCtrl* m_inspector = nullptr;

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
