// The exported functions: the export table, full names, code signatures,
// method events and the agent, the queries on 0, 1 and many sections,
// comparing dump files, the record file directory and bad arguments.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "agent.h"
#include "decoder.h"
#include "jit_file.h"
#include "process.h"
#include "jotwell/jotwell.h"
#include "quillmoor/quillmoor.h"
#include "sabrelin/sabrelin.h"
#include "test_support.h"

namespace jotwell {
// Declared by hand, so the parameter list must stay the same as in the definition or the test no
// longer links.
std::string FullNameForTesting(const JotwellMethodLoadEvent& e);

namespace {

using test::LowCode;
using test::ReadBytes;
using test::RunDumpCheck;
using test::ScratchDir;

// Checks three views of the exports against each other: the kExports table, the built library as
// the loader sees it, and the library's symbol table as nm prints it. Adding or removing an export
// means changing the table, the library and the list below together.
TEST(ExportTableTest, MatchesThePlatformDefinition) {
  // Ordinal and exported name on the 32-bit platform.
  const std::pair<int, const char*> expected[] = {
      {1, "_TBSJIT_MethodLoaded@8"},
      {2, "_TBS_Close@0"},
      {3, "_TBS_DisableTBSCalls@0"},
      {4, "_TBS_EnableTBSCalls@0"},
      {5, "_TBS_Init@16"},
      {6, "_TBS_MethodLoaded@16"},
      {7, "_Qmv_AddFileName@12"},
      {8, "_Qmv_CompareJITFiles@8"},
      {9, "_Qmv_EnumerateSections@8"},
      {10, "_Qmv_GetFileName@4"},
      {11, "Qmv_GetFunctionJitRVA"},
      {12, "Qmv_GetSectionInfo"},
      {13, "Qmv_GetSectionInfoById"},
      {14, "_Qmv_SectionNameWithId@8"},
      {15, "_Qmv_SetJITFilesDirectory@8"},
      {16, "Qmv_getPRFDir"},
  };
  // Must stop the test on a mismatch, because the loop below indexes kExports with the size of
  // expected.
  ASSERT_EQ(std::size(kExports), std::size(expected));
  void* library = dlopen(JOTWELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const ExportEntry& e = kExports[i];
    // Rebuilds the 32-bit decorated name from the entry's fields. TBS_Init, whose callee pops 16
    // argument bytes, becomes _TBS_Init@16, while an entry whose caller pops, such as
    // Qmv_GetSectionInfo, keeps its plain name.
    const std::string decorated =
        e.calleePops ? std::string("_").append(e.name).append("@").append(std::to_string(e.argumentBytes))
                     : std::string(e.name);
    EXPECT_EQ(e.ordinal, expected[i].first);
    EXPECT_EQ(decorated, expected[i].second);
    // The lookup uses the undecorated name, as the library here exports the names without the
    // 32-bit decoration.
    EXPECT_NE(dlsym(library, std::string(e.name).c_str()), nullptr) << e.name;
  }
  dlclose(library);
  // The dynamic symbol table, as nm reads it, holds these names and no other code.
  const std::string nm = test::RunPython(
      "import subprocess,sys\n"
      "out=subprocess.run(['nm','-D','--defined-only',sys.argv[1]],capture_output=True,text=True).stdout\n"
      "print(' '.join(sorted(l.split()[2] for l in out.splitlines() if len(l.split())==3 and l.split()[1]=='T')))\n",
      {JOTWELL_LIBRARY});
  // Both lists are sorted by byte value and joined with single spaces, so one string comparison
  // finds a missing export as well as an extra one. The newline added at the end is the one
  // Python's print writes.
  std::vector<std::string> names;
  for (const ExportEntry& e : kExports) names.emplace_back(e.name);
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
  EXPECT_EQ(nm, joined + "\n");
}

// Without a method name the result is the class, or "<unknown class>", followed directly by the
// code address in uppercase hex without leading zeros: 0x00ABCDEF with class Cls gives ClsABCDEF.
// A method name that is already qualified, as Ns.Type.Run is, does not get the class put in front.
TEST(FullNameTest, FollowsTheNamingRule) {
  struct Case {
    const char* method;
    const char* cls;
    std::uintptr_t address;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0x1A2B, "<unknown class>1A2B"}, {nullptr, "Cls", 0x00ABCDEF, "ClsABCDEF"},
      {nullptr, nullptr, 0, "<unknown class>0"},         {"Run", "App.Main", 0x10, "App.Main.Run"},
      {"Ns.Type.Run", "Other", 0x10, "Ns.Type.Run"},     {"Run", nullptr, 0x10, "Run"},
  };
  for (const Case& c : cases) {
    JotwellMethodLoadEvent e{};
    e.methodName = c.method;
    e.className = c.cls;
    e.codeAddress = reinterpret_cast<const void*>(c.address);
    EXPECT_EQ(FullNameForTesting(e), c.expected);
  }
}

// The expected values start from twice the number of ids and then XOR in the ids from the third
// on, taken in pairs as low and high half of a 32-bit word. For 5, 6, 7, 8 that is 8 ^ (7 + 65536
// * 8) = 0x8000F; a last id without a partner goes in alone, so 5, 6, 7 gives 6 ^ 7 = 1. The first
// two ids count towards the length but their values do not matter. Trailing 31s are dropped before
// counting, and an incomplete decode gives all ones whatever the ids are.
TEST(SignatureTest, RuleOverDecodedIds) {
  struct Case {
    std::vector<std::uint16_t> ids;
    bool complete;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {{}, true, 0},
      {{5}, true, 2},
      {{5, 6}, true, 4},
      {{5, 6, 7}, true, 6u ^ 7u},
      {{5, 6, 7, 8}, true, 8u ^ (7u + 65536u * 8u)},
      {{5, 6, 7, 8, 9}, true, 10u ^ (7u + 65536u * 8u) ^ 9u},
      {{5, 6, 7, 8, 31, 31}, true, 8u ^ (7u + 65536u * 8u)},  // trailing zero fill dropped
      {{31, 31, 31}, true, 2},                                // never the first id
      {{5, 31, 7}, true, 6u ^ 7u},                            // only trailing ones
      {{5, 6, 7}, false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignatureOfIds(c.ids.data(), c.ids.size(), c.complete), c.expected);
  }
}

// Runs of x86 code: mov eax,1 / add eax,ebx / push ebp / mov ebp,esp / ret.
const std::vector<std::uint8_t> kTenBytes = {0xB8, 0x01, 0x00, 0x00, 0x00, 0x01, 0xD8, 0x55, 0x89, 0xE5};

// The four added zero bytes decode as two more two-byte instructions, so this checks on real code
// that the trailing fill is dropped before the instructions are counted.
TEST(SignatureTest, ZeroFillAtTheEndDoesNotChangeIt) {
  DecoderWrapper decoder;
  ASSERT_TRUE(decoder.HasHandle());
  LowCode plain(kTenBytes);
  std::vector<std::uint8_t> padded = kTenBytes;
  padded.insert(padded.end(), {0, 0, 0, 0});
  LowCode withZeros(padded);
  const std::uint32_t a = CodeSignature(decoder, plain.data(), plain.size());
  // Without this check the test would also pass if both signatures were the failure value.
  EXPECT_NE(a, 0xFFFFFFFFu);
  EXPECT_EQ(CodeSignature(decoder, withZeros.data(), withZeros.size()), a);
}

// The bytes include 66 B8 34 12 (four bytes) next to B8 78 56 34 12 (five bytes). Those lengths
// hold in 32-bit mode and would differ in 16-bit mode, so a decoder opened in the wrong mode fails
// here.
TEST(SignatureTest, InstructionLengthsAgreeWithObjdump) {
  // 32-bit code, as the wrapper's mode (left as the handle opened it) decodes it.
  const std::vector<std::uint8_t> code = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10, 0x8B, 0x45, 0x08, 0x66, 0xB8, 0x34, 0x12,
                                          0xB8, 0x78, 0x56, 0x34, 0x12, 0x8D, 0x04, 0x8D, 0x00, 0x10, 0x00, 0x00, 0x0F,
                                          0xAF, 0xC3, 0xE8, 0x00, 0x00, 0x00, 0x00, 0xC9, 0xC3, 0x00, 0x00, 0x00, 0x00};
  ScratchDir dir;
  test::WriteBytes(dir / "code.bin", code);
  // The -z option matters because the code ends in zero bytes, which objdump would otherwise be
  // free to skip. Lengths are the differences between successive offsets, and the code size is
  // appended as a last offset so that the final instruction gets a length too.
  const std::string lengths = test::RunPython(
      "import re,subprocess,sys\n"
      "out=subprocess.run(['objdump','-D','-z','-b','binary','-m','i386',sys.argv[1]],capture_output=True,"
      "text=True).stdout\n"
      "offs=[int(m.group(1),16) for m in re.finditer(r'^\\s*([0-9a-f]+):\\t',out,re.M)]\n"
      "offs.append(int(sys.argv[2]))\n"
      "print(' '.join(str(b-a) for a,b in zip(offs,offs[1:])))\n",
      {dir / "code.bin", std::to_string(code.size())});
  DecoderWrapper decoder;
  LowCode bytes(code);
  std::string ours;
  std::uint32_t at = 0;
  DecodedInstruction insn;
  // A failed decode ends the loop early with at short of the size, which the first check after the
  // loop then reports.
  while (at < bytes.size() && decoder.Decode(bytes.data() + at, bytes.size() - at, &insn)) {
    ours.append(ours.empty() ? "" : " ").append(std::to_string(insn.length));
    at += insn.length;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(ours + "\n", lengths);
}

TEST(SignatureTest, CutInstructionGivesMinusOneWithoutReadingPastTheCode) {
  DecoderWrapper decoder;
  // The code ends right before an inaccessible page: a read past it faults.
  LowCode cut({0x55, 0xB8, 0x01, 0x00});
  // B8 needs four immediate bytes and has two left. The push before it decodes, yet the result is
  // the failure value and not the signature of the part that could be read.
  EXPECT_EQ(CodeSignature(decoder, cut.data(), cut.size()), 0xFFFFFFFFu);
}

// The agent, the file table and the key map belong to the process and outlive a single test, so
// the fixture puts the agent state back before each test and gives it a directory of its own.
// Modules get fresh keys instead of a cleared table.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetAgentPath("");
    // Drops an agent left by an earlier test before the stub's counters are reset and TBS_Init is
    // called again.
    UnloadAgent();
    sabrelin_reset();
    ASSERT_EQ(Qmv_SetJITFilesDirectory(dir_.path().c_str(), 0), 1);
    ASSERT_EQ(TBS_Init(1, 2, 3, 4), 1);
    // Needed in each set-up: the TBS_Close in the previous TearDown leaves the calls disabled, and
    // TBS_Init alone does not enable them.
    TBS_EnableTBSCalls();
  }
  // Runs before the member dir_ is destroyed, so the files are still there to check. This covers
  // dump files that a test writes by hand as well: an altered copy placed in the directory under
  // the .jit extension must still be well formed.
  void TearDown() override {
    TBS_Close();
    // Every dump file a test made here must read back soundly.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.path().extension() == ".jit") {
        auto check = RunDumpCheck(entry.path().string());
        EXPECT_EQ(check.status, 0) << entry.path() << ": " << check.output;
      }
    }
  }

  // The counter is static because keys stay bound after a test ends, and registering an object
  // does not rebind a key already in the map. The first key given out is 0x1001. The path check is
  // an EXPECT since gtest's ASSERT macros cannot be used in a function that returns a value.
  std::uint32_t NewModule(const std::string& name) {
    static std::uint32_t next = 0x1000;
    const std::uint32_t key = ++next;
    const char* path = Qmv_AddFileName((dir_.path() + "/bin/" + name).c_str(), key, 0);
    EXPECT_NE(path, nullptr);
    return key;
  }

  // Fields not set here stay zero, so these events carry no line table, source file or extra data.
  int Load(std::uint32_t key, std::uint32_t id, const LowCode& code, const char* name, const char* cls = nullptr) {
    JotwellMethodLoadEvent e{};
    e.methodId = id;
    e.methodName = name;
    e.className = cls;
    e.codeAddress = code.data();
    e.codeSize = code.size();
    return TBSJIT_MethodLoaded(key, &e);
  }

  ScratchDir dir_;
};

