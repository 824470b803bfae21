// The in-process COM runtime: activation through the registry, ProgIDs,
// task memory, and the helpers servers use to register their classes.
//
// CoCreateInstance finds HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32,
// loads the library named by its default value and asks its exported
// DllGetClassObject for the class factory. Libraries stay loaded until
// CoFreeUnusedLibraries finds that their DllCanUnloadNow answers S_OK, or
// CoUninitialize. Each module that links this runtime keeps its own list of
// loaded servers and its own registered class objects.
#pragma once
#include <string>
#include <string_view>
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Signatures of a server library's exports.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Counted per thread; S_FALSE when the thread had already initialised.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
// The last CoUninitialize of the process frees every library it loaded.
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID riid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out);
void CoFreeUnusedLibraries();
// Class objects a program offers itself; they are found before the registry.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* p, size_t size);
void CoTaskMemFree(void* p);

// "{...}" or a ProgID; CO_E_CLASSSTRING when it is neither.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
HRESULT IIDFromString(LPCOLESTR text, IID* out);
// CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* out);
// The class's ProgID in task memory; REGDB_E_CLASSNOTREG when it has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out);
// Writes the braced text and its NUL; returns the characters written with
// the NUL (39), 0 when `size` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out);
HRESULT StringFromIID(REFIID iid, LPOLESTR* out);

namespace parvane::com {

// UTF-8 and UTF-16 conversions (invalid sequences become U+FFFD).
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);
std::string Utf8(LPCOLESTR text);  // null gives ""

HRESULT ClsidFromProgId(std::string_view progid, CLSID* out);
HRESULT CreateByProgId(std::string_view progid, REFIID riid, void** out);

// The keys a server's DllRegisterServer writes for one class:
//   HKCR\CLSID\{clsid}                  = description
//   HKCR\CLSID\{clsid}\InprocServer32   = module's file, ThreadingModel
//   HKCR\CLSID\{clsid}\ProgID           = progid
//   HKCR\CLSID\{clsid}\VersionIndependentProgID (when given)
//   HKCR\<progid>                        = description, \CLSID = {clsid}
//   HKCR\<version independent progid>    = description, \CLSID, \CurVer
// SELFREG_E_CLASS when any write fails.
struct ClassRegistration {
  CLSID clsid;
  const char* description;
  const char* progid;                     // may be null
  const char* version_independent_progid; // may be null
  const char* threading_model;            // null: "Apartment"
};
HRESULT RegisterServerClass(HMODULE module, const ClassRegistration& reg);
// Removes those keys; keys that are already gone are no failure.
HRESULT UnregisterServerClass(const ClassRegistration& reg);

}  // namespace parvane::com
