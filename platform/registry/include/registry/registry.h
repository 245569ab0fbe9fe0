// The registry: a tree of keys holding typed values, kept in one text file per
// root (a "hive") under one folder, shared by every process of the user.
//
// Operations: create, open, close keys; set, query, delete and enumerate
// values; delete keys (one at a time or a whole tree); enumerate subkeys.
// Names are UTF-8 and compare without ASCII case, keeping the case they were
// created with. REG_SZ data are the UTF-8 bytes with their terminating NUL, as
// the platform's 8-bit functions store them; every value keeps exactly the
// bytes it was given.
//
// Where the hives live: the folder given to pelorin::registry::SetDirectory,
// else $PELORIN_REGISTRY_DIR, else $PELORIN_HOME/registry, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/pelorin/registry. The variables are read
// again whenever a root is opened, so a change takes effect for keys opened
// afterwards; an open key stays with the hive it was opened in.
//
// Hive files: HKEY_CLASSES_ROOT.hive, HKEY_CURRENT_USER.hive,
// HKEY_LOCAL_MACHINE.hive, HKEY_USERS.hive. A root without its file yet holds
// the key "Software" under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, as every
// system does. Format (UTF-8 text, "\n" lines):
//
//   pelorin-registry-hive 1
//
//   [CLSID\{6AF50251-0000-0000-0000-000000000000}]
//   @=sz:"Sampling viewer"
//
//   [CLSID\{6AF50251-0000-0000-0000-000000000000}\InprocServer32]
//   @=sz:"/opt/pelorin/bin/libmaltrove.so"
//   "Count"=dword:0000002a
//   "Data"=hex:01,02,ff
//   "List"=multi:"one","two"
//   "Path"=expand:"%HOME%/x"
//   "Odd"=hex(1):41,42
//
// The first line names the format. Each key has a "[path]" line (path from the
// root, components joined by "\"; every key is listed, empty ones too), then
// its values one a line: "@" for the default value or the quoted name, "=",
// then the data. Quoted texts escape \\ \" and bytes below 0x20 or 0x7F as
// \n \r \t or \xHH. sz/expand hold one text whose stored bytes are the text
// and one NUL; multi holds texts each NUL-terminated plus a final NUL; dword
// holds exactly 4 little-endian bytes. Any data that does not fit its type's
// short form is written as hex(type):bytes, so every byte survives.
//
// Costs: every operation checks the hive file (one stat) and reparses it when
// another writer changed it; a write rewrites the whole hive. Hives are small
// (class registrations, settings), so this stays cheap.
//
// Invariants: a write takes an exclusive lock on the hive's lock file, reads
// the hive fresh, applies its change, writes a temporary file, syncs it and
// renames it over the hive: readers see the old or the new hive, never a part,
// and two processes writing at once lose nothing. Under the same lock it
// removes the temporary files of writers killed before their rename. A hive that does not parse
// answers ERROR_BADDB to every operation on that root and is never rewritten.
#pragma once

#include <string>

#include "base/types.h"
#include "os/types.h"
#include "os/winerror.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined roots; their values are the platform's.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights. A key answers ERROR_ACCESS_DENIED to an operation its rights
// do not cover.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
inline constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

// RegCreateKeyEx options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key name component and value name, in bytes.
inline constexpr DWORD MAX_KEY_LENGTH = 255;
inline constexpr DWORD MAX_VALUE_NAME = 16383;

// Creates (or opens) lpSubKey below hKey, every missing level included.
// lpClass, dwOptions and lpSecurityAttributes are accepted and not kept.
LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                       const void* lpSecurityAttributes, PHKEY phkResult, DWORD* lpdwDisposition);
// The short form: all access, no disposition.
LSTATUS RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing. A null or
// empty lpSubKey opens hKey itself again.
LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);

// Null or empty lpValueName is the key's default value. With lpData null and
// lpcbData set, answers the size in *lpcbData. A buffer smaller than the data
// gives ERROR_MORE_DATA with the needed size in *lpcbData and leaves the
// buffer untouched. lpType may be null.
LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
// Stores exactly cbData bytes of lpData under the type given.
LSTATUS RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LSTATUS RegDeleteValue(HKEY hKey, LPCSTR lpValueName);