TEST_F(ExportsTest, MethodIsWrittenAndAnnouncedOnce) {
  const std::uint32_t key = NewModule("app.dll");
  LowCode code(kTenBytes);
  EXPECT_EQ(Load(key, 5, code, "Main", "App"), 1);
  // Returns 1 like the first call, so the return value does not tell a repeated event from a new
  // one; the agent's method count below does.
  EXPECT_EQ(Load(key, 5, code, "Main", "App"), 1);  // same id and address: no second call
  ASSERT_EQ(sabrelin_method_count(), 1);
  SabrelinMethod m{};
  ASSERT_TRUE(sabrelin_method(0, &m));
  const std::string dumpPath = Qmv_GetFileName(key);
  // The scratch path has no slash at its end, so adding 1 to its length skips the separator and
  // leaves the bare file name.
  EXPECT_EQ(std::string(m.dumpFile), "../../JITFiles/" + dumpPath.substr(dir_.path().size() + 1));
  EXPECT_EQ(m.code, reinterpret_cast<std::uintptr_t>(code.data()));
  EXPECT_EQ(m.size, code.size());
  // Positions told to the agent start at 1, unlike the index taken by Qmv_GetSectionInfoById,
  // which starts at 0.
  EXPECT_EQ(m.position, 1u);
  std::uintptr_t words[4];
  EXPECT_EQ(sabrelin_callback_registrations(words), 1);
  // The last argument of TBS_Init(1, 2, 3, 4) in SetUp has reached the agent, in the single
  // registration made since the reset.
  EXPECT_EQ(words[3], 4u);
  auto json = RunDumpCheck(dumpPath, true);
  ASSERT_EQ(json.status, 0) << json.output;
  EXPECT_NE(json.output.find("\"name\": \"App.Main\""), std::string::npos);
}

