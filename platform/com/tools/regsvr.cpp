// regsvr [-u] LIBRARY...: runs each library's DllRegisterServer (or
// DllUnregisterServer with -u) against the registry of $PARVANE_HOME.
// Exits 0 when every library succeeded; otherwise prints the failing
// library with its HRESULT and exits 1 (2 for a usage error).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/modules.h"
#include "platform/com/com.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: regsvr [-u] LIBRARY...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  std::vector<const char*> libs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
      unregister = true;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      Usage();
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return Usage();
    } else {
      libs.push_back(argv[i]);
    }
  }
  if (libs.empty()) return Usage();
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  CoInitialize(nullptr);
  int status = 0;
  for (const char* lib : libs) {
    // A bare name would be searched on the loader's path; regsvr means the
    // file, and the registry must name it by its full path.
    std::string path = lib;
    if (char* full = realpath(lib, nullptr)) {
      path = full;
      std::free(full);
    }
    HMODULE module = LoadLibrary(path.c_str());
    if (!module) {
      std::fprintf(stderr, "regsvr: %s: cannot load: %s (HRESULT 0x%08X)\n", lib,
                   LastLoadError().c_str(), static_cast<unsigned>(CO_E_DLLNOTFOUND));
      status = 1;
      continue;
    }
    auto fn = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(module, entry));
    if (!fn) {
      std::fprintf(stderr, "regsvr: %s: no %s export (HRESULT 0x%08X)\n", lib, entry,
                   static_cast<unsigned>(CO_E_ERRORINDLL));
      FreeLibrary(module);
      status = 1;
      continue;
    }
    HRESULT hr = fn();
    if (FAILED(hr)) {
      std::fprintf(stderr, "regsvr: %s: %s failed (HRESULT 0x%08X)\n", lib, entry,
                   static_cast<unsigned>(hr));
      status = 1;
    } else {
      std::printf("%s: %s succeeded\n", lib, entry);
    }
    FreeLibrary(module);
  }
  CoUninitialize();
  return status;
}
