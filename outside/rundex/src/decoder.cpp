// The decoder behind kq_decoder_*: splits a 16-byte bundle into its template
// and three 41-bit slots, finds each slot's row in inst_table.def by the slot
// type the template gives it, and lays the operands out in the 644-byte
// record. Handles are slots of a fixed table; a handle keeps only the
// environment it was given (the table does not vary by processor).
//
// Cost: a decode scans the table once per slot (a few dozen rows); static
// information is served from an index of 2011 entries built on first use.
#include "rundex/rundex.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

enum class Unit : std::uint8_t { A, M, I, F, B, X };
// Names a row's operand layout. Decode has a case for each value, which settles the bit fields
// that become operands and the order they are stored in.
enum class Format : std::uint8_t {
  A1,
  A2,
  A4,
  A5,
  A6,
  A8,
  M1,
  M3,
  M4,
  M5,
  M6,
  M9,
  M34,
  NOP,
  I21,
  I22,
  F1,
  B1,
  B3,
  B4,
  X2
};

// Cuts `value` to `width` bits and moves it up to bit `lo`: FIELD(6, 7, 0x85) keeps 5 and gives
// 0x140. The width must stay below 64, or the shift is undefined.
constexpr std::uint64_t FIELD(unsigned lo, unsigned width, std::uint64_t value) {
  return (value & ((std::uint64_t{1} << width) - 1)) << lo;
}
constexpr std::uint64_t BITS(unsigned lo, unsigned width) { return FIELD(lo, width, ~std::uint64_t{0}); }

// A slot word belongs to a row when (slot & mask) == match, so match may hold no bit outside mask.
// `dests` and `srcs` are zero-ended strings of implicit register codes, which StaticIndex copies
// out.
struct Row {
  std::uint32_t id;
  const char* mnemonic;
  Unit unit;
  Format format;
  std::uint64_t match;
  std::uint64_t mask;
  const char* dests;
  const char* srcs;
  std::uint32_t call_kind;
  std::uint32_t attributes;
};

using enum Unit;
using enum Format;
// Row order matters: Find returns the first row that fits, so a narrower pattern has to stand
// before a broader one that overlaps it. The macro's `pattern` argument fills both match and mask.
constexpr Row kRows[] = {
#define RUNDEX_INST(id, mn, unit, format, pattern, dests, srcs, call, attrs) \
  {id, mn, unit, format, pattern, dests, srcs, call, attrs},
#include "inst_table.def"
};

// Slot types by template; 'L' marks the immediate half of a long instruction.
struct Template {
  char units[4];
  std::uint8_t stops;  // bit s: stop after slot s
};
// Indexed by the low five bits of byte 0. Entry 11 is {"MMI", 5}, with stops after slots 0 and 2.
// An odd entry has the units of the even one before it plus a stop after slot 2, and an empty
// string marks a reserved template.
constexpr Template kTemplates[32] = {
    {"MII", 0}, {"MII", 4}, {"MII", 2}, {"MII", 6}, {"MLX", 0}, {"MLX", 4}, {"", 0},    {"", 0},
    {"MMI", 0}, {"MMI", 4}, {"MMI", 1}, {"MMI", 5}, {"MFI", 0}, {"MFI", 4}, {"MMF", 0}, {"MMF", 4},
    {"MIB", 0}, {"MIB", 4}, {"MBB", 0}, {"MBB", 4}, {"", 0},    {"", 0},    {"BBB", 0}, {"BBB", 4},
    {"MMB", 0}, {"MMB", 4}, {"", 0},    {"", 0},    {"MFB", 0}, {"MFB", 4}, {"", 0},    {"", 0},
};

struct HandleState {
  bool open = false;
  std::int32_t cpu = 0;
  std::int32_t mode = 0;
};
// Guards g_handles. Decoding holds it just for the handle check, since the decode itself reads no
// handle state.
std::mutex g_handles_lock;
std::array<HandleState, kRundexMaxHandles> g_handles;

// Takes the lock itself. The mutex is not recursive, so close and setenv, which already hold it,
// repeat the test inline instead of calling this.
bool ValidHandle(std::int32_t handle) {
  std::lock_guard lock(g_handles_lock);
  return handle >= 0 && static_cast<std::uint32_t>(handle) < kRundexMaxHandles && g_handles[handle].open;
}

