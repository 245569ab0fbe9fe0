// The report folder and the availability test of the workbook writer.
#include "sheetmill/report_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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

namespace {

// A probe's answer, kept for a folder as long as the folder stays the same
// file (device, inode, mode and change time) and for at most a second: the
// tool bars ask on every idle pass and every repaint.
struct Probe {
  std::string folder;
  struct stat st {};
  std::chrono::steady_clock::time_point when;
  bool answer = false;
};
std::mutex g_probe_lock;
Probe g_probe;  // guarded by g_probe_lock

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool ProbeFolder(const std::filesystem::path& folder) {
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

}  // namespace

bool IsExcel9Exist() {
  const std::string folder = sheetmill::ReportFolder();
  struct stat st {};
  const bool exists = ::stat(folder.c_str(), &st) == 0;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(g_probe_lock);
  if (exists && g_probe.folder == folder && SameFile(g_probe.st, st) && now - g_probe.when < std::chrono::seconds(1))
    return g_probe.answer;
  g_probe.answer = ProbeFolder(folder);
  g_probe.folder = folder;
  // The folder as the probe left it (made by it, perhaps).
  if (::stat(folder.c_str(), &g_probe.st) != 0) g_probe.folder.clear();
  g_probe.when = std::chrono::steady_clock::now();
  return g_probe.answer;
}
