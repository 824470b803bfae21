// The Input component (a source that sends the matrix of its grid every
// step) and the Inspector (a sink that shows each value it receives, or
// collects their elements into a matrix of a chosen size).
#pragma once
#include "components/dataio/grid/gridctrl.h"
#include "hosts/framework/qvfc.h"

class CConstantCtrl : public CGridCtrl {
 public:
  CConstantCtrl();
  BOOL OnExecStepEnabled() override { return m_outPorts.IsConnected(0) && m_outPorts.IsReady(0); }
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;

  BOOL m_Continuous = FALSE;

 private:
  CQVDataFactory m_factory;
};

class CInspectorCtrl : public CGridCtrl {
 public:
  CInspectorCtrl();
  void OnExecStart() override;
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;
  void ShowValue(CQVDataValue& received);
  void AccumulateValue(CQVDataValue& received);

  BOOL m_Accumulate = FALSE;
  BOOL m_AccumulateRowFirst = TRUE;
  int32_t m_AccumulateCols = 2;
  int32_t m_AccumulateRows = 2;
  CQVDataValue m_buffer;
  int32_t m_filled = 0;

 private:
  CQVDataFactory m_factory;
};
