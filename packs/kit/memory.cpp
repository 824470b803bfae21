#include "packs/kit/memory.h"

#include <cstdlib>
#include <cstring>

#include "packs/kit/kit.h"

namespace kit {
namespace {

void* HeapAllocate(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void HeapRelease(void* block, size_t) { std::free(block); }

MemoryServices g_services{HeapAllocate, HeapRelease};

struct Node {
  void* block;
  size_t bytes;
  Node* older;
  Node* newer;
};

// The oldest node is static; every further node is itself an allocated
// block, so a call that tracks one block allocates nothing for the list.
Node g_root{nullptr, 0, nullptr, nullptr};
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

void* EngineAllocate(size_t bytes) { return g_engine.cb->EfiAllocate(bytes); }
void EngineRelease(void* block, size_t bytes) { g_engine.cb->EfiFree(block, bytes); }

}  // namespace

void SetMemoryServices(const MemoryServices& services) { g_services = services; }
const MemoryServices& Memory() { return g_services; }
MemoryServices EngineMemory() { return MemoryServices{EngineAllocate, EngineRelease}; }

bool CheckedProduct(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
  if (a != 0 && b > limit / a) return false;
  if (a * b > limit) return false;
  *out = a * b;
  return true;
}

void StartTrackedMemory() { FreeTrackedMemory(); }

void* TrackedAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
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

void* MustAlloc(size_t bytes) {
  void* p = TrackedAlloc(bytes);
  if (!p) RaiseNoMemory();
  return p;
}

void TrackedAdopt(void* block, size_t bytes) {
  if (!block) return;
  Node* node = TakeNode();
  if (!node) {
    g_services.release(block, bytes);
    RaiseNoMemory();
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

void* TrackedResize(void* block, size_t bytes) {
  Node* node = FindNode(block);
  if (!node) RaiseNoMemory();
  if (node->bytes >= bytes) return block;
  size_t old_bytes = node->bytes;
  void* fresh = MustAlloc(bytes);
  std::memcpy(fresh, block, old_bytes);
  TrackedFree(block);
  return fresh;
}

void FreeTrackedMemory() {
  Node* n = g_newest;
  while (n) {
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

}  // namespace kit
