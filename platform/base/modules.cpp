#include "platform/base/modules.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// A plain buffer: a thread_local with a destructor would keep the library
// loaded until the thread ends, so FreeLibrary could not unload it.
thread_local char g_last_error[512];

void SetLastLoadError(const std::string& text) {
  size_t n = text.size() < sizeof g_last_error - 1 ? text.size() : sizeof g_last_error - 1;
  std::memcpy(g_last_error, text.data(), n);
  g_last_error[n] = 0;
}

// A handle from dlopen for the module at this load base, with one extra
// reference that the caller must drop; null when the base is not a module.
void* OpenByBase(HMODULE module) {
  if (!module) return dlopen(nullptr, RTLD_NOW);  // the main program
  Dl_info info{};
  if (!dladdr(module, &info) || info.dli_fbase != module) return nullptr;
  void* self = dlopen(nullptr, RTLD_NOW);
  if (self) {
    link_map* map = nullptr;
    if (dlinfo(self, RTLD_DI_LINKMAP, &map) == 0 && map) {
      Dl_info mine{};
      if (dladdr(reinterpret_cast<void*>(map->l_ld), &mine) && mine.dli_fbase == module) return self;
    }
    dlclose(self);
  }
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace

HMODULE LoadLibrary(const char* path) {
  if (!path || !*path) {
    SetLastLoadError("no file name");
    return nullptr;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    std::string why = e ? e : "unknown error";
    // The loader's text usually names the file already.
    SetLastLoadError(why.find(path) != std::string::npos ? why : std::string("cannot load ") + path + ": " + why);
    return nullptr;
  }
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    dlclose(handle);
    SetLastLoadError(std::string("cannot load ") + path + ": no link map");
    return nullptr;
  }
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(map->l_ld), &info)) {
    dlclose(handle);
    SetLastLoadError(std::string("cannot load ") + path + ": no module base");
    return nullptr;
  }
  return info.dli_fbase;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (!name) return nullptr;
  void* handle = OpenByBase(module);
  if (!handle) return nullptr;
  dlerror();
  void* sym = dlsym(handle, name);
  dlclose(handle);
  // dlsym also searches the module's dependencies (the platform libraries
  // among them); only the module's own exports count, as on the platform.
  if (sym && module) {
    Dl_info info{};
    if (!dladdr(sym, &info) || info.dli_fbase != module) return nullptr;
  }
  return sym;
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;  // the main program is never freed
  void* handle = OpenByBase(module);
  if (!handle) return FALSE;
  dlclose(handle);                      // the reference OpenByBase took
  return dlclose(handle) == 0 ? TRUE : FALSE;  // the caller's load
}

std::string ModuleFileName(HMODULE module) {
  if (!module) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
  }
  Dl_info info{};
  if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname) return {};
  std::string name = info.dli_fname;
  if (name.empty() || name[0] != '/') {
    // The main program is reported by its invocation name.
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return name;
  }
  char resolved[4096];
  if (realpath(name.c_str(), resolved)) return resolved;
  return name;
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string name = ModuleFileName(module);
  if (name.empty() || name.size() + 1 > size) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}

std::string LastLoadError() { return g_last_error; }
