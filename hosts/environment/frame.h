// The environment's main frame: a frame window with docking on every side
// (where the frame bars dock) whose view shows the diagram, every
// component's control in its place and the wires between them.
#pragma once
#include <memory>
#include <string>

#include "hosts/environment/diagram.h"
#include "platform/mfc/frame.h"

namespace plexora {

// Where each component's control sits: column by depth along the wires,
// row by order within the column.
struct Layout {
  std::vector<RECT> boxes;  // by the network's order
  SIZE size{0, 0};          // the client area that holds them all
};
Layout LayOut(const Network& net, const Diagram& d);

// The view: paints the diagram.
class CDiagramView : public CWnd {
 public:
  const Network* m_net = nullptr;
  const Diagram* m_diagram = nullptr;
  Layout m_layout;
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CFrameWnd {
 public:
  CDiagramView m_view;
};

// The frame, shown, sized to hold the diagram; null when it cannot be made.
std::unique_ptr<CMainFrame> CreateMainFrame(const Network& net, const Diagram& d, const std::string& title);

}  // namespace plexora
