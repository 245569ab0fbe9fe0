// Synchronisation and time: critical sections, mutexes (named ones shared
// between processes), waits, sleeping and the tick count.
//
// A named mutex is one object per name in this process (every handle opened
// on the name shares it) and, between processes, an exclusive flock on a
// lock file named after it under ${XDG_RUNTIME_DIR:-/tmp}/pelorin-<uid>-mutex.
// Ownership is per thread and recursive, as on the platform: each wait by the
// owner must be matched by a ReleaseMutex. When the last handle of an owned
// mutex is closed, or its owning process ends, the lock passes on (it is not
// reported as abandoned). A wait with a time limit polls the file lock every
// millisecond or so; an unnamed mutex never touches a file. The lock folder
// must belong to this user and be closed to others (else CreateMutex of a
// name fails with ERROR_ACCESS_DENIED), and lock files are never followed
// through symbolic links. A name that begins with "Global\" is the
// machine's: its lock file lives in the folder the owner of the machine
// names (pelorin::os::SetGlobalObjectFolder), else with this user's names.
#pragma once

#include <string>

#include "base/types.h"
#include "os/types.h"

struct CRITICAL_SECTION {
  void* impl;  // this layer's recursive mutex
  DWORD spin_count;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// lpName null: a mutex of this process only. An existing name answers a new
// handle to the same mutex with ERROR_ALREADY_EXISTS (known within this
// process); bInitialOwner then gives no ownership. Null on failure.
HANDLE CreateMutex(const SECURITY_ATTRIBUTES* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// A handle to a named mutex this process already has open; null with
// ERROR_FILE_NOT_FOUND otherwise.
HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
inline HANDLE CreateMutexA(const SECURITY_ATTRIBUTES* a, BOOL o, LPCSTR n) { return CreateMutex(a, o, n); }
inline HANDLE OpenMutexA(DWORD a, BOOL i, LPCSTR n) { return OpenMutex(a, i, n); }
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE hMutex);
// WAIT_OBJECT_0 once owned, WAIT_TIMEOUT after dwMilliseconds, WAIT_FAILED
// (ERROR_INVALID_HANDLE) for a handle that is not a mutex.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Closes any kernel handle of this layer (mutex, file).
BOOL CloseHandle(HANDLE hObject);

// Sleeps through the handler set by pelorin::os::SetSleepHandler when there
// is one (a layer with an injectable clock routes it there), else for real.
void Sleep(DWORD dwMilliseconds);
// Milliseconds since the system started; the 32-bit form wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

LONG InterlockedIncrement(LONG volatile* addend);
LONG InterlockedDecrement(LONG volatile* addend);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);

namespace pelorin::os {
// Where Sleep goes instead of the real clock; null restores real sleeping.
// The handler must be callable from any thread.
using SleepHandler = void (*)(DWORD milliseconds);
void SetSleepHandler(SleepHandler handler);
// The folder of the machine-wide ("Global\") names, asked at each
// CreateMutex and OpenMutex; "" or a null function falls back to this
// user's folder. Callable from any thread.
using GlobalObjectFolder = std::string (*)();
void SetGlobalObjectFolder(GlobalObjectFolder folder);
}  // namespace pelorin::os
