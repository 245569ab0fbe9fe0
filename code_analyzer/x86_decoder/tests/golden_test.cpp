// Golden lines of both printers: golden/x86_lines.in lists encodings, and
// golden/x86_lines.out holds what the printers make of them. With
// X86_GOLDEN_UPDATE=1 in the environment the test rewrites the .out file
// instead of comparing, so a table change is reviewed as a diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"
#include "x86_decoder/x86_dis.h"

namespace {

std::string print_line(const std::vector<uint8_t>& b, int mode, int syntax) {
  x86_dis_setup(9, 5, 0, 4, syntax, x86_dis_default_symbol);
  uint32_t addr[2] = {0x401000, 0};
  char text[1024];
  uint32_t size = sizeof text;
  int r = x86_dis_inst(addr, mode, b.data(), static_cast<uint32_t>(b.size()), nullptr, text, &size, nullptr);
  x86_dis_setup(9, 5, X86_DIS_OPTION_KEEP, 0, 0, nullptr);
  if (r != X86_DIS_OK) return "result " + std::to_string(r);
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

TEST(Golden, BothSyntaxes) {
  const std::string dir = X86_GOLDEN_DIR;
  std::ifstream in(dir + "/x86_lines.in");
  ASSERT_TRUE(in) << "missing " << dir << "/x86_lines.in";
  std::ostringstream made;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int mode = 5;
    std::string bytes = line;
    if (bytes.rfind("@4 ", 0) == 0) {
      mode = 4;
      bytes = bytes.substr(3);
    }
    auto b = x86test::hex(bytes);
    made << line << "\n  " << print_line(b, mode, X86_SYNTAX_DEST_FIRST) << "\n  "
         << print_line(b, mode, X86_SYNTAX_ATT) << "\n";
  }
  const std::string out_path = dir + "/x86_lines.out";
  const char* update = std::getenv("X86_GOLDEN_UPDATE");
  if (update && std::string(update) == "1") {
    std::ofstream(out_path) << made.str();
    GTEST_SKIP() << "rewrote " << out_path;
  }
  std::ifstream expected_file(out_path);
  ASSERT_TRUE(expected_file) << "missing " << out_path << "; run with X86_GOLDEN_UPDATE=1";
  std::stringstream expected;
  expected << expected_file.rdbuf();
  // Compare line by line so a failure names the instruction.
  std::istringstream got_lines(made.str()), want_lines(expected.str());
  std::string got, want;
  int n = 0;
  while (true) {
    bool g = static_cast<bool>(std::getline(got_lines, got));
    bool w = static_cast<bool>(std::getline(want_lines, want));
    if (!g && !w) break;
    ++n;
    EXPECT_EQ(got, want) << "line " << n;
    if (g != w) break;
  }
}

}  // namespace
