// The Lattisk server's exports and class table.
#include "com/factory.h"
#include "com/registration.h"
#include "description.h"
#include "provider.h"

namespace {

const com::ServerClass kClasses[] = {
    com::MakeServerClass<lattisk::VavizeDataSource>({&CLSID_Vavize, "Vavize OLE DB Provider", "Lattisk.Vavize.1",
                                                     "Lattisk.Vavize", "Apartment", &LIBID_LATTISKLib, false}),
    com::MakeSingletonServerClass<lattisk::JoinManager>({&CLSID_JoinManager, "JoinManager Class", "Lattisk.JoinManager.1",
                                                        "Lattisk.JoinManager", "Apartment", &LIBID_LATTISKLib, true}),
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
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return com::ServerRegister(kClasses, &kModuleAnchor);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return com::ServerUnregister(kClasses);
}
