// ferrowin's texts by name (ferrowin/strings.def), and the string table by
// id for what loads a text by its number.
#pragma once

#include <string_view>

namespace ferrowin {

#define FERROWIN_STRING(id, name, text) inline constexpr std::string_view name = text;
#define FERROWIN_TEXT(name, text) inline constexpr std::string_view name = text;
#include "ferrowin/strings.def"
#undef FERROWIN_STRING
#undef FERROWIN_TEXT

// The string-table text of `id`; empty for an id the table does not hold.
std::string_view StringById(unsigned id);

}  // namespace ferrowin