TEST_F(ExportsTest, DisabledCallsAreWrittenNotForwardedButEnumerateStillCalls) {
  const std::uint32_t key = NewModule("quiet.dll");
  LowCode a(kTenBytes), b({0x90, 0xC3});
  TBS_DisableTBSCalls();
  EXPECT_EQ(Load(key, 1, a, "A"), 1);
  EXPECT_EQ(Load(key, 2, b, "B"), 1);
  EXPECT_EQ(sabrelin_method_count(), 0);
  // Returns the number of sections and announces both to the agent, even though the calls are
  // disabled at this point.
  EXPECT_EQ(Qmv_EnumerateSections(key, 0), 2);
  EXPECT_EQ(sabrelin_method_count(), 2);
  // The agent refusing leaves the section unannounced: the next event retries.
  TBS_EnableTBSCalls();
  LowCode c({0x31, 0xC0, 0xC3});
  // A non-zero third answer makes the agent refuse method events. Load still returns 1 because the
  // section was written, and the count stays at 2. Once the answer is 0 again, the same event
  // brings it to 3.
  sabrelin_set_answers(0, 0, 7);
  EXPECT_EQ(Load(key, 3, c, "C"), 1);
  sabrelin_set_answers(0, 0, 0);
  EXPECT_EQ(sabrelin_method_count(), 2);
  EXPECT_EQ(Load(key, 3, c, "C"), 1);
  EXPECT_EQ(sabrelin_method_count(), 3);
}

