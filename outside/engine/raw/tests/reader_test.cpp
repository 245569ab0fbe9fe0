// The raw reader: both formats read back as written, and every kind of damage
// (cut, extended, garbled bytes, and structurally wrong files whose checksums
// were made to match) is refused with a message naming it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "jet_testkit/scratch.h"
#include "raw_fixture.h"
#include "velmora/raw/writer.h"

namespace velmora::raw {
namespace {

using testing::Fixture;
using testing::MakeFixture;

// Writes the fixture to a file, takes its bytes into memory and feeds them, sound or altered, to
// the reader through ReadAll. ReadAll opens the source, walks the whole sample range and turns the
// outcome into one string, so tests compare messages instead of flags. Damage is either left for
// the checksums to find or hidden from them by RewriteChecksums, which forces the structural
// checks to do the refusing.
std::vector<std::uint8_t> Bytes(const Fixture& f) {
  jet_testkit::ScratchDir dir;
  std::string path = dir.File("run.raw");
  testing::WriteFixture(f, path);
  return testing::ReadBytes(path);
}

// Reads a file from memory; the error, or "" when every check passed.
std::string ReadAll(const std::vector<std::uint8_t>& bytes, bool check_crc = true,
                    std::vector<Sample>* samples = nullptr, RawTables* tables = nullptr) {
  RawReader reader;
  std::string error;
  // A failure without a message becomes a question mark, so it cannot pass for success.
  if (!reader.Open(MemorySource(bytes), check_crc, &error)) return error.empty() ? "?" : error;
  if (tables) *tables = reader.tables();
  bool ok = reader.ForEachSample(
      0, ~0ull,
      [&](std::span<const Sample> block, std::uint64_t) {
        if (samples) samples->insert(samples->end(), block.begin(), block.end());
        return true;
      },
      &error);
  return ok ? "" : (error.empty() ? "?" : error);
}

// Compares field by field, so padding bytes in the struct do not matter.
bool SameSample(const Sample& a, const Sample& b) {
  return a.address == b.address && a.thread == b.thread && a.section == b.section && a.event == b.event &&
         a.processor == b.processor && a.privilege == b.privilege && a.code_mode == b.code_mode;
}

// Tb3 records store neither processor nor code mode, so for the samples to match, the reader has
// to supply processor 0 and the mode of the sample's section.
TEST(RawReader, BothFormatsReadBackAsWritten) {
  for (Format format : {Format::kTb5, Format::kTb3}) {
    SCOPED_TRACE(format == Format::kTb5 ? "tb5" : "tb3");
    Fixture f = MakeFixture(format);
    std::vector<Sample> samples;
    RawTables tables;
    ASSERT_EQ(ReadAll(Bytes(f), true, &samples, &tables), "");
    ASSERT_EQ(samples.size(), f.samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_TRUE(SameSample(samples[i], f.samples[i])) << i;
    EXPECT_EQ(tables.format, format);
    EXPECT_EQ(tables.comment, f.tables.comment);
    ASSERT_EQ(tables.sections.size(), f.tables.sections.size());
    EXPECT_EQ(tables.sections[2].load_address, f.tables.sections[2].load_address);
    EXPECT_EQ(tables.events[1].name, u"Retired instructions (all)");
    EXPECT_EQ(tables.processors.size(), format == Format::kTb5 ? 2u : 1u);
    EXPECT_EQ(tables.threads[2].process, 1u);
  }
}

TEST(RawReader, RangeHandsOnlyItsSamplesButChecksTheWholeFile) {
  std::vector<std::uint8_t> bytes = Bytes(MakeFixture(Format::kTb5));
  RawReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(MemorySource(bytes), true, &error)) << error;
  // Starting from the largest value lets std::min pick up the ordinal of the first block. The
  // range 3 to 10 is half-open and gives 7 samples.
  std::uint64_t seen = 0, first = ~0ull;
  ASSERT_TRUE(reader.ForEachSample(
      3, 10,
      [&](std::span<const Sample> block, std::uint64_t ordinal) {
        first = std::min(first, ordinal);
        seen += block.size();
        return true;
      },
      &error))
      << error;
  EXPECT_EQ(seen, 7u);
  EXPECT_EQ(first, 3u);

  // The changed byte is the first of the last sample record, far behind the range 0 to 2 read
  // below.
  bytes[bytes.size() - sizeof(Sample5Record)] ^= 0x1;  // damage past the range is still found
  // Open still succeeds, since it does not read the samples; the body checksum can be settled only
  // when ForEachSample has gone through them. The same reader is opened a second time here.
  ASSERT_TRUE(reader.Open(MemorySource(bytes), true, &error));
  EXPECT_FALSE(reader.ForEachSample(
      0, 2, [](std::span<const Sample>, std::uint64_t) { return true; }, &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
}

// A damaged copy of the tb5 fixture: `edit` changes the bytes; `rewrite`
// makes both checksums match again, so only the structural checks can
// refuse it.
struct Damage {
  // Shown in the trace, so that a failure names the damage at hand.
  const char* name;
  // Receives the header of the undamaged file, so offsets stay right even if the edit overwrites
  // the header's own fields.
  std::function<void(std::vector<std::uint8_t>&, const FileHeader&)> edit;
  bool rewrite;
  const char* message;  // a part of the expected error
};

// Copies the bytes of the value, so the offset need not be aligned. The template argument sets how
// many bytes are overwritten, and the caller must keep them inside the vector.
template <typename T>
void Put(std::vector<std::uint8_t>& b, std::uint64_t offset, T value) {
  std::memcpy(b.data() + offset, &value, sizeof value);
}

TEST(RawReader, DamagedFilesAreRefused) {
  const std::uint64_t kSample = sizeof(Sample5Record);
  // The bare numbers are header offsets. Table references start at 24 and take 16 bytes each: an
  // 8-byte offset, then the count at +8 and the record size at +12. Threads are thus at 40 and
  // modules at 56, and the sample count is at 144. Cases that change a sample add the field's
  // place in its record, such as 8 for the thread; with kSample added, they hit sample 1 instead
  // of sample 0. A change to the file layout has to be followed here.
  const Damage cases[] = {
      {"cut by one byte", [](auto& b, auto&) { b.pop_back(); }, false, "do not end the file"},
      {"cut inside the header", [](auto& b, auto&) { b.resize(100); }, false, "shorter than its header"},
      {"one byte more", [](auto& b, auto&) { b.push_back(0); }, false, "do not end the file"},
      {"garbled sample byte", [](auto& b, auto& h) { b[h.samples_offset] ^= 1; }, false, "body checksum"},
      {"garbled table byte", [](auto& b, auto& h) { b[h.strings_offset + 1] ^= 1; }, false, "body checksum"},
      {"garbled header byte", [](auto& b, auto&) { b[170] ^= 1; }, false, "header checksum"},
      {"other magic", [](auto& b, auto&) { b[0] = 'X'; }, false, "not a raw result"},
      {"other version", [](auto& b, auto&) { Put<std::uint16_t>(b, 4, 2); }, true, "version 2"},
      {"sample count past the file", [](auto& b, auto&) { Put<std::uint64_t>(b, 144, 1ull << 40); }, true,
       "more samples"},
      {"sample count short of the file", [](auto& b, auto& h) { Put<std::uint64_t>(b, 144, h.sample_count - 1); }, true,
       "do not end the file"},
      {"table past the samples", [](auto& b, auto& h) { Put<std::uint64_t>(b, 24, h.samples_offset); }, true,
       "processes: table outside"},
      {"table inside the header", [](auto& b, auto&) { Put<std::uint64_t>(b, 40, 8); }, true, "threads: table outside"},
      {"huge table count", [](auto& b, auto&) { Put<std::uint32_t>(b, 56 + 8, 0xFFFFFFFF); }, true,
       "modules: table outside"},
      {"overlapping tables", [](auto& b, auto& h) { Put<std::uint64_t>(b, 40, h.processes.offset); }, true, "overlaps"},
      {"record size", [](auto& b, auto&) { Put<std::uint32_t>(b, 24 + 12, 20); }, true, "record size"},
      {"text past the pool", [](auto& b, auto& h) { Put<std::uint32_t>(b, h.processes.offset + 8, 1u << 30); }, true,
       "outside the pool"},
      {"text not UTF-8", [](auto& b, auto& h) { b[h.strings_offset] = 0xC0; }, true, "not UTF-8"},
      {"thread of no process", [](auto& b, auto& h) { Put<std::uint32_t>(b, h.threads.offset, 9); }, true,
       "thread 0: no such process"},
      {"section of no module", [](auto& b, auto& h) { Put<std::uint32_t>(b, h.sections.offset + 12, 5); }, true,
       "no such module"},
      {"section past the address space", [](auto& b, auto& h) { Put<std::uint64_t>(b, h.sections.offset, ~0ull - 4); },
       true, "address space"},
      {"sample of no thread", [=](auto& b, auto& h) { Put<std::uint32_t>(b, h.samples_offset + kSample + 8, 3); }, true,
       "sample 1: no such thread"},
      {"sample of no section", [=](auto& b, auto& h) { Put<std::uint32_t>(b, h.samples_offset + 12, 7); }, true,
       "no such section"},
      {"sample in another process's section",
       [=](auto& b, auto& h) { Put<std::uint32_t>(b, h.samples_offset + 12, 2); }, true, "another process"},
      {"sample address outside its section", [=](auto& b, auto& h) { Put<std::uint64_t>(b, h.samples_offset, 0x10); },
       true, "outside its section"},
      {"sample of no event", [=](auto& b, auto& h) { b[h.samples_offset + 16] = 2; }, true, "no such event"},
      {"sample of no processor", [=](auto& b, auto& h) { b[h.samples_offset + 17] = 2; }, true, "no such processor"},
      {"privilege level 4", [=](auto& b, auto& h) { b[h.samples_offset + 18] = 4; }, true, "privilege"},
      {"code mode 3", [=](auto& b, auto& h) { b[h.samples_offset + 19] = 3; }, true, "code mode"},
      {"reserved sample bytes", [=](auto& b, auto& h) { b[h.samples_offset + 20] = 1; }, true, "reserved"},
  };
  const std::vector<std::uint8_t> good = Bytes(MakeFixture(Format::kTb5));
  FileHeader header;
  std::memcpy(&header, good.data(), sizeof header);
  // The undamaged bytes must pass first, or the refusals below would prove nothing.
  ASSERT_EQ(ReadAll(good), "");
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::vector<std::uint8_t> bytes = good;
    d.edit(bytes, header);
    // Must follow the edit. Without it, a checksum mismatch could hide whether the structural
    // check works at all.
    if (d.rewrite) RewriteChecksums(bytes);
    std::string error = ReadAll(bytes);
    // Matching a part of the message makes sure the file is refused for the intended reason and
    // not by some other check.
    EXPECT_NE(error.find(d.message), std::string::npos) << error;
  }
}

// These edits are judged by the limits of the smaller format. A 64-bit section, for one, is normal
// in the tb5 fixture but refused here.
TEST(RawReader, Tb3LimitsAreItsOwn) {
  const std::vector<std::uint8_t> good = Bytes(MakeFixture(Format::kTb3));
  FileHeader h;
  std::memcpy(&h, good.data(), sizeof h);
  ASSERT_EQ(ReadAll(good), "");
  // The first case moves a section of 0x2000 bytes to 0xFFFFF000, so it would end at 0x100001000,
  // past 4 GB. The second writes the code mode byte, 26 bytes into the first section record. The
  // third sets the processor count at 112, which is 8 bytes into the sixth table reference at 104.
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> edit;
    const char* message;
  } cases[] = {
      // A section reaching past 4 GB cannot hold 32-bit samples.
      {"section past 4 GB", [&](auto& b) { Put<std::uint64_t>(b, h.sections.offset, 0xFFFFF000ull); }, "address space"},
      {"64-bit code", [&](auto& b) { b[h.sections.offset + 26] = kCodeMode64; }, "code mode"},
      {"two processors", [&](auto& b) { Put<std::uint32_t>(b, 112, 2); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = good;
    c.edit(bytes);
    RewriteChecksums(bytes);
    std::string error = ReadAll(bytes);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(RawReader, HugeTablesAreRefusedBeforeTheyAreRead) {
  // A sparse file of 300 MB whose header is sound and puts the samples at
  // its end: the reader must not allocate the tables it claims.
  jet_testkit::ScratchDir dir;
  std::vector<std::uint8_t> bytes = Bytes(MakeFixture(Format::kTb3));
  FileHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  // The tables may fill the space between the header and the samples, so moving the samples to 300
  // MB claims that much for them. With a count of 0 the samples also end exactly where the
  // enlarged file does.
  h.samples_offset = 300ull << 20;
  h.sample_count = 0;
  std::memcpy(bytes.data(), &h, sizeof h);
  // Done before the file grows, so the body checksum covers the short body only. The header
  // checksum stays valid, and Open is expected to refuse the size before the body matters.
  RewriteChecksums(bytes);
  std::string path = dir.File("huge.tb3");
  testing::WriteBytes(path, bytes);
  // Growing the file this way fills it with zeros without writing them out from memory.
  std::filesystem::resize_file(path, h.samples_offset);
  RawReader reader;
  std::string error;
  EXPECT_FALSE(reader.Open(OpenFileSource(path, &error), true, &error));
  EXPECT_NE(error.find("tables larger than"), std::string::npos) << error;
}

TEST(RawReader, EveryPrefixOfAFileIsRefused) {
  const std::vector<std::uint8_t> good = Bytes(MakeFixture(Format::kTb3));
  // Runs from the empty file up to one byte short of the whole.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // Checksums are switched off, so the length and structure checks alone have to notice each
    // cut.
    EXPECT_NE(ReadAll(cut, false), "") << n;
  }
}

}  // namespace
}  // namespace velmora::raw
