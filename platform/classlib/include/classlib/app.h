// CWinApp: a library's or program's application object. Its constructor
// makes it the application of the current module state; InitInstance and
// ExitInstance are run by the library's own load and unload code; OnIdle runs
// at the window system's idle time (window::PumpUntilIdle), again while it
// answers true (at most eight rounds).
#pragma once

#include "classlib/cmdtarget.h"

class CWnd;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Answers whether more idle work is wanted.
  virtual BOOL OnIdle(LONG count);
  CString m_strAppName;
  LPCTSTR m_pszAppName = nullptr;  // points into m_strAppName
  CWnd* m_pMainWnd = nullptr;
  // Replaces the application name (the caption of message boxes).
  void SetAppName(LPCTSTR name);
};

// The current module's application main window, or null.
CWnd* AfxGetMainWnd();

// Runs a program's application object: it becomes the application of the
// current module state (a program switches to its own state first, with
// AFX_MANAGE_STATE(AfxGetStaticModuleState()) in main, so its resources are
// found), then InitInstance; when that answers TRUE and a main window
// exists, the message loop runs until WM_QUIT. Answers ExitInstance's code,
// or -1 when InitInstance failed (ExitInstance still runs).
int AfxRunApp(CWinApp& app);
