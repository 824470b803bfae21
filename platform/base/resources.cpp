/*
 * Finds resources in a table that the module itself exports through a function, so the handle
 * decides whose data is searched. FindResource hands out a pointer to the matching table entry,
 * and LoadResource, LockResource and SizeofResource only reinterpret that pointer, so nothing is
 * copied and nothing has to be freed. String lookups bypass this path and scan the module's string
 * entries line by line on each call.
 */
#include "platform/base/resources.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/modules.h"

namespace {

using TableFn = const parvane::ResourceEntry* (*)();

const parvane::ResourceEntry* TableOf(HMODULE module) {
  void* fn = GetProcAddress(module, "parvane_resource_table");
  if (!fn) return nullptr;
  return reinterpret_cast<TableFn>(fn)();
}

// Matches one key (number, or case-insensitive name, or "#number").
bool Matches(uint32_t number, const char* name, const char* key) {
  // A number passed as a pointer is compared by value and must not be dereferenced; it never
  // matches an entry that has a name.
  if (IS_INTRESOURCE(key)) return name == nullptr && number == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  if (key[0] == '#') {
    char* end = nullptr;
    unsigned long v = std::strtoul(key + 1, &end, 10);
    return end && *end == 0 && name == nullptr && number == v;
  }
  return name != nullptr && strcasecmp(name, key) == 0;
}

}  // namespace

HRSRC FindResource(HMODULE module, const char* name, const char* type) {
  if (!name || !type) return nullptr;
  const parvane::ResourceEntry* e = TableOf(module);
  if (!e) return nullptr;
  // An entry with null data ends the table, so even an empty resource needs a non-null data
  // pointer.
  for (; e->data; ++e) {
    if (Matches(e->type_number, e->type_name, type) && Matches(e->id_number, e->id_name, name)) return e;
  }
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return const_cast<void*>(resource);
}

const void* LockResource(HGLOBAL loaded) {
  if (!loaded) return nullptr;
  return static_cast<const parvane::ResourceEntry*>(loaded)->data;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) return 0;
  return static_cast<const parvane::ResourceEntry*>(resource)->size;
}

std::string LoadStringText(HMODULE module, UINT id) {
  const parvane::ResourceEntry* e = TableOf(module);
  if (!e) return {};
  for (; e->data; ++e) {
    if (e->type_number != RT_STRING || e->type_name) continue;
    const char* p = reinterpret_cast<const char*>(e->data);
    const char* end = p + e->size;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* line_end = nl ? nl : end;
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(line_end - p)));
      if (tab) {
        char* num_end = nullptr;
        unsigned long v = std::strtoul(p, &num_end, 10);
        // The digits must run right up to the tab: "12<TAB>Hi" yields 12, while in "12 <TAB>Hi"
        // parsing stops at the space and the line is skipped.
        if (num_end == tab && v == id) {
          std::string text(tab + 1, line_end);
          if (!text.empty() && text.back() == '\r') text.pop_back();
          // Escapes let a table hold tabs and line breaks.
          std::string out;
          for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
              char c = text[++i];
              // Any other escaped character stands for itself, so a doubled backslash gives one.
              out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
              out += text[i];
            }
          }
          return out;
        }
      }
      p = line_end + 1;
    }
  }
  return {};
}

int LoadString(HMODULE module, UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string s = LoadStringText(module, id);
  // With size 4 the text "Hello" gives n = 3: "Hel" and the NUL.
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
