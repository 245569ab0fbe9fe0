// A fresh registry folder (and scratch folder) for one test, removed after.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <filesystem>
#include <string>

// The folder holding the programs and libraries of the build: PELORIN_BIN,
// else the folder of this test program (which is built into it).
inline std::string BinFolder() {
  if (const char* bin = std::getenv("PELORIN_BIN")) return bin;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  return std::filesystem::path(self).parent_path().string();
}

class ScratchRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("PELORIN_HOME");
    std::filesystem::path base = home ? home : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "scratch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Child processes inherit the variable, so they share this registry.
    setenv("PELORIN_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PELORIN_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
};
