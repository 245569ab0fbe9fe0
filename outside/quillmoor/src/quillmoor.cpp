// Monitor state of the run-time environment support.
#include "quillmoor/quillmoor.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct MonitorState {
  std::mutex lock;
  bool read = false;
  bool monitored = false;
  std::string recordFile;
};

// Reads the environment once, under the lock. The lock is released on return and std::mutex is not
// recursive, so callers must call this before taking the lock themselves. The object is never
// deleted, which keeps it usable while the process shuts down.
MonitorState& State() {
  static auto* state = new MonitorState;
  std::lock_guard<std::mutex> g(state->lock);
  if (!state->read) {
    state->read = true;
    if (const char* env = std::getenv("QUILLMOOR_RECORD_FILE"); env && *env) {
      state->monitored = true;
      state->recordFile = env;
    }
  }
  return *state;
}

}  // namespace

int RT_process_is_under_monitor() {
  MonitorState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.monitored ? 1 : 0;
}

const char* RT_record_file_name() {
  MonitorState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.recordFile.c_str();
}

void quillmoor_monitor(const char* recordFile) {
  // Going through State() first uses up the environment read, so it cannot overwrite this setting
  // later.
  MonitorState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.monitored = recordFile != nullptr;
  s.recordFile = recordFile ? recordFile : "";
}
