// Storages: a tree of named streams and sub-storages, kept in memory, or in
// a file of this system's own form ("PVSTG1", then the tree) written
// atomically on Commit. Names are case-insensitive, at most 31 characters.
#pragma once
#include <string>
#include "platform/com/stream.h"

struct IStorage : IUnknown {
  static constexpr IID iid = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(CreateStream)(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** out) = 0;
  STDMETHOD(OpenStream)(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** out) = 0;
  STDMETHOD(CreateStorage)(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** out) = 0;
  STDMETHOD(OpenStorage)(LPCOLESTR name, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                         IStorage** out) = 0;
  STDMETHOD(CopyTo)(DWORD exclude_count, const IID* exclude, void* snb, IStorage* dest) = 0;
  STDMETHOD(DestroyElement)(LPCOLESTR name) = 0;
  STDMETHOD(RenameElement)(LPCOLESTR old_name, LPCOLESTR new_name) = 0;
  STDMETHOD(Commit)(DWORD flags) = 0;
  STDMETHOD(Revert)() = 0;
  STDMETHOD(SetClass)(REFCLSID clsid) = 0;
  STDMETHOD(Stat)(STATSTG* stat, DWORD flags) = 0;

 protected:
  ~IStorage() = default;
};
using LPSTORAGE = IStorage*;
inline constexpr IID IID_IStorage = IStorage::iid;

struct IPersistStorage : IPersist {
  static constexpr IID iid = {0x0000010A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(IsDirty)() = 0;
  STDMETHOD(InitNew)(IStorage* storage) = 0;
  STDMETHOD(Load)(IStorage* storage) = 0;
  STDMETHOD(Save)(IStorage* storage, BOOL same_as_load) = 0;
  STDMETHOD(SaveCompleted)(IStorage* storage) = 0;
  STDMETHOD(HandsOffStorage)() = 0;

 protected:
  ~IPersistStorage() = default;
};
inline constexpr IID IID_IPersistStorage = IPersistStorage::iid;

// A storage file: created (STGM_CREATE replaces one), or opened.
HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD reserved, IStorage** out);
HRESULT StgOpenStorage(LPCOLESTR path, IStorage* priority, DWORD mode, void* exclude, DWORD reserved, IStorage** out);
HRESULT ReadClassStg(IStorage* storage, CLSID* out);
HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid);

namespace parvane::com {
// A storage in memory only.
HRESULT CreateMemoryStorage(IStorage** out);
// Its whole content in the file form, and back (E_FAIL for malformed bytes).
HRESULT StorageBytes(IStorage* storage, std::vector<unsigned char>* out);
HRESULT StorageFromBytes(const std::vector<unsigned char>& bytes, IStorage** out);
}  // namespace parvane::com
