// DllGetClassObject over a server's class table.
#include "com/factory.h"

namespace com {

// Looks up the first entry whose CLSID matches, asks its new factory for the wanted interface,
// then drops its own reference whether or not that worked; entries without a CLSID are passed
// over.
HRESULT ServerGetClassObject(std::span<const ServerClass> classes, REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ServerClass& c : classes) {
    if (!c.registration.clsid || *c.registration.clsid != clsid) continue;
    IClassFactory* factory = c.makeFactory();
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, out);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace com
