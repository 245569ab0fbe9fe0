// Stand-alone driver of a fuzz target for compilers without libFuzzer: runs the
// target once over each file named on the command line (folders: every file in
// them), then over a few thousand generated texts built from the grammar's
// tokens, so a plain build still exercises the parser.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
void RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) RunFile(e.path()), ++files;
    } else {
      RunFile(p), ++files;
    }
  }
  const char* pieces[] = {"Select", "select", "From", "Table",      "In_Join_Number", "*",   "-", "0",
                          "1",      "20",     "-5",   "2147483648", "99999999999",    "3-6", ",", " ",
                          "\t",     "\n",     "\0",   "x"};
  std::mt19937 rng(12345);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int len = int(rng() % 12);
    for (int i = 0; i < len; ++i) {
      text += pieces[rng() % std::size(pieces)];
      if (rng() % 3) text += ' ';
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  std::printf("replayed %zu files and 20000 generated texts\n", files);
  return 0;
}
