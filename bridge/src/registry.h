// The loaded packs, the tables handed to the engine, and both start-ups.
#pragma once
#include <cstdint>
#include <string>

#include "efi/efi.h"
#include "pack/pack.h"
#include "pack/user.h"

namespace vorn {

struct LoadedPack {
  PackFunctionRecord* first = nullptr;
  PackFunctionRecord* last = nullptr;
  int32_t function_count = 0;
  int32_t info_start = 0;  // first entry in the registry's tables
  HMODULE module = nullptr;
  bool created = false;
  // The count is followed by the table: records point at the count.
  int32_t message_count = 0;
  const char* const* messages = nullptr;
  int32_t error_base = 0;
  LoadedPack* previous = nullptr;
  LoadedPack* next = nullptr;

  explicit LoadedPack(int32_t base) : error_base(base) {}
  ~LoadedPack();
  LoadedPack(const LoadedPack&) = delete;
  LoadedPack& operator=(const LoadedPack&) = delete;

  bool Owns(const PackFunctionRecord* r) const;
  void Append(PackFunctionRecord* r);
};

void DestroyRecord(PackFunctionRecord* r);

struct PackRegistry {
  LoadedPack* last = nullptr;
  LoadedPack* first = nullptr;
  int32_t pack_count = 0;
  int32_t function_count = 0;
  int32_t message_count = 23;
  EfiFunctionInfo* infos = nullptr;
  const char** messages = nullptr;
  intptr_t* words = nullptr;  // final word of each function, pointer-sized
  PackFunctionRecord** records = nullptr;

  ~PackRegistry();
  // Keeps the pack when the acceptance rule holds, else destroys it.
  // `entry_ok`: the library loaded, had its entry and the entry returned
  // nonzero.
  bool Accept(LoadedPack* pack, bool entry_ok);
  void DestroyPacks();
  // Builds the tables; false (and every pack destroyed) when there is no
  // function or memory fails.
  bool BuildTables(const char* const* builtin);
};

struct BridgeManager {
  using UserProlog = UserPrologFn;
  using UserLoad = UserModuleFn;
  using UserEpilog = UserEpilogFn;
  UserProlog user_prolog = nullptr;
  UserLoad user_load = nullptr;
  UserEpilog user_epilog = nullptr;
  UserLoad user_commit = nullptr;
  int32_t collector = 0;  // nonzero while user functions are being collected
  PackRegistry* registry = nullptr;
  const char* builtin[23] = {};
  const void* resource = nullptr;

  ~BridgeManager();
  // Reads RCDATA 3 of the bridge; false when it is missing or malformed.
  bool ReadBuiltinMessages();
};

// Start-up by InitDLL.
void StartByInitDLL(EfiFunctionInfo** out_functions, int32_t* out_count, EfiMessageTable* out_messages,
                    int32_t* out_message_count);
// Engine-driven start-up.
bool StartProlog(HMODULE user_module);
bool RegisterEngineLoadedPack(HMODULE module);
bool FinishEpilog();

// Folder of the bridge's own file, "" when unknown.
std::string OwnFolder();

}  // namespace vorn
