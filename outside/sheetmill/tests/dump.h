// What tools sharing no code with the writer read from a workbook: the
// python dumper beside this file (zipfile and xml.etree) and, when it is
// installed, LibreOffice's CSV export of every sheet.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace sheetmill_test {

// Sets (or, for null, clears) one environment variable while it lives.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The dumper's lines (see xlsx_dump.py); "" with a non-zero status when the
// file is not a workbook.
inline std::string DumpWorkbook(const std::string& path, int* status = nullptr) {
  testkit::ProgramOutcome dump =
      testkit::RunProgram({"python3", SHEETMILL_DUMP_SCRIPT, path}, testkit::StandardError::kDropped);
  if (status) *status = dump.status;
  return dump.output;
}

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline bool HaveLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Every sheet as CSV, as LibreOffice exports it (cell contents as stored),
// in sheet order; empty when the conversion fails. Each run has a profile
// folder of its own under `scratch`.
inline std::vector<std::string> LibreOfficeSheets(const std::string& path, const std::string& scratch) {
  namespace fs = std::filesystem;
  const std::string out = scratch + "/csv";
  fs::create_directories(out);
  const std::string filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";
  testkit::RunProgram({"soffice", "-env:UserInstallation=file://" + scratch + "/profile", "--headless", "--norestore",
                       "--convert-to", filter, "--outdir", out, path},
                      testkit::StandardError::kDropped);
  std::vector<std::string> sheets;
  const std::string stem = fs::path(path).stem().string();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  // One file per sheet: "<stem>-<sheet name>.csv"; ordered by the caller.
  for (const auto& f : files) {
    FILE* in = fopen(f.c_str(), "rb");
    if (!in) continue;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    fclose(in);
    sheets.push_back(f.filename().string().substr(stem.size()) + "\n" + text);
  }
  return sheets;
}

}  // namespace sheetmill_test
