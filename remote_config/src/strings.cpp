// The string table by id.
#include "ferrowin/strings.h"

namespace ferrowin {

// Turns a numeric id into its string through a switch generated from strings.def; an unknown id
// gives an empty view.
std::string_view StringById(unsigned id) {
  switch (id) {
#define FERROWIN_STRING(id, name, text) \
  case id:                              \
    return name;
#define FERROWIN_TEXT(name, text)
#include "ferrowin/strings.def"
#undef FERROWIN_STRING
#undef FERROWIN_TEXT
    default: return {};
  }
}

}  // namespace ferrowin
