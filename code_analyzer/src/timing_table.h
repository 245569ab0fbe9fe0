// The per-instruction timing table (one row of 18 words per x86 instruction
// id, generated from data/x86_timing.txt), the string-cycle table and the
// short names. Read-only data; a lookup is one array index.
#pragma once

#include <cstdint>

namespace vosk {

enum TimingColumn : uint32_t {
  kColId = 0,
  kColGroup = 1,
  kColBranch = 2,
  kColFlagUse = 3,
  kColMemory = 4,
  kColOpcode = 5,
  kColUops = 6,
  kColPairClass = 7,
  kColCycleOther1 = 8,
  kColCycles = 9,
  kColCycleOther2 = 10,
  kColCyclesCode2 = 11,
  kColName = 12,
  kColImplicitWrite = 13,
  kColImplicitRead = 14,
  kColSmallClass = 15,
  kColInfo10 = 16,
  kColInfo11 = 17,
};

enum PairClass : uint32_t { kNP = 0, kPU = 1, kPV = 2, kUV = 3, kFX = 4, kVX = 5, kVS = 6, kVM = 7 };

using TimingRow = uint32_t[18];

extern const TimingRow kTimingRows[];
extern const uint32_t kTimingRowCount;
// Column 12 holds an index into this table ("(aaa)" ...).
extern const char* const kTimingNames[];
extern const uint32_t kTimingNameCount;

// Rows of five: no repeat prefix; repeat with count 0; count 1; base; per iteration.
inline constexpr uint32_t kStringCycles[7][5] = {{6, 8, 11, 8, 3}, {4, 6, 13, 13, 1}, {10, 10, 14, 10, 4},
                                                 {2, 7, 10, 7, 3}, {3, 6, 9, 0, 9},   {5, 7, 13, 9, 4},
                                                 {4, 7, 13, 9, 4}};

// Fills map[id] = row index + 1 for every row (0 = no row); map has 1011 entries.
void index_x86_timing_rows(uint32_t* map, uint32_t entries);

}  // namespace vosk
