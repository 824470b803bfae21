/*
 * Builds, numbers and registers the pack's worksheet functions. A cVORNDLLFunction constructor
 * reads its texts from a resource, and Define and DefinePrototype add the signature; a failed
 * allocation on the way is remembered and shows in Complete(). cVORNFunctionPack loads the common
 * messages when constructed, PopulatePack then creates the functions and merges the message
 * tables, and RegisterPack must come last because it hands over the merged table. Message tables
 * hold pointers into the locked resources, not copies, while the framework's own blocks go through
 * FrameworkAlloc and FrameworkFree.
 */
#include "packs/stats/framework/function.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/resources.h"

namespace vornp1 {

namespace {
// Counts requests down to the one that fails. With 3 here, two requests go through, the third
// returns null, and the count then rests at 0, which lets later ones pass.
uint64_t g_fail_at = 0;
uint64_t g_live = 0;

// Arrays of prototypes carry their element count in a word ahead of the
// first element, so that deleting the array needs no other record.
struct ArrayHeader {
  uint64_t count;
  // Brings the header to 16 bytes, so the elements behind it keep the alignment of the block
  // itself.
  uint64_t pad;
};

// Stands in for an own message a resource failed to hold.
const char kMissingText[] = "";
}  // namespace

void* FrameworkAlloc(uint64_t bytes) {
  if (g_fail_at != 0 && --g_fail_at == 0) return nullptr;
  // malloc(0) may return null, which callers would take for exhausted memory.
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) ++g_live;
  return p;
}

void FrameworkFree(void* block) {
  if (!block) return;
  --g_live;
  std::free(block);
}

void FailFrameworkAllocationAt(uint64_t k) { g_fail_at = k; }
uint64_t FrameworkLiveBlocks() { return g_live; }

// Null in gives null out, so calls can be chained along a resource without tests between them. For
// the bytes "ab", NUL, "cd", NUL, the step from "ab" gives "cd" and the step from "cd" gives null.
const char* NextText(const char* text, const char* end) {
  if (!text || text >= end) return nullptr;
  const void* nul = std::memchr(text, 0, static_cast<size_t>(end - text));
  if (!nul) return nullptr;
  const char* next = static_cast<const char*>(nul) + 1;
  return next < end ? next : nullptr;
}

cVORNDLLFunctionType::~cVORNDLLFunctionType() { FrameworkFree(arg_types); }

int cVORNDLLFunctionType::SetArgumentCount(int32_t n) {
  if (n < 0 || n > 255) return 0;  // only the low byte is registered
  int32_t* types = nullptr;
  if (n > 0) {
    types = static_cast<int32_t*>(FrameworkAlloc(uint64_t(n) * sizeof(int32_t)));
    if (!types) return 0;
    for (int32_t i = 0; i < n; ++i) types[i] = 0;
  }
  // The old array goes after the new one is in hand, so a failure above leaves types and count as
  // they were.
  FrameworkFree(arg_types);
  arg_types = types;
  arg_count = n;
  return 1;
}

cVORNDLLFunction::cVORNDLLFunction(const char* fname, int32_t message_count, uint32_t resource_id) {
  if (!fname) return;
  const size_t len = std::strlen(fname);
  name = static_cast<char*>(FrameworkAlloc(len + 1));
  if (!name) {
    complete_ = false;
    return;
  }
  std::memcpy(name, fname, len + 1);

  HMODULE module = g_module;
  const char* id = resource_id ? MAKEINTRESOURCE(resource_id) : name;
  HRSRC found = FindResource(module, id, MAKEINTRESOURCE(RT_RCDATA));
  // A missing resource is not treated as a failure: the texts stay null and complete_ stays true.
  // Failed allocations are what clear it.
  if (!found) return;
  HGLOBAL loaded = LoadResource(module, found);
  const char* text = static_cast<const char*>(LockResource(loaded));
  if (!text) return;
  resource = loaded;
  const char* end = text + SizeofResource(module, found);
  // The resource holds the foreign name, the parameters and the description in that order,
  // followed by the own messages.
  foreign_name = text;
  parameters = NextText(foreign_name, end);
  description = NextText(parameters, end);
  if (message_count <= 0) return;
  const char** msgs = static_cast<const char**>(FrameworkAlloc(uint64_t(message_count) * sizeof(char*)));
  if (!msgs) {
    complete_ = false;
    return;
  }
  // The walk stops at the end of the resource: a message the resource
  // lacks reads as the empty text instead of whatever follows it in memory.
  const char* t = NextText(description, end);
  for (int32_t k = 0; k < message_count; ++k) {
    msgs[k] = t ? t : kMissingText;
    t = NextText(t, end);
  }
  own_messages = msgs;
  own_message_count = message_count;
}

