/*
 * Turns class identifiers and ProgIDs into live objects and writes the registry keys this relies
 * on. ClsidFromProgId resolves a ProgID to a CLSID, CoCreateInstance gets a factory for it from
 * CoGetClassObject, and that looks at factories registered in the process before it loads a
 * library. Loaded libraries, registered factories and the initialisation count share one State
 * behind one mutex. RegisterServerClass writes the keys that these lookups read, and
 * UnregisterServerClass removes them. Text is UTF-8 inside and is converted where a function takes
 * or returns UTF-16.
 */
#include "platform/com/com.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/modules.h"
#include "platform/base/registry.h"

// ---- GUID text ----------------------------------------------------------

namespace parvane::com {

std::string GuidToString(const GUID& g) {
  // The text is 38 characters and a NUL, 39 bytes, so it always fits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// The length test comes first because the fixed offsets below are read without further checks: two
// braces, 32 digits and four dashes make 38.
std::optional<GUID> GuidFromString(std::string_view t) {
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return std::nullopt;
  // Reads `digits` hex digits from `at` and sets *v only when they are all valid: "C0" gives 12 *
  // 16 + 0 = 192.
  auto hex = [&](size_t at, size_t digits, uint64_t* v) {
    uint64_t r = 0;
    for (size_t i = 0; i < digits; ++i) {
      char c = t[at + i];
      int d = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      r = r * 16 + static_cast<uint64_t>(d);
    }
    *v = r;
    return true;
  };
  if (t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-') return std::nullopt;
  GUID g{};
  uint64_t v = 0;
  if (!hex(1, 8, &v)) return std::nullopt;
  g.Data1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, &v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, &v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  // Offset 24 is the last dash, so the pairs jump from 22 to 25.
  const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(at[i], 2, &v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

// ---- UTF conversions ----------------------------------------------------

std::u16string Utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6) {
      n = 2;
    } else if ((c >> 4) == 14) {
      n = 3;
    } else if ((c >> 3) == 30) {
      n = 4;
    }
    if (n > 1) {
      if (i + n > s.size()) {
        n = 1;
      } else {
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for n of 2, 3 or 4. E2 82 AC
        // starts as 2, grows to 0x82 and ends as 0x20AC.
        cp = c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
          unsigned char d = static_cast<unsigned char>(s[i + k]);
          if ((d >> 6) != 2) {
            cp = 0xFFFD;
            // Only the bytes before the offending one are consumed, so that one is decoded again
            // as a new start: E2 41 42 gives U+FFFD, A, B.
            n = k;
            break;
          }
          cp = (cp << 6) | (d & 0x3F);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      }
    }
    i += n;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose top bits 0x3D and low bits 0x200 make the pair D83D DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A high surrogate counts only with a low one right after it, and the bounds test must precede
    // the read of s[i + 1]. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8(LPCOLESTR text) {
  if (!text) return {};
  return Utf8(std::u16string_view(text));
}

}  // namespace parvane::com

using parvane::com::GuidFromString;
using parvane::com::GuidToString;

// ---- task memory ----------------------------------------------------------

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
// A size of 0 is raised to 1, as realloc with 0 may free the block. Null thus means failure, and
// the old block is then still the caller's.
void* CoTaskMemRealloc(void* p, size_t size) { return std::realloc(p, size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

namespace {

// Copies the text as NUL-terminated UTF-16 into task memory, which the receiver frees with
// CoTaskMemFree. Null means the allocation failed; an empty text still yields a block with just
// the NUL.
LPOLESTR TaskString(std::string_view utf8) {
  std::u16string w = parvane::com::Utf16(utf8);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::copy(w.begin(), w.end(), out);
  out[w.size()] = 0;
  return out;
}

// ---- activation state of the process ---------------------------------------

struct LoadedServer {
  HMODULE module;
  // Null when the library does not export DllCanUnloadNow; CoFreeUnusedLibraries then leaves it
  // loaded.
  DllCanUnloadNowFn can_unload;
};

struct ClassObject {
  CLSID clsid;
  // Holds one reference, taken by CoRegisterClassObject and given back by CoRevokeClassObject.
  IUnknown* factory;
};

// The mutex guards the other fields and is not recursive: a thread that holds it and enters
// another function here that locks it would deadlock.
struct State {
  std::mutex mutex;
  std::map<std::string, LoadedServer> servers;  // by library path
  std::map<DWORD, ClassObject> class_objects;
  DWORD next_cookie = 1;
  int inits = 0;
};

State& S() {
  static State s;  // one for the process, destroyed at its exit
  return s;
}

// Decides between S_OK and S_FALSE for the calling thread, whereas State::inits, summed over the
// threads, decides when the libraries go.
thread_local int t_inits = 0;

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// Both arguments are ignored, so the apartment flag changes nothing. A second call on a thread
// returns S_FALSE but still counts and needs its own CoUninitialize.
HRESULT CoInitializeEx(void*, DWORD) {
  std::lock_guard<std::mutex> g(S().mutex);
  ++S().inits;
  return t_inits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  std::map<std::string, LoadedServer> drop;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    if (t_inits > 0) --t_inits;
    // The list is taken under the lock and its libraries are freed after it. Here can_unload is
    // not asked, so pointers into these libraries must be released before the last CoUninitialize.
    if (S().inits > 0 && --S().inits == 0) drop.swap(S().servers);
  }
  for (auto& [path, server] : drop) FreeLibrary(server.module);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  factory->AddRef();
  std::lock_guard<std::mutex> g(S().mutex);
  *cookie = S().next_cookie++;
  S().class_objects[*cookie] = ClassObject{clsid, factory};
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* factory = nullptr;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    auto it = S().class_objects.find(cookie);
    if (it == S().class_objects.end()) return E_INVALIDARG;
    factory = it->second.factory;
    S().class_objects.erase(it);
  }
  // Released after the lock is gone, because the last Release can run a destructor that calls back
  // into these functions.
  factory->Release();
  return S_OK;
}

// A factory registered in the process wins whatever the context says, and if its QueryInterface
// fails the registry is not tried. Among several for one class the lowest cookie is used, as the
// map is ordered by it.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  {
    IUnknown* local = nullptr;
    {
      std::lock_guard<std::mutex> g(S().mutex);
      for (auto& [cookie, obj] : S().class_objects)
        if (obj.clsid == clsid) {
          local = obj.factory;
          // This reference keeps the factory alive once the lock is dropped, even if another
          // thread revokes it before QueryInterface.
          local->AddRef();
          break;
        }
    }
    if (local) {
      HRESULT hr = local->QueryInterface(riid, out);
      local->Release();
      return hr;
    }
  }
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
  auto path = parvane::RegGetString(HKEY_CLASSES_ROOT, key);
  if (!path) return REGDB_E_CLASSNOTREG;
  if (path->empty()) return CO_E_DLLNOTFOUND;
  DllGetClassObjectFn get = nullptr;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    auto it = S().servers.find(*path);
    HMODULE module = nullptr;
    if (it != S().servers.end()) {
      module = it->second.module;
    } else {
      module = LoadLibrary(path->c_str());
      if (!module) return CO_E_DLLNOTFOUND;
      // Checked before the entry is stored, so a library without this export is unloaded again and
      // never cached.
      if (!GetProcAddress(module, "DllGetClassObject")) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
      }
      auto can = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"));
      S().servers[*path] = LoadedServer{module, can};
    }
    get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
  }
  if (!get) return CO_E_ERRORINDLL;
  // Called without the lock, since the server's code may itself activate other classes.
  return get(clsid, riid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, out);
  // The reference is dropped whether or not CreateInstance succeeded.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  std::vector<HMODULE> drop;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    for (auto it = S().servers.begin(); it != S().servers.end();) {
      // Only S_OK frees a library. Its entry is erased under the lock, so a later activation loads
      // the file again instead of using a stale handle.
      if (it->second.can_unload && it->second.can_unload() == S_OK) {
        drop.push_back(it->second.module);
        it = S().servers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HMODULE m : drop) FreeLibrary(m);
}

