// Worker threads of the class library: AfxBeginThread starts a function on
// a thread of its own and answers its CWinThread record, which deletes
// itself when the function returns (m_bAutoDelete). A worker that talks to
// windows does it with SendMessage/PostMessage; a synchronous send waits
// until the window's thread serves it in its pump.
#pragma once

#include <atomic>

#include "classlib/object.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;

class CWinThread : public CObject {
 public:
  CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
  ~CWinThread() override = default;
  // Starts a thread made suspended; answers the old suspend count (1), or
  // -1 (0xFFFFFFFF) when it was not suspended.
  DWORD ResumeThread();
  BOOL m_bAutoDelete = TRUE;
  DWORD m_nThreadID = 0;
  AFX_THREADPROC m_pfnThreadProc;
  LPVOID m_pThreadParams;
  // The exit code once the function has returned (records kept with
  // m_bAutoDelete FALSE).
  std::atomic<bool> m_bFinished{false};
  UINT m_nExitCode = 0;

 private:
  friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, void*);
  void Start();
  bool suspended_ = false;
};

// Null when the function is null or the thread cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);
