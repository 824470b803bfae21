// Engine-driven start-up: the engine loads the libraries itself and hands
// them to the bridge one by one (how user function libraries reach it).
#include "hosts/engine/src/engine_impl.h"

#include "platform/base/modules.h"

namespace engine {

namespace {
using PrologFn = void (*)(HMODULE, HMODULE, const EfiCallbackTable*, int32_t*);
using HandFn = void (*)(HMODULE, int32_t, int32_t*);
using EpilogFn = void (*)(EfiFunctionInfo**, int32_t*, EfiMessageTable*, int32_t*, intptr_t**, void**, int32_t*);
}  // namespace

Library* Engine::LoadDriven(const std::string& bridge_path, const std::string& user_interface_path,
                            const std::vector<std::string>& packs, const std::vector<std::string>& user_libraries,
                            std::string* error) {
  auto fail = [&](std::string why) -> Library* {
    if (error) *error = std::move(why);
    return nullptr;
  };
  HMODULE module = LoadLibrary(bridge_path.c_str());
  if (!module) return fail("cannot load " + bridge_path + ": " + LastLoadError());
  // Started already: a second start-up would replace the tables the engine
  // holds.
  for (auto& lib : impl_->libraries)
    if (lib->module == module) {
      FreeLibrary(module);
      return lib.get();
    }
  auto version = reinterpret_cast<EfiVersionFn>(GetProcAddress(module, "efi_version"));
  auto prolog = reinterpret_cast<PrologFn>(GetProcAddress(module, "LoadFunctionPackProlog"));
  auto load = reinterpret_cast<HandFn>(GetProcAddress(module, "LoadFunctionPack"));
  auto commit = reinterpret_cast<HandFn>(GetProcAddress(module, "CommitFunctionPack"));
  auto epilog = reinterpret_cast<EpilogFn>(GetProcAddress(module, "LoadFunctionPackEpilog"));
  auto execute = reinterpret_cast<EfiExecuteFn>(GetProcAddress(module, "ExecuteEFI"));
  if (!version || !prolog || !load || !commit || !epilog || !execute) {
    FreeLibrary(module);
    return fail(bridge_path + " lacks the exports of engine-driven start-up");
  }
  auto lib = std::make_unique<Library>();
  lib->module = module;
  lib->path = bridge_path;
  lib->execute = execute;
  lib->get_parameters = reinterpret_cast<EfiGetTextFn>(GetProcAddress(module, "GetParameters"));
  lib->get_description = reinterpret_cast<EfiGetTextFn>(GetProcAddress(module, "GetDescription"));
  version(&lib->version, impl_->engine_version);

  auto keep = [&](const std::string& path) -> HMODULE {
    HMODULE m = LoadLibrary(path.c_str());
    if (!m) {
      impl_->Problem("cannot load " + path + ": " + LastLoadError());
      return nullptr;
    }
    lib->extra_modules.push_back(m);
    return m;
  };
  HMODULE user_interface = user_interface_path.empty() ? nullptr : keep(user_interface_path);
  int32_t ok = 0;
  prolog(module, user_interface, &kCallbacks, &ok);
  if (ok) {
    for (const auto& p : packs)
      if (HMODULE m = keep(p)) load(m, 0, &ok);
    // A user library registers while it loads; the bridge then takes it.
    for (const auto& p : user_libraries) {
      HMODULE m = keep(p);
      if (!m) continue;
      load(m, 1, &ok);
      commit(m, 1, &ok);
    }
  }
  EfiFunctionInfo* infos = nullptr;
  int32_t count = 0, message_count = 0;
  EfiMessageTable messages = nullptr;
  intptr_t* words = nullptr;
  void* translation = nullptr;
  epilog(&infos, &count, &messages, &message_count, &words, &translation, &ok);
  constexpr int32_t kSane = 1 << 20;
  if (!ok || count < 0 || count > kSane || (count > 0 && !infos)) count = 0;
  if (!ok || message_count < 0 || message_count > kSane || (message_count > 0 && !messages)) message_count = 0;
  lib->functions.assign(infos, infos + count);
  // Each function's final word is its units formula: a text, or null.
  lib->units_formulas.resize(static_cast<size_t>(count));
  for (int32_t i = 0; words && i < count; ++i)
    if (words[i]) lib->units_formulas[i] = reinterpret_cast<const char*>(words[i]);
  for (int32_t i = 0; i < message_count; ++i) lib->messages.emplace_back(messages[i] ? messages[i] : "");
  impl_->libraries.push_back(std::move(lib));
  return impl_->libraries.back().get();
}

}  // namespace engine
