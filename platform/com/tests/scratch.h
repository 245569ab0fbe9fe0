// A fresh registry folder (and scratch folder) for one test, removed after.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

// The folder holding the build's programs and libraries (the test main
// sets PELORIN_BIN).
inline std::string BinFolder() {
  const char* bin = std::getenv("PELORIN_BIN");
  return bin ? bin : "";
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
