// The pack object of vornp1 and its load path (LoadDLL is the exported form).
#pragma once
#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/function.h"
#include "platform/base/modules.h"

namespace vornp1 {

constexpr float kPackVersion = -7.0f;
constexpr int32_t kPackSlotCount = 106;

class cVORN_KESTO_fp final : public cVORNFunctionPack {
 public:
  cVORN_KESTO_fp();
  void CreateFunctions() override;
};

extern cVORN_KESTO_fp* g_pack;

// LoadDLL's body: 1 when the pack and every built function registered; on
// failure the pack object is deleted again.
int32_t LoadPack(HMODULE module, const BridgeTable* table);
void UnloadPack();
// The library's entry point: process detach deletes the pack object; every
// notification answers 1 (the runtime here has initialised itself already).
int32_t DllEntry(HMODULE module, DWORD reason, void* reserved);

// The own messages of regress, which the polynomial export reports.
OwnMessages RegressMessages();

}  // namespace vornp1
