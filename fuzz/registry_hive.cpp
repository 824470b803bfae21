// Takes random bytes as the machine hive file and reads it through the
// registry calls: a malformed hive is refused (and never overwritten by a
// change), a well-formed one enumerates consistently, takes a change, and
// reads back from the rewritten file exactly as it read from memory.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/registry.h"

namespace {

constexpr int kMaxDepth = 64;     // the walk's own recursion, not the registry's
constexpr DWORD kMaxItems = 512;  // per key, to keep each input quick

// One line per key and value, in enumeration order. With `check`, every
// value is also looked up by name and with a short buffer; the walks made
// only to compare with the first one leave that out (what they compare
// shows the values are the same ones).
void Walk(HKEY key, const std::string& path, int depth, std::string* out, bool check = false) {
  DWORD sub_keys = 0, max_key = 0, values = 0, max_name = 0, max_data = 0;
  LONG rc = RegQueryInfoKey(key, nullptr, nullptr, nullptr, &sub_keys, &max_key, nullptr, &values,
                            &max_name, &max_data, nullptr, nullptr);
  FUZZ_CHECK(rc == ERROR_SUCCESS, "RegQueryInfoKey of an open key");
  *out += "K " + path + "\n";

  DWORD seen_values = 0;
  for (DWORD i = 0; i < kMaxItems; ++i) {
    std::vector<char> name(max_name + 1);
    std::vector<BYTE> data(max_data + 1);
    DWORD name_size = static_cast<DWORD>(name.size()), data_size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    rc = RegEnumValue(key, i, name.data(), &name_size, nullptr, &type, data.data(), &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    FUZZ_CHECK(rc == ERROR_SUCCESS, "RegEnumValue with buffers of the sizes QueryInfo gave");
    FUZZ_CHECK(name_size <= max_name && data_size <= max_data, "value larger than QueryInfo said");
    FUZZ_CHECK(name[name_size] == '\0', "value name not terminated");
    ++seen_values;
    std::string n(name.data(), name_size);
    *out += "V " + n + " " + std::to_string(type) + " " +
            std::string(reinterpret_cast<char*>(data.data()), data_size) + "\n";
    if (!check || n.find('\0') != std::string::npos) continue;  // not reachable by name
    DWORD qtype = 0, qsize = 0;
    FUZZ_CHECK(RegQueryValueEx(key, n.c_str(), nullptr, &qtype, nullptr, &qsize) == ERROR_SUCCESS,
               "enumerated value not found by name");
    FUZZ_CHECK(qtype == type && qsize == data_size, "query disagrees with enumeration");
    if (qsize > 0) {
      std::vector<BYTE> small(qsize);  // never empty: null data asks for the size only
      DWORD ssize = qsize - 1;
      FUZZ_CHECK(RegQueryValueEx(key, n.c_str(), nullptr, nullptr, small.data(), &ssize) ==
                         ERROR_MORE_DATA &&
                     ssize == qsize,
                 "a short buffer is not refused with the size needed");
    }
  }
  if (seen_values < kMaxItems) FUZZ_CHECK(seen_values == values, "value count");

  DWORD seen_keys = 0;
  for (DWORD i = 0; i < kMaxItems; ++i) {
    std::vector<char> name(max_key + 1);
    DWORD name_size = static_cast<DWORD>(name.size());
    rc = RegEnumKeyEx(key, i, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    FUZZ_CHECK(rc == ERROR_SUCCESS, "RegEnumKeyEx with a buffer of the size QueryInfo gave");
    FUZZ_CHECK(name_size <= max_key && name_size > 0, "subkey name length");
    ++seen_keys;
    std::string n(name.data(), name_size);
    if (depth >= kMaxDepth || n.find('\0') != std::string::npos) {
      *out += "K " + path + "\\" + n + " ...\n";
      continue;
    }
    HKEY kid = nullptr;
    FUZZ_CHECK(RegOpenKeyEx(key, n.c_str(), 0, KEY_READ, &kid) == ERROR_SUCCESS,
               "enumerated subkey cannot be opened");
    Walk(kid, path + "\\" + n, depth + 1, out, check);
    RegCloseKey(kid);
  }
  if (seen_keys < kMaxItems) FUZZ_CHECK(seen_keys == sub_keys, "subkey count");
}

// Makes the next call read the hive file afresh: a missing file empties the
// registry's copy of it.
void Forget(const std::string& file) {
  std::string aside = file + ".aside";
  bool had = std::rename(file.c_str(), aside.c_str()) == 0;
  DWORD n = 0;
  RegQueryInfoKey(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr);
  if (had) std::rename(aside.c_str(), file.c_str());
}

}  // namespace

// Empties the registry's copy of the hive when an input ends, as it was when
// the input began. The run then frees what it allocated, and libFuzzer has
// no cause to run it again looking for a leak.
struct EmptyHiveAfter {
  const std::string& file;
  ~EmptyHiveAfter() {
    std::remove(file.c_str());
    Forget(file);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz::ScratchHome() + "/machine.reg";
  std::remove(file.c_str());
  Forget(file);
  EmptyHiveAfter empty{file};
  FUZZ_CHECK(fuzz::WriteWhole(file, data, size), "writing the hive");

  HKEY root = nullptr;
  LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &root);
  if (rc == ERROR_BADDB) {
    // Refused, and a change must not replace what is there.
    FUZZ_CHECK(parvane::RegPutString(HKEY_LOCAL_MACHINE, "Probe", "v", "x") != ERROR_SUCCESS,
               "a change was made over a corrupt hive");
    FUZZ_CHECK(fuzz::ReadWhole(file) == std::string(reinterpret_cast<const char*>(data), size),
               "a corrupt hive was overwritten");
    return 0;
  }
  FUZZ_CHECK(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND, "opening a key");
  if (root) RegCloseKey(root);

  std::string in_memory;
  Walk(HKEY_LOCAL_MACHINE, "", 0, &in_memory, true);
  // HKEY_CLASSES_ROOT is a view of the same hive.
  std::string classes;
  HKEY cls = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0, KEY_READ, &cls) == ERROR_SUCCESS) {
    Walk(cls, "", 0, &classes);
    RegCloseKey(cls);
    std::string via_root;
    Walk(HKEY_CLASSES_ROOT, "", 0, &via_root, true);
    FUZZ_CHECK(via_root == classes, "HKEY_CLASSES_ROOT differs from SOFTWARE\\Classes");
  }

  // A change rewrites the whole hive; what was read must survive it.
  FUZZ_CHECK(parvane::RegPutString(HKEY_LOCAL_MACHINE, "FuzzProbe", "v", "x") == ERROR_SUCCESS,
             "a change to a sound hive");
  std::string changed;
  Walk(HKEY_LOCAL_MACHINE, "", 0, &changed);
  Forget(file);
  std::string reread;
  Walk(HKEY_LOCAL_MACHINE, "", 0, &reread);
  FUZZ_CHECK(reread == changed, "the rewritten hive reads back differently");
  auto probe = parvane::RegGetString(HKEY_LOCAL_MACHINE, "FuzzProbe", "v");
  FUZZ_CHECK(probe && *probe == "x", "the change did not stick");
  return 0;
}
