// Module states, the current-module switch, the resource chain of extension
// libraries, the application object and message boxes by string id.
#include "classlib/module.h"

#include <algorithm>
#include <mutex>

#include "classlib/app.h"
#include "classlib/cmdtarget.h"
#include "window/system.h"

namespace {

// The order matters: when two libraries hold the same id, the one added first is found.
struct Chain {
  std::mutex mu;
  std::vector<HMODULE> libraries;  // in the order they were added
};
Chain& TheChain() {
  static auto* c = new Chain;
  return *c;
}

// Each thread switches modules for itself; null stands for the program's own state.
thread_local AFX_MODULE_STATE* tCurrent = nullptr;

bool Has(HINSTANCE h, UINT id, AfxResourceKind kind) {
  if (!h) return false;
  switch (kind) {
    case AfxResourceKind::String: return window::FindString(h, id).has_value();
    case AfxResourceKind::Dialog: return window::FindDialogTemplate(h, MAKEINTRESOURCEA(id)) != nullptr;
    case AfxResourceKind::Menu: return window::HasMenu(h, id);
  }
  // Reached only for a kind outside the listed ones, which counts as not found.
  return false;
}

}  // namespace

AFX_MODULE_STATE::AFX_MODULE_STATE(std::string_view name, std::string_view resourceScript) : m_strModuleName(name) {
  m_hCurrentInstanceHandle = window::RegisterModuleScript(name, resourceScript);
  // Resources come from the module itself until AfxSetResourceHandle points elsewhere.
  m_hCurrentResourceHandle = m_hCurrentInstanceHandle;
}

AFX_MODULE_STATE* AfxGetAppModuleState() {
  // Made on first use and never destroyed, so it can serve static objects at start and at exit.
  static auto* state = new AFX_MODULE_STATE("program", "");
  return state;
}

AFX_MODULE_STATE* AfxGetModuleState() { return tCurrent ? tCurrent : AfxGetAppModuleState(); }

// Returns the state that was in effect, never null, so a caller can pass it back to restore it.
// Passing null selects the program's state.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
  AFX_MODULE_STATE* old = AfxGetModuleState();
  tCurrent = state;
  return old;
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE instance) { AfxGetModuleState()->m_hCurrentResourceHandle = instance; }
CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

// Takes the first name that is set: the application object's, the state's, then the module's. The
// pointer refers to the stored string and goes stale when that changes.
LPCTSTR AfxGetAppName() {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  if (s->m_pCurrentWinApp && !s->m_pCurrentWinApp->m_strAppName.IsEmpty()) return s->m_pCurrentWinApp->m_strAppName;
  return s->m_strAppName.IsEmpty() ? static_cast<LPCTSTR>(s->m_strModuleName) : static_cast<LPCTSTR>(s->m_strAppName);
}

// Searches the current module, then the extension libraries, then the program, and returns null
// when none has the id. A module's own resource therefore hides one of the same id elsewhere.
HINSTANCE AfxFindResourceHandle(UINT id, AfxResourceKind kind) {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  if (Has(s->m_hCurrentResourceHandle, id, kind)) return s->m_hCurrentResourceHandle;
  std::vector<HMODULE> chain;
  {
    std::lock_guard lock(TheChain().mu);
    // Searching a copy keeps the lock short; the lookups below run without it.
    chain = TheChain().libraries;
  }
  for (HMODULE h : chain)
    if (Has(h, id, kind)) return h;
  HINSTANCE app = AfxGetAppModuleState()->m_hCurrentResourceHandle;
  return Has(app, id, kind) ? app : nullptr;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, HMODULE hModule) {
  // A handle without registered resources is refused and the record stays untouched.
  if (!hModule || !window::ModuleResourcesOf(hModule)) return FALSE;
  module.hModule = hModule;
  module.hResource = hModule;
  module.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module, BOOL) { module.bInitialized = FALSE; }

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& module, BOOL)
    : m_hModule(module.hModule), m_hResource(module.hResource) {
  // A record that was never initialised may have no resource handle, and then nothing joins the
  // chain.
  if (!m_hResource) return;
  std::lock_guard lock(TheChain().mu);
  TheChain().libraries.push_back(m_hResource);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard lock(TheChain().mu);
  auto& l = TheChain().libraries;
  auto it = std::find(l.begin(), l.end(), m_hResource);
  // Removes a single entry, so a library added twice stays findable until its second object goes.
  if (it != l.end()) l.erase(it);
}

