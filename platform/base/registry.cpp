/*
 * Implements the Reg* calls over the hive files user.reg and machine.reg, keeping a parsed tree of
 * each file in a per-process cache. A call that reads or changes keys turns its handle into a
 * Target with Resolve and passes a lambda to WithHive. WithHive takes the locks, lets Refresh
 * bring the tree up to date, runs the lambda and writes the file back if the lambda reports a
 * change. Handles hold a file and key path but no tree pointer, so the node is looked up again on
 * each call. The helpers in namespace parvane chain public calls, and each of those locks
 * separately.
 */
#include "platform/base/registry.h"

#include "platform/base/files.h"
#include "platform/base/hive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

// A key handle describes itself (hive file and key path), so that it stays
// valid whatever hive file $PARVANE_HOME names by the time it is used.
struct HKEY__ {
  // AsHandle compares this with kKeyMagic before any other field is used.
  uint64_t magic;
  // Length without the NUL, so the key path starts at text + file_len + 1.
  uint32_t file_len;
  uint32_t path_len;
  char text[1];  // file path, NUL, key path, NUL
};

namespace {

using parvane::hive::IEqual;
using parvane::hive::IsString;
using parvane::hive::kMaxHiveFile;
using parvane::hive::Node;
using parvane::hive::Split;
using parvane::hive::Value;

constexpr uint64_t kKeyMagic = 0x59454b5f45564150ull;  // "PAVE_KEY"
constexpr uint64_t kDeadMagic = 0x444145445f59454bull;

struct Hive {
  // True with an empty header means the file was missing at the last look; Refresh then keeps the
  // empty tree as it is.
  bool loaded = false;
  // Turns off both header shortcuts in Refresh, so a bad file is read in full again on the next
  // call.
  bool corrupt = false;
  // WithHive writes generation + 1 with each change, which gives the file a new first line.
  uint64_t generation = 0;
  std::string header;  // first line of the file last read, to spot changes
  std::unique_ptr<Node> root = std::make_unique<Node>();
};

// Guards the cache and the trees in it. It is not recursive, so a lambda run by WithHive must not
// call another Reg function that uses WithHive, or the thread locks itself out.
std::mutex g_mutex;
// One cache for the process, built on first use.
std::map<std::string, Hive>& Hives() {
  // References to map elements stay valid when other hives are added, so WithHive can hold a Hive&
  // while it works.
  static std::map<std::string, Hive> hives;
  return hives;
}

// Brings the cached hive up to the file's state. A missing file is an empty
// hive; a malformed one is reported and never overwritten.
LONG Refresh(Hive& hive, const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Other open errors leave the cached tree untouched and fail only this call.
    if (errno != ENOENT) return ERROR_CANTREAD;
    if (!hive.loaded || !hive.header.empty() || hive.corrupt) {
      hive.root = std::make_unique<Node>();
      // Starting from 0, the first write to a missing file stores generation 1.
      hive.generation = 0;
      hive.header.clear();
      hive.corrupt = false;
      hive.loaded = true;
    }
    return ERROR_SUCCESS;
  }
  // Most calls find the hive as they left it: the first line, which holds
  // the generation, tells without reading the rest.
  if (hive.loaded && !hive.corrupt && !hive.header.empty()) {
    char head[128];
    // pread leaves the file offset at 0, so when the header differs the loop below still reads
    // from the start of the file.
    ssize_t got = pread(fd, head, sizeof head, 0);
    if (got > 0) {
      std::string_view h(head, static_cast<size_t>(got));
      size_t eol = h.find('\n');
      // A first line without its newline in these 128 bytes doesn't count as a match; the full
      // read decides instead.
      if (eol != std::string_view::npos && h.substr(0, eol) == hive.header) {
        close(fd);
        return ERROR_SUCCESS;
      }
    }
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return ERROR_CANTREAD;
    }
    if (got == 0) break;
    // Checked before appending, so text never grows past kMaxHiveFile, even if the file grows
    // while it is being read.
    if (text.size() + static_cast<size_t>(got) > kMaxHiveFile) {
      close(fd);
      hive.corrupt = true;
      return ERROR_BADDB;
    }
    text.append(buf, static_cast<size_t>(got));
  }
  close(fd);
  size_t eol = text.find('\n');
  std::string_view header = std::string_view(text).substr(0, eol == std::string::npos ? text.size() : eol);
  // Catches an unchanged header that was too long for the 128-byte look above, and spares the
  // parse.
  if (hive.loaded && !hive.corrupt && !hive.header.empty() && header == hive.header) return ERROR_SUCCESS;
  // On failure the error makes WithHive return before its lambda and its write, which is what
  // keeps a malformed file from being overwritten. Clearing loaded makes the next call parse
  // again.
  if (!parvane::hive::Parse(text, &hive.root, &hive.generation, &hive.header)) {
    hive.corrupt = true;
    hive.loaded = false;
    return ERROR_BADDB;
  }
  hive.corrupt = false;
  hive.loaded = true;
  return ERROR_SUCCESS;
}

