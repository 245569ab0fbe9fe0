// Named status codes (from hresult.def) and their names for messages and tests.
#pragma once

#include <string_view>

#include "base/types.h"

#define HRESULT_CODE(name, value) inline constexpr HRESULT name = static_cast<HRESULT>(value##u);
#include "base/hresult.def"
#undef HRESULT_CODE

// The name of a known code ("E_FAIL"), or an empty view for any other value.
std::string_view HResultName(HRESULT hr);
