// The frame bars of the environment's main frame: the palette at the top,
// the project bar at the left, the status bar at the bottom and the data
// viewer floating.
#pragma once
#include "framebars/bars/splitbar.h"
#include "framebars/bars/statusbar.h"
#include "framebars/project/projbar.h"
#include "framebars/viewer/peekpane.h"
#include "hosts/environment/frame.h"

namespace plexora {

struct FrameBars {
  CWyroPalette palette;
  CProjDlgBar project;
  CWyroStatusBar status;
  CPeekPaneDlg viewer;
  bool viewer_made = false;  // the viewer needs the Inspector component
};

// Makes the bars and docks them in `frame`, the project bar listing the
// network's components; false when a docked bar cannot be made. The bars
// must outlive the frame's window.
bool AddFrameBars(CMainFrame* frame, const Network& net, FrameBars* bars);

}  // namespace plexora
