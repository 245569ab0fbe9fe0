// Counted interface pointers: CComPtr<T> holds one reference to a T, and
// CComQIPtr<T> also takes any other interface, asking it for T.
//
// Copying adds a reference, moving hands it over, and destruction, Release()
// or reassignment drop it. Attach/Detach move a reference in or out without
// counting; operator& hands out the slot for an out-parameter and requires the
// pointer to be empty, so a held reference is never overwritten unreleased.
#pragma once

#include <cassert>
#include <type_traits>
#include <memory>
#include <utility>

#include "com/unknown.h"

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* q) noexcept : p(q) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* q) noexcept {
    if (q) q->AddRef();
    T* old = std::exchange(p, q);
    if (old) old->Release();
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      T* old = std::exchange(p, std::exchange(other.p, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  // Drops the held reference and empties the pointer.
  void Release() noexcept {
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* q) noexcept {
    T* old = std::exchange(p, q);
    if (old) old->Release();
  }
  // Gives the held reference to the caller.
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  // A new reference for an out-parameter.
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(out));
  }
  // Both pointers reach the same object (compared by their IUnknown).
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p || !other) return !p && !other;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    bool same = a == b && a != nullptr;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept;
  HRESULT CoCreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept;

  T* operator->() const noexcept {
    assert(p);
    return p;
  }
  T& operator*() const noexcept { return *p; }
  operator T*() const noexcept { return p; }
  T** operator&() noexcept {
    assert(!p && "an out-parameter slot must be empty");
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  T* get() const noexcept { return p; }

  // The held pointer; public, as out-parameter and comparison code reaches it.
  T* p = nullptr;
};

// Takes any interface and holds the T it answers (empty when it answers none).
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* q) noexcept : CComPtr<T>(q) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.get()) {}
  CComQIPtr(IUnknown* unknown) noexcept { Query(unknown); }
  template <class U>
  requires(!std::is_same_v<U, T> && !std::is_same_v<U, IUnknown>) CComQIPtr(U* other)
  noexcept { Query(other); }
  template <class U>
  CComQIPtr(const CComPtr<U>& other) noexcept {
    Query(other.get());
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.get());
    return *this;
  }
  CComQIPtr& operator=(T* q) noexcept {
    CComPtr<T>::operator=(q);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* unknown) noexcept {
    CComPtr<T>::Release();
    Query(unknown);
    return *this;
  }

 private:
  template <class U>
  void Query(U* other) noexcept {
    if (!other) return;
    T* found = nullptr;
    if (SUCCEEDED(other->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(&found)))) this->Attach(found);
  }
};

// CComQIPtr<IUnknown> is the identity pointer of an object.
template <>
class CComQIPtr<IUnknown> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() noexcept = default;
  template <class U>
  CComQIPtr(U* other) noexcept {
    if (!other) return;
    IUnknown* found = nullptr;
    if (SUCCEEDED(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&found)))) Attach(found);
  }
};
