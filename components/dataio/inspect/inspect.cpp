/*
 * Implements how the Input and the Inspector hold, publish and pass on a matrix. Both keep it in
 * the grid's m_value, which automation reads and replaces through the helpers in namespace dataio.
 * On each step the Input sends a copy of that value, while the Inspector receives one and either
 * shows it at once or adds its elements to m_buffer. A full buffer becomes the shown value, and
 * both Inspector paths forward the matrix when an output port is connected. m_filled counts the
 * buffer elements already written and has to be reset whenever the buffer is dropped.
 */
#include "components/dataio/inspect/inspect.h"

#include <algorithm>
#include <vector>

#include "components/dataio/grid/displaypage.h"
#include "components/dataio/grid/helpfile.h"
#include "components/dataio/inspect/accumulatepage.h"
#include "components/dataio/modulestate.h"
#include "components/dataio/typelib.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"

namespace dataio {

HRESULT GetValue(const CQVDataValue& held, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  // With nothing held, the caller gets VT_EMPTY and S_OK, not an error.
  if (held.IsValid()) held.CopyToVariant(out);
  return S_OK;
}

HRESULT GetImaginary(const CQVDataValue& held, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (!held.IsValid()) return S_OK;
  VARIANT re;
  VariantInit(&re);
  // The imaginary part comes out only together with the real one, so the real part goes into a
  // temporary that is cleared afterwards.
  held.CopyToVariant(&re, out);
  VariantClear(&re);
  return S_OK;
}

HRESULT SetValue(CQVDataFactory& factory, CQVDataValue& held, const VARIANT& in) {
  CQVDataValue made;
  // VT_EMPTY skips the conversion and leaves `made` empty, so assigning it clears the held value.
  // The old value is destroyed only after a conversion has succeeded.
  if (in.vt != VT_EMPTY && !factory.CreateFromVariant(made, in)) return DISP_E_TYPEMISMATCH;
  held.Destroy();
  held.Attach(made.Detach());
  return S_OK;
}

// Builds a new value from the held real part and the given imaginary part, then swaps it in.
// VT_EMPTY rebuilds from the real part alone, which drops an imaginary part; if nothing is held
// either, the result stays empty.
HRESULT SetImaginary(CQVDataFactory& factory, CQVDataValue& held, const VARIANT& in) {
  VARIANT re;
  VariantInit(&re);
  if (held.IsValid()) held.CopyToVariant(&re);
  CQVDataValue made;
  // An empty imaginary part leaves the real value as it is.
  BOOL ok = in.vt == VT_EMPTY ? (re.vt == VT_EMPTY || factory.CreateFromVariant(made, re))
                              : factory.CreateFromVariant(made, re, &in);
  VariantClear(&re);
  if (!ok) return DISP_E_TYPEMISMATCH;
  held.Destroy();
  held.Attach(made.Detach());
  return S_OK;
}

}  // namespace dataio

namespace {
// The value members of both components; `complex_layout` is the
// Inspector's extra step after an imaginary part was set.
void AddValueMembers(COleControl& ctl, CQVDataFactory& factory, CGridCtrl& grid, bool complex_layout) {
  // The handlers below outlive this call. They may keep references because these name the control
  // and its members, but `changed` is a local and is captured by copy.
  auto changed = [&ctl, &grid] {
    grid.ValueChanged();
    ctl.InvalidateControl();
    ctl.SetModifiedFlag();
  };
  ctl.m_dispatch.AddProperty(
      "Value", VT_VARIANT, [&grid](VARIANT* r) { return dataio::GetValue(grid.m_value, r); },
      [&factory, &grid, changed](const VARIANT& v) {
        HRESULT hr = dataio::SetValue(factory, grid.m_value, v);
        if (SUCCEEDED(hr)) changed();
        return hr;
      });
  ctl.m_dispatch.AddProperty(
      "IValue", VT_VARIANT, [&grid](VARIANT* r) { return dataio::GetImaginary(grid.m_value, r); },
      [&factory, &grid, changed, complex_layout](const VARIANT& v) {
        HRESULT hr = dataio::SetImaginary(factory, grid.m_value, v);
        if (FAILED(hr)) return hr;
        // Set before changed() runs, so the grid is notified with the complex layout already
        // chosen.
        if (complex_layout && grid.m_value.IsValid() && grid.m_value.IsComplex()) grid.m_complexLayout = 1;
        changed();
        return hr;
      });
}
}  // namespace

