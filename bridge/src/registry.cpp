#include "bridge/src/registry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bridge/src/globals.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"

namespace vorn {

// Frees the record and its prototypes. The registered texts and argument type lists are left
// alone, as they belong to the pack that supplied them.
void DestroyRecord(PackFunctionRecord* r) {
  if (!r) return;
  if (r->prototypes) {
    for (uint32_t k = 0; k < r->arg_count; ++k) delete r->prototypes[k];
    delete[] r->prototypes;
  }
  delete r;
}

LoadedPack::~LoadedPack() {
  // Unloading before the records are deleted is possible because DestroyRecord does not read the
  // texts they point to.
  if (g.free_libraries && module) FreeLibrary(module);
  // Joins the neighbours only; the registry's first and last pointers are kept right by
  // DestroyPacks.
  if (previous) previous->next = next;
  if (next) next->previous = previous;
  for (PackFunctionRecord* r = first; r;) {
    PackFunctionRecord* n = r->next;
    DestroyRecord(r);
    r = n;
  }
  // Keeps registration calls from reaching a destroyed pack.
  if (g.current_pack == this) g.current_pack = nullptr;
}

bool LoadedPack::Owns(const PackFunctionRecord* r) const {
  for (const PackFunctionRecord* p = first; p; p = p->next)
    if (p == r) return true;
  return false;
}

void LoadedPack::Append(PackFunctionRecord* r) {
  r->previous = last;
  r->next = nullptr;
  if (last) last->next = r;
  else first = r;
  last = r;
  ++function_count;
}

PackRegistry::~PackRegistry() {
  DestroyPacks();
  delete[] infos;
  delete[] messages;
  delete[] words;
  delete[] records;
}

// Takes ownership either way: the pack is linked or deleted, so callers must not use it
// afterwards. It is kept when its entry succeeded, its version was accepted and it registered at
// least one function.
bool PackRegistry::Accept(LoadedPack* pack, bool entry_ok) {
  if (!pack) return false;
  bool keep = entry_ok && pack->created && pack->function_count >= 1 &&
              static_cast<int64_t>(message_count) + pack->message_count <= INT32_MAX &&
              static_cast<int64_t>(function_count) + pack->function_count <= INT32_MAX;
  if (!keep) {
    delete pack;
    return false;
  }
  pack->previous = last;
  pack->next = nullptr;
  if (last) last->next = pack;
  else first = pack;
  last = pack;
  ++pack_count;
  function_count += pack->function_count;
  message_count += pack->message_count;
  return true;
}

// Goes from newest to oldest and moves last back before each delete. Function and message totals
// are not reduced, so the registry is not meant to take new packs after this.
void PackRegistry::DestroyPacks() {
  while (last) {
    LoadedPack* p = last;
    last = p->previous;
    if (infos)
      for (int32_t k = 0; k < p->function_count && p->info_start + k < function_count; ++k)
        infos[p->info_start + k] = EfiFunctionInfo{};
    delete p;
  }
  first = nullptr;
  pack_count = 0;
}

namespace {

// Several codes may share one engine type: real and complex matrices both become the matrix type.
// An unknown code is treated as any.
uint8_t EngineType(int32_t code) {
  switch (code) {
    case PackAny: return EfiArgAny;
    case PackComplexScalar: return EfiArgComplexScalar;
    case PackComplexMatrix: return EfiArgMatrix;
    case PackComplexVector: return EfiArgComplexVector;
    case PackRealScalar: return EfiArgRealScalar;
    case PackRealMatrix: return EfiArgMatrix;
    case PackRealVector: return EfiArgRealVector;
    case PackInteger: return EfiArgInteger;
    case PackInFile: return EfiArgInFile;
    case PackOutFile: return EfiArgOutFile;
    case PackFunction: return EfiArgFunction;
    default: return EfiArgAny;
  }
}

void FillInfo(EfiFunctionInfo* info, const PackFunctionRecord* r) {
  *info = EfiFunctionInfo{};
  info->name = r->name;
  info->kind = r->kind;
  info->uses_tolerance = r->uses_tolerance ? 1 : 0;
  info->uses_origin = r->uses_origin ? 1 : 0;
  // At most ten types are copied; without a type list the entries keep their initial value.
  uint32_t typed = std::min<uint32_t>(r->arg_count, 10);
  for (uint32_t k = 0; k < typed && r->arg_types; ++k) info->arg_types[k] = EngineType(r->arg_types[k]);
  // The engine does not count a leading output file.
  uint8_t count = r->arg_count;
  // With three arguments of which the first is an output file, the count told is 2, while the
  // first type entry still shows the file.
  if (count > 0 && info->arg_types[0] == EfiArgOutFile) --count;
  info->arg_count = count;
}

}  // namespace

bool PackRegistry::BuildTables(const char* const* builtin) {
  if (function_count <= 0) {
    DestroyPacks();
    return false;
  }
  infos = new (std::nothrow) EfiFunctionInfo[function_count]();
  records = new (std::nothrow) PackFunctionRecord*[function_count]();
  messages = new (std::nothrow) const char*[message_count]();
  words = new (std::nothrow) intptr_t[function_count]();
  if (!infos || !records || !messages || !words) {
    DestroyPacks();
    delete[] infos;
    delete[] records;
    delete[] messages;
    delete[] words;
    infos = nullptr;
    records = nullptr;
    messages = nullptr;
    words = nullptr;
    message_count = 0;
    return false;
  }
  for (int32_t k = 0; k < 23 && k < message_count; ++k) messages[k] = builtin[k];
  int32_t index = 0;
  for (LoadedPack* p = first; p; p = p->next) {
    for (int32_t k = 0; k < p->message_count; ++k) {
      int64_t at = static_cast<int64_t>(p->error_base) + k;
      if (at < 0 || at >= message_count) break;
      const char* text = p->messages ? p->messages[k] : nullptr;
      messages[at] = text ? text : "";  // the engine never meets a null text
    }
    p->info_start = index;
    for (PackFunctionRecord* r = p->first; r && index < function_count; r = r->next, ++index) {
      FillInfo(&infos[index], r);
      records[index] = r;
      words[index] = r->final_word;
    }
  }
  for (int32_t k = 0; k < message_count; ++k)
    if (!messages[k]) messages[k] = "";
  return true;
}

BridgeManager::~BridgeManager() {
  delete registry;
  registry = nullptr;
}

bool BridgeManager::ReadBuiltinMessages() {
  if (g.engine_version == 0.0f) return false;
  HRSRC res = FindResource(g.module, MAKEINTRESOURCE(3), MAKEINTRESOURCE(RT_RCDATA));
  // Any failure here stops the start-up, since the merged table needs these texts.
  if (!res) return false;
  HGLOBAL loaded = LoadResource(g.module, res);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  DWORD size = SizeofResource(g.module, res);
  if (!data) return false;
  // Each text must end inside the resource; a malformed one is refused.
  DWORD at = 0;
  for (int32_t k = 0; k < kBuiltinTexts; ++k) {
    const void* nul = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    if (!nul) return false;
    // Points straight into the resource without a copy, so the texts last as long as the module
    // stays loaded. For the bytes "ab", 0, "c", 0 the first text starts at 0 and the second at 3.
    builtin[k] = data + at;
    at = static_cast<DWORD>(static_cast<const char*>(nul) - data) + 1;
  }
  // These two places have no text in the resource; they bring the built-in total to 23.
  builtin[21] = "";
  builtin[22] = "";
  resource = data;
  return true;
}

std::string OwnFolder() {
  std::string path = ModuleFileName(g.module);
  size_t slash = path.rfind('/');
  // A module directly under the root also gives an empty folder, which ends the search.
  if (path.empty() || slash == std::string::npos) return "";
  return path.substr(0, slash);
}

namespace {

std::string OwnExtension() {
  std::string path = ModuleFileName(g.module);
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "/opt/app.d/bridge" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as a file.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

using PackEntry = int32_t (*)(HMODULE, const BridgeTable*);

// Loads one library of the folder search and asks it to register.
void LoadFromFolder(PackRegistry* reg, const std::string& path, const char* entry_name) {
  // The running message total becomes this pack's base, so packs must be loaded one after another,
  // each accepted before the next is made.
  auto* pack = new (std::nothrow) LoadedPack(reg->message_count);
  if (!pack) return;
  // Set before loading, so registration calls find the pack from the moment the library's code
  // first runs.
  g.current_pack = pack;
  pack->module = LoadLibrary(path.c_str());
  bool ok = false;
  if (pack->module) {
    auto entry = reinterpret_cast<PackEntry>(GetProcAddress(pack->module, entry_name));
    if (entry) ok = entry(pack->module, EnsureBridgeTable()) != 0;
  }
  g.current_pack = nullptr;
  // Failed loads come here too, as Accept is what deletes the pack.
  reg->Accept(pack, ok);
}

void SearchFolder(PackRegistry* reg) {
  std::string folder = OwnFolder();
  if (folder.empty()) return;
  std::string ext = OwnExtension();
  std::string user = folder + "/vornuser" + ext;
  // Goes first, so its functions get the lowest indices. It uses a different entry name from the
  // libraries in the efi folder.
  if (IsFile(user)) LoadFromFolder(reg, user, "LoadUserDLLs");
  std::string efi = folder + "/efi";
  std::vector<std::string> names;
  if (DIR* d = opendir(efi.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The name must be longer than the extension, so a file called just ".so" is skipped.
      if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
      if (IsFile(efi + "/" + name)) names.push_back(name);
    }
    closedir(d);
  }
  // Name order, so that every start gives each pack the same message base.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) LoadFromFolder(reg, efi + "/" + name, "LoadDLL");
}

void DestroyManager() {
  bool freeing = g.free_libraries;
  g.free_libraries = false;  // libraries of an earlier start-up stay loaded
  delete g.manager;
  g.manager = nullptr;
  g.free_libraries = freeing;
}

}  // namespace

void StartByInitDLL(EfiFunctionInfo** out_functions, int32_t* out_count, EfiMessageTable* out_messages,
                    int32_t* out_message_count) {
  DestroyManager();
  // On during the search, so that a refused library is unloaded again; it is turned off at the
  // end, so accepted ones stay loaded when the manager goes.
  g.free_libraries = true;
  // Cleared up front, so every failure below leaves the engine with an empty result.
  if (out_functions) *out_functions = nullptr;
  if (out_count) *out_count = 0;
  if (out_messages) *out_messages = nullptr;
  if (out_message_count) *out_message_count = 0;
  g.manager = new (std::nothrow) BridgeManager;
  if (g.manager && g.manager->ReadBuiltinMessages()) {
    auto* reg = new (std::nothrow) PackRegistry;
    if (reg) {
      g.manager->registry = reg;
      SearchFolder(reg);
      if (reg->BuildTables(g.manager->builtin) && reg->function_count > 0 && reg->infos) {
        if (out_functions) *out_functions = reg->infos;
        if (out_count) *out_count = reg->function_count;
        if (out_messages) *out_messages = reg->messages;
        if (out_message_count) *out_message_count = reg->message_count;
      } else {
        // The manager survives without a registry, and record lookups then give null.
        delete reg;
        g.manager->registry = nullptr;
      }
    }
  }
  g.free_libraries = false;
}

bool StartProlog(HMODULE user_module) {
  g.free_libraries = false;
  DestroyManager();
  g.manager = new (std::nothrow) BridgeManager;
  if (!g.manager) return false;
  if (!g.manager->ReadBuiltinMessages() || !(g.manager->registry = new (std::nothrow) PackRegistry)) {
    DestroyManager();
    return false;
  }
  BridgeManager& m = *g.manager;
  if (user_module) {
    m.user_prolog = reinterpret_cast<BridgeManager::UserProlog>(GetProcAddress(user_module, "LoadUserFunctionPackProlog"));
    m.user_load = reinterpret_cast<BridgeManager::UserLoad>(GetProcAddress(user_module, "LoadUserFunctionPack"));
    m.user_epilog = reinterpret_cast<BridgeManager::UserEpilog>(GetProcAddress(user_module, "LoadUserFunctionPackEpilog"));
    m.user_commit = reinterpret_cast<BridgeManager::UserLoad>(GetProcAddress(user_module, "CommitUserFunctionPack"));
  }
  // All four calls must be present. Otherwise the collector is 0, and later loads and commits of
  // user modules answer 0.
  if (m.user_prolog && m.user_load && m.user_epilog && m.user_commit)
    m.collector = m.user_prolog(user_module, EnsureBridgeTable());
  else
    m.collector = 0;
  return true;
}

bool RegisterEngineLoadedPack(HMODULE module) {
  if (!g.manager || !g.manager->registry) return false;
  g.free_libraries = false;
  PackRegistry* reg = g.manager->registry;
  auto* pack = new (std::nothrow) LoadedPack(reg->message_count);
  if (!pack) return false;
  g.current_pack = pack;
  pack->module = module;
  auto entry = module ? reinterpret_cast<PackEntry>(GetProcAddress(module, "LoadDLL")) : nullptr;
  bool ok = entry && entry(module, EnsureBridgeTable()) != 0;
  g.current_pack = nullptr;
  // Worked out before Accept, which may delete the pack.
  bool result = module && ok && pack->created;
  reg->Accept(pack, ok);
  return result;
}

bool FinishEpilog() {
  if (!g.manager || !g.manager->registry) return false;
  BridgeManager& m = *g.manager;
  PackRegistry* reg = m.registry;
  if (m.collector && m.user_epilog) {
    // One pack gathers whatever the user epilog registers. It is added last, so its functions and
    // messages follow those of the packs already accepted.
    auto* pack = new (std::nothrow) LoadedPack(reg->message_count);
    if (pack) {
      g.current_pack = pack;
      bool ok = m.user_epilog() != 0;
      g.current_pack = nullptr;
      reg->Accept(pack, ok);
    }
  }
  if (!reg->BuildTables(m.builtin)) {
    // BuildTables has already destroyed the packs, so the empty registry goes too and later
    // lookups find none.
    delete reg;
    m.registry = nullptr;
    return false;
  }
  return true;
}

}  // namespace vorn
