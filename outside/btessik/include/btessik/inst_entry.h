// The 64-bit instruction entry: what the static code analyzer builds per
// instruction for the resource-model front end, and what the front end wraps
// into the resource model's section records. Header only, so that the
// analyzer and the resource model share the layout without linking each other.
//
// Invariant: 648 bytes, the decoder's 644-byte record first, then the low 32
// bits of the instruction's address (bundle address plus slot).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rundex/rundex.h"

struct TessikInstEntry {
  KqDecodedInst inst;     // exactly as kq_decoder_decode filled it
  std::uint32_t address;  // low 32 bits of bundle address + slot
};
static_assert(sizeof(TessikInstEntry) == 648);
static_assert(offsetof(TessikInstEntry, address) == 644);

// The offsets the analyzer reads in the decoded part.
static_assert(offsetof(TessikInstEntry, inst.id) == 0);
static_assert(offsetof(TessikInstEntry, inst.predicated) == 4);
static_assert(offsetof(TessikInstEntry, inst.source_count) == 8);
static_assert(offsetof(TessikInstEntry, inst.destination_count) == 12);
static_assert(offsetof(TessikInstEntry, inst.qp) == 16);
static_assert(offsetof(TessikInstEntry, inst.sources[0].kind) == 20);
static_assert(offsetof(TessikInstEntry, inst.sources[0].displacement) == 88);
static_assert(offsetof(TessikInstEntry, inst.slot) == 616);
static_assert(offsetof(TessikInstEntry, inst.placement) + 2 == 626);  // long-instruction byte
static_assert(offsetof(TessikInstEntry, inst.flags) + 2 == 634);      // branch byte
static_assert(offsetof(TessikInstEntry, inst.span) == 636);
static_assert(offsetof(TessikInstEntry, inst.encoding_low) == 640);

// Bits of the bytes at 626 and 634 as the analyzer tests them.
constexpr std::uint8_t kEntryLongByteBit = static_cast<std::uint8_t>(kPlaceLong >> 16);     // 0x04
constexpr std::uint8_t kEntryBranchByteBit = static_cast<std::uint8_t>(kInstBranch >> 16);  // 0x20
constexpr std::uint8_t kEntryBranchKindBits =
    static_cast<std::uint8_t>((kInstBranch | kInstFrameBranch) >> 16);  // 0x30
static_assert(kEntryLongByteBit == 0x04 && kEntryBranchByteBit == 0x20 && kEntryBranchKindBits == 0x30);
