/*
 * Serves COM type information from plain descriptions and records type libraries in the registry.
 * DescribeDispatch turns a dispatch table into member descriptions, MakeTypeLib checks a whole
 * description and wraps it in a TypeLib, and each TypeInfo is a small view into that library. A
 * module announces a builder through a TypeLibSource; LoadModuleTypeLib finds it by module handle
 * and runs it. RegisterTypeLib writes the keys that LoadRegTypeLib later searches for a path and
 * UnRegisterTypeLib removes. The list of builders is the only mutable state shared here, and a
 * mutex guards it.
 */
#include "platform/com/typeinfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/base/registry.h"
#include "platform/com/com.h"

namespace {

using namespace parvane::com;

constexpr VARTYPE kVoid = 24;  // VT_VOID: a method without a result
constexpr const char* kDispatchProxy = "{00020420-0000-0000-C000-000000000046}";

// Compares without regard to case, byte by byte. The sizes are checked first because std::equal is
// given no end for b, and the casts are needed because tolower is undefined for negative char
// values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

BSTR Bstr(const std::string& s) { return BstrFromUtf8(s); }

class TypeLib;

// Holds no data of its own, just a library and an index into its types. Descriptors handed out are
// separate heap objects that the caller returns through the matching Release method.
class TypeInfo final : public Unknown<ITypeInfo> {
 public:
  TypeInfo(TypeLib* lib, UINT index);
  ~TypeInfo() override;

  STDMETHODIMP GetTypeAttr(TYPEATTR** out) override;
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** out) override;
  STDMETHODIMP GetVarDesc(UINT index, VARDESC** out) override;
  STDMETHODIMP GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override;
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* out) override;
  STDMETHODIMP GetImplTypeFlags(UINT index, int32_t* flags) override;
  STDMETHODIMP GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  STDMETHODIMP Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* arg_err) override;
  STDMETHODIMP GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override;
  STDMETHODIMP GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
  STDMETHODIMP GetContainingTypeLib(ITypeLib** out, UINT* index) override;
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
  // Unlike the other two release methods this one reads the descriptor before deleting it, so it
  // needs the null check. The parameter array is null for a method without parameters, which
  // delete[] accepts.
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC* desc) override {
    if (!desc) return;
    delete[] desc->lprgelemdescParam;
    delete desc;
  }
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC* desc) override { delete desc; }

 private:
  // The reference points into the library's description, which stays alive because this object
  // holds a reference on the library.
  const TypeDescription& Desc() const;
  const MemberDescription* Member(MEMBERID id) const;
  // Properties are the type's variables and methods its functions, each
  // counted in the table's order.
  std::vector<const MemberDescription*> Of(bool methods) const;

  // A counted reference, taken in the constructor and given back in the destructor.
  TypeLib* lib_;
  UINT index_;
};

