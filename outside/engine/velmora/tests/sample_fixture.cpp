// The sample fixture.
#include "sample_fixture.h"

#include <gtest/gtest.h>

#include "fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "modulefileserver/module_file.h"
#include "velmora/raw/convert.h"
#include "velmora/raw/writer.h"

namespace velmora_test {
namespace {

// Every test program of the engine registers the servers once.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RegisteredServer);

// Assembles and links a 32-bit module; "" on failure.
std::string BuildElf(const std::string& folder, const std::string& name, const std::string& source, bool strip) {
  const std::string s = folder + "/" + name + ".s", o = folder + "/" + name + ".o", out = folder + "/" + name;
  std::ofstream(s) << source;
  testkit::ProgramOutcome built = testkit::RunProgram({"as", "--32", s, "-o", o}, testkit::StandardError::kKept);
  std::vector<std::string> link{"ld", "-m", "elf_i386", "-e", "_start", o, "-o", out};
  // Drops the symbol table, which gives the tests a module whose functions have no names.
  if (strip) link.push_back("-s");
  // Linking is skipped after a failed assembly, so built still holds the assembler's output for
  // the failure message below.
  if (built.status == 0) built = testkit::RunProgram(std::move(link), testkit::StandardError::kKept);
  if (!std::filesystem::exists(out)) {
    ADD_FAILURE() << "building " << name << ": " << built.output;
    return "";
  }
  // Only the linked module stays in the folder; the source and object files are no longer needed.
  std::filesystem::remove(s);
  std::filesystem::remove(o);
  return out;
}

// _start is global; Foo::bar() (in app.c) and quux and helper (in baz.cpp)
// are local, so the symbol table lists the file entries with their functions.
const char kAppSource[] = R"(
  .text
  .globl _start
  .type _start, @function
_start:
  .fill 0x20, 1, 0x90
  .size _start, . - _start
  .file "app.c"
  .type _ZN3Foo3barEv, @function
_ZN3Foo3barEv:
  .fill 0x40, 1, 0x90
  .size _ZN3Foo3barEv, . - _ZN3Foo3barEv
  .file "baz.cpp"
  .type _ZN2ns3Baz4quuxEi, @function
_ZN2ns3Baz4quuxEi:
  .fill 0x30, 1, 0x90
  .size _ZN2ns3Baz4quuxEi, . - _ZN2ns3Baz4quuxEi
  .type helper, @function
helper:
  .fill 0x10, 1, 0xc3
  .size helper, . - helper
  .fill 0x40, 1, 0xcc
)";

// Its 0x80 bytes of code match the size given to the fourth section in MakeSampleFixture; change
// both together.
const char kStrippedSource[] = R"(
  .text
  .globl _start
_start:
  .fill 0x80, 1, 0x90
)";

}  // namespace

