// The add-in's COM server: its class table, the viewer's factory served by
// class id, the module's shell, its type library and the four exports.
#include <mutex>

#include "MaltroveAI/ids.h"
#include "MaltroveAI/samobject.h"
#include "MaltroveAI/typelib.h"
#include "MaltroveAI/viewer_factory.h"
#include "addin.h"
#include "com/factory.h"
#include "com/registration.h"
#include "coordinator.h"
// Last: the drawing header the pages bring spells GetObject its own way.
#include "MaltroveAI/pages.h"
#include "MaltroveAI/viewer_parts.h"

namespace maltroveai {
namespace {

// Only its address matters: it lies inside this module, which lets the module's file path be found
// from it.
const char kAnchor = 0;

// The mutex guards the shell pointer; ModuleShell and SetModuleShell take it for every access.
struct ModuleValues {
  std::mutex mutex;
  CComPtr<IPrShell> shell;
};
ModuleValues& Values() {
  static ModuleValues values;
  return values;
}

// The result keeps addresses inside `page`, so the argument must live as long as the class table,
// as the entries of kPages do.
constexpr com::ClassRegistration PageRegistration(const PageIds& page) {
  return {&page.clsid, page.description,    page.progId, page.versionIndependentProgId,
          nullptr,     &LIBID_RAVARADIVLib, false};
}

// One table serves class lookup, registration and removal, so a class added here takes part in all
// three. Each page class is tied to its kPages entry by position, 0 for the general page to 4 for
// the Hotspot page; reordering kPages alone would give the classes each other's ids.
const com::ServerClass kClasses[] = {
    com::MakeSingletonServerClass<SamplingAddin>({&kSamplingAddinClsid, kSamplingAddinDescription, kSamplingAddinProgId,
                                                  kSamplingAddinVersionIndependentProgId, nullptr, &LIBID_RAVARADIVLib,
                                                  false}),
    com::MakeServerClass<SampCoordinator>({&kCoordinatorClsid, kCoordinatorDescription, kCoordinatorProgId,
                                           kCoordinatorVersionIndependentProgId, nullptr, &LIBID_RAVARADIVLib, false}),
    com::MakeServerClass<PrSamObject>({&kPrSamObjectClsid, kPrSamObjectDescription, kPrSamObjectProgId,
                                       kPrSamObjectVersionIndependentProgId, nullptr, &LIBID_RAVARADIVLib, false}),
    com::MakeServerClass<SamGeneralPPObject>(PageRegistration(kPages[0])),
    com::MakeServerClass<SamProcessPP>(PageRegistration(kPages[1])),
    com::MakeServerClass<SamThreadPP>(PageRegistration(kPages[2])),
    com::MakeServerClass<SamModulePP>(PageRegistration(kPages[3])),
    com::MakeServerClass<SamHotSpotPP>(PageRegistration(kPages[4])),
};

// The viewer's class is served by its own factory (DllGetClassObject); its
// keys: a Programmable key, no threading model, no type library.
constexpr com::ClassRegistration kViewerRegistration{
    &kViewerClsid, kViewerDescription, kViewerProgId, kViewerVersionIndependentProgId, nullptr, nullptr, true};

// The type library is known to the process while the module is loaded.
struct Added {
  Added() { oleaut::AddTypeLibrary(&TypeLibrary()); }
  ~Added() { oleaut::RemoveTypeLibrary(&TypeLibrary()); }
} const kAdded;

}  // namespace

// The counted copy is made under the lock, so the caller's shell stays valid even when another
// thread replaces it right after.
CComPtr<IPrShell> ModuleShell() {
  std::lock_guard lock(Values().mutex);
  return Values().shell;
}

void SetModuleShell(IPrShell* shell) {
  std::lock_guard lock(Values().mutex);
  Values().shell = CComPtr<IPrShell>(shell);
}

std::string ModuleFilePath() { return com::ModulePathOf(&kAnchor); }

}  // namespace maltroveai

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// in a build that hides symbols.
#define MALTROVEAI_EXPORT extern "C" __attribute__((visibility("default")))

MALTROVEAI_EXPORT const oleaut::TypeLibrary* PelorinTypeLibrary() { return &maltroveai::TypeLibrary(); }

MALTROVEAI_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  // Tested before the table, which has no entry for the viewer.
  if (clsid == maltroveai::kViewerClsid) {
    if (!out) return E_POINTER;
    return maltroveai::ViewerFactory().QueryInterface(riid, out);
  }
  return com::ServerGetClassObject(maltroveai::kClasses, clsid, riid, out);
}
MALTROVEAI_EXPORT HRESULT DllCanUnloadNow() { return com::ServerCanUnloadNow(); }
// Runs the classes, then the viewer, then the type library, and returns at the first failure; what
// was registered before it stays registered.
MALTROVEAI_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = com::ServerRegister(maltroveai::kClasses, &maltroveai::kAnchor);
  if (FAILED(hr)) return hr;
  hr = com::RegisterServerClass(maltroveai::kViewerRegistration, maltroveai::ModuleFilePath());
  if (FAILED(hr)) return hr;
  return oleaut::RegisterTypeLibrary(&maltroveai::TypeLibrary(), &maltroveai::kAnchor);
}
// All three removals run whatever the earlier ones answered, and the first failure is the one
// returned. If the classes succeed and the viewer fails, the viewer's code comes back even when
// the type library is removed.
MALTROVEAI_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = com::ServerUnregister(maltroveai::kClasses);
  const HRESULT viewer = com::UnregisterServerClass(maltroveai::kViewerRegistration);
  if (SUCCEEDED(hr)) hr = viewer;
  HRESULT typeLib = oleaut::UnregisterTypeLibrary(&maltroveai::TypeLibrary());
  return FAILED(hr) ? hr : typeLib;
}

// Answers the MFC state of the module this function is linked into, so it has to be compiled here.
AFX_MODULE_STATE* maltroveai::ModuleState() { return AfxGetStaticModuleState(); }
