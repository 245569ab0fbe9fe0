// The fixed tables that drive the model's timing, as lookups over data kept in
// latency.def, unit_types.def, ports.def and operands.def. Every lookup is O(1)
// (tables are built at compile time) and answers 0 / none outside its range.
#pragma once

#include <cstdint>
#include <span>

namespace tessikor {

constexpr std::uint32_t kUnitTypes = 48;

struct PortPair {
  std::uint32_t kind;
  std::uint32_t port;
};
struct ImplicitOperand {
  std::uint32_t res_class;  // 0: nothing
  std::int32_t reg;
};

std::uint32_t RegisterCount(std::uint32_t res_class);
std::int64_t UnitLatency(std::uint32_t unit);
std::int32_t ExtraLatency(std::uint32_t writer, std::uint32_t reader);
std::uint32_t UnitTypeOf(std::uint32_t inst_id);
std::uint32_t DecoderClassToResource(std::uint32_t decoder_class);
std::uint32_t IndexedFileClass(std::uint32_t file);
ImplicitOperand Implicit(std::uint32_t code);
const char* PortName(std::uint32_t port);                           // "" outside 0..8
std::span<const PortPair> PortRow(std::uint32_t row);               // empty outside 0..5
std::int32_t FixedPort(std::uint32_t unit, std::uint32_t inst_id);  // -1: none
const char* UnitName(std::int32_t code);                            // null: no name

}  // namespace tessikor
