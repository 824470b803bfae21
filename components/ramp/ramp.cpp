#include "components/ramp/ramp.h"

#include <cstdio>

#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"

CRampCtrl::CRampCtrl() : m_caption(LoadBitmap(ThisModule(), MAKEINTRESOURCE(1)), "") {
  parvane::com::ModuleAddRef();
  m_factory.Init();
  SetNumInputs(0);
  SetNumOutputs(1);
  SetCaption();
  m_size = m_caption.GetNaturalSize();
}

CRampCtrl::~CRampCtrl() { parvane::com::ModuleRelease(); }

void CRampCtrl::SetCaption() {
  char buf[128];
  std::snprintf(buf, sizeof buf, "Start=%2.2f, Step=%2.2f", m_start, m_step);
  m_caption.SetText(buf);
}

BOOL CRampCtrl::OnExecStep() {
  CQVDataValue value;
  if (!m_factory.CreateScalar(value, m_current)) {
    // Nothing is sent and the ramp stays where it is.
    FatalErrorMsg("Ramp: not enough memory for the value.");
    return FALSE;
  }
  m_outPorts.Send(0, value);
  m_current += m_step;
  StepComplete();
  return TRUE;
}

void CRampCtrl::DoPropExchange(CQVPropExchange* px) {
  CQVOleControl::DoPropExchange(px);
  // A missing property keeps the member's value.
  px->Double("Start", m_start, m_start);
  px->Double("Step", m_step, m_step);
  if (px->IsLoading()) SetCaption();
}

void CRampCtrl::OnDraw(HDC dc, const RECT& r) {
  SIZE n = m_caption.GetNaturalSize();
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, n.cx, n.cy, nullptr);
  SetViewportOrgEx(dc, r.left, r.top, nullptr);
  SetViewportExtEx(dc, r.right - r.left, r.bottom - r.top, nullptr);
  RECT logical{0, 0, n.cx, n.cy};
  m_caption.Draw(dc, logical);
  RestoreDC(dc, saved);
}

void CRampProps::ApplyToControl(CRampCtrl& c) const {
  c.m_start = m_start;
  c.m_step = m_step;
  c.SetCaption();
  c.SetInitialSize(c.GetNaturalSize());
  c.SetModifiedFlag();
}