// Byte 0 is the least significant, hence the loop down from 15. The slots start at bits 5, 46 and
// 87, and the last ends exactly at bit 128.
std::uint64_t Slot(const std::uint8_t* bytes, unsigned slot) {
  unsigned __int128 v = 0;
  for (int i = 15; i >= 0; --i) v = (v << 8) | bytes[i];
  return static_cast<std::uint64_t>(v >> (5 + 41 * slot)) & ((std::uint64_t{1} << 41) - 1);
}

std::uint32_t Bits(std::uint64_t slot, unsigned lo, unsigned width) {
  return static_cast<std::uint32_t>((slot >> lo) & ((std::uint64_t{1} << width) - 1));
}

// Flipping the sign bit and then subtracting it extends the sign. With width 8, 0xFF becomes 0x7F
// - 0x80 = -1, while 0x7F becomes 0xFF - 0x80 = 127. Bits above the width must be clear on entry.
std::int64_t SignExtend(std::uint64_t value, unsigned width) {
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  return static_cast<std::int64_t>((value ^ sign) - sign);
}

bool UnitFits(Unit row, char slot) {
  switch (row) {
    case A: return slot == 'M' || slot == 'I';
    case M: return slot == 'M';
    case I: return slot == 'I';
    case F: return slot == 'F';
    case B: return slot == 'B';
    case X: return slot == 'X';
  }
  return false;
}

// A linear scan in table order. The letter 'L' fits no unit, so DecodeSlot passes 'X' for a long
// instruction.
const Row* Find(std::uint64_t slot, char unit) {
  for (const Row& row : kRows)
    if (UnitFits(row.unit, unit) && (slot & row.mask) == row.match) return &row;
  return nullptr;
}

std::uint32_t SlotKind(Unit unit) {
  switch (unit) {
    case A: return kSlotKindAlu;
    case M: return kSlotKindMemory;
    case I: return kSlotKindInteger;
    case F: return kSlotKindFloat;
    case B: return kSlotKindBranch;
    case X: return kSlotKindLong;
  }
  return 0;
}

// Operand builders.
struct Operands {
  KqDecodedInst& out;
  void Reg(bool dest, std::uint32_t cls, std::uint32_t number) {
    KqOperand& op = Next(dest);
    op.kind = kOperandRegister;
    op.present = 1;
    op.reg_class = cls;
    op.reg_number = number;
  }
  void Mem(bool dest, std::uint32_t base) {
    KqOperand& op = Next(dest);
    op.kind = kOperandMemory;
    op.base_present = 1;
    op.base_class = kRegClassGeneral;
    op.base_number = base;
  }
  void Imm(std::int64_t value) {
    KqOperand& op = Next(false);
    op.kind = kOperandImmediate;
    op.imm_low = static_cast<std::uint32_t>(value);
    op.imm_high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32);
  }
  // Keeps the low 32 bits: -32 is stored as 0xFFFFFFE0, and a reader must convert it back through
  // a signed 32-bit type.
  void Target(std::int64_t displacement) {
    KqOperand& op = Next(false);
    op.kind = kOperandIpRelative;
    op.displacement = static_cast<std::uint32_t>(displacement);
  }
  // The counts double as the next free index, so the record must be zeroed before the first
  // operand. The index is not checked here: a layout may add at most five sources and two
  // destinations.
  KqOperand& Next(bool dest) {
    return dest ? out.destinations[out.destination_count++] : out.sources[out.source_count++];
  }
};

