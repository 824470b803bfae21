// vornuser: the library users' own function libraries link against. A user
// library describes its functions and messages while it is loaded; vornuser
// keeps one record per library and registers them all with the bridge as
// one pack.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "pack/user.h"
#include "platform/base/modules.h"
#include "platform/base/msgbox.h"
#include "platform/base/resources.h"

namespace {

constexpr int32_t kMaxArguments = 10;

// A signature: also the prototype of a function-valued argument. A count
// above the call limit, a negative count or missing codes give an empty
// signature, whose calls the bridge refuses.
class cVORNPartialFunctionInfo {
 public:
  cVORNPartialFunctionInfo(int32_t result, int32_t count, const int32_t* codes) {
    if (count < 0 || count > kMaxArguments || (count > 0 && !codes)) return;
    if (count == 0 && !codes) return;
    arg_count = count;
    arg_types.assign(codes, codes + count);
    result_type = result;
  }
  virtual ~cVORNPartialFunctionInfo() = default;

  int32_t arg_count = 0;
  std::vector<int32_t> arg_types;
  int32_t result_type = 0;
};

class cVORNFunctionInfo : public cVORNPartialFunctionInfo {
 public:
  cVORNFunctionInfo(const UserFunctionInfo& info, int32_t base)
      : cVORNPartialFunctionInfo(info.result_type, info.arg_count, info.arg_types),
        name(info.name),
        parameters(info.parameters ? info.parameters : ""),
        description(info.description ? info.description : ""),
        entry(info.entry),
        message_base(base),
        prototypes(static_cast<size_t>(arg_count), nullptr) {}
  ~cVORNFunctionInfo() override {
    for (auto* p : prototypes) delete p;
  }

  std::string name, parameters, description;
  PackEntryPoint entry;
  int32_t message_base;
  std::vector<cVORNPartialFunctionInfo*> prototypes;
};

struct UserLibraryRecord {
  explicit UserLibraryRecord(HMODULE m, int32_t base) : module(m), message_base(base) {}
  ~UserLibraryRecord() {
    for (auto* f : functions) delete f;
  }
  bool Owns(const void* f) const {
    for (auto* g : functions)
      if (g == f) return true;
    return false;
  }

  std::vector<cVORNFunctionInfo*> functions;
  HMODULE module;
  // The library's own message count; the bridge checks its functions'
  // message numbers against it.
  int32_t message_count = 0;
  std::vector<std::string> messages;
  int32_t message_base;
};

struct UserFunctionCollector {
  explicit UserFunctionCollector(HMODULE m) : own_module(m) {}
  ~UserFunctionCollector() {
    for (auto* r : records) delete r;
  }
  std::vector<UserLibraryRecord*> records;
  HMODULE own_module;
  int32_t total_functions = 0;
  int32_t total_messages = 0;
  std::vector<const char*> merged;
};

const BridgeTable* g_table = nullptr;
UserFunctionCollector* g_collector = nullptr;
UserLibraryRecord* g_current = nullptr;

void DestroyCurrent() {
  delete g_current;
  g_current = nullptr;
}

void DestroyCollector() {
  DestroyCurrent();
  delete g_collector;
  g_collector = nullptr;
}

struct Detach {
  ~Detach() { DestroyCollector(); }
} g_detach;

// The record of `module`: a registration call with another module than the
// current record's discards that record and starts a new one.
UserLibraryRecord* SelectRecord(HMODULE module) {
  if (!g_collector) return nullptr;
  if (g_current && g_current->module == module) return g_current;
  DestroyCurrent();
  g_current = new (std::nothrow) UserLibraryRecord(module, g_collector->total_messages);
  return g_current;
}

// "No functions loaded from " and the library's path, shown and logged
// without blocking.
void ShowLoadError(HMODULE module) {
  std::string text = "No functions loaded from ";
  HMODULE own = ThisModule();
  if (HRSRC res = FindResource(own, "DLLLoadErrorMessage", MAKEINTRESOURCE(RT_RCDATA))) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(own, res)));
    DWORD size = SizeofResource(own, res);
    if (data) text.assign(data, strnlen(data, size));
  }
  text += ModuleFileName(module);
  MessageBox(nullptr, text.c_str(), nullptr, MB_ICONEXCLAMATION | MB_OK);
}

