/*
 * Keeps two linked lists for the running calls: engine memory that must be given back, and the
 * context pairs of nested calls. Each engine block gets a separate malloc'd node, so a caller can
 * take a mark, allocate freely and later release whatever is newer than the mark. A block leaves
 * the list either by being freed to the engine or by being detached, after which the list no
 * longer answers for it. The array and vector allocators build on this list and undo their first
 * half when the second fails.
 */
#include "bridge/src/memory.h"

#include <cstdlib>
#include <new>

#include "bridge/src/globals.h"

namespace vorn {

TempMemoryList g_temp;
CallContextStack g_contexts;

void* TempMemoryList::Allocate(size_t bytes) {
  if (bytes == 0 || !g.callbacks || !g.callbacks->EfiAllocate) return nullptr;
  // The node comes first, so that an engine block never exists without a node to track it; if the
  // engine refuses, just the node has to be undone.
  auto* node = static_cast<Node*>(std::malloc(sizeof(Node)));
  if (!node) return nullptr;
  void* block = g.callbacks->EfiAllocate(bytes);
  if (!block) {
    std::free(node);
    return nullptr;
  }
  *node = Node{block, bytes, next_serial_++, newest_, nullptr};
  if (newest_) newest_->newer = node;
  newest_ = node;
  ++count_;
  return block;
}

TempMemoryList::Node* TempMemoryList::Find(const void* block) const {
  if (!block) return nullptr;
  for (Node* n = newest_; n; n = n->older)
    if (n->block == block) return n;
  return nullptr;
}

void TempMemoryList::Unlink(Node* n) {
  if (n->newer) n->newer->older = n->older;
  else newest_ = n->older;
  if (n->older) n->older->newer = n->newer;
  --count_;
  std::free(n);
}

void TempMemoryList::Free(void* block) {
  Node* n = Find(block);
  if (!n) return;
  // Both values are copied out because Unlink frees the node that holds them, and EfiFree needs
  // the size as well as the address.
  void* b = n->block;
  size_t bytes = n->bytes;
  Unlink(n);
  if (g.callbacks && g.callbacks->EfiFree) g.callbacks->EfiFree(b, bytes);
}

bool TempMemoryList::Detach(void* block) {
  Node* n = Find(block);
  if (!n) return false;
  Unlink(n);
  return true;
}

size_t TempMemoryList::SizeOf(const void* block) const {
  Node* n = Find(block);
  return n ? n->bytes : 0;
}

// Serials fall from newest to oldest, so the loop can stop at the first node not above the mark.
// With serials 1, 2, 3 and mark 1, blocks 3 and 2 go and 1 stays.
void TempMemoryList::ReleaseTo(Mark mark) {
  while (newest_ && newest_->serial > mark) Free(newest_->block);
}

void TempMemoryList::Forget() {
  while (newest_) Unlink(newest_);
}

double** TempMemoryList::AllocatePointers(uint64_t n) {
  // Without this bound the byte size could wrap round to a small number and give a block far too
  // short for n entries.
  if (n == 0 || n > SIZE_MAX / sizeof(double*)) return nullptr;
  return static_cast<double**>(Allocate(static_cast<size_t>(n * sizeof(double*))));
}

double* TempMemoryList::AllocateDoubles(uint64_t n) {
  if (n == 0 || n > SIZE_MAX / sizeof(double)) return nullptr;
  return static_cast<double*>(Allocate(static_cast<size_t>(n * sizeof(double))));
}

double** TempMemoryList::AllocateColumnSet(uint64_t cols, uint64_t rows) {
  if (cols == 0 || rows == 0 || rows > UINT64_MAX / cols) return nullptr;
  double** set = AllocatePointers(cols);
  if (!set) return nullptr;
  double* block = AllocateDoubles(rows * cols);
  if (!block) {
    Free(set);
    return nullptr;
  }
  // For 3 columns of 2 rows the pointers are block, block + 2 and block + 4.
  for (uint64_t k = 0; k < cols; ++k) set[k] = block + k * rows;
  return set;
}

void TempMemoryList::FreeColumnSet(double** set) {
  if (!set) return;
  // The doubles go first, as their address is read from the pointer array.
  Free(set[0]);
  Free(set);
}

void TempMemoryList::DetachColumnSet(double** set) {
  // The pointer array itself stays tracked and goes with a later release; the block of doubles is
  // what leaves the list.
  if (set) Detach(set[0]);
}

CallContextStack::Node* CallContextStack::Push(void* call_context, void* argument_context) {
  if (!top_) {
    auto* sentinel = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (!sentinel) return nullptr;
    *sentinel = Node{nullptr, nullptr, nullptr};
    top_ = sentinel;
  }
  auto* n = static_cast<Node*>(std::malloc(sizeof(Node)));
  if (!n) return nullptr;
  *n = Node{call_context, argument_context, top_};
  top_ = n;
  return n;
}

bool CallContextStack::Top(void** call_context, void** argument_context) const {
  *call_context = top_ ? top_->call_context : nullptr;
  *argument_context = top_ ? top_->argument_context : nullptr;
  return top_ != nullptr;
}

void CallContextStack::PopNode(Node* node) {
  if (!node) return;
  bool found = false;
  // Searching before popping keeps an unknown node from emptying the stack. The walk stops short
  // of the sentinel, whose below is null, so the sentinel can never be popped here.
  for (Node* n = top_; n && n->below; n = n->below)
    if (n == node) found = true;
  if (!found) return;
  for (;;) {
    Node* n = top_;
    top_ = n->below;
    std::free(n);
    if (n == node) break;
  }
}

void CallContextStack::Pop() {
  if (top_ && top_->below) {
    Node* n = top_;
    top_ = n->below;
    std::free(n);
  }
}

void CallContextStack::Clear() {
  while (top_ && top_->below) Pop();
}

void CallContextStack::Reset() {
  Clear();
  std::free(top_);
  top_ = nullptr;
}

namespace {
// The arguments are widened from 32 bits, so the 64-bit product cannot overflow.
bool TooMany(uint64_t rows, uint64_t cols) { return rows * cols > kPackMaxElements; }
}  // namespace

int32_t AllocateComplexArray(PackArray* a, uint32_t rows, uint32_t cols, bool real, bool imag) {
  if (!a) return 0;
  if (TooMany(rows, cols)) return 0;
  a->rows = rows;
  a->cols = cols;
  a->real = nullptr;
  a->imag = nullptr;
  if (rows == 0 || cols == 0) return 1;
  if (real && !(a->real = g_temp.AllocateColumnSet(cols, rows))) return 0;
  if (imag && !(a->imag = g_temp.AllocateColumnSet(cols, rows))) {
    // Harmless when no real part was asked for, since the pointer is then null and is ignored.
    g_temp.FreeColumnSet(a->real);
    a->real = nullptr;
    return 0;
  }
  return 1;
}

int32_t AllocateComplexVector(PackVector* v, uint32_t length, bool real, bool imag) {
  if (!v) return 0;
  if (length > kPackMaxElements) return 0;
  v->length = length;
  v->real = nullptr;
  v->imag = nullptr;
  if (length == 0) return 1;
  if (real && !(v->real = g_temp.AllocateDoubles(length))) return 0;
  if (imag && !(v->imag = g_temp.AllocateDoubles(length))) {
    g_temp.Free(v->real);
    v->real = nullptr;
    return 0;
  }
  return 1;
}

}  // namespace vorn