// `s` is the word that holds the opcode. `long_imm` is the 41-bit word of slot 1 for a long
// instruction and 0 for others.
void Decode(const Row& row, std::uint64_t s, std::uint64_t long_imm, KqDecodedInst& out) {
  Operands ops{out};
  const std::uint32_t r1 = Bits(s, 6, 7), r2 = Bits(s, 13, 7), r3 = Bits(s, 20, 7);
  constexpr std::uint32_t G = kRegClassGeneral, P = kRegClassPredicate, Fr = kRegClassFloat, Br = kRegClassBranch;
  switch (row.format) {
    case A1:
      ops.Reg(true, G, r1);
      ops.Reg(false, G, r2);
      ops.Reg(false, G, r3);
      break;
    case A2:
      ops.Reg(true, G, r1);
      ops.Reg(false, G, r2);
      // The field stores the count less one, so raw 0 to 3 mean 1 to 4.
      ops.Imm(Bits(s, 27, 2) + 1);
      ops.Reg(false, G, r3);
      break;
    case A4:
      ops.Reg(true, G, r1);
      // Joins three pieces into 14 bits: bit 36 goes to bit 13, bits 27-32 to 7-12 and bits 13-19
      // to 0-6. All ones give 0x3FFF, which extends to -1.
      ops.Imm(SignExtend(Bits(s, 36, 1) << 13 | Bits(s, 27, 6) << 7 | Bits(s, 13, 7), 14));
      ops.Reg(false, G, r3);
      break;
    case A5:
      ops.Reg(true, G, r1);
      ops.Imm(SignExtend(Bits(s, 36, 1) << 21 | Bits(s, 22, 5) << 16 | Bits(s, 27, 9) << 7 | Bits(s, 13, 7), 22));
      // Just two bits are left for the register, so this layout reaches registers 0 to 3.
      ops.Reg(false, G, Bits(s, 20, 2));
      break;
    case A6:
    case A8:
      ops.Reg(true, P, Bits(s, 6, 6));
      ops.Reg(true, P, Bits(s, 27, 6));
      if (row.format == A6)
        ops.Reg(false, G, r2);
      else
        ops.Imm(SignExtend(Bits(s, 36, 1) << 7 | Bits(s, 13, 7), 8));
      ops.Reg(false, G, r3);
      break;
    case M1:
    case M3:
    case M6:
      ops.Reg(true, row.format == M6 ? Fr : G, r1);
      ops.Mem(false, r3);
      out.flags |= kInstFirstDestination;
      if (row.format == M3) {
        ops.Imm(SignExtend(Bits(s, 36, 1) << 8 | Bits(s, 27, 1) << 7 | Bits(s, 13, 7), 9));
        out.flags |= kInstBaseUpdate;
      }
      break;
    case M4:
    case M5:
    case M9:
      ops.Mem(true, r3);
      ops.Reg(false, row.format == M9 ? Fr : G, r2);
      if (row.format == M5) {
        // The low seven bits sit at bit 6 here and not at 13 as in M3, because a store uses bits
        // 13-19 for its source register.
        ops.Imm(SignExtend(Bits(s, 36, 1) << 8 | Bits(s, 27, 1) << 7 | Bits(s, 6, 7), 9));
        out.flags |= kInstBaseUpdate;
      }
      break;
    case M34:
      ops.Reg(true, G, r1);
      ops.Imm(Bits(s, 13, 7));      // size of frame
      ops.Imm(Bits(s, 20, 7));      // size of locals
      ops.Imm(Bits(s, 27, 4) * 8);  // size of rotating part
      break;
    case NOP:
      if (row.unit == X)
        ops.Imm(static_cast<std::int64_t>(long_imm << 21 | std::uint64_t{Bits(s, 36, 1)} << 20 | Bits(s, 6, 20)));
      else
        ops.Imm(Bits(s, 36, 1) << 20 | Bits(s, 6, 20));
      break;
    case I21:
      ops.Reg(true, Br, Bits(s, 6, 3));
      ops.Reg(false, G, r2);
      // The field counts bundles of 16 bytes, so a raw value of -2 becomes -32.
      ops.Imm(SignExtend(Bits(s, 24, 9), 9) * 16);  // tag, relative to the bundle
      out.hints = Bits(s, 20, 2) | Bits(s, 23, 1) << 4;
      break;
    case I22:
      ops.Reg(true, G, r1);
      ops.Reg(false, Br, Bits(s, 13, 3));
      break;
    case F1:
      // The sources are stored as r3, bits 27-33, then r2, which is not their order in the word.
      // The test prints them in this order and compares with objdump.
      ops.Reg(true, Fr, r1);
      ops.Reg(false, Fr, r3);
      ops.Reg(false, Fr, Bits(s, 27, 7));
      ops.Reg(false, Fr, r2);
      out.hints = Bits(s, 34, 2);
      break;
    case B1:
    case B3:
      if (row.format == B3) ops.Reg(true, Br, Bits(s, 6, 3));
      // The 21-bit field counts bundles as well; multiplying by 16 gives the byte distance from
      // the bundle's own address.
      ops.Target(SignExtend(Bits(s, 36, 1) << 20 | Bits(s, 13, 20), 21) * 16);
      out.hints = Bits(s, 33, 2) | Bits(s, 12, 1) << 2 | Bits(s, 35, 1) << 3;
      out.flags |= kInstBranch | (row.format == B3 ? kInstFrameBranch : 0);
      break;
    case B4:
      ops.Reg(false, Br, Bits(s, 13, 3));
      out.hints = Bits(s, 33, 2) | Bits(s, 12, 1) << 2 | Bits(s, 35, 1) << 3;
      out.flags |= kInstBranch | kInstFrameBranch;
      break;
    case X2: {
      ops.Reg(true, G, r1);
      // The pieces fill all 64 bits: 63 from bit 36, 22-62 from slot 1, 21 from bit 21, 16-20 from
      // bits 22-26, 7-15 from bits 27-35 and 0-6 from bits 13-19.
      const std::uint64_t imm = std::uint64_t{Bits(s, 36, 1)} << 63 | long_imm << 22 |
                                std::uint64_t{Bits(s, 21, 1)} << 21 | std::uint64_t{Bits(s, 22, 5)} << 16 |
                                std::uint64_t{Bits(s, 27, 9)} << 7 | Bits(s, 13, 7);
      ops.Imm(static_cast<std::int64_t>(imm));
      break;
    }
  }
}

