// The Input component (a source that sends the matrix of its grid every
// step) and the Inspector (a sink that shows each value it receives, or
// collects their elements into a matrix of a chosen size).
#pragma once
#include <vector>

#include "components/dataio/grid/gridctrl.h"
#include "hosts/framework/qvfc.h"

class CConstantCtrl : public CGridCtrl {
 public:
  CConstantCtrl();
  BOOL OnExecStepEnabled() override { return m_outPorts.IsConnected(0) && m_outPorts.IsReady(0); }
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;
  // Display (template 129).
  int ConstructPropPages(std::vector<CQVPropertyPage*>& pages) override;
  void OnAboutBox() override;  // dialog 130
  // Copy Data, Paste Data, Import...
  void OnQueryContextMenu(HMENU menu) override;
  BOOL OnInvokeCommand(UINT id) override;
  bool IsCommandEnabled(UINT id) const;
  void Import();

  BOOL m_Continuous = FALSE;
  int32_t m_Inputs = 0;
  int32_t m_Outputs = 1;

 private:
  CQVDataFactory m_factory;
};

class CInspectorCtrl : public CGridCtrl {
 public:
  CInspectorCtrl();
  void OnExecStart() override;
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;
  // Display (template 129) and Accumulate (106).
  int ConstructPropPages(std::vector<CQVPropertyPage*>& pages) override;
  void OnAboutBox() override;  // dialog 119
  void ShowValue(CQVDataValue& received);
  void AccumulateValue(CQVDataValue& received);
  // Add/Remove Output Port, Copy Data, Export...
  void OnQueryContextMenu(HMENU menu) override;
  BOOL OnInvokeCommand(UINT id) override;
  bool IsCommandEnabled(UINT id) const;
  void Export();

  BOOL m_Accumulate = FALSE;
  BOOL m_AccumulateRowFirst = TRUE;
  int32_t m_AccumulateCols = 2;
  int32_t m_AccumulateRows = 2;
  CQVDataValue m_buffer;
  int32_t m_filled = 0;
  int32_t m_Inputs = 1;
  int32_t m_Outputs = 0;

 private:
  CQVDataFactory m_factory;
};

// The held value through automation: `Value` gets and sets the whole value
// (the real part), `IValue` its imaginary part. A setter that cannot make a
// value from its VARIANT answers DISP_E_TYPEMISMATCH and keeps the old one.
namespace dataio {
HRESULT GetValue(const CQVDataValue& held, VARIANT* out);
HRESULT GetImaginary(const CQVDataValue& held, VARIANT* out);
HRESULT SetValue(CQVDataFactory& factory, CQVDataValue& held, const VARIANT& in);
HRESULT SetImaginary(CQVDataFactory& factory, CQVDataValue& held, const VARIANT& in);
}  // namespace dataio
