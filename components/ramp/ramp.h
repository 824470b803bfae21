// The ramp component: a source that sends Start, Start + Step, ... one real
// scalar per step on its one output port, the value accumulated by repeated
// addition. Its picture is a bitmap above "Start=%2.2f, Step=%2.2f".
#pragma once
#include <string>

#include "components/ramp/bmptext.h"
#include "hosts/framework/qvfc.h"

class CRampCtrl : public CQVOleControl {
 public:
  CRampCtrl();
  ~CRampCtrl() override;
  void OnExecStart() override { m_current = m_start; }
  BOOL OnExecStepEnabled() override { return m_outPorts.IsConnected(0) && m_outPorts.IsReady(0); }
  BOOL OnExecStep() override;
  void DoPropExchange(CQVPropExchange* px) override;
  void OnDraw(HDC dc, const RECT& bounds) override;

  // The caption's text from Start and Step.
  void SetCaption();
  std::string GetCaption() const { return m_caption.GetText(); }
  SIZE GetNaturalSize() const { return m_caption.GetNaturalSize(); }
  SIZE GetInitialSize() const { return m_size; }
  void SetInitialSize(SIZE s) { m_size = s; }

  double m_start = 0.0;
  double m_step = 1.0;
  double m_current = 0.0;

 private:
  CBmpText m_caption;
  CQVDataFactory m_factory;
  SIZE m_size{100, 100};
};

// The property page's two slots: what it shows of the control, and what
// applying it does.
class CRampProps {
 public:
  static constexpr UINT kHelpContext = 3100;
  double m_start = 0, m_step = 0;
  void ReadFromControl(const CRampCtrl& c) {
    m_start = c.m_start;
    m_step = c.m_step;
  }
  // Start and Step, the caption, the control's size, modified.
  void ApplyToControl(CRampCtrl& c) const;
};
