/*
 * Turns a registry tree into text, one record a line, and back. Writing walks the tree
 * recursively, counts the keys and values it emits and puts both counts in the last line. Reading
 * rebuilds the tree line by line: a K line selects the current key, the V lines after it fill that
 * key, and the last line's counts must match what was read. Names and readable strings are escaped
 * on the way out and unescaped on the way in, so a tab or line break inside them cannot pass for a
 * separator.
 */
#include "platform/base/hive.h"

#include <cstring>

namespace parvane::hive {

namespace {

std::string Escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The byte must be unsigned: as a negative char, one from 0x80 up would pass the < 0x20 test and
  // index outside hex. A tab becomes %09 and '%' becomes %25; bytes from 0x80 up stay as they are.
  for (unsigned char c : s) {
    if (c == '%' || c < 0x20 || c == 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      *out += s[i];
      continue;
    }
    // Both digits must lie inside s: in "a%4" the '%' is at 1, and 1 + 2 reaches the size 3, so
    // the cut escape is refused.
    if (i + 2 >= s.size()) return false;
    int h = HexDigit(s[i + 1]), l = HexDigit(s[i + 2]);
    if (h < 0 || l < 0) return false;
    *out += static_cast<char>(h * 16 + l);
    i += 2;
  }
  return true;
}

void SerializeKey(const Node& n, const std::string& path, std::string* out, size_t* keys,
                  size_t* values) {
  static const char* hex = "0123456789abcdef";
  *out += "K\t";
  *out += path;
  *out += '\n';
  ++*keys;
  for (const auto& v : n.values) {
    *out += "V\t";
    *out += Escape(v.name);
    *out += '\t';
    *out += std::to_string(v.type);
    *out += '\t';
    // Strings stay readable; everything else is hex.
    if (IsString(v.type) && !v.data.empty() && v.data.find('\0') == v.data.size() - 1) {
      *out += 's';
      *out += Escape(std::string_view(v.data).substr(0, v.data.size() - 1));
    } else {
      *out += 'x';
      for (unsigned char c : v.data) {
        *out += hex[c >> 4];
        *out += hex[c & 15];
      }
    }
    *out += '\n';
    ++*values;
  }
  // Kids follow their parent's values, since a V line belongs to the last K line before it. They
  // come out in the map's case-insensitive order, and top-level paths get no leading separator.
  for (const auto& [name, kid] : n.kids) {
    std::string p = path.empty() ? Escape(kid->name) : path + "\\" + Escape(kid->name);
    SerializeKey(*kid, p, out, keys, values);
  }
}

bool ParseUnsigned(std::string_view s, uint64_t* v) {
  // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so r cannot wrap.
  if (s.empty() || s.size() > 19) return false;
  uint64_t r = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + static_cast<uint64_t>(c - '0');
  }
  *v = r;
  return true;
}

}  // namespace

bool Parse(std::string_view text, std::unique_ptr<Node>* out_root, uint64_t* out_generation,
           std::string* out_header) {
  auto root = std::make_unique<Node>();
  size_t pos = text.find('\n');
  if (pos == std::string_view::npos) return false;
  std::string_view header = text.substr(0, pos);
  if (header.substr(0, std::strlen(kHeader)) != kHeader) return false;
  uint64_t gen = 0;
  if (!ParseUnsigned(header.substr(std::strlen(kHeader)), &gen)) return false;
  Node* current = nullptr;
  size_t keys = 0, values = 0;
  bool ended = false;
  ++pos;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // A last line without its newline counts as cut off, and no line may follow END.
    if (eol == std::string_view::npos || ended) return false;
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    auto f = Split(line, '\t');
    if (f[0] == "K" && f.size() == 2) {
      // Each path is walked from the root; an empty one is the root itself. Parents that had no K
      // line of their own are created on the way but not counted.
      current = root.get();
      if (!f[1].empty()) {
        for (auto seg : Split(f[1], '\\')) {
          std::string name;
          // No API call can make a key name holding a separator or a NUL:
          // such a name could be listed but never opened, and would split
          // when the hive is written back.
          if (!Unescape(seg, &name) || name.empty() || name.size() > kRegMaxKeyName ||
              name.find_first_of(std::string_view("\\\0", 2)) != std::string::npos)
            return false;
          Node* kid = current->Kid(name);
          if (!kid) {
            auto made = std::make_unique<Node>();
            made->name = name;
            kid = made.get();
            current->kids.emplace(name, std::move(made));
          }
          current = kid;
        }
      }
      ++keys;
    } else if (f[0] == "V" && f.size() == 4) {
      if (!current) return false;
      Value v;
      uint64_t type = 0;
      if (!Unescape(f[1], &v.name) || v.name.find('\0') != std::string::npos ||
          !ParseUnsigned(f[2], &type) || type > 0xFFFFFFFFu)
        return false;
      v.type = static_cast<DWORD>(type);
      std::string_view data = f[3];
      if (data.empty()) return false;
      char kind = data[0];
      data.remove_prefix(1);
      if (kind == 's') {
        // The size must stay below the limit, not just reach it, because the NUL added next takes
        // one more byte.
        if (!Unescape(data, &v.data) || v.data.size() >= kRegMaxValueData) return false;
        v.data += '\0';
      } else if (kind == 'x') {
        if (data.size() % 2 || data.size() / 2 > kRegMaxValueData) return false;
        v.data.resize(data.size() / 2);
        for (size_t i = 0; i < v.data.size(); ++i) {
          int h = HexDigit(data[2 * i]), l = HexDigit(data[2 * i + 1]);
          if (h < 0 || l < 0) return false;
          v.data[i] = static_cast<char>(h * 16 + l);
        }
      } else {
        return false;
      }
      // Find ignores case, so two values of one key whose names differ only in case make the file
      // malformed.
      if (current->Find(v.name)) return false;
      current->values.push_back(std::move(v));
      ++values;
    } else if (f[0] == "END" && f.size() == 3) {
      // The root has a K line too and is counted: an empty tree ends with 1 key and 0 values.
      uint64_t k = 0, n = 0;
      if (!ParseUnsigned(f[1], &k) || !ParseUnsigned(f[2], &n) || k != keys || n != values)
        return false;
      ended = true;
    } else {
      return false;
    }
  }
  if (!ended) return false;
  *out_root = std::move(root);
  *out_generation = gen;
  *out_header = std::string(header);
  return true;
}

std::string Serialize(const Node& root, uint64_t generation) {
  std::string text = std::string(kHeader) + std::to_string(generation) + "\n";
  size_t keys = 0, values = 0;
  SerializeKey(root, "", &text, &keys, &values);
  text += "END\t" + std::to_string(keys) + "\t" + std::to_string(values) + "\n";
  return text;
}


}  // namespace parvane::hive
