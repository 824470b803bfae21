// CQVOleControl: the node the environment drives, and the property
// exchange its components describe their properties with.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hosts/framework/qvfc.h"
#include "platform/gui/gdi.h"

// ---- CQVPropExchange ----

const std::string* CQVPropExchange::Find(const char* name) {
  m_asked.emplace_back(name);
  auto it = m_values.find(name);
  return it == m_values.end() ? nullptr : &it->second;
}

bool CQVPropExchange::Known(const std::string& name) const {
  for (const auto& a : m_asked)
    if (a == name) return true;
  return false;
}

void CQVPropExchange::Long(const char* name, LONG& member, LONG def) {
  if (!m_loading) {
    m_values[name] = std::to_string(member);
    return;
  }
  const std::string* v = Find(name);
  if (!v) {
    member = def;
    return;
  }
  LONG x = 0;
  auto r = std::from_chars(v->data(), v->data() + v->size(), x);
  if (r.ec != std::errc() || r.ptr != v->data() + v->size())
    m_bad.emplace_back(name);
  else
    member = x;
}

void CQVPropExchange::Bool(const char* name, BOOL& member, BOOL def) {
  if (!m_loading) {
    m_values[name] = std::string(1, member ? '1' : '0');
    return;
  }
  const std::string* v = Find(name);
  if (!v) {
    member = def;
    return;
  }
  if (*v == "1" || *v == "true" || *v == "TRUE")
    member = TRUE;
  else if (*v == "0" || *v == "false" || *v == "FALSE")
    member = FALSE;
  else
    m_bad.emplace_back(name);
}

void CQVPropExchange::Double(const char* name, double& member, double def) {
  if (!m_loading) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, member);
    m_values[name] = std::string(buf, r.ptr);
    return;
  }
  const std::string* v = Find(name);
  if (!v) {
    member = def;
    return;
  }
  const char* b = v->data();
  const char* e = b + v->size();
  if (b != e && *b == '+') ++b;  // from_chars takes no plus sign
  double x = 0;
  auto r = std::from_chars(b, e, x);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(x))
    m_bad.emplace_back(name);
  else
    member = x;
}

void CQVPropExchange::String(const char* name, std::string& member, const std::string& def) {
  if (!m_loading) {
    m_values[name] = member;
    return;
  }
  const std::string* v = Find(name);
  member = v ? *v : def;
}

// ---- CQVOleControl ----

// The component's own module counts its live controls (its derived class
// does, in its constructor and destructor): this library's count would not
// keep the component's module loaded.
CQVOleControl::CQVOleControl() = default;
CQVOleControl::~CQVOleControl() {
  if (m_site) m_site->Release();
}

STDMETHODIMP CQVOleControl::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IQVNode) {
    *out = static_cast<IQVNode*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) CQVOleControl::AddRef() { return ++m_refs; }
STDMETHODIMP_(ULONG) CQVOleControl::Release() {
  ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CQVOleControl::SetSite(IQVNodeSite* site) {
  if (site) site->AddRef();
  if (m_site) m_site->Release();
  m_site = site;
  OnSetContainerSite();
  return S_OK;
}

STDMETHODIMP CQVOleControl::GetNumPorts(LONG* inputs, LONG* outputs) {
  if (!inputs || !outputs) return E_POINTER;
  *inputs = m_inPorts.GetSize();
  *outputs = m_outPorts.GetSize();
  return S_OK;
}

STDMETHODIMP CQVOleControl::GetStyle(LONG* style) {
  if (!style) return E_POINTER;
  *style = m_style;
  return S_OK;
}

STDMETHODIMP CQVOleControl::ConnectInput(LONG index, IQVQueuePeek* queue) {
  return m_inPorts.Connect(index, queue) ? S_OK : E_INVALIDARG;
}
STDMETHODIMP CQVOleControl::ConnectOutput(LONG index, IQVQueuePeek* queue) {
  return m_outPorts.Connect(index, queue) ? S_OK : E_INVALIDARG;
}

void CQVOleControl::DoPropExchange(CQVPropExchange*) {}

STDMETHODIMP CQVOleControl::SetProperty(const char* name, const char* value) {
  if (!name || !value) return E_POINTER;
  // Read every property out, replace the one, load them all back: a
  // property that does not parse leaves the control as it was.
  CQVPropExchange save(false);
  DoPropExchange(&save);
  if (!save.Values().count(name)) return DISP_E_UNKNOWNNAME;
  CQVPropExchange load(true);
  for (const auto& [k, v] : save.Values()) load.Set(k, v);
  load.Set(name, value);
  DoPropExchange(&load);
  if (!load.BadValues().empty()) {
    CQVPropExchange restore(true);
    for (const auto& [k, v] : save.Values()) restore.Set(k, v);
    DoPropExchange(&restore);
    return DISP_E_TYPEMISMATCH;
  }
  SetModifiedFlag();
  return S_OK;
}

STDMETHODIMP CQVOleControl::ExecStart() {
  m_state = kQVExecRunning;
  OnExecStateChange(m_state);
  OnExecStart();
  return S_OK;
}
STDMETHODIMP CQVOleControl::ExecStop() {
  OnExecStop();
  m_state = kQVExecStopped;
  OnExecStateChange(m_state);
  return S_OK;
}
STDMETHODIMP CQVOleControl::ExecStepEnabled() { return OnExecStepEnabled() ? S_OK : S_FALSE; }
STDMETHODIMP CQVOleControl::ExecStep() {
  m_stepReported = false;
  BOOL ok = OnExecStep();
  return ok ? S_OK : S_FALSE;
}

BOOL CQVOleControl::OnExecStepEnabled() {
  LONG ins = m_inPorts.GetSize(), outs = m_outPorts.GetSize();
  if (ins + outs == 0) return FALSE;
  for (LONG i = 0; i < ins; ++i)
    if (!m_inPorts.IsConnected(i) || !m_inPorts.IsReady(i)) return FALSE;
  for (LONG i = 0; i < outs; ++i)
    if (m_outPorts.IsConnected(i) && !m_outPorts.IsReady(i)) return FALSE;
  return TRUE;
}

void CQVOleControl::StepComplete() {
  if (m_site && !m_stepReported) m_site->StepComplete();
  m_stepReported = true;
}
void CQVOleControl::FatalErrorMsg(const char* text) {
  if (m_site) m_site->FatalError(text ? text : "");
  m_stepReported = true;
}

STDMETHODIMP CQVOleControl::Draw(HDC dc, const RECT* bounds) {
  if (!dc || !bounds) return E_POINTER;
  OnDraw(dc, *bounds);
  return S_OK;
}

void CQVOleControl::OnDraw(HDC dc, const RECT& bounds) {
  // The framework's picture of a node: a framed box.
  HBRUSH face = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  FillRect(dc, &bounds, face);
  DeleteObject(face);
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  FrameRect(dc, &bounds, frame);
  DeleteObject(frame);
}
