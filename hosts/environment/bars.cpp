/*
 * Dresses a main frame for one network: a palette strip, a project tree, a status bar and a
 * floating viewer, made in that order. Each bar is created before it is docked, and the layout is
 * settled before the client area is measured. A docked bar that cannot be made ends the call at
 * once with false, leaving the earlier ones in place, while a missing viewer is only noted in
 * viewer_made.
 */
#include "hosts/environment/bars.h"

#include <algorithm>
#include <vector>

namespace plexora {

bool AddFrameBars(CMainFrame* frame, const Network& net, FrameBars* bars) {
  if (!frame || !bars) return false;
  frame->EnableDocking(CBRS_ALIGN_ANY);

  if (!bars->palette.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE821)) return false;
  // A button for each component of the network.
  std::vector<UINT> buttons;
  // Button ids start at 1 because 0 is ID_SEPARATOR; three components give the ids 1, 2 and 3.
  for (size_t i = 0; i < net.Size(); ++i) buttons.push_back(static_cast<UINT>(i + 1));
  if (!buttons.empty()) bars->palette.SetButtons(buttons.data(), static_cast<int>(buttons.size()));
  bars->palette.EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(&bars->palette, AFX_IDW_DOCKBAR_TOP);

  if (!bars->project.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0xE830)) return false;
  bars->project.EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(&bars->project, AFX_IDW_DOCKBAR_LEFT);
  HWND tree = bars->project.AddTreePage("Components", LoadIcon(nullptr, IDI_APPLICATION));
  for (size_t i = 0; i < net.Size(); ++i) {
    TVINSERTSTRUCT is{TVI_ROOT, TVI_LAST, {TVIF_TEXT, nullptr, 0, 0, const_cast<char*>(net.Name(i).c_str()), 0, 0, 0, 0, 0}};
    SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is));
  }

  if (!bars->status.Create(frame)) return false;
  const UINT panes[] = {ID_SEPARATOR, 101, 102, 103};
  bars->status.SetIndicators(panes, 4);
  bars->status.Init();

  bars->project.SetWidth(170);
  bars->project.RecalcSize(frame);
  frame->RecalcLayout();
  // The frame grows by what the bars take, so the view still holds the diagram.
  CRect client, outer;
  frame->m_view.GetClientRect(&client);
  frame->GetWindowRect(&outer);
  const SIZE need = frame->m_view.m_layout.size;
  // Growth is never negative, so the frame is not shrunk: a 640x480 diagram in a 600x500 client
  // area gives 40 and 0.
  LONG grow_x = std::max<LONG>(0, need.cx - client.Width()), grow_y = std::max<LONG>(0, need.cy - client.Height());
  if (grow_x || grow_y) {
    frame->MoveWindow(outer.left, outer.top, outer.Width() + grow_x, outer.Height() + grow_y);
    frame->RecalcLayout();
  }

  // The viewer floats; without its component the frame goes on without it.
  bars->viewer_made = bars->viewer.Create(frame) != FALSE;
  if (bars->viewer_made) {
    bars->viewer.EnableDocking(CBRS_ALIGN_ANY);
    bars->viewer.Show();
  }
  return true;
}

}  // namespace plexora
