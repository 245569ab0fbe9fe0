// What the system says about itself: the command line, the computer name and
// the version this layer presents.
//
// The version is that of the platform level the system was written for: an
// NT-family system, version 5.1, build 2600 (kPresentedVersion); callers
// choose their code paths by it.
#pragma once

#include "base/types.h"

// The program path and arguments as one text (pelorin::os::JoinCommandLine
// of os/command_line.h); read once, kept for the process.
LPSTR GetCommandLine();

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The host name up to its first ".", in capitals, cut to 15 characters.
// *nSize holds the buffer's characters and becomes the length copied; too
// small gives FALSE, ERROR_BUFFER_OVERFLOW and the size needed.
BOOL GetComputerName(LPSTR lpBuffer, DWORD* nSize);

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
using OSVERSIONINFO = OSVERSIONINFOA;

namespace pelorin::os {
struct PresentedVersion {
  DWORD major, minor, build, platform;
};
inline constexpr PresentedVersion kPresentedVersion{5, 1, 2600, VER_PLATFORM_WIN32_NT};
}  // namespace pelorin::os

// FALSE with ERROR_INVALID_PARAMETER when the size field is not the
// structure's size.
BOOL GetVersionEx(OSVERSIONINFOA* lpVersionInformation);

inline LPSTR GetCommandLineA() { return GetCommandLine(); }
inline BOOL GetComputerNameA(LPSTR b, DWORD* n) { return GetComputerName(b, n); }
inline BOOL GetVersionExA(OSVERSIONINFOA* v) { return GetVersionEx(v); }