TEST_F(ExportsTest, QueriesOnNoneOneAndManySections) {
  const std::uint32_t key = NewModule("query.dll");
  EXPECT_EQ(Qmv_EnumerateSections(key, 0), 0);
  EXPECT_EQ(Qmv_GetSectionInfoById(key, 0, 1), 0);
  EXPECT_EQ(Qmv_SectionNameWithId(key, 42), 0);
  std::vector<std::unique_ptr<LowCode>> codes;
  // Each body is i + 1 nops and a ret, so the sizes run from 2 to 13 bytes and no two sections
  // hold the same code. The buffers are kept in codes to the end, which keeps their addresses
  // distinct and lets the bytes be compared with the file afterwards.
  for (std::uint32_t i = 0; i < 12; ++i) {
    std::vector<std::uint8_t> bytes(i + 1, 0x90);
    bytes.push_back(0xC3);
    codes.push_back(std::make_unique<LowCode>(bytes));
    ASSERT_EQ(Load(key, 100 + i, *codes.back(), std::string("m").append(std::to_string(i)).c_str()), 1);
    EXPECT_EQ(Qmv_EnumerateSections(key, 0), static_cast<int>(i + 1));
  }
  const std::string path = Qmv_GetFileName(key);
  const auto bytes = ReadBytes(path);
  for (std::uint32_t i = 0; i < 12; ++i) {
    // Section numbers start at 1 here, which leaves 0 free to mean that the id is not found.
    // Selector 1 of Qmv_GetSectionInfo answers one more than that number: for id 100 the two calls
    // give 1 and 2.
    EXPECT_EQ(Qmv_SectionNameWithId(key, 100 + i), static_cast<int>(i + 1));
    EXPECT_EQ(Qmv_GetSectionInfo(key, 100 + i, 1), static_cast<int>(i + 2));
    const int rva = Qmv_GetFunctionJitRVA(key, 100 + i);
    ASSERT_GT(rva, 0);
    // The offset points at the code bytes themselves.
    EXPECT_EQ(std::memcmp(bytes.data() + rva, codes[i]->data(), codes[i]->size()), 0);
    // Selector 2 by index gives the same offset as the lookup by method id.
    EXPECT_EQ(Qmv_GetSectionInfoById(key, i, 2), rva);
    // An unknown selector on an existing section gives -1, whereas a section that does not exist
    // gives 0.
    EXPECT_EQ(Qmv_GetSectionInfoById(key, i, 9), -1);
  }
  EXPECT_EQ(Qmv_GetSectionInfoById(key, 12, 1), 0);  // beyond the count
  // The largest index guards the range check against wrapping: adding 1 to it in 32 bits gives 0,
  // which would look like a valid count.
  EXPECT_EQ(Qmv_GetSectionInfoById(key, 0xFFFFFFFFu, 1), 0);
  EXPECT_EQ(Qmv_GetSectionInfo(key, 999, 1), 0);
  // Id 100 exists in the module above, so it is the unknown key that makes this fail.
  EXPECT_EQ(Qmv_GetSectionInfo(0xDEAD, 100, 1), 0);
  EXPECT_EQ(Qmv_GetFileName(0xDEAD), nullptr);
  EXPECT_EQ(Qmv_EnumerateSections(0, 0), 0);
}

