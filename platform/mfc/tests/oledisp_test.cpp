// The automation driver: what it hands the server (kind, argument order)
// and when it lets go of its reference.
#include <gtest/gtest.h>

#include <vector>
#include "platform/mfc/oledisp.h"

namespace {

// A server that records each Invoke and answers a VT_I4 of the first
// argument it received (the last one given).
class Recorder final : public IDispatch {
 public:
  int refs = 1;
  WORD flags = 0;
  std::vector<LONG> received;  // as DISPPARAMS holds them
  STDMETHOD(QueryInterface)(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD f, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, UINT*) override {
    flags = f;
    received.clear();
    for (UINT i = 0; i < p->cArgs; ++i) received.push_back(p->rgvarg[i].lVal);
    if (result) {
      result->vt = VT_I4;
      result->lVal = received.empty() ? -1 : received[0];
    }
    return S_OK;
  }
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

TEST(DispatchDriver, MethodArgumentsReachTheServerLastFirst) {
  Recorder server;
  COleDispatchDriver d(&server);
  VARIANT r;
  ASSERT_EQ(d.InvokeHelper(7, DISPATCH_METHOD, {I4(1), I4(2), I4(3)}, &r), S_OK);
  EXPECT_EQ(server.flags, DISPATCH_METHOD);
  EXPECT_EQ(server.received, (std::vector<LONG>{3, 2, 1}));
  EXPECT_EQ(r.lVal, 3);
  ASSERT_EQ(d.SetProperty(8, I4(5)), S_OK);
  EXPECT_EQ(server.flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(d.InvokeHelper(8, DISPATCH_PROPERTYGET, {I4(1)}, &r), E_INVALIDARG);
  d.DetachDispatch();
}

TEST(DispatchDriver, ReleasesOnlyWhatItWasToldTo) {
  Recorder server;
  server.refs = 3;
  {
    COleDispatchDriver d(&server);
    d.AttachDispatch(&server, FALSE);  // the first reference is released here
    EXPECT_EQ(server.refs, 2);
  }
  EXPECT_EQ(server.refs, 2);  // not auto-released
  {
    COleDispatchDriver d(&server);
    EXPECT_EQ(d.DetachDispatch(), &server);
    EXPECT_EQ(d.m_lpDispatch, nullptr);
  }
  EXPECT_EQ(server.refs, 2);
  COleDispatchDriver empty;
  VARIANT r;
  r.vt = VT_BSTR;  // whatever the caller left there is not cleared as a string
  EXPECT_EQ(empty.InvokeHelper(1, DISPATCH_METHOD, {}, &r), E_POINTER);
  EXPECT_EQ(r.vt, VT_EMPTY);
}

}  // namespace
