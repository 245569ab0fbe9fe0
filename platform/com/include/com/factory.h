// Class factories and the class table of an in-process server.
//
// ClassFactory<T> makes a new com::Object<T> per CreateInstance;
// SingletonClassFactory<T> hands out the one instance of T in the process,
// made on the first request and kept until the library is unloaded. Both
// refuse aggregation (CLASS_E_NOAGGREGATION) and keep the module locked while
// LockServer(TRUE) calls outnumber LockServer(FALSE).
//
// A server lists its classes once as a table of ServerClass (registration
// data and factory maker); ServerGetClassObject, ServerRegister and
// ServerUnregister turn the table into the four library exports, e.g.
//
//   extern "C" HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** o) {
//     return com::ServerGetClassObject(kClasses, c, i, o);
//   }
//
// Each DllGetClassObject call makes a fresh factory (the module does not
// cache them), so a factory never outlives the references its callers hold.
#pragma once

#include <memory>
#include <mutex>
#include <span>

#include "com/object.h"
#include "com/unknown.h"

namespace com {

// The threading-model values registration records under InprocServer32.
inline constexpr const char* kThreadingApartment = "Apartment";
inline constexpr const char* kThreadingFree = "Free";
inline constexpr const char* kThreadingBoth = "Both";
inline constexpr const char* kThreadingNeutral = "Neutral";

// The registry entries of one class; null members write nothing.
struct ClassRegistration {
  const CLSID* clsid;
  const char* description;               // default value of the ProgID and CLSID keys
  const char* progId;                    // "Library.Class.1"
  const char* versionIndependentProgId;  // "Library.Class", with CurVer = progId
  const char* threadingModel;            // one of the kThreading* values, or null for none
  const GUID* typeLib;                   // LIBID written as the class's TypeLib
  bool programmable;                     // an empty "Programmable" subkey
};

struct ServerClass {
  ClassRegistration registration;
  // A new factory with one reference for the caller, or null when out of memory.
  IClassFactory* (*makeFactory)();
};

// Factory state shared by the two kinds: answers IUnknown and IClassFactory.
class FactoryRoot : public ObjectRoot, public IClassFactory {
 public:
  using Interfaces = InterfaceTable<FactoryRoot, IClassFactory>;
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ThisModule().Lock();
    else
      ThisModule().Unlock();
    return S_OK;
  }
};

template <class T>
class ClassFactory : public FactoryRoot {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Object<T>::CreateInstance(riid, out);
  }
  static IClassFactory* Make() { return ObjectNoLock<ClassFactory>::Create(); }
};

template <class T>
class SingletonClassFactory : public FactoryRoot {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ObjectGlobal<T>* instance = nullptr;
    {
      std::lock_guard guard(Slot().mutex);
      if (!Slot().instance) {
        auto made = std::unique_ptr<ObjectGlobal<T>>(new (std::nothrow) ObjectGlobal<T>());
        if (!made) return E_OUTOFMEMORY;
        if (FAILED(made->ConstructResult())) return made->ConstructResult();
        Slot().instance = std::move(made);
      }
      instance = Slot().instance.get();
    }
    return instance->QueryInterface(riid, out);
  }
  static IClassFactory* Make() { return ObjectNoLock<SingletonClassFactory>::Create(); }

 private:
  struct InstanceSlot {
    std::mutex mutex;
    std::unique_ptr<ObjectGlobal<T>> instance;  // lives until the library unloads
  };
  static InstanceSlot& Slot() {
    static InstanceSlot slot;
    return slot;
  }
};

template <class T>
ServerClass MakeServerClass(const ClassRegistration& registration) {
  return ServerClass{registration, &ClassFactory<T>::Make};
}
template <class T>
ServerClass MakeSingletonServerClass(const ClassRegistration& registration) {
  return ServerClass{registration, &SingletonClassFactory<T>::Make};
}

// DllGetClassObject over a class table: CLASS_E_CLASSNOTAVAILABLE for a CLSID
// the table does not hold.
HRESULT ServerGetClassObject(std::span<const ServerClass> classes, REFCLSID clsid, REFIID riid, void** out);
// DllCanUnloadNow for the calling library.
PELORIN_MODULE_LOCAL inline HRESULT ServerCanUnloadNow() { return ThisModule().CanUnloadNow(); }

}  // namespace com
