// The registry's hive file format and its tree of keys and values, apart
// from the API that caches, locks and writes hives (registry.cpp).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/registry.h"

namespace parvane::hive {

// The first line's start, and the largest hive file read.
constexpr const char* kHeader = "PARVANE-HIVE 1 ";
constexpr size_t kMaxHiveFile = 64u << 20;

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool IEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

struct ILess {
  bool operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(Lower(a[i]));
      unsigned char y = static_cast<unsigned char>(Lower(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Node {
  std::string name;
  std::map<std::string, std::unique_ptr<Node>, ILess> kids;
  std::vector<Value> values;

  Node* Kid(const std::string& n) {
    auto it = kids.find(n);
    return it == kids.end() ? nullptr : it->second.get();
  }
  Value* Find(std::string_view n) {
    for (auto& v : values)
      if (IEqual(v.name, n)) return &v;
    return nullptr;
  }
};

// The parts of `s` between separators (one part when there is none).
inline std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

inline bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Text, one record a line:
//   PARVANE-HIVE 1 <generation>
//   K<TAB><key path>                      (every key, parents first)
//   V<TAB><name><TAB><type><TAB>s<text> or x<hex> (values of the key above;
//                                          s: a string without its NUL)
//   END<TAB><keys><TAB><values>
// Names are %XX-escaped where they hold '%', control bytes or DEL.

//
// The text of a whole hive at `generation`.
std::string Serialize(const Node& root, uint64_t generation);
// Parses a whole hive; false when anything is malformed or the file ends
// before its END line (which a complete write always has). The outputs
// are set only on success.
bool Parse(std::string_view text, std::unique_ptr<Node>* root, uint64_t* generation, std::string* header);

}  // namespace parvane::hive
