// Debugger output with a replaceable sink (see os/debug.h).
#include "os/debug.h"

#include <cstdio>
#include <mutex>

namespace {
// Sends debug text to a settable sink, or to stderr when none is set, with one mutex guarding both
// the sink and the output.
struct SinkState {
  std::mutex mutex;
  pelorin::os::DebugSink sink;
};
SinkState& GetSink() {
  static SinkState* state = new SinkState;
  return *state;
}
}  // namespace

void OutputDebugString(LPCSTR lpOutputString) {
  if (!lpOutputString) return;
  SinkState& s = GetSink();
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    // The sink runs with the mutex held, so it must not call OutputDebugString or SetDebugSink
    // itself.
    s.sink(lpOutputString);
  } else {
    std::fputs(lpOutputString, stderr);
    std::fflush(stderr);
  }
}

namespace pelorin::os {
DebugSink SetDebugSink(DebugSink sink) {
  SinkState& s = GetSink();
  std::lock_guard lock(s.mutex);
  DebugSink previous = std::move(s.sink);
  s.sink = std::move(sink);
  return previous;
}
}  // namespace pelorin::os
