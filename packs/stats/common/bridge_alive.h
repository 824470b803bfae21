// Whether the bridge table that LoadDLL kept can still be used. The bridge
// leaves its packs loaded when it goes itself, so an export of this library
// may be called after the table's library was unmapped: its entries no
// longer lie in any loaded module then.
#pragma once
#include <dlfcn.h>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

inline bool BridgeServesMemory() {
  Dl_info info{};
  // The table itself lives in the bridge's data.
  if (!g_bridge || !dladdr(g_bridge, &info)) return false;
  if (!g_bridge->TabulonAllocate || !g_bridge->TabulonFree) return false;
  return dladdr(reinterpret_cast<void*>(g_bridge->TabulonAllocate), &info) != 0;
}

}  // namespace vornp1
