// Type information over a dispatch table, and type libraries in the registry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/com/typeinfo.h"

namespace {

using parvane::com::ComPtr;
using parvane::com::MemberDescription;
using parvane::com::TypeDescription;
using parvane::com::TypeLibDescription;

// The four GUIDs differ only in their first field, so a lookup that ignored that field would mix
// up the library and its types.
constexpr GUID kLib = {0x6a1d0c11, 0x2b3c, 0x4d5e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6}};
constexpr GUID kDisp = {0x6a1d0c12, 0x2b3c, 0x4d5e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6}};
constexpr GUID kEvents = {0x6a1d0c13, 0x2b3c, 0x4d5e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6}};
constexpr GUID kClass = {0x6a1d0c14, 0x2b3c, 0x4d5e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6}};
// Result type expected for a method that the table declares with VT_EMPTY. It must equal the
// constant of the same name in typeinfo.cpp, which is local to that file.
constexpr VARTYPE kVoid = 24;

// An automation object over a dispatch table: Count (long), Name (read
// only), Reset() and Scale(double) -> double.
class Gadget final : public IDispatch {
 public:
  // The Count and Reset handlers capture this, so a Gadget must stay where it was built: a copy's
  // table would still change the first object's count.
  Gadget() {
    table.AddProperty(
        "Count", VT_I4,
        [this](VARIANT* r) {
          r->vt = VT_I4;
          r->lVal = count;
          return S_OK;
        },
        [this](const VARIANT& v) {
          count = v.lVal;
          return S_OK;
        });
    // The null setter is what makes Name read only. DescribeDispatch derives the flag from the
    // missing put handler, not from a separate setting.
    table.AddProperty(
        "Name", VT_BSTR,
        [](VARIANT* r) {
          r->vt = VT_BSTR;
          r->bstrVal = parvane::com::BstrFromUtf8("gadget");
          return S_OK;
        },
        nullptr);
    table.AddMethod("Reset", VT_EMPTY, {}, [this](const std::vector<VARIANT>&, VARIANT*) {
      count = 0;
      return S_OK;
    });
    table.AddMethod("Scale", VT_R8, {VT_R8}, [](const std::vector<VARIANT>& a, VARIANT* r) {
      r->vt = VT_R8;
      r->dblVal = 2 * a[0].dblVal;
      return S_OK;
    });
  }
  // Takes no reference on success, which fits the fixed counts below.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = riid == IID_IUnknown || riid == IID_IDispatch ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // The counts are constants because the fixture owns the gadget as a plain member; a Release that
  // reached zero and deleted it would free memory that was not allocated on its own.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The object offers no type information itself. The tests get it from a library built out of the
  // public table.
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    return table.GetIDsOfNames(names, n, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* r, EXCEPINFO* e, UINT* a) override {
    return table.Invoke(id, flags, p, r, e, a);
  }
  parvane::com::DispatchTable table;
  // Starts at 3, so that a stray put of 1 or a stray Reset to 0 would show up in the test of
  // refused calls.
  LONG count = 3;
};

// The order of the types matters to the tests: the dispatch interface has index 0, the events 1
// and the coclass 2.
TypeLibDescription Describe(const Gadget& g) {
  TypeLibDescription d;
  d.libid = kLib;
  d.name = "GadgetLib";
  d.doc = "Gadgets";
  d.major = 2;
  d.minor = 1;
  d.types.push_back({kDisp, "_DGadget", "", TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE,
                     parvane::com::DescribeDispatch(g.table), {}});
  // Has no members, but must be present because the coclass names it and MakeTypeLib refuses a
  // reference it cannot resolve.
  d.types.push_back({kEvents, "_DGadgetEvents", "", TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE, {}, {}});
  // Both interfaces are defaults, one for each direction: FSOURCE marks the one that the class
  // calls rather than implements.
  d.types.push_back({kClass, "Gadget", "A gadget", TKIND_COCLASS, TYPEFLAG_FCANCREATE, {},
                     {{kDisp, IMPLTYPEFLAG_FDEFAULT}, {kEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}});
  return d;
}

std::u16string W(const std::string& s) { return parvane::com::Utf16(s); }
// Takes ownership of the string and frees it, so pass each BSTR here just once and do not use it
// afterwards.
std::string Name(BSTR b) {
  std::string s = parvane::com::Utf8FromBstr(b);
  SysFreeString(b);
  return s;
}

// Builds a fresh gadget, library and type information for each test, so a changed count does not
// carry over. The info member describes the dispatch interface; tests of the coclass fetch their
// own.
class TypeInfoOfTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(parvane::com::MakeTypeLib(Describe(gadget), lib.Out()), S_OK);
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kDisp, info.Out()), S_OK);
  }
  MEMBERID IdOf(const std::string& name, HRESULT* hr = nullptr) {
    std::u16string w = W(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(w.c_str())};
    // A value that is neither MEMBERID_NIL nor an expected DISPID, so a lookup that left the
    // output untouched would be noticed.
    MEMBERID id = 12345;
    HRESULT r = info->GetIDsOfNames(names, 1, &id);
    if (hr) *hr = r;
    return id;
  }
  Gadget gadget;
  ComPtr<ITypeLib> lib;
  ComPtr<ITypeInfo> info;
};

