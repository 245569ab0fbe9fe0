// Data: the model's fixed tables, built at compile time from the .def files.
#include "tables.h"

#include <array>

namespace tessikor {
namespace {

// Indexed by resource class. Class 4 has 8 registers, so 0 to 7 are valid there; class 0 means no
// resource and has none.
constexpr std::uint32_t kRegisterCounts[22] = {0, 128, 128, 128, 8, 64, 128, 32, 32, 32, 16,
                                               8, 32,  32,  1,   1, 1,  1,   1,  1,  1,  1};

// The .def file expands to assignments inside the lambda, and units it does not list keep latency
// 0. Rows of both kinds share that file, so each inclusion defines both macros, leaving the
// unwanted one empty.
constexpr std::array<std::int64_t, kUnitTypes> kUnitLatency = [] {
  std::array<std::int64_t, kUnitTypes> t{};
#define TESSIKOR_UNIT_LATENCY(unit, cycles) t[unit] = cycles;
#define TESSIKOR_EXTRA_LATENCY(w0, w1, r0, r1, cycles)
#include "latency.def"
  return t;
}();

using ExtraTable = std::array<std::array<std::int32_t, kUnitTypes>, kUnitTypes>;
// Indexed [writer][reader]. One row fills an inclusive rectangle of unit pairs, and where
// rectangles overlap the later row wins.
constexpr ExtraTable kExtraLatency = [] {
  ExtraTable t{};
#define TESSIKOR_UNIT_LATENCY(unit, cycles)
#define TESSIKOR_EXTRA_LATENCY(w0, w1, r0, r1, cycles) \
  for (int w = w0; w <= w1; ++w)                       \
    for (int r = r0; r <= r1; ++r) t[w][r] = cycles;
#include "latency.def"
  return t;
}();

// Ranges include both ends; an id in no range keeps unit 0.
constexpr std::array<std::uint8_t, 2011> kUnitOfId = [] {
  std::array<std::uint8_t, 2011> t{};
#define TESSIKOR_UNIT_RANGE(first, last, unit) \
  for (int id = first; id <= last; ++id) t[id] = unit;
#include "unit_types.def"
  return t;
}();

constexpr std::array<std::uint32_t, 23> kDecoderClass = [] {
  std::array<std::uint32_t, 23> t{};
#define TESSIKOR_DECODER_CLASS(decoder, res) t[decoder] = res;
#define TESSIKOR_INDEXED_FILE(file, res)
#define TESSIKOR_IMPLICIT(code, res, reg)
#include "operands.def"
  return t;
}();

constexpr std::array<std::uint32_t, 12> kIndexedFile = [] {
  std::array<std::uint32_t, 12> t{};
#define TESSIKOR_DECODER_CLASS(decoder, res)
#define TESSIKOR_INDEXED_FILE(file, res) t[file] = res;
#define TESSIKOR_IMPLICIT(code, res, reg)
#include "operands.def"
  return t;
}();

constexpr std::array<ImplicitOperand, 46> kImplicit = [] {
  std::array<ImplicitOperand, 46> t{};
#define TESSIKOR_DECODER_CLASS(decoder, res)
#define TESSIKOR_INDEXED_FILE(file, res)
#define TESSIKOR_IMPLICIT(code, res, reg) t[code] = {res, reg};
#include "operands.def"
  return t;
}();

// Names are placed by their order in ports.def, not by the number argument, so the rows there must
// stay in port order.
constexpr const char* kPortNames[] = {
#define TESSIKOR_PORT(number, name) name,
#define TESSIKOR_PORT_PAIR(row, kind, port)
#define TESSIKOR_FIXED_PORT(unit, port)
#define TESSIKOR_UNIT_NAME(code, name)
#include "ports.def"
};

struct RowPair {
  std::uint32_t row;
  PortPair pair;
};
constexpr RowPair kPortPairs[] = {
#define TESSIKOR_PORT(number, name)
#define TESSIKOR_PORT_PAIR(row, kind, port) {row, {kind, port}},
#define TESSIKOR_FIXED_PORT(unit, port)
#define TESSIKOR_UNIT_NAME(code, name)
#include "ports.def"
};

// PortRow hands out spans of PortPair, which need the pairs next to each other without their row
// numbers. Index i here matches index i of kPortPairs.
constexpr std::array<PortPair, std::size(kPortPairs)> kPairsOnly = [] {
  std::array<PortPair, std::size(kPortPairs)> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = kPortPairs[i].pair;
  return t;
}();

constexpr std::array<std::int8_t, kUnitTypes> kFixedPort = [] {
  std::array<std::int8_t, kUnitTypes> t{};
  // Port 0 is a real port, so "none" has to be -1 and must be filled in before the rows are
  // applied.
  t.fill(-1);
#define TESSIKOR_PORT(number, name)
#define TESSIKOR_PORT_PAIR(row, kind, port)
#define TESSIKOR_FIXED_PORT(unit, port) t[unit] = port;
#define TESSIKOR_UNIT_NAME(code, name)
#include "ports.def"
  return t;
}();

struct UnitNameRow {
  std::int32_t code;
  const char* name;
};
constexpr UnitNameRow kUnitNames[] = {
#define TESSIKOR_PORT(number, name)
#define TESSIKOR_PORT_PAIR(row, kind, port)
#define TESSIKOR_FIXED_PORT(unit, port)
#define TESSIKOR_UNIT_NAME(code, name) {code, name},
#include "ports.def"
};

}  // namespace

std::uint32_t RegisterCount(std::uint32_t c) { return c < std::size(kRegisterCounts) ? kRegisterCounts[c] : 0; }
std::int64_t UnitLatency(std::uint32_t u) { return u < kUnitTypes ? kUnitLatency[u] : 0; }
std::int32_t ExtraLatency(std::uint32_t w, std::uint32_t r) {
  return w < kUnitTypes && r < kUnitTypes ? kExtraLatency[w][r] : 0;
}
std::uint32_t UnitTypeOf(std::uint32_t id) { return id < kUnitOfId.size() ? kUnitOfId[id] : 0; }
std::uint32_t DecoderClassToResource(std::uint32_t c) { return c < kDecoderClass.size() ? kDecoderClass[c] : 0; }
std::uint32_t IndexedFileClass(std::uint32_t f) { return f < kIndexedFile.size() ? kIndexedFile[f] : 0; }
ImplicitOperand Implicit(std::uint32_t code) {
  // Code 0 and codes past the table answer register -1. A code inside the range without a row
  // answers class 0 instead, which the emitter also drops.
  if (code < 1 || code > 45) return {0, -1};
  return kImplicit[code];
}
const char* PortName(std::uint32_t p) { return p < std::size(kPortNames) ? kPortNames[p] : ""; }
std::span<const PortPair> PortRow(std::uint32_t row) {
  // Finds the first run of the row, so its pairs must stand together in ports.def. For an unknown
  // row both indexes reach the end and the span is empty.
  std::size_t first = 0;
  while (first < std::size(kPortPairs) && kPortPairs[first].row != row) ++first;
  std::size_t last = first;
  while (last < std::size(kPortPairs) && kPortPairs[last].row == row) ++last;
  return std::span<const PortPair>(kPairsOnly.data() + first, last - first);
}
std::int32_t FixedPort(std::uint32_t unit, std::uint32_t id) {
  // For these two units the id decides: 392 and 1251 are both unit 18, yet the first gets port 2
  // and the second port 0.
  if (unit == 17 || unit == 18) return id >= 390 && id <= 392 ? 2 : 0;
  return unit < kUnitTypes ? kFixedPort[unit] : -1;
}
const char* UnitName(std::int32_t code) {
  // Codes 32 to 40 are ports 0 to 8 and share the port names; other codes are searched in the
  // list.
  if (code >= 32 && code <= 40) return kPortNames[code - 32];
  for (const auto& row : kUnitNames)
    if (row.code == code) return row.name;
  return nullptr;
}

}  // namespace tessikor
