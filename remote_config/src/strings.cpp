// The string table by id.
#include "ferrowin/strings.h"

#include "ferrowin/session.h"
#include "security/machine.h"

namespace ferrowin {

std::string_view LoadString(unsigned id) {
  switch (id) {
#define FERROWIN_STRING(id, name, text) \
  case id:                              \
    return name;
#define FERROWIN_TEXT(name, text)
#include "ferrowin/strings.def"
#undef FERROWIN_STRING
#undef FERROWIN_TEXT
    default:
      return {};
  }
}

int Session::Message(std::string_view text, std::string_view caption, UINT type) {
  pelorin::security::RecordEvent("message\t" + std::string(caption) + "\t" + std::to_string(type) + "\t" +
                                 std::string(text));
  return ui ? ui->MessageBox(text, caption, type) : IDOK;
}

}  // namespace ferrowin
