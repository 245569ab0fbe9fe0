// Worker threads started by AfxBeginThread.
#include "classlib/thread.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "window/system.h"

// Runs a caller's function on a detached thread, started at once by AfxBeginThread or later by
// ResumeThread, and records its exit code.
void CWinThread::Start() {
  try {
    std::thread([this] {
      m_nThreadID = window::ThreadId();
      UINT code = m_pfnThreadProc(m_pThreadParams);
      // Copied before m_bFinished is set, since an owner that sees the flag may delete a thread
      // object that does not delete itself.
      bool autoDelete = m_bAutoDelete;
      m_nExitCode = code;
      m_bFinished = true;
      if (autoDelete) delete this;
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "worker thread could not be started: %s\n", e.what());
    throw;
  }
}

DWORD CWinThread::ResumeThread() {
  if (!suspended_) return 0xFFFFFFFF;
  // Cleared before Start, after which an auto-deleting object may already be gone.
  suspended_ = false;
  Start();
  return 1;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD createFlags, void*) {
  if (!proc) return nullptr;
  auto* t = new CWinThread(proc, param);
  if (createFlags & CREATE_SUSPENDED) {
    t->suspended_ = true;
    return t;
  }
  try {
    t->Start();
  } catch (const std::system_error&) {
    delete t;
    return nullptr;
  }
  return t;
}
