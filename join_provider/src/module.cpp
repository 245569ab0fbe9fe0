// The Lattisk server's exports and class table.
#include <string>

#include "base/guid.h"
#include "com/factory.h"
#include "com/registration.h"
#include "description.h"
#include "provider.h"
#include "registry/registry.h"

namespace {

// Exposes the COM server's four DLL entry points and drives them from one table of creatable
// classes. Class lookup, registration and unregistration all read that table, so a class added to
// it is picked up by each of them. The join manager is entered through the singleton helper, while
// the data source and the join description use the ordinary one. Registration also writes provider
// values under the data source's class key.
const com::ServerClass kClasses[] = {
    com::MakeServerClass<lattisk::VavizeDataSource>({&CLSID_Vavize, "Vavize OLE DB Provider", "Lattisk.Vavize.1",
                                                     "Lattisk.Vavize", "Apartment", &LIBID_LATTISKLib, false}),
    com::MakeSingletonServerClass<lattisk::JoinManager>({&CLSID_JoinManager, "JoinManager Class",
                                                         "Lattisk.JoinManager.1", "Lattisk.JoinManager", "Apartment",
                                                         &LIBID_LATTISKLib, true}),
    com::MakeServerClass<lattisk::PrJoinDescription>({&CLSID_PrJoinDescription, "PrJoinDescription Class",
                                                      "Lattisk.PrJoinDescription.1", "Lattisk.PrJoinDescription",
                                                      "Apartment", &LIBID_LATTISKLib, true}),
};

// An address inside this library, for finding its file: exported names such
// as DllGetClassObject may resolve to another server loaded earlier.
const char kModuleAnchor = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  return com::ServerGetClassObject(kClasses, clsid, riid, out);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return com::ServerCanUnloadNow(); }
// Beside the class keys, consumers that list providers read two values of
// the provider's class key.
HRESULT RegisterProviderValues() {
  const std::string key = "CLSID\\" + FormatGuid(CLSID_Vavize);
  HKEY h = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  static constexpr char kName[] = "Vavize OLE DB Provider";
  const DWORD services = 0xFFFFFFFFu;
  // Both sizes are in bytes, and a REG_SZ size counts the terminator: sizeof kName is 23 for the
  // 22 visible characters. The && skips the second value once the first fails, and the key is
  // closed either way.
  const bool ok = RegSetValueEx(h, "OLE DB Provider", 0, REG_SZ, reinterpret_cast<const BYTE*>(kName), sizeof kName) ==
                      ERROR_SUCCESS &&
                  RegSetValueEx(h, "OLEDB_SERVICES", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&services),
                                sizeof services) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok ? S_OK : E_FAIL;
}

// The class keys come first, and a failure there is returned unchanged without touching the
// provider values. Success depends on both steps.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  const HRESULT hr = com::ServerRegister(kClasses, &kModuleAnchor);
  return FAILED(hr) ? hr : RegisterProviderValues();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return com::ServerUnregister(kClasses);
}