// Registers every kept record with the bridge as one pack.
int32_t Register(HMODULE m) {
  if (!m) m = g_collector ? g_collector->own_module : nullptr;
  if (!g_table || !g_collector || g_collector->records.empty()) return 0;
  if (!g_table->CreateVORNFunctionPack(m, -7.0f)) return 0;
  if (!g_table->CreateVORNErrorMessageTable(m, g_collector->total_messages, g_collector->merged.data())) return 0;
  for (UserLibraryRecord* rec : g_collector->records) {
    for (cVORNFunctionInfo* f : rec->functions) {
      PackFunctionRecord* r = g_table->CreateVORNUserFuncEx(
          m, f->name.c_str(), f->name.c_str(), 13, 0, f->parameters.c_str(), f->description.c_str(), f->entry,
          f->result_type, static_cast<uint8_t>(f->arg_count), f->arg_types.empty() ? nullptr : f->arg_types.data(),
          0, 0, f->message_base);
      if (!r) return 0;
      // Message numbers of this function name its own library's messages,
      // so they are checked against that library's count, not the total.
      r->pack_message_count = &rec->message_count;
      for (int32_t k = 0; k < f->arg_count; ++k) {
        if (f->arg_types[k] != PackFunction) continue;
        const cVORNPartialFunctionInfo* p = f->prototypes[k];
        if (!p) return 0;
        if (!g_table->CreateVORNArgumentFunctionEx(m, r, k, p->result_type, static_cast<uint8_t>(p->arg_count),
                                                   p->arg_types.empty() ? nullptr : p->arg_types.data()))
          return 0;
      }
    }
  }
  return 1;
}

}  // namespace

PARVANE_EXPORT void* CreateUserFunction(HMODULE module, const UserFunctionInfo* info) {
  if (!info || !info->name) return nullptr;  // a function without a name cannot be called
  UserLibraryRecord* rec = SelectRecord(module);
  if (!rec) return nullptr;
  auto* f = new (std::nothrow) cVORNFunctionInfo(*info, rec->message_base);
  if (!f) return nullptr;
  rec->functions.push_back(f);
  return f;
}

PARVANE_EXPORT int32_t CreateUserArgumentFunctionEx(HMODULE module, void* function, int32_t arg_index,
                                                    int32_t result_type, int32_t arg_count,
                                                    const int32_t* arg_types) {
  UserLibraryRecord* rec = SelectRecord(module);
  if (!rec || !rec->Owns(function)) return 0;
  auto* f = static_cast<cVORNFunctionInfo*>(function);
  if (arg_index < 0 || arg_index >= f->arg_count || f->arg_types[arg_index] != PackFunction) return 0;
  auto* p = new (std::nothrow) cVORNPartialFunctionInfo(result_type, arg_count, arg_types);
  if (!p) return 0;
  delete f->prototypes[arg_index];
  f->prototypes[arg_index] = p;
  return 1;
}

PARVANE_EXPORT int32_t CreateUserErrorMessageTable(HMODULE module, int32_t count, const char* const* texts) {
  UserLibraryRecord* rec = SelectRecord(module);
  if (!rec) return 0;
  if (count < 0) return 0;
  rec->messages.clear();
  rec->message_count = 0;
  if (count == 0 || !texts) return 1;
  try {
    rec->messages.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) rec->messages.emplace_back(texts[k] ? texts[k] : "");
  } catch (const std::bad_alloc&) {
    rec->messages.clear();
    return 0;
  }
  rec->message_count = count;
  return 1;
}

PARVANE_EXPORT void* TabulonAllocate(size_t bytes) { return g_table ? g_table->TabulonAllocate(bytes) : nullptr; }

PARVANE_EXPORT void TabulonFree(void* block) {
  if (g_table) g_table->TabulonFree(block);
}

PARVANE_EXPORT int32_t isUserInterrupted() { return g_table ? g_table->IsUserInterrupted() : 0; }

