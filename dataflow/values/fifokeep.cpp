// FIFOKEEP: the queue manager (CFifoKeep) and its one-slot queues
// (CDataQueue), which can be joined into groups (CQueueGroup) so that a put
// into any member reaches every member: the value itself goes to the first
// member, clones to the others. Each queue also keeps a clone of the last
// value put.
//
// Locks, always taken in this order:
//   1. the membership lock (one per module): the managers' lists, the
//      groups' member lists and each queue's group. Put and CanPut hold it
//      shared; creating, connecting, deleting and destroying queues hold it
//      exclusively, so a put never sees a group change or vanish under it.
//   2. a group's lock: one Put or CanPut at a time per group;
//   3. a queue's lock: its slot and its last-value copy.
// Values are released only after every lock is dropped.
#include <atomic>
#include <utility>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "platform/base/modules.h"
#include "platform/com/com.h"
#include "qv/qv.h"

namespace {

using parvane::com::ClassRegistration;

std::shared_mutex& Membership() {
  static std::shared_mutex m;
  return m;
}

class CDataQueue;
class CFifoKeep;

struct CQueueGroup {
  std::mutex lock;
  std::vector<CDataQueue*> members;  // in joining order

  // Both run under the shared membership lock. Broadcast hands back in
  // `drop` the values it replaced, for release after every lock is gone.
  HRESULT Broadcast(IQVDataType* value, std::vector<IQVDataType*>* drop);
  bool AllEmpty();
};

void ReleaseAll(std::vector<IQVDataType*>& values) {
  for (IQVDataType* v : values)
    if (v) v->Release();
  values.clear();
}

// IQVQueuePeek is the queue's identity.
class CDataQueue final : public parvane::com::Unknown<IQVQueuePeek, IQVQueueReader, IQVQueueWriter> {
 public:

  // ---- IQVQueuePeek ----
  STDMETHODIMP GetLast(IQVDataType** out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = last_;
    if (!last_) return S_FALSE;
    last_->AddRef();
    return S_OK;
  }

  // ---- IQVQueueReader ----
  STDMETHODIMP HasData() override {
    std::lock_guard<std::mutex> g(lock_);
    return count_ ? S_OK : S_FALSE;
  }
  STDMETHODIMP Get(IQVDataType** out) override {
    if (!out) return E_POINTER;
    *out = Dequeue();
    return *out ? S_OK : E_UNEXPECTED;
  }

  // ---- IQVQueueWriter ----
  STDMETHODIMP CanPut() override {
    std::shared_lock<std::shared_mutex> m(Membership());
    return group_->AllEmpty() ? S_OK : S_FALSE;
  }
  // Which queue of the group the writer used does not matter.
  STDMETHODIMP Put(IQVDataType* value) override {
    if (!value) return E_POINTER;
    std::vector<IQVDataType*> drop;
    HRESULT hr;
    {
      std::shared_lock<std::shared_mutex> m(Membership());
      hr = group_->Broadcast(value, &drop);
    }
    ReleaseAll(drop);
    return hr;
  }

  // Drops the pending value and the last-value copy.
  void Clear() {
    std::vector<IQVDataType*> drop;
    {
      std::lock_guard<std::mutex> g(lock_);
      drop = {slot_, last_};
      slot_ = last_ = nullptr;
      count_ = 0;
    }
    ReleaseAll(drop);
  }

  // Membership, under the exclusive membership lock. Join moves the queue
  // to the end of another group; a group left empty deletes itself.
  void Join(CQueueGroup* g) {
    LeaveGroup();
    JoinGroup(g);
  }
  void LeaveGroup() {
    auto& m = group_->members;
    for (auto it = m.begin(); it != m.end(); ++it)
      if (*it == this) {
        m.erase(it);
        break;
      }
    if (m.empty()) delete group_;
    group_ = nullptr;
  }
  void JoinGroup(CQueueGroup* g) {
    g->members.push_back(this);
    group_ = g;
  }

  // Stores one value; `copy` becomes the last-value copy (KeepLast). What
  // it replaces goes to `drop`, to be released once the locks are gone.
  void Enqueue(IQVDataType* value, IQVDataType* copy, std::vector<IQVDataType*>* drop) {
    std::lock_guard<std::mutex> g(lock_);
    KeepLast(copy, drop);
    // A put that did not ask CanPut replaces the pending value rather than
    // losing it unreleased or handing it out twice.
    if (count_) drop->push_back(slot_);
    slot_ = value;
    count_ = 1;
  }
  // The pending value with its reference, or null when there is none.
  IQVDataType* Dequeue() {
    std::lock_guard<std::mutex> g(lock_);
    if (count_ == 0) return nullptr;
    count_ = 0;
    return std::exchange(slot_, nullptr);
  }
  bool Empty() {
    std::lock_guard<std::mutex> g(lock_);
    return count_ == 0;
  }

  CQueueGroup* group_ = nullptr;
  CFifoKeep* manager_ = nullptr;  // the manager listing this queue, if any

 private:
  ~CDataQueue() { Clear(); }
  void FinalRelease() override;
  void KeepLast(IQVDataType* copy, std::vector<IQVDataType*>* drop) {
    drop->push_back(last_);
    last_ = copy;
  }

  parvane::com::ModuleLock module_lock_;
  std::mutex lock_;
  int count_ = 0;
  IQVDataType* slot_ = nullptr;
  IQVDataType* last_ = nullptr;
};

class CFifoKeep final : public parvane::com::Unknown<IQVFifoKeep> {
 public:

  STDMETHODIMP Reserved() override { return S_OK; }

