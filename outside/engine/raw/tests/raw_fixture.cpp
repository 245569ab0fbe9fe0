// The raw fixture.
#include "raw_fixture.h"

#include <gtest/gtest.h>

#include "jet_testkit/scratch.h"
#include "velmora/raw/writer.h"

namespace velmora::raw::testing {

// Builds a raw result in memory and moves such results to and from disk. MakeFixture fills the
// tables and then expands a short list of groups into single samples, whose order the range tests
// rely on. WriteFixture sends them through the writer's Begin, Add and Finish, while ReadBytes and
// WriteBytes handle plain bytes so that tests can alter a finished file.
Fixture MakeFixture(Format format) {
  const bool tb3 = format == Format::kTb3;
  Fixture f;
  RawTables& t = f.tables;
  t.format = format;
  t.header.flags = kFlagThreadIdsRecorded;
  t.header.start_time = 46000.5;
  t.header.duration_ms = 1234;
  t.header.cpu_architecture = 1;
  t.header.memory_mb = 2048;
  t.host_name = u"bench-host";
  t.comment = u"fixture run \u00e9";
  t.platform_description = u"Linux";
  t.ip_address = u"10.0.0.7";
  t.processes = {{100, 0, u"/usr/bin/", u"alpha"}, {200, 0, u"/opt/beta/", u"beta"}};
  t.threads = {{0, 101, 0}, {0, 102, 0}, {1, 201, 0}};
  t.modules = {{u"/usr/lib/", u"libone.so"}, {u"/usr/lib/", u"libtwo.so"}};
  // Lifts the tb5 addresses above 4 GB, so a reader or converter that kept 32 bits would be
  // caught; tb3 records cannot hold such addresses.
  const std::uint64_t high = tb3 ? 0 : 0x7F0000000000ull;
  const std::uint8_t mode = tb3 ? kCodeMode32 : kCodeMode64;
  // The middle section is 32-bit in both formats, which gives the tb5 fixture mixed code modes.
  t.sections = {{high + 0x10001000, 0, 0, 0x2000, 0x1000, 1, mode, u".text"},
                {high + 0x20001000, 0, 1, 0x1000, 0x1000, 1, kCodeMode32, u".text"},
                {high + 0x30001000, 1, 0, 0x2000, 0x1000, 1, mode, u".text"}};
  t.events = {{10000, 7, u"Clockticks", u"events.chm"}, {5000, 9, u"Retired instructions (all)", u"events.chm"}};
  t.processors = {{0, 0, 2400, 512, 0x0673, 1u << 25}};
  if (!tb3) t.processors.push_back({0, 1, 2400, 512, 0x0673, 1u << 25});
  // Samples: thread, section, offset from the section's start, event,
  // processor, privilege; repeats make counts above 1.
  struct S {
    std::uint32_t thread, section, offset;
    std::uint8_t event, processor, privilege;
    int repeat;
  };
  // The repeats add up to 24 samples in 8 groups.
  const S list[] = {
      {0, 0, 0x10, 0, 0, 3, 5}, {0, 0, 0x10, 0, 1, 3, 2},   {0, 0, 0x10, 1, 0, 3, 1}, {0, 1, 0x200, 0, 0, 0, 4},
      {1, 0, 0x10, 0, 0, 3, 3}, {1, 0, 0x1ff0, 0, 1, 3, 1}, {2, 2, 0x40, 0, 0, 3, 6}, {2, 2, 0x40, 1, 1, 0, 2},
  };
  for (const S& s : list) {
    for (int r = 0; r < s.repeat; ++r) {
      const Section& sec = t.sections[s.section];
      // With the single tb3 processor the first two groups become equal, so they merge into one
      // row with a count of 7.
      std::uint8_t processor = tb3 ? 0 : s.processor;
      f.samples.push_back(
          {sec.load_address + s.offset, s.thread, s.section, s.event, processor, s.privilege, sec.code_mode});
    }
  }
  return f;
}

// A failed ASSERT leaves just this function; the calling test is marked as failed but runs on.
void WriteFixture(const Fixture& fixture, const std::string& path) {
  RawWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Begin(path, fixture.tables, &error)) << error;
  ASSERT_TRUE(writer.Add(fixture.samples, &error)) << error;
  ASSERT_TRUE(writer.Finish(&error)) << error;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::string bytes = jet_testkit::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  jet_testkit::WriteFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace velmora::raw::testing
