/*
 * Runs the two file components on top of a filter object that does the reading and writing. The
 * shared base keeps the filter, the caption and the modified flag in step, and offers the name,
 * format and port counts to automation. A read step fetches the configured range and sends it to
 * output 0. A write run decides once, at its start, whether the file may be replaced, and each
 * step then obeys that answer. A filter error ends the step with the filter's own message, before
 * anything is sent.
 */
#include "components/dataio/fileio/fileio.h"

#include <cstdio>
#include <memory>

#include "components/dataio/fileio/fileoptspage.h"
#include "components/dataio/grid/helpfile.h"
#include "components/dataio/modulestate.h"
#include "components/dataio/typelib.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"
#include "platform/com/oleauto.h"

namespace {

constexpr const char* kNoFile = "[no file selected]";

// Answers null when the bitmap cannot be created, so the caption gets either a loaded picture or
// none.
std::unique_ptr<CQVBitmap> Picture() {
  auto b = std::make_unique<CQVBitmap>();
  if (!b->Create(ThisModule(), 2)) b.reset();
  return b;
}

}  // namespace

// Names of up to 25 bytes stay whole. For \\server\share\deep\er\file.dat the search starts at 2,
// past the leading pair, so the first part ends at the backslash at 8 and the result is
// \\server\..\file.dat. A name with no backslash, or only one, has no middle to drop and also
// stays whole.
std::string ShortenPath(const std::string& name) {
  if (name.size() <= 25) return name;
  size_t from = name.rfind("\\\\", 0) == 0 ? 2 : 0;
  size_t first = name.find('\\', from), last = name.rfind('\\');
  if (first == std::string::npos || last == first) return name;
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%s..%s", name.substr(0, first + 1).c_str(), name.substr(last).c_str());
  return buf;
}

CFileIOCtrl::CFileIOCtrl() : m_caption(Picture(), kNoFile) {
  EnableAboutBox();
  // Paired with the ModuleRelease in the destructor, so the module stays counted as in use for as
  // long as the control lives.
  parvane::com::ModuleAddRef();
  SIZE n = m_caption.GetNaturalSize();
  SetInitialSize(n.cx, n.cy);

  // Automation; the filter is the derived component's, reached when called.
  m_dispatch.AddProperty(
      "FileName", VT_BSTR,
      [this](VARIANT* r) {
        r->vt = VT_BSTR;
        r->bstrVal = parvane::com::BstrFromUtf8(Filter().m_fileName);
        return S_OK;
      },
      [this](const VARIANT& v) {
        SetFileName(parvane::com::Utf8FromBstr(v.bstrVal));
        return S_OK;
      });
  m_dispatch.AddProperty(
      "FilterType", VT_I4,
      [this](VARIANT* r) {
        r->vt = VT_I4;
        r->lVal = Filter().m_format;
        return S_OK;
      },
      [this](const VARIANT& v) {
        SetFilterType(v.lVal);
        return S_OK;
      });
  // Builds the getter for either count. The ports are counted at each call, so the answer follows
  // later changes made by the menu or by automation.
  auto ports = [this](bool inputs) {
    return [this, inputs](VARIANT* r) {
      LONG ins = 0, outs = 0;
      GetNumPorts(&ins, &outs);
      r->vt = VT_I4;
      r->lVal = inputs ? ins : outs;
      return S_OK;
    };
  };
  // A put to Inputs succeeds and changes nothing. The tests reach these four properties by the ids
  // 1 to 4, in the order they are added here.
  m_dispatch.AddProperty("Inputs", VT_I4, ports(true), [](const VARIANT&) { return S_OK; });
  m_dispatch.AddProperty("Outputs", VT_I4, ports(false), [this](const VARIANT& v) {
    // Any other count is ignored but still answers S_OK: putting 5 leaves the ports and the
    // modified flag alone.
    if (v.lVal == 0 || v.lVal == 1) {
      SetNumOutputs(v.lVal);
      SetModifiedFlag();
    }
    return S_OK;
  });
}

CFileIOCtrl::~CFileIOCtrl() { parvane::com::ModuleRelease(); }

void CFileIOCtrl::OnAboutBox() { dataio::ShowAboutBox(1); }

void CFileIOCtrl::SetFileName(const std::string& name) {
  Filter().m_fileName = name;
  SetCaptionFromName(name);
  SetModifiedFlag();
}

void CFileIOCtrl::SetFilterType(int32_t format) {
  // Checked where the format is used (an unknown code fails the step).
  Filter().m_format = format;
  SetModifiedFlag();
}

void CFileIOCtrl::SetCaptionFromName(const std::string& name) {
  if (name.empty()) {
    m_caption.SetText(kNoFile);
  } else {
    m_shownName = name;
    m_caption.SetText(ShortenPath(name));
  }
  InvalidateControl();
}

void CFileIOCtrl::OnDraw(CDC* cdc, const CRect& r, const CRect&) {
  m_caption.DrawScaled(*cdc, r);
}

