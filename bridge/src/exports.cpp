// The engine-facing exports: the external-function protocol and the
// engine-driven loading calls.
#include "bridge/src/call.h"
#include "bridge/src/globals.h"
#include "bridge/src/memory.h"
#include "bridge/src/registry.h"

namespace vorn {
namespace {

// Null until a start-up has made a manager, and also after a failed table build, which drops the
// registry but keeps the manager.
PackRegistry* Registry() { return g.manager ? g.manager->registry : nullptr; }

// The index is a position in the merged function list, counted from 0. With 5 functions, 4 gives
// the last record, while -1 and 5 give null. The records array is made by BuildTables, so a lookup
// between prolog and epilog gives null too.
const PackFunctionRecord* RecordAt(int32_t index) {
  PackRegistry* r = Registry();
  if (index < 0 || !r || !r->records || index >= r->function_count) return nullptr;
  return r->records[index];
}

// Process detach: the manager with its registry, packs, records and tables
// goes (libraries stay loaded), the temporary memory goes back to the
// engine (the engine ignores blocks when it is gone) and the context stack
// is emptied.
struct Detach {
  ~Detach() {
    // Must be off before the delete, because each pack's destructor reads it to decide whether to
    // call FreeLibrary.
    g.free_libraries = false;
    delete g.manager;
    g.manager = nullptr;
    g_temp.ReleaseAll();
    g_contexts.Reset();
  }
} g_detach;

}  // namespace
}  // namespace vorn

using vorn::g;

PARVANE_EXPORT void efi_version(float* out_version, float engine_version) {
  // Has to arrive before InitDLL or the prolog: neither makes a registry while the version is 0,
  // and each pack's stated version is checked against it.
  g.engine_version = engine_version;
  if (out_version) *out_version = engine_version;
}

PARVANE_EXPORT void InitDLL(EfiFunctionInfo** out_functions, int32_t* out_count, const EfiCallbackTable* callbacks,
                            EfiMessageTable* out_messages, int32_t* out_message_count, void* own_module) {
  g.callbacks = callbacks;
  g.module = own_module;
  if (g.engine_version == 0.0f || !callbacks) {
    // Nothing is searched: no registry.
    if (out_functions) *out_functions = nullptr;
    if (out_count) *out_count = 0;
    if (out_messages) *out_messages = nullptr;
    if (out_message_count) *out_message_count = 0;
    return;
  }
  vorn::StartByInitDLL(out_functions, out_count, out_messages, out_message_count);
}

PARVANE_EXPORT void GetParameters(int32_t index, const char** out_text) {
  const PackFunctionRecord* r = vorn::RecordAt(index);
  // Hands out the pointer held in the record, not a copy; a bad index yields null instead of
  // leaving the output unset.
  if (out_text) *out_text = r ? r->parameters : nullptr;
}

PARVANE_EXPORT void GetDescription(int32_t index, const char** out_text) {
  const PackFunctionRecord* r = vorn::RecordAt(index);
  if (out_text) *out_text = r ? r->description : nullptr;
}

PARVANE_EXPORT void GetTranslationTable(void** out_table) {
  if (out_table) *out_table = nullptr;
}

PARVANE_EXPORT void ExecuteEFI(void* call_context, void* argument_context, int32_t index, int32_t) {
  const PackFunctionRecord* r = vorn::RecordAt(index);
  if (!r || !g.callbacks) return;
  vorn::ExecuteCall(call_context, argument_context, r);
}

PARVANE_EXPORT void LoadFunctionPackProlog(HMODULE own_module, HMODULE user_module, const EfiCallbackTable* callbacks,
                                           int32_t* ok) {
  g.free_libraries = false;
  g.callbacks = callbacks;
  // The module handle is stored before StartProlog runs, since the built-in messages are read from
  // that module's resources.
  g.module = own_module;
  bool done = callbacks && vorn::StartProlog(user_module);
  if (ok) *ok = done ? 1 : 0;
}

namespace {
void LoadOrCommit(HMODULE module, int32_t is_user, int32_t* ok, bool commit) {
  int32_t result = 0;
  if (g.manager) {
    if (is_user) {
      auto* m = g.manager;
      auto fn = commit ? m->user_commit : m->user_load;
      // Without a collector from the user prolog, a user module is answered with 0 and no user
      // code runs. The commit flag matters on this branch alone.
      result = (m->collector && fn) ? (fn(module) ? 1 : 0) : 0;
    } else {
      result = vorn::RegisterEngineLoadedPack(module) ? 1 : 0;
    }
  }
  if (ok) *ok = result;
}
}  // namespace

PARVANE_EXPORT void LoadFunctionPack(HMODULE module, int32_t is_user, int32_t* ok) {
  LoadOrCommit(module, is_user, ok, false);
}

PARVANE_EXPORT void CommitFunctionPack(HMODULE module, int32_t is_user, int32_t* ok) {
  LoadOrCommit(module, is_user, ok, true);
}

PARVANE_EXPORT void LoadFunctionPackEpilog(EfiFunctionInfo** out_functions, int32_t* out_count,
                                           EfiMessageTable* out_messages, int32_t* out_message_count,
                                           intptr_t** out_words, void** out_translation, int32_t* ok) {
  if (!g.manager) {
    if (ok) *ok = 0;
    return;
  }
  bool done = vorn::FinishEpilog();
  vorn::PackRegistry* r = g.manager->registry;
  if (out_functions) *out_functions = done ? r->infos : nullptr;
  if (out_count) *out_count = done ? r->function_count : 0;
  if (out_messages) *out_messages = done ? r->messages : nullptr;
  if (out_message_count) *out_message_count = done ? r->message_count : 0;
  if (out_words) *out_words = r ? r->words : nullptr;
  if (out_translation) *out_translation = nullptr;
  if (ok) *ok = done ? 1 : 0;
}
