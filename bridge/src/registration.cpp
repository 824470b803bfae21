// The registration calls packs make while their entry runs, and the table
// of services that reaches them.
#include <cmath>
#include <new>

#include "bridge/src/globals.h"
#include "bridge/src/registry.h"
#include "bridge/src/services.h"

namespace vorn {

// The version starts at 0, so packs are refused until the engine has told its own.
Globals g;

namespace {

// Version rule: the engine version must be known; a pack stating a negative
// version needs a negative engine version; the engine's magnitude must reach
// the pack's.
bool VersionAccepted(double e, double v) {
  // NaN is tested explicitly because the comparisons below are false for it and would let it
  // through.
  if (e == 0.0 || std::isnan(e) || std::isnan(v)) return false;
  // Truncation means that a pack version between -1 and 0 does not count as negative.
  if (std::trunc(v) < 0.0 && std::trunc(e) > 0.0) return false;
  // The small allowance absorbs rounding when the two are equal. Engine 14 with pack 14 gives
  // 0.000001 and passes; pack 15 gives -0.999999 and is refused.
  if (std::fabs(e) - std::fabs(v) + 0.000001 < 0.0) return false;
  return true;
}

PackFunctionRecord* NewRecord(const char* name, const char* foreign_name, int32_t kind, int32_t reserved,
                              const char* parameters, const char* description, PackEntryPoint entry,
                              int32_t result_type, uint8_t arg_count, const int32_t* arg_types,
                              uint8_t uses_tolerance, uint8_t uses_origin, const char* default_extension,
                              int32_t output_value_type, intptr_t final_word, int32_t message_offset) {
  LoadedPack* pack = g.current_pack;
  if (!pack) return nullptr;
  auto* r = new (std::nothrow) PackFunctionRecord{};
  if (!r) return nullptr;
  r->arg_count = arg_count;
  r->arg_types = arg_types;
  r->result_type = result_type;
  r->parameters = parameters;
  r->description = description;
  r->entry = entry;
  r->error_base = pack->error_base + message_offset;
  r->pack_message_count = &pack->message_count;
  r->default_extension = default_extension ? default_extension : "";
  r->output_value_type = output_value_type;
  r->prototypes = nullptr;
  r->name = name;
  r->foreign_name = foreign_name;
  r->kind = kind;
  r->reserved = reserved;
  r->uses_tolerance = uses_tolerance ? 1 : 0;
  r->uses_origin = uses_origin ? 1 : 0;
  r->final_word = final_word;
  pack->Append(r);
  return r;
}

}  // namespace

// A pack that skips this call, or is refused by it, is dropped by Accept even when its functions
// were registered, because created stays false.
int32_t RegCreatePack(HMODULE, float version) {
  if (!g.current_pack) return 0;
  if (!VersionAccepted(g.engine_version, version)) return 0;
  g.current_pack->created = true;
  return 1;
}

int32_t RegMessageTable(HMODULE, int32_t count, const char* const* texts) {
  if (!g.current_pack) return 0;
  // A negative count, or a count without texts, would make the merged
  // table read what the pack never gave.
  if (count < 0 || (count > 0 && !texts)) return 0;
  // A second call replaces the first table. The count also decides where the next pack's messages
  // begin, so it has to be final when the entry returns. The texts are read later, in BuildTables,
  // and their pointers go into the merged table without copying.
  g.current_pack->message_count = count;
  g.current_pack->messages = texts;
  return 1;
}

PackFunctionRecord* RegFunction16(HMODULE, const char* name, const char* foreign_name, int32_t kind, int32_t reserved,
                                  const char* parameters, const char* description, PackEntryPoint entry,
                                  int32_t result_type, uint8_t arg_count, const int32_t* arg_types,
                                  uint8_t uses_tolerance, uint8_t uses_origin, const char* default_extension,
                                  int32_t output_value_type, intptr_t final_word) {
  return NewRecord(name, foreign_name, kind, reserved, parameters, description, entry, result_type, arg_count,
                   arg_types, uses_tolerance, uses_origin, default_extension, output_value_type, final_word, 0);
}

// The short form: the one name serves as foreign name too, and the reserved value, extension,
// output value type and final word take fixed defaults.
PackFunctionRecord* RegFunctionEx(HMODULE, const char* name, int32_t kind, const char* parameters,
                                  const char* description, PackEntryPoint entry, int32_t result_type,
                                  uint8_t arg_count, const int32_t* arg_types, uint8_t uses_tolerance,
                                  uint8_t uses_origin) {
  return NewRecord(name, name, kind, 0, parameters, description, entry, result_type, arg_count, arg_types,
                   uses_tolerance, uses_origin, "", 0, 0, 0);
}

PackFunctionRecord* RegFunction13(HMODULE, const char* name, const char* foreign_name, int32_t kind, int32_t reserved,
                                  const char* parameters, const char* description, PackEntryPoint entry,
                                  int32_t result_type, uint8_t arg_count, const int32_t* arg_types,
                                  uint8_t uses_tolerance, uint8_t uses_origin) {
  return NewRecord(name, foreign_name, kind, reserved, parameters, description, entry, result_type, arg_count,
                   arg_types, uses_tolerance, uses_origin, "", 0, 0, 0);
}

// The one form that takes a message offset, which lets functions gathered in a single pack each
// start at their own place in that pack's message table.
PackFunctionRecord* RegUserFunction(HMODULE, const char* name, const char* foreign_name, int32_t kind,
                                    int32_t reserved, const char* parameters, const char* description,
                                    PackEntryPoint entry, int32_t result_type, uint8_t arg_count,
                                    const int32_t* arg_types, uint8_t uses_tolerance, uint8_t uses_origin,
                                    int32_t message_offset) {
  return NewRecord(name, foreign_name, kind, reserved, parameters, description, entry, result_type, arg_count,
                   arg_types, uses_tolerance, uses_origin, "", 0, 0, message_offset);
}

// Describes the function expected at one argument position. The record must already be registered
// by the same pack, so this call comes after the one that made it and before the entry returns.
// Returns 0 and changes no existing prototype on failure.
int32_t RegArgumentFunction(HMODULE, PackFunctionRecord* record, int32_t arg_index, int32_t result_type,
                            uint8_t arg_count, const int32_t* arg_types) {
  LoadedPack* pack = g.current_pack;
  // Ownership is checked by comparing addresses along the pack's list, so a pointer from another
  // pack is refused without being read.
  if (!pack || !record || !pack->Owns(record)) return 0;
  // Positions count from 0: with 3 arguments, 0 to 2 are accepted and 3 is refused.
  if (arg_index < 0 || arg_index >= record->arg_count || !record->arg_types) return 0;
  if (record->arg_types[arg_index] != PackFunction) return 0;
  if (!record->prototypes) {
    // One slot per argument, all null at first. Positions that are not functions stay null, and
    // DestroyRecord relies on that when it deletes every slot.
    record->prototypes = new (std::nothrow) PackPrototype*[record->arg_count]();
    if (!record->prototypes) return 0;
  }
  // Made before the old prototype is deleted, so running out of memory leaves the old one in
  // place.
  auto* proto = new (std::nothrow) PackPrototype{arg_count, arg_types, result_type};
  if (!proto) return 0;
  delete record->prototypes[arg_index];  // a later prototype replaces an earlier one
  record->prototypes[arg_index] = proto;
  return 1;
}

const BridgeTable* EnsureBridgeTable() {
  // The initializer is positional: an entry must stand at its field's place in BridgeTable, or
  // packs would call the wrong service. Being static, the table keeps one address for the whole
  // process, so libraries may hold on to it.
  static const BridgeTable table = {
      &RegCreatePack,
      &RegMessageTable,
      &RegFunctionEx,
      &RegFunction16,
      &RegUserFunction,
      &RegArgumentFunction,
      &SvcIsUserInterrupted,
      &SvcAllocate,
      &SvcFree,
      &SvcEvaluatePrealloc,
      &SvcEvaluate,
      &SvcShapeMinus,
      &SvcShapePlus,
      &SvcUniformRandom,
      &SvcComplexMatrixToScalar,
      &SvcScalarToComplexMatrix,
      &SvcSlot46,
      &SvcContext44,
      &SvcContext45,
  };
  return &table;
}

}  // namespace vorn

