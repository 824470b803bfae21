/*
 * Reads and writes INI-style profile files through plain functions that keep no cache. A read
 * loads the file into lines, finds the section and copies the result into the caller's buffer. A
 * write goes through Modify, which holds the process mutex and a lock file while it loads the
 * lines, lets a callback edit them and saves the whole file if the callback reports a change.
 * Lines that are not edited keep their text, comments and blank lines included. The functions
 * without a file argument use win.ini.
 */
#include "platform/base/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/registry.h"
#include "platform/base/files.h"

namespace {

// Held by Read during its load and by Modify from load to save. It is not recursive, so a callback
// given to Modify must not call the profile functions.
std::mutex g_mutex;

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

bool IEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A name with a slash is used as it stands, and a bare one is placed in the home directory. Empty
// means there is no usable path, and Read and Modify then fail.
std::string PathOf(const char* file) {
  if (!file || !*file) return {};
  if (std::strchr(file, '/')) return file;
  std::string home = parvane::ParvaneHome();
  return home.empty() ? std::string() : home + "/" + file;
}

// A profile file as lines, so that a write changes only what it must.
struct Profile {
  std::vector<std::string> lines;
  bool crlf = false;

  // Text after the bracket is ignored: "[Main] ; note" gives "Main". A line with no closing
  // bracket is no header and stays part of the section above it.
  static std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(std::string_view(t).substr(1, close - 1));
  }
  // Key of a "key=value" line, or nothing for comments and other lines.
  static std::optional<std::string> KeyOf(const std::string& line, std::string* value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
    // Only the first '=' splits, so "a=b=c" has key "a" and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    if (value) *value = Trim(std::string_view(t).substr(eq + 1));
    return Trim(std::string_view(t).substr(0, eq));
  }
  // [begin, end) of a section's body; begin is the header line.
  bool Find(std::string_view section, size_t* begin, size_t* end) const {
    // The first section with a matching name wins; a later one of the same name is not reached by
    // lookups or edits.
    for (size_t i = 0; i < lines.size(); ++i) {
      auto name = SectionName(lines[i]);
      if (!name || !IEqual(*name, section)) continue;
      size_t j = i + 1;
      while (j < lines.size() && !SectionName(lines[j])) ++j;
      *begin = i;
      *end = j;
      return true;
    }
    return false;
  }
};

// One read of the whole file, split into lines: every profile call reads
// the file afresh, so this is the cost of each call.
bool Load(const std::string& path, Profile* p) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a file that is really absent counts as empty. One that exists but cannot be opened must
  // fail, or Modify would replace its content with just the new lines.
  if (fd < 0) return access(path.c_str(), F_OK) != 0;  // a missing file is an empty profile
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      if (got < 0) return false;
      break;
    }
    text.append(buf, static_cast<size_t>(got));
  }
  for (size_t at = 0; at < text.size();) {
    size_t eol = text.find('\n', at);
    size_t end = eol == std::string::npos ? text.size() : eol;
    // One "\r\n" anywhere sets crlf, and Save then ends every line that way. A final newline adds
    // no empty line: "a\n" gives just "a".
    if (end > at && text[end - 1] == '\r') {
      p->crlf = true;
      p->lines.emplace_back(text, at, end - 1 - at);
    } else {
      p->lines.emplace_back(text, at, end - at);
    }
    at = end + 1;
  }
  return true;
}

bool Save(const std::string& path, const Profile& p) {
  std::string text;
  for (const auto& l : p.lines) {
    text += l;
    text += p.crlf ? "\r\n" : "\n";
  }
  return parvane::WriteFileAtomic(path, text);
}

// Quotes let a value keep blanks at its ends: KeyOf trims outside them, then one matching pair is
// removed here. A single quote character alone is left as it is.
std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Cuts to fit and returns the length without the NUL: "abcdef" with size 5 gives "abcd" and 4.
DWORD CopyString(const std::string& s, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Writes each item with its NUL, then one more NUL to end the list, and returns the length without
// that last one. "ab" and "cd" need size 7 and return 6. With size 6 the second item is cut to
// "c", two NULs follow and the result is 4.
DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  size_t at = 0;
  for (const auto& item : items) {
    if (at + item.size() + 2 > size) {
      // Cut: keep what fits and end the list.
      size_t keep = size - 2;
      if (at < keep) std::memcpy(buffer + at, item.data(), keep - at);
      buffer[keep] = '\0';
      buffer[keep + 1] = '\0';
      return static_cast<DWORD>(keep);
    }
    std::memcpy(buffer + at, item.c_str(), item.size() + 1);
    at += item.size() + 1;
  }
  buffer[at] = '\0';
  // With no items the list is still two NULs; size is at least 2 here, as size 1 returned earlier.
  if (at == 0) buffer[1] = '\0';
  return static_cast<DWORD>(at);
}

// The callback returns whether it changed the lines. The load must come after both locks are
// taken, so that the edit starts from the content the save will replace. When nothing changed the
// file is not written and the call still succeeds, so deleting a missing key returns TRUE.
template <class Op>
BOOL Modify(const char* file, Op&& op) {
  std::string path = PathOf(file);
  if (path.empty()) return FALSE;
  std::lock_guard<std::mutex> guard(g_mutex);
  parvane::FileLock lock(path + ".lock");
  if (!lock.held()) return FALSE;
  Profile p;
  if (!Load(path, &p)) return FALSE;
  if (!op(p)) return TRUE;  // nothing changed
  return Save(path, p) ? TRUE : FALSE;
}

