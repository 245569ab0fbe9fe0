// Messages of a run: recorded in the machine's event log, then shown.
#include "ferrowin/session.h"

#include <string>

#include "security/machine.h"

namespace ferrowin {

int Session::Message(std::string_view text, std::string_view caption, UINT type) {
  pelorin::security::RecordEvent("message\t" + std::string(caption) + "\t" + std::to_string(type) + "\t" +
                                 std::string(text));
  return ui ? ui->ShowMessage(text, caption, type) : IDOK;
}

}  // namespace ferrowin