// Fills `out` for the instruction that starts at `slot`; answers its error word.
std::int32_t DecodeSlot(const std::uint8_t* bytes, unsigned slot, KqDecodedInst& out) {
  // Clearing comes first because the operand counts must start at 0 and a refused slot must leave
  // no old data in the record.
  std::memset(&out, 0, sizeof out);
  const unsigned tmpl = bytes[0] & 0x1F;
  const Template& t = kTemplates[tmpl];
  out.template_number = tmpl >> 1;  // the template's kind, whatever its stops
  out.slot = slot;
  // Set ahead of the early returns, so each failure leaves the id as unknown.
  out.id = kRundexNoId;
  if (t.units[0] == 0) return kRundexReservedTemplate;
  const bool is_long = t.units[1] == 'L' && slot == 1;
  if (t.units[1] == 'L' && slot == 2) return kRundexBadArgument;  // inside the long instruction
  const char unit = is_long ? 'X' : t.units[slot];
  // A long instruction keeps its opcode and register fields in slot 2 and most of its immediate in
  // slot 1, so the word to match comes from slot 2.
  const std::uint64_t s = Slot(bytes, is_long ? 2 : slot);
  const unsigned last = is_long ? 2 : slot;
  out.span = is_long ? 2 : 1;
  out.encoding_low = static_cast<std::uint32_t>(s);
  // Stops are tested after the last slot occupied. Template 5 has stops 4, so its long
  // instruction, with `last` 2, gets the stop, last-in-bundle and long bits.
  out.placement =
      ((t.stops >> last) & 1 ? kPlaceStop : 0) | (last == 2 ? kPlaceLastInBundle : 0) | (is_long ? kPlaceLong : 0);
  const Row* row = Find(s, unit);
  // An unknown instruction still reports its span, placement and encoding, but has no operands and
  // no slot kind.
  if (row == nullptr) return kRundexUnknownInstruction;
  out.id = row->id;
  out.slot_kind = SlotKind(row->unit);
  out.qp = Bits(s, 0, 6);
  out.predicated = out.qp != 0;
  Decode(*row, s, is_long ? Slot(bytes, 1) : 0, out);
  return kRundexOk;
}

// `infos` follows the order of kRows, and `by_id` turns an id into a position there, or -1. The
// constructor indexes `by_id` directly, so table ids must be below 2011.
struct StaticIndex {
  std::array<KqStaticInfo, std::size(kRows)> infos{};
  std::array<std::int16_t, 2011> by_id{};
  StaticIndex() {
    by_id.fill(-1);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      const Row& row = kRows[i];
      KqStaticInfo& info = infos[i];
      info.id = row.id;
      info.call_kind = row.call_kind;
      info.slot_kind = SlotKind(row.unit);
      std::strncpy(info.mnemonic, row.mnemonic, sizeof info.mnemonic - 1);
      // Copying ends at the first 0 and pads the rest with 0. A list of eight codes fills the
      // field with no 0 after it, so a reader must also stop at eight.
      std::strncpy(reinterpret_cast<char*>(info.implicit_destinations), row.dests, kKqImplicitCodes);
      std::strncpy(reinterpret_cast<char*>(info.implicit_sources), row.srcs, kKqImplicitCodes);
      info.attributes = row.attributes;
      if (by_id[row.id] < 0) by_id[row.id] = static_cast<std::int16_t>(i);
    }
  }
};

