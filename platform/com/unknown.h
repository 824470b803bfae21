// IUnknown, IClassFactory and a reference-holding pointer. An interface is
// an abstract class whose virtual functions are its slots, in order; each
// carries its identifier as `iid` so that ComPtr can ask for it.
#pragma once
#include <atomic>
#include <new>
#include <type_traits>
#include <utility>
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#define STDMETHODCALLTYPE
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

struct IUnknown {
  static constexpr IID iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(QueryInterface)(REFIID riid, void** out) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

 protected:
  ~IUnknown() = default;  // objects go through Release, never delete
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  static constexpr IID iid = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** out) = 0;
  STDMETHOD(LockServer)(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;

namespace parvane::com {

// Holds one reference; releases it when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on p.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  // Adopts a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what it held.
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> u;
    if (p_) p_->QueryInterface(U::iid, u.OutVoid());
    return u;
  }

 private:
  T* p_ = nullptr;
};

// Reference count of objects and locks of the module whose code calls
// these (inline and hidden: one count per module, not one for the shared
// runtime); DllCanUnloadNow answers S_OK only at zero.
namespace detail {
[[gnu::visibility("hidden")]] inline std::atomic<LONG> module_refs{0};
}
[[gnu::visibility("hidden")]] inline void ModuleAddRef() { ++detail::module_refs; }
[[gnu::visibility("hidden")]] inline void ModuleRelease() { --detail::module_refs; }
[[gnu::visibility("hidden")]] inline LONG ModuleLockCount() { return detail::module_refs.load(); }

// Holds one lock on the module for as long as it lives: a member of an
// object whose module must stay loaded while the object is out.
struct ModuleLock {
  [[gnu::visibility("hidden")]] ModuleLock() { ModuleAddRef(); }
  [[gnu::visibility("hidden")]] ~ModuleLock() { ModuleRelease(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

// An entry of Unknown's list: answers I through the first listed interface
// that derives from it (IPersist through IPersistStream, say).
template <class I>
struct Also {};

namespace detail {
template <class E>
struct AlsoOf {
  static constexpr bool value = false;
};
template <class I>
struct AlsoOf<Also<I>> {
  static constexpr bool value = true;
  using type = I;
};
// The first of Es that derives from I and is not an Also entry.
template <class I, class... Es>
struct Via {
  static_assert(sizeof...(Es) > 0, "no listed interface derives from it");
};
template <class I, class E, class... Es>
struct Via<I, E, Es...> {
  static constexpr bool kThis = !AlsoOf<E>::value && std::is_base_of_v<I, E>;
  using type = typename std::conditional_t<kThis, std::type_identity<E>, Via<I, Es...>>::type;
};
}  // namespace detail

// IUnknown for a class that derives from the interfaces it lists and answers
// them (and Also<I> entries) through QueryInterface; IUnknown is its first
// listed interface, the object's identity. The count is thread-safe and
// starts at one; the last Release calls FinalRelease, which deletes the
// object unless a class whose lifetime is held elsewhere overrides it.
// Interface may be overridden to answer more or fewer interfaces.
template <class First, class... Entries>
class Unknown : public First, public Entries... {
  static_assert(!detail::AlsoOf<First>::value, "the first entry is the object's identity: an interface");

 public:
  Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = Interface(riid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) FinalRelease();
    return n;
  }

 protected:
  virtual ~Unknown() = default;
  virtual void FinalRelease() { delete this; }
  ULONG RefCount() const { return refs_.load(); }
  // The interface riid names, or null; no reference is taken.
  virtual void* Interface(REFIID riid) {
    if (riid == IID_IUnknown) return static_cast<First*>(this);
    void* p = Answer<First>(riid);
    ((p = p ? p : Answer<Entries>(riid)), ...);
    return p;
  }

 private:
  template <class E>
  void* Answer(REFIID riid) {
    if constexpr (detail::AlsoOf<E>::value) {
      using I = typename detail::AlsoOf<E>::type;
      using V = typename detail::Via<I, First, Entries...>::type;
      return riid == I::iid ? static_cast<I*>(static_cast<V*>(this)) : nullptr;
    } else {
      return riid == E::iid ? static_cast<E*>(this) : nullptr;
    }
  }

  std::atomic<ULONG> refs_{1};
};

// A class factory for T, which must have a constructor without arguments,
// start with one reference, and hand out interfaces through QueryInterface.
// Aggregation is refused. Keep one static instance per class: its own
// reference count does not keep the module loaded (nor does its last
// Release delete it); LockServer does.
template <class T>
class ClassFactory final : public Unknown<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* obj = new (std::nothrow) T();
    if (!obj) return E_OUTOFMEMORY;
    HRESULT hr = obj->QueryInterface(riid, out);
    obj->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ModuleAddRef();
    else
      ModuleRelease();
    return S_OK;
  }

 private:
  void FinalRelease() override {}
};

}  // namespace parvane::com