// The modules are built first because the sample addresses depend on where the linker put the
// code. The tables are filled next, then the samples are expanded, written as a raw result and
// converted. On an error the test is marked as failed and the fixture comes back partly filled,
// with the later paths still empty.
SampleFixture MakeSampleFixture(const std::string& folder) {
  SampleFixture f;
  f.folder = folder;
  std::filesystem::create_directories(folder + "/bin");
  f.app = BuildElf(folder + "/bin", "app", kAppSource, false);
  const std::string stripped = BuildElf(folder + "/bin", "stripped", kStrippedSource, true);
  if (f.app.empty() || stripped.empty()) return f;

  // Where the linker put things.
  modfile::ParsedModule m;
  {
    std::ifstream in(f.app, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!modfile::ParseModule(bytes, &m)) {
      ADD_FAILURE() << "the module server does not read " << f.app;
      return f;
    }
  }
  std::uint32_t text_rva = 0, text_size = 0;
  for (const auto& s : m.sections)
    if (s.record.code) text_rva = s.record.start, text_size = s.record.size;
  // The offsets add up the .fill sizes in kAppSource: _start takes 0x20, bar 0x40, so quux begins
  // at 0x60, and its 0x30 puts helper at 0x90. helper ends at 0xa0, so 0xa8 lies in the padding
  // that belongs to no function. Changing a size there means changing these numbers.
  f.rva = {text_rva, text_rva + 0x20, text_rva + 0x60, text_rva + 0x90, text_rva + 0xa8};

  using namespace velmora::raw;
  RawTables t;
  t.format = Format::kTb5;
  t.header.flags = kFlagThreadIdsRecorded;
  t.header.start_time = 46000.25;
  t.header.duration_ms = 2500;
  t.header.cpu_architecture = 1;
  t.header.memory_mb = 4096;
  t.host_name = u"fixture-host";
  t.comment = u"engine fixture";
  t.platform_description = u"Linux";
  const std::u16string bin = Utf8ToUtf16(folder + "/bin/");
  t.processes = {{100, 0, bin, u"app"}, {200, 0, u"/usr/bin/", u"db"}};
  // The first number is an index into t.processes, not a process id: threads 11 and 12 belong to
  // entry 0, thread 21 to entry 1.
  t.threads = {{0, 11, 0}, {0, 12, 0}, {1, 21, 0}};
  t.modules = {{bin, u"app"}, {u"/nowhere/lib/", u"libmissing.so"}, {bin, u"stripped"}};
  // The second and third numbers are indexes into t.processes and t.modules. The same missing
  // library appears twice, once in each process at a different address. The last entry reuses the
  // code offset measured in app, as both modules are linked with the same settings.
  t.sections = {{0x08049000, 0, 0, text_size, text_rva, 1, kCodeMode32, u".text"},
                {0xb7001000, 0, 1, 0x1000, 0x1000, 1, kCodeMode32, u".text"},
                {0xb7101000, 1, 1, 0x1000, 0x1000, 1, kCodeMode32, u".text"},
                {0x09049000, 1, 2, 0x80, text_rva, 1, kCodeMode32, u".text"}};
  t.events = {{1000, 7, u"Clockticks", u"events.chm"}, {2000, 9, u"Instructions Retired (Ring 3)", u"events.chm"}};
  t.processors = {{0, 0, 2400, 512, 0x0673, 1u << 25}, {0, 1, 2400, 512, 0x0673, 1u << 25}};
  struct S {
    std::uint32_t thread, section, rva;
    std::uint8_t event, cpu, privilege;
    int repeat;
  };
  // Each row stands for repeat identical samples. The repeats add up to 29, of which 25 are for
  // event 0 and 4 for event 1, so changing a row changes totals that tests may rely on.
  const S list[] = {
      {0, 0, f.rva.start + 4, 0, 0, 3, 5},  {0, 0, f.rva.start + 4, 0, 1, 3, 2}, {0, 0, f.rva.bar + 0x10, 0, 0, 3, 3},
      {0, 0, f.rva.bar + 0x10, 1, 0, 3, 1}, {1, 0, f.rva.quux + 8, 0, 1, 3, 4},  {1, 1, 0x1100, 0, 0, 0, 2},
      {2, 2, 0x1100, 0, 0, 0, 6},           {2, 2, 0x1200, 1, 1, 0, 1},          {1, 0, f.rva.helper + 2, 1, 1, 3, 2},
      {0, 0, f.rva.outside, 0, 0, 3, 1},    {2, 3, text_rva + 0x10, 0, 0, 3, 2},
  };
  std::vector<Sample> samples;
  for (const S& s : list)
    for (int r = 0; r < s.repeat; ++r) {
      const Section& sec = t.sections[s.section];
      // Moves the module-relative address to where the section is loaded: 0x1100 in the second
      // section gives 0xb7001000 + (0x1100 - 0x1000) = 0xb7001100.
      samples.push_back(
          {sec.load_address + (s.rva - sec.rva), s.thread, s.section, s.event, s.cpu, s.privilege, sec.code_mode});
    }
  f.raw = folder + "/run.tb5";
  RawWriter writer;
  std::string error;
  // The chain stops at the first step that fails, so error describes that step.
  if (!writer.Begin(f.raw, t, &error) || !writer.Add(samples, &error) || !writer.Finish(&error)) {
    ADD_FAILURE() << "writing the raw result: " << error;
    return f;
  }
  if (EnsureDatabase(f.raw, nullptr, &f.database, &error) != S_OK) ADD_FAILURE() << "converting: " << error;
  return f;
}

int ReadTable::Column(const std::string& name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

std::string ReadTable::Cell(size_t row, const std::string& column) const {
  const int c = Column(column);
  if (c < 0 || row >= rows.size()) return "<none>";
  return rows[row][static_cast<size_t>(c)];
}

ReadTable ReadWhole(IUnknown* rowset) {
  ReadTable t;
  pelorin::oledb::RowsetReader r;
  if (r.Open(rowset) != S_OK) {
    ADD_FAILURE() << "the rowset does not open";
    return t;
  }
  for (const auto& c : r.Columns()) {
    t.names.push_back(c.name);
    t.types.push_back(c.type);
  }
  HRESULT hr;
  while ((hr = r.Next()) == S_OK) {
    std::vector<std::string> row;
    for (size_t c = 0; c < t.names.size(); ++c) {
      // The status is checked before the value, since a cell without a value has nothing to
      // convert.
      if (r.Status(c) != DBSTATUS_S_OK) {
        row.push_back("NULL");
        continue;
      }
      char b[64];
      switch (t.types[c]) {
        case DBTYPE_I4: row.push_back(std::to_string(*static_cast<const std::int32_t*>(r.Value(c)))); break;
        case DBTYPE_UI4: row.push_back(std::to_string(*static_cast<const std::uint32_t*>(r.Value(c)))); break;
        case DBTYPE_R8:
          // "%g" keeps six significant digits, so 1234.5678 becomes "1234.57"; expected texts must
          // be written the same way.
          std::snprintf(b, sizeof b, "%g", *static_cast<const double*>(r.Value(c)));
          row.push_back(b);
          break;
        default: row.push_back(Utf16ToUtf8(r.Wide(c))); break;
      }
    }
    t.rows.push_back(std::move(row));
  }
  // The loop stops on any code but S_OK. Only this one means that all rows were read; a read error
  // ends the loop too and is caught here.
  EXPECT_EQ(hr, DB_S_ENDOFROWSET);
  return t;
}

}  // namespace velmora_test
