// The root of every object interface: IUnknown and IClassFactory, the way an
// interface names its identifier, and the class-context and apartment values.
//
// Interfaces are abstract structs whose virtual functions are the vtable slots
// in order (QueryInterface is slot 0). They never get a virtual destructor:
// under this ABI one adds two slots and shifts every method after it. An
// object is destroyed by its own Release, never by delete through an
// interface pointer.
//
// PELORIN_INTERFACE_ID(I, "{...}") defines IID_I and binds it to the type, so
// templates (CComPtr, CComQIPtr, interface tables) find it with IidOf<I>().
// Use it at global scope, right after the interface (interfaces live in the
// global namespace, as the platform's do).
#pragma once

#include "base/guid.h"
#include "base/hresult.h"
#include "base/types.h"

namespace com {
// Bound to an interface type by PELORIN_INTERFACE_ID; an unbound type fails to
// compile where its identifier is asked for.
template <class I>
struct InterfaceId;
}  // namespace com

#define PELORIN_INTERFACE_ID(Interface, text)            \
  inline constexpr IID IID_##Interface = MakeGuid(text); \
  template <>                                            \
  struct com::InterfaceId<Interface> {                   \
    static constexpr const IID& value = IID_##Interface; \
  }

// The identifier bound to an interface type.
template <class I>
constexpr const IID& IidOf() {
  return com::InterfaceId<I>::value;
}

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;
PELORIN_INTERFACE_ID(IUnknown, "{00000000-0000-0000-C000-000000000046}");

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};
using LPCLASSFACTORY = IClassFactory*;
PELORIN_INTERFACE_ID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");

// The shape every enumeration interface shares (IEnumFORMATETC,
// IEnumConnections...): Next, Skip, Reset and Clone after IUnknown. Each
// interface derives from it once, adding no slot of its own.
template <class Self, class Item>
struct EnumInterface : IUnknown {
  virtual HRESULT Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(Self** ppenum) = 0;
};

// Class contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Apartment kinds for CoInitializeEx.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// CoRegisterClassObject usage flags.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