// Both controls call this from DoPropExchange. Each field is passed as its own default, so a
// property absent from the stored data leaves the current value in place.
void CFileIOCtrl::ExchangeFilter(CPropExchange* px) {
  CFileFilter& f = Filter();
  int32_t version = 1;
  PX_Long(px, "_FileFilterVersion", version, 1);
  PX_Long(px, "_FileFilterType", f.m_format, f.m_format);
  PX_String(px, "_FileFilterFileName", f.m_fileName, f.m_fileName);
  PX_String(px, "_FileFilterTableName", f.m_tableName, f.m_tableName);
  // A password never goes into the stored properties.
  if (!px->IsLoading()) f.m_connect = SafeConnectString(f.m_connect);
  PX_String(px, "_FileFilterConnectString", f.m_connect, f.m_connect);
  // Goes straight to the caption and not through SetFileName, which would mark a control that was
  // just loaded as modified.
  if (px->IsLoading() && !f.m_fileName.empty()) SetCaptionFromName(f.m_fileName);
}

// ---------------------------------------------------------------- read

CFileIOReadCtrl::CFileIOReadCtrl() {
  SetNumInputs(0);
  SetNumOutputs(1);
  LoadQVResources(ThisModule(), 118);
  m_typeLib = dataio::kTypeLib;
  m_dispatchIid = dataio::IID_DFileIORead;
  SetQVObjectStyle(8);
}

// Waiting until the output is connected and ready lets OnExecStep send without testing the port
// again.
BOOL CFileIOReadCtrl::OnExecStepEnabled() {
  return !m_filter.m_fileName.empty() && m_outPorts.IsConnected(0) && m_outPorts.IsReady(0);
}

BOOL CFileIOReadCtrl::OnExecStep() {
  CQVDataValue value;
  // When the read fails, the step returns before Send, so the next component receives nothing.
  if (!m_filter.Read(value, m_startRow, m_startCol, m_endRow, m_endCol)) {
    std::string text;
    m_filter.GetErrorText(text);
    FatalErrorMsg(text.c_str());
    return FALSE;
  }
  m_outPorts.Send(0, value);
  StepComplete();
  return TRUE;
}

int CFileIOReadCtrl::ConstructPropPages(std::vector<CQVPropertyPage*>& pages) {
  pages.push_back(new CFileOptsPage(dataio::HelpFilePath()));
  return static_cast<int>(pages.size());
}

void CFileIOReadCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  CQVOleControl::DoPropExchange(px);
  PX_Long(px, "StartRow", m_startRow, m_startRow);
  PX_Long(px, "EndRow", m_endRow, m_endRow);
  PX_Long(px, "StartCol", m_startCol, m_startCol);
  PX_Long(px, "EndCol", m_endCol, m_endCol);
  ExchangeFilter(px);
  // Set again after the exchange, so that a loaded control ends with the constructor's style
  // whatever was stored.
  if (px->IsLoading()) SetQVObjectStyle(8);
}

// ---------------------------------------------------------------- write

CFileIOWriteCtrl::CFileIOWriteCtrl() {
  SetNumInputs(1);
  SetNumOutputs(0);
  LoadQVResources(ThisModule(), 102);
  m_typeLib = dataio::kTypeLib;
  m_dispatchIid = dataio::IID_DFileIOWrite;
}

// Asks at most once per run. The first step may create or replace the file, and asking in each
// step would then question the component's own output. Until this has run, m_writeAllowed is FALSE
// and steps write nothing.
void CFileIOWriteCtrl::OnExecStart() {
  m_writeAllowed = TRUE;
  if (!m_overwrite && m_filter.FileExists()) {
    std::string text = LoadStringText(ThisModule(), 7);
    size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, m_filter.m_fileName);
    // Only an explicit Yes permits the write; any other answer counts as a refusal.
    if (PxrMessageBox(text.c_str(), MB_YESNO) != IDYES) m_writeAllowed = FALSE;
  }
}

// The output port is optional. Unconnected, it does not hold the step back; connected, it must
// have room, or the value would be written but not passed on.
BOOL CFileIOWriteCtrl::OnExecStepEnabled() {
  return !m_filter.m_fileName.empty() && m_inPorts.IsConnected(0) && m_inPorts.IsReady(0) &&
         (!m_outPorts.IsConnected(0) || m_outPorts.IsReady(0));
}

BOOL CFileIOWriteCtrl::OnExecStep() {
  CQVDataValue value;
  m_inPorts.Recv(0, value);
  // A refused overwrite is no error: Write is skipped, the value still goes to the output and the
  // step completes.
  if (m_writeAllowed && !m_filter.Write(value)) {
    std::string text;
    m_filter.GetErrorText(text);
    FatalErrorMsg(text.c_str());
    return FALSE;
  }
  if (m_outPorts.IsConnected(0) && m_outPorts.IsReady(0)) m_outPorts.Send(0, value);
  StepComplete();
  return TRUE;
}

void CFileIOWriteCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = 0x10000;
  px->ExchangeVersion(version, 0x10000, TRUE);
  CQVOleControl::DoPropExchange(px);
  PX_Bool(px, "OverWrite", m_overwrite, m_overwrite);
  PX_Long(px, "StartRow", m_startRow, m_startRow);
  PX_Long(px, "EndRow", m_endRow, m_endRow);
  PX_Long(px, "StartCol", m_startCol, m_startCol);
  PX_Long(px, "EndCol", m_endCol, m_endCol);
  ExchangeFilter(px);
}
