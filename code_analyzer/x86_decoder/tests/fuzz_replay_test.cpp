// Replays the fuzz corpus and a seeded stream of random inputs through the
// fuzz checks, so every build runs them under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "fuzz/x86_fuzz_check.h"

namespace {

TEST(FuzzReplay, Corpus) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(X86_FUZZ_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    x86fuzz::run_one(data.data(), data.size());
    ++files;
  }
  EXPECT_GT(files, 10u);
}

TEST(FuzzReplay, SeededRandomInputs) {
  std::mt19937 rng(99);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> data(1 + rng() % 20);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    x86fuzz::run_one(data.data(), data.size());
  }
  SUCCEED() << "every input passed the checks (a failure aborts)";
}

}  // namespace
