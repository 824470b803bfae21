// The environment's main frame: a top-level window whose client area shows
// the diagram, every component's control in its place and the wires
// between them. The frame bars dock into it later.
#pragma once
#include <string>

#include "hosts/environment/diagram.h"
#include "platform/gui/types.h"

namespace plexora {

// Where each component's control sits: column by depth along the wires,
// row by order within the column.
struct Layout {
  std::vector<RECT> boxes;  // by the network's order
  SIZE size{0, 0};          // the client area that holds them all
};
Layout LayOut(const Network& net, const Diagram& d);

// The frame window (registered on first use), showing `net`; destroyed by
// DestroyWindow. Null when the window cannot be made.
HWND CreateMainFrame(const Network& net, const Diagram& d, const std::string& title);

}  // namespace plexora
