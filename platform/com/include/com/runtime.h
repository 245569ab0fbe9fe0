// The COM run time of the process: apartments per thread, task memory, class
// lookup and creation, ProgIDs, GUID texts.
//
// Every thread that creates objects calls CoInitialize(Ex) first and
// CoUninitialize as often at the end; creation on a thread that has not
// initialised answers CO_E_NOTINITIALIZED. A second CoInitialize answers
// S_FALSE; asking for the other apartment kind answers RPC_E_CHANGED_MODE.
//
// Creation is in-process only. Any class context with CLSCTX_INPROC_SERVER
// (CLSCTX_ALL, 0x17, 7...) is served: first from the class objects the
// process registered with CoRegisterClassObject, then from the library named
// by HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, which is loaded once and
// asked through its DllGetClassObject. A context without CLSCTX_INPROC_SERVER
// answers REGDB_E_CLASSNOTREG, as for a class with no server of that kind.
// Failures: REGDB_E_CLASSNOTREG (no such class or no InprocServer32 path),
// CO_E_DLLNOTFOUND (the library does not load), CO_E_ERRORINDLL (it has no
// DllGetClassObject). Libraries stay loaded until CoFreeUnusedLibraries finds
// their DllCanUnloadNow answering S_OK.
#pragma once

#include <string>

#include "com/ptr.h"
#include "com/unknown.h"

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// Task memory: what one side allocates and the other frees (out-parameter
// texts and arrays). CoTaskMemFree(nullptr) does nothing.
void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// Makes a class object of this process creatable by CLSID (until revoked).
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);
// Unloads every server library whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// A ProgID (versioned or version-independent; for the latter the CLSID key's
// own value is used, or else its CurVer's) to its CLSID: CO_E_CLASSSTRING when
// unknown. A braced CLSID text is accepted too.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// The ProgID recorded under the class's CLSID key, in task memory.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// The braced text in task memory.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
inline HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }
// Writes the braced text and its terminator; answers the characters written
// (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
HRESULT CoCreateGuid(GUID* pguid);

namespace com {
// The apartment state of the calling thread: 0 when not initialised.
ULONG ThreadInitCount();
// Server libraries loaded by creation so far (for tests and diagnostics).
std::size_t LoadedServerCount();
}  // namespace com

template <class T>
HRESULT CComPtr<T>::CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context) noexcept {
  if (p) return E_UNEXPECTED;
  return ::CoCreateInstance(clsid, outer, context, IidOf<T>(), reinterpret_cast<void**>(&p));
}
template <class T>
HRESULT CComPtr<T>::CoCreateInstance(LPCOLESTR progId, IUnknown* outer, DWORD context) noexcept {
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, outer, context);
}
