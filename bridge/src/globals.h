// Process-wide state of the bridge. The engine drives it from one thread, so
// plain globals serve; start-up and registration are not re-entrant.
#pragma once
#include <cstdint>

#include "efi/efi.h"
#include "pack/pack.h"

namespace vorn {

struct BridgeManager;
struct LoadedPack;

// Built-in message indices.
enum BuiltinMessage : int32_t {
  kMsgFloatingPoint = 0,
  kMsgGeneralProtection = 1,
  kMsgNullPointer = 2,
  kMsgMustBeScalar = 3,
  kMsgMustBeArray = 4,
  kMsgMustBeVector = 5,
  kMsgMustBeFunction = 6,
  kMsgMustBeImaginary = 7,
  kMsgSubscriptTooLarge = 8,
  kMsgInvalidFunction = 9,
  kMsgInvalidErrorCode = 10,
  kMsgIllegalContext = 11,
  kMsgInvalidPrototype = 12,
  kMsgMustBeInteger = 13,
  kMsgNoReturnArray = 14,
  kMsgNoMemory = 15,
  kMsgIncompatibleDims = 16,
  kMsgMustBeReal = 17,
  kMsgUnrecognized = 18,
  kMsgIntegerTooLarge = 19,
  kMsgIntegerTooSmall = 20,
  kMsgFileName = 21,  // the empty text: a file-name argument that is no usable name
};
constexpr int32_t kBuiltinMessages = 23;
constexpr int32_t kBuiltinTexts = 21;  // texts in RCDATA 3

struct Globals {
  float engine_version = 0.0f;             // from efi_version; 0 = not yet told
  const EfiCallbackTable* callbacks = nullptr;
  HMODULE module = nullptr;                // the bridge's own handle: library context of reports
  BridgeManager* manager = nullptr;
  LoadedPack* current_pack = nullptr;      // set only while a library registers
  bool free_libraries = true;              // destroying a pack frees its library only while on
};
extern Globals g;

// The one table handed to every registering library; built on first use.
const BridgeTable* EnsureBridgeTable();

}  // namespace vorn
