#include "textserver/server.h"

#include <algorithm>
#include <new>
#include "textserver/app.h"

namespace textcomp {

CPadObject::CPadObject(CPadServer* server, std::unique_ptr<CPadDoc> doc) : server_(server), doc_(std::move(doc)) {
  server_->documents_.push_back(doc_.get());
}

CPadObject::~CPadObject() { server_->Forget(doc_.get()); }

CPadServer::CPadServer() { CLSIDFromString(parvane::com::Utf16(kClsid).c_str(), &clsid_); }

CPadServer::~CPadServer() { RevokeAll(); }

bool CPadServer::RegisterAll() {
  if (cookie_) return true;
  return SUCCEEDED(CoRegisterClassObject(clsid_, static_cast<IClassFactory*>(this), CLSCTX_LOCAL_SERVER,
                                         REGCLS_MULTIPLEUSE, &cookie_));
}

void CPadServer::RevokeAll() {
  if (!cookie_) return;
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
}

STDMETHODIMP CPadServer::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto doc = std::make_unique<CPadDoc>();
  if (!doc->Create()) return E_OUTOFMEMORY;
  auto* object = new (std::nothrow) CPadObject(this, std::move(doc));
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

STDMETHODIMP CPadServer::LockServer(BOOL lock) {
  if (lock) ++locks_;
  else if (locks_ > 0) --locks_;
  return S_OK;
}

void CPadServer::Forget(CPadDoc* doc) {
  documents_.erase(std::remove(documents_.begin(), documents_.end(), doc), documents_.end());
}

}  // namespace textcomp
