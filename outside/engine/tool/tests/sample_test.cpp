// The seeded sample results: the same seed writes the same bytes, the results
// have the shape the engine's tests rely on, the modules are accepted by
// readelf and objdump, and the marks database answers the marks query.
#include "velmora/tool/sample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "base/text.h"
#include "jet_testkit/scratch.h"
#include "velmora/raw/reader.h"

namespace velmora::tool {
namespace {

using jet_testkit::RunTool;
using jet_testkit::ScratchDir;

struct Read {
  raw::RawTables tables;
  std::vector<raw::Sample> samples;
};

Read ReadResult(const std::string& path) {
  Read out;
  raw::RawReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(raw::OpenFileSource(path, &error), true, &error)) << error;
  EXPECT_TRUE(reader.ForEachSample(
      0, ~0ull,
      [&](std::span<const raw::Sample> b, std::uint64_t) {
        out.samples.insert(out.samples.end(), b.begin(), b.end());
        return true;
      },
      &error))
      << error;
  out.tables = reader.tables();
  return out;
}

TEST(SampleResults, SameSeedSameBytesOtherSeedOtherBytes) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteResult(dir.File("a.tb5"), dir.File("m"), {7, 5000, raw::Format::kTb5}, &error)) << error;
  ASSERT_TRUE(WriteResult(dir.File("b.tb5"), dir.File("m"), {7, 5000, raw::Format::kTb5}, &error)) << error;
  ASSERT_TRUE(WriteResult(dir.File("c.tb5"), dir.File("m"), {8, 5000, raw::Format::kTb5}, &error)) << error;
  EXPECT_EQ(jet_testkit::ReadFile(dir.File("a.tb5")), jet_testkit::ReadFile(dir.File("b.tb5")));
  EXPECT_NE(jet_testkit::ReadFile(dir.File("a.tb5")), jet_testkit::ReadFile(dir.File("c.tb5")));
}

TEST(SampleResults, ShapeOfBothFormats) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteSampleSet(dir.path(), 20'000, &error)) << error;
  for (const char* name : {"run.tb5", "compare.tb3"}) {
    SCOPED_TRACE(name);
    const bool tb3 = std::string(name).ends_with("tb3");
    Read r = ReadResult(dir.File(name));
    const raw::RawTables& t = r.tables;
    EXPECT_EQ(r.samples.size(), tb3 ? 8000u : 20000u);
    EXPECT_EQ(t.processes.size(), 4u);
    EXPECT_EQ(t.threads.size(), 7u);
    EXPECT_EQ(t.modules.size(), 5u);
    EXPECT_EQ(t.processors.size(), tb3 ? 1u : 2u);
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_NE(t.events[1].name.find(u'('), std::u16string::npos);
    EXPECT_EQ(Utf16ToUtf8(t.modules[0].path), std::filesystem::weakly_canonical(dir.File("modules")).string() + "/");

    std::map<std::uint64_t, std::uint64_t> per_row;
    std::set<int> levels, processors, kernel_modes;
    for (const raw::Sample& s : r.samples) {
      ++per_row[s.address * 64 + s.thread * 4 + s.event];
      levels.insert(s.privilege);
      processors.insert(s.processor);
      const raw::Section& sec = t.sections[s.section];
      if (t.modules[sec.module].name == u"kernel.elf") {
        EXPECT_EQ(s.privilege, 0);
        kernel_modes.insert(s.code_mode);
        EXPECT_EQ(s.address > 0xFFFFFFFFull, !tb3);
      } else {
        EXPECT_EQ(s.privilege, 3);
      }
    }
    EXPECT_EQ(levels, (std::set<int>{0, 3}));
    EXPECT_EQ(processors.size(), tb3 ? 1u : 2u);
    EXPECT_EQ(kernel_modes, (std::set<int>{tb3 ? raw::kCodeMode32 : raw::kCodeMode64}));
    // Skewed: the busiest tenth of the distinct rows holds over 40% of the
    // samples.
    std::vector<std::uint64_t> counts;
    for (const auto& [k, n] : per_row) counts.push_back(n);
    std::sort(counts.rbegin(), counts.rend());
    std::uint64_t top = 0;
    for (std::size_t i = 0; i < counts.size() / 10; ++i) top += counts[i];
    EXPECT_GT(top * 5, r.samples.size() * 2) << counts.size() << " rows";
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("modules/kernel.elf")));
}

