// Scratch folders and peer programs for tests.
#include "jet_testkit/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "testkit/testkit.h"

namespace jet_testkit {

ScratchDir::ScratchDir() {
  const char* home = std::getenv("PELORIN_HOME");
  // A variable that is set but empty counts as unset.
  std::string base = home && *home ? home : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(base);
  std::string pattern = base + "/scratch-XXXXXX";
  // mkdtemp creates the folder and writes the chosen name over the six X's in place, so pattern is
  // the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder in " + base);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code, a folder that the test has already removed gives an empty walk and not an
  // exception.
  std::error_code ec;
  // Restore write permission first, so read-only fixtures can go too.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
  std::filesystem::remove_all(path_, ec);
}

// A single quote cannot stand inside single quotes, so each one closes the text, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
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

namespace {

ToolResult Run(std::vector<std::string> args) {
  testkit::ProgramOutcome run = testkit::RunProgram(std::move(args), testkit::StandardError::kKept);
  return {run.status, std::move(run.output)};
}

}  // namespace

ToolResult RunTool(std::vector<std::string> args) { return Run(std::move(args)); }

ToolResult Sqlite3(const std::string& db, const std::string& sql, const std::vector<std::string>& options) {
  std::vector<std::string> args{"sqlite3", "-batch"};
  args.insert(args.end(), options.begin(), options.end());
  // The options have to come before this, since the program takes its first plain argument as the
  // file and the next as the SQL.
  args.push_back(db);
  args.push_back(sql);
  return Run(std::move(args));
}

ToolResult Python(const std::string& script, const std::vector<std::string>& args) {
  testkit::ProgramOutcome run = testkit::RunPython(script, args, testkit::StandardError::kKept);
  return {run.status, std::move(run.output)};
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty text, with no error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace jet_testkit
