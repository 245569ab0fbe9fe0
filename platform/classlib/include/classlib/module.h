// Module state: each library that uses the class library has one
// AFX_MODULE_STATE (its name, its instance handle with its embedded
// resources, its application object and caption), and the calling thread
// has a current module whose resources LoadString, dialogs, menus and
// message boxes use first. String ids collide across libraries, so code that
// a library exports switches to its own module for the call:
//     AFX_MANAGE_STATE(AfxGetStaticModuleState());
//
// AfxGetStaticModuleState() answers the module state of the library it is
// compiled into: each library embeds its resources with
// pelorin_embed_resources (cmake/Resources.cmake), which gives it the
// hidden per-library symbols this function reads. The program's own module
// state (AfxGetAppModuleState) has no resources.
//
// Resource search (AfxFindResourceHandle, CString::LoadString): the current
// module's resource handle first, then every extension library in the order
// they were added (CDynLinkLibrary), then the program's module.
#pragma once

#include <string_view>
#include <vector>

#include "classlib/cstring.h"
#include "window/resources.h"
#include "window/winuser.h"

class CWinApp;

struct AFX_MODULE_STATE {
  AFX_MODULE_STATE(std::string_view name, std::string_view resourceScript);
  CString m_strModuleName;
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;  // AfxSetResourceHandle changes it
  CWinApp* m_pCurrentWinApp = nullptr;
  CString m_strAppName;  // the caption of the module's message boxes
};

// The thread's current module state (the program's when nothing switched).
AFX_MODULE_STATE* AfxGetModuleState();
AFX_MODULE_STATE* AfxGetAppModuleState();
// Makes `state` current and answers the one it replaced.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);

// Switches the current module for the life of the object.
struct AFX_MAINTAIN_STATE2 {
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(AfxSetModuleState(state)) {}
  ~AFX_MAINTAIN_STATE2() { AfxSetModuleState(previous_); }
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* previous_;
};
#define PELORIN_CONCAT2(a, b) a##b
#define PELORIN_CONCAT(a, b) PELORIN_CONCAT2(a, b)
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 PELORIN_CONCAT(_ctlState, __LINE__)(p)

// Defined by each library's embedded resources (hidden, one per library).
extern "C" __attribute__((visibility("hidden"))) std::string_view PelorinModuleResourceScript();
extern "C" __attribute__((visibility("hidden"))) const char* PelorinModuleName();

__attribute__((visibility("hidden"))) inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state(PelorinModuleName(), PelorinModuleResourceScript());
  return &state;
}

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();

// The module holding a string, dialog or menu of that id, searched as above;
// null when none has it.
enum class AfxResourceKind { String, Dialog, Menu };
HINSTANCE AfxFindResourceHandle(UINT id, AfxResourceKind kind);

// A library's entry in the resource chain.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};
// Records the module; false for an empty handle or one that names no
// registered module.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, HMODULE hModule);
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module, BOOL all = FALSE);

// Adds a library to the resource chain for its lifetime.
class CDynLinkLibrary {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& module, BOOL system = FALSE);
  virtual ~CDynLinkLibrary();
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;
  HMODULE m_hModule;
  HMODULE m_hResource;
};

// A library opened only for its resources (where the platform would load a
// resource DLL): the registered module of that file name, with or without
// ".dll", or null. Each library registers its resources when it loads, so
// nothing is loaded here; nothing needs freeing.
HINSTANCE AfxLoadResourceModule(LPCSTR fileName);

// No-ops kept for the start-up order the libraries follow.
void AfxEnableControlContainer();
BOOL AfxOleInit();

// Message boxes through the window system's service (recorded, scripted or
// printed), captioned with the current module's application name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
// The text of a string id, searched as above ("" when none has it).
CString AfxLoadString(UINT id);