TEST_F(ExportsTest, MethodsThatAreNotRecordedAreNotReportedAsRecorded) {
  const std::uint32_t key = NewModule("refuse.dll");
  LowCode code(kTenBytes);
  ASSERT_EQ(Load(key, 1, code, "Same"), 1);
  EXPECT_EQ(Load(key, 2, code, "Same"), 0);  // the section's id 1 is still bound
  EXPECT_EQ(Qmv_SectionNameWithId(key, 2), 0);
  // Code above 4 GiB cannot go into the 32-bit field: refused, nothing written.
  const auto before = ReadBytes(Qmv_GetFileName(key));
  JotwellMethodLoadEvent high{};
  high.methodId = 3;
  high.methodName = "High";
  // Cut to 32 bits this address would become 0x23456789, a plausible but wrong value, so the event
  // has to be refused rather than shortened.
  high.codeAddress = reinterpret_cast<const void*>(std::uintptr_t{0x123456789});
  high.codeSize = 4;
  test::ReportCapture reports;
  EXPECT_EQ(TBSJIT_MethodLoaded(key, &high), 0);
  EXPECT_EQ(ReadBytes(Qmv_GetFileName(key)), before);
  EXPECT_FALSE(reports.Text().empty());
  // Unreadable code below 4 GiB: refused by the write, nothing written.
  LowCode guard({});
  JotwellMethodLoadEvent bad{};
  bad.methodId = 4;
  bad.methodName = "Bad";
  // With no code bytes, data() is the start of the inaccessible page, and 16 bytes on is still
  // inside it.
  bad.codeAddress = guard.data() + 16;
  bad.codeSize = 8;
  EXPECT_EQ(TBSJIT_MethodLoaded(key, &bad), 0);
  EXPECT_TRUE(reports.Contains("Qmv_WriteSection: Invalid Method address"));
  EXPECT_EQ(ReadBytes(Qmv_GetFileName(key)), before);
}

