// Running state of an embedded object: a server may hand out its automation
// interface only once it runs; OleRun starts it.
#pragma once
#include "platform/com/unknown.h"

struct IRunnableObject : IUnknown {
  static constexpr IID iid = {0x00000126, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(GetRunningClass)(CLSID* clsid) = 0;
  STDMETHOD(Run)(void* bind_context) = 0;
  STDMETHOD_(BOOL, IsRunning)() = 0;
  STDMETHOD(LockRunning)(BOOL lock, BOOL last_unlock_closes) = 0;
  STDMETHOD(SetContainedObject)(BOOL contained) = 0;

 protected:
  ~IRunnableObject() = default;
};
inline constexpr IID IID_IRunnableObject = IRunnableObject::iid;

// Puts the object into its running state; S_OK for an object that is not
// runnable (it always runs).
inline HRESULT OleRun(IUnknown* object) {
  if (!object) return E_INVALIDARG;
  IRunnableObject* r = nullptr;
  if (FAILED(object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&r))) || !r) return S_OK;
  HRESULT hr = r->Run(nullptr);
  r->Release();
  return hr;
}