cVORNDLLFunction::~cVORNDLLFunction() {
  if (prototypes) {
    // The count comes from the header, not from arg_count, which SetArgumentCount can change
    // separately. The elements were made by placement new, so they are destroyed by hand before
    // their block is freed.
    ArrayHeader* h = reinterpret_cast<ArrayHeader*>(prototypes) - 1;
    for (uint64_t i = h->count; i-- > 0;) prototypes[i].~cVORNDLLFunctionType();
    FrameworkFree(h);
  }
  FrameworkFree(name);
  FrameworkFree(own_messages);
}

int cVORNDLLFunction::SetArguments(int32_t n) {
  if (!SetArgumentCount(n)) return 0;
  if (n == 0) return 1;
  void* block = FrameworkAlloc(sizeof(ArrayHeader) + uint64_t(n) * sizeof(cVORNDLLFunctionType));
  if (!block) return 0;
  ArrayHeader* h = static_cast<ArrayHeader*>(block);
  h->count = static_cast<uint64_t>(n);
  prototypes = reinterpret_cast<cVORNDLLFunctionType*>(h + 1);
  for (int32_t i = 0; i < n; ++i) ::new (&prototypes[i]) cVORNDLLFunctionType();
  return 1;
}

// When SetArguments fails, types_written_ stays false, so Complete() is false and RegisterFunction
// refuses the object.
void cVORNDLLFunction::Define(std::initializer_list<int32_t> types, int32_t result, PackEntryPoint entry) {
  if (SetArguments(static_cast<int32_t>(types.size()))) {
    int32_t i = 0;
    for (int32_t t : types) arg_types[i++] = t;
    types_written_ = true;
  }
  result_type = result;
  callback = entry;
}

void cVORNDLLFunction::DefinePrototype(int32_t index, std::initializer_list<int32_t> types, int32_t result) {
  if (!types_written_ || !prototypes || index < 0 || index >= arg_count) return;
  cVORNDLLFunctionType& p = prototypes[index];
  if (!p.SetArgumentCount(static_cast<int32_t>(types.size()))) {
    complete_ = false;
    return;
  }
  int32_t i = 0;
  for (int32_t t : types) p.arg_types[i++] = t;
  p.result_type = result;
}

int cVORNDLLFunction::RegisterFunction() {
  if (!g_module || !g_bridge || !g_bridge->CreateVORNFunctionWithForeignNameEx) return 0;
  // Types that were never written (an allocation failed in the
  // constructor) must not reach the bridge.
  if (!Complete()) return 0;
  // The units formula travels as the final word, a pointer-sized value.
  PackFunctionRecord* record = g_bridge->CreateVORNFunctionWithForeignNameEx(
      g_module, name, foreign_name, kind, reserved, parameters, description, callback, result_type,
      static_cast<uint8_t>(arg_count), arg_types, uses_tolerance, uses_origin, default_extension,
      output_value_type, reinterpret_cast<intptr_t>(units));
  if (!record) return 0;
  // A function-valued argument needs a second call that ties its prototype to the record by
  // argument index.
  for (int32_t i = 0; i < arg_count; ++i) {
    if (arg_types[i] != PackFunction) continue;
    if (!prototypes || !g_bridge->CreateVORNArgumentFunctionEx) return 0;
    const cVORNDLLFunctionType& p = prototypes[i];
    if (p.arg_count > 0 && !p.arg_types) return 0;
    if (!g_bridge->CreateVORNArgumentFunctionEx(g_module, record, i, p.result_type,
                                                static_cast<uint8_t>(p.arg_count), p.arg_types))
      return 0;
  }
  return 1;
}