CConstantCtrl::CConstantCtrl() {
  EnableAboutBox();
  m_factory.Init();
  m_editable = 1;
  m_Height = 1;
  m_Width = 1;
  SetNumInputs(0);
  SetNumOutputs(1);
  LoadQVResources(ThisModule(), 133);
  m_typeLib = dataio::kTypeLib;
  m_dispatchIid = dataio::IID_DConstant;
  SetQVObjectStyle(8);
  m_factory.CreateScalar(m_value, 0);

  auto repaint = [this] {
    InvalidateControl();
    SetModifiedFlag();
  };
  AddValueMembers(*this, m_factory, *this, false);
  AddMemberProperty("Inputs", VT_I4, &m_Inputs, repaint);
  // Whatever is assigned, the Input goes back to exactly one output port.
  AddMemberProperty("Outputs", VT_I4, &m_Outputs, [this, repaint] {
    m_Outputs = 1;
    SetNumOutputs(1);
    repaint();
  });
  AddMemberProperty("ShowIndexLabels", VT_BOOL, &m_ShowGridLabels, repaint);
  AddMemberProperty("Height", VT_I4, &m_Height, repaint);
  AddMemberProperty("Width", VT_I4, &m_Width, repaint);
  // Nothing drawn depends on this, so it marks the control modified without a repaint.
  AddMemberProperty("Continuous", VT_BOOL, &m_Continuous, [this] { SetModifiedFlag(); });
}

BOOL CConstantCtrl::OnExecStep() {
  CQVDataValue copy;
  // The receiver gets a copy, so the grid keeps its own value for the next step.
  if (!m_value.Clone(copy)) {
    FatalErrorMsg(LoadStringText(ThisModule(), 134).c_str());
    return FALSE;
  }
  if (m_outPorts.IsConnected(0)) m_outPorts.Send(0, copy);
  StepComplete();
  return TRUE;
}

int CConstantCtrl::ConstructPropPages(std::vector<CQVPropertyPage*>& pages) {
  pages.push_back(new CDisplayPage(false, dataio::HelpFilePath()));
  return static_cast<int>(pages.size());
}

void CConstantCtrl::OnAboutBox() { dataio::ShowAboutBox(130); }

void CConstantCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  // The current value doubles as the default, so a stored state without this property leaves the
  // member as it is.
  PX_Bool(px, "Continuous", m_Continuous, m_Continuous);
  CGridCtrl::DoPropExchange(px);
  SetQVObjectStyle(8);
}

CInspectorCtrl::CInspectorCtrl() {
  EnableAboutBox();
  m_factory.Init();
  m_editable = 0;
  m_Height = 2;
  m_Width = 2;
  SetNumInputs(1);
  SetNumOutputs(0);
  LoadQVResources(ThisModule(), 130);
  m_typeLib = dataio::kTypeLib;
  m_dispatchIid = dataio::IID_DInspector;

  auto repaint = [this] {
    InvalidateControl();
    SetModifiedFlag();
  };
  AddValueMembers(*this, m_factory, *this, true);
  AddMemberProperty("Inputs", VT_I4, &m_Inputs, [this, repaint] {
    m_Inputs = 1;
    SetNumInputs(1);
    repaint();
  });
  AddMemberProperty("Outputs", VT_I4, &m_Outputs, [this, repaint] {
    // The handler runs with the assigned number already in the member: 5 becomes 1 and -3 becomes
    // 0 before the port is made or removed.
    m_Outputs = std::clamp<int32_t>(m_Outputs, 0, 1);
    SetNumOutputs(m_Outputs);
    repaint();
  });
  AddMemberProperty("DisplayPrecision", VT_I4, &m_DisplayPrecision, repaint);
  AddMemberProperty("ExpThreshold", VT_I4, &m_ExponentThreshold, repaint);
  AddMemberProperty("ZeroTolerance", VT_I4, &m_ZeroTolerance, repaint);
  AddMemberProperty("ShowIndexLabels", VT_BOOL, &m_ShowGridLabels, repaint);
  AddMemberProperty("Height", VT_I4, &m_Height, repaint);
  AddMemberProperty("Width", VT_I4, &m_Width, repaint);
}