// The description is not changed after construction, so the TypeInfo objects can keep reading it,
// and pointers into it, without a lock.
class TypeLib final : public Unknown<ITypeLib> {
 public:
  explicit TypeLib(TypeLibDescription d) : d_(std::move(d)) {}
  STDMETHODIMP_(UINT) GetTypeInfoCount() override { return static_cast<UINT>(d_.types.size()); }
  // Makes a new object on each call, so two requests for one type give different pointers. The
  // bounds check here is what keeps TypeInfo's index valid.
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= d_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = new TypeInfo(this, index);
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_POINTER;
    if (index >= d_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = d_.types[index].kind;
    return S_OK;
  }
  // The output is cleared before the search, so the caller sees null when the GUID is unknown.
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::optional<UINT> at = IndexOf(guid);
    return at ? GetTypeInfo(*at, out) : TYPE_E_ELEMENTNOTFOUND;
  }
  // The attributes are a heap copy that the caller must hand back to ReleaseTLibAttr.
  STDMETHODIMP GetLibAttr(TLIBATTR** out) override {
    if (!out) return E_POINTER;
    *out = new TLIBATTR{d_.libid, d_.lcid, SYS_WIN64, d_.major, d_.minor, 0};
    return S_OK;
  }
  STDMETHODIMP GetDocumentation(int32_t index, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
    // Index -1 stands for the library itself. With three types, -1 to 2 are accepted.
    if (index < -1 || index >= static_cast<int32_t>(d_.types.size())) return TYPE_E_ELEMENTNOTFOUND;
    const std::string& n = index < 0 ? d_.name : d_.types[index].name;
    const std::string& t = index < 0 ? d_.doc : d_.types[index].doc;
    if (name) *name = Bstr(n);
    if (doc) *doc = Bstr(t);
    if (help_context) *help_context = 0;
    if (help_file) *help_file = nullptr;
    return S_OK;
  }
  // Looks at type names and member names, ignoring case; the library's own name does not count.
  // The hash argument is not used and the caller's spelling is left as it is.
  STDMETHODIMP IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_POINTER;
    std::string n = Utf8(name);
    *found = FALSE;
    for (const TypeDescription& t : d_.types) {
      if (SameName(t.name, n)) *found = TRUE;
      for (const MemberDescription& m : t.members)
        if (SameName(m.name, n)) *found = TRUE;
    }
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

  // The first match wins if two types share a GUID. The resulting index also serves as the type
  // reference that GetRefTypeOfImplType gives out.
  std::optional<UINT> IndexOf(REFGUID guid) const {
    for (size_t i = 0; i < d_.types.size(); ++i)
      if (d_.types[i].guid == guid) return static_cast<UINT>(i);
    return std::nullopt;
  }
  const TypeLibDescription& Description() const { return d_; }

 private:
  TypeLibDescription d_;
};

// ---- TypeInfo ----

TypeInfo::TypeInfo(TypeLib* lib, UINT index) : lib_(lib), index_(index) { lib_->AddRef(); }
TypeInfo::~TypeInfo() { lib_->Release(); }

const TypeDescription& TypeInfo::Desc() const { return lib_->Description().types[index_]; }

// Returns null for an unknown id, which each caller turns into its own error code.
const MemberDescription* TypeInfo::Member(MEMBERID id) const {
  for (const MemberDescription& m : Desc().members)
    if (m.id == id) return &m;
  return nullptr;
}

// Gives functions and variables separate numbering. For members Count, Reset, Name in that order,
// Of(false) holds Count and Name, so Name is variable 1 although it is the third member.
std::vector<const MemberDescription*> TypeInfo::Of(bool methods) const {
  std::vector<const MemberDescription*> out;
  for (const MemberDescription& m : Desc().members)
    if (m.method == methods) out.push_back(&m);
  return out;
}