cVORNFunctionPack::cVORNFunctionPack(float v, int32_t n) : slot_count(n), version(v) {
  if (n > 0) {
    slots = static_cast<cVORNDLLFunction**>(FrameworkAlloc(uint64_t(n) * sizeof(cVORNDLLFunction*)));
    if (slots)
      for (int32_t i = 0; i < n; ++i) slots[i] = nullptr;
  }
  HRSRC found = FindResource(g_module, MAKEINTRESOURCE(1), MAKEINTRESOURCE(RT_RCDATA));
  if (!found) return;
  const char** texts = static_cast<const char**>(FrameworkAlloc(kCommonMessageCount * sizeof(char*)));
  if (!texts) return;
  HGLOBAL loaded = LoadResource(g_module, found);
  const char* t = static_cast<const char*>(LockResource(loaded));
  const char* end = t ? t + SizeofResource(g_module, found) : nullptr;
  // All or nothing: common_count stays 0 unless all 54 texts were found, and RegisterPack tests
  // for exactly that number.
  for (uint32_t k = 0; k < kCommonMessageCount; ++k) {
    if (!t) {  // a short resource: keep nothing
      FrameworkFree(texts);
      return;
    }
    texts[k] = t;
    t = NextText(t, end);
  }
  common = texts;
  common_resource = loaded;
  common_count = kCommonMessageCount;
}

cVORNFunctionPack::~cVORNFunctionPack() {
  FrameworkFree(common);
  FrameworkFree(merged);
  if (slots) {
    for (int32_t i = 0; i < slot_count; ++i) delete slots[i];
    FrameworkFree(slots);
  }
  slots = nullptr;
  common = merged = nullptr;
  slot_count = common_count = merged_count = 0;
}

void cVORNFunctionPack::PopulatePack() {
  // The functions must exist before the merge, which adds up the message counts of the filled
  // slots.
  if (slots) CreateFunctions();
  merged_ok_ = MergeMessageTables() != 0;
}

// Messages are numbered from 1, hence the a + 1. After 54 common messages a first function with 4
// own ones gets base 55 and the next function 59.
int cVORNFunctionPack::MergeMessageTables() {
  int64_t total = common_count;
  if (slots)
    for (int32_t i = 0; i < slot_count; ++i)
      if (slots[i]) total += slots[i]->own_message_count;
  const char** table = static_cast<const char**>(FrameworkAlloc(uint64_t(total) * sizeof(char*)));
  if (!table) return 0;
  for (int32_t k = 0; k < common_count; ++k) table[k] = common[k];
  int32_t a = common_count;
  if (slots)
    for (int32_t i = 0; i < slot_count; ++i) {
      cVORNDLLFunction* f = slots[i];
      if (!f || f->own_message_count <= 0) continue;
      for (int32_t k = 0; k < f->own_message_count; ++k) table[a + k] = f->own_messages[k];
      f->SetMessageBase(a + 1);
      f->first_message = a + 1;
      a += f->own_message_count;
    }
  merged = table;
  merged_count = static_cast<int32_t>(total);
  return 1;
}

int cVORNFunctionPack::RegisterPack() {
  if (!g_bridge || !g_bridge->CreateVORNFunctionPack || !g_bridge->CreateVORNErrorMessageTable) return 0;
  if (!g_bridge->CreateVORNFunctionPack(g_module, version) || !slots) return 0;
  // Without the common messages or the merged table the pack's numbers
  // would point at the wrong texts: refuse rather than register a part.
  if (!merged_ok_ || common_count != static_cast<int32_t>(kCommonMessageCount)) return 0;
  for (int32_t i = 0; i < slot_count; ++i) {
    if (!slots[i] || !slots[i]->Complete()) return 0;
    // A function without a callback is passed over, yet its messages stay in the merged table, so
    // the numbers of the functions after it do not move.
    if (!slots[i]->Built()) continue;
    if (!slots[i]->RegisterFunction()) return 0;
  }
  return g_bridge->CreateVORNErrorMessageTable(g_module, merged_count, merged) ? 1 : 0;
}

}  // namespace vornp1