const StaticIndex& Statics() {
  // Built once, even when threads race to the first call. It lives until the program ends, so the
  // addresses handed out stay valid after the handle is closed.
  static const StaticIndex index;
  return index;
}

}  // namespace

extern "C" {

// Hands out the lowest free index, or -1 when all 16 are open.
std::int32_t kq_decoder_open() {
  std::lock_guard lock(g_handles_lock);
  for (std::uint32_t i = 0; i < kRundexMaxHandles; ++i) {
    if (!g_handles[i].open) {
      g_handles[i] = HandleState{true, 0, 0};
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

std::int32_t kq_decoder_close(std::int32_t handle) {
  std::lock_guard lock(g_handles_lock);
  if (handle < 0 || static_cast<std::uint32_t>(handle) >= kRundexMaxHandles || !g_handles[handle].open)
    return kRundexBadHandle;
  g_handles[handle] = HandleState{};
  return kRundexOk;
}

std::int32_t kq_decoder_setenv(std::int32_t handle, std::int32_t cpu, std::int32_t mode) {
  std::lock_guard lock(g_handles_lock);
  if (handle < 0 || static_cast<std::uint32_t>(handle) >= kRundexMaxHandles || !g_handles[handle].open)
    return kRundexBadHandle;
  g_handles[handle].cpu = cpu;
  g_handles[handle].mode = mode;
  return kRundexOk;
}

std::int32_t kq_decoder_decode_bundle(std::int32_t handle, const std::uint8_t* bytes, std::uint32_t size,
                                      KqBundle* out) {
  if (!ValidHandle(handle)) return kRundexBadHandle;
  if (bytes == nullptr || out == nullptr || size != 16) return kRundexBadArgument;
  std::memset(out, 0, sizeof *out);
  const unsigned tmpl = bytes[0] & 0x1F;
  const Template& t = kTemplates[tmpl];
  out->template_number = tmpl;
  if (t.units[0] == 0) return kRundexReservedTemplate;
  out->stop_mask = t.stops;
  const unsigned count = t.units[1] == 'L' ? 2 : 3;
  out->count = count;
  // A slot that fails puts its status in error[i], and the call still answers kRundexOk, so
  // callers must check each error word.
  for (unsigned i = 0; i < count; ++i) out->error[i] = static_cast<std::uint32_t>(DecodeSlot(bytes, i, out->inst[i]));
  return kRundexOk;
}

std::int32_t kq_decoder_decode(std::int32_t handle, const std::uint8_t* bytes, std::uint32_t size,
                               std::uint32_t address_low, std::uint32_t /*address_high*/, KqDecodedInst* out) {
  if (!ValidHandle(handle)) return kRundexBadHandle;
  // Bundles lie on 16-byte boundaries, so the low four address bits carry the slot: 0x1002 means
  // slot 2, and 3 or more is refused.
  if (bytes == nullptr || out == nullptr || size != 16 || (address_low & 0xF) > 2) return kRundexBadArgument;
  return DecodeSlot(bytes, address_low & 0xF, *out);
}

std::int32_t kq_decoder_inst_static_info(std::int32_t handle, std::uint32_t id, std::uintptr_t out[3]) {
  if (!ValidHandle(handle)) return kRundexBadHandle;
  if (out == nullptr) return kRundexBadArgument;
  const StaticIndex& index = Statics();
  // The id is echoed and the other two words cleared before the lookup, so an unknown id leaves a
  // null address.
  out[0] = id;
  out[1] = 0;
  out[2] = 0;
  if (id >= index.by_id.size() || index.by_id[id] < 0) return kRundexUnknownId;
  out[1] = reinterpret_cast<std::uintptr_t>(&index.infos[static_cast<std::size_t>(index.by_id[id])]);
  out[2] = sizeof(KqStaticInfo);
  return kRundexOk;
}

}  // extern "C"