int CInspectorCtrl::ConstructPropPages(std::vector<CQVPropertyPage*>& pages) {
  pages.push_back(new CDisplayPage(true, dataio::HelpFilePath()));
  pages.push_back(new CAccumulatePage(dataio::HelpFilePath()));
  return static_cast<int>(pages.size());
}

void CInspectorCtrl::OnAboutBox() { dataio::ShowAboutBox(119); }

// A partly filled buffer from an earlier run is discarded, so each run starts collecting at the
// first element. The value on display stays.
void CInspectorCtrl::OnExecStart() {
  m_buffer.Destroy();
  m_filled = 0;
}

BOOL CInspectorCtrl::OnExecStep() {
  // Leaves the step undone when no value is waiting, so Recv is only reached with one ready.
  if (!m_inPorts.IsConnected(0) || !m_inPorts.IsReady(0)) return FALSE;
  CQVDataValue received;
  m_inPorts.Recv(0, received);
  if (m_Accumulate)
    AccumulateValue(received);
  else
    ShowValue(received);
  // The step completes even if the buffer is not yet full; accumulation spans as many steps as it
  // needs.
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
  // Worked out before m_value is destroyed, since it compares old with new: true only when a
  // complex value follows a real one or none and the grid is not yet in complex layout. Only then
  // is the control rescaled to the new cell size.
  bool note = (!m_value.IsValid() || !m_value.IsComplex()) && received.IsValid() && received.IsComplex() &&
              !m_complexLayout;
  SIZE old_cell{m_cellWidth, m_cellHeight};
  m_value.Destroy();
  LONG outs = 0, ins = 0;
  GetNumPorts(&ins, &outs);
  // When forwarding, the Inspector keeps a clone and sends the original; otherwise it takes over
  // the received matrix without copying.
  if (outs > 0 && m_outPorts.IsConnected(0)) {
    received.Clone(m_value);
    m_outPorts.Send(0, received);
  } else {
    m_value.Attach(received.Detach());
  }
  if (m_value.IsValid() && m_value.IsComplex()) {
    // Must precede CalcCellSize, so that the cells are measured for the complex layout. A later
    // real value does not reset it here.
    m_complexLayout = 1;
    if (note) {
      CalcCellSize();
      ScaleControl(old_cell, SIZE{m_cellWidth, m_cellHeight});
    }
  }
  ValueChanged();
  InvalidateControl();
}

// Appends the elements of one received value to m_buffer and publishes the buffer once it holds R
// x K elements. Until then the grid goes on showing the previous result. An invalid value adds
// nothing.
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
    // The first complex value to reach a real buffer widens it. All R x K cells are copied, not
    // just the first m_filled, because row-first filling scatters the written cells over the
    // storage. m_filled stays, so collecting goes on where it was.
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
  // Clipped to the room left; surplus elements are not carried over. With a 2 x 2 buffer and
  // m_filled = 3, a 1 x 3 value gives n = 1. An empty matrix gives n = 0, so the loop below never
  // divides by rc = 0.
  int64_t n = std::min<int64_t>(static_cast<int64_t>(rr) * rc, total - m_filled);
  std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    // The received matrix is read row by row whichever fill order is chosen; that order only
    // affects where elements land in the buffer.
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
      // A real value in a complex buffer writes an explicit 0 for its imaginary part.
      if (bim) bim[at] = complex ? im[i] : 0;
    }
    m_buffer.Unlock();
  }
  if (bim) m_buffer.UnlockImaginary();
  m_filled += static_cast<int32_t>(n);
  if (m_filled < total) return;
  // Reset along with handing the buffer over, so the next value starts again at the first cell.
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