STDMETHODIMP TypeInfo::GetTypeAttr(TYPEATTR** out) {
  if (!out) return E_POINTER;
  const TypeDescription& d = Desc();
  const TypeLibDescription& lib = lib_->Description();
  auto* a = new TYPEATTR{};
  a->guid = d.guid;
  a->lcid = lib.lcid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  a->typekind = d.kind;
  // Both counts come from the same filter that GetFuncDesc and GetVarDesc index, so a caller
  // looping up to them stays in range.
  a->cFuncs = static_cast<WORD>(Of(true).size());
  a->cVars = static_cast<WORD>(Of(false).size());
  a->cImplTypes = static_cast<WORD>(d.implemented.size());
  // A dispatch interface's table is IDispatch's seven slots.
  a->cbSizeVft = d.kind == TKIND_DISPATCH ? 7 * sizeof(void*) : 0;
  a->cbAlignment = sizeof(void*);
  a->wTypeFlags = d.flags;
  a->wMajorVerNum = lib.major;
  a->wMinorVerNum = lib.minor;
  *out = a;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetFuncDesc(UINT index, FUNCDESC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto methods = Of(true);
  if (index >= methods.size()) return TYPE_E_ELEMENTNOTFOUND;
  const MemberDescription& m = *methods[index];
  auto* f = new FUNCDESC{};
  f->memid = m.id;
  f->funckind = FUNC_DISPATCH;
  f->invkind = INVOKE_FUNC;
  f->callconv = CC_STDCALL;
  f->cParams = static_cast<int16_t>(m.params.size());
  if (!m.params.empty()) {
    // The braces zero the elements, so only the type has to be filled in. ReleaseFuncDesc frees
    // this array.
    f->lprgelemdescParam = new ELEMDESC[m.params.size()]{};
    for (size_t i = 0; i < m.params.size(); ++i) f->lprgelemdescParam[i].tdesc.vt = m.params[i];
  }
  // The table marks a method without a result as VT_EMPTY, while type information expresses that
  // as void.
  f->elemdescFunc.tdesc.vt = m.type == VT_EMPTY ? kVoid : m.type;
  *out = f;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetVarDesc(UINT index, VARDESC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto props = Of(false);
  if (index >= props.size()) return TYPE_E_ELEMENTNOTFOUND;
  // The index counts properties only, so it is not the member's position in the description.
  const MemberDescription& m = *props[index];
  *out = new VARDESC{m.id, VAR_DISPATCH, ELEMDESC{TYPEDESC{m.type}, PARAMDESC{0}},
                     static_cast<WORD>(m.read_only ? VARFLAG_FREADONLY : 0)};
  return S_OK;
}

STDMETHODIMP TypeInfo::GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) {
  if (!names || !count) return E_POINTER;
  *count = 0;
  const MemberDescription* m = Member(id);
  if (!m) return TYPE_E_ELEMENTNOTFOUND;
  // A member has at most one name to report, because parameters are unnamed. With max 0 the call
  // still succeeds and the count stays 0.
  if (max > 0) {
    names[0] = Bstr(m->name);
    *count = 1;
  }
  return S_OK;
}

STDMETHODIMP TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* out) {
  if (!out) return E_POINTER;
  const auto& impl = Desc().implemented;
  if (index >= impl.size()) return TYPE_E_ELEMENTNOTFOUND;
  // A reference is simply the index of the type within this library, which GetRefTypeInfo passes
  // straight back to GetTypeInfo.
  std::optional<UINT> at = lib_->IndexOf(impl[index].iid);
  // MakeTypeLib has already refused libraries with unresolved interfaces; the check keeps the
  // optional from being read when empty.
  if (!at) return TYPE_E_ELEMENTNOTFOUND;
  *out = *at;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetImplTypeFlags(UINT index, int32_t* flags) {
  if (!flags) return E_POINTER;
  const auto& impl = Desc().implemented;
  if (index >= impl.size()) return TYPE_E_ELEMENTNOTFOUND;
  *flags = impl[index].flags;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  // Set first, so that each id is defined on the failing paths too.
  for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
  std::string want = Utf8(names[0]);
  for (const MemberDescription& m : Desc().members)
    if (SameName(m.name, want)) {
      // The first name is the member and further ones would be its parameters. For a known member
      // with count 2, ids becomes the member's id and MEMBERID_NIL, and the call reports an
      // unknown name.
      ids[0] = m.id;
      // No member of this system has named parameters.
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  return DISP_E_UNKNOWNNAME;
}

// The instance must be an IDispatch pointer passed as void, since it is cast back to that without
// a query. Calls that contradict the description are refused before the instance is touched.
STDMETHODIMP TypeInfo::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* arg_err) {
  if (!instance) return E_INVALIDARG;
  if (Desc().kind != TKIND_DISPATCH) return E_NOTIMPL;
  const MemberDescription* m = Member(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  // A method cannot be assigned to, nor can a read-only property. Other flag combinations, such as
  // a get on a method, are left to the instance to judge.
  if ((m->method && put) || (!m->method && put && m->read_only)) return DISP_E_MEMBERNOTFOUND;
  // The interface id is a reserved argument of IDispatch::Invoke and must be null. The locale is
  // the library's, as this method receives none from its caller.
  return static_cast<IDispatch*>(instance)->Invoke(id, GUID_NULL, lib_->Description().lcid, flags, params, result,
                                                   excep, arg_err);
}

// MEMBERID_NIL asks about the type itself. Members carry no documentation text, so theirs comes
// back as an empty string, and an unknown id returns before any output is written.
STDMETHODIMP TypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) {
  std::string n, t;
  if (id == MEMBERID_NIL) {
    n = Desc().name;
    t = Desc().doc;
  } else {
    const MemberDescription* m = Member(id);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    n = m->name;
  }
  if (name) *name = Bstr(n);
  if (doc) *doc = Bstr(t);
  if (help_context) *help_context = 0;
  if (help_file) *help_file = nullptr;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) { return lib_->GetTypeInfo(ref, out); }

STDMETHODIMP TypeInfo::GetContainingTypeLib(ITypeLib** out, UINT* index) {
  if (!out) return E_POINTER;
  // The caller receives its own reference and has to release it.
  lib_->AddRef();
  *out = lib_;
  if (index) *index = index_;
  return S_OK;
}

// ---- module sources ----

struct Source {
  HMODULE module;
  TypeLibBuilder build;
};
// The lock must be held for any access to the list, because modules can be loaded and unloaded on
// different threads.
struct Sources {
  std::mutex lock;
  std::vector<Source> list;
};
Sources& TheSources() {
  static Sources* s = new Sources;  // kept for the process: modules may go after the runtime's statics
  return *s;
}

// ---- registry ----

std::string Hex(unsigned n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", n);
  return buf;
}
std::string LibKey(REFGUID libid) { return "TypeLib\\" + GuidToString(libid); }
// Both parts are hexadecimal, so version 10.1 is stored as a.1. The same form is used when
// writing, searching and deleting keys.
std::string VersionName(WORD major, WORD minor) { return Hex(major) + "." + Hex(minor); }
bool KeyExists(const std::string& path) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &k) != 0) return false;
  RegCloseKey(k);
  return true;
}

}  // namespace

