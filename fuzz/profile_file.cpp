// Takes random bytes as a profile file and reads it through every profile
// call: results fit their buffers and end as documented, a short buffer
// gives a prefix of the full answer, and a write changes the key it names
// and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/profile.h"

namespace {

// The file by its full path: a bare name would have every call make sure
// the home folder exists, which costs more than reading the file.
const char* File() {
  static const std::string path = fuzz::ScratchHome() + "/fuzz.ini";
  return path.c_str();
}
constexpr const char* kProbe = "FuzzProbe";
constexpr size_t kMaxItems = 64;  // sections, and keys per section, to keep each input quick

bool IEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> SplitList(const char* buffer, DWORD length) {
  std::vector<std::string> items;
  const char* s = buffer;
  while (s < buffer + length && *s) {
    items.emplace_back(s);
    s += items.back().size() + 1;
  }
  return items;
}

// A list call with a buffer of `size`: the result ends in two NULs inside it.
std::string ListCall(DWORD size, const char* section) {
  std::vector<char> buf(size + 2, '\x7f');
  DWORD n = section ? GetPrivateProfileSection(section, buf.data(), size, File())
                    : GetPrivateProfileSectionNames(buf.data(), size, File());
  if (size == 0) {
    FUZZ_CHECK(n == 0, "a list into no buffer");
    return {};
  }
  FUZZ_CHECK(buf[size] == '\x7f', "a list wrote past its buffer");
  if (size == 1) {
    FUZZ_CHECK(n == 0 && buf[0] == '\0', "a list into one byte");
    return {};
  }
  // A whole list counts its last item's NUL; a cut one is size - 2 long
  // with two NULs after it.
  const bool ends = n > 0 ? buf[n - 1] == '\0' || (n == size - 2 && buf[n + 1] == '\0') : buf[1] == '\0';
  FUZZ_CHECK(n < size && buf[n] == '\0' && ends, "a list does not end in two NULs");
  return std::string(buf.data(), n);
}

std::string StringCall(DWORD size, const char* section, const char* key, const char* def) {
  std::vector<char> buf(size + 1, '\x7f');
  DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, File());
  FUZZ_CHECK(buf[size] == '\x7f', "a string wrote past its buffer");
  if (size == 0) {
    FUZZ_CHECK(n == 0, "a string into no buffer");
    return {};
  }
  FUZZ_CHECK(n < size && buf[n] == '\0', "a string is not cut to size - 1");
  return std::string(buf.data(), n);
}

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The number a value reads as, when it is plain decimal digits that fit.
std::optional<UINT> PlainNumber(const std::string& value) {
  size_t n = 0;
  while (n < value.size() && value[n] >= '0' && value[n] <= '9') ++n;
  if (n == 0 || n > 9) return std::nullopt;
  return static_cast<UINT>(std::stoul(value.substr(0, n)));
}

// The sections (see Sections below), read with a buffer larger than the
// file, and on the way every value by its key: its cut answer (a buffer
// size taken in turn from a few small ones and the two around the value's
// length) and its number.
using Snapshot = std::map<std::string, std::string>;

Snapshot Read(DWORD big) {
  Snapshot snap;
  std::string names = ListCall(big, nullptr);
  for (DWORD small : {2u, 3u, 7u})
    FUZZ_CHECK(StartsWith(names, ListCall(small, nullptr)), "a short section list is not a prefix");
  auto sections = SplitList(names.c_str(), static_cast<DWORD>(names.size()));
  size_t turn = 0;
  for (size_t s = 0; s < sections.size() && s < kMaxItems; ++s) {
    const std::string& sec = sections[s];
    std::string keys = StringCall(big, sec.c_str(), nullptr, nullptr);
    snap["S\t" + sec] = ListCall(big, sec.c_str());
    auto key_list = SplitList(keys.c_str(), static_cast<DWORD>(keys.size()));
    for (size_t k = 0; k < key_list.size() && k < kMaxItems; ++k) {
      const std::string& key = key_list[k];
      std::string value = StringCall(big, sec.c_str(), key.c_str(), "\x02");
      const DWORD len = static_cast<DWORD>(value.size());
      const DWORD sizes[] = {1u, 2u, 5u, len, len + 1};
      const DWORD small = sizes[turn++ % std::size(sizes)];
      FUZZ_CHECK(StringCall(small, sec.c_str(), key.c_str(), "\x02") ==
                     value.substr(0, small > 0 ? small - 1 : 0),
                 "a short buffer does not hold the start of the value");
      UINT number = GetPrivateProfileInt(sec.c_str(), key.c_str(), 12345, File());
      if (auto plain = PlainNumber(value)) FUZZ_CHECK(number == *plain, "a number reads wrong");
    }
  }
  return snap;
}

// The sections as GetPrivateProfileSection lists them. Every value is read
// from these lines, so equal lists mean equal values.
Snapshot Sections(DWORD big) {
  Snapshot snap;
  std::string names = ListCall(big, nullptr);
  auto sections = SplitList(names.c_str(), static_cast<DWORD>(names.size()));
  for (size_t s = 0; s < sections.size() && s < kMaxItems; ++s)
    snap["S\t" + sections[s]] = ListCall(big, sections[s].c_str());
  return snap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_CHECK(fuzz::WriteWhole(File(), data, size), "writing the profile");
  const DWORD big = static_cast<DWORD>(2 * size + 64);

  Snapshot before = Read(big);
  FUZZ_CHECK(WritePrivateProfileString(kProbe, "key", "value", File()), "a write");
  FUZZ_CHECK(StringCall(big, kProbe, "key", "") == "value", "a write did not stick");
  Snapshot after = Sections(big + 64);
  for (Snapshot* snap : {&before, &after}) {
    for (auto it = snap->begin(); it != snap->end();) {
      std::string sec = it->first.substr(2, it->first.find('\t', 2) - 2);
      it = IEqual(sec, kProbe) ? snap->erase(it) : std::next(it);
    }
  }
  FUZZ_CHECK(before == after, "a write changed another section");
  return 0;
}
