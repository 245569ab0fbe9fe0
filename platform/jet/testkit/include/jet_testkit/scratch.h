// Test support for the store and its users: a scratch folder per test, and the
// independent peers that inspect a file (the sqlite3 program, python3's module).
//
// ScratchDir makes a fresh folder under $PELORIN_HOME (or the temporary folder)
// and removes it with everything in it. RunTool, Sqlite3 and Python run their
// program without a shell (through the test kit's RunProgram), so a file name
// needs no quoting. Each answers the exit status and the output, with
// standard error in it. Nothing here knows the store's code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jet_testkit {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs the program args[0] (a path, or a name looked up on PATH) with the
// rest as its arguments.
ToolResult RunTool(std::vector<std::string> args);
// The sqlite3 program on `db` with `sql`, after the options given; rows as
// "a|b" lines.
ToolResult Sqlite3(const std::string& db, const std::string& sql, const std::vector<std::string>& options = {});
// python3 running `script`, with the arguments as sys.argv[1:].
ToolResult Python(const std::string& script, const std::vector<std::string>& args = {});
// A text quoted for the shell.
std::string ShellQuote(std::string_view text);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace jet_testkit