// Follows one module through close, init and enable. The event refused while closed can be sent
// again after TBS_Init and is then written, but enabling the calls later does not announce it: the
// count of 1 at the end comes from the second method.
TEST_F(ExportsTest, ClosedRefusesUntilInitAndCallsStayDisabled) {
  const std::uint32_t key = NewModule("close.dll");
  LowCode a(kTenBytes), b({0x90, 0x90, 0xC3});
  EXPECT_EQ(TBS_Close(), 1);
  EXPECT_EQ(Load(key, 1, a, "A"), 0);
  EXPECT_EQ(TBS_Init(0, 0, 0, 0), 1);
  EXPECT_EQ(Load(key, 1, a, "A"), 1);
  EXPECT_EQ(sabrelin_method_count(), 0);  // disabled since the close
  TBS_EnableTBSCalls();
  EXPECT_EQ(Load(key, 2, b, "B"), 1);
  EXPECT_EQ(sabrelin_method_count(), 1);
  // With an agent loaded the direct call gives 0; without one it gives -1, as the next test shows.
  EXPECT_EQ(TBS_MethodLoaded("x.jit", a.data(), 1, 9), 0);
}

// Tells two situations apart. An agent that is present but refuses, through either of its first
// two answers, makes TBS_Init fail. An agent that cannot be loaded or lacks a needed function does
// not: TBS_Init returns 1 and dump files are still written.
TEST_F(ExportsTest, AgentThatRefusesOrIsMissing) {
  sabrelin_set_answers(1, 0, 0);
  EXPECT_EQ(TBS_Init(0, 0, 0, 0), 0);
  sabrelin_set_answers(0, 1, 0);
  EXPECT_EQ(TBS_Init(0, 0, 0, 0), 0);
  sabrelin_set_answers(0, 0, 0);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", dir_ / "no-such-agent.so"},
      {"relative path", "libsabrelin.so"},
      {"library without TbsMethodLoadEvent", JOTWELL_PARTIAL_AGENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnloadAgent();
    testing::SetAgentPath(c.path);
    // Taken before TBS_Init so that an unchanged number shows the stub agent was not reached.
    const int registrations = sabrelin_registrations();
    EXPECT_EQ(TBS_Init(0, 0, 0, 0), 1);
    EXPECT_EQ(sabrelin_registrations(), registrations);
    EXPECT_EQ(TBS_MethodLoaded("x.jit", nullptr, 0, 1), -1);
    const std::uint32_t key = NewModule(std::string("noagent") + std::to_string(registrations) + ".dll");
    LowCode code(kTenBytes);
    EXPECT_EQ(Load(key, 1, code, "A"), 1);  // still written
    EXPECT_EQ(Qmv_EnumerateSections(key, 0), 1);
  }
  testing::SetAgentPath("");
}

// The results are 0 for equal files, 1 when the second has more sections, 2 when the first has
// more, and 3 when sections of equal number differ. A missing file compares like one without
// sections, so two missing files are equal.
TEST_F(ExportsTest, CompareDumpFiles) {
  const std::uint32_t key = NewModule("cmp.dll");
  LowCode a(kTenBytes), b({0x90, 0xC3});
  ASSERT_EQ(Load(key, 1, a, "A"), 1);
  const std::string path = Qmv_GetFileName(key);
  // The bytes are copied while the file holds one section, since the next Load appends to that
  // same file.
  const auto one = ReadBytes(path);
  ASSERT_EQ(Load(key, 2, b, "B"), 1);
  const auto two = ReadBytes(path);
  test::WriteBytes(dir_ / "one.jit", one);
  test::WriteBytes(dir_ / "two.jit", two);
  test::WriteBytes(dir_ / "copy.jit", two);
  auto other = two;
  other[16 + 4 + 4 * kWordSignature] ^= 1;  // the first section's signature, both copies
  // Bytes 6 to 9 hold, lowest byte first, the offset of the second copy: 10 02 00 00 would give
  // 0x210. The same bit is flipped in both copies because the dump check that follows must still
  // accept the file; the comparison should see a different signature, not a damaged file.
  const std::uint32_t t = other[6] | other[7] << 8 | other[8] << 16 | other[9] << 24;
  other[t + 4 + 4 * kWordSignature] ^= 1;
  test::WriteBytes(dir_ / "other.jit", other);
  ASSERT_EQ(RunDumpCheck(dir_ / "other.jit").status, 0);
  const std::string missing = dir_ / "missing.jit";
  struct Case {
    std::string first, second;
    int expected;
  };
  const Case cases[] = {
      {dir_ / "two.jit", dir_ / "copy.jit", 0},
      {dir_ / "one.jit", dir_ / "two.jit", 1},
      {dir_ / "two.jit", dir_ / "one.jit", 2},
      {dir_ / "two.jit", dir_ / "other.jit", 3},
      {dir_ / "two.jit", dir_ / "two.jit", 0},
      {missing, dir_ / "one.jit", 1},
      {missing, missing, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Qmv_CompareJITFiles(c.first.c_str(), c.second.c_str()), c.expected) << c.first << " " << c.second;
  }
  EXPECT_FALSE(test::FileExists(missing));  // a query writes nothing
  EXPECT_EQ(ReadBytes(dir_ / "two.jit"), two);
}

