// The class object the running program registers for the text document
// class: one program serves every object of the class, each object a
// document of its own, hidden until its container shows it.
#pragma once
#include <atomic>
#include <memory>
#include <vector>
#include "platform/com/com.h"
#include "textserver/pad.h"

namespace textcomp {

class CPadServer;

// A text object handed to a container; releasing its last reference closes
// the document.
class CPadObject final : public parvane::com::Unknown<IUnknown> {
 public:
  static constexpr IID iid = {0x158EC4A7, 0xAA7A, 0x11CF, {0x9E, 0xF4, 0x00, 0x40, 0x05, 0x16, 0xDA, 0x0A}};
  CPadObject(CPadServer* server, std::unique_ptr<CPadDoc> doc);
  CPadDoc* Document() { return doc_.get(); }

 private:
  ~CPadObject() override;
  // Its own identifier answers with its IUnknown too.
  void* Interface(REFIID riid) override { return Unknown::Interface(riid == iid ? IID_IUnknown : riid); }
  CPadServer* server_;
  std::unique_ptr<CPadDoc> doc_;
};

// Connects the class identifier to the document: RegisterAll offers the
// class object (for many objects, so a container's later requests reach this
// same program); RevokeAll withdraws it.
class CPadServer final : public parvane::com::Unknown<IClassFactory> {
 public:
  CPadServer();
  ~CPadServer();
  CPadServer(const CPadServer&) = delete;
  CPadServer& operator=(const CPadServer&) = delete;
  bool RegisterAll();
  void RevokeAll();
  bool IsRegistered() const { return cookie_ != 0; }
  // The documents its objects hold now.
  const std::vector<CPadDoc*>& Documents() const { return documents_; }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;
  LONG LockCount() const { return locks_; }

 private:
  friend class CPadObject;
  // The program owns the class object; its count does not.
  void FinalRelease() override {}
  void Forget(CPadDoc* doc);
  CLSID clsid_{};
  DWORD cookie_ = 0;
  std::atomic<LONG> locks_{0};
  std::vector<CPadDoc*> documents_;
};

}  // namespace textcomp
