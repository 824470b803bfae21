// A library without the pack entry.
#include "packs/pack_common.h"

PACK_EXPORT int32_t NotTheEntry() { return 1; }