// The registration calls, exported by name.
PARVANE_EXPORT int32_t CreateVORNFunctionPack(HMODULE module, float version) {
  // The exported calls forward to the same functions the table lists, so a pack may register by
  // name or through the table and the same current pack receives it.
  return vorn::RegCreatePack(module, version);
}
PARVANE_EXPORT int32_t CreateVORNErrorMessageTable(HMODULE module, int32_t count, const char* const* texts) {
  return vorn::RegMessageTable(module, count, texts);
}
PARVANE_EXPORT PackFunctionRecord* CreateVORNFunctionEx(HMODULE module, const char* name, int32_t kind,
                                                        const char* parameters, const char* description,
                                                        PackEntryPoint entry, int32_t result_type, uint8_t arg_count,
                                                        const int32_t* arg_types, uint8_t uses_tolerance,
                                                        uint8_t uses_origin) {
  return vorn::RegFunctionEx(module, name, kind, parameters, description, entry, result_type, arg_count, arg_types,
                             uses_tolerance, uses_origin);
}
PARVANE_EXPORT PackFunctionRecord* CreateVORNFunctionWithForeignNameEx(
    HMODULE module, const char* name, const char* foreign_name, int32_t kind, int32_t reserved,
    const char* parameters, const char* description, PackEntryPoint entry, int32_t result_type, uint8_t arg_count,
    const int32_t* arg_types, uint8_t uses_tolerance, uint8_t uses_origin) {
  // Same values as the table's fuller form, except that extension, output value type and final
  // word are left at their defaults.
  return vorn::RegFunction13(module, name, foreign_name, kind, reserved, parameters, description, entry, result_type,
                             arg_count, arg_types, uses_tolerance, uses_origin);
}
PARVANE_EXPORT PackFunctionRecord* CreateVORNUserFuncEx(HMODULE module, const char* name, const char* foreign_name,
                                                        int32_t kind, int32_t reserved, const char* parameters,
                                                        const char* description, PackEntryPoint entry,
                                                        int32_t result_type, uint8_t arg_count,
                                                        const int32_t* arg_types, uint8_t uses_tolerance,
                                                        uint8_t uses_origin, int32_t message_offset) {
  // The message offset counts from the current pack's base, not from the start of the merged
  // table.
  return vorn::RegUserFunction(module, name, foreign_name, kind, reserved, parameters, description, entry,
                               result_type, arg_count, arg_types, uses_tolerance, uses_origin, message_offset);
}
PARVANE_EXPORT int32_t CreateVORNArgumentFunctionEx(HMODULE module, PackFunctionRecord* record, int32_t arg_index,
                                                    int32_t result_type, uint8_t arg_count,
                                                    const int32_t* arg_types) {
  return vorn::RegArgumentFunction(module, record, arg_index, result_type, arg_count, arg_types);
}