// ---- identifiers and ProgIDs ------------------------------------------------

HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* out) {
  if (!progid || !out) return E_INVALIDARG;
  return parvane::com::ClsidFromProgId(parvane::com::Utf8(progid), out);
}

// Tries the braced form first, then takes text that does not start with a brace as a ProgID.
// Malformed braced text and empty text are not looked up and give GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!text || !out) return E_INVALIDARG;
  std::string t = parvane::com::Utf8(text);
  if (auto g = GuidFromString(t)) {
    *out = *g;
    return S_OK;
  }
  if (!t.empty() && t[0] != '{') return parvane::com::ClsidFromProgId(t, out);
  *out = GUID_NULL;
  return CO_E_CLASSSTRING;
}

// Unlike CLSIDFromString this has no ProgID step, and *out is left untouched on failure.
HRESULT IIDFromString(LPCOLESTR text, IID* out) {
  if (!text || !out) return E_INVALIDARG;
  if (auto g = GuidFromString(parvane::com::Utf8(text))) {
    *out = *g;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto progid = parvane::RegGetString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\ProgID");
  if (!progid) return REGDB_E_CLASSNOTREG;
  *out = TaskString(*progid);
  return *out ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
  // The size counts characters, not bytes: 38 for the text and one for the NUL.
  if (!buffer || size < 39) return 0;
  std::string t = GuidToString(guid);
  for (size_t i = 0; i < t.size(); ++i) buffer[i] = static_cast<OLECHAR>(t[i]);
  buffer[t.size()] = 0;
  return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = TaskString(GuidToString(clsid));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* out) { return StringFromCLSID(iid, out); }

namespace parvane::com {

HRESULT ClsidFromProgId(std::string_view progid, CLSID* out) {
  if (!out) return E_INVALIDARG;
  *out = GUID_NULL;
  // A backslash would make the name reach into a deeper key, so it is refused before the registry
  // is read.
  if (progid.empty() || progid.size() > kRegMaxKeyName || progid.find('\\') != std::string_view::npos)
    return CO_E_CLASSSTRING;
  auto text = RegGetString(HKEY_CLASSES_ROOT, std::string(progid) + "\\CLSID");
  if (!text) return CO_E_CLASSSTRING;
  auto g = GuidFromString(*text);
  if (!g) return CO_E_CLASSSTRING;
  *out = *g;
  return S_OK;
}

HRESULT CreateByProgId(std::string_view progid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLSID clsid{};
  HRESULT hr = ClsidFromProgId(progid, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, out);
}

// Writing stops at the first failure and the keys written before it stay; UnregisterServerClass
// can remove them, as it accepts missing keys.
HRESULT RegisterServerClass(HMODULE module, const ClassRegistration& reg) {
  std::string path = ModuleFileName(module);
  if (path.empty() || !reg.description) return SELFREG_E_CLASS;
  // The registry must name the file wherever the reader's working folder is.
  if (path[0] != '/') {
    char* full = realpath(path.c_str(), nullptr);
    if (!full) return SELFREG_E_CLASS;
    path = full;
    std::free(full);
  }
  std::string clsid = GuidToString(reg.clsid);
  std::string base = "CLSID\\" + clsid;
  bool ok = RegPutString(HKEY_CLASSES_ROOT, base, "", reg.description) == ERROR_SUCCESS &&
            RegPutString(HKEY_CLASSES_ROOT, base + "\\InprocServer32", "", path) == ERROR_SUCCESS &&
            RegPutString(HKEY_CLASSES_ROOT, base + "\\InprocServer32", "ThreadingModel",
                         reg.threading_model ? reg.threading_model : "Apartment") == ERROR_SUCCESS;
  if (ok && reg.progid) {
    ok = RegPutString(HKEY_CLASSES_ROOT, base + "\\ProgID", "", reg.progid) == ERROR_SUCCESS &&
         RegPutString(HKEY_CLASSES_ROOT, reg.progid, "", reg.description) == ERROR_SUCCESS &&
         RegPutString(HKEY_CLASSES_ROOT, std::string(reg.progid) + "\\CLSID", "", clsid) == ERROR_SUCCESS;
  }
  // This name leads to the CLSID directly; CurVer is added only when there is a ProgID for it to
  // name.
  if (ok && reg.version_independent_progid) {
    std::string vi = reg.version_independent_progid;
    ok = RegPutString(HKEY_CLASSES_ROOT, base + "\\VersionIndependentProgID", "", vi) == ERROR_SUCCESS &&
         RegPutString(HKEY_CLASSES_ROOT, vi, "", reg.description) == ERROR_SUCCESS &&
         RegPutString(HKEY_CLASSES_ROOT, vi + "\\CLSID", "", clsid) == ERROR_SUCCESS &&
         (!reg.progid ||
          RegPutString(HKEY_CLASSES_ROOT, vi + "\\CurVer", "", reg.progid) == ERROR_SUCCESS);
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServerClass(const ClassRegistration& reg) {
  auto gone = [](LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND; };
  bool ok = gone(RegDeleteTree(HKEY_CLASSES_ROOT, ("CLSID\\" + GuidToString(reg.clsid)).c_str()));
  // The deletion stands left of && so that it runs even after an earlier one failed, while ok
  // keeps that failure.
  if (reg.progid) ok = gone(RegDeleteTree(HKEY_CLASSES_ROOT, reg.progid)) && ok;
  if (reg.version_independent_progid)
    ok = gone(RegDeleteTree(HKEY_CLASSES_ROOT, reg.version_independent_progid)) && ok;
  return ok ? S_OK : SELFREG_E_CLASS;
}

}  // namespace parvane::com
