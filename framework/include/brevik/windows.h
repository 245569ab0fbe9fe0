// The framework's window-side pieces: the hidden notification window that
// every framework notification names as sender and that parents new
// presentations; window hooks (CSubclassWnd chains, newest first) and the
// presentation hook that records the active presentation; the tooltip agent;
// the system version; the view, document and frame creation helpers; and
// the library's resource-chain entry.
//
// Hooks: one process-wide map from a window to its first hook; the window's
// procedure is replaced by a shared procedure while any hook is on it and
// restored when the last one goes. WM_NCDESTROY unhooks every hook of the
// window before the window's own procedure sees it.
//
// Creation helpers answer none when the object or its window cannot be
// made, and never delete an object twice: a view or frame whose window
// existed and was destroyed again has deleted itself in its PostNcDestroy;
// any other object is deleted here. A caller's document is never deleted.
#pragma once

#include "base/types.h"
#include "classlib/cstring.h"
#include "classlib/module.h"
#include "classlib/object.h"
#include "classlib/view.h"
#include "classlib/wnd.h"

// The hidden window's object is owned here alone: a window destroyed from
// elsewhere leaves the object without a handle (GetHandle answers none) until
// Cleanup deletes it.
class SFGenericCWnd {
 public:
  static SFGenericCWnd* Instance();
  static SFGenericCWnd* m_pInstance;
  // Creates the window (run-time class "Window", style 0xEFFFFFFF, no parent, id 0).
  void Initalize();
  // Destroys the window (when it is still one), its object and this object.
  static void Cleanup();
  CWnd* GetCWnd() const { return m_pWnd; }
  HWND GetHandle() const { return m_pWnd ? m_pWnd->GetSafeHwnd() : nullptr; }
  unsigned GetCtrlID() const { return m_nCtrlID; }
  SFGenericCWnd& operator=(const SFGenericCWnd&) = default;

 private:
  SFGenericCWnd() = default;
  CWnd* m_pWnd = nullptr;
  unsigned m_nCtrlID = static_cast<unsigned>(-1);
};

// The framework's plain window class, dynamically creatable as "Window". Its
// object outlives its window and is deleted by whoever made it.
class Window : public CWnd {
  DECLARE_DYNCREATE(Window)
};

void SFSetActivePresentation(HWND window);
CWnd* SFGetActivePresentation();
HWND SFGetActivePresentationHandle();

class CSubclassWnd : public CObject {
  DECLARE_DYNAMIC(CSubclassWnd)
 public:
  CSubclassWnd() = default;
  ~CSubclassWnd() override;
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;
  // Hooks the window (an empty handle unhooks); answers true.
  bool AttachHook(HWND window);
  HWND GetHookedWindow() const { return m_hWnd; }
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The first hook of a window, or null.
  static CSubclassWnd* FirstHook(HWND window);

 protected:
  friend LRESULT HookWndProc(HWND, UINT, WPARAM, LPARAM);
  HWND m_hWnd = nullptr;
  WNDPROC m_pOldWndProc = nullptr;
  CSubclassWnd* m_pNext = nullptr;
};

class SFPresentationHook : public CSubclassWnd {
  DECLARE_DYNAMIC(SFPresentationHook)
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetFocus(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
};

// The agent's pause timer.
inline constexpr UINT kToolTipTimerId = 188;
inline constexpr UINT kToolTipTimerMs = 300;

class SFToolTipAgent {
 public:
  static SFToolTipAgent* Instance();
  static SFToolTipAgent* m_pInstance;
  static const char* const m_szClassName;    // "tooltips_class32"
  static const char* const m_szDefaultText;  // "New Message!!!\nDid you see it?"
  SFToolTipAgent(const SFToolTipAgent&) = default;
  SFToolTipAgent& operator=(const SFToolTipAgent&) = default;
  ~SFToolTipAgent();

  int Create(HWND window, HINSTANCE instance);
  void RelayEvent(HWND window, MSG* message);
  void ResetTimer(HWND window);
  static void TimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
  void GetToolTipMessage(CString* out);
  void Show(const char* text);
  void Show(HWND window, const char* text);
  void Hide() { Show(""); }
  void Update(const char* text);
  void Update(HWND window, const char* text);
  void UpdateParent(HWND window);

  HWND GetToolTipWindow() const { return m_hToolTip; }
  HWND GetCurrentWindow() const { return m_hCurrent; }
  HWND GetToolWindow() const { return m_hTool; }
  const CString& GetText() const { return m_strText; }
  UINT_PTR GetTimerId() const { return m_nTimer; }

 private:
  SFToolTipAgent() = default;
  void SendTool(UINT message, HWND window, const char* text);
  HWND m_hToolTip = nullptr;
  HWND m_hCurrent = nullptr;
  HWND m_hTool = nullptr;
  CString m_strText;
  UINT_PTR m_nTimer = 0;
};

class SystemVersion {
 public:
  static SystemVersion* Instance();
  static SystemVersion* m_pSystemVersionInstance;
  SystemVersion() = default;
  SystemVersion(DWORD major, DWORD minor, DWORD build, DWORD platform, CString description)
      : m_nMajor(major), m_nMinor(minor), m_nBuild(build), m_nPlatform(platform), m_strDescription(description) {}
  DWORD GetMajorVersion() const { return m_nMajor; }
  DWORD GetMinorVersion() const { return m_nMinor; }
  DWORD GetBuildNumber() const { return m_nBuild; }
  DWORD GetPlatformId() const { return m_nPlatform; }
  CString GetDescription() const { return m_strDescription; }
  bool IsWin98OrLater() const;

 private:
  DWORD m_nMajor = 0, m_nMinor = 0, m_nBuild = 0, m_nPlatform = 0;
  CString m_strDescription;
};

// Adds the framework's entry to the class library's resource chain (once).
void InitXBREVIKCDLL();
// The framework's own module state (its resources and run-time classes).
AFX_MODULE_STATE* BrevikModuleState();

CWnd* CreateMFCView(CRuntimeClass* view, unsigned long style, HWND parent, unsigned id);
CView* CreateMFCView(CView* view, unsigned long style, CWnd* parent, unsigned id);
CDocument* CreateMFCDocAndViewPair(CRuntimeClass* document, CRuntimeClass* view, unsigned long style, HWND parent,
                                   unsigned id, CView** outView);
CDocument* CreateTuningAssitant(CRuntimeClass* document, CRuntimeClass* view, unsigned long style, CWnd* parent,
                                unsigned id, CView** outView);
CView* CreateViewInDocument(CDocument* document, CRuntimeClass* view, unsigned long style, CWnd* parent, unsigned id);
CView* CreateViewInDocumentEx(CDocument* document, CRuntimeClass* view, unsigned long style, HWND parent, unsigned id);
CFrameWnd* CreateMFCMDIFrame(unsigned resourceId, CRuntimeClass* frame, CDocument* document, CRuntimeClass* view);

// Paths: no length limit; "\" and "/" both separate, "X:" is a drive, the
// extension runs from the last dot of the file part (".hidden" is all
// extension).
void SplitFullPath(CString path, CString* drive, CString* directory, CString* fileName, CString* extension);
CString GetFileExtension(CString* path);
bool IsFileExists(const char* path);
