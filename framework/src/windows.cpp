// The hidden notification window, the active-presentation record, window
// hooks, the system version and the library's resource-chain entry,
// start-up and exit.
#include "brevik/windows.h"

#include <unordered_map>

#include "brevik/cmdtarget.h"
#include "brevik/component.h"
#include "brevik/presentation.h"
#include "classlib/module.h"
#include "os/system.h"

// The run-time record names CObject as the base, as the class library's
// command target records it.
IMPLEMENT_DYNAMIC(SFCmdTarget, CObject)
BEGIN_MESSAGE_MAP(SFCmdTarget, CCmdTarget)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(Window, CWnd)

AFX_MODULE_STATE* BrevikModuleState() { return AfxGetStaticModuleState(); }

SFGenericCWnd* SFGenericCWnd::m_pInstance = nullptr;

SFGenericCWnd* SFGenericCWnd::Instance() {
  if (!m_pInstance) {
    // The pointer is stored before Initalize runs, so a call to Instance during the window's
    // creation gets this object instead of making a second one.
    m_pInstance = new SFGenericCWnd;
    m_pInstance->Initalize();
  }
  return m_pInstance;
}

void SFGenericCWnd::Initalize() {
  if (m_pWnd) return;
  CRuntimeClass* cls = CRuntimeClass::FromName("Window");
  m_pWnd = CreateMFCView(cls ? cls : RUNTIME_CLASS(Window), 0xEFFFFFFFu, nullptr, 0);
  // The tooltip agent sends this id, along with the window's handle, when it asks a window for its
  // text.
  if (m_pWnd) m_nCtrlID = static_cast<unsigned>(::GetDlgCtrlID(m_pWnd->GetSafeHwnd()));
}

void SFGenericCWnd::Cleanup() {
  SFGenericCWnd* self = m_pInstance;
  if (!self) return;
  // Both pointers are cleared before their objects are deleted, so code running during the
  // destruction finds null and not a half-destroyed object.
  m_pInstance = nullptr;
  if (CWnd* wnd = self->m_pWnd) {
    self->m_pWnd = nullptr;
    delete wnd;  // destroys the window when it is still one
  }
  delete self;
}

namespace {
HWND gActivePresentation = nullptr;
}  // namespace

void SFSetActivePresentation(HWND window) {
  // The handle is recorded before Activate is called, so the presentation already finds itself
  // active. It is also recorded when the window offers no presentation interface.
  gActivePresentation = window;
  if (!window) return;
  if (ISAMPresentation* p = brevik::QueryPresentationInterface(CWnd::FromHandlePermanent(window))) {
    p->Activate();
    p->Release();
  }
}

CWnd* SFGetActivePresentation() { return gActivePresentation ? CWnd::FromHandle(gActivePresentation) : nullptr; }
HWND SFGetActivePresentationHandle() { return gActivePresentation; }

// Window hooks.
namespace {
// Maps each hooked window to the newest hook on it; the older ones follow through m_pNext. A
// window without hooks has no entry.
std::unordered_map<HWND, CSubclassWnd*>& HookMap() {
  static auto* map = new std::unordered_map<HWND, CSubclassWnd*>;  // lives to process exit
  return *map;
}
}  // namespace

