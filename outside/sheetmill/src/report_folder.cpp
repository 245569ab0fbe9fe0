// The report folder and the availability test of the workbook writer.
#include "sheetmill/report_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sheetmill {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

}  // namespace

std::string ReportFolder() {
  if (auto dir = Env("PELORIN_REPORT_DIR"); !dir.empty()) return dir;
  if (auto home = Env("PELORIN_HOME"); !home.empty()) return home + "/reports";
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = Env("HOME");
    config = (home.empty() ? std::string(".") : home) + "/.config";
  }
  return config + "/pelorin/reports";
}

}  // namespace sheetmill

bool IsExcel9Exist() {
  const std::filesystem::path folder = sheetmill::ReportFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  // Permission bits do not tell the whole story (a read-only mount, a root
  // caller), so the test is a real file made and removed.
  std::string probe = (folder / ".sheetmill-probe-XXXXXX").string();
  int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}
