// The peer disassemblers of the benchmark, kept in their own translation unit
// (their register names would clash with the decoder's). Each walk decodes a
// whole stream once, one byte on from a failure, and returns the number of
// instructions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x86peers {

// Capstone always formats the text; `detail` also fills the operands.
int64_t capstone_walk(const uint8_t* bytes, size_t size, bool detail);
// Zydis decodes with operands; `text` also formats each instruction.
int64_t zydis_walk(const uint8_t* bytes, size_t size, bool text);

}  // namespace x86peers
