// kasprel tests: the text of every slot of a set of bundles equals GNU
// objdump's disassembly of the same bytes (binutils-multiarch); the address
// of slot 0 and branch targets come through the symbol callback; settings and
// bad arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "kasprel/kasprel.h"
#include "rundex/rundex.h"
#include "rundex/test_bundles.h"
#include "testkit/testkit.h"

namespace {

using testkit::FromHex;

// Reduces each run of white space to one blank and trims the ends, so column padding does not
// count as a difference.
std::string Normalize(const std::string& s) {
  std::istringstream in(s);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// Names one address, "entry" at bundle 0x20; everything else unnamed.
std::int32_t Names(std::uint32_t lo, std::uint32_t hi, std::int32_t, char* name, std::uint32_t* size,
                   std::uint32_t offset[2]) {
  // "entry" needs 6 bytes with its zero, and the size reported back counts that zero.
  if (hi == 0 && lo == 0x20 && *size > 6) {
    std::strcpy(name, "entry");
    *size = 6;
    return 0;
  }
  // Hands the address back in the offset words, because the printer prints those when there is no
  // name.
  offset[0] = lo, offset[1] = hi;
  return 21;
}

TEST(Kasprel, SlotTextsMatchObjdump) {
  // The comparison needs an objdump that lists the ia64 target; without one the test is skipped,
  // not failed.
  if (std::system("objdump -i 2>/dev/null | grep -q ia64") != 0)
    GTEST_SKIP() << "objdump without the 64-bit bundle target";
  // Options 0 clears hexadecimal immediates. The null callback does not remove one set earlier on
  // the default printer, so this test relies on running before the one that installs Names.
  ASSERT_EQ(kq_dis_setup(4, 8, 0, 0, 2, nullptr), kKasprelOk);
  const auto dir = std::filesystem::temp_directory_path() / ("kasprel-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto bin = dir / "b.bin";
  std::vector<std::vector<std::uint8_t>> bundles;
  {
    // The inner block closes the stream, so the bytes are on disk before objdump reads them.
    std::ofstream f(bin, std::ios::binary);
    for (const char* hex : std::span(rundex_testing::kBundles).first(rundex_testing::kCommonBundles)) {
      bundles.push_back(FromHex(hex));
      f.write(reinterpret_cast<const char*>(bundles.back().data()), 16);
    }
  }
  const std::string cmd = "objdump -D -b binary -m ia64 " + bin.string() + " > " + (dir / "l.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::string> theirs;
  std::ifstream in(dir / "l.txt");
  for (std::string line; std::getline(in, line);) {
    // An instruction line has its address and a colon before the first tab, and its text after the
    // second. Headings fail one of these checks and are passed over.
    const auto first = line.find('\t');
    if (first == std::string::npos || line.find(':') > first) continue;
    const auto second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    std::string text = Normalize(line.substr(second + 1));
    if (text.empty()) continue;
    // Text such as "[MII] nop.m 0x0" loses its bracketed part, which the printer does not write.
    if (text[0] == '[') text = Normalize(text.substr(text.find(']') + 1));  // the template name
    theirs.push_back(text);
  }
  std::filesystem::remove_all(dir);
  std::vector<std::string> ours;
  const std::int32_t decoder = kq_decoder_open();
  for (std::size_t b = 0; b < bundles.size(); ++b) {
    KqBundle record{};
    ASSERT_EQ(kq_decoder_decode_bundle(decoder, bundles[b].data(), 16, &record), kRundexOk);
    // The slots come from the decoded bundle instead of a fixed 0 to 2, since an instruction that
    // spans two slots has a single record.
    for (std::uint32_t i = 0; i < record.count; ++i) {
      // objdump numbers a raw binary from 0, so bundle b lies at b * 16 and branch targets agree
      // on both sides.
      const std::uint64_t address = b * 16 + record.inst[i].slot;
      char text[256];
      std::uint32_t size = sizeof text, span = 0;
      ASSERT_EQ(kq_dis_inst(&address, 0, bundles[b].data(), 16, &span, text, &size, nullptr), kKasprelOk);
      EXPECT_EQ(size, std::strlen(text) + 1);
      EXPECT_EQ(span, record.inst[i].span);
      std::string t = text;
      if (record.inst[i].slot == 0) {
        // The slot 0 label is checked and cut off here, because the objdump text was taken without
        // its address column.
        const std::string want = "0x" + [&] {
          char h[20];
          std::snprintf(h, sizeof h, "%zx", b * 16);
          return std::string(h);
        }() + ": ";
        ASSERT_EQ(t.rfind(want, 0), 0u) << t;
        t = t.substr(want.size());
      }
      ours.push_back(Normalize(t));
    }
  }
  kq_decoder_close(decoder);
  // The lists are paired by index, so unequal lengths must stop the test before the loop.
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << i;
}

TEST(Kasprel, CallbackNamesAddressesAndBadArguments) {
  ASSERT_EQ(kq_dis_setup(0, 0, kKasprelKeepOptions, 0, 0, Names), kKasprelOk);
  const auto bytes = FromHex(rundex_testing::kBundles[0]);
  const std::uint64_t named = 0x20, other = 0x30;
  char text[64];
  std::uint32_t size = sizeof text;
  ASSERT_EQ(kq_dis_inst(&named, 0, bytes.data(), 16, nullptr, text, &size, nullptr), kKasprelOk);
  EXPECT_EQ(std::string(text).rfind("entry: ", 0), 0u) << text;
  // The size is in and out: the call before replaced it with the length used, so the full buffer
  // size is set again.
  size = sizeof text;
  ASSERT_EQ(kq_dis_inst(&other, 0, bytes.data(), 16, nullptr, text, &size, nullptr), kKasprelOk);
  EXPECT_EQ(std::string(text).rfind("0x30: ", 0), 0u) << text;
  // Four bytes cannot hold even the "0x30: " label, so the call must refuse and raise `tiny` to
  // the size needed.
  std::uint32_t tiny = 4;
  EXPECT_EQ(kq_dis_inst(&other, 0, bytes.data(), 16, nullptr, text, &tiny, nullptr), kKasprelTooSmall);
  EXPECT_GT(tiny, 4u);
  EXPECT_EQ(kq_dis_inst(nullptr, 0, bytes.data(), 16, nullptr, text, &size, nullptr), kKasprelNoText);
  // Eight bytes are less than one bundle, which is refused with the same code as a null argument.
  EXPECT_EQ(kq_dis_inst(&other, 0, bytes.data(), 8, nullptr, text, &size, nullptr), kKasprelNoText);
}

}  // namespace
