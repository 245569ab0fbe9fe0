// The sampling views library's life and its module-wide values: the host
// shell, the user-profile directory (kept exactly as given, "C:\" until the
// add-in sets it) and the help file "Sampling.chm", each one per process.
//
// Loading the library runs one load-time object (module.cpp), so the order
// is fixed and never depends on the order of static initialisers across
// files: first the message-map entries whose control id is only known at run
// time are completed for every class listed in load_time_maps.def (reading
// the framework's hidden window, which creates it), then the application
// object's start-up runs its nine steps in order. Unloading runs the exit and
// releases the module values.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "classlib/cmdtarget.h"
#include "classlib/cstring.h"
#include "classlib/module.h"
#include "com/ptr.h"
#include "host/interfaces.h"

void SetShell(CComPtr<IPrShell> shell);
CComPtr<IPrShell> GetShell();
void SetShellUserProfileDir(CString& dir);
void GetShellUserProfileDir(CString& dir);

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
}

namespace maltrove {

// The library's own module state (its strings and caption).
AFX_MODULE_STATE* ModuleState();
// The help file name (lent; the library frees it at unload).
BSTR GetHelpFileName();
// Whether the add-in has set the user-profile directory yet.
bool IsShellUserProfileDirSet();
// The full path of this library's file, from the loader ("" when unknown).
CString GetLibraryFilePath();

// One message-map entry completed at load: the class's map, the
// notification code, the handler's signature kind and the handler; the
// control ids are the hidden window's.
struct LoadTimeMapEntry {
  const AFX_MSGMAP* (*map)();
  UINT code;
  UINT_PTR signature;
  AFX_PMSG handler;
};
// Writes each entry as WM_NOTIFY for the hidden window's control id into
// the reserved slots of its map; answers how many were written.
int CompleteLoadTimeMessageMaps(std::span<const LoadTimeMapEntry> entries);

// What the load did, in order ("message maps", then "step 1" to "step 9");
// the last entry says how start-up ended.
const std::vector<std::string>& LoadTrace();
// Whether start-up answered true.
bool LoadSucceeded();
// Runs the start-up steps over another instance handle on an application
// object of its own (then its exit), recording the steps reached; answers
// what start-up answered. The library's own state is not touched.
bool CheckStartUp(HINSTANCE instance, std::vector<std::string>& trace);

}  // namespace maltrove
