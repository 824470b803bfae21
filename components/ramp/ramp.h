// The ramp component: a source that sends Start, Start + Step, ... one real
// scalar per step on its one output port, the value accumulated by repeated
// addition. Its picture is a bitmap above "Start=%2.2f, Step=%2.2f".
#pragma once
#include <string>

#include "components/ramp/bmptext.h"
#include "hosts/framework/qvfc.h"
#include "platform/mfc/olectl.h"
#include "platform/mfc/olepage.h"

// The type library and the two interfaces it describes: the dispatch
// interface (no members) and the event interface (no events).
constexpr GUID kRampTypeLib = {0xC4968640, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
constexpr IID IID_DRamp = {0xC4968641, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};
constexpr IID IID_DRampEvents = {0xC4968642, 0x9198, 0x11D0, {0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00}};

class CRampCtrl : public CQVOleControl {
 public:
  CRampCtrl();
  int ConstructPropPages(std::vector<CQVPropertyPage*>& pages) override;
  void OnExecStart() override { m_current = m_start; }
  BOOL OnExecStepEnabled() override { return m_outPorts.IsConnected(0) && m_outPorts.IsReady(0); }
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;

  // The caption's text from Start and Step.
  void SetCaption();
  std::string GetCaption() const { return m_caption.GetText(); }
  SIZE GetNaturalSize() const { return m_caption.GetNaturalSize(); }

  double m_start = 0.0;
  double m_step = 1.0;
  double m_current = 0.0;

 protected:
  ~CRampCtrl() override;

 private:
  CBmpText m_caption;
  CQVDataFactory m_factory;
};

// The ramp's property page (dialog 106): "Starting &Value" and "&Step".
class CRampProps : public CQVPropertyPage {
 public:
  static constexpr UINT kTemplate = 106, kHelpContext = 3100;
  CRampProps() : CQVPropertyPage(kTemplate) {}
  double m_start = 0, m_step = 0;
  void DoDataExchange(CDataExchange* dx) override;
  void ReadFromControl(CQVOleControl* control) override;
  // Start and Step, the caption, a repaint, the control's size, modified.
  void ApplyToControl(CQVOleControl* control) override;
  // The page's Help button: help context 3100 of the application's help file.
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override;
};

// The library's stock property page, registered with its own CLSID: template
// 100, with no controls of its own.
class CRampPropPage : public COlePropertyPage {
 public:
  static constexpr UINT kTemplate = 100;
  CRampPropPage() : COlePropertyPage(kTemplate, 0) {}
};
