// Registration data of the pack's worksheet functions and the pack object
// that creates, merges and registers them through the BridgeTable.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "pack/pack.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// The framework's own objects come from the ordinary heap through these, so
// that tests can fail the k-th request and count what is still held.
void* FrameworkAlloc(uint64_t bytes);
void FrameworkFree(void* block);
void FailFrameworkAllocationAt(uint64_t k);  // 0: never
uint64_t FrameworkLiveBlocks();

// One signature: argument count, argument types, result type. Also the
// prototype of a function-valued argument.
class cVORNDLLFunctionType {
 public:
  cVORNDLLFunctionType() = default;
  virtual ~cVORNDLLFunctionType();
  cVORNDLLFunctionType(const cVORNDLLFunctionType&) = delete;
  cVORNDLLFunctionType& operator=(const cVORNDLLFunctionType&) = delete;

  // Allocates the type array for n arguments; 0 (count unchanged) on failure.
  int SetArgumentCount(int32_t n);

  int32_t arg_count = 0;
  int32_t* arg_types = nullptr;
  int32_t result_type = 0;

  static void* operator new(size_t bytes) noexcept { return FrameworkAlloc(bytes); }
  static void operator delete(void* p) noexcept { FrameworkFree(p); }
};

// One worksheet function of the pack.
class cVORNDLLFunction : public cVORNDLLFunctionType {
 public:
  // Copies the name and reads the texts of the description resource (by
  // number, or by the name without regard to case when resource_id is 0).
  cVORNDLLFunction(const char* name, int32_t message_count, uint32_t resource_id);
  ~cVORNDLLFunction() override;

  // Stores the merged number of this class's first own message.
  virtual void SetMessageBase(int32_t first) = 0;

  // SetArgumentCount(n) and n empty prototypes; 1 or 0.
  int SetArguments(int32_t n);
  // The derived constructors' pattern: SetArguments, the types when that
  // worked, then the result type and callback whatever the outcome.
  void Define(std::initializer_list<int32_t> types, int32_t result, PackEntryPoint entry);
  // Fills the prototype of a function-valued argument.
  void DefinePrototype(int32_t index, std::initializer_list<int32_t> types, int32_t result);

  // Whether this function's computation is part of the pack yet: a function
  // without a callback keeps its texts and messages but is not registered.
  bool Built() const { return callback != nullptr; }
  // False when the constructor ran out of memory on the way (name copy,
  // message pointers, types): such an object must not be registered, and
  // its missing messages would shift every later message number.
  bool Complete() const { return complete_ && types_written_; }
  // Registers through the BridgeTable; 1 or 0.
  int RegisterFunction();

  char* name = nullptr;
  const char* foreign_name = nullptr;
  int32_t kind = 13;
  int32_t reserved = 0;
  PackEntryPoint callback = nullptr;
  const char* parameters = nullptr;
  const char* description = nullptr;
  uint8_t uses_tolerance = 0;
  uint8_t uses_origin = 0;
  cVORNDLLFunctionType* prototypes = nullptr;  // arg_count entries or null
  int32_t own_message_count = 0;
  const char** own_messages = nullptr;
  HGLOBAL resource = nullptr;
  const char* default_extension = "";
  int32_t output_value_type = 0;
  const char* units = nullptr;
  // What MergeMessageTables passed to SetMessageBase (0: none).
  int32_t first_message = 0;

 private:
  bool types_written_ = false;
  bool complete_ = true;
};

class cVORNFunctionPack {
 public:
  cVORNFunctionPack(float version, int32_t slot_count);
  virtual ~cVORNFunctionPack();
  cVORNFunctionPack(const cVORNFunctionPack&) = delete;
  cVORNFunctionPack& operator=(const cVORNFunctionPack&) = delete;

  virtual void CreateFunctions() = 0;
  void PopulatePack();
  // Common messages first, then every function's own; 1 or 0.
  int MergeMessageTables();
  int RegisterPack();

  cVORNDLLFunction** slots = nullptr;
  int32_t slot_count = 0;
  int32_t common_count = 0;
  int32_t merged_count = 0;
  const char** common = nullptr;
  const char** merged = nullptr;
  float version = 0;
  HGLOBAL common_resource = nullptr;

  static void* operator new(size_t bytes) noexcept { return FrameworkAlloc(bytes); }
  static void operator delete(void* p) noexcept { FrameworkFree(p); }

 private:
  bool merged_ok_ = false;
};

// Walks one NUL-terminated text forward within [text, end); null when the
// next text would start at or beyond the end.
const char* NextText(const char* text, const char* end);

}  // namespace vornp1
