// The class object of the text document class: once registered, every
// request for the class reaches this one program, each object a document
// of its own; withdrawn, the class is no longer found.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "textserver/app.h"
#include "textserver/server.h"
#include "textserver/tests/home.h"

namespace {

class ServerTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    CoInitialize(nullptr);
    ASSERT_EQ(CLSIDFromString(parvane::com::Utf16(textcomp::kClsid).c_str(), &clsid_), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    HomeTest::TearDown();
  }
  IClassFactory* Factory() {
    void* f = nullptr;
    HRESULT hr = CoGetClassObject(clsid_, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &f);
    return SUCCEEDED(hr) ? static_cast<IClassFactory*>(f) : nullptr;
  }
  CLSID clsid_{};
};

TEST_F(ServerTest, OneRegisteredProgramServesEveryObjectOfTheClass) {
  EXPECT_EQ(Factory(), nullptr);
  textcomp::CPadServer server;
  ASSERT_TRUE(server.RegisterAll());
  ASSERT_TRUE(server.RegisterAll());  // a second call registers nothing more

  IClassFactory* first = Factory();
  ASSERT_NE(first, nullptr);
  IUnknown* a = nullptr;
  ASSERT_EQ(first->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  // A later request, after the first object was made, still reaches this server.
  IClassFactory* second = Factory();
  ASSERT_EQ(second, first);
  IUnknown* b = nullptr;
  ASSERT_EQ(second->CreateInstance(nullptr, textcomp::CPadObject::iid, reinterpret_cast<void**>(&b)), S_OK);
  ASSERT_NE(a, b);
  ASSERT_EQ(server.Documents().size(), 2u);
  auto* doc_b = static_cast<textcomp::CPadObject*>(b)->Document();
  EXPECT_NE(doc_b, static_cast<textcomp::CPadObject*>(a)->Document());
  EXPECT_FALSE(IsWindowVisible(doc_b->View()->Frame()));

  IUnknown* outer = a;
  void* refused = reinterpret_cast<void*>(1);
  EXPECT_EQ(first->CreateInstance(outer, IID_IUnknown, &refused), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(first->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(server.Documents().size(), 2u);  // the refused requests left no document behind

  first->LockServer(TRUE);
  EXPECT_EQ(server.LockCount(), 1);
  first->LockServer(FALSE);
  EXPECT_EQ(server.LockCount(), 0);

  a->Release();
  EXPECT_EQ(server.Documents(), std::vector<textcomp::CPadDoc*>{doc_b});
  b->Release();
  EXPECT_TRUE(server.Documents().empty());
  first->Release();
  second->Release();

  server.RevokeAll();
  EXPECT_FALSE(server.IsRegistered());
  EXPECT_EQ(Factory(), nullptr);
}

TEST_F(ServerTest, AServerGoingAwayWithdrawsItsClass) {
  {
    textcomp::CPadServer server;
    ASSERT_TRUE(server.RegisterAll());
    IClassFactory* f = Factory();
    ASSERT_NE(f, nullptr);
    f->Release();
  }
  EXPECT_EQ(Factory(), nullptr);
}

}  // namespace
