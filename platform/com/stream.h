// Streams: IStream over memory and over files, and the persistence
// interfaces that write objects into them.
#pragma once
#include <string>
#include <vector>
#include "platform/base/registry.h"  // FILETIME
#include "platform/com/unknown.h"

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  int64_t QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  uint64_t QuadPart;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_CREATE = 0x1000;
constexpr DWORD STGM_FAILIFTHERE = 0x0;

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGC_DEFAULT = 0;

struct STATSTG {
  LPOLESTR pwcsName;  // CoTaskMemAlloc'd, unless STATFLAG_NONAME
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  static constexpr IID iid = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
  // Reads up to `size` bytes; S_OK, or S_FALSE when fewer were there.
  STDMETHOD(Read)(void* buffer, ULONG size, ULONG* read) = 0;
  STDMETHOD(Write)(const void* buffer, ULONG size, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  static constexpr IID iid = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  STDMETHOD(SetSize)(ULARGE_INTEGER size) = 0;
  STDMETHOD(CopyTo)(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                    ULARGE_INTEGER* written) = 0;
  STDMETHOD(Commit)(DWORD flags) = 0;
  STDMETHOD(Revert)() = 0;
  STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) = 0;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) = 0;
  STDMETHOD(Stat)(STATSTG* stat, DWORD flags) = 0;
  STDMETHOD(Clone)(IStream** out) = 0;

 protected:
  ~IStream() = default;
};
using LPSTREAM = IStream*;

struct IPersist : IUnknown {
  static constexpr IID iid = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(GetClassID)(CLSID* out) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStream : IPersist {
  static constexpr IID iid = {0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(IsDirty)() = 0;
  STDMETHOD(Load)(IStream* stream) = 0;
  STDMETHOD(Save)(IStream* stream, BOOL clear_dirty) = 0;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) = 0;

 protected:
  ~IPersistStream() = default;
};

struct IPersistStreamInit : IPersist {
  static constexpr IID iid = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
  STDMETHOD(IsDirty)() = 0;
  STDMETHOD(Load)(IStream* stream) = 0;
  STDMETHOD(Save)(IStream* stream, BOOL clear_dirty) = 0;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) = 0;
  STDMETHOD(InitNew)() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

inline constexpr IID IID_ISequentialStream = ISequentialStream::iid;
inline constexpr IID IID_IStream = IStream::iid;
inline constexpr IID IID_IPersist = IPersist::iid;
inline constexpr IID IID_IPersistStream = IPersistStream::iid;
inline constexpr IID IID_IPersistStreamInit = IPersistStreamInit::iid;

// A growable stream in memory, starting empty (the handle argument exists
// for the platform's signature and must be null; `delete_on_release` is
// accepted: the memory always belongs to the stream).
HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL delete_on_release, IStream** out);

namespace parvane::com {

// A memory stream holding a copy of `bytes`, positioned at 0.
HRESULT CreateMemoryStream(const void* bytes, size_t size, IStream** out);
// The whole content of a seekable stream (E_INVALIDARG when it cannot
// seek); its position does not move.
HRESULT MemoryStreamBytes(IStream* stream, std::vector<unsigned char>* out);
// A stream over a file. STGM_READ opens an existing file; STGM_WRITE or
// STGM_READWRITE with STGM_CREATE creates or truncates it; without
// STGM_CREATE the file must exist. Failures: STG_E_FILENOTFOUND,
// STG_E_ACCESSDENIED, STG_E_INVALIDFLAG.
HRESULT CreateFileStream(const std::string& path, DWORD mode, IStream** out);

// Reads exactly `size` bytes: S_OK, or E_FAIL on a short read or an error.
HRESULT ReadExact(IStream* stream, void* buffer, ULONG size);
HRESULT WriteExact(IStream* stream, const void* buffer, ULONG size);

}  // namespace parvane::com
