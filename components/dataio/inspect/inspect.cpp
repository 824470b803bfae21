#include "components/dataio/inspect/inspect.h"

#include <algorithm>
#include <vector>

#include "platform/base/modules.h"
#include "platform/base/resources.h"

CConstantCtrl::CConstantCtrl() {
  m_factory.Init();
  m_editable = 1;
  m_Height = 1;
  m_Width = 1;
  SetNumInputs(0);
  SetNumOutputs(1);
  LoadQVResources(ThisModule(), 133);
  SetQVObjectStyle(8);
  m_factory.CreateScalar(m_value, 0);
}

BOOL CConstantCtrl::OnExecStep() {
  CQVDataValue copy;
  if (!m_value.Clone(copy)) {
    FatalErrorMsg(LoadStringText(ThisModule(), 134).c_str());
    return FALSE;
  }
  if (m_outPorts.IsConnected(0)) m_outPorts.Send(0, copy);
  StepComplete();
  return TRUE;
}

void CConstantCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  PX_Bool(px, "Continuous", m_Continuous, m_Continuous);
  CGridCtrl::DoPropExchange(px);
  SetQVObjectStyle(8);
}

CInspectorCtrl::CInspectorCtrl() {
  m_factory.Init();
  m_editable = 0;
  m_Height = 2;
  m_Width = 2;
  SetNumInputs(1);
  SetNumOutputs(0);
  LoadQVResources(ThisModule(), 130);
}

void CInspectorCtrl::OnExecStart() {
  m_buffer.Destroy();
  m_filled = 0;
}

BOOL CInspectorCtrl::OnExecStep() {
  if (!m_inPorts.IsConnected(0) || !m_inPorts.IsReady(0)) return FALSE;
  CQVDataValue received;
  m_inPorts.Recv(0, received);
  if (m_Accumulate)
    AccumulateValue(received);
  else
    ShowValue(received);
  StepComplete();
  SetModifiedFlag();
  return TRUE;
}

void CInspectorCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  CGridCtrl::DoPropExchange(px);
  PX_Bool(px, "Accumulate", m_Accumulate, m_Accumulate);
  PX_Bool(px, "AccumulateRowFirst", m_AccumulateRowFirst, m_AccumulateRowFirst);
  PX_Long(px, "AccumulateRows", m_AccumulateRows, m_AccumulateRows);
  PX_Long(px, "AccumulateCols", m_AccumulateCols, m_AccumulateCols);
}

void CInspectorCtrl::ShowValue(CQVDataValue& received) {
  bool note = (!m_value.IsValid() || !m_value.IsComplex()) && received.IsValid() && received.IsComplex() &&
              !m_complexLayout;
  SIZE old_cell{m_cellWidth, m_cellHeight};
  m_value.Destroy();
  LONG outs = 0, ins = 0;
  GetNumPorts(&ins, &outs);
  if (outs > 0 && m_outPorts.IsConnected(0)) {
    received.Clone(m_value);
    m_outPorts.Send(0, received);
  } else {
    m_value.Attach(received.Detach());
  }
  if (m_value.IsValid() && m_value.IsComplex()) {
    m_complexLayout = 1;
    if (note) {
      CalcCellSize();
      ScaleControl(old_cell, SIZE{m_cellWidth, m_cellHeight});
    }
  }
  ValueChanged();
  InvalidateControl();
}

void CInspectorCtrl::AccumulateValue(CQVDataValue& received) {
  if (!received.IsValid()) return;
  // A size below 1 collects single elements; a buffer of an older size is
  // dropped rather than filled beyond its own size.
  LONG R = std::max<int32_t>(m_AccumulateRows, 1), K = std::max<int32_t>(m_AccumulateCols, 1);
  if (m_buffer.IsValid() && (m_buffer.Rows() != R || m_buffer.Columns() != K)) {
    m_buffer.Destroy();
    m_filled = 0;
  }
  bool complex = received.IsComplex();
  if (!m_buffer.IsValid()) {
    if (!(complex ? m_factory.CreateComplexMatrix(m_buffer, R, K) : m_factory.CreateRealMatrix(m_buffer, R, K)))
      return;
    m_filled = 0;
  } else if (complex && !m_buffer.IsComplex()) {
    CQVDataValue wider;
    if (!m_factory.CreateComplexMatrix(wider, R, K)) return;
    double* from = m_buffer.Lock();
    double* to = wider.Lock();
    if (from && to) std::copy(from, from + static_cast<size_t>(R) * K, to);
    if (from) m_buffer.Unlock();
    if (to) wider.Unlock();
    m_buffer.Attach(wider.Detach());
  }
  LONG rr = received.Rows(), rc = received.Columns();
  int64_t total = static_cast<int64_t>(R) * K;
  int64_t n = std::min<int64_t>(static_cast<int64_t>(rr) * rc, total - m_filled);
  std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    LONG r = static_cast<LONG>(i / rc), c = static_cast<LONG>(i % rc);
    received.GetAt(r, c, &re[i]);
    if (complex) received.GetAtImag(r, c, &im[i]);
  }
  double* bre = m_buffer.Lock();
  double* bim = m_buffer.IsComplex() ? m_buffer.LockImaginary() : nullptr;
  if (bre) {
    for (int64_t i = 0; i < n; ++i) {
      int64_t p = m_filled + i;
      // Row first fills (p / K, p % K); column first runs down the storage.
      int64_t at = m_AccumulateRowFirst ? (p / K) + (p % K) * R : p;
      bre[at] = re[i];
      if (bim) bim[at] = complex ? im[i] : 0;
    }
    m_buffer.Unlock();
  }
  if (bim) m_buffer.UnlockImaginary();
  m_filled += static_cast<int32_t>(n);
  if (m_filled < total) return;
  m_filled = 0;
  m_value.Destroy();
  LONG outs = 0, ins = 0;
  GetNumPorts(&ins, &outs);
  if (outs > 0 && m_outPorts.IsConnected(0)) {
    // The receiver gets the full buffer itself and the next values start a
    // new one, so nothing refills a matrix another component holds.
    m_buffer.Clone(m_value);
    m_outPorts.Send(0, m_buffer);
    m_buffer.Destroy();
  } else {
    m_value.Attach(m_buffer.Detach());
  }
  if (m_value.IsValid() && m_value.IsComplex()) m_complexLayout = 1;
  ValueChanged();
  InvalidateControl();
}
