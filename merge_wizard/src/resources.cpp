// Where a run finds the resource library and the help files: paths derived
// from the host program's file name, bounded, and the library read as data.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "classlib/module.h"
#include "merge_wizard/pollard.h"
#include "os/module.h"
#include "window/resources.h"

namespace pollard {
namespace {

// A resource script larger than this is not a resource library.
constexpr std::uintmax_t kMaxLibraryBytes = 1u << 20;

std::string Normal(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return std::filesystem::path(text).lexically_normal().string();
}

}  // namespace

std::optional<std::string> ResourceLibraryPath(std::string_view programFile, std::string_view suffix) {
  if (programFile.empty()) return std::nullopt;
  // The suffix begins with "..", which removes the program's own file name.
  std::string path = Normal(std::string(programFile) + std::string(suffix));
  if (path.size() > kMaxProgramPath - 1) return std::nullopt;
  return path;
}

std::string ProgramFile() {
  char buffer[kMaxProgramPath];
  const DWORD n = GetModuleFileName(nullptr, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return {};
  return std::string(buffer, n);
}

std::string InstallationPath(std::string_view programFile, std::string_view relative) {
  if (programFile.empty()) return std::string(relative);
  const std::filesystem::path folder = std::filesystem::path(std::string(programFile)).parent_path();
  return Normal((folder / Normal(std::string(relative))).string());
}

ResourceLibraryGuard::ResourceLibraryGuard(std::string_view programFile) {
  // Pollard's own string, whichever module is current.
  auto suffix = window::FindString(AfxGetStaticModuleState()->m_hCurrentInstanceHandle, 1);
  if (!suffix) return;
  auto path = ResourceLibraryPath(programFile, *suffix);
  if (!path) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec) || std::filesystem::file_size(*path, ec) > kMaxLibraryBytes) return;
  std::ifstream in(*path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return;
  std::string error;
  auto resources = window::ParseResourceScript("PollardRes", text.str(), &error);
  if (!resources) return;  // a damaged library: Pollard's own resources stay
  library_ = window::RegisterModuleResources(std::move(*resources));
  AfxSetResourceHandle(library_);
}

ResourceLibraryGuard::~ResourceLibraryGuard() {
  if (library_) AfxSetResourceHandle(AfxGetInstanceHandle());
}

}  // namespace pollard