PARVANE_EXPORT int32_t TabulonArrayAllocate(PackArray* array, uint32_t rows, uint32_t cols, int32_t with_real,
                                            int32_t with_imag) {
  if (!array || !g_table) return 0;
  uint64_t n = static_cast<uint64_t>(rows) * cols;
  if (n > kPackMaxElements) return 0;
  array->real = array->imag = nullptr;
  if (n == 0 || (!with_real && !with_imag)) {
    array->rows = array->cols = 0;
    return 1;
  }
  double** parts[2] = {nullptr, nullptr};
  for (int p = 0; p < 2; ++p) {
    if (!(p == 0 ? with_real : with_imag)) continue;
    auto** set = static_cast<double**>(g_table->TabulonAllocate(sizeof(double*) * cols));
    auto* block = set ? static_cast<double*>(g_table->TabulonAllocate(sizeof(double) * n)) : nullptr;
    if (!block) {
      g_table->TabulonFree(set);
      for (double** q : parts)
        if (q) {
          g_table->TabulonFree(q[0]);
          g_table->TabulonFree(q);
        }
      return 0;
    }
    for (uint32_t k = 0; k < cols; ++k) set[k] = block + static_cast<uint64_t>(k) * rows;
    parts[p] = set;
  }
  array->rows = rows;
  array->cols = cols;
  array->real = parts[0];
  array->imag = parts[1];
  return 1;
}

PARVANE_EXPORT void TabulonArrayFree(PackArray* array) {
  if (!array) return;
  for (double** part : {array->real, array->imag}) {
    if (!part || !g_table) continue;
    g_table->TabulonFree(part[0]);
    g_table->TabulonFree(part);
  }
  array->real = array->imag = nullptr;
  array->rows = array->cols = 0;
}

PARVANE_EXPORT int32_t LoadUserDLLs(HMODULE module, const BridgeTable* table) {
  if (!table) return 0;
  g_table = table;
  DestroyCollector();
  g_collector = new (std::nothrow) UserFunctionCollector(module ? module : ThisModule());
  if (!g_collector) return 0;
  // Nothing is collected on this path: user functions come only through
  // engine-driven start-up.
  int32_t ok = Register(module);
  if (!ok) DestroyCollector();
  return ok;
}

PARVANE_EXPORT int32_t LoadUserFunctionPackProlog(HMODULE module, const BridgeTable* table) {
  if (!table) return 0;
  g_table = table;
  DestroyCollector();
  g_collector = new (std::nothrow) UserFunctionCollector(module ? module : ThisModule());
  return g_collector ? 1 : 0;
}

// The engine has loaded a user library. Its record, filled while it loaded,
// stays current for the commit; a library that registered nothing yet gets
// an empty record that its later calls fill.
PARVANE_EXPORT int32_t LoadUserFunctionPack(HMODULE module) {
  if (!g_collector) return 0;
  return SelectRecord(module) ? 1 : 0;
}

PARVANE_EXPORT int32_t CommitUserFunctionPack(HMODULE module) {
  if (!g_collector || !g_current || g_current->module != module) return 0;
  UserLibraryRecord* rec = g_current;
  g_current = nullptr;
  if (rec->functions.empty() ||
      static_cast<int64_t>(g_collector->total_messages) + rec->message_count > INT32_MAX) {
    ShowLoadError(module);
    delete rec;
    return 0;
  }
  try {
    g_collector->records.push_back(rec);
  } catch (const std::bad_alloc&) {
    delete rec;
    return 0;
  }
  g_collector->total_functions += static_cast<int32_t>(rec->functions.size());
  g_collector->total_messages += rec->message_count;
  return 1;
}

PARVANE_EXPORT int32_t LoadUserFunctionPackEpilog() {
  if (!g_collector) return 0;
  DestroyCurrent();  // a record never committed is not kept
  bool ok = false;
  if (g_collector->total_functions > 0) {
    try {
      g_collector->merged.assign(static_cast<size_t>(g_collector->total_messages), "");
      for (UserLibraryRecord* rec : g_collector->records)
        for (int32_t k = 0; k < rec->message_count; ++k)
          g_collector->merged[static_cast<size_t>(rec->message_base + k)] = rec->messages[k].c_str();
      ok = Register(nullptr) != 0;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) DestroyCollector();
  return ok ? 1 : 0;
}