HINSTANCE AfxLoadResourceModule(LPCSTR fileName) { return fileName ? window::FindModule(fileName) : nullptr; }

void AfxEnableControlContainer() {}
BOOL AfxOleInit() { return TRUE; }

// Gives an empty string when the id is not found. CString::LoadString tells that case apart by
// returning false and leaving its string unchanged.
CString AfxLoadString(UINT id) {
  HINSTANCE h = AfxFindResourceHandle(id, AfxResourceKind::String);
  auto s = h ? window::FindString(h, id) : std::nullopt;
  return s ? CString(*s) : CString();
}

bool CString::LoadString(UINT id) {
  HINSTANCE h = AfxFindResourceHandle(id, AfxResourceKind::String);
  if (!h) return false;
  *this = AfxLoadString(id);
  return true;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  // Boxes are owned by the active window, as the class library's boxes are.
  return ::MessageBoxA(GetActiveWindow(), text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
  CString text = AfxLoadString(idPrompt);
  // Makes a missing text visible: id 123 shows as "(string 123)".
  if (text.IsEmpty()) text.Format("(string %u)", idPrompt);
  return AfxMessageBox(text, type, helpId);
}

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
// Live application objects; the pump's idle time runs their OnIdle.
struct Apps {
  std::mutex mu;
  std::vector<CWinApp*> list;
  bool hooked = false;
};
Apps& TheApps() {
  static auto* a = new Apps;
  return *a;
}
void RunIdle() {
  std::vector<CWinApp*> apps;
  {
    std::lock_guard lock(TheApps().mu);
    // OnIdle may create or destroy application objects, so the loop runs over a copy and without
    // the lock.
    apps = TheApps().list;
  }
  for (CWinApp* app : apps) {
    {
      std::lock_guard lock(TheApps().mu);
      // An earlier OnIdle may have destroyed this object, which the copied list would not show.
      if (std::find(TheApps().list.begin(), TheApps().list.end(), app) == TheApps().list.end()) continue;
    }
    // More idle work is asked for by answering true; a few rounds at most.
    for (LONG count = 0; count < 8 && app->OnIdle(count); ++count) {
    }
  }
}
}  // namespace

CWinApp::CWinApp(LPCTSTR appName) {
  if (appName) SetAppName(appName);
  // The object constructed last becomes the current application of the module state in effect.
  AfxGetModuleState()->m_pCurrentWinApp = this;
  bool hook;
  {
    std::lock_guard lock(TheApps().mu);
    TheApps().list.push_back(this);
    // Read and set under one lock, so exactly one constructor adds the idle handler, even with
    // several threads.
    hook = !TheApps().hooked;
    TheApps().hooked = true;
  }
  if (hook) window::AddIdleHandler(RunIdle);
}

CWinApp::~CWinApp() {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  // A later object may have taken the place, and its pointer must stay.
  if (s->m_pCurrentWinApp == this) s->m_pCurrentWinApp = nullptr;
  std::lock_guard lock(TheApps().mu);
  std::erase(TheApps().list, this);
}

void CWinApp::SetAppName(LPCTSTR name) {
  m_strAppName = name ? name : "";
  // Points into m_strAppName, so it has to be set again after each change of that string.
  m_pszAppName = m_strAppName;
}

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

// The message loop runs only if InitInstance succeeds and has set a main window. ExitInstance runs
// either way, but its code is replaced by -1 when the start failed.
int AfxRunApp(CWinApp& app) {
  AfxGetModuleState()->m_pCurrentWinApp = &app;
  BOOL ok = app.InitInstance();
  if (ok && app.m_pMainWnd) window::RunMessageLoop();
  int code = app.ExitInstance();
  return ok ? code : -1;
}

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}