LRESULT HookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  AFX_THREAD_STATE* ts = AfxGetThreadState();
  // Messages nest: a handler may send another one before it returns. The outer message is saved
  // here and put back at the end, so the record matches the one being handled.
  const MSG saved = ts->m_lastSentMsg;
  ts->m_lastSentMsg = MSG{hwnd, message, wParam, lParam, 0, {}};
  LRESULT result = 0;
  CSubclassWnd* first = CSubclassWnd::FirstHook(hwnd);
  if (!first) {
    result = DefWindowProcA(hwnd, message, wParam, lParam);
  } else if (message != WM_NCDESTROY) {
    // The newest hook sees the message first and passes it down the chain.
    result = first->WindowProc(message, wParam, lParam);
  } else {
    // The window goes: every hook lets go first, then its own procedure runs.
    WNDPROC original = nullptr;
    // Detaching the first hook makes the next one first, until none is left. The oldest hook, with
    // no m_pNext, supplies the original procedure; it must be recognised before AttachHook clears
    // the link. With B in front of A, B goes first and A's saved procedure is then called
    // directly, so the hooks do not see WM_NCDESTROY.
    while (CSubclassWnd* h = CSubclassWnd::FirstHook(hwnd)) {
      if (!h->m_pNext) original = h->m_pOldWndProc;
      h->AttachHook(nullptr);
    }
    result = original ? CallWindowProcA(original, hwnd, message, wParam, lParam)
                      : DefWindowProcA(hwnd, message, wParam, lParam);
  }
  ts->m_lastSentMsg = saved;
  return result;
}

IMPLEMENT_DYNAMIC(CSubclassWnd, CObject)

CSubclassWnd* CSubclassWnd::FirstHook(HWND window) {
  auto it = HookMap().find(window);
  return it == HookMap().end() ? nullptr : it->second;
}

// A hook that is still attached must leave the chain, or the map or another hook would keep a
// pointer to a deleted object.
CSubclassWnd::~CSubclassWnd() {
  if (m_hWnd) AttachHook(nullptr);
}

// Attaches to a window, or detaches when given null; each path returns true, including a detach
// with nothing attached. The newest hook goes to the front.
bool CSubclassWnd::AttachHook(HWND window) {
  if (window) {
    if (m_hWnd) AttachHook(nullptr);  // one window at a time
    CSubclassWnd* first = FirstHook(window);
    m_pNext = first;
    if (first) {
      // The window already runs HookWndProc, so a later hook copies the saved original.
      // Subclassing again would save HookWndProc as the old procedure, and the chain would end by
      // calling itself.
      m_pOldWndProc = first->m_pOldWndProc;
    } else {
      m_pOldWndProc = reinterpret_cast<WNDPROC>(
          ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookWndProc)));
    }
    HookMap()[window] = this;
    m_hWnd = window;
    return true;
  }
  HWND hooked = m_hWnd;
  if (!hooked) return true;
  CSubclassWnd* first = FirstHook(hooked);
  if (first == this) {
    if (m_pNext) {
      // Other hooks remain, so HookWndProc stays installed and the next hook becomes the first.
      HookMap()[hooked] = m_pNext;
    } else {
      HookMap().erase(hooked);
      // The original procedure returns when the last hook leaves, and just if the window still
      // exists.
      if (::IsWindow(hooked)) ::SetWindowLongPtrA(hooked, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pOldWndProc));
    }
  } else {
    // With C, B, A in the chain, detaching B links C straight to A. The saved procedure needs no
    // change, because each hook holds its own copy.
    for (CSubclassWnd* h = first; h; h = h->m_pNext) {
      if (h->m_pNext == this) {
        h->m_pNext = m_pNext;
        break;
      }
    }
  }
  m_pNext = nullptr;
  m_hWnd = nullptr;
  return true;
}

LRESULT CSubclassWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Just the oldest hook reaches the original procedure. An override that does not call this base
  // method stops the message for the older hooks and the window alike.
  if (m_pNext) return m_pNext->WindowProc(message, wParam, lParam);
  HWND hwnd = m_hWnd;
  return m_pOldWndProc ? CallWindowProcA(m_pOldWndProc, hwnd, message, wParam, lParam)
                       : DefWindowProcA(hwnd, message, wParam, lParam);
}

IMPLEMENT_DYNAMIC(SFPresentationHook, CSubclassWnd)

LRESULT SFPresentationHook::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: OnDestroy(wParam, lParam); break;
    case WM_ACTIVATE: OnActivate(wParam, lParam); break;
    case WM_SETFOCUS: OnSetFocus(wParam, lParam); break;
    case WM_KILLFOCUS: OnKillFocus(wParam, lParam); break;
    default: break;
  }
  // The handlers merely observe: their results are dropped and the message goes on down the chain.
  return CSubclassWnd::WindowProc(message, wParam, lParam);
}

