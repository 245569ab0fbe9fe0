// Failure reports: formatting and delivery to the debugger output.
#include "Report.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace jotwell {
namespace {
// Guards g_sink both while it is replaced and while it is called, so reports from several threads
// come out one at a time.
std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;
}  // namespace

std::string FormatReport(const char* operation, const char* file, int line, int systemError) {
  std::string text;
  // A negative systemError leaves the error text out, while 0 still prints one.
  if (systemError >= 0) {
    char buf[256];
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

// The sink runs with g_sinkLock held, and the mutex is not recursive, so a sink must not call
// Report or SetReportSink itself.
void Report(const char* operation, const char* file, int line, int systemError) {
  const std::string text = FormatReport(operation, file, line, systemError);
  std::lock_guard<std::mutex> lock(g_sinkLock);
  if (g_sink) {
    g_sink(text);
  } else {
    std::fputs(text.c_str(), stderr);
  }
}

namespace testing {
void SetReportSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  g_sink = std::move(sink);
}
}  // namespace testing

}  // namespace jotwell