TEST_F(ExportsTest, RecordFileDirectory) {
  char buffer[JOTWELL_MAX_PATH];
  struct Case {
    const char* recordFile;  // null: not monitored
    std::string expected;
  };
  // The directory part is 302 characters long, and the expected answer is an empty text, not a
  // shortened path.
  const std::string longDir = "/" + std::string(300, 'd') + "/rec.prf";
  const Case cases[] = {
      {"/var/run/rt/records/run1.prf", "/var/run/rt/records/"},
      {"run1.prf", ""},
      {nullptr, ""},
      {longDir.c_str(), ""},
  };
  for (const Case& c : cases) {
    quillmoor_monitor(c.recordFile);
    // Filled with non-zero bytes so that an empty answer has to be written by the call; a buffer
    // left untouched or still holding the previous case's path would not pass.
    std::memset(buffer, 'x', sizeof buffer);
    Qmv_getPRFDir(buffer);
    EXPECT_EQ(std::string(buffer), c.expected);
  }
  // The monitored file is process-wide state, so it is cleared for the tests that follow.
  quillmoor_monitor(nullptr);
}

TEST_F(ExportsTest, NullArgumentsFailClearly) {
  EXPECT_EQ(TBSJIT_MethodLoaded(1, nullptr), 0);
  EXPECT_EQ(Qmv_CompareJITFiles(nullptr, nullptr), 0);
  // Has no result to check; the test passes here by returning without a crash.
  Qmv_getPRFDir(nullptr);
  EXPECT_EQ(Qmv_GetFileName(0), nullptr);
  // A null path still registers an object for the key, and its name is an empty text. Null is the
  // answer for a refusal, such as a full table, so callers can tell the two apart.
  const char* empty = Qmv_AddFileName(nullptr, 0x77777, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  LowCode code(kTenBytes);
  EXPECT_EQ(Load(0x77777, 1, code, "A"), 0);  // no dump file for a module without a path
}

TEST(FileTableTest, HoldsAtMostFourThousandNinetySixObjects) {
  // In a child process, so that the full table stays there.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code, because a gtest failure recorded in it would not
  // reach the parent: 3 means the directory could not be set, 1 that a check failed.
  if (child == 0) {
    ScratchDir dir;
    if (Qmv_SetJITFilesDirectory(dir.path().c_str(), 0) != 1) ::_exit(3);
    // Earlier tests of this process may have registered objects already.
    std::uint32_t key = 0x40000000;
    while (Qmv_AddFileName(nullptr, key, 0) != nullptr && key < 0x40000000 + 5000) ++key;
    // The loop stops at the first refused key. Starting from an empty table, 0x40000000 to
    // 0x40000FFF are accepted and key ends at 0x40001000. The bound of 5000 ends the loop even if
    // no limit is enforced, and this check then fails.
    const bool full = Process().table.size() == kMaxObjects;
    // A refused object must leave no binding behind, so the key that stopped the loop has no name
    // either.
    const bool refused = Qmv_AddFileName(nullptr, key + 1, 0) == nullptr && Qmv_GetFileName(key) == nullptr;
    // The last key accepted is still found, so refusing further objects did not disturb those in
    // the table.
    const bool lastFound = Qmv_GetFileName(key - 1) != nullptr;
    ::_exit(full && refused && lastFound ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit code means something only after a normal exit, so a child ended by a signal fails
  // here first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace jotwell
