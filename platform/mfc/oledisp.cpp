/*
 * Holds one IDispatch pointer and passes calls by DISPID on to the parvane::com helpers once the
 * arguments fit the kind of call.
 */
#include "platform/mfc/oledisp.h"

void COleDispatchDriver::AttachDispatch(IDispatch* dispatch, BOOL auto_release) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = auto_release;
}

IDispatch* COleDispatchDriver::DetachDispatch() {
  IDispatch* d = m_lpDispatch;
  // Cleared without a Release: the reference is now the caller's, and the destructor finds nothing
  // to release.
  m_lpDispatch = nullptr;
  return d;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

HRESULT COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT* result) {
  // Done before the checks, so the caller can clear the result after the early returns too.
  if (result) VariantInit(result);
  if (!m_lpDispatch) return E_POINTER;
  switch (flags) {
    case DISPATCH_METHOD: return parvane::com::CallMethod(m_lpDispatch, id, args, result);
    case DISPATCH_PROPERTYGET:
      return args.empty() && result ? parvane::com::GetProperty(m_lpDispatch, id, result) : E_INVALIDARG;
    case DISPATCH_PROPERTYPUT:
      return args.size() == 1 ? parvane::com::PutProperty(m_lpDispatch, id, args[0]) : E_INVALIDARG;
    default: return E_INVALIDARG;
  }
}
