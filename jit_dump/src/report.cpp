// Failure reports: formatting and delivery to the debugger output.
#include "report.h"

#include <cstring>

#include "os/debug.h"

namespace jotwell {

std::string FormatReport(const char* operation, const char* file, int line, int systemError) {
  std::string text;
  // Zero passes this test, so an error number of 0 still gets a system part.
  if (systemError >= 0) {
    char buf[256];
    // The GNU strerror_r used here returns the text and may leave buf untouched, so what is
    // appended must be the returned pointer, not buf.
    const char* msg = strerror_r(systemError, buf, sizeof buf);
    text += "\nGetLastError()== ";
    text += msg;
    text += "\n";
  }
  text += "In Function: ";
  text += operation;
  text += "\tFile: ";
  text += file;
  text += "\tLine: ";
  text += std::to_string(line);
  text += "\n";
  return text;
}

void Report(const char* operation, const char* file, int line, int systemError) {
  OutputDebugString(FormatReport(operation, file, line, systemError).c_str());
}

}  // namespace jotwell
