// Writing and removing a server's classes in HKEY_CLASSES_ROOT.
//
// For each class with a ProgID:
//   <ProgID>                  = description; CLSID = {clsid}
//   <VersionIndependentProgID> = description; CLSID = {clsid}; CurVer = <ProgID>
//   CLSID\{clsid}             = description (the key is removed and written anew)
//     ProgID = <ProgID>; VersionIndependentProgID = <...>; Programmable (empty)
//     InprocServer32 = module path, with ThreadingModel when one is given
//     TypeLib = {libid}
// Unregistering removes the ProgID keys and CLSID\{clsid} with everything
// below it; CLSID itself is never removed. Failures come back as
// SELFREG_E_CLASS with nothing half-written left behind for that class.
#pragma once

#include <span>
#include <string>

#include "com/factory.h"

inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

namespace com {

// The full path of the shared library (or program) holding `address`, e.g.
// the address of one of its functions; empty when it cannot be told.
std::string ModulePathOf(const void* address);

HRESULT RegisterServerClass(const ClassRegistration& cls, const std::string& modulePath);
HRESULT UnregisterServerClass(const ClassRegistration& cls);

// DllRegisterServer/DllUnregisterServer over a class table, for the library
// holding `anchor` (any function of that library).
HRESULT ServerRegister(std::span<const ServerClass> classes, const void* anchor);
HRESULT ServerUnregister(std::span<const ServerClass> classes);

}  // namespace com

// The four exports of a server whose registration is its class table alone
// (a server that also registers a type library writes its own
// DllRegisterServer and DllUnregisterServer around ServerRegister).
// Registration names the library that holds a private anchor object: the
// address of an exported function could resolve to another server's export
// of the same name once several servers are loaded in one process.
#define PELORIN_SERVER_EXPORTS(classes)                                                                               \
  namespace {                                                                                                         \
  const char pelorin_server_anchor = 0;                                                                               \
  }                                                                                                                   \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,            \
                                                                              void** out) {                           \
    return ::com::ServerGetClassObject(classes, clsid, riid, out);                                                    \
  }                                                                                                                   \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ::com::ServerCanUnloadNow(); } \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                                     \
    return ::com::ServerRegister(classes, &pelorin_server_anchor);                                                    \
  }                                                                                                                   \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                                   \
    return ::com::ServerUnregister(classes);                                                                          \
  }

struct HKEY__;
namespace com {
// The text of a REG_SZ/REG_EXPAND_SZ value (valueName null: the default
// value) of root\subkey; false when the key or value is missing or not text.
bool ReadRegistryText(HKEY__* root, const std::string& subkey, const char* valueName, std::string* out);
// Creates root\subkey as needed and sets a REG_SZ value (null: the default).
bool WriteRegistryText(HKEY__* root, const std::string& subkey, const char* valueName, const std::string& text);
// Deletes root\subkey with everything below it; true when it is gone.
bool DeleteRegistryTree(HKEY__* root, const std::string& subkey);
}  // namespace com
