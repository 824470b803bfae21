// Running one registered function for ExecuteEFI.
#pragma once
#include <cstdint>

#include "bridge/src/memory.h"
#include "bridge/src/values.h"
#include "pack/pack.h"

namespace vorn {

constexpr int32_t kMaxCallArguments = 10;

// Reports an error of a call: a message index (0 or more) or minus an
// engine error code; a null blame reports nothing.
void Report(void* call_context, int32_t message, void* blame);

// One running call.
class cVORNFunction : public cVORNStackType {
 public:
  cVORNFunction(void* call_context, void* argument_context, const PackFunctionRecord* record);
  ~cVORNFunction() override;

  // Runs the entry point on the fetched arguments and stores the result or
  // reports the error. Runs under the fault guard.
  void Run();
  TempMemoryList::Mark mark() const { return mark_; }

 private:
  void FailCall();
  PackErrorCode Invoke();

  const PackFunctionRecord* record_;
  void* call_context_;
  void* argument_context_;
  int32_t error_base_minus_1_ = 0;
  int32_t message_count_ = 0;
  uint8_t count_ = 0;
  bool created_ = false;
  cVORNDataType* args_[kMaxCallArguments] = {};
  cVORNDataType* result_ = nullptr;
  TempMemoryList::Mark mark_ = 0;
  CallContextStack::Node* context_node_ = nullptr;
};

// ExecuteEFI for a valid record: sets up the floating-point unit, makes the
// call object, runs it under the guard and cleans up after a fault.
void ExecuteCall(void* call_context, void* argument_context, const PackFunctionRecord* record);

}  // namespace vorn
