// Timing table: every instruction id has exactly one row, and golden rows per
// instruction group (the given rows, integer register/load/store/read-modify-
// write forms, branches, strings, multiply, stack, x87 and mm-register rows)
// keep their pairing class, cycle words and micro-operation words.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "timing_table.h"
#include "x86_decoder/x86_decoder.h"

using namespace vosk;

namespace {

const uint32_t* Row(uint32_t id) {
  for (uint32_t r = 0; r < kTimingRowCount; ++r)
    if (kTimingRows[r][kColId] == id) return kTimingRows[r];
  return nullptr;
}

TEST(TimingTable, EveryIdHasOneRowWithAName) {
  std::set<uint32_t> ids;
  for (uint32_t r = 0; r < kTimingRowCount; ++r) {
    const uint32_t* row = kTimingRows[r];
    EXPECT_TRUE(ids.insert(row[kColId]).second) << row[kColId];
    ASSERT_LT(row[kColName], kTimingNameCount);
    const std::string name = kTimingNames[row[kColName]];
    EXPECT_EQ(name.front(), '(');
    EXPECT_EQ(name.back(), ')');
    EXPECT_LE(row[kColPairClass], 7u);
    EXPECT_LE(row[kColSmallClass], 10u);
    EXPECT_LE(row[kColMemory], 3u);
    EXPECT_EQ(row[kColInfo11], 0u);
    // A string word names a row of the string-cycle table.
    if (row[kColCycles] & 0x80000000u) {
      EXPECT_LT(row[kColCycles] & 0xff, 7u);
    }
  }
  for (uint32_t id = X86_FIRST_ID; id <= X86_LAST_ID; ++id) EXPECT_TRUE(ids.count(id)) << id;
  // The word-sized sign and zero extensions have rows of their own.
  EXPECT_TRUE(ids.count(313));
  EXPECT_TRUE(ids.count(317));
  uint32_t map[X86_ID_COUNT];
  index_x86_timing_rows(map, X86_ID_COUNT);
  for (uint32_t id = X86_FIRST_ID; id <= X86_LAST_ID; ++id) {
    ASSERT_NE(map[id], 0u);
    EXPECT_EQ(kTimingRows[map[id] - 1][kColId], id);
  }
  EXPECT_EQ(map[0], 0u);
}

struct Golden {
  uint32_t id;
  const char* name;
  uint32_t pair, memory, cycles, uops;
};

// pair: 0 NP, 1 PU, 2 PV, 3 UV, 4 FX, 5 Vexel, 7 Vexel multiply.
const Golden kGolden[] = {
    {3, "(aaa)", 0, 0, 3, 1},
    {7, "(adcb)", 1, 3, 0x2000301, 0x10000402},
    {727, "(fxch)", 2, 0, 0x20050101, 1},
    {669, "(fmuls)", 4, 1, 0x20000301, 2},
    {759, "(pmaddwd)", 7, 1, 0x2000201, 0x10000201},
    {737, "(movd)", 5, 2, 1, 0x10000201},
    {28, "(addl)", 3, 3, 0x2000301, 0x10000401},  // add r/m32, imm32: read-modify-write
    {21, "(adcl)", 1, 1, 0x2000201, 0x10000302},  // adc r32, r/m32: load form
    {300, "(movl)", 3, 0, 1, 1},                  // mov r32, imm32
    {303, "(movl)", 3, 2, 1, 0x10000201},         // mov r/m32, imm32: store form
    {246, "(jmp)", 2, 0, 1, 1},
    {81, "(call)", 2, 2, 1, 4},  // writes the return address
    {434, "(ret)", 0, 1, 2, 4},
    {308, "(movsb)", 0, 3, 0x80000000, 99},
    {164, "(imulb)", 0, 1, 9, 0x10000201},
    {373, "(pushl)", 3, 2, 1, 3},
};

TEST(TimingTable, GoldenRowsPerGroup) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.id);
    const uint32_t* row = Row(g.id);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(kTimingNames[row[kColName]], g.name);
    EXPECT_EQ(row[kColPairClass], g.pair);
    EXPECT_EQ(row[kColMemory], g.memory);
    EXPECT_EQ(row[kColCycles], g.cycles);
    EXPECT_EQ(row[kColUops], g.uops);
  }
  EXPECT_EQ(Row(3)[kColGroup], 0u);
  EXPECT_EQ(Row(7)[kColFlagUse], 0x8000u);
  EXPECT_EQ(Row(669)[kColCyclesCode2], 0x40000803u);
  EXPECT_EQ(Row(727)[kColImplicitWrite], 0x8000u);
  EXPECT_EQ(Row(727)[kColImplicitRead], 0x8000u);
  EXPECT_EQ(Row(373)[kColImplicitWrite] & 0x10, 0x10u);  // push writes the stack pointer
  EXPECT_EQ(Row(246)[kColBranch], 1u);
  EXPECT_EQ(Row(300)[kColBranch], 0u);
  EXPECT_EQ(Row(8)[kColGroup], Row(7)[kColGroup]);  // variants share a group
  EXPECT_NE(Row(22)[kColGroup], Row(7)[kColGroup]);
}

}  // namespace
