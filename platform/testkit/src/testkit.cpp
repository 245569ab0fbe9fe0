// Scratch folders, scratch homes and server registration for tests.
#include "testkit/testkit.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/types.h"
#include "com/runtime.h"

// Gives tests throwaway folders and homes, child processes to run or kill, and ways to read files
// and pictures back. RunPython and ProbePng build argument lists for RunProgram, which starts the
// child and leaves the piping to Exchange. InChildProcesses and KillWriterInTheMiddle fork without
// starting another program, so their callbacks work on a copy of the test's memory. PELORIN_HOME
// and PELORIN_BIN are process-wide, so a ScratchHome affects everything in the process until it is
// destroyed.
extern char** environ;

namespace testkit {

ScratchDir::ScratchDir(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards. On
  // failure path_ stays empty.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

ScratchHome::ScratchHome(std::string_view prefix) : dir_(prefix) {
  // The old value is copied before setenv, which may invalidate the pointer getenv returned.
  if (const char* old = std::getenv("PELORIN_HOME")) previous_ = old;
  setenv("PELORIN_HOME", dir_.path().c_str(), 1);
  CoInitialize(nullptr);
}

ScratchHome::~ScratchHome() {
  // This body runs before dir_ is destroyed, so COM is shut down and the old home is back before
  // the folder disappears.
  CoUninitialize();
  if (previous_) {
    setenv("PELORIN_HOME", previous_->c_str(), 1);
  } else {
    unsetenv("PELORIN_HOME");
  }
}

std::string ProgramFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* bin = std::getenv("PELORIN_BIN"); bin && *bin) return bin;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

std::string RegisterServerLibrary(std::string_view file) {
  const std::string path = ProgramFolder() + "/" + std::string(file);
  // RTLD_NOW resolves the library's functions here, so a missing one shows up as an error text and
  // not as a crash in a later call.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
  if (!reg) return path + " has no DllRegisterServer";
  const HRESULT hr = reg();
  if (FAILED(hr)) return path + ": DllRegisterServer failed";
  return {};
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> EntriesStartingWith(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty answer as one without matches.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool InChildProcesses(int count, const std::function<bool(int index)>& body) {
  std::vector<pid_t> children;
  bool all = true;
  for (int i = 0; i < count; ++i) {
    const pid_t child = ::fork();
    // _exit skips destructors and exit handlers, so the child does not remove the test's scratch
    // folders or flush output buffers copied from the parent.
    if (child == 0) ::_exit(body(i) ? 0 : 1);
    if (child < 0) {
      // No more children are started after a failed fork, but those already running are still
      // waited for below.
      all = false;
      break;
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal did not exit, so it counts as a failure too.
    all &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all;
}

namespace {

// Hands `input` to the child's standard input (`to`, non-blocking) while its
// output comes back on `from`, until the output ends; a child that stops
// reading early loses the rest of its input, not the output.
void Exchange(int from, int to, std::string_view input, std::string* output) {
  // A child gone before its input is written: EPIPE here, not SIGPIPE for
  // the whole test program.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  bool broken = false;
  // With nothing to send, closing at once lets the child see the end of its input.
  if (to >= 0 && input.empty()) {
    close(to);
    to = -1;
  }
  char buffer[4096];
  // Input and output are served in the same loop because a child may stop reading until its output
  // is drained. Sending all the input first could leave both sides waiting on full pipes.
  while (from >= 0) {
    pollfd fds[2] = {{from, POLLIN, 0}, {to, POLLOUT, 0}};
    if (poll(fds, to >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event counts, not just POLLOUT: when the reader is gone poll reports an error, and the
    // write then fails with EPIPE.
    if (to >= 0 && fds[1].revents) {
      const ssize_t n = write(to, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      // EAGAIN and EINTR keep the pipe open for another round. Closing it once the input is used
      // up gives the child its end of file.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
        broken = broken || (n < 0 && errno == EPIPE);
        close(to);
        to = -1;
      }
    }
    if (fds[0].revents) {
      const ssize_t n = read(from, buffer, sizeof buffer);
      if (n > 0) {
        output->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        from = -1;
      }
    }
  }
  if (to >= 0) close(to);
  // The failed write left a SIGPIPE pending on this thread. It has to be taken before the old mask
  // returns, or it would be delivered then.
  if (broken) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);  // the pending SIGPIPE, taken
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

ProgramOutcome RunProgram(std::vector<std::string> args, StandardError errors, std::optional<std::string> input) {
  ProgramOutcome outcome;
  if (args.empty()) return outcome;
  int fds[2];
  // Close-on-exec, so a child spawned meanwhile by another thread holds no
  // end of it; the dup2 below gives this child its own copies.
  if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
  int in[2] = {-1, -1};
  // Without input both ends stay -1, which Exchange takes as nothing to send.
  if (input && pipe2(in, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // Both streams share one pipe, which keeps their output in the order written.
  if (errors == StandardError::kKept) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  if (errors == StandardError::kDropped)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (input) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A name without a slash is looked up on PATH; a path is run as it is.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or reading would never reach the end of the
  // output.
  close(fds[1]);
  if (input) {
    close(in[0]);
    // Only the parent's end is made non-blocking, so a large input cannot stall the loop that also
    // drains the output.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  }
  if (spawned == 0) {
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    Exchange(fds[0], in[1], input ? std::string_view(*input) : std::string_view(), &outcome.output);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (input) {
    // Exchange closes this end itself, so it is closed here only when the child did not start.
    close(in[1]);
  }
  close(fds[0]);
  return outcome;
}

ProgramOutcome RunPython(const std::string& program, const std::vector<std::string>& args, StandardError errors,
                         const std::string& interpreter) {
  std::vector<std::string> command{interpreter, "-c", program};
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram(std::move(command), errors);
}

std::vector<std::string> KillWriterInTheMiddle(const std::string& folder, std::string_view prefix,
                                               const std::function<void()>& write, int attempts) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause_us(0, 2000);
  // An entry with this prefix that is there beforehand would end the watch at once and be reported
  // as left behind, so the folder should start without one.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    pid_t child = ::fork();
    if (child < 0) break;
    if (child == 0) {
      // The loop has no end, so the child never returns into the test's code and only the kill
      // stops it.
      for (;;) write();
    }
    // Watch for the writer's temporary entry, then let it go on for a random
    // moment so the kill lands anywhere in its write.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (EntriesStartingWith(folder, prefix).empty() && std::chrono::steady_clock::now() < give_up) ::usleep(50);
    ::usleep(static_cast<useconds_t>(pause_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been reaped by now, so the folder can no longer change under this listing.
    std::vector<std::string> left = EntriesStartingWith(folder, prefix);
    if (!left.empty()) return left;
  }
  return {};
}

std::vector<std::string> ProbePng(const std::string& png, const std::vector<std::string>& points) {
  std::vector<std::string> args{"/usr/bin/env", "python3", PELORIN_PNG_PROBE, png};
  args.insert(args.end(), points.begin(), points.end());
  const ProgramOutcome read = RunProgram(std::move(args));
  std::vector<std::string> lines;
  // A failed run gives no lines at all, even if some were printed before it failed.
  if (read.status != 0) return lines;
  std::istringstream output(read.output);
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  return lines;
}

// A COLORREF keeps red in its lowest byte, so 0x00030201 gives "1 2 3 255".
std::string Rgba(std::uint32_t colour) {
  return std::to_string(GetRValue(colour)) + " " + std::to_string(GetGValue(colour)) + " " +
         std::to_string(GetBValue(colour)) + " 255";
}

// Stops before an incomplete pair, so "0f1" gives {0x0f}. A pair that does not begin a hex number
// makes std::stoul throw.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

}  // namespace testkit
