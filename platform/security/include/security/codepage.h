// The machine's ANSI code page and UTF-16, as the platform's
// MultiByteToWideChar/WideCharToMultiByte with CP_ACP convert them. The ANSI
// code page of this build is UTF-8, as for every 8-bit text of the class
// library.
//
// With `strict` (the platform's MB_ERR_INVALID_CHARS) a malformed sequence,
// an encoded surrogate or an unpaired surrogate is an error (nullopt);
// without it they become U+FFFD. Linear cost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelorin::security {

std::optional<std::u16string> AnsiToWide(std::string_view ansi, bool strict);
std::optional<std::string> WideToAnsi(std::u16string_view wide, bool strict);

}  // namespace pelorin::security