namespace parvane::com {

// Copies the table's members in their order, which fixes the function and variable indexes. An
// entry with a call handler is a method; any other is a property.
std::vector<MemberDescription> DescribeDispatch(const DispatchTable& table) {
  std::vector<MemberDescription> out;
  for (const DispatchMember& m : table.Members()) {
    MemberDescription d;
    d.name = m.name;
    d.id = m.id;
    d.type = m.type;
    d.method = static_cast<bool>(m.call);
    // Only a property can be read only; a method has no put handler either and must not be flagged
    // for it.
    d.read_only = !d.method && !m.put;
    d.params = m.params;
    out.push_back(std::move(d));
  }
  return out;
}

// Each interface that a type claims to implement must itself be in the library, or nothing is
// created. The description is taken by value so that it can be moved into the new object.
HRESULT MakeTypeLib(TypeLibDescription description, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const TypeDescription& t : description.types)
    for (const TypeDescription::Impl& i : t.implemented)
      if (std::none_of(description.types.begin(), description.types.end(),
                       [&](const TypeDescription& u) { return u.guid == i.iid; }))
        return E_INVALIDARG;
  *out = new TypeLib(std::move(description));
  return S_OK;
}

// Makes the builder findable for as long as this object exists, which must cover any call to
// LoadModuleTypeLib for the module.
TypeLibSource::TypeLibSource(HMODULE module, TypeLibBuilder build) : module_(module) {
  Sources& s = TheSources();
  std::lock_guard<std::mutex> l(s.lock);
  s.list.push_back({module, build});
}

TypeLibSource::~TypeLibSource() {
  Sources& s = TheSources();
  std::lock_guard<std::mutex> l(s.lock);
  // Removal goes by module handle, so all entries of that module are dropped.
  std::erase_if(s.list, [this](const Source& x) { return x.module == module_; });
}