TEST_F(TypeInfoOfTable, DescribesEachMemberOfTheTable) {
  TYPEATTR* a = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->guid, kDisp);
  EXPECT_EQ(a->typekind, TKIND_DISPATCH);
  // The four table entries split into two properties, reported as variables, and two methods,
  // reported as functions.
  EXPECT_EQ(a->cVars, 2);
  EXPECT_EQ(a->cFuncs, 2);
  EXPECT_EQ(a->wMajorVerNum, 2);
  EXPECT_EQ(a->wMinorVerNum, 1);
  info->ReleaseTypeAttr(a);

  struct Var {
    const char* name;
    VARTYPE vt;
    WORD flags;
  };
  // The rows follow the order of the AddProperty calls, since a variable's index counts the
  // properties in table order.
  const Var vars[] = {{"Count", VT_I4, 0}, {"Name", VT_BSTR, VARFLAG_FREADONLY}};
  for (UINT i = 0; i < 2; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(info->GetVarDesc(i, &v), S_OK);
    // Compared with the table's own DISPID instead of a literal, so the test does not depend on
    // how the table numbers its members.
    EXPECT_EQ(v->memid, gadget.table.Find(vars[i].name)->id) << vars[i].name;
    EXPECT_EQ(v->varkind, VAR_DISPATCH);
    EXPECT_EQ(v->elemdescVar.tdesc.vt, vars[i].vt) << vars[i].name;
    EXPECT_EQ(v->wVarFlags, vars[i].flags) << vars[i].name;
    BSTR n = nullptr;
    UINT count = 0;
    ASSERT_EQ(info->GetNames(v->memid, &n, 1, &count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Name(n), vars[i].name);
    info->ReleaseVarDesc(v);
  }
  struct Func {
    const char* name;
    VARTYPE result;
    std::vector<VARTYPE> params;
  };
  // Functions have their own numbering from 0: Reset is function 0 even though two properties come
  // before it in the table.
  const Func funcs[] = {{"Reset", kVoid, {}}, {"Scale", VT_R8, {VT_R8}}};
  for (UINT i = 0; i < 2; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    EXPECT_EQ(f->memid, gadget.table.Find(funcs[i].name)->id) << funcs[i].name;
    EXPECT_EQ(f->funckind, FUNC_DISPATCH);
    EXPECT_EQ(f->invkind, INVOKE_FUNC);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, funcs[i].result) << funcs[i].name;
    // An ASSERT, because the loop below reads the parameter array up to the expected size and must
    // not run when the counts differ.
    ASSERT_EQ(f->cParams, static_cast<int16_t>(funcs[i].params.size()));
    for (size_t k = 0; k < funcs[i].params.size(); ++k)
      EXPECT_EQ(f->lprgelemdescParam[k].tdesc.vt, funcs[i].params[k]);
    info->ReleaseFuncDesc(f);
  }
  // Names are found whatever their case, with the table's DISPIDs.
  for (const char* n : {"Count", "name", "RESET", "Scale"}) {
    HRESULT hr;
    EXPECT_EQ(IdOf(n, &hr), gadget.table.Find(n)->id) << n;
    EXPECT_EQ(hr, S_OK) << n;
  }
  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks for the library itself instead of one of its types; the help outputs are
  // optional and may be null.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Name(name), "GadgetLib");
  EXPECT_EQ(Name(doc), "Gadgets");
}