// ---- key resolution ----------------------------------------------------

struct Target {
  std::string file;                 // hive file
  std::vector<std::string> base;    // path of the key the handle names
  std::vector<std::string> sub;     // path below it
  // Set for the three built-in keys. Their base may be missing from the hive without that being an
  // error, whereas a missing base under an ordinary handle means the key was deleted.
  bool predefined = false;
};

// Appends the parts of a backslash path to out. Empty parts are dropped, so "\A\\B\" gives A and
// B, and a null path adds nothing. A part over kRegMaxKeyName bytes fails the call, with the
// earlier parts already in out.
bool SplitPath(const char* text, std::vector<std::string>* out) {
  if (!text) return true;
  for (auto seg : Split(text, '\\')) {
    if (seg.empty()) continue;
    if (seg.size() > kRegMaxKeyName) return false;
    out->emplace_back(seg);
  }
  return true;
}

HKEY__* AsHandle(HKEY key) {
  auto bits = reinterpret_cast<uintptr_t>(key);
  // Values in this range are constants and not addresses, so they must be turned away before
  // h->magic is read.
  if (!key || (bits >= 0x80000000u && bits <= 0x800000FFu)) return nullptr;
  auto* h = reinterpret_cast<HKEY__*>(key);
  return h->magic == kKeyMagic ? h : nullptr;
}

