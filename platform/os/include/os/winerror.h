// System error codes (the values GetLastError and the registry functions
// answer) with their names and message texts, all from winerror.def.
#pragma once

#include <string_view>

#include "base/types.h"

#define OS_ERROR(name, value, text) inline constexpr LONG name = value;
#include "os/winerror.def"
#undef OS_ERROR

namespace pelorin::os {
// "ERROR_FILE_NOT_FOUND" for 2; empty for a code the list does not hold.
std::string_view ErrorName(DWORD code);
// The message text of a listed code; empty for any other.
std::string_view ErrorText(DWORD code);
}  // namespace pelorin::os