TEST(SampleResults, ModulesAreAcceptedByReadelfAndObjdump) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteModules(dir.path(), &error)) << error;
  const std::pair<const char*, std::vector<const char*>> symbols[] = {
      {"fractal", {"FILE    LOCAL  DEFAULT  ABS mandel.cpp", "_ZN6Mandel7iterateEv", "palette.cpp", "main"}},
      {"libmathx.so", {"vecmath.c", "FUNC    LOCAL  DEFAULT    1 vec_dot"}},
      {"libshade.so", {"_ZN3gfx6Shader5blendEv", "texture.cpp", "_ZL10swizzle4x4Pj"}},
  };
  for (const auto& [module, names] : symbols) {
    SCOPED_TRACE(module);
    const std::string file = dir.File(module);
    jet_testkit::ToolResult elf = RunTool({"readelf", "-hSsW", file});
    ASSERT_EQ(elf.status, 0) << elf.out;
    EXPECT_NE(elf.out.find("ELF32"), std::string::npos);
    EXPECT_NE(elf.out.find("Intel 80386"), std::string::npos);
    EXPECT_EQ(elf.out.find("Warning"), std::string::npos) << elf.out;
    for (const char* name : names) EXPECT_NE(elf.out.find(name), std::string::npos) << name;
    jet_testkit::ToolResult dis = RunTool({"objdump", "-d", file});
    ASSERT_EQ(dis.status, 0) << dis.out;
    EXPECT_EQ(dis.out.find("(bad)"), std::string::npos) << dis.out;
    EXPECT_NE(dis.out.find("imul"), std::string::npos);
    EXPECT_NE(dis.out.find("ret"), std::string::npos);
  }
  jet_testkit::ToolResult stripped = RunTool({"readelf", "-sW", dir.File("libblob.so")});
  EXPECT_EQ(stripped.status, 0) << stripped.out;
  EXPECT_EQ(stripped.out.find("Symbol table"), std::string::npos) << stripped.out;
  jet_testkit::ToolResult code = RunTool({"objdump", "-d", dir.File("libblob.so")});
  EXPECT_EQ(code.status, 0) << code.out;
  EXPECT_NE(code.out.find("<.text>:"), std::string::npos) << code.out;
}

TEST(SampleResults, MarksDatabaseAnswersTheMarksQuery) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteMarks(dir.File("run.mdb"), &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.File("run.mrk")));
  // The marks statement with its literal single-quoted, in both orders of
  // the marks: the raw-data counts come smaller first.
  for (const char* marks : {"1) OR ((tblDataMarks.fldMarkIndex)=2", "2) OR ((tblDataMarks.fldMarkIndex)=1"}) {
    std::string sql = std::string(
                          "SELECT tblDataMarks.fldSampleCount FROM tblDataMarks INNER JOIN tblDataTypes ON "
                          "tblDataMarks.fldDataTypeIndex = tblDataTypes.fldDataTypeIndex WHERE "
                          "(((tblDataTypes.fldClipboardFormatString)='") +
                      kRawDataFormat + "') AND (((tblDataMarks.fldMarkIndex)=" + marks +
                      "))) ORDER BY tblDataMarks.fldSampleCount;";
    EXPECT_EQ(jet_testkit::Sqlite3(dir.File("run.mdb"), sql).out, "100\n900\n");
  }
  EXPECT_EQ(jet_testkit::Sqlite3(dir.File("run.mdb"),
                                 "SELECT fldElapsedTimeInMilliseconds FROM tblMarks ORDER BY "
                                 "fldMarkIndex")
                .out,
            "2700\n300\n9000\n");
  EXPECT_EQ(jet_testkit::Sqlite3(dir.File("run.mdb"), "SELECT MAX(fldSampleCount) FROM tblDataMarks").out, "30000\n");
}

}  // namespace
}  // namespace velmora::tool
