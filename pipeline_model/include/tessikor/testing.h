// Test seams of the resource model: caps on the two growable arrays, so that
// tests can show what happens when memory runs out without exhausting it.
// Each cap stays until changed; UINT32_MAX (the default) means no cap.
#pragma once

#include <cstdint>

namespace tessikor::testing {

// The record array never grows beyond this many records.
void LimitTraceRecords(std::uint32_t records);
// How many records the array holds now (its capacity).
std::uint32_t TraceRecordCapacity();
// A processor's pending-write array never grows beyond this many writes.
void LimitPendingWrites(std::uint32_t writes);

}  // namespace tessikor::testing