HRESULT LoadModuleTypeLib(HMODULE module, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  TypeLibBuilder build = nullptr;
  {
    // The lock is released at the end of this block, before the builder runs. A builder that
    // touched the list would otherwise block on the mutex its own thread holds.
    Sources& s = TheSources();
    std::lock_guard<std::mutex> l(s.lock);
    // The loop does not stop at a match, so the entry added last wins if a module has several.
    for (const Source& x : s.list)
      if (x.module == module) build = x.build;
  }
  if (!build) return TYPE_E_CANTLOADLIBRARY;
  return MakeTypeLib(build(), out);
}

HRESULT RegisterModuleTypeLib(HMODULE module) {
  ComPtr<ITypeLib> lib;
  HRESULT hr = LoadModuleTypeLib(module, lib.Out());
  if (FAILED(hr)) return hr;
  // The path comes from the loaded module, and the null help directory below makes RegisterTypeLib
  // use the folder of that path.
  std::u16string path = Utf16(ModuleFileName(module));
  return RegisterTypeLib(lib.get(), path.c_str(), nullptr);
}

}  // namespace parvane::com

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!file) return E_INVALIDARG;
  // The module has to add its TypeLibSource while it is being loaded, because the builder is
  // looked up by handle right afterwards.
  HMODULE module = LoadLibrary(parvane::com::Utf8(file).c_str());
  if (!module) return TYPE_E_CANTLOADLIBRARY;
  // The library holds only data: the module can go again.
  HRESULT hr = parvane::com::LoadModuleTypeLib(module, out);
  // Must follow the build, since the builder's code lives in the module. It runs on failure as
  // well, to balance the load.
  FreeLibrary(module);
  return hr;
}

