/*
 * A doubly linked list records each tracked block with its size, starting at a static root that
 * holds one entry without an allocation of its own. TakeNode supplies the place for a new entry,
 * FindNode searches from the newest end, and Unlink removes an entry. The work-array functions
 * build on this: they shift the returned pointer by the lower bound and undo that shift to find
 * the block again. The list is a plain global without locking, so it serves one call at a time.
 */
#include "packs/ode/call_memory.h"

#include <cstdlib>
#include <limits>

#include "packs/ode/ode_error.h"

namespace ode {
namespace {

// A zero-byte request becomes one byte, because calloc may answer null for zero bytes and null
// means failure here.
void* HeapAllocate(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void HeapRelease(void* block, size_t) { std::free(block); }

MemoryServices g_services{HeapAllocate, HeapRelease};

struct Node {
  void* block;
  size_t bytes;
  Node* older;
  Node* newer;
};

// The oldest node is static; every further node is itself an allocated block.
Node g_root{nullptr, 0, nullptr, nullptr};
// Never null. Its block is null only while the list is empty, or between TakeNode and the caller
// filling the node in; TakeNode relies on this to reuse the root.
Node* g_newest = &g_root;

Node* TakeNode() {
  if (g_newest->block == nullptr) return g_newest;
  auto* node = static_cast<Node*>(g_services.allocate(sizeof(Node)));
  if (!node) return nullptr;
  *node = Node{nullptr, 0, g_newest, nullptr};
  g_newest->newer = node;
  g_newest = node;
  return node;
}

// Removes the entry only and leaves the block alone: TrackedFree releases the block beforehand,
// TrackedForget leaves it to its new owner.
void Unlink(Node* node) {
  if (node == &g_root) {
    Node* next = g_root.newer;
    if (!next) {
      g_root.block = nullptr;
      g_root.bytes = 0;
      return;
    }
    // The static node takes over its successor, which is then dropped.
    g_root.block = next->block;
    g_root.bytes = next->bytes;
    node = next;
  }
  node->older->newer = node->newer;
  if (node->newer) {
    node->newer->older = node->older;
  } else {
    g_newest = node->older;
  }
  g_services.release(node, sizeof(Node));
}

Node* FindNode(void* block) {
  for (Node* n = g_newest; n; n = n->older)
    if (n->block == block && block) return n;
  return nullptr;
}

// Bytes of `count` elements of `size` bytes; raises when it does not fit.
size_t Bytes(int64_t count, size_t size) {
  // Dividing the limit by size tests the product without computing it, so an overflow cannot turn
  // into a small allocation.
  if (count <= 0 || static_cast<uint64_t>(count) > std::numeric_limits<size_t>::max() / size)
    RaiseCallError(kMsgNoMemory);
  return static_cast<size_t>(count) * size;
}

void* MustAlloc(size_t bytes) {
  void* p = TrackedAlloc(bytes);
  if (!p) RaiseCallError(kMsgNoMemory);
  return p;
}

}  // namespace

// Swap services only while nothing is tracked: blocks and nodes are released through whichever
// pair is set at that moment.
void SetMemoryServices(const MemoryServices& services) { g_services = services; }
const MemoryServices& Memory() { return g_services; }

void StartTrackedMemory() {
  // Normally empty already; anything left over would be a leak, so free it.
  FreeTrackedMemory();
}

void* TrackedAlloc(size_t bytes) {
  Node* node = TakeNode();
  if (!node) return nullptr;
  void* block = g_services.allocate(bytes);
  if (!block) {
    // The node holds no block; a node appended for it is dropped again.
    if (node != &g_root) {
      g_newest = node->older;
      g_newest->newer = nullptr;
      g_services.release(node, sizeof(Node));
    }
    return nullptr;
  }
  node->block = block;
  node->bytes = bytes;
  return block;
}

void TrackedAdopt(void* block, size_t bytes) {
  if (!block) return;
  Node* node = TakeNode();
  if (!node) {
    g_services.release(block, bytes);
    RaiseCallError(kMsgNoMemory);
  }
  node->block = block;
  node->bytes = bytes;
}

void TrackedFree(void* block) {
  Node* node = FindNode(block);
  if (!node) return;
  g_services.release(node->block, node->bytes);
  Unlink(node);
}

void TrackedForget(void* block) {
  Node* node = FindNode(block);
  if (node) Unlink(node);
}

void FreeTrackedMemory() {
  Node* n = g_newest;
  while (n) {
    // The link must be read before the node that holds it is released.
    Node* older = n->older;
    if (n->block) g_services.release(n->block, n->bytes);
    if (n != &g_root) g_services.release(n, sizeof(Node));
    n = older;
  }
  g_root = Node{nullptr, 0, nullptr, nullptr};
  g_newest = &g_root;
}

size_t TrackedCount() {
  size_t k = 0;
  for (Node* n = g_newest; n; n = n->older)
    if (n->block) ++k;
  return k;
}

double* AllocVector(int64_t lo, int64_t hi) {
  if (hi < lo) return nullptr;
  auto* block = static_cast<double*>(MustAlloc(Bytes(hi - lo + 2, sizeof(double))));
  // For 0..2 the block has 4 elements and the result is block + 1, so v[0] is block[1]. FreeVector
  // needs the same lo to get back to the block's start.
  return block + 1 - lo;
}

int32_t* AllocIntVector(int64_t lo, int64_t hi) {
  if (hi < lo) return nullptr;
  auto* block = static_cast<int32_t*>(MustAlloc(Bytes(hi - lo + 2, sizeof(int32_t))));
  return block + 1 - lo;
}

double** AllocMatrix(int64_t rlo, int64_t rhi, int64_t clo, int64_t chi) {
  if (rhi < rlo || chi < clo) return nullptr;
  const int64_t nrow = rhi - rlo + 1, ncol = chi - clo + 1;
  if (ncol > std::numeric_limits<int64_t>::max() / nrow) RaiseCallError(kMsgNoMemory);
  auto* rows = static_cast<double**>(MustAlloc(Bytes(nrow + 1, sizeof(double*))));
  auto* data = static_cast<double*>(MustAlloc(Bytes(nrow * ncol + 1, sizeof(double))));
  // For 1..2 by 1..3 there are 3 row pointers and 7 doubles: m[1][1] is data[1], and m[2] lies 3
  // further on, so m[2][1] is data[4].
  double** m = rows + 1 - rlo;
  m[rlo] = data + 1 - clo;
  for (int64_t i = rlo + 1; i <= rhi; ++i) m[i] = m[i - 1] + ncol;
  return m;
}

void FreeVector(double* v, int64_t lo, int64_t hi) {
  if (v && hi >= lo) TrackedFree(v + lo - 1);
}

void FreeIntVector(int32_t* v, int64_t lo, int64_t hi) {
  if (v && hi >= lo) TrackedFree(v + lo - 1);
}

void FreeMatrix(double** m, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi) {
  if (!m || rhi < rlo || chi < clo) return;
  // The data block goes first, since its address is read from the row pointers.
  TrackedFree(m[rlo] + clo - 1);
  TrackedFree(m + rlo - 1);
}

}  // namespace ode
