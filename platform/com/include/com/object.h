// Reference-counted objects built from an interface table.
//
// A class derives from com::ObjectRoot and from the interfaces it implements,
// and lists them once:
//
//   class Counter : public com::ObjectRoot, public ICounter, public IDispatch {
//    public:
//     using Interfaces = com::InterfaceTable<Counter, ICounter, com::Via<IDispatch, ICounter>>;
//     ...
//   };
//
// com::Object<Counter> then supplies QueryInterface, AddRef and Release for
// every base at once. QueryInterface answers exactly the listed identifiers
// (IUnknown always, through the first entry, so every request for IUnknown
// returns the same pointer: the object's identity). Via<A, B> answers A's
// identifier with the B base, for interfaces reached through a derived one;
// AnswerAs<&IID_X, B> answers an identifier that has no C++ type with B.
//
// Kinds of object:
//   Object<T>        counts, deletes itself at zero, holds a module lock for
//                    its lifetime (the usual creatable class);
//   ObjectNoLock<T>  the same without the module lock (class factories the
//                    module keeps, internal helpers);
//   ObjectGlobal<T>  never deletes itself; each outstanding reference holds a
//                    module lock (a singleton owned by its factory).
//
// Costs: QueryInterface walks the table (a few entries); AddRef and Release
// are one atomic operation. Construction runs T's constructor, then
// FinalConstruct; a failing FinalConstruct destroys the object.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <span>
#include <utility>

#include "com/module.h"
#include "com/unknown.h"

namespace com {

// One answered interface: its identifier and how to reach it from the object.
struct InterfaceEntry {
  const IID* iid;
  void* (*cast)(void* object);
};

// Answers identifier A with the B base of the object (B derives from A).
template <class A, class B>
struct Via {};
// Answers an identifier with no C++ type of its own (a dispatch event
// interface, say) with the B base of the object.
template <const IID* Id, class B>
struct AnswerAs {};

namespace detail {
template <class T, class E>
struct EntryOf {
  static void* Cast(void* object) { return static_cast<E*>(static_cast<T*>(object)); }
  static constexpr InterfaceEntry value{&IidOf<E>(), &Cast};
};
template <class T, const IID* Id, class B>
struct EntryOf<T, AnswerAs<Id, B>> {
  static void* Cast(void* object) { return static_cast<B*>(static_cast<T*>(object)); }
  static constexpr InterfaceEntry value{Id, &Cast};
};
template <class T, class A, class B>
struct EntryOf<T, Via<A, B>> {
  static void* Cast(void* object) { return static_cast<A*>(static_cast<B*>(static_cast<T*>(object))); }
  static constexpr InterfaceEntry value{&IidOf<A>(), &Cast};
};
}  // namespace detail

template <class T, class... Entries>
struct InterfaceTable {
  static_assert(sizeof...(Entries) > 0, "an object answers at least one interface");
  using Class = T;
  static constexpr InterfaceEntry entries[] = {detail::EntryOf<T, Entries>::value...};
  static std::span<const InterfaceEntry> Get() { return entries; }
};

// Looks riid up in a table; on success *out holds the interface, not yet
// counted (the caller adds the reference).
HRESULT FindInterface(void* object, std::span<const InterfaceEntry> table, REFIID riid, void** out) noexcept;

// State shared by every object: the reference count and the object's lock.
class ObjectRoot {
 public:
  ObjectRoot() = default;
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  // Runs after construction, before the first reference is handed out.
  HRESULT FinalConstruct() { return S_OK; }
  // Runs when the last reference goes, before the destructor.
  void FinalRelease() {}

  // The object's own lock (guards its members, never held across a call out).
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  std::recursive_mutex& Mutex() { return lock_; }

 protected:
  ~ObjectRoot() = default;
  ULONG InternalAddRef() noexcept { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG InternalRelease() noexcept { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  ULONG RefCount() const noexcept { return refs_.load(std::memory_order_acquire); }

 private:
  std::atomic<ULONG> refs_{0};
  std::recursive_mutex lock_;
};

// IUnknown for T over its interface table; Kind decides locking and lifetime.
template <class T>
class ObjectBase : public T {
 public:
  using T::T;
  HRESULT QueryInterface(REFIID riid, void** out) override {
    using Listed = typename T::Interfaces::Class;
    HRESULT hr = FindInterface(static_cast<Listed*>(this), T::Interfaces::Get(), riid, out);
    // Through the kind's own AddRef, so a singleton's references lock too.
    if (SUCCEEDED(hr)) static_cast<IUnknown*>(*out)->AddRef();
    return hr;
  }
};

template <class T>
class Object final : public ObjectBase<T> {
 public:
  template <class... A>
  explicit Object(A&&... args) : ObjectBase<T>(std::forward<A>(args)...) {
    ThisModule().Lock();
  }
  ~Object() { ThisModule().Unlock(); }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG n = this->InternalRelease();
    if (n == 0) {
      this->RefsForDestruction();
      this->FinalRelease();
      delete this;
    }
    return n;
  }

  // A new object with no reference yet (count 0), after FinalConstruct.
  template <class... A>
  static HRESULT CreateInstance(Object** out, A&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* object = new (std::nothrow) Object(std::forward<A>(args)...);
    if (!object) return E_OUTOFMEMORY;
    object->InternalAddRef();  // guards against a release inside FinalConstruct
    HRESULT hr = object->FinalConstruct();
    object->InternalRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *out = object;
    return S_OK;
  }
  // A new object answering riid (the reference belongs to the caller).
  template <class... A>
  static HRESULT CreateInstance(REFIID riid, void** out, A&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Object* object = nullptr;
    HRESULT hr = CreateInstance(&object, std::forward<A>(args)...);
    if (FAILED(hr)) return hr;
    object->AddRef();
    hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  }

 private:
  // A stray AddRef/Release pair in FinalRelease must not delete twice.
  void RefsForDestruction() { this->InternalAddRef(); }
};

template <class T>
class ObjectNoLock final : public ObjectBase<T> {
 public:
  template <class... A>
  explicit ObjectNoLock(A&&... args) : ObjectBase<T>(std::forward<A>(args)...) {}
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG n = this->InternalRelease();
    if (n == 0) {
      this->InternalAddRef();
      this->FinalRelease();
      delete this;
    }
    return n;
  }
  // A new object with one reference for the caller, or null.
  template <class... A>
  static ObjectNoLock* Create(A&&... args) {
    auto* object = new (std::nothrow) ObjectNoLock(std::forward<A>(args)...);
    if (!object) return nullptr;
    object->InternalAddRef();
    if (FAILED(object->FinalConstruct())) {
      delete object;
      return nullptr;
    }
    return object;
  }
};

template <class T>
class ObjectGlobal final : public ObjectBase<T> {
 public:
  template <class... A>
  explicit ObjectGlobal(A&&... args) : ObjectBase<T>(std::forward<A>(args)...) {
    constructed_ = this->FinalConstruct();
  }
  ~ObjectGlobal() { this->FinalRelease(); }
  ULONG AddRef() override {
    ThisModule().Lock();
    return this->InternalAddRef();
  }
  ULONG Release() override {
    ULONG n = this->InternalRelease();
    ThisModule().Unlock();
    return n;
  }
  HRESULT ConstructResult() const { return constructed_; }

 private:
  HRESULT constructed_ = S_OK;
};

}  // namespace com