TEST_F(TypeInfoOfTable, RefusesWhatItDoesNotDescribe) {
  HRESULT hr = S_OK;
  EXPECT_EQ(IdOf("Missing", &hr), MEMBERID_NIL);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  BSTR n = nullptr;
  // Starts at 7 so that the later check for 0 proves the failing call reset it.
  UINT count = 7;
  EXPECT_EQ(info->GetNames(99, &n, 1, &count), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(info->GetDocumentation(99, &n, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  VARDESC* v = nullptr;
  FUNCDESC* f = nullptr;
  // There are two variables and two functions, so index 2 is the first one past the end of either
  // list.
  EXPECT_EQ(info->GetVarDesc(2, &v), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info->GetFuncDesc(2, &f), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(f, nullptr);
  HREFTYPE ref = 0;
  EXPECT_EQ(info->GetRefTypeOfImplType(0, &ref), TYPE_E_ELEMENTNOTFOUND);  // a dispatch interface implements none here
  ComPtr<ITypeInfo> none;
  // The library's own GUID is not the GUID of a type inside it, so it must not be found here.
  EXPECT_EQ(lib->GetTypeInfoOfGuid(kLib, none.Out()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetTypeInfo(3, none.Out()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_FALSE(none);
  // Calls: an unknown member, a put of a read-only property, a put of a method.
  VARIANT r;
  VariantInit(&r);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 1;
  // Automation marks the value being assigned with this named argument; a put passes it along with
  // the argument itself.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS one{&arg, &put, 1, 1};
  DISPPARAMS empty{nullptr, nullptr, 0, 0};
  // Invoke takes a void pointer and casts it back to IDispatch, so the caller has to convert to
  // exactly that type first.
  EXPECT_EQ(info->Invoke(static_cast<IDispatch*>(&gadget), 99, DISPATCH_PROPERTYGET, &empty, &r, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(info->Invoke(static_cast<IDispatch*>(&gadget), IdOf("Name"), DISPATCH_PROPERTYPUT, &one, nullptr, nullptr,
                         nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(info->Invoke(static_cast<IDispatch*>(&gadget), IdOf("Reset"), DISPATCH_PROPERTYPUT, &one, nullptr, nullptr,
                         nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Count exists and can be read, so the null instance is the only reason for this refusal.
  EXPECT_EQ(info->Invoke(nullptr, IdOf("Count"), DISPATCH_PROPERTYGET, &empty, &r, nullptr, nullptr), E_INVALIDARG);
  // None of the refused puts reached the gadget.
  EXPECT_EQ(gadget.count, 3);
}

TEST_F(TypeInfoOfTable, CallsReachTheInstance) {
  VARIANT r, arg;
  VariantInit(&r);
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 11;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS one{&arg, &put, 1, 1};
  DISPPARAMS empty{nullptr, nullptr, 0, 0};
  IDispatch* d = &gadget;
  ASSERT_EQ(info->Invoke(d, IdOf("Count"), DISPATCH_PROPERTYPUT, &one, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(gadget.count, 11);
  ASSERT_EQ(info->Invoke(d, IdOf("Count"), DISPATCH_PROPERTYGET, &empty, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.lVal, 11);
  arg.vt = VT_R8;
  arg.dblVal = 1.25;
  // A method call passes its argument by position, so unlike the put above it has no named
  // arguments.
  DISPPARAMS call{&arg, nullptr, 1, 0};
  ASSERT_EQ(info->Invoke(d, IdOf("Scale"), DISPATCH_METHOD, &call, &r, nullptr, nullptr), S_OK);
  // 1.25 and 2.5 are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(r.dblVal, 2.5);
}

TEST_F(TypeInfoOfTable, CoclassLeadsToItsInterfaces) {
  ComPtr<ITypeInfo> cls;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kClass, cls.Out()), S_OK);
  TYPEATTR* a = nullptr;
  ASSERT_EQ(cls->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->typekind, TKIND_COCLASS);
  EXPECT_EQ(a->cImplTypes, 2);
  cls->ReleaseTypeAttr(a);
  // Same order as the coclass entry in Describe, because implemented types are looked up by their
  // position there.
  const std::pair<GUID, int32_t> want[] = {{kDisp, IMPLTYPEFLAG_FDEFAULT},
                                           {kEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  for (UINT i = 0; i < 2; ++i) {
    HREFTYPE ref = 0;
    int32_t flags = 0;
    ASSERT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
    ASSERT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, want[i].second);
    ComPtr<ITypeInfo> iface;
    // The reference has meaning only within this library, so it is resolved through the same type
    // information that gave it out.
    ASSERT_EQ(cls->GetRefTypeInfo(ref, iface.Out()), S_OK);
    ASSERT_EQ(iface->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->guid, want[i].first);
    iface->ReleaseTypeAttr(a);
  }
  ComPtr<ITypeLib> back;
  UINT index = 99;
  ASSERT_EQ(cls->GetContainingTypeLib(back.Out(), &index), S_OK);
  // The very same object must come back, not a second library with equal content.
  EXPECT_EQ(back.get(), lib.get());
  EXPECT_EQ(index, 2u);

  // A coclass naming an interface the library does not hold is refused.
  TypeLibDescription broken = Describe(gadget);
  // Removes _DGadgetEvents, at index 1, while the coclass still refers to it.
  broken.types.erase(broken.types.begin() + 1);
  ComPtr<ITypeLib> none;
  EXPECT_EQ(parvane::com::MakeTypeLib(broken, none.Out()), E_INVALIDARG);
  EXPECT_FALSE(none);
}

// ---- the registry ----

class TypeLibRegistry : public TypeInfoOfTable {
 protected:
  void SetUp() override {
    TypeInfoOfTable::SetUp();
    char tmpl[] = "/tmp/parvane-typelib-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable array, and the path is
    // copied only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("PARVANE_HOME", home_.c_str(), 1);
  }
  void TearDown() override { std::system(("rm -rf " + home_).c_str()); }
  std::string home_;
};

TEST_F(TypeLibRegistry, RegisteredTwiceThenUnregisteredLeavesNoKeys) {
  std::string lib_key = "TypeLib\\" + parvane::com::GuidToString(kLib);
  std::string disp_key = "Interface\\" + parvane::com::GuidToString(kDisp);
  // An interface of another library, which must stay.
  std::string other_key = "Interface\\{6A1D0C99-2B3C-4D5E-8F90-A1B2C3D4E5F6}";
  // The other interface has the same version, 2.1, but a different library id, so an
  // unregistration that compared versions alone would delete it.
  ASSERT_EQ(parvane::RegPutString(HKEY_CLASSES_ROOT, other_key + "\\TypeLib", "", "{00000000-0000-0000-0000-000000000001}"), 0);
  ASSERT_EQ(parvane::RegPutString(HKEY_CLASSES_ROOT, other_key + "\\TypeLib", "Version", "2.1"), 0);

  std::u16string path = W(home_ + "/gadget.so");
  // The second round must overwrite the same keys without failing.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(RegisterTypeLib(lib.get(), path.c_str(), nullptr), S_OK) << i;
  // The version key holds the library's documentation text, which is preferred over its name.
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, lib_key + "\\2.1"), std::optional<std::string>("Gadgets"));
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, lib_key + "\\2.1\\0\\win64"),
            std::optional<std::string>(home_ + "/gadget.so"));
  // No help directory was passed, so it is derived from the library's path, with the final slash
  // kept.
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, lib_key + "\\2.1\\HELPDIR"), std::optional<std::string>(home_ + "/"));
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, disp_key), std::optional<std::string>("_DGadget"));
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, disp_key + "\\TypeLib"),
            std::optional<std::string>(parvane::com::GuidToString(kLib)));
  // Only interfaces get such a key; the coclass in the same library must not.
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, "Interface\\" + parvane::com::GuidToString(kClass)));

  // Found by version; the registered file is no module with a library.
  ComPtr<ITypeLib> loaded;
  // Version 2.0 is satisfied by 2.1, and locale 0x409 falls back to the neutral entry. The file
  // was never created, so the load error proves that the lookup itself got through.
  EXPECT_EQ(LoadRegTypeLib(kLib, 2, 0, 0x409, loaded.Out()), TYPE_E_CANTLOADLIBRARY);
  // A registered minor of 1 is below the requested 2, and in the next call a major of 2 does not
  // serve a request for 1.
  EXPECT_EQ(LoadRegTypeLib(kLib, 2, 2, 0, loaded.Out()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(kLib, 1, 0, 0, loaded.Out()), TYPE_E_LIBNOTREGISTERED);

  ASSERT_EQ(UnRegisterTypeLib(kLib, 2, 1, 0, SYS_WIN64), S_OK);
  EXPECT_TRUE(parvane::RegSubKeys(HKEY_CLASSES_ROOT, lib_key).empty());
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, disp_key));
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, "Interface\\" + parvane::com::GuidToString(kEvents)));
  EXPECT_TRUE(parvane::RegGetString(HKEY_CLASSES_ROOT, other_key + "\\TypeLib"));
  EXPECT_EQ(LoadRegTypeLib(kLib, 2, 1, 0, loaded.Out()), TYPE_E_LIBNOTREGISTERED);
  // The version key is gone, so a second unregistration is an error and not a silent success.
  EXPECT_EQ(UnRegisterTypeLib(kLib, 2, 1, 0, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

}  // namespace
