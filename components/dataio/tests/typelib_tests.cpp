// QVDATAIO's type library: each component's type information, the library
// as registered, and its registration with the module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "components/dataio/tests/suite.h"
#include "components/dataio/typelib.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/com/typeinfo.h"

namespace {

using parvane::com::ComPtr;
using parvane::com::GuidToString;

constexpr CLSID kConstantClsid = {0x1E011318, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kInspectorClsid = {0x1E011316, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kFileReadClsid = {0xBBF0C512, 0xAAA2, 0x11D0, {0xA6, 0x97, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kFileWriteClsid = {0x1E01131A, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

// One expected member of a dispatch interface. The tables are compared both ways: each entry is
// looked up in the type information, and each variable found there must be in the table.
struct Member {
  const char* name;
  DISPID id;
  VARTYPE vt;  // a method's result: VT_VOID (24)
  bool method = false;
};

// `dispatch` is the interface with the members listed; `events` is the outgoing one, which has
// none.
struct Component {
  const char* progid;
  CLSID clsid;
  IID dispatch, events;
  std::vector<Member> members;
};

// Shared by the two file components, whose interfaces differ in their IDs but not in their
// members.
const std::vector<Member> kFileMembers = {
    {"FileName", 1, VT_BSTR}, {"FilterType", 2, VT_I4}, {"Inputs", 3, VT_I4}, {"Outputs", 4, VT_I4},
    {"AboutBox", DISPID_ABOUTBOX, 24, true}};

const Component kComponents[] = {
    {"Quorbit.Constant.OCX", kConstantClsid, dataio::IID_DConstant, dataio::IID_DConstantEvents,
     {{"Value", 1, VT_VARIANT}, {"IValue", 2, VT_VARIANT}, {"Inputs", 3, VT_I4}, {"Outputs", 4, VT_I4},
      {"ShowIndexLabels", 5, VT_BOOL}, {"Height", 6, VT_I4}, {"Width", 7, VT_I4}, {"Continuous", 8, VT_BOOL},
      {"AboutBox", DISPID_ABOUTBOX, 24, true}}},
    {"Quorbit.Inspector.OCX", kInspectorClsid, dataio::IID_DInspector, dataio::IID_DInspectorEvents,
     {{"Value", 1, VT_VARIANT}, {"IValue", 2, VT_VARIANT}, {"Inputs", 3, VT_I4}, {"Outputs", 4, VT_I4},
      {"DisplayPrecision", 5, VT_I4}, {"ExpThreshold", 6, VT_I4}, {"ZeroTolerance", 7, VT_I4},
      {"ShowIndexLabels", 8, VT_BOOL}, {"Height", 9, VT_I4}, {"Width", 10, VT_I4},
      {"AboutBox", DISPID_ABOUTBOX, 24, true}}},
    {"Quorbit.FileIORead.OCX", kFileReadClsid, dataio::IID_DFileIORead, dataio::IID_DFileIOReadEvents, kFileMembers},
    {"Quorbit.FileIOWrite.OCX", kFileWriteClsid, dataio::IID_DFileIOWrite, dataio::IID_DFileIOWriteEvents,
     kFileMembers}};

// Takes over the string: it is freed here, so the caller must not use or free `b` afterwards.
std::string Take(BSTR b) {
  std::string s = parvane::com::Utf8FromBstr(b);
  SysFreeString(b);
  return s;
}

MEMBERID IdOf(ITypeInfo* info, const std::string& name, HRESULT* hr) {
  std::u16string w = parvane::com::Utf16(name);
  LPOLESTR names[] = {const_cast<LPOLESTR>(w.c_str())};
  // A value no member has, so a lookup that leaves the id untouched cannot pass for a match or for
  // MEMBERID_NIL.
  MEMBERID id = 12345;
  *hr = info->GetIDsOfNames(names, 1, &id);
  return id;
}

class TypeLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dataio_test::RegisterOnce(); }
};

class ComponentTypeInfo : public TypeLibrary, public ::testing::WithParamInterface<Component> {};

TEST_P(ComponentTypeInfo, AnswersEachMemberAndRefusesOthers) {
  const Component& c = GetParam();
  ComPtr<IDispatch> d;
  ASSERT_EQ(parvane::com::CreateByProgId(c.progid, IID_IDispatch, d.OutVoid()), S_OK);
  UINT count = 0;
  ASSERT_EQ(d->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(d->GetTypeInfo(0, 0x409, info.Out()), S_OK) << c.progid;
  ComPtr<ITypeInfo> none;
  // There is exactly one type description, so index 0 is the only one accepted.
  EXPECT_EQ(d->GetTypeInfo(1, 0, none.Out()), DISP_E_BADINDEX);

  TYPEATTR* a = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->guid, c.dispatch);
  EXPECT_EQ(a->typekind, TKIND_DISPATCH);
  // Properties are described as variables and methods as functions. The Constant component has
  // nine members, one of them a method, so cVars must be 8 and cFuncs 1.
  size_t methods = 0;
  for (const Member& m : c.members) methods += m.method;
  EXPECT_EQ(a->cFuncs, methods);
  EXPECT_EQ(a->cVars, c.members.size() - methods);
  // Copied out because the attributes may not be read after ReleaseTypeAttr, and both loops below
  // need the counts.
  WORD vars = a->cVars, funcs = a->cFuncs;
  info->ReleaseTypeAttr(a);

  // Each member by name and by DISPID, with its type.
  for (const Member& m : c.members) {
    HRESULT hr;
    EXPECT_EQ(IdOf(info.get(), m.name, &hr), m.id) << m.name;
    EXPECT_EQ(hr, S_OK) << m.name;
    BSTR name = nullptr;
    UINT n = 0;
    ASSERT_EQ(info->GetNames(m.id, &name, 1, &n), S_OK) << m.name;
    EXPECT_EQ(Take(name), m.name);
  }
  for (WORD i = 0; i < vars; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(info->GetVarDesc(i, &v), S_OK);
    // Matched by DISPID, so the order in which the library lists its variables does not matter.
    auto it = std::find_if(c.members.begin(), c.members.end(), [&](const Member& m) { return m.id == v->memid; });
    ASSERT_NE(it, c.members.end()) << v->memid;
    EXPECT_FALSE(it->method) << it->name;
    EXPECT_EQ(v->elemdescVar.tdesc.vt, it->vt) << it->name;
    EXPECT_EQ(v->wVarFlags, 0) << it->name;  // every property can be set
    info->ReleaseVarDesc(v);
  }
  for (WORD i = 0; i < funcs; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    // AboutBox is the only method in the tables, so any function found here has to be that one,
    // without parameters or a result.
    EXPECT_EQ(f->memid, DISPID_ABOUTBOX);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, 24);
    EXPECT_EQ(f->cParams, 0);
    info->ReleaseFuncDesc(f);
  }

  // What the interface does not have.
  HRESULT hr;
  EXPECT_EQ(IdOf(info.get(), "Nothing", &hr), MEMBERID_NIL);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  BSTR name = nullptr;
  UINT n = 0;
  // No table uses 42 as a DISPID.
  EXPECT_EQ(info->GetNames(42, &name, 1, &n), TYPE_E_ELEMENTNOTFOUND);

  // A call through the type information reaches the component.
  VARIANT direct, through;
  VariantInit(&direct);
  VariantInit(&through);
  DISPPARAMS empty{nullptr, nullptr, 0, 0};
  // Member 4 is Outputs in all four tables. It is read once directly and once through
  // ITypeInfo::Invoke, which has to land on the same object and bring back the same type and
  // value.
  ASSERT_EQ(parvane::com::GetProperty(d.get(), 4, &direct), S_OK);
  ASSERT_EQ(info->Invoke(d.get(), 4, DISPATCH_PROPERTYGET, &empty, &through, nullptr, nullptr), S_OK);
  EXPECT_EQ(through.vt, direct.vt);
  EXPECT_EQ(through.lVal, direct.lVal);
}

INSTANTIATE_TEST_SUITE_P(Components, ComponentTypeInfo, ::testing::ValuesIn(kComponents));

TEST_F(TypeLibrary, DescribesEachComponentsClassAndInterfaces) {
  ComPtr<ITypeLib> lib;
  // Version 1.0 is found through the registry, so this also depends on the registration done by
  // RegisterOnce.
  ASSERT_EQ(LoadRegTypeLib(dataio::kTypeLib, 1, 0, 0x409, lib.Out()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, dataio::kTypeLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), "QVDATAIOLib");
  // Three descriptions for each of the four components: the class, its dispatch interface and its
  // event interface.
  EXPECT_EQ(lib->GetTypeInfoCount(), 12u);
  for (const Component& c : kComponents) {
    ComPtr<ITypeInfo> cls;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(c.clsid, cls.Out()), S_OK) << c.progid;
    TYPEATTR* a = nullptr;
    ASSERT_EQ(cls->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->typekind, TKIND_COCLASS);
    EXPECT_TRUE(a->wTypeFlags & TYPEFLAG_FCONTROL);
    ASSERT_EQ(a->cImplTypes, 2);
    cls->ReleaseTypeAttr(a);
    for (UINT i = 0; i < 2; ++i) {
      HREFTYPE ref = 0;
      int32_t flags = 0;
      ComPtr<ITypeInfo> iface;
      ASSERT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
      ASSERT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
      ASSERT_EQ(cls->GetRefTypeInfo(ref, iface.Out()), S_OK);
      ASSERT_EQ(iface->GetTypeAttr(&a), S_OK);
      // The source flag marks the event interface. The expected ID is chosen by it, so the test
      // does not depend on which of the two comes first.
      bool source = flags & IMPLTYPEFLAG_FSOURCE;
      EXPECT_EQ(a->guid, source ? c.events : c.dispatch) << c.progid;
      if (source) {
        EXPECT_EQ(a->cVars + a->cFuncs, 0) << "the components raise no events";
      }
      iface->ReleaseTypeAttr(a);
    }
  }
}

// Registering twice succeeds and leaves one set of entries; unregistering
// removes the library, its interfaces and the classes that point at it.
TEST_F(TypeLibrary, RegisteredTwiceThenUnregisteredClean) {
  std::string lib = "TypeLib\\" + GuidToString(dataio::kTypeLib);
  // RegisterOnce has already registered the module, so this is the second time.
  ASSERT_EQ(std::system(dataio_test::RegsvrCommand("", true).c_str()), 0);
  auto path = parvane::RegGetString(HKEY_CLASSES_ROOT, lib + "\\1.0\\0\\win64");
  ASSERT_TRUE(path);
  // Compares the files themselves rather than their names, so another spelling of the same path is
  // accepted.
  EXPECT_TRUE(std::filesystem::equivalent(*path, std::string(PARVANE_BIN_DIR) + "/QVDATAIO.so")) << *path;
  // A single version key shows that the repeated registration added no second entry.
  EXPECT_EQ(parvane::RegSubKeys(HKEY_CLASSES_ROOT, lib), std::vector<std::string>{"1.0"});
  for (const Component& c : kComponents) {
    EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(c.clsid) + "\\TypeLib"),
              std::optional<std::string>(GuidToString(dataio::kTypeLib)))
        << c.progid;
    for (const IID& iid : {c.dispatch, c.events})
      EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, "Interface\\" + GuidToString(iid) + "\\TypeLib"),
                std::optional<std::string>(GuidToString(dataio::kTypeLib)))
          << c.progid;
  }

  // This component stays alive while the module is unregistered. Its GetTypeInfo must then fail,
  // and work again on the same object once the library is back, so it may not hold on to the
  // earlier failure.
  ComPtr<IDispatch> live;
  ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.Inspector.OCX", IID_IDispatch, live.OutVoid()), S_OK);
  ASSERT_EQ(std::system(dataio_test::RegsvrCommand("-u", true).c_str()), 0);
  EXPECT_TRUE(parvane::RegSubKeys(HKEY_CLASSES_ROOT, lib).empty());
  for (const Component& c : kComponents) {
    EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(c.clsid) + "\\TypeLib"));
    for (const IID& iid : {c.dispatch, c.events})
      EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, "Interface\\" + GuidToString(iid))) << c.progid;
  }
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(live->GetTypeInfo(0, 0, info.Out()), TYPE_E_LIBNOTREGISTERED);
  // Nothing is left to unregister.
  EXPECT_NE(std::system(dataio_test::RegsvrCommand("-u", true).c_str()), 0);
  // The registry is shared by the whole process, so without this step later tests would find no
  // library or components.
  ASSERT_EQ(std::system(dataio_test::RegsvrCommand("", true).c_str()), 0);  // for the other cases
  EXPECT_EQ(live->GetTypeInfo(0, 0, info.Out()), S_OK);
}

}  // namespace
