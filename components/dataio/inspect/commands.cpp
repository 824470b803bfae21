// The context-menu commands of the Input and the Inspector.
#include <algorithm>

#include "components/dataio/filters/filefilter.h"
#include "components/dataio/inspect/inspect.h"
#include "components/dataio/menucmds.h"
#include "platform/base/modules.h"

namespace {
constexpr UINT kPasteFailed = 131;
// Limits the cells shown after an import, not the data: a 20 x 3 matrix is held whole and shown as
// 10 x 3.
constexpr LONG kMostCellsShown = 10;
}  // namespace

// ---------------------------------------------------------------- Input

bool CConstantCtrl::IsCommandEnabled(UINT id) const {
  // Decides both the greying of the menu and whether OnInvokeCommand acts, so the two cannot
  // disagree.
  switch (id) {
    case dataio::ID_INPUT_COPY: return m_value.IsValid();
    case dataio::ID_INPUT_PASTE: return CQVDataFactory::IsDataAvailable();
    case dataio::ID_IMPORT: return !IsPaused();
    default: return false;
  }
}

void CConstantCtrl::OnQueryContextMenu(HMENU menu) {
  for (UINT id : {dataio::ID_INPUT_COPY, dataio::ID_INPUT_PASTE, dataio::ID_IMPORT})
    dataio::EnableCommand(menu, id, IsCommandEnabled(id));
}

BOOL CConstantCtrl::OnInvokeCommand(UINT id) {
  if (!IsCommandEnabled(id)) return FALSE;
  switch (id) {
    case dataio::ID_INPUT_COPY:
      // The clipboard keeps its own copy of the text, so the data stays
      // after the component is gone.
      m_value.CopyToData();
      break;
    case dataio::ID_INPUT_PASTE: {
      // Built in a local first, so a failed paste leaves the held value untouched.
      CQVDataValue pasted;
      if (!m_factory.CreateFromData(pasted)) {
        PxrMessageBox(ThisModule(), kPasteFailed);
        break;
      }
      m_value.Destroy();
      m_value.Attach(pasted.Detach());
      ValueChanged();
      InvalidateControl();
      SetModifiedFlag();
      break;
    }
    case dataio::ID_IMPORT: Import(); break;
  }
  return TRUE;
}

// Reads the file into a local value and replaces the held one only on success. Cancelling the file
// choice changes nothing, and a failed read only shows the filter's error text.
void CConstantCtrl::Import() {
  CFileFilterRead filter;  // with the last read format
  if (!filter.ChooseFile(dataio::MainWindow())) return;
  CQVDataValue read;
  if (!filter.Read(read, 1, 1, -1, -1)) {
    std::string text;
    filter.GetErrorText(text);
    PxrMessageBox(text.c_str());
    return;
  }
  // Taken before the counts change, because the new extent is scaled from the old one. With an
  // extent of 1000 x 500 for 1 x 1 cells, a 20 x 3 file gives 3 columns and 10 rows, so 3000 x
  // 5000.
  SIZE size = m_extent;
  LONG old_height = m_Height, old_width = m_Width;
  m_value.Destroy();
  m_value.Attach(read.Detach());
  m_Height = std::min(m_value.Rows(), kMostCellsShown);
  m_Width = std::min(m_value.Columns(), kMostCellsShown);
  // The cells keep their size: the control grows or shrinks with their
  // counts (a count below 1 is taken as 1, never divided by).
  if (m_Height != old_height || m_Width != old_width)
    SetExtent(SIZE{MulDiv(size.cx, m_Width, std::max<LONG>(old_width, 1)),
                   MulDiv(size.cy, m_Height, std::max<LONG>(old_height, 1))});
  // Back to the first cell, as the old scroll position may lie outside a smaller matrix.
  m_firstRow = 0;
  m_firstColumn = 0;
  UpdateScrollBars();
  InvalidateControl();
  SetModifiedFlag();
}

// ---------------------------------------------------------------- Inspector

bool CInspectorCtrl::IsCommandEnabled(UINT id) const {
  switch (id) {
    case dataio::ID_ADD_OUTPUT_PORT:
    case dataio::ID_REMOVE_OUTPUT_PORT: return dataio::PortCommandEnabled(*this, id);
    case dataio::ID_INSPECTOR_COPY:
    case dataio::ID_EXPORT: return m_value.IsValid();
    default: return false;
  }
}

void CInspectorCtrl::OnQueryContextMenu(HMENU menu) {
  dataio::QueryPortCommands(*this, menu, ThisModule());
  for (UINT id : {dataio::ID_INSPECTOR_COPY, dataio::ID_EXPORT}) dataio::EnableCommand(menu, id, IsCommandEnabled(id));
}

BOOL CInspectorCtrl::OnInvokeCommand(UINT id) {
  // Checked again here, so a command invoked without going through the menu obeys the same
  // conditions.
  if (!IsCommandEnabled(id)) return FALSE;
  switch (id) {
    case dataio::ID_ADD_OUTPUT_PORT:
    case dataio::ID_REMOVE_OUTPUT_PORT:
      // The Outputs member follows the port count.
      m_Outputs = id == dataio::ID_ADD_OUTPUT_PORT ? 1 : 0;
      // Sets the count from the command rather than stepping it, so the Inspector has either no
      // output port or one.
      SetNumOutputs(m_Outputs);
      SetModifiedFlag();
      break;
    case dataio::ID_INSPECTOR_COPY: m_value.CopyToData(); break;
    case dataio::ID_EXPORT: Export(); break;
  }
  // TRUE means the command was accepted; a cancelled or failed export returns it as well.
  return TRUE;
}

// Writes the held value as it is, including cells outside the visible grid. Nothing in the
// Inspector changes, so it is not marked modified.
void CInspectorCtrl::Export() {
  CFileFilterWrite filter;  // with the last write format
  if (!filter.ChooseFile(dataio::MainWindow())) return;
  if (!filter.Write(m_value)) {
    std::string text;
    filter.GetErrorText(text);
    PxrMessageBox(text.c_str());
  }
}
