// The calling thread's last error and the system message texts.
//
// GetLastError/SetLastError keep one code per thread. FormatMessage knows the
// codes of os/winerror.def (FORMAT_MESSAGE_FROM_SYSTEM); each text ends with
// CR LF unless FORMAT_MESSAGE_MAX_WIDTH_MASK asks for one line without it.
#pragma once

#include <cstdarg>

#include "base/types.h"
#include "os/types.h"
#include "os/winerror.h"

DWORD GetLastError();
void SetLastError(DWORD code);

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// Only system messages are served. With FORMAT_MESSAGE_ALLOCATE_BUFFER,
// lpBuffer is really an LPSTR* that receives a LocalAlloc block (at least
// nSize bytes); otherwise nSize is the buffer size in characters. Answers the
// characters stored without the NUL, or 0 with the last error set
// (ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_INSUFFICIENT_BUFFER).
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                    va_list* Arguments);
inline DWORD FormatMessageA(DWORD f, LPCVOID s, DWORD id, DWORD l, LPSTR b, DWORD n, va_list* a) {
  return FormatMessage(f, s, id, l, b, n, a);
}

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = 0x0040;
// Local blocks are plain fixed allocations: the handle is the address.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);
