/*
 * Exports, under an unmangled name, a resource table holding one all-zero entry.
 */
#include "platform/base/resources.h"

namespace {
const parvane::ResourceEntry entries[] = {{0, nullptr, 0, nullptr, nullptr, 0}};
}

extern "C" __attribute__((visibility("default"))) const parvane::ResourceEntry* parvane_resource_table() {
  return entries;
}
