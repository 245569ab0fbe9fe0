// The sampling agent's registration and method list.
#include "sabrelin/sabrelin.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Answers registration and method-load calls from one process-wide record and keeps what they
// passed for later inspection. Each exported function takes the record's lock before touching it,
// so the calls may come from several threads and in whatever order. Registration calls return
// preset codes, which the setter changes for later calls and the reset puts back to zero. Readers
// receive copies, so no pointer into the method list outlives the lock.
struct AgentState {
  std::mutex lock;
  int registrations = 0;
  int callbackRegistrations = 0;
  std::uintptr_t words[4] = {};
  std::vector<SabrelinMethod> methods;
  int registerAnswer = 0;
  int callbacksAnswer = 0;
  int methodAnswer = 0;
  bool nameSet = false;
  std::string name;
};

// Made on first use and never deleted, so a call made while the process shuts down still finds a
// live lock and list.
AgentState& State() {
  static auto* state = new AgentState;
  return *state;
}

}  // namespace

int TbsRegister() {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // Counted even when the preset answer is a refusal.
  ++s.registrations;
  return s.registerAnswer;
}

int TbsRegisterCallbacks(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d) {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.callbackRegistrations;
  s.words[0] = a;
  s.words[1] = b;
  s.words[2] = c;
  s.words[3] = d;
  return s.callbacksAnswer;
}

int TbsMethodLoadEvent(const char* dumpFile, const void* code, std::uint32_t size, std::uint32_t position) {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // A preset refusal comes before the null check and records nothing, so the list holds accepted
  // methods only.
  if (s.methodAnswer != 0) return s.methodAnswer;
  if (dumpFile == nullptr) return 1;
  SabrelinMethod m{};
  // m starts zeroed and at most 259 bytes are copied, so a longer path is cut but still ends in a
  // zero byte.
  std::strncpy(m.dumpFile, dumpFile, sizeof m.dumpFile - 1);
  m.code = reinterpret_cast<std::uintptr_t>(code);
  m.size = size;
  m.position = position;
  s.methods.push_back(m);
  return 0;
}

int TbsGetSystemName(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 1;
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  std::string name = s.name;
  // The flag decides, not the text: a name set to the empty string is reported as empty.
  if (!s.nameSet) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return 1;
    name = host;
  }
  // One byte is kept for the terminator: with size 5, "builder" gives n = 4 and the caller gets
  // "buil".
  std::size_t n = name.size() < static_cast<std::size_t>(size - 1) ? name.size() : static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return 0;
}

int sabrelin_registrations() {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.registrations;
}

int sabrelin_callback_registrations(std::uintptr_t words[4]) {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (words) std::memcpy(words, s.words, sizeof s.words);
  return s.callbackRegistrations;
}

int sabrelin_method_count() {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int>(s.methods.size());
}

bool sabrelin_method(int index, SabrelinMethod* out) {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // On false, out is left as it was.
  if (index < 0 || static_cast<std::size_t>(index) >= s.methods.size() || out == nullptr) return false;
  *out = s.methods[static_cast<std::size_t>(index)];
  return true;
}

void sabrelin_set_answers(int registerAnswer, int callbacksAnswer, int methodAnswer) {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.registerAnswer = registerAnswer;
  s.callbacksAnswer = callbacksAnswer;
  s.methodAnswer = methodAnswer;
}

void sabrelin_set_system_name(const char* name) {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.nameSet = name != nullptr;
  s.name = name ? name : "";
}

void sabrelin_reset() {
  AgentState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.registrations = 0;
  s.callbackRegistrations = 0;
  std::memset(s.words, 0, sizeof s.words);
  s.methods.clear();
  s.registerAnswer = s.callbacksAnswer = s.methodAnswer = 0;
  s.nameSet = false;
  s.name.clear();
}
