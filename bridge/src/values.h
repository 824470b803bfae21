// Value objects: one per argument and result of a running call, and per
// parameter and result of a function-valued argument. Each fetches one engine
// value into the form a pack function receives, stores a value back onto the
// engine's stack, or takes a caller's value in.
//
// Value objects never free the data they point at: what a fetch allocates is
// temporary memory of the running call, given back when the call ends.
#pragma once
#include <cstdint>

#include "efi/efi.h"
#include "pack/pack.h"

namespace vorn {

// The error holder: the first error recorded wins.
class cVORNStackType {
 public:
  explicit cVORNStackType(void* default_blame) : default_blame_(default_blame) {}
  virtual ~cVORNStackType() = default;
  // A code of 0 records nothing; a null handle blames the default.
  void Record(int32_t code, void* handle);
  int32_t error() const { return error_; }
  void* blame() const { return blame_; }

 protected:
  void* default_blame_;
  int32_t error_ = 0;  // built-in or merged message index, or minus an engine error code
  void* blame_ = nullptr;
};

class cVORNDataType {
 public:
  // handle: the engine value's handle (null without an argument context);
  // depth: where the value lies on the engine stack.
  cVORNDataType(cVORNStackType* owner, void* handle, int32_t depth)
      : handle_(handle), owner_(owner), depth_(depth) {}
  virtual ~cVORNDataType() = default;

  virtual void* ArgumentData() = 0;
  virtual void* ResultData() { return nullptr; }
  // flag 0: a call's argument (arrays in place when allowed); 1: copy the
  // value and release the engine's freeable blocks.
  virtual int32_t Fetch(int32_t flag) = 0;
  virtual int32_t FetchInto() { return 0; }
  // flag 1 hands array blocks over to the engine.
  virtual int32_t Store(int32_t flag) = 0;
  virtual int32_t CopyIn(const void* value) {
    (void)value;
    return 0;
  }
  // Makes the data to be stored the call's own, while the arguments they may
  // point into are still on the stack; Store then pushes what was prepared.
  virtual int32_t PrepareStore(int32_t flag) {
    (void)flag;
    return 1;
  }
  // Forgets the value held so that it can be fetched again (its data stay
  // temporary memory of the running call).
  virtual void Reset() {}

  virtual int32_t IsRealVector() { return 0; }
  virtual int32_t IsRealMatrix() { return 0; }
  virtual int32_t IsRealScalar() { return 0; }
  virtual int32_t IsSignedInteger() { return 0; }
  virtual int32_t IsComplexVector() { return 0; }
  virtual int32_t IsComplexMatrix() { return 0; }
  virtual int32_t IsComplexScalar() { return 0; }
  virtual int32_t IsArgumentFunction() { return 0; }
  virtual int32_t IsReserved() { return 0; }
  virtual int32_t IsInFile() { return 0; }
  virtual int32_t IsOutFile() { return 0; }
  // Reserved operations of the family, kept in their places.
  virtual int32_t Reserved(void*) { return 0; }
  virtual int32_t ReservedArray1() { return Fail(4); }
  virtual int32_t ReservedArray2() { return Fail(4); }

  void* handle() const { return handle_; }
  int32_t depth() const { return depth_; }
  cVORNStackType* owner() const { return owner_; }

 protected:
  int32_t Fail(int32_t message) {
    if (owner_) owner_->Record(message, handle_);
    return 0;
  }

  void* handle_;
  cVORNStackType* owner_;
  int32_t depth_;
};

// Where a value lies: for argument i (from 0) of n, EfiArgumentAt (i + 1, n,
// context) at depth n - i; with n = 0 the context itself at depth 1.
struct ValuePlace {
  void* handle;
  int32_t depth;
  static ValuePlace Of(void* context, int32_t i, int32_t n);
};

// Makes the value object of a type code (0 to 7, 13, 14, 15). Null with
// *message set to 12 for a code without a class (or a function argument
// without a usable prototype), 15 when memory fails.
cVORNDataType* MakeValue(int32_t code, cVORNStackType* owner, ValuePlace place,
                         const char* default_extension, const PackPrototype* prototype,
                         void* argument_context, int32_t* message);

// Releases an engine value after a copying fetch: only at depth 1 and for a
// freeable array that need not be copied.
void ReleaseEngineValue(int32_t depth);

// A function-valued argument; the pack receives the object as its handle.
class cVORNArgumentFunction;
// The live handle that `handle` names, or null when it names none.
cVORNArgumentFunction* FindArgumentFunction(void* handle);
// Evaluations for the services; `args` holds one pointer per parameter.
void* EvaluateFunction(cVORNArgumentFunction* f, void* const* args);
int32_t EvaluateFunctionInto(cVORNArgumentFunction* f, void* storage, void* const* args);
int32_t ParameterCount(const cVORNArgumentFunction* f);

}  // namespace vorn
