// BSTR: OLE Automation's counted UTF-16 text.
//
// Layout, as on the platform: a 4-byte byte count directly before the first
// character, the characters, then a 2-byte zero terminator (after an odd byte
// count as well). A BSTR points at the first character, so it reads as a
// terminated wide text too. The block starts 8 bytes before the text so the
// text stays 8-aligned; the four bytes before the count are unused.
// A null BSTR means "" everywhere: SysStringLen answers 0, SysFreeString
// ignores it. Texts are limited to 0x7FFFFFF0 bytes; a longer request or an
// allocation failure answers null (FALSE for the re-allocators).
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

BSTR SysAllocString(const OLECHAR* psz);
// cch characters copied from strIn (uninitialised, here zeroed, when null).
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT cch);
// len bytes copied from psz (zeroed when null); the count is len bytes.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

namespace oleaut {
// New BSTRs from UTF-16 or UTF-8 text (null only when out of memory).
BSTR AllocBstr(std::u16string_view text);
BSTR AllocBstrUtf8(std::string_view text);
// The text of a BSTR (null reads as empty).
inline std::u16string_view BstrView(BSTR b) {
  return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view();
}
std::string BstrToUtf8(BSTR b);
}  // namespace oleaut
