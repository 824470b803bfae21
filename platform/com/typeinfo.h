// Type information: ITypeInfo and ITypeLib over descriptions held in
// memory, and type libraries registered in the registry.
//
// A module serves its type library the way a module file carries one: while
// it is loaded it announces a builder of the library's description
// (TypeLibSource, usually one static object). LoadTypeLib loads a module by
// path and builds the library its builder describes; the objects it hands
// out hold only data, so the module may be unloaded afterwards.
// RegisterTypeLib writes HKCR\TypeLib\{libid}\<major>.<minor> (the name,
// FLAGS, HELPDIR and 0\win64 with the path) and HKCR\Interface\{iid} for each
// interface; LoadRegTypeLib finds the path there. A dispatch interface lists
// its properties as variables and its methods as functions, each with its
// DISPID (MEMBERID) and type; DescribeDispatch takes them from a dispatch
// table, so that a component's members are written once.
#pragma once
#include <string>
#include <vector>

#include "platform/base/modules.h"
#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"

using MEMBERID = DISPID;
using HREFTYPE = DWORD;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS, TKIND_UNION
};
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8
};
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH };
enum CALLCONV : int32_t { CC_CDECL = 1, CC_STDCALL = 4 };
enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };

constexpr WORD VARFLAG_FREADONLY = 0x1;
constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1, TYPEFLAG_FCANCREATE = 0x2, TYPEFLAG_FHIDDEN = 0x10,
               TYPEFLAG_FCONTROL = 0x20, TYPEFLAG_FDISPATCHABLE = 0x1000;
constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1, IMPLTYPEFLAG_FSOURCE = 0x2;

struct TYPEDESC {
  VARTYPE vt;
};
struct PARAMDESC {
  uint16_t wParamFlags;
};
struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor, memidDestructor;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs, cVars, cImplTypes;
  WORD cbSizeVft, cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum, wMinorVerNum;
};

struct FUNCDESC {
  MEMBERID memid;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  int16_t cParams, cParamsOpt, oVft;
  ELEMDESC* lprgelemdescParam;  // cParams of them, first first
  ELEMDESC elemdescFunc;        // the result
  WORD wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  VARKIND varkind;
  ELEMDESC elemdescVar;
  WORD wVarFlags;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum, wMinorVerNum, wLibFlags;
};

struct ITypeLib;

// The slots this system uses. Every Get... that hands out a record expects
// the matching Release...; names are BSTRs the caller frees.
struct ITypeInfo : IUnknown {
  static constexpr IID iid = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(GetTypeAttr)(TYPEATTR** out) = 0;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** out) = 0;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC** out) = 0;
  // The member's name, then its parameters' names (this system has none).
  STDMETHOD(GetNames)(MEMBERID id, BSTR* names, UINT max, UINT* count) = 0;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* out) = 0;
  STDMETHOD(GetImplTypeFlags)(UINT index, int32_t* flags) = 0;
  STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  // Through the instance's IDispatch, for a member this type describes.
  STDMETHOD(Invoke)(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excep, UINT* arg_err) = 0;
  // MEMBERID_NIL: the type itself. Each out pointer may be null.
  STDMETHOD(GetDocumentation)(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) = 0;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE ref, ITypeInfo** out) = 0;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** out, UINT* index) = 0;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attr) = 0;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* desc) = 0;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC* desc) = 0;

 protected:
  ~ITypeInfo() = default;
};
inline constexpr IID IID_ITypeInfo = ITypeInfo::iid;

struct ITypeLib : IUnknown {
  static constexpr IID iid = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** out) = 0;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) = 0;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** out) = 0;
  STDMETHOD(GetLibAttr)(TLIBATTR** out) = 0;
  // index -1: the library itself.
  STDMETHOD(GetDocumentation)(int32_t index, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) = 0;
  // Whether a type or member of that name (case-insensitive) is described.
  STDMETHOD(IsName)(LPOLESTR name, ULONG hash, BOOL* found) = 0;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* attr) = 0;

 protected:
  ~ITypeLib() = default;
};
inline constexpr IID IID_ITypeLib = ITypeLib::iid;

// The library of `file`, a module that announced its type library.
// TYPE_E_CANTLOADLIBRARY when the module cannot be loaded or has none.
HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** out);
// The registered library of that major version with at least that minor
// version (the highest registered), for the locale or else the neutral one.
// TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** out);
// help_dir may be null: the folder of the file.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR full_path, LPCOLESTR help_dir);
// Removes the version's keys and the keys of the interfaces it registered;
// TYPE_E_REGISTRYACCESS when that version is not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);

namespace parvane::com {

struct MemberDescription {
  std::string name;
  MEMBERID id = 0;
  VARTYPE type = VT_EMPTY;  // of the property, or a method's result
  bool method = false;
  bool read_only = false;       // properties without a put
  std::vector<VARTYPE> params;  // methods
};

struct TypeDescription {
  GUID guid = GUID_NULL;
  std::string name;
  std::string doc;
  TYPEKIND kind = TKIND_DISPATCH;
  WORD flags = 0;
  std::vector<MemberDescription> members;  // dispatch interfaces
  struct Impl {
    GUID iid;
    int32_t flags;  // IMPLTYPEFLAG_...
  };
  std::vector<Impl> implemented;  // coclasses: interfaces described in the same library
};

struct TypeLibDescription {
  GUID libid = GUID_NULL;
  std::string name;
  std::string doc;
  WORD major = 1, minor = 0;
  LCID lcid = 0;
  std::vector<TypeDescription> types;
};

// The members of a dispatch table, in its order.
std::vector<MemberDescription> DescribeDispatch(const DispatchTable& table);

// A library over a description; E_INVALIDARG when a coclass names an
// interface it does not describe.
HRESULT MakeTypeLib(TypeLibDescription description, ITypeLib** out);

// A module's announcement of its type library while it is loaded.
using TypeLibBuilder = TypeLibDescription (*)();
class TypeLibSource {
 public:
  TypeLibSource(HMODULE module, TypeLibBuilder build);
  ~TypeLibSource();
  TypeLibSource(const TypeLibSource&) = delete;
  TypeLibSource& operator=(const TypeLibSource&) = delete;

 private:
  HMODULE module_;
};

// The library of a module already loaded (its own, while registering).
HRESULT LoadModuleTypeLib(HMODULE module, ITypeLib** out);

// Registers a module's own library under the module's file name, as a
// module's DllRegisterServer does first.
HRESULT RegisterModuleTypeLib(HMODULE module);

}  // namespace parvane::com
