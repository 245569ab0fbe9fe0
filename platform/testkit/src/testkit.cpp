// Scratch folders, scratch homes and server registration for tests.
#include "testkit/testkit.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/types.h"
#include "com/runtime.h"

namespace testkit {

ScratchDir::ScratchDir(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScratchHome::ScratchHome(std::string_view prefix) : dir_(prefix) {
  if (const char* old = std::getenv("PELORIN_HOME")) previous_ = old;
  setenv("PELORIN_HOME", dir_.path().c_str(), 1);
  CoInitialize(nullptr);
}

ScratchHome::~ScratchHome() {
  CoUninitialize();
  if (previous_) {
    setenv("PELORIN_HOME", previous_->c_str(), 1);
  } else {
    unsetenv("PELORIN_HOME");
  }
}

std::string ProgramFolder() {
  if (const char* bin = std::getenv("PELORIN_BIN"); bin && *bin) return bin;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

std::string RegisterServerLibrary(std::string_view file) {
  const std::string path = ProgramFolder() + "/" + std::string(file);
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

}  // namespace testkit
