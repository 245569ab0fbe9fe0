// Test support shared by the test programs of every layer.
//
// ScratchDir: a fresh folder under the temporary folder, removed with all it
// holds when the object goes. ScratchHome: a scratch folder that is the
// per-user home (PELORIN_HOME, where the registry's hives live) while it
// lives, with COM started on the calling thread; the previous home comes back
// afterwards. RegisterServerLibrary: loads a COM server library of the build
// (from PELORIN_BIN, else the test program's folder) and calls its
// DllRegisterServer; the library stays loaded for the rest of the program.
// ReadFileBytes/WriteFileBytes: a file's exact bytes, for tests that compare
// what a layer wrote. KillWriterInTheMiddle: a second process killed with
// SIGKILL while it writes, for tests of what a killed writer leaves behind.
// InChildProcesses: a piece of a test run in several processes at once.
// RunProgram: a program run in a child process, with its exit status and
// output; RunPython: a python3 program text run so. ProbePng/Rgba: a rendered picture's pixels read back by
// an independent reader. FromHex: the bytes a text of hex digit pairs spells.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Empty when no folder could be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ScratchHome {
 public:
  explicit ScratchHome(std::string_view prefix);
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const std::string& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  std::optional<std::string> previous_;
};

// The folder of the build's programs and libraries.
std::string ProgramFolder();

// Empty on success, else what went wrong (for the test's failure message).
std::string RegisterServerLibrary(std::string_view file);

// A whole file's bytes ("" when it cannot be read), and a file written with
// exactly the given bytes.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The names of the entries of `folder` that begin with `prefix`, sorted.
std::vector<std::string> EntriesStartingWith(const std::string& folder, std::string_view prefix);

// Runs `write` over and over in a child process and kills the child with
// SIGKILL a random moment after an entry beginning with `prefix` shows in
// `folder` (a write caught in the middle), until a kill leaves such an entry
// behind or `attempts` kills have not. Answers the entries left behind; the
// child is reaped, so its process id is free again.
std::vector<std::string> KillWriterInTheMiddle(const std::string& folder, std::string_view prefix,
                                               const std::function<void()>& write, int attempts = 40);

// Runs `body(0)` to `body(count - 1)` at once, each in a child process of
// its own (forked, so it sees what the test set up), and waits for them
// all. A child exits 0 when its body answers true and 1 when it answers
// false. True when every child exited with 0.
bool InChildProcesses(int count, const std::function<bool(int index)>& body);

// Runs a program (no shell: args[0] is its path, or a name looked up on
// PATH) in a child process and waits for it: its exit status (-1 when it
// could not start or did not exit) and everything it wrote on standard
// output, and on standard error too when that is kept. With `input`, the
// child reads that text on its standard input (then its end); without, it
// shares the test's.
struct ProgramOutcome {
  int status = -1;
  std::string output;
};
enum class StandardError {
  kShown,    // where the test's own goes
  kKept,     // in the output, in the order written
  kDropped,  // to /dev/null
};
ProgramOutcome RunProgram(std::vector<std::string> args, StandardError errors = StandardError::kShown,
                          std::optional<std::string> input = std::nullopt);
// python3 (`interpreter`, looked up on PATH unless a path) running the
// program text `program` with `args` as sys.argv[1:], as RunProgram runs it.
ProgramOutcome RunPython(const std::string& program, const std::vector<std::string>& args = {},
                         StandardError errors = StandardError::kShown, const std::string& interpreter = "python3");

// A rendered picture read back by the independent PNG reader (python3 over
// the drawing layer's png_probe.py, which checks the signature and every
// chunk's checksum): the "width height" line, then one "r g b a" line for
// each point ("x,y"). No lines when python3 is missing or the reader refuses
// the file.
std::vector<std::string> ProbePng(const std::string& png, const std::vector<std::string>& points);
// The reader's line for an opaque colour (a COLORREF): "r g b 255".
std::string Rgba(std::uint32_t colour);

// "0f1e" gives {0x0f, 0x1e}; a trailing odd digit is ignored.
std::vector<std::uint8_t> FromHex(std::string_view hex);

}  // namespace testkit
