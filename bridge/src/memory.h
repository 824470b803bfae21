// Temporary memory taken from the engine for running calls, and the stack of
// (call context, argument context) pairs of the calls that are running.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pack/pack.h"

namespace vorn {

// Every block taken from the engine through EfiAllocate, newest first. A
// mark is the serial number of the newest node at some moment: nodes are
// numbered as they are made, so a mark stays meaningful even after the node
// it was taken from has been freed.
class TempMemoryList {
 public:
  using Mark = uint64_t;

  void* Allocate(size_t bytes);
  // Gives a tracked block back to the engine; unknown blocks are ignored.
  void Free(void* block);
  // Stops tracking a block without freeing it (the engine took it).
  bool Detach(void* block);
  // Size of a tracked block that starts at `block`, 0 when not tracked.
  size_t SizeOf(const void* block) const;
  Mark TakeMark() const { return newest_ ? newest_->serial : 0; }
  void ReleaseTo(Mark mark);
  void ReleaseAll() { ReleaseTo(0); }
  // Drops every node without calling the engine (the engine is gone).
  void Forget();
  size_t Count() const { return count_; }

  // n pointers; n doubles; a column set of `cols` pointers into one block of
  // rows x cols doubles (column k at block + k * rows). Null on failure or
  // when the byte size overflows.
  double** AllocatePointers(uint64_t n);
  double* AllocateDoubles(uint64_t n);
  double** AllocateColumnSet(uint64_t cols, uint64_t rows);
  void FreeColumnSet(double** set);
  void DetachColumnSet(double** set);

 private:
  struct Node {
    void* block;
    size_t bytes;
    Mark serial;
    Node* older;
    Node* newer;
  };
  Node* Find(const void* block) const;
  void Unlink(Node* n);

  Node* newest_ = nullptr;
  size_t count_ = 0;
  Mark next_serial_ = 1;
};

extern TempMemoryList g_temp;

// Pairs of the running calls. A sentinel with both contexts null lies at the
// bottom once the first pair was pushed and is never removed.
class CallContextStack {
 public:
  struct Node {
    void* call_context;
    void* argument_context;
    Node* below;
  };
  // The node pushed, or null when it cannot be allocated.
  Node* Push(void* call_context, void* argument_context);
  // False (and nulls) before the first push.
  bool Top(void** call_context, void** argument_context) const;
  // Removes `node` and any node above it (those belong to calls that can no
  // longer return). Nothing happens when `node` is not on the stack.
  void PopNode(Node* node);
  void Pop();
  void Clear();
  // Clear, and the sentinel too. Called at detach: the global has no
  // destructor, so that its use by other detach code never meets a
  // destroyed object.
  void Reset();

 private:
  Node* top_ = nullptr;
};

extern CallContextStack g_contexts;

// The service allocators: at most kPackMaxElements elements; a zero
// dimension gives empty parts. Return 1 on success, 0 on failure (nothing
// left allocated).
int32_t AllocateComplexArray(PackArray* a, uint32_t rows, uint32_t cols, bool real, bool imag);
int32_t AllocateComplexVector(PackVector* v, uint32_t length, bool real, bool imag);

}  // namespace vorn
