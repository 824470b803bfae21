/*
 * Drives the worksheet document purely as a COM client: it is registered with regsvr, created by
 * ProgID and called through IDispatch::Invoke. The suite setup registers the module once in a
 * temporary home directory, and each test then starts with a new, running document. The fixture's
 * helpers wrap values in VARIANTs and pass them through Call, which turns the dispatch outcome
 * into a plain number. A typical test opens worksheet text, sets its inputs, recalculates and
 * reads the outputs, in that order.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hosts/sheetapp/sheet.h"
#include "hosts/sheetapp/sheetapp.h"
#include "platform/com/com.h"
#include "platform/com/runnable.h"

namespace {

using parvane::com::BstrFromUtf8;
using parvane::com::ComPtr;
using parvane::com::Utf8FromBstr;

// Also serves as the "already registered" flag: it is empty until the suite setup has created the
// directory.
std::string g_home;

class Document : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_home.empty()) return;
    char tmpl[] = "/tmp/parvane-sheet-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    // Must come before the regsvr command, because the child process inherits this environment.
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    // The lambda captures nothing, as atexit needs a plain function pointer. g_home was
    // constructed before this registration, so it is destroyed only after the handler has used it.
    std::atexit([] { std::system(("rm -rf '" + g_home + "'").c_str()); });
    std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/SHEETAPP.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(parvane::com::CreateByProgId(sheetapp::kDocumentProgId, IID_IUnknown, doc_.OutVoid())));
    // Has to precede the IDispatch query, since a document that is not running refuses that
    // interface.
    ASSERT_TRUE(SUCCEEDED(OleRun(doc_.get())));
    disp_ = doc_.As<IDispatch>();
    ASSERT_TRUE(disp_);
  }

  // Opens a worksheet written from `text`.
  LONG OpenText(const std::string& text) {
    std::string path = g_home + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vrn";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the document opens it.
    std::ofstream(path) << text;
    VARIANT a[1];
    a[0].vt = VT_BSTR;
    a[0].bstrVal = BstrFromUtf8(path);
    LONG r = Call(sheetapp::kDispOpen, a, 1);
    VariantClear(&a[0]);
    return r;
  }
  // Arguments in call order; answers the VT_I4 result, or -1 on an exception.
  LONG Call(DISPID id, VARIANT* args, UINT n, std::string* description = nullptr) {
    // Invoke takes arguments last first, so {name, re, im} goes out as {im, re, name}. The copies
    // are shallow: the caller still owns the strings and arrays and clears them afterwards.
    std::vector<VARIANT> rev(args, args + n);
    std::reverse(rev.begin(), rev.end());
    DISPPARAMS p{rev.data(), nullptr, n, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO ex{};
    HRESULT hr = disp_->Invoke(id, IID_IUnknown, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &result, &ex, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      // Copy the text before the BSTR is freed; the strings in EXCEPINFO belong to the caller of
      // Invoke.
      if (description) *description = Utf8FromBstr(ex.bstrDescription);
      SysFreeString(ex.bstrDescription);
      SysFreeString(ex.bstrSource);
      return -1;
    }
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(result.vt, VT_I4);
    return result.lVal;
  }
  // Takes ownership of re and im: both are cleared after the call, so callers can pass temporaries
  // but must not use or clear them again.
  LONG Set(const std::string& name, VARIANT re, VARIANT im) {
    VARIANT a[3];
    a[0].vt = VT_BSTR;
    a[0].bstrVal = BstrFromUtf8(name);
    a[1] = re;
    a[2] = im;
    LONG r = Call(sheetapp::kDispSetVariable, a, 3);
    for (auto& v : a) VariantClear(&v);
    return r;
  }
  // Overwrites re and im without clearing them, so they must not still own a string or array. The
  // document writes through the by-reference arguments, and the caller clears whatever comes back.
  LONG Get(const std::string& name, VARIANT* re, VARIANT* im) {
    VariantInit(re);
    VariantInit(im);
    VARIANT a[3];
    a[0].vt = VT_BSTR;
    a[0].bstrVal = BstrFromUtf8(name);
    a[1].vt = VT_BYREF | VT_VARIANT;
    a[1].pvarVal = re;
    a[2].vt = VT_BYREF | VT_VARIANT;
    a[2].pvarVal = im;
    LONG r = Call(sheetapp::kDispGetVariable, a, 3);
    VariantClear(&a[0]);
    return r;
  }
  LONG Recalc(std::string* why = nullptr) { return Call(sheetapp::kDispRecalculate, nullptr, 0, why); }

  static VARIANT Real(double x) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = x;
    return v;
  }
  static VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
  }
  // The vector must hold rows * cols numbers, column after column: for 2 x 2, {1, 2, 3, 4} makes
  // the rows [1 3] and [2 4].
  static VARIANT Array(LONG rows, LONG cols, std::vector<double> column_major) {
    SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(cols), 0}};
    SAFEARRAY* sa = SafeArrayCreate(VT_R8, 2, b);
    for (LONG c = 0; c < cols; ++c)
      for (LONG r = 0; r < rows; ++r) {
        LONG idx[2] = {r, c};
        SafeArrayPutElement(sa, idx, &column_major[r + c * rows]);
      }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_R8;
    v.parray = sa;
    return v;
  }
  static std::vector<double> Elements(const VARIANT& v, LONG* rows, LONG* cols) {
    EXPECT_EQ(v.vt, VT_ARRAY | VT_R8);
    // Upper bounds are inclusive and the lower bounds are taken as 0, so a bound of 1 means two
    // rows or columns.
    LONG hi0 = 0, hi1 = 0;
    SafeArrayGetUBound(v.parray, 1, &hi0);
    SafeArrayGetUBound(v.parray, 2, &hi1);
    *rows = hi0 + 1;
    *cols = hi1 + 1;
    std::vector<double> out;
    for (LONG c = 0; c < *cols; ++c)
      for (LONG r = 0; r < *rows; ++r) {
        LONG idx[2] = {r, c};
        double d = 0;
        SafeArrayGetElement(v.parray, idx, &d);
        out.push_back(d);
      }
    return out;
  }

  ComPtr<IUnknown> doc_;
  ComPtr<IDispatch> disp_;
};

TEST_F(Document, HandsOutItsAutomationInterfaceOnlyOnceRunning) {
  // A second document is needed here because SetUp has already run doc_.
  ComPtr<IUnknown> fresh;
  ASSERT_TRUE(SUCCEEDED(parvane::com::CreateByProgId(sheetapp::kDocumentProgId, IID_IUnknown, fresh.OutVoid())));
  EXPECT_FALSE(fresh.As<IDispatch>());
  auto run = fresh.As<IRunnableObject>();
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->IsRunning());
  EXPECT_TRUE(SUCCEEDED(OleRun(fresh.get())));
  EXPECT_TRUE(run->IsRunning());
  EXPECT_TRUE(fresh.As<IDispatch>());
}

TEST_F(Document, MethodsAreFoundByName) {
  // The lower-case "recalculate" checks that the lookup ignores case.
  for (auto [name, id] : {std::pair{u"SetVariable", sheetapp::kDispSetVariable},
                          {u"recalculate", sheetapp::kDispRecalculate},
                          {u"GetVariable", sheetapp::kDispGetVariable}}) {
    OLECHAR* n = const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(name));
    DISPID got = 0;
    EXPECT_TRUE(SUCCEEDED(disp_->GetIDsOfNames(IID_IUnknown, &n, 1, 0, &got)));
    EXPECT_EQ(got, id);
  }
  OLECHAR* n = const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(u"Evaluate"));
  DISPID got = 0;
  EXPECT_EQ(disp_->GetIDsOfNames(IID_IUnknown, &n, 1, 0, &got), DISP_E_UNKNOWNNAME);
}

TEST_F(Document, MatrixThroughAMatrixPackFormula) {
  ASSERT_EQ(OpenText("# factor of the input\nout0 := cholesky(in0)\n"), 1);
  ASSERT_EQ(Set("in0", Array(2, 2, {4, 2, 2, 3}), Empty()), 1);
  ASSERT_EQ(Recalc(), 1);
  VARIANT re, im;
  ASSERT_EQ(Get("out0", &re, &im), 1);
  LONG rows = 0, cols = 0;
  std::vector<double> l = Elements(re, &rows, &cols);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 2);
  // The lower factor of [4 2; 2 3].
  EXPECT_DOUBLE_EQ(l[0], 2);
  // Elements run by column, so l[1] is the entry below the diagonal, 2 / 2 = 1, and l[2] the zero
  // above it. The last is sqrt(3 - 1 * 1).
  EXPECT_DOUBLE_EQ(l[1], 1);
  EXPECT_DOUBLE_EQ(l[2], 0);
  EXPECT_DOUBLE_EQ(l[3], std::sqrt(2.0));
  EXPECT_EQ(im.vt, VT_EMPTY);
  VariantClear(&re);
}

TEST_F(Document, ScalarsAndComplexValuesKeepEveryBit) {
  ASSERT_EQ(OpenText("out0 := pnorm(in0, 0, 1)\nout1 := in1 * 2\n"), 1);
  ASSERT_EQ(Set("in0", Real(0.1), Empty()), 1);
  ASSERT_EQ(Set("in1", Real(1.5), Real(-0.25)), 1);
  ASSERT_EQ(Recalc(), 1);
  VARIANT re, im;
  ASSERT_EQ(Get("out0", &re, &im), 1);
  ASSERT_EQ(re.vt, VT_R8);
  EXPECT_NEAR(re.dblVal, 0.53982783727702899, 1e-15);
  EXPECT_EQ(im.vt, VT_EMPTY);
  ASSERT_EQ(Get("out1", &re, &im), 1);
  ASSERT_EQ(im.vt, VT_R8);
  // (1.5 - 0.25i) * 2 is exact in binary, so plain equality is enough.
  EXPECT_EQ(re.dblVal, 3.0);
  EXPECT_EQ(im.dblVal, -0.5);
  // A variable set and read back unchanged, with no line in between.
  ASSERT_EQ(Set("keep", Real(0.1 + 0.2), Empty()), 1);
  // 0.1 + 0.2 is not the double nearest 0.3, so a value rounded to a few digits on the way would
  // fail the comparison.
  ASSERT_EQ(Get("keep", &re, &im), 1);
  EXPECT_EQ(re.dblVal, 0.1 + 0.2);
}

TEST_F(Document, RefusalsAnswerZero) {
  VARIANT re, im;
  EXPECT_EQ(Get("nothing", &re, &im), 0);  // undefined
  ASSERT_EQ(OpenText("s := \"text\"\nf(x) := x\n"), 1);
  // Both definitions must succeed first; otherwise the zeros below could just mean undefined
  // names.
  ASSERT_EQ(Recalc(), 1);
  EXPECT_EQ(Get("s", &re, &im), 0);  // a string is no number
  EXPECT_EQ(Get("f", &re, &im), 0);  // nor is a function
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = BstrFromUtf8("abc");
  EXPECT_EQ(Set("x", text, Empty()), 0);                          // not a number
  // Both parts hold two elements, so only a comparison of rows and columns, not of the element
  // count, can reject them.
  EXPECT_EQ(Set("x", Array(2, 1, {1, 2}), Array(1, 2, {1, 2})), 0);  // parts differ in shape
  EXPECT_EQ(Set("x", Empty(), Empty()), 0);
  EXPECT_EQ(Set("2x", Real(1), Empty()), 0);  // no variable name
  EXPECT_EQ(Set("", Real(1), Empty()), 0);
  VARIANT path;
  VariantInit(&path);
  path.vt = VT_BSTR;
  path.bstrVal = BstrFromUtf8(g_home + "/missing.vrn");
  EXPECT_EQ(Call(sheetapp::kDispOpen, &path, 1), 0);
  VariantClear(&path);
}

TEST_F(Document, AFailingLineRaisesAnExceptionNamingIt) {
  ASSERT_EQ(OpenText("a := 1\nout0 := cholesky(in0)\n"), 1);
  std::string why;
  EXPECT_EQ(Recalc(&why), -1);  // in0 was never set
  EXPECT_NE(why.find("line 2"), std::string::npos) << why;
  // After the first pivot the remaining entry is 1 - 2 * 2 = -3, which has no real square root.
  // The lines opened earlier are still in place, so only the input changes.
  ASSERT_EQ(Set("in0", Array(2, 2, {1, 2, 2, 1}), Empty()), 1);  // not positive definite
  EXPECT_EQ(Recalc(&why), -1);
  EXPECT_NE(why.find("line 2: "), std::string::npos) << why;
}

TEST_F(Document, WrongArgumentsAreRefusedByTheDispatcher) {
  // Calls Invoke directly because Call would record these failing results as test failures. The
  // same single number has the wrong type for Open and is one argument too many for Recalculate.
  VARIANT num = Real(1);
  DISPPARAMS p{&num, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  // Starts at a value no valid index could have here, so reading 0 later proves the dispatcher
  // wrote it.
  UINT bad = 99;
  EXPECT_EQ(disp_->Invoke(sheetapp::kDispOpen, IID_IUnknown, 0, DISPATCH_METHOD, &p, &result, nullptr, &bad),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(disp_->Invoke(sheetapp::kDispRecalculate, IID_IUnknown, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(disp_->Invoke(77, IID_IUnknown, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
