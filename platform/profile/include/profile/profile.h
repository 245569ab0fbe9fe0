// INI files read and written with the platform's private-profile behaviour.
//
// Operations: read a text (or the list of sections, or of a section's keys),
// read an integer, write / delete a key, delete a section.
//
// File form: lines ended by LF or CR LF; "[name]" opens a section; within a
// section "key=value" is an entry; lines whose first non-blank character is
// ";" are comments; any other line (and anything before the first section) is
// kept and otherwise ignored. Section and key names match without ASCII case;
// spaces and tabs around names and values are not part of them. A leading
// UTF-8 byte-order mark is passed over.
//
// Choices this layer makes (and tests pin):
// - quotes: a value enclosed in one matching pair of double or single quotes
//   reads without that pair; any other value reads as it stands;
// - integers: optional sign then decimal digits, read up to the first other
//   character ("12abc" is 12, "abc" is 0); an empty value or a missing key
//   gives the default; digits beyond 32 bits wrap;
// - duplicates: the first section of a name is the one read and written, and
//   within it the first entry of a key; later duplicates are kept untouched;
// - names and values that could not be read back as written (a line break
//   anywhere, "=" in a key or a key starting with "[" or ";", "]" in a
//   section name) are refused: the write answers FALSE with
//   ERROR_INVALID_PARAMETER and the file is not touched.
//
// Writes: a key is replaced in place (the text up to and including "=" and
// the blanks after it stay, the rest of the line becomes the value); a new key
// goes after the section's last entry; a missing section is appended at the
// end of the file; a new file is created on the first write (its folder must
// exist). Every other byte of the file stays as it was, and new lines take the
// file's own line end (CR LF for a new file). A write takes an exclusive lock
// on the file's folder, reads the file fresh and replaces it in one rename, so
// two processes writing at once lose nothing and a reader sees the old or the
// new text, never a part; before it replaces the file it removes the
// temporary files of writers killed in the middle of a replace. A write that
// leaves the text as it is does not touch the file (its inode and times
// stay). The new text is synced before the rename, so after a crash the file
// holds the old or the new text whole; the rename itself is not forced to the
// disk, so a crash right after a write may bring the old text back. Reads read
// the whole file on every call and never create it. Files larger than kMaxProfileFileBytes are
// not read or written (ERROR_FILE_TOO_LARGE).
//
// A file name without a "/" names a file in the per-user profile folder:
// $PELORIN_HOME if set, else ${XDG_CONFIG_HOME:-$HOME/.config}/pelorin.
#pragma once

#include <cstddef>
#include <string>

#include "base/types.h"

// Copies the value of key in section (or default when absent) into ret, cut
// at size - 1 characters and terminated; answers the characters copied. With
// section null, lists the section names; with key null, the section's keys:
// each name terminated, the list ended by a second NUL; a cut list answers
// size - 2. A null default reads as "", with its trailing blanks removed.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR ret, DWORD size, LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT deflt, LPCSTR file);
// key null deletes the section; value null deletes the key. TRUE on success
// (also when there was nothing to delete).
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

namespace pelorin::profile {
inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{64} << 20;
// The per-user profile folder that bare file names name (read anew from the
// environment on each call).
std::string UserFolder();
}  // namespace pelorin::profile

// The 8-bit names the platform's callers spell out.
inline DWORD GetPrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR r, DWORD n, LPCSTR f) {
  return GetPrivateProfileString(s, k, d, r, n, f);
}
inline UINT GetPrivateProfileIntA(LPCSTR s, LPCSTR k, INT d, LPCSTR f) { return GetPrivateProfileInt(s, k, d, f); }
inline BOOL WritePrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  return WritePrivateProfileString(s, k, v, f);
}