// The major version must match exactly and the minor must be at least the one asked for; the
// highest such minor is used. With 2.1, 2.3 and 3.0 registered, a request for 2.1 gets 2.3.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::string lib = LibKey(libid);
  std::optional<unsigned> best;
  for (const std::string& v : parvane::RegSubKeys(HKEY_CLASSES_ROOT, lib)) {
    unsigned ma = 0, mi = 0;
    char end = 0;
    // The trailing %c catches leftovers: "2.1" converts two fields and is accepted, while "2.1x"
    // converts three and is skipped, as are names that are not versions.
    if (std::sscanf(v.c_str(), "%x.%x%c", &ma, &mi, &end) != 2 || ma != major || mi < minor) continue;
    if (!best || mi > *best) best = mi;
  }
  if (!best) return TYPE_E_LIBNOTREGISTERED;
  // For locale 0x409 the keys tried are 409, 9 and 0, each with win64 before win32. The first path
  // found decides the result, even if loading it fails.
  std::string version = lib + "\\" + VersionName(major, static_cast<WORD>(*best));
  // The locale's own entry, its primary language's, then the neutral one.
  for (unsigned locale : {static_cast<unsigned>(lcid), static_cast<unsigned>(lcid & 0x3ff), 0u})
    for (const char* sys : {"win64", "win32"})
      if (auto path = parvane::RegGetString(HKEY_CLASSES_ROOT, version + "\\" + Hex(locale) + "\\" + sys))
        return LoadTypeLib(parvane::com::Utf16(*path).c_str(), out);
  // The version exists but has no path for any of the locales tried.
  return TYPE_E_LIBNOTREGISTERED;
}

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR full_path, LPCOLESTR help_dir) {
  if (!lib || !full_path) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // Copied so that the library's block can be returned at once and the later steps need not free
  // it.
  TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);
  BSTR bname = nullptr, bdoc = nullptr;
  lib->GetDocumentation(-1, &bname, &bdoc, nullptr, nullptr);
  std::string name = parvane::com::Utf8FromBstr(bname), doc = parvane::com::Utf8FromBstr(bdoc);
  SysFreeString(bname);
  SysFreeString(bdoc);
  std::string path = parvane::com::Utf8(full_path);
  // For "/a/b.so" this gives "/a/". Without a slash find_last_of returns npos, which wraps to 0
  // when 1 is added, so the result is empty.
  std::string help = help_dir ? parvane::com::Utf8(help_dir) : path.substr(0, path.find_last_of('/') + 1);

  std::string libid = GuidToString(a.guid), version = VersionName(a.wMajorVerNum, a.wMinorVerNum);
  std::string key = LibKey(a.guid) + "\\" + version;
  // The chain stops at the first write that fails, and ok then skips the interfaces too. Keys
  // written before that are left in place.
  bool ok = parvane::RegPutString(HKEY_CLASSES_ROOT, key, "", doc.empty() ? name : doc) == 0 &&
            parvane::RegPutString(HKEY_CLASSES_ROOT, key + "\\FLAGS", "", "0") == 0 &&
            parvane::RegPutString(HKEY_CLASSES_ROOT, key + "\\HELPDIR", "", help) == 0 &&
            parvane::RegPutString(HKEY_CLASSES_ROOT, key + "\\" + Hex(a.lcid) + "\\win64", "", path) == 0;
  // Each interface points back at the library, and dispatch interfaces
  // are marshalled by the standard automation proxy.
  for (UINT i = 0; ok && i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    // Coclasses and other kinds get no Interface key. A type whose kind cannot be read is passed
    // over without failing the registration.
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || (kind != TKIND_DISPATCH && kind != TKIND_INTERFACE)) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* ta = nullptr;
    info->GetTypeAttr(&ta);
    BSTR iname = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &iname, nullptr, nullptr, nullptr);
    std::string ikey = "Interface\\" + GuidToString(ta->guid);
    // The library id and version stored here are the back links by which UnRegisterTypeLib
    // recognises the interface.
    ok = parvane::RegPutString(HKEY_CLASSES_ROOT, ikey, "", parvane::com::Utf8FromBstr(iname)) == 0 &&
         parvane::RegPutString(HKEY_CLASSES_ROOT, ikey + "\\ProxyStubClsid32", "", kDispatchProxy) == 0 &&
         parvane::RegPutString(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "", libid) == 0 &&
         parvane::RegPutString(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "Version", version) == 0;
    SysFreeString(iname);
    info->ReleaseTypeAttr(ta);
    info->Release();
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes one exact version. The locale and system arguments are ignored, so its entries for all
// locales go together.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND) {
  std::string lib = LibKey(libid), version = VersionName(major, minor);
  if (!KeyExists(lib + "\\" + version)) return TYPE_E_REGISTRYACCESS;
  // The interfaces that this version registered, found by their back links.
  std::string id = GuidToString(libid);
  for (const std::string& iid : parvane::RegSubKeys(HKEY_CLASSES_ROOT, "Interface")) {
    std::string ikey = "Interface\\" + iid;
    auto back = parvane::RegGetString(HKEY_CLASSES_ROOT, ikey + "\\TypeLib");
    auto ver = parvane::RegGetString(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "Version");
    // Both links must match, so interfaces of other libraries or of another version stay. A
    // missing Version value compares unequal and protects the key as well.
    if (back && SameName(*back, id) && ver == version) RegDeleteTree(HKEY_CLASSES_ROOT, ikey.c_str());
  }
  // The version key goes after the interfaces, so while it exists the call can be repeated.
  if (RegDeleteTree(HKEY_CLASSES_ROOT, (lib + "\\" + version).c_str()) != 0) return TYPE_E_REGISTRYACCESS;
  // The library's key is shared by its versions and is removed only when the last one has gone.
  if (parvane::RegSubKeys(HKEY_CLASSES_ROOT, lib).empty()) RegDeleteKey(HKEY_CLASSES_ROOT, lib.c_str());
  return S_OK;
}