bool Read(const char* file, Profile* p) {
  std::string path = PathOf(file);
  if (path.empty()) return false;
  std::lock_guard<std::mutex> guard(g_mutex);
  return Load(path, p);
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                              char* buffer, DWORD size, const char* file) {
  Profile p;
  bool ok = Read(file, &p);
  // A null section asks for the section names and a null key for the keys of one section, both as
  // lists. After a failed read p has no lines, so the list is empty.
  if (!section) {
    std::vector<std::string> names;
    for (const auto& l : p.lines)
      if (auto n = Profile::SectionName(l)) names.push_back(*n);
    return CopyList(names, buffer, size);
  }
  size_t b = 0, e = 0;
  bool found = ok && p.Find(section, &b, &e);
  if (!key) {
    std::vector<std::string> keys;
    if (found)
      for (size_t i = b + 1; i < e; ++i)
        if (auto k = Profile::KeyOf(p.lines[i], nullptr)) keys.push_back(*k);
    return CopyList(keys, buffer, size);
  }
  if (found) {
    for (size_t i = b + 1; i < e; ++i) {
      std::string value;
      auto k = Profile::KeyOf(p.lines[i], &value);
      if (k && IEqual(*k, key)) return CopyString(Unquote(value), buffer, size);
    }
  }
  // The default loses its trailing spaces, and unlike a stored value it is not unquoted.
  std::string def = default_value ? default_value : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return CopyString(def, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int32_t default_value,
                          const char* file) {
  if (!section || !key) return static_cast<UINT>(default_value);
  char buf[64];
  const char* marker = "\x01";  // no profile value is ever this
  // Passing the marker as the default tells a missing key from an empty value: "n=" gives 0, not
  // default_value.
  GetPrivateProfileString(section, key, marker, buf, sizeof buf, file);
  if (std::strcmp(buf, marker) == 0) return static_cast<UINT>(default_value);
  const char* s = buf;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  int64_t v = 0;
  // Stops at the first non-digit, so "12abc" is 12 and "abc" is 0. Clamping after each digit keeps
  // the next multiplication well inside int64_t; "4294967296" gives 4294967295.
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;  // saturate rather than overflow
  }
  return static_cast<UINT>(neg ? -v : v);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (!section) return FALSE;
  return Modify(file, [&](Profile& p) {
    size_t b = 0, e = 0;
    bool found = p.Find(section, &b, &e);
    // A null key removes the whole section, header and comments included.
    if (!key) {
      if (!found) return false;
      p.lines.erase(p.lines.begin() + static_cast<ptrdiff_t>(b), p.lines.begin() + static_cast<ptrdiff_t>(e));
      return true;
    }
    std::string line = std::string(key) + "=" + (value ? value : "");
    if (found) {
      for (size_t i = b + 1; i < e; ++i) {
        auto k = Profile::KeyOf(p.lines[i], nullptr);
        if (!k || !IEqual(*k, key)) continue;
        if (!value) {
          p.lines.erase(p.lines.begin() + static_cast<ptrdiff_t>(i));
          return true;
        }
        // The comparison is exact: "a = 1" is rewritten as "a=1", while an identical line causes
        // no write.
        if (p.lines[i] == line) return false;
        p.lines[i] = line;
        return true;
      }
      if (!value) return false;
      // Append after the section's last non-blank line.
      size_t at = e;
      while (at > b + 1 && Trim(p.lines[at - 1]).empty()) --at;
      // With "[a]", "x=1", "" and then "[b]", the new line goes in at index 2, so the blank line
      // still separates the sections.
      p.lines.insert(p.lines.begin() + static_cast<ptrdiff_t>(at), line);
      return true;
    }
    if (!value) return false;
    p.lines.push_back("[" + std::string(section) + "]");
    p.lines.push_back(line);
    return true;
  });
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file) {
  Profile p;
  std::vector<std::string> items;
  size_t b = 0, e = 0;
  if (section && Read(file, &p) && p.Find(section, &b, &e)) {
    for (size_t i = b + 1; i < e; ++i) {
      std::string t = Trim(p.lines[i]);
      // Lines without '=' are returned too, and values keep their quotes here.
      if (!t.empty() && t[0] != ';') items.push_back(t);
    }
  }
  return CopyList(items, buffer, size);
}

BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file) {
  if (!section) return FALSE;
  std::vector<std::string> items;
  // data is a run of NUL-terminated strings ended by an empty one. Null or empty data leaves no
  // items, so the section keeps its header and loses its body.
  for (const char* s = data; s && *s; s += std::strlen(s) + 1) items.emplace_back(s);
  return Modify(file, [&](Profile& p) {
    size_t b = 0, e = 0;
    if (p.Find(section, &b, &e)) {
      p.lines.erase(p.lines.begin() + static_cast<ptrdiff_t>(b + 1), p.lines.begin() + static_cast<ptrdiff_t>(e));
    } else {
      p.lines.push_back("[" + std::string(section) + "]");
      // In both branches b is now the header's index, so the items go in right below it.
      b = p.lines.size() - 1;
    }
    p.lines.insert(p.lines.begin() + static_cast<ptrdiff_t>(b + 1), items.begin(), items.end());
    return true;
  });
}

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, file);
}

DWORD GetProfileString(const char* section, const char* key, const char* default_value,
                       char* buffer, DWORD size) {
  return GetPrivateProfileString(section, key, default_value, buffer, size, "win.ini");
}

UINT GetProfileInt(const char* section, const char* key, int32_t default_value) {
  return GetPrivateProfileInt(section, key, default_value, "win.ini");
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, "win.ini");
}
