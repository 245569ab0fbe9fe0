// Kernel handle and time types shared by every part of the kernel layer.
//
// HANDLE values are small integers issued by this layer's handle table (see
// os/sync.h and os/file.h), never addresses; INVALID_HANDLE_VALUE is all ones
// as on the platform. FILETIME counts 100 ns ticks since 1601-01-01 UTC.
#pragma once

#include "base/types.h"

using HANDLE = void*;
using PHANDLE = HANDLE*;
using HMODULE = void*;
using HINSTANCE = void*;
using HGLOBAL = void*;
using HLOCAL = void*;
// An export to be cast to its real type; void(*)() casts to any function
// pointer type without a warning.
using FARPROC = void (*)();

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Accepted by the functions that take one; this layer keeps no security.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};

namespace pelorin::os {
// Nanoseconds since the Unix epoch to FILETIME ticks and back.
FILETIME FileTimeFromUnixNanoseconds(long long ns);
long long UnixNanosecondsFromFileTime(const FILETIME& ft);
}  // namespace pelorin::os
