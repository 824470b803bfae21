/*
 * Sends the current value on port 0 at each step and then adds the step to it. DoPropExchange and
 * the property page both change Start and Step and then call SetCaption, because the picture shows
 * a stored text and not the members. Neither touches m_current: a new Step counts from the next
 * addition, a new Start from the next OnExecStart.
 */
#include "components/ramp/ramp.h"

#include <cstdio>
#include <memory>

#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"

namespace {
std::unique_ptr<CQVBitmap> Picture() {
  auto b = std::make_unique<CQVBitmap>();
  // A bitmap that can't be loaded becomes null, which CBmpText takes as text alone.
  if (!b->Create(ThisModule(), 1)) b.reset();
  return b;
}
// The application's help file, as the component library's module finds it.
std::string HelpFile() {
  std::string dir = CRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parvane\\Plexora").GetString("AppSettings", "HelpDir", "C:\\");
  // The cut comes before the backslash is added, so the directory is at most 256 characters long.
  // "C:\Help" gives "C:\Help\Plexory.hlp".
  if (dir.size() > 255) dir.resize(255);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + "Plexory.hlp";
}
}  // namespace

CRampCtrl::CRampCtrl() : m_caption(Picture(), "") {
  // Balanced by ModuleRelease in the destructor. It keeps DllCanUnloadNow from answering S_OK.
  parvane::com::ModuleAddRef();
  m_typeLib = kRampTypeLib;
  m_dispatchIid = IID_DRamp;
  m_factory.Init();
  SetNumInputs(0);
  SetNumOutputs(1);
  LoadQVResources(ThisModule(), 1);
  SetInitialSize(100, 100);
  // The caption was built with an empty text, so it must be set before its natural size is taken.
  SetCaption();
  SIZE n = m_caption.GetNaturalSize();
  SetInitialSize(n.cx, n.cy);
}

int CRampCtrl::ConstructPropPages(std::vector<CQVPropertyPage*>& pages) {
  pages.push_back(new CRampProps());
  return 1;
}

CRampCtrl::~CRampCtrl() { parvane::com::ModuleRelease(); }

void CRampCtrl::SetCaption() {
  char buf[128];
  // A value such as 1e300 prints more than 300 digits. The size limit cuts the text at 127
  // characters.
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
  // Sending before adding makes Start itself the first value of a run.
  m_outPorts.Send(0, value);
  m_current += m_step;
  StepComplete();
  return TRUE;
}

void CRampCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  CQVOleControl::DoPropExchange(px);
  // Without defaults: a missing property keeps the member's value.
  PX_Double(px, "Start", m_start);
  PX_Double(px, "Step", m_step);
  if (px->IsLoading()) SetCaption();
}

void CRampCtrl::OnDraw(CDC* cdc, const CRect& r, const CRect&) {
  m_caption.DrawScaled(*cdc, r);
}

void CRampProps::DoDataExchange(CDataExchange* dx) {
  CQVPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, 202, m_step);
  DDX_Text(dx, 201, m_start);
}

void CRampProps::ReadFromControl(CQVOleControl* control) {
  // A control of another class gives null, and the page keeps its values.
  auto* c = dynamic_cast<CRampCtrl*>(control);
  if (!c) return;
  m_start = c->m_start;
  m_step = c->m_step;
}

void CRampProps::ApplyToControl(CQVOleControl* control) {
  auto* c = dynamic_cast<CRampCtrl*>(control);
  if (!c) return;
  c->m_start = m_start;
  c->m_step = m_step;
  c->SetCaption();
  c->InvalidateControl();
  SIZE n = c->GetNaturalSize();
  c->SetControlSize(n.cx, n.cy);
  c->SetModifiedFlag();
}

BOOL CRampProps::OnNotify(WPARAM w, LPARAM l, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(l);
  if (hdr && hdr->code == PSN_HELP) {
    WinHelp(m_hWnd, HelpFile().c_str(), HELP_CONTEXT, kHelpContext);
    if (result) *result = TRUE;
    return TRUE;
  }
  return CQVPropertyPage::OnNotify(w, l, result);
}