// Works out file and path without opening the hive. For example, HKEY_CLASSES_ROOT with "A\B"
// gives machine.reg, base {SOFTWARE, Classes} and sub {A, B}; the other two built-in keys leave
// base empty, which stands for the hive root.
LONG Resolve(HKEY key, const char* sub_key, Target* t) {
  auto bits = reinterpret_cast<uintptr_t>(key);
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
    std::string home = parvane::ParvaneHome();
    if (home.empty()) return ERROR_CANTOPEN;
    t->file = home + (key == HKEY_CURRENT_USER ? "/user.reg" : "/machine.reg");
    if (key == HKEY_CLASSES_ROOT) t->base = {"SOFTWARE", "Classes"};
    t->predefined = true;
  } else if (bits >= 0x80000000u && bits <= 0x800000FFu) {
    return ERROR_INVALID_HANDLE;
  } else {
    HKEY__* h = AsHandle(key);
    if (!h) return ERROR_INVALID_HANDLE;
    t->file.assign(h->text, h->file_len);
    // A bad path inside the handle is reported as a bad handle, while a bad sub_key below is the
    // caller's parameter error.
    if (!SplitPath(h->text + h->file_len + 1, &t->base)) return ERROR_INVALID_HANDLE;
  }
  if (!SplitPath(sub_key, &t->sub)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// Returns one malloc block that RegCloseKey frees, or null when memory runs out. File
// "/h/user.reg" (11 bytes) with path A\B (3 bytes) takes 16 + 12 + 4 = 32 bytes, where 16 is the
// offset of text and each string brings its NUL.
HKEY MakeHandle(const std::string& file, const std::vector<std::string>& path) {
  std::string joined;
  for (const auto& s : path) {
    if (!joined.empty()) joined += '\\';
    joined += s;
  }
  size_t size = offsetof(HKEY__, text) + file.size() + 1 + joined.size() + 1;
  auto* h = static_cast<HKEY__*>(std::malloc(size));
  if (!h) return nullptr;
  h->magic = kKeyMagic;
  h->file_len = static_cast<uint32_t>(file.size());
  h->path_len = static_cast<uint32_t>(joined.size());
  std::memcpy(h->text, file.c_str(), file.size() + 1);
  std::memcpy(h->text + file.size() + 1, joined.c_str(), joined.size() + 1);
  return reinterpret_cast<HKEY>(h);
}

// An empty path returns the starting node; a missing step returns null.
Node* Walk(Node* n, const std::vector<std::string>& path) {
  for (const auto& s : path) {
    n = n->Kid(s);
    if (!n) return nullptr;
  }
  return n;
}

// Sets *created when it adds a node but never clears it, so two calls can share one flag, as in
// RegCreateKeyEx.
Node* WalkCreate(Node* n, const std::vector<std::string>& path, bool* created) {
  for (const auto& s : path) {
    Node* kid = n->Kid(s);
    if (!kid) {
      auto made = std::make_unique<Node>();
      made->name = s;
      // Taken before the move below; moving the unique_ptr doesn't move the node, so kid stays
      // valid.
      kid = made.get();
      n->kids.emplace(s, std::move(made));
      *created = true;
    }
    n = kid;
  }
  return n;
}

// Runs `op` on the hive under the process mutex; a writing op also holds the
// hive's file lock, and its changes reach the file before the call returns.
// op(root) returns a status and sets `changed` when the tree was modified.
template <class Op>
LONG WithHive(const std::string& file, bool write, Op&& op) {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::unique_ptr<parvane::FileLock> lock;
  if (write) {
    // The file lock comes before Refresh, so the tree being changed is the latest one and no other
    // process holding this lock can write between our read and our replacement. Without that order
    // another process's change could be lost.
    lock = std::make_unique<parvane::FileLock>(file + ".lock");
    if (!lock->held()) return ERROR_CANTWRITE;
  }
  Hive& hive = Hives()[file];
  LONG rc = Refresh(hive, file);
  if (rc != ERROR_SUCCESS) return rc;
  bool changed = false;
  try {
    rc = op(hive.root.get(), changed);
  } catch (const std::bad_alloc&) {
    hive.loaded = false;  // the tree may be half-changed: reread it next time
    hive.header.clear();
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // A writing op that changed nothing leaves the file and its generation alone, so other processes
  // needn't parse it again. An op must therefore set changed whenever it touches the tree, or the
  // edit stays in memory only.
  if (!write || !changed) return rc;
  std::string text;
  try {
    text = parvane::hive::Serialize(*hive.root, hive.generation + 1);
  } catch (const std::bad_alloc&) {
    // Clearing loaded matters most when there is no file yet: Refresh would otherwise take the
    // loaded, header-less hive as current and keep the unsaved change.
    hive.loaded = false;  // the change never reached the file: forget it
    hive.header.clear();
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!parvane::WriteFileAtomic(file, text)) {
    hive.loaded = false;  // memory no longer matches the file
    hive.header.clear();
    return ERROR_CANTWRITE;
  }
  hive.generation += 1;
  // Remembering the line just written lets the next Refresh here skip the read, while other
  // processes see a line that differs from theirs.
  hive.header = text.substr(0, text.find('\n'));
  return rc;
}

// The node a target names for reading, or the status why there is none.
LONG Lookup(Node* root, const Target& t, Node** out) {
  Node* base = Walk(root, t.base);
  // Only HKEY_CLASSES_ROOT gets here, because the other built-in keys have an empty base and Walk
  // returns the root for them.
  if (!base && t.predefined && t.sub.empty()) {
    // A predefined key always exists; until something is written below it,
    // it reads as empty.
    static Node empty;
    *out = &empty;
    return ERROR_SUCCESS;
  }
  // An ordinary handle whose own key is gone gets ERROR_KEY_DELETED; a missing subkey is just not
  // found.
  if (!base) return t.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  Node* n = Walk(base, t.sub);
  if (!n) return ERROR_FILE_NOT_FOUND;
  *out = n;
  return ERROR_SUCCESS;
}


// Copies value data by the usual size protocol: *size is the capacity on entry and the data's
// length on return. With 10 bytes of data and *size 4, nothing is copied, *size becomes 10 and the
// result is ERROR_MORE_DATA. A null buffer asks for the length and succeeds.
LONG CopyOut(const std::string& data, BYTE* buffer, DWORD* size) {
  // With both pointers null the call still succeeds, which lets a caller test for a value or fetch
  // just its type.
  if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (data.size() > 0xFFFFFFFFu) return ERROR_MORE_DATA;
  DWORD need = static_cast<DWORD>(data.size());
  if (!buffer) {
    *size = need;
    return ERROR_SUCCESS;
  }
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

// Counts the NUL in the size needed but not in the size returned. For "Run", a size of 3 gives
// ERROR_MORE_DATA and 4, while a size of 4 succeeds and returns 3.
LONG CopyName(const std::string& name, char* buffer, DWORD* size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (*size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// ---- public calls ------------------------------------------------------

LONG RegCreateKeyEx(HKEY key, const char* sub_key, DWORD, const char*, DWORD, REGSAM, void*,
                    PHKEY result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Target t;
  LONG rc = Resolve(key, sub_key, &t);
  if (rc != ERROR_SUCCESS) return rc;
  bool created = false;
  rc = WithHive(t.file, true, [&](Node* root, bool& changed) -> LONG {
    // Without this check WalkCreate would bring back a deleted key through an old handle. Only a
    // built-in key's base, such as SOFTWARE\Classes, may be created on demand.
    if (!t.predefined && !Walk(root, t.base)) return ERROR_KEY_DELETED;
    WalkCreate(root, t.base, &created);
    Node* base = Walk(root, t.base);
    WalkCreate(base, t.sub, &created);
    // Opening an existing key still takes the file lock but doesn't rewrite the hive.
    changed = created;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  // The handle keeps the caller's spelling of the names, which can differ in case from the stored
  // ones.
  std::vector<std::string> full = t.base;
  full.insert(full.end(), t.sub.begin(), t.sub.end());
  *result = MakeHandle(t.file, full);
  if (!*result) return ERROR_NOT_ENOUGH_MEMORY;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* sub_key, PHKEY result) {
  return RegCreateKeyEx(key, sub_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LONG RegOpenKeyEx(HKEY key, const char* sub_key, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Target t;
  LONG rc = Resolve(key, sub_key, &t);
  if (rc != ERROR_SUCCESS) return rc;
  // Answers without reading the hive, so a damaged file doesn't show up until the key is used.
  // RegCloseKey accepts the value and frees nothing.
  if (t.predefined && t.sub.empty()) {
    *result = key;  // the predefined key itself, as the platform answers
    return ERROR_SUCCESS;
  }
  // Only checks that the key exists. The node isn't kept, since a later Refresh may replace the
  // whole tree.
  rc = WithHive(t.file, false, [&](Node* root, bool&) -> LONG {
    Node* n = nullptr;
    return Lookup(root, t, &n);
  });
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> full = t.base;
  full.insert(full.end(), t.sub.begin(), t.sub.end());
  *result = MakeHandle(t.file, full);
  return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LONG RegOpenKey(HKEY key, const char* sub_key, PHKEY result) {
  return RegOpenKeyEx(key, sub_key, 0, KEY_ALL_ACCESS, result);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER)
    return ERROR_SUCCESS;
  HKEY__* h = AsHandle(key);
  if (!h) return ERROR_INVALID_HANDLE;
  h->magic = kDeadMagic;
  std::free(h);
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* value_name, DWORD, DWORD type, const BYTE* data,
                   DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // Applies to the caller's bytes, before the terminator is added below.
  if (size > kRegMaxValueData) return ERROR_INVALID_PARAMETER;
  std::string name = value_name ? value_name : "";
  if (name.size() > kRegMaxValueName) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  if (type == REG_QWORD && size != 8) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // "abc" passed with size 3 is stored as 4 bytes, with size 4 it is stored unchanged, and empty
  // string data becomes a single NUL.
  if (IsString(type) && (bytes.empty() || bytes.back() != '\0')) bytes += '\0';
  Target t;
  LONG rc = Resolve(key, nullptr, &t);
  if (rc != ERROR_SUCCESS) return rc;
  return WithHive(t.file, true, [&](Node* root, bool& changed) -> LONG {
    Node* n = nullptr;
    // A built-in key is created here and not looked up, because Lookup may hand back its shared
    // empty node, which belongs to no hive and must not receive values.
    if (t.predefined) {
      // This flag can be ignored: a key just created has no values, so the code below adds one and
      // sets changed.
      bool created = false;
      n = WalkCreate(root, t.base, &created);
    } else if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) {
      return r;
    }
    Value* v = n->Find(name);
    // Setting the same type and bytes again causes no file write.
    if (v && v->type == type && v->data == bytes) return ERROR_SUCCESS;
    if (v) {
      v->type = type;
      v->data = std::move(bytes);
    } else {
      n->values.push_back(Value{name, type, std::move(bytes)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD*, DWORD* type, BYTE* data,
                     DWORD* size) {
  Target t;
  LONG rc = Resolve(key, nullptr, &t);
  if (rc != ERROR_SUCCESS) return rc;
  std::string name = value_name ? value_name : "";
  return WithHive(t.file, false, [&](Node* root, bool&) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    Value* v = n->Find(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // Set before the copy, so the caller learns the type even when the buffer is too small.
    if (type) *type = v->type;
    return CopyOut(v->data, data, size);
  });
}

LONG RegSetValue(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD) {
  // The size argument is ignored; the length comes from strlen, so data must be NUL-terminated.
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  HKEY k = nullptr;
  // Creating the key and setting its value are two separate locked steps, so a failure in the
  // second leaves the new key behind.
  LONG rc = RegCreateKey(key, sub_key, &k);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueEx(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                     static_cast<DWORD>(std::strlen(data) + 1));
  RegCloseKey(k);
  return rc;
}

LONG RegQueryValue(HKEY key, const char* sub_key, char* data, LONG* size) {
  Target t;
  LONG rc = Resolve(key, sub_key, &t);
  if (rc != ERROR_SUCCESS) return rc;
  // A negative size would turn into a huge capacity in the cast to DWORD below.
  if (size && *size < 0) return ERROR_INVALID_PARAMETER;
  return WithHive(t.file, false, [&](Node* root, bool&) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    Value* v = n->Find("");
    // A missing or non-string default value reads as an empty string, which is one NUL and size 1,
    // and not as an error.
    std::string text = v && IsString(v->type) ? v->data : std::string(1, '\0');
    DWORD sz = size ? static_cast<DWORD>(*size) : 0;
    LONG r = CopyOut(text, reinterpret_cast<BYTE*>(data), size ? &sz : nullptr);
    // Written back on ERROR_MORE_DATA too, so the caller gets the size needed.
    if (size) *size = static_cast<LONG>(sz);
    return r;
  });
}

LONG RegDeleteValue(HKEY key, const char* value_name) {
  Target t;
  LONG rc = Resolve(key, nullptr, &t);
  if (rc != ERROR_SUCCESS) return rc;
  std::string name = value_name ? value_name : "";
  return WithHive(t.file, true, [&](Node* root, bool& changed) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    for (auto it = n->values.begin(); it != n->values.end(); ++it) {
      if (IEqual(it->name, name)) {
        // Erasing invalidates the iterator, so the function has to leave the loop at once.
        n->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

static LONG DeleteKeyImpl(HKEY key, const char* sub_key, bool tree) {
  Target t;
  LONG rc = Resolve(key, sub_key, &t);
  if (rc != ERROR_SUCCESS) return rc;
  // Can be empty even when predefined is false: RegCreateKeyEx on HKEY_LOCAL_MACHINE without a
  // subkey returns an ordinary handle with an empty path. The full.empty() test below then keeps
  // full.back() from running on an empty vector.
  std::vector<std::string> full = t.base;
  full.insert(full.end(), t.sub.begin(), t.sub.end());
  return WithHive(t.file, true, [&](Node* root, bool& changed) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    // A hive root or a predefined key cannot go; RegDeleteTree(key, null)
    // empties the key instead.
    bool keep_key = full.empty() || (t.predefined && t.sub.empty()) || (tree && !sub_key);
    if (keep_key) {
      if (!tree) return ERROR_ACCESS_DENIED;
      // An already empty key causes no write. This also covers the shared empty node from Lookup,
      // which has nothing to clear.
      if (!n->kids.empty() || !n->values.empty()) changed = true;
      n->kids.clear();
      n->values.clear();
      return ERROR_SUCCESS;
    }
    // Only subkeys block RegDeleteKey; values go with the key.
    if (!tree && !n->kids.empty()) return ERROR_ACCESS_DENIED;
    std::vector<std::string> parent_path(full.begin(), full.end() - 1);
    // Lookup has found the full path, so the parent exists and Walk can't return null. The erase
    // destroys the node and everything below it, and n must not be used afterwards.
    Walk(root, parent_path)->kids.erase(full.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKey(HKEY key, const char* sub_key) { return DeleteKeyImpl(key, sub_key, false); }
LONG RegDeleteTree(HKEY key, const char* sub_key) { return DeleteKeyImpl(key, sub_key, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, char* class_name,
                  DWORD* class_size, FILETIME* last_write) {
  Target t;
  LONG rc = Resolve(key, nullptr, &t);
  if (rc != ERROR_SUCCESS) return rc;
  // Class names and write times aren't kept, so these outputs are blank. They are filled before
  // the lookup and are set even when the call then fails.
  if (last_write) *last_write = FILETIME{0, 0};
  if (class_name && class_size && *class_size) class_name[0] = '\0';
  if (class_size) *class_size = 0;
  return WithHive(t.file, false, [&](Node* root, bool&) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    if (index >= n->kids.size()) return ERROR_NO_MORE_ITEMS;
    auto it = n->kids.begin();
    // The index is a position in the map at the time of this call. Adding or deleting subkeys
    // between calls shifts it, so a loop that deletes as it goes should keep asking for index 0.
    std::advance(it, index);
    return CopyName(it->second->name, name, name_size);
  });
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD name_size) {
  // name_size is a copy, so the caller doesn't get the name's length back.
  return RegEnumKeyEx(key, index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, DWORD* type,
                  BYTE* data, DWORD* data_size) {
  Target t;
  LONG rc = Resolve(key, nullptr, &t);
  if (rc != ERROR_SUCCESS) return rc;
  return WithHive(t.file, false, [&](Node* root, bool&) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    if (index >= n->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = n->values[index];
    // The name is copied before the data, so ERROR_MORE_DATA for the data leaves name_size already
    // changed. For "Path" it is then 4, and a retry must set it back to the buffer's size, because
    // 5 bytes are needed.
    if (LONG r = CopyName(v.name, name, name_size); r != ERROR_SUCCESS) return r;
    if (type) *type = v.type;
    return CopyOut(v.data, data, data_size);
  });
}

LONG RegQueryInfoKey(HKEY key, char* class_name, DWORD* class_size, DWORD*, DWORD* sub_keys,
                     DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values,
                     DWORD* max_value_name_len, DWORD* max_value_len, DWORD* security_descriptor,
                     FILETIME* last_write) {
  Target t;
  LONG rc = Resolve(key, nullptr, &t);
  if (rc != ERROR_SUCCESS) return rc;
  return WithHive(t.file, false, [&](Node* root, bool&) -> LONG {
    Node* n = nullptr;
    if (LONG r = Lookup(root, t, &n); r != ERROR_SUCCESS) return r;
    if (class_name && class_size && *class_size) class_name[0] = '\0';
    if (class_size) *class_size = 0;
    if (max_class_len) *max_class_len = 0;
    if (security_descriptor) *security_descriptor = 0;
    if (last_write) *last_write = FILETIME{0, 0};
    // Longest name and data lengths in bytes. Name lengths leave out the NUL, so a caller adds 1
    // for its buffer; string data lengths include the stored NUL.
    size_t mk = 0, mn = 0, mv = 0;
    for (const auto& [k, kid] : n->kids) mk = std::max(mk, kid->name.size());
    for (const auto& v : n->values) {
      mn = std::max(mn, v.name.size());
      mv = std::max(mv, v.data.size());
    }
    if (sub_keys) *sub_keys = static_cast<DWORD>(n->kids.size());
    if (max_sub_key_len) *max_sub_key_len = static_cast<DWORD>(mk);
    if (values) *values = static_cast<DWORD>(n->values.size());
    if (max_value_name_len) *max_value_name_len = static_cast<DWORD>(mn);
    if (max_value_len) *max_value_len = static_cast<DWORD>(mv);
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY key) {
  Target t;
  // Checks the handle only; the hive file isn't opened.
  return Resolve(key, nullptr, &t);
}

namespace parvane {

std::optional<std::string> RegGetString(HKEY root, std::string_view path, std::string_view name) {
  HKEY k = nullptr;
  // The calls below need NUL-terminated strings, which a string_view doesn't promise.
  std::string p(path), n(name);
  if (RegOpenKeyEx(root, p.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> out;
  // The first call gets type and size, the second the data. If the value grows in between, the
  // second fails and the result is nullopt.
  if (RegQueryValueEx(k, n.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      IsString(type)) {
    std::string buf(size, '\0');
    if (RegQueryValueEx(k, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
        ERROR_SUCCESS) {
      // The value may have shrunk since the first call, so the size from the second one counts.
      buf.resize(size);
      while (!buf.empty() && buf.back() == '\0') buf.pop_back();
      out = std::move(buf);
    }
  }
  RegCloseKey(k);
  return out;
}

std::optional<DWORD> RegGetDword(HKEY root, std::string_view path, std::string_view name) {
  HKEY k = nullptr;
  std::string p(path), n(name);
  if (RegOpenKeyEx(root, p.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, v = 0, size = sizeof v;
  LONG rc = RegQueryValueEx(k, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  // A value longer than 4 bytes fails in the query; a 4-byte value of another type, such as
  // REG_BINARY, is refused here.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) return std::nullopt;
  return v;
}

LONG RegPutString(HKEY root, std::string_view path, std::string_view name, std::string_view value) {
  HKEY k = nullptr;
  std::string p(path), n(name), v(value);
  LONG rc = RegCreateKey(root, p.c_str(), &k);
  if (rc != ERROR_SUCCESS) return rc;
  // v.size() + 1 includes the NUL, so an empty string is stored as one byte.
  rc = RegSetValueEx(k, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                     static_cast<DWORD>(v.size() + 1));
  RegCloseKey(k);
  return rc;
}

LONG RegPutDword(HKEY root, std::string_view path, std::string_view name, DWORD value) {
  HKEY k = nullptr;
  std::string p(path), n(name);
  LONG rc = RegCreateKey(root, p.c_str(), &k);
  if (rc != ERROR_SUCCESS) return rc;
  // Stores the bytes in the machine's own order, as RegGetDword reads them back.
  rc = RegSetValueEx(k, n.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(k);
  return rc;
}

std::vector<std::string> RegSubKeys(HKEY root, std::string_view path) {
  std::vector<std::string> out;
  HKEY k = nullptr;
  std::string p(path);
  if (RegOpenKeyEx(root, p.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
  // Holds the longest name SplitPath lets through, 255 bytes, plus its NUL.
  char name[kRegMaxKeyName + 1];
  for (DWORD i = 0;; ++i) {
    // Must be reset each round, because a successful call leaves the last name's length in it.
    DWORD size = sizeof name;
    // Any failure ends the loop, not just ERROR_NO_MORE_ITEMS, so a key deleted midway gives a
    // shorter list and no error.
    if (RegEnumKeyEx(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, size);
  }
  RegCloseKey(k);
  return out;
}

}  // namespace parvane
