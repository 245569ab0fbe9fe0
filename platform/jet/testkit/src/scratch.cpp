// Scratch folders and peer programs for tests.
#include "jet_testkit/scratch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace jet_testkit {

ScratchDir::ScratchDir() {
  const char* home = std::getenv("PELORIN_HOME");
  std::string base = home && *home ? home : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(base);
  std::string pattern = base + "/scratch-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder in " + base);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Restore write permission first, so read-only fixtures can go too.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

ToolResult RunTool(const std::string& command) {
  ToolResult r;
  std::string full = command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  int st = ::pclose(pipe);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

ToolResult Sqlite3(const std::string& db, const std::string& sql) {
  return RunTool("sqlite3 -batch " + ShellQuote(db) + " " + ShellQuote(sql));
}

ToolResult Python(const std::string& script, const std::string& arg1, const std::string& arg2) {
  std::string command = "python3 -c ";
  command += ShellQuote(script);
  if (!arg1.empty()) command.append(" ").append(ShellQuote(arg1));
  if (!arg2.empty()) command.append(" ").append(ShellQuote(arg2));
  return RunTool(command);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace jet_testkit
