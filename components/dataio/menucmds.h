// The context-menu commands of QVDATAIO's components, and the port
// commands that the Inspector and File Write share.
#pragma once
#include <string>

#include "hosts/framework/qvfc.h"
#include "platform/base/resources.h"
#include "platform/gui/menu.h"
#include "platform/mfc/frame.h"

namespace dataio {

constexpr UINT ID_CHOOSE_FILE = 32768, ID_INSPECTOR_COPY = 32769, ID_INPUT_COPY = 32771, ID_INPUT_PASTE = 32772,
               ID_ADD_OUTPUT_PORT = 32773, ID_IMPORT = 32774, ID_EXPORT = 32775, ID_OVERWRITE_FILE = 32776,
               ID_REMOVE_OUTPUT_PORT = 32780;
// The port commands' texts inside the worksheet application.
constexpr UINT kAddOutputVariable = 145, kRemoveOutputVariable = 147;

inline void EnableCommand(HMENU menu, UINT id, bool enabled) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// The parent of the components' dialogs: the application's main window.
inline HWND MainWindow() {
  CWnd* w = AfxGetMainWnd();
  return w ? w->m_hWnd : nullptr;
}

// Add Output Port: not paused and no output port; Remove Output Port: not
// paused and exactly one.
inline bool PortCommandEnabled(const CQVOleControl& ctl, UINT id) {
  if (ctl.IsPaused()) return false;
  LONG outs = ctl.m_outPorts.GetSize();
  return id == ID_ADD_OUTPUT_PORT ? outs == 0 : id == ID_REMOVE_OUTPUT_PORT && outs == 1;
}

inline void QueryPortCommands(const CQVOleControl& ctl, HMENU menu, HMODULE module) {
  if (ctl.InVornContainer()) {
    for (auto [id, text] : {std::pair{ID_ADD_OUTPUT_PORT, kAddOutputVariable},
                            std::pair{ID_REMOVE_OUTPUT_PORT, kRemoveOutputVariable}})
      ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING, id, LoadStringText(module, text).c_str());
  }
  EnableCommand(menu, ID_ADD_OUTPUT_PORT, PortCommandEnabled(ctl, ID_ADD_OUTPUT_PORT));
  EnableCommand(menu, ID_REMOVE_OUTPUT_PORT, PortCommandEnabled(ctl, ID_REMOVE_OUTPUT_PORT));
}

}  // namespace dataio
