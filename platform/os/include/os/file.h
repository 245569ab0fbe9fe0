// Files through kernel handles, file attributes, the temporary folder and the
// run-time library's path splitter and builder.
//
// A file handle holds a POSIX descriptor. The share mode is accepted and not
// enforced (POSIX has no mandatory sharing); callers that share a file
// between processes take a named mutex (os/sync.h), as the platform expects
// them to. Paths are used as given; "/" and "\" both count as separators in
// the splitter.
#pragma once

#include "base/types.h"
#include "os/types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline constexpr DWORD MAX_PATH = 260;

// INVALID_HANDLE_VALUE on failure. OPEN_ALWAYS and CREATE_ALWAYS on an
// existing file succeed with ERROR_ALREADY_EXISTS as the last error.
HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                  const SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// lpOverlapped must be null: this layer does no overlapped I/O.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);
// The new position's low 32 bits (high ones in *lpDistanceToMoveHigh when
// given); INVALID_SET_FILE_POINTER with the last error set on failure (check
// GetLastError, as a real position may have that value too).
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer,
                      DWORD dwMoveMethod);
DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);

BOOL DeleteFile(LPCSTR lpFileName);
// Copies bytes and permission bits; with bFailIfExists an existing target
// gives ERROR_FILE_EXISTS. The target appears whole (written aside, renamed).
BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL CreateDirectory(LPCSTR lpPathName, const SECURITY_ATTRIBUTES* lpSecurityAttributes);
BOOL RemoveDirectory(LPCSTR lpPathName);

// DIRECTORY for folders; READONLY when this process may not write it; HIDDEN
// for names starting with "."; NORMAL when nothing else applies.
DWORD GetFileAttributes(LPCSTR lpFileName);

// $TMPDIR (else /tmp) with a trailing "/". Answers the length copied, or the
// size needed (NUL included) when nBufferLength is too small.
DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);

inline HANDLE CreateFileA(LPCSTR n, DWORD a, DWORD s, const SECURITY_ATTRIBUTES* sa, DWORD d, DWORD f, HANDLE t) {
  return CreateFile(n, a, s, sa, d, f, t);
}
inline BOOL DeleteFileA(LPCSTR n) { return DeleteFile(n); }
inline BOOL CopyFileA(LPCSTR a, LPCSTR b, BOOL f) { return CopyFile(a, b, f); }
inline DWORD GetFileAttributesA(LPCSTR n) { return GetFileAttributes(n); }
inline DWORD GetTempPathA(DWORD n, LPSTR b) { return GetTempPath(n, b); }

// The run-time library's path splitter and builder. Parts longer than their
// buffers are refused (EINVAL/ERANGE style: every out buffer emptied), never
// overrun; the unsized forms assume the documented _MAX_* buffer sizes.
inline constexpr std::size_t _MAX_PATH = 260;
inline constexpr std::size_t _MAX_DRIVE = 3;
inline constexpr std::size_t _MAX_DIR = 256;
inline constexpr std::size_t _MAX_FNAME = 256;
inline constexpr std::size_t _MAX_EXT = 256;
// 0 on success, else an errno value. Any out buffer may be null (with size 0).
int _splitpath_s(const char* path, char* drive, std::size_t drive_size, char* dir, std::size_t dir_size, char* fname,
                 std::size_t fname_size, char* ext, std::size_t ext_size);
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// drive gets its ":" added, dir its separator (the one it already uses, else
// "/"), ext its "." when missing.
int _makepath_s(char* path, std::size_t size, const char* drive, const char* dir, const char* fname, const char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
