// Shared libraries as modules: load, unload, find exports, name the file.
//
// An HMODULE is the dynamic loader's handle. LoadLibrary takes a path or a
// bare file name; a name ending in ".dll" that does not exist as given is
// also tried as "<name>.so" and "lib<name>.so" (this build's names for the
// same library), in the given folder or, for a bare name, by the loader's
// search and then in $PELORIN_BIN. GetModuleFileName answers the path the
// library was loaded from; the null module is the running program.
#pragma once

#include <string>

#include "base/types.h"
#include "os/types.h"

// Null on failure with ERROR_MOD_NOT_FOUND, or ERROR_BAD_EXE_FORMAT when the
// file is there but is not a library image this process can map (see
// CheckLibraryImage); the reason goes to the debugger output.
HMODULE LoadLibrary(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
// Null with ERROR_PROC_NOT_FOUND when the module has no such export.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module's path cut to nSize - 1 characters; answers the characters
// copied, nSize with ERROR_INSUFFICIENT_BUFFER when it was cut, 0 on failure.
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// A module already loaded in the process, by path or file name (the same
// ".dll" spellings as LoadLibrary); the null name is the running program.
// The handle is not counted: it is not to be freed.
HMODULE GetModuleHandle(LPCSTR lpModuleName);

inline HMODULE LoadLibraryA(LPCSTR n) { return LoadLibrary(n); }
inline DWORD GetModuleFileNameA(HMODULE m, LPSTR f, DWORD n) { return GetModuleFileName(m, f, n); }
inline HMODULE GetModuleHandleA(LPCSTR n) { return GetModuleHandle(n); }

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, lpModuleName is an address
// inside the module (a function or variable of the library itself).
BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

namespace pelorin::os {
// The file of the module holding `address` ("" when none does): how a
// library finds its own folder.
std::string ModulePathFromAddress(const void* address);

// Whether the file `name` names (a path, or a bare name the loader would find
// in its search folders) may be handed to the dynamic loader: a regular ELF
// shared library of this process's class, byte order and machine whose
// program header table and every segment's file bytes lie inside the file.
// A cut or damaged library would otherwise fault inside the loader. Answers
// ERROR_SUCCESS; ERROR_MOD_NOT_FOUND when there is no such file; the error
// of a file that cannot be opened; ERROR_BAD_EXE_FORMAT for anything else.
// *reason (if given) receives why the file was refused.
DWORD CheckLibraryImage(const std::string& name, std::string* reason);
}  // namespace pelorin::os
