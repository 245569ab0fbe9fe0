// The library's load-time object, its application object, the module-wide
// values and the COM entry points.
#include "maltrove/module.h"

#include <optional>

#include "brevik/windows.h"
#include "classlib/app.h"
#include "com/factory.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "controls/commctrl.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/theme.h"
#include "maltrove/themes/thread_theme.h"
#include "os/module.h"

namespace {

constexpr UINT kCaptionStringId = 61487;

// The COM module's class table: the library serves no class of its own.
constexpr std::span<const com::ServerClass> kNoClasses{};
const char gLibraryAnchor = 0;

struct ModuleValues {
  CComPtr<IPrShell> shell;
  CString profileDir{"C:\\"};
  bool profileDirSet = false;
  BSTR helpFile = nullptr;
};
ModuleValues& Values() {
  static ModuleValues values;
  return values;
}

std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// The COM module object: an empty class table over the library's instance.
class ComModule {
 public:
  HRESULT Init(HINSTANCE instance) {
    if (!instance) return E_INVALIDARG;
    m_hInstance = instance;
    return S_OK;
  }
  void Term() { m_hInstance = nullptr; }

 private:
  HINSTANCE m_hInstance = nullptr;
};

// The application object: start-up over a given instance handle (the
// library's own at load), each step recorded in a trace.
class SamplingViewsApp : public CWinApp {
 public:
  SamplingViewsApp(HINSTANCE instance, std::vector<std::string>* trace) : m_hInstance(instance), m_pTrace(trace) {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  void Step(const char* name) {
    if (m_pTrace) m_pTrace->push_back(name);
  }
  HINSTANCE m_hInstance;
  std::vector<std::string>* m_pTrace;
  AFX_EXTENSION_MODULE m_Module;
  ComModule m_ComModule;
  CDynLinkLibrary* m_pLibrary = nullptr;
};

BOOL SamplingViewsApp::InitInstance() {
  Step("step 1");
  AfxEnableControlContainer();
  Step("step 2");
  // The common-control classes (the whole Windows 95 set) are registered
  // when the controls layer loads; this call keeps the start-up's order.
  InitCommonControls();
  Step("step 3");
  const BOOL result = CWinApp::InitInstance();
  Step("step 4");
  if (!AfxInitExtensionModule(m_Module, m_hInstance)) return FALSE;
  Step("step 5");  // no class-library object factories to register
  Step("step 6");
  if (FAILED(m_ComModule.Init(m_hInstance))) return FALSE;
  Step("step 7");
  m_pLibrary = new CDynLinkLibrary(m_Module);
  Step("step 8");
  SetAppName(AfxLoadString(kCaptionStringId));
  Step("step 9");
  return result;
}

int SamplingViewsApp::ExitInstance() {
  m_ComModule.Term();
  const int code = CWinApp::ExitInstance();
  delete m_pLibrary;
  m_pLibrary = nullptr;
  AfxTermExtensionModule(m_Module);
  return code;
}

// The message-map entries of the library's classes, completed at load.
const maltrove::LoadTimeMapEntry kLoadTimeEntries[] = {
#define LOAD_TIME_MAP_ENTRY(cls, code, sig, fn) {&cls::GetThisMessageMap, code, sig, AfxPmsg(&cls::fn)},
#include "load_time_maps.def"
#undef LOAD_TIME_MAP_ENTRY
    {nullptr, 0, 0, nullptr},  // keeps the table non-empty
};

// Loads and unloads the library.
class MaltroveLibrary {
 public:
  MaltroveLibrary() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    Values().helpFile = SysAllocString(u"Sampling.chm");
    maltrove::CompleteLoadTimeMessageMaps(
        std::span<const maltrove::LoadTimeMapEntry>(kLoadTimeEntries, std::size(kLoadTimeEntries) - 1));
    Trace().push_back("message maps");
    m_App.emplace(AfxGetStaticModuleState()->m_hCurrentInstanceHandle, &Trace());
    m_bLoaded = m_App->InitInstance() != FALSE;
    Trace().push_back(m_bLoaded ? "loaded" : "load failed");
  }
  ~MaltroveLibrary() {
    {
      AFX_MANAGE_STATE(AfxGetStaticModuleState());
      if (m_App) m_App->ExitInstance();
      m_App.reset();
    }
    Values().shell.Release();
    SysFreeString(Values().helpFile);
    Values().helpFile = nullptr;
  }
  bool Loaded() const { return m_bLoaded; }

 private:
  std::optional<SamplingViewsApp> m_App;
  bool m_bLoaded = false;
};
MaltroveLibrary gLibrary;

}  // namespace

void SetShell(CComPtr<IPrShell> shell) { Values().shell = std::move(shell); }

CComPtr<IPrShell> GetShell() { return Values().shell; }

void SetShellUserProfileDir(CString& dir) {
  Values().profileDir = dir;
  Values().profileDirSet = true;
}

void GetShellUserProfileDir(CString& dir) { dir = Values().profileDir; }

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  // The COM module's table first, then the class library's factories: both
  // are empty, so every class answers that it is not available.
  return com::ServerGetClassObject(kNoClasses, clsid, riid, out);
}

extern "C" HRESULT DllCanUnloadNow() { return com::ThisModule().LockCount() != 0 ? S_FALSE : S_OK; }

extern "C" HRESULT DllRegisterServer() { return com::ServerRegister(kNoClasses, &gLibraryAnchor); }

namespace maltrove {

AFX_MODULE_STATE* ModuleState() { return AfxGetStaticModuleState(); }

BSTR GetHelpFileName() { return Values().helpFile; }

bool IsShellUserProfileDirSet() { return Values().profileDirSet; }

CString GetLibraryFilePath() { return CString(pelorin::os::ModulePathFromAddress(&gLibraryAnchor)); }

int CompleteLoadTimeMessageMaps(std::span<const LoadTimeMapEntry> entries) {
  // Reading the control id creates the framework's hidden window.
  const UINT id = SFGenericCWnd::Instance()->GetCtrlID();
  int written = 0;
  for (const LoadTimeMapEntry& e : entries) {
    if (!e.map) continue;
    const AFX_MSGMAP_ENTRY entry{WM_NOTIFY, e.code, id, id, e.signature, e.handler};
    if (AfxCompleteMessageMap(e.map(), entry)) ++written;
  }
  return written;
}

const std::vector<std::string>& LoadTrace() { return Trace(); }

bool LoadSucceeded() { return gLibrary.Loaded(); }

bool CheckStartUp(HINSTANCE instance, std::vector<std::string>& trace) {
  // A module state of its own, so the library's application stays current.
  AFX_MODULE_STATE state("maltrove start-up check", "");
  AFX_MANAGE_STATE(&state);
  SamplingViewsApp app(instance, &trace);
  const bool started = app.InitInstance() != FALSE;
  app.ExitInstance();
  return started;
}

}  // namespace maltrove
