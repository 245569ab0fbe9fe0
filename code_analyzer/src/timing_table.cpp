// Data of the timing table: the generated rows and names, nothing else.
#include "timing_table.h"

#include "timing_table.inc"

namespace vosk {

const TimingRow kTimingRows[] = {
#define X86_TIMING_ROWS
#include "timing_table.inc"
#undef X86_TIMING_ROWS
};
const uint32_t kTimingRowCount = X86_TIMING_ROW_COUNT;

const char* const kTimingNames[] = {
#define X86_TIMING_NAMES
#include "timing_table.inc"
#undef X86_TIMING_NAMES
};
const uint32_t kTimingNameCount = X86_TIMING_NAME_COUNT;

void index_x86_timing_rows(uint32_t* map, uint32_t entries) {
  for (uint32_t i = 0; i < entries; ++i) map[i] = 0;
  for (uint32_t r = 0; r < kTimingRowCount; ++r)
    if (kTimingRows[r][kColId] < entries) map[kTimingRows[r][kColId]] = r + 1;
}

}  // namespace vosk
