// The class library's automation driver: a client that holds one IDispatch
// and calls its members by DISPID.
#pragma once
#include <vector>
#include "platform/com/dispatch.h"

class COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  explicit COleDispatchDriver(IDispatch* dispatch, BOOL auto_release = TRUE) {
    AttachDispatch(dispatch, auto_release);
  }
  virtual ~COleDispatchDriver() { ReleaseDispatch(); }
  COleDispatchDriver(const COleDispatchDriver&) = delete;
  COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

  // Takes over a reference of `dispatch` (the one held before is released);
  // with auto_release the driver releases it when done.
  void AttachDispatch(IDispatch* dispatch, BOOL auto_release = TRUE);
  // Hands the reference back to the caller; the driver holds nothing then.
  IDispatch* DetachDispatch();
  void ReleaseDispatch();

  // A member call: DISPATCH_METHOD with the arguments first first,
  // DISPATCH_PROPERTYGET without arguments, DISPATCH_PROPERTYPUT with one.
  // The result (may be null) is the caller's to clear. E_POINTER with no
  // IDispatch held, E_INVALIDARG for another kind or argument count.
  HRESULT InvokeHelper(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT* result);
  HRESULT GetProperty(DISPID id, VARIANT* result) { return InvokeHelper(id, DISPATCH_PROPERTYGET, {}, result); }
  HRESULT SetProperty(DISPID id, const VARIANT& value) {
    return InvokeHelper(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
  }

  IDispatch* m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;
};