  STDMETHODIMP CreateQueue(IQVQueuePeek** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* q = new (std::nothrow) CDataQueue();
    auto* g = new (std::nothrow) CQueueGroup();
    if (!q || !g) {
      delete g;
      if (q) q->Release();
      return E_OUTOFMEMORY;
    }
    std::unique_lock<std::shared_mutex> m(Membership());
    try {
      queues_.push_back(q);
      g->members.push_back(q);
    } catch (const std::bad_alloc&) {
      if (!queues_.empty() && queues_.back() == q) queues_.pop_back();
      m.unlock();
      delete g;
      q->Release();
      return E_OUTOFMEMORY;
    }
    q->group_ = g;
    q->manager_ = this;
    *out = q;  // the reference the manager owns
    return S_OK;
  }

  // Takes the queue out of the list and out of its group, empties it and
  // drops the manager's reference. A holder that took its own reference
  // keeps a working queue of its own until it releases it.
  STDMETHODIMP DeleteQueue(IQVQueuePeek* queue) override {
    if (!queue) return E_POINTER;
    CDataQueue* q = nullptr;
    {
      auto* lone = new (std::nothrow) CQueueGroup();
      if (!lone) return E_OUTOFMEMORY;
      std::unique_lock<std::shared_mutex> m(Membership());
      q = Unlist(queue);
      if (!q) {
        m.unlock();
        delete lone;
        return S_OK;
      }
      q->Join(lone);
    }
    q->Clear();
    q->Release();
    return S_OK;
  }

  STDMETHODIMP ClearAll() override {
    std::vector<CDataQueue*> all;
    {
      std::shared_lock<std::shared_mutex> m(Membership());
      try {
        all = queues_;
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      for (CDataQueue* q : all) q->AddRef();
    }
    for (CDataQueue* q : all) {
      q->Clear();
      q->Release();
    }
    return S_OK;
  }

  STDMETHODIMP Connect(IQVQueuePeek* a, IQVQueuePeek* b) override {
    if (!a || !b) return E_POINTER;
    std::unique_lock<std::shared_mutex> m(Membership());
    CDataQueue* qa = Find(a);
    CDataQueue* qb = Find(b);
    if (!qa || !qb) return E_INVALIDARG;
    if (qa == qb) return S_OK;  // leaving its own group would free the group it joins
    CQueueGroup* target = qb->group_;
    try {
      target->members.reserve(target->members.size() + 1);  // so that Join cannot fail half way
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    qa->Join(target);
    return S_OK;
  }

  // Called by a queue whose last reference went while it was still listed.
  void Forget(CDataQueue* q) {
    for (auto it = queues_.begin(); it != queues_.end(); ++it)
      if (*it == q) {
        queues_.erase(it);
        return;
      }
  }

 private:
  ~CFifoKeep() {
    // Its end gives up the list only. Every queue lives on as it is, with
    // its group, its values and the reference CreateQueue handed out, since
    // the holder of that pointer holds no reference of its own and may still
    // be reading the queue.
    std::unique_lock<std::shared_mutex> m(Membership());
    for (CDataQueue* q : queues_) q->manager_ = nullptr;
    queues_.clear();
  }

  CDataQueue* Find(IQVQueuePeek* peek) const {
    for (CDataQueue* q : queues_)
      if (static_cast<IQVQueuePeek*>(q) == peek) return q;
    return nullptr;
  }
  CDataQueue* Unlist(IQVQueuePeek* peek) {
    CDataQueue* q = Find(peek);
    if (q) {
      Forget(q);
      q->manager_ = nullptr;
    }
    return q;
  }

  parvane::com::ModuleLock module_lock_;
  std::vector<CDataQueue*> queues_;  // in creation order
};

// The last reference leaves the manager's list and the group first.
void CDataQueue::FinalRelease() {
  {
    std::unique_lock<std::shared_mutex> m(Membership());
    if (manager_) manager_->Forget(this);
    manager_ = nullptr;
    if (group_) LeaveGroup();
  }
  delete this;
}

// Every copy is made first (one per further member, and one last-value
// copy per member); when any copy fails nothing is enqueued, the copies are
// dropped and the failure is returned with the caller still owning its
// value. Otherwise the value itself goes to the first member and the copies
// to the others, under the group lock.
HRESULT CQueueGroup::Broadcast(IQVDataType* value, std::vector<IQVDataType*>* drop) {
  std::vector<IQVDataType*> made;
  const size_t n = members.size();
  try {
    made.reserve(2 * n);
    drop->reserve(3 * n);  // Enqueue below must not fail half way
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = S_OK;
  // made[0 .. n-2]: values for members 1..n-1; made[n-1 .. 2n-2]: last copies.
  for (size_t i = 0; i + 1 < 2 * n && SUCCEEDED(hr); ++i) {
    IQVDataType* c = nullptr;
    hr = value->Clone(&c);
    if (SUCCEEDED(hr) && !c) hr = E_POINTER;
    if (SUCCEEDED(hr)) made.push_back(c);
  }
  if (FAILED(hr)) {
    ReleaseAll(made);
    return hr;
  }
  {
    std::lock_guard<std::mutex> g(lock);
    members[0]->Enqueue(value, made[n - 1], drop);
    for (size_t i = 1; i < n; ++i) members[i]->Enqueue(made[i - 1], made[n - 1 + i], drop);
  }
  return S_OK;
}

bool CQueueGroup::AllEmpty() {
  std::lock_guard<std::mutex> g(lock);
  for (CDataQueue* q : members)
    if (!q->Empty()) return false;
  return true;
}

parvane::com::ClassFactory<CFifoKeep> g_factory;

const ClassRegistration kClass = {CLSID_FifoKeep, "Queue manager", kProgIdFifoKeep, nullptr, "Both"};

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_FifoKeep) return g_factory.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

PARVANE_EXPORT HRESULT DllRegisterServer() { return parvane::com::RegisterServerClass(ThisModule(), kClass); }