// Default value of lpSubKey (created when missing) as REG_SZ; dwType must be
// REG_SZ and the text's own length is stored, cbData is ignored.
LSTATUS RegSetValue(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
// Default value of lpSubKey as text; an unset default value reads as "".
// *lpcbData is in bytes, the NUL included, as for RegQueryValueEx.
LSTATUS RegQueryValue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, LONG* lpcbData);

// Deletes lpSubKey, which must have no subkeys (ERROR_ACCESS_DENIED
// otherwise). The roots cannot be deleted.
LSTATUS RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
// Deletes lpSubKey with everything below it; with lpSubKey null, empties hKey
// (its values and subkeys) and keeps hKey itself.
LSTATUS RegDeleteTree(HKEY hKey, LPCSTR lpSubKey);

// Subkeys enumerate in ASCII case-blind name order, values in the order they
// were first set. *lpcchName is in characters, the NUL included, on the way
// in and without it on the way out; too small gives ERROR_MORE_DATA. Past the
// end: ERROR_NO_MORE_ITEMS. lpClass and lpftLastWriteTime may be null; the
// class is always "" and the time is the hive's last write.
LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD* lpReserved, LPSTR lpClass,
                     DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
LSTATUS RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                     DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

// Counts and longest names and data of a key (any pointer may be null).
LSTATUS RegQueryInfoKey(HKEY hKey, LPSTR lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                        DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen,
                        DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

// Writes are made durable as they happen; flushing has nothing left to do.
LSTATUS RegFlushKey(HKEY hKey);

namespace pelorin::registry {
// Points every root opened from now on at `folder` (created on the first
// write); an empty text goes back to the environment variables.
void SetDirectory(const std::string& folder);
// The folder a root opened now would use.
std::string Directory();
}  // namespace pelorin::registry

// The 8-bit names the platform's callers spell out.
inline LSTATUS RegCreateKeyExA(HKEY k, LPCSTR s, DWORD r, LPSTR c, DWORD o, REGSAM a, const void* sa, PHKEY out,
                               DWORD* d) {
  return RegCreateKeyEx(k, s, r, c, o, a, sa, out, d);
}
inline LSTATUS RegCreateKeyA(HKEY k, LPCSTR s, PHKEY out) { return RegCreateKey(k, s, out); }
inline LSTATUS RegOpenKeyExA(HKEY k, LPCSTR s, DWORD o, REGSAM a, PHKEY out) { return RegOpenKeyEx(k, s, o, a, out); }
inline LSTATUS RegOpenKeyA(HKEY k, LPCSTR s, PHKEY out) { return RegOpenKey(k, s, out); }
inline LSTATUS RegQueryValueExA(HKEY k, LPCSTR n, DWORD* r, DWORD* t, BYTE* d, DWORD* cb) {
  return RegQueryValueEx(k, n, r, t, d, cb);
}
inline LSTATUS RegSetValueExA(HKEY k, LPCSTR n, DWORD r, DWORD t, const BYTE* d, DWORD cb) {
  return RegSetValueEx(k, n, r, t, d, cb);
}
inline LSTATUS RegDeleteValueA(HKEY k, LPCSTR n) { return RegDeleteValue(k, n); }
inline LSTATUS RegDeleteKeyA(HKEY k, LPCSTR s) { return RegDeleteKey(k, s); }
inline LSTATUS RegDeleteTreeA(HKEY k, LPCSTR s) { return RegDeleteTree(k, s); }
inline LSTATUS RegSetValueA(HKEY k, LPCSTR s, DWORD t, LPCSTR d, DWORD cb) { return RegSetValue(k, s, t, d, cb); }
inline LSTATUS RegQueryValueA(HKEY k, LPCSTR s, LPSTR d, LONG* cb) { return RegQueryValue(k, s, d, cb); }
inline LSTATUS RegEnumKeyExA(HKEY k, DWORD i, LPSTR n, DWORD* cch, DWORD* r, LPSTR c, DWORD* cchc, FILETIME* t) {
  return RegEnumKeyEx(k, i, n, cch, r, c, cchc, t);
}
inline LSTATUS RegEnumValueA(HKEY k, DWORD i, LPSTR n, DWORD* cch, DWORD* r, DWORD* t, BYTE* d, DWORD* cb) {
  return RegEnumValue(k, i, n, cch, r, t, d, cb);
}