LRESULT SFPresentationHook::OnActivate(WPARAM wParam, LPARAM) {
  // The high word carries the minimised flag, so the whole wParam cannot be compared: 0x00010001
  // still means WA_ACTIVE in its low word.
  const WORD state = LOWORD(wParam);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE)
    SFSetActivePresentation(m_hWnd);
  else if (state == WA_INACTIVE)
    SFSetActivePresentation(nullptr);
  return 0;
}

LRESULT SFPresentationHook::OnKillFocus(WPARAM, LPARAM) {
  // Windows sends WM_KILLFOCUS before WM_SETFOCUS, so when focus moves between two hooked windows
  // the record is cleared and then set to the new one.
  SFSetActivePresentation(nullptr);
  return 0;
}

LRESULT SFPresentationHook::OnSetFocus(WPARAM, LPARAM) {
  SFSetActivePresentation(m_hWnd);
  return 0;
}

LRESULT SFPresentationHook::OnDestroy(WPARAM, LPARAM) { return 0; }

// System version.
SystemVersion* SystemVersion::m_pSystemVersionInstance = nullptr;

SystemVersion* SystemVersion::Instance() {
  if (!m_pSystemVersionInstance) {
    OSVERSIONINFOA info{};
    // GetVersionExA requires the size to be filled in before the call, and fails otherwise.
    info.dwOSVersionInfoSize = sizeof info;
    auto* v = new SystemVersion;
    // If the query fails, the default-constructed object is kept and returned from then on; it is
    // not asked again.
    if (GetVersionExA(&info)) {
      info.szCSDVersion[sizeof info.szCSDVersion - 1] = '\0';
      *v = SystemVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
                         CString(info.szCSDVersion));
    }
    m_pSystemVersionInstance = v;
  }
  return m_pSystemVersionInstance;
}

bool SystemVersion::IsWin98OrLater() const {
  // True on the Windows 9x platform alone: version 4.0 gives false, 4.10 gives true, and the NT
  // family gives false whatever its number.
  return m_nPlatform == VER_PLATFORM_WIN32_WINDOWS && (m_nMajor > 4 || (m_nMajor == 4 && m_nMinor != 0));
}

// The resource chain and the library's life.
namespace {
// A local static is built on first use, so it is ready when the constructor of gLibrary asks for
// it during start-up.
AFX_EXTENSION_MODULE& ExtensionModule() {
  static AFX_EXTENSION_MODULE module;
  return module;
}
CDynLinkLibrary* gLibraryEntry = nullptr;
}  // namespace

void InitXBREVIKCDLL() {
  AFX_MANAGE_STATE(BrevikModuleState());
  // The entry is made once, and not before the module has been initialised, so repeated calls do
  // no harm.
  if (!gLibraryEntry && ExtensionModule().bInitialized) gLibraryEntry = new CDynLinkLibrary(ExtensionModule());
}

namespace {

// Starts the framework when the library loads and stops it when it unloads.
struct BrevikLibrary {
  BrevikLibrary() {
    AFX_MANAGE_STATE(BrevikModuleState());
    // This must come before InitXBREVIKCDLL, which makes no entry for an uninitialised module. If
    // it fails, the destructor still works: Cleanup returns early without an instance, and
    // deleting a null entry does nothing.
    if (!AfxInitExtensionModule(ExtensionModule(), BrevikModuleState()->m_hCurrentInstanceHandle)) return;
    InitXBREVIKCDLL();
  }
  ~BrevikLibrary() {
    SFGenericCWnd::Cleanup();
    SFComponentRepository::CleanUp();
    delete gLibraryEntry;
    // Reset after the delete, so the pointer does not go on naming a freed entry.
    gLibraryEntry = nullptr;
  }
};
BrevikLibrary gLibrary;

}  // namespace
