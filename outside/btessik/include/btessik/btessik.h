// BTessik: the resource-model front end. It takes blocks of 64-bit
// instruction entries from its caller through callbacks, wraps each in the
// resource model's section record, generates and replays the block's trace
// on the model, and reports per instruction the cycle it completes in and the
// resources it waited for.
//
// Operations: TessikConnect (callbacks; opens the model), TessikEvaluate (one
// block, O(records)), TessikGetResourceStr (name of a reported resource),
// TessikResetState (after each block), TessikDisconnect. One process-wide
// connection; callers use it from one thread.
//
// Resource names begin with "port" (the instruction waited for an issue
// port), "bundle" (its issue group was split at a bundle boundary), "MMF"
// (a memory operand's base register update was waited for) or name a
// register ("r32", "f6", "p7") another instruction of the block produced.
#pragma once

#include <cstdint>

#include "btessik/inst_entry.h"

extern "C" {

constexpr std::uint32_t kTessikMaxBlock = 4096;

// One dependency report: the waiting instruction, the one that produced what
// it waited for (its own index for ports and bundles), and the name.
struct TessikResource {
  std::uint32_t consumer;
  std::uint32_t producer;
  char name[17];
};

struct TessikCallbacks {
  // kind 4: out = {-1, -1} for a taken branch that ends the block, else {0, 0};
  // kind 7: out[0] = 0; other kinds answer 1.
  std::int32_t (*query)(std::uint32_t kind, std::uint32_t ignored, std::uint32_t index, std::uint32_t* out);
  std::uint32_t (*count)();
  std::int32_t (*get_entry)(std::uint32_t ignored, std::uint32_t index, TessikInstEntry* out);
  std::int32_t (*unused4)();
  std::int32_t (*unused5)();
  std::int32_t (*dependency)(std::uint32_t block, std::uint32_t index, const TessikResource* resource);
  std::int32_t (*cycle)(std::uint32_t block, std::uint32_t index, std::uint32_t cycle);
};

// The block: last index (count - 1), the value 1, and the block's id (a
// number in place of the pointer slot).
struct TessikBlock {
  std::uint32_t last;
  std::uint32_t one;
  std::uint32_t block_id;
};
static_assert(sizeof(TessikBlock) == 12);

// 0, or 1 when already connected, the table is incomplete or the model fails.
std::int32_t TessikConnect(const TessikCallbacks* callbacks);
std::uint32_t max_instructions_in_block();
// 0 on success; 1 not connected, a bad block, or a model failure.
std::int32_t TessikEvaluate(const TessikBlock* block, std::uint32_t blocks);
// Copies the name (at most 16 characters and the zero); 0, or 1 for null.
std::int32_t TessikGetResourceStr(const TessikResource* resource, char* text);
std::int32_t TessikResetState();
std::int32_t TessikDisconnect();

}  // extern "C"
