// Uniform data transfer: IDataObject and its records, for the clipboard
// and for embedding (the class library implements sources and the OLE
// clipboard over the window system's memory blocks).
#pragma once
#include "platform/com/stream.h"

using CLIPFORMAT = uint16_t;
constexpr DWORD TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8;
constexpr DWORD DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8;
constexpr DWORD DATADIR_GET = 1, DATADIR_SET = 2;
// The codes are written unsigned and cast, so they become negative 32-bit values, which is what
// FAILED tests for.
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0u);

struct FORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;
  DWORD dwAspect;
  LONG lindex;
  // A mask of the media the caller accepts, for example TYMED_HGLOBAL | TYMED_ISTREAM = 5.
  DWORD tymed;
};

// Here tymed names one medium and so tells which union member is valid.
struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    IStream* pstm;
    void* pstg;
    OLECHAR* lpszFileName;
  };
  // When null, the receiver frees the medium itself; otherwise it releases this object, which
  // looks after the storage.
  IUnknown* pUnkForRelease;
};

struct IEnumFORMATETC : IUnknown {
  static constexpr IID iid = {0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // Declaration order fixes the vtable slots, so reordering these methods would break callers
  // built against them.
  STDMETHOD(Next)(ULONG count, FORMATETC* out, ULONG* fetched) = 0;
  STDMETHOD(Skip)(ULONG count) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumFORMATETC** out) = 0;

 protected:
  // Protected, so an interface pointer cannot be deleted and its holder has to call Release.
  ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
  static constexpr IID iid = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) = 0;
  STDMETHOD(GetDataHere)(FORMATETC* format, STGMEDIUM* medium) = 0;
  STDMETHOD(QueryGetData)(FORMATETC* format) = 0;
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* in, FORMATETC* out) = 0;
  // With release true, a successful call hands the medium to the data object; with false the
  // caller still frees it.
  STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** out) = 0;
  STDMETHOD(DAdvise)(FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) = 0;
  STDMETHOD(DUnadvise)(DWORD connection) = 0;
  STDMETHOD(EnumDAdvise)(IUnknown** out) = 0;

 protected:
  ~IDataObject() = default;
};
inline constexpr IID IID_IDataObject = IDataObject::iid;
inline constexpr IID IID_IEnumFORMATETC = IEnumFORMATETC::iid;
