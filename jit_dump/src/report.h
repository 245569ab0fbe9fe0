// Failure reports of the dump writer, sent to the debugger output as one text:
//   ["\nGetLastError()== " <system text> "\n"] "In Function: " <op>
//   "\tFile: " <source path> "\tLine: " <line> "\n"
// The system part is present when the failure came from a system call; its
// text is that of the error number the call left. The debugger output is the
// platform's (standard error unless a sink is set).
#pragma once

#include <string>

namespace jotwell {

// Builds the report text; systemError < 0 leaves the system part out.
std::string FormatReport(const char* operation, const char* file, int line, int systemError);
void Report(const char* operation, const char* file, int line, int systemError);

}  // namespace jotwell

// A failure of a system call: carries errno's text.
#define JOTWELL_REPORT_SYS(op, err) ::jotwell::Report(op, __FILE__, __LINE__, err)
// A failure found by the writer itself (short write, unreadable code): no system text.
#define JOTWELL_REPORT(op) ::jotwell::Report(op, __FILE__, __LINE__, -1)
