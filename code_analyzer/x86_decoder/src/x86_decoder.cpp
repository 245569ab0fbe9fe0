// The decoder: handle slots and the decode of one instruction.
//
// A decode walks the generated tables (x86_tables.h) one step per opcode byte,
// reads the operands the descriptor names and runs the final checks in their
// fixed order. Every read goes through State::read, which never touches a byte
// at or past the caller's count or past the 15-byte limit; a failed read yields
// 0 and records its status, and decoding runs on so the record holds what could
// be decoded (the first error wins). The working state is a local State, so
// concurrent decodes do not interfere. Compiled twice: the full decoder and,
// with X86_DECODER_REDUCED, the reduced one that leaves out the fields listed
// under kFull.
#include <cstring>
#include <new>

#include "x86_decoder/x86_decoder.h"
#include "x86_tables.h"

using namespace x86tables;

namespace {

#if defined(X86_DECODER_REDUCED)
// In this build the guarded assignments are skipped, so the fields they would set keep the zero
// that decode's memset gave them.
constexpr bool kFull = false;
#else
constexpr bool kFull = true;
#endif

constexpr uint32_t kMaxLength = 15;

// The handle given to callers is simply the index of a slot. The slot owns inst_data: the array is
// allocated on the first x86_decoder_set_inst_data and freed by x86_decoder_close.
struct Slot {
  uint32_t in_use;
  int32_t cpu;
  int32_t mode;
  uint32_t* inst_data;  // 1011 entries once set
};

// Static storage starts zeroed, so every slot is free before the first open. There is no lock: a
// slot must not be closed or reconfigured while another thread decodes with its handle.
Slot g_slots[X86_DECODER_SLOTS];

bool valid_handle(int handle) { return handle >= 0 && handle < X86_DECODER_SLOTS && g_slots[handle].in_use != 0; }

// The values double as indexes into a KIND_PREFIX block of the tables, so they must keep the order
// in which the tables store those entries.
enum MandatoryPrefix : uint32_t { MP_NONE = 0, MP_F3 = 1, MP_66 = 2, MP_F2 = 3 };

struct State {
  const uint8_t* bytes;
  uint32_t length;
  x86_decode_record* r;
  uint32_t pos = 0;
  int status = 0;
  bool length_frozen = false;  // after status 5, failed reads no longer move the length
  int cpu = 9;
  int mode = 5;
  uint32_t default_size = 32;
  uint32_t mandatory = MP_NONE;
  uint8_t first_opcode = 0;
  uint8_t last_opcode = 0;    // holds the register of the +r forms
  uint32_t further_byte = 0;  // the byte that indexed a further table
  bool has_further = false;
  bool two_byte = false;
  bool modrm_consumed = false;

  // Keeps only the first error. Callers can therefore report a follow-up failure without checking
  // whether a more telling one is already recorded.
  void fail(int s) {
    if (status != 0) return;
    status = s;
    if (s == X86_BAD_OPERAND) length_frozen = true;
  }

  // Reads n (1, 2 or 4) bytes little-endian; 0 when they are not there.
  uint32_t read(uint32_t n) {
    // The position advances even when the read fails, so it tells how many bytes the instruction
    // would need. With length 3 and pos 2, a 4-byte read moves pos to 6 and records
    // X86_NEED_BYTES.
    pos += n;
    if (pos > kMaxLength || pos > length) {
      fail(pos > kMaxLength ? X86_TOO_LONG : X86_NEED_BYTES);
      if (!length_frozen) r->length = static_cast<uint8_t>(pos);
      return 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(bytes[pos - n + i]) << (8 * i);
    return v;
  }

  // The byte at the current position without consuming it (0 when absent).
  uint8_t peek() const { return (pos < length && pos < kMaxLength) ? bytes[pos] : 0; }

  // Selects between the two entries stored for each index: 1 for a 4-byte operand size, 0 for a
  // 2-byte one. Lookups therefore depend on the prefixes having been read first.
  uint32_t column() const { return r->operand_size == 4 ? 1 : 0; }
};

const TableEntry& entry_at(uint32_t table, uint32_t index, uint32_t column) {
  // Entries lie in pairs, one per operand size. Opcode 0x90 in the first table with a 4-byte
  // operand size is entry 0x90 * 2 + 1 = 289.
  return kEntries[table + index * 2 + column];
}

// Resolves mandatory-prefix and mod-split entries below the first level.
TableEntry resolve(State& s, TableEntry e) {
  for (int depth = 0; depth < 3; ++depth) {
    if (e.kind == KIND_PREFIX) {
      // The prefixed SIMD forms exist on the models that have them (7 and up).
      bool prefixed = s.cpu >= 7 && s.cpu <= 10;
      // On other models the plain entry is taken and the prefix keeps its ordinary meaning as a
      // repeat or operand-size prefix.
      uint32_t which = prefixed ? s.mandatory : MP_NONE;
      // This lookup must come before the operand size is restored below: a 66 entry is read from
      // the column that the prefix switched to, while a following mod split uses the default
      // column.
      e = entry_at(e.value, which, s.column());
      // The prefix has become part of the opcode, so it is taken out of the repeat fields and the
      // prefix count and is not reported a second time.
      if (which == MP_F3 || which == MP_F2) {
        s.r->repeat_prefix = 0;
        s.r->repeat_count = 0;
        s.r->prefix_count--;
      } else if (which == MP_66) {
        // A zero count also keeps the final checks in decode from swapping the implicit size on
        // account of this prefix.
        s.r->operand_size_count = 0;
        s.r->prefix_count--;
        s.r->operand_size = s.default_size / 8;
      }
      if (e.kind != KIND_DESC && e.kind != KIND_MOD) return TableEntry{KIND_NONE, 0};
    } else if (e.kind == KIND_MOD) {
      // Reads the ModRM byte and steps back, so that a missing byte is recorded as an error but
      // decode_rm can still consume it. Mod 3 (register form) takes index 0, the memory forms
      // index 1.
      uint8_t m = static_cast<uint8_t>(s.read(1));
      s.pos--;
      e = entry_at(e.value, (m >> 6) == 3 ? 0 : 1, s.column());
      return e.kind == KIND_DESC ? e : TableEntry{KIND_NONE, 0};
    } else {
      return e;
    }
  }
  return TableEntry{KIND_NONE, 0};
}

// Walks the tables from the first opcode byte to a descriptor id (0 if none).
uint32_t lookup(State& s) {
  x86_decode_record* r = s.r;
  s.last_opcode = s.first_opcode;
  const TableEntry e = entry_at(0, s.first_opcode, s.column());
  // Tells which bytes picked the descriptor: 1 for the opcode byte alone, 2 when a ModRM byte
  // extends it, 3 for a further opcode byte, 4 for a further byte extended by ModRM.
  r->opcode_kind = 1;
  switch (e.kind) {
    case KIND_DESC: return e.value;
    case KIND_GROUP: {
      uint8_t m = static_cast<uint8_t>(s.read(1));
      // The reg field (bits 3 to 5) of the ModRM byte selects the group member: 0xE8 gives (0xE8
      // >> 3) & 7 = 5.
      TableEntry g = entry_at(e.value, (m >> 3) & 7, s.column());
      s.pos--;
      r->opcode_kind = 2;
      // State 2 means the ModRM byte was looked at but not consumed. Either decode_rm reads it
      // with the operand, or decode consumes it when no operand does.
      r->modrm_state = 2;
      if (g.kind != KIND_DESC) break;
      return g.value;
    }
    case KIND_PREFIX: {  // only 90: pause with F3 on the models that have it
      bool prefixed = (s.cpu == 9 || s.cpu == 10) && (s.mandatory == MP_NONE || s.mandatory == MP_F3);
      // A 66 or F2 prefix falls back to the plain entry here and keeps its ordinary effect.
      uint32_t which = prefixed ? s.mandatory : MP_NONE;
      TableEntry d = entry_at(e.value, which, s.column());
      if (which == MP_F3) {
        r->repeat_prefix = 0;
        r->repeat_count = 0;
        r->prefix_count--;
      }
      if (d.kind != KIND_DESC) break;
      return d.value;
    }
    case KIND_TABLE: {
      s.has_further = true;
      s.two_byte = s.first_opcode == 0x0F;
      uint8_t b = static_cast<uint8_t>(s.read(1));
      s.further_byte = b;
      s.last_opcode = b;
      TableEntry f = entry_at(e.value, b, s.column());
      switch (f.kind) {
        case KIND_DESC: r->opcode_kind = 3; return f.value;
        // The byte just read is really the ModRM byte of a memory form, so it is given back for
        // decode_rm to read. The entry already holds the descriptor id.
        case KIND_FP_MEMORY:
          s.pos--;
          r->opcode_kind = 2;
          r->modrm_state = 2;
          return f.value;
        case KIND_GROUP: {
          uint8_t m = static_cast<uint8_t>(s.read(1));
          s.pos--;
          r->opcode_kind = 4;
          r->modrm_state = 2;
          TableEntry g = resolve(s, entry_at(f.value, (m >> 3) & 7, s.column()));
          if (g.kind != KIND_DESC) break;
          return g.value;
        }
        case KIND_PREFIX:
        case KIND_MOD: {
          r->opcode_kind = 3;
          TableEntry g = resolve(s, f);
          if (g.kind != KIND_DESC) break;
          return g.value;
        }
        default: break;
      }
      break;
    }
    default: break;
  }
  // Every path that found no descriptor ends here. If a read failed on the way, that earlier
  // status stays.
  s.fail(X86_NO_ENTRY);
  return 0;
}

// Indexed by the register file of an operand, in step with kFileClass below; entry 0 is a
// placeholder. Ids within a file are consecutive, so file 3 with number 5 is X86_REG_EAX + 5.
constexpr uint32_t kFileFirstId[] = {0,          X86_REG_AL,  X86_REG_AX, X86_REG_EAX, X86_REG_MM0, X86_REG_XMM0,
                                     X86_REG_ES, X86_REG_CR0, X86_REG_DR0};
constexpr uint32_t kFileClass[] = {X86_CLASS_NONE,    X86_CLASS_GENERAL, X86_CLASS_GENERAL,
                                   X86_CLASS_GENERAL, X86_CLASS_MM,      X86_CLASS_XMM,
                                   X86_CLASS_SEGMENT, X86_CLASS_CONTROL, X86_CLASS_DEBUG};

// Register number n of a file into an operand; segment registers 6 and 7 and
// control registers 1, 5, 6 and 7 do not exist.
void set_register(State& s, x86_operand& op, uint32_t file, uint32_t n) {
  op.kind = X86_OPERAND_REGISTER;
  op.reg_present = 1;
  bool exists = !(file == FILE_SREG && n > 5) && !(file == FILE_CR && (n == 1 || n >= 5));
  if (!exists) s.fail(X86_BAD_OPERAND);
  // A register that does not exist gets id 0, while the full build still records the encoded
  // number.
  op.reg_id = exists ? kFileFirstId[file] + n : 0;
  if (kFull) {
    op.reg_class = kFileClass[file];
    op.reg_number = n;
  }
}

// Subtracting the result from an id gives the register's number in its file: X86_REG_BX minus
// X86_REG_AX is 3. An id outside the listed ranges returns itself and so gets number 0.
uint32_t first_id_of(uint32_t id) {
  if (id >= X86_REG_EAX && id <= X86_REG_EDI) return X86_REG_EAX;
  if (id >= X86_REG_ES && id <= X86_REG_GS) return X86_REG_ES;
  if (id >= X86_REG_AX && id <= X86_REG_DI) return X86_REG_AX;
  if (id >= X86_REG_AL && id <= X86_REG_BH) return X86_REG_AL;
  if (id >= X86_REG_ST0 && id <= X86_REG_ST7) return X86_REG_ST0;
  return id;
}

// Converts a width in bits to bytes, 32 to 4, except for three widths that are returned undivided.
uint32_t mem_bytes(uint32_t bits) {
  switch (bits) {
    case 94:
    case 108:
    case 512: return bits;
    default: return bits / 8;
  }
}

// Widths other than 8 and 16 pass through unchanged. With 8 bits, 0xFE becomes -2.
int32_t sign_extend(uint32_t v, uint32_t bits) {
  if (bits == 8) return static_cast<int8_t>(v);
  if (bits == 16) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}

void set_segment(State& s, x86_operand& op, uint32_t default_id) {
  if (!kFull) return;
  // An override prefix wins over the default that the base register implies.
  uint32_t id = s.r->segment_override ? s.r->segment_override : default_id;
  op.seg_present = 1;
  op.seg_class = X86_CLASS_SEGMENT;
  op.seg_id = id;
  op.seg_number = id - X86_REG_ES;
}

void set_base(x86_operand& op, uint32_t id) {
  if (!kFull) return;
  op.base_present = 1;
  op.base_class = X86_CLASS_GENERAL;
  op.base_id = id;
  op.base_number = id - first_id_of(id);
}

// The scale is the factor itself (1, 2, 4 or 8), not the two-bit exponent from the SIB byte.
void set_index(x86_operand& op, uint32_t id, uint32_t scale) {
  if (!kFull) return;
  op.index_present = 1;
  op.index_class = X86_CLASS_GENERAL;
  op.index_id = id;
  op.index_number = id - first_id_of(id);
  op.scale = scale;
}

// Must run after the ModRM and SIB bytes are consumed, because the displacement follows them in
// the instruction. A byte 0xFC gives -4, stored in disp_lo as 0xFFFFFFFC.
void read_displacement(State& s, x86_operand& op, uint32_t bits) {
  if (bits == 0) return;
  int32_t d = sign_extend(s.read(bits / 8), bits);
  op.disp = d;
  op.disp_value = d;
  if (kFull) {
    op.disp_size = bits;
    op.disp_lo = static_cast<uint32_t>(d);
  }
}

// Memory form of a ModRM byte: 16- or 32-bit addressing, with SIB.
void decode_memory(State& s, x86_operand& op, uint8_t modrm, uint32_t bits) {
  uint32_t mod = modrm >> 6, rm = modrm & 7;
  op.kind = X86_OPERAND_MEMORY;
  if (kFull) op.mem_size = mem_bytes(bits);
  if (s.r->address_size == 16) {
    // bx+si, bx+di, bp+si, bp+di, si, di, bp (disp16 alone with mod 0), bx
    static constexpr uint32_t kBase[8] = {X86_REG_BX, X86_REG_BX, X86_REG_BP, X86_REG_BP, 0, 0, X86_REG_BP, X86_REG_BX};
    static constexpr uint32_t kIndex[8] = {X86_REG_SI, X86_REG_DI, X86_REG_SI, X86_REG_DI,
                                           X86_REG_SI, X86_REG_DI, 0,          0};
    uint32_t base = kBase[rm], index = kIndex[rm];
    // With si or di alone, the register is reported as the base and no index is set.
    if (rm == 4 || rm == 5) {
      base = index;
      index = 0;
    }
    // Has to come before the segment is chosen; a lone 16-bit displacement would otherwise get the
    // ss default of bp.
    if (mod == 0 && rm == 6) base = 0;
    set_segment(s, op, base == X86_REG_BP ? X86_REG_SS : X86_REG_DS);
    if (base) set_base(op, base);
    if (index) set_index(op, index, 1);
    read_displacement(s, op, mod == 1 ? 8 : (mod == 2 || (mod == 0 && rm == 6)) ? 16 : 0);
    return;
  }
  uint32_t disp_bits = mod == 1 ? 8 : mod == 2 ? 32 : 0;
  if (rm == 4) {
    uint8_t sib = static_cast<uint8_t>(s.read(1));
    s.r->sib = sib;
    uint32_t scale = sib >> 6, index = (sib >> 3) & 7, base = sib & 7;
    // Base 5 means ebp only when mod is not 0. With mod 0, SIB byte 0x8D splits into scale 2,
    // index 1, base 5: ecx * 4 plus a 32-bit displacement, without a base.
    bool no_base = base == 5 && mod == 0;
    if (no_base) disp_bits = 32;
    uint32_t base_id = no_base ? 0 : X86_REG_EAX + base;
    set_segment(s, op, (base_id == X86_REG_ESP || base_id == X86_REG_EBP) ? X86_REG_SS : X86_REG_DS);
    if (base_id) set_base(op, base_id);
    // Index 4 encodes "no index", which is why esp cannot be one.
    if (index != 4) set_index(op, X86_REG_EAX + index, 1u << scale);
  } else if (mod == 0 && rm == 5) {
    // In 32-bit addressing, mod 0 with rm 5 is a displacement alone, not ebp.
    set_segment(s, op, X86_REG_DS);
    disp_bits = 32;
  } else {
    uint32_t base_id = X86_REG_EAX + rm;
    set_segment(s, op, base_id == X86_REG_EBP ? X86_REG_SS : X86_REG_DS);
    set_base(op, base_id);
  }
  read_displacement(s, op, disp_bits);
}

void decode_rm(State& s, x86_operand& op, const OperandDesc& desc) {
  x86_decode_record* r = s.r;
  uint8_t m = static_cast<uint8_t>(s.read(1));
  // From here on OT_REG operands take the byte from the record, since the current position has
  // moved past it.
  s.modrm_consumed = true;
  uint32_t state = r->modrm_state;
  if (state == 0) r->modrm_state = 1;
  // The byte is stored when no earlier operand has claimed these fields (state 0) or when a group
  // lookup only looked at it (state 2).
  if (state == 0 || state == 2) {
    r->modrm = m;
    r->first_operand_size = desc.bits;
  }
  bool is_register = (m >> 6) == 3;
  switch (desc.form) {
    case RM_ALWAYS_REGISTER: set_register(s, op, desc.file, m & 7); return;
    case RM_REGISTER:
      // The error is recorded but the register is still filled in, so the record shows what the rm
      // field named.
      if (!is_register) s.fail(X86_BAD_OPERAND);
      set_register(s, op, desc.file, m & 7);
      return;
    case RM_MEMORY:
      if (is_register) {
        s.fail(X86_BAD_OPERAND);
        op.kind = X86_OPERAND_REGISTER;
        op.reg_present = 1;
        return;
      }
      break;
    default:
      if (is_register) {
        set_register(s, op, desc.file, m & 7);
        return;
      }
      break;
  }
  decode_memory(s, op, m, desc.bits);
}

void set_value(x86_operand& op, int32_t v, uint32_t bits, bool wide_words) {
  op.value = v;
  if (kFull) {
    op.value_size = bits;
    // The two words form a sign-extended 64-bit value: -2 gives 0xFFFFFFFE and 0xFFFFFFFF.
    // Relative operands leave them at zero.
    if (wide_words) {
      op.value_lo = static_cast<uint32_t>(v);
      op.value_hi = v < 0 ? 0xFFFFFFFFu : 0;
    }
  }
}

// Each call takes its bytes at the current position, so operands must be decoded in descriptor
// order, which has to match their order in the instruction.
void decode_operand(State& s, const Descriptor& d, x86_operand& op, const OperandDesc& desc) {
  x86_decode_record* r = s.r;
  switch (desc.type) {
    case OT_FIXED:
      op.kind = X86_OPERAND_REGISTER;
      op.reg_present = 1;
      op.reg_id = desc.reg;
      if (kFull) {
        op.reg_class = desc.file;
        op.reg_number = desc.reg - first_id_of(desc.reg);
      }
      break;
    case OT_REG: {
      // A register operand may be listed before or after the rm operand that shares its ModRM
      // byte. If that byte is not consumed yet, it is only peeked at, so decode_rm still finds it.
      uint32_t n = ((s.modrm_consumed ? r->modrm : s.peek()) >> 3) & 7;
      set_register(s, op, desc.file, n);
      // cs cannot be loaded by mov.
      if (desc.file == FILE_SREG && s.first_opcode == 0x8E && n == 1) s.fail(X86_BAD_OPERAND);
      break;
    }
    case OT_OPREG: {
      uint8_t opcode = s.last_opcode;
      set_register(s, op, desc.file, opcode & 7);
      // There is no ModRM byte in these forms; the opcode byte whose low three bits name the
      // register takes its place in the record. State 3 marks a byte after 0F, state 4 a one-byte
      // opcode.
      r->modrm = opcode;
      r->modrm_state = s.two_byte ? 3 : 4;
      r->first_operand_size = desc.bits;
      break;
    }
    case OT_STI:
      op.kind = X86_OPERAND_REGISTER;
      op.reg_present = 1;
      // The low three bits of the further opcode byte are the stack register: 0xC1 names st1.
      op.reg_id = X86_REG_ST0 + (s.further_byte & 7);
      if (kFull) {
        op.reg_class = X86_CLASS_FPU;
        op.reg_number = s.further_byte & 7;
      }
      r->modrm = static_cast<uint8_t>(s.further_byte);
      r->modrm_state = 3;
      r->first_operand_size = 80;
      break;
    case OT_RM: decode_rm(s, op, desc); break;
    case OT_MOFFS:
      op.kind = X86_OPERAND_MEMORY;
      set_segment(s, op, X86_REG_DS);
      if (kFull) op.mem_size = desc.bits / 8;
      // The address size, not the operand size, sets the width: a 67 prefix in 32-bit code shrinks
      // the field from 4 to 2 bytes.
      read_displacement(s, op, r->address_size);
      break;
    case OT_IMM: {
      uint32_t raw = s.read(desc.bits / 8);
      op.kind = X86_OPERAND_IMMEDIATE;
      bool is_unsigned = (d.flags & kFlagUnsignedImmediate) != 0;
      op.imm_present = is_unsigned ? 0 : 1;
      // A byte 0xFF becomes 255 when the descriptor marks the immediate unsigned and -1 otherwise.
      set_value(op, is_unsigned ? static_cast<int32_t>(raw) : sign_extend(raw, desc.bits), desc.bits, true);
      break;
    }
    case OT_REL: {
      int32_t v = sign_extend(s.read(desc.bits / 8), desc.bits);
      op.kind = X86_OPERAND_RELATIVE;
      set_value(op, v, desc.bits, false);
      // This is the signed distance only. The decoder is not given the instruction's address, so
      // the caller has to work out the target.
      op.branch_disp = v;
      break;
    }
    case OT_FAR:
      op.kind = X86_OPERAND_FAR;
      // The offset comes first in the instruction and the two selector bytes after it, so these
      // reads cannot be swapped.
      op.far_offset = s.read(desc.bits / 8);
      op.far_selector = s.read(2);
      if (kFull) op.value_size = desc.bits;
      break;
    case OT_PORT:
      op.kind = X86_OPERAND_PORT;
      op.port = s.read(1);
      break;
    case OT_CONST:
      op.kind = X86_OPERAND_CONSTANT;
      op.imm_present = 1;
      // The value comes from the descriptor and no byte is read.
      set_value(op, desc.reg, 8, true);
      break;
    default: break;
  }
}

// One matching bit is enough. The words must come from the descriptor, since the flags in the
// record are masked; a model without a case here is accepted.
bool cpu_accepts(int cpu, uint32_t f, uint32_t f2) {
  auto bit = [](uint32_t w, int n) { return (w >> n) & 1u; };
  switch (cpu) {
    case 2: return bit(f, 2);
    case 3: return bit(f, 2) || bit(f, 3);
    case 4: return bit(f, 30) || bit(f, 2);
    case 5: return bit(f, 31) || bit(f, 2) || bit(f, 3);
    case 6: return bit(f2, 17) || bit(f, 2) || bit(f, 3);
    case 7: return bit(f2, 2) || bit(f2, 3) || bit(f, 31) || bit(f, 2) || bit(f, 3);
    case 8: return bit(f, 2) || bit(f, 3) || bit(f, 4) || bit(f, 31);
    case 9:
    case 10: return bit(f2, 5) || bit(f2, 6);
    default: return true;
  }
}

// Maps a position in the descriptor's operand list to a record field. For shapes 1 and 4 the list
// starts at operand1, otherwise at operand3. decode dereferences the result, so descriptors of
// shapes 1 and 4 may list at most two operands.
x86_operand* slot_operand(x86_decode_record* r, uint32_t shape, int slot) {
  bool sources_only = shape == 1 || shape == 4;
  if (sources_only) return slot == 0 ? &r->operand1 : slot == 1 ? &r->operand2 : nullptr;
  return slot == 0 ? &r->operand3 : slot == 1 ? &r->operand1 : &r->operand2;
}

int decode(int handle, const uint8_t* bytes, uint32_t length, x86_decode_record* record) {
  if (!valid_handle(handle)) return X86_BAD_HANDLE;
  if (record == nullptr) return X86_NO_RECORD;
  if (bytes == nullptr) return X86_NEED_BYTES;
  State s{bytes, length, record};
  s.cpu = g_slots[handle].cpu;
  s.mode = g_slots[handle].mode;
  // Modes 5 to 7 default to 32-bit operands and addresses, modes 2 to 4 to 16-bit ones.
  s.default_size = s.mode > 4 ? 32 : 16;
  std::memset(record, 0, sizeof *record);
  x86_decode_record* r = record;
  r->operand_size = s.default_size / 8;
  r->address_size = s.default_size;

  // Prefixes.
  for (;;) {
    // Prefixes may come in any order and may repeat. A failed read returns 0, which is no prefix,
    // so the loop also ends when the bytes run out or the length limit is passed.
    uint8_t b = static_cast<uint8_t>(s.read(1));
    switch (b) {
      case 0x66:
        // Assigned rather than toggled, so repeating the prefix does not switch the size back.
        r->operand_size = s.default_size == 32 ? 2 : 4;
        if (s.mandatory == MP_NONE) s.mandatory = MP_66;
        r->operand_size_count++;
        continue;
      case 0x67:
        r->address_size = s.default_size == 32 ? 16 : 32;
        r->address_size_count++;
        continue;
      case 0xF0: r->lock_count++; continue;
      case 0xF2:
        // For picking an opcode, F3 outranks F2 and F2 outranks 66, whatever their order.
        // repeat_prefix instead keeps the first one seen: F2 F3 selects the F3 entry but reports
        // 2.
        if (s.mandatory != MP_F3) s.mandatory = MP_F2;
        if (r->repeat_prefix == 0) r->repeat_prefix = 2;
        r->repeat_count++;
        continue;
      case 0xF3:
        s.mandatory = MP_F3;
        if (r->repeat_prefix == 0) r->repeat_prefix = 1;
        r->repeat_count++;
        continue;
      case 0x26:
      case 0x2E:
      case 0x36:
      case 0x3E:
      case 0x64:
      case 0x65: {
        static constexpr uint32_t kSeg[] = {X86_REG_ES, X86_REG_CS, X86_REG_SS, X86_REG_DS};
        // The first four prefixes are 8 apart, so 0x26, 0x2E, 0x36 and 0x3E give indexes 0 to 3.
        // When several segment prefixes appear, the last one holds.
        r->segment_override = b < 0x64 ? kSeg[(b - 0x26) >> 3] : (b == 0x64 ? X86_REG_FS : X86_REG_GS);
        r->segment_count++;
        continue;
      }
      default: s.first_opcode = b; break;
    }
    break;
  }
  // Must be computed before lookup, which subtracts a prefix that turns out to be part of the
  // opcode.
  r->prefix_count = static_cast<uint8_t>(r->repeat_count + r->lock_count + r->segment_count + r->operand_size_count +
                                         r->address_size_count);
  uint32_t id = s.status ? 0 : lookup(s);
  if (s.status != 0) {
    // On this path the id stays 0 and no operands are filled in.
    r->length = static_cast<uint8_t>(s.pos);
    return s.status;
  }
  const Descriptor& d = kDescriptors[id];
  r->id = id;
  r->flags = d.flags & kRecordFlagMask;
  if (kFull) r->flags2 = d.flags2;
  r->implicit_size = d.implicit_bytes;
  // Uses the operand size as lookup left it: a 66 that was part of the opcode no longer selects
  // the 16-bit set.
  r->implicit_registers = r->operand_size == 2 ? d.implicit16 : d.implicit32;

  uint32_t shape = (d.flags & X86_F_SHAPE_MASK) >> X86_F_SHAPE_SHIFT;
  // Keeps the operands in descriptor order for the lock check below, independent of which record
  // fields they landed in.
  x86_operand* slots[3] = {};
  for (int i = 0; i < d.operand_count; ++i) {
    slots[i] = slot_operand(r, shape, i);
    decode_operand(s, d, *slots[i], d.operands[i]);
  }
  // Groups without an operand (the fences) still own their ModRM byte.
  if (r->modrm_state == 2 && !s.modrm_consumed) {
    r->modrm = static_cast<uint8_t>(s.read(1));
  }
  // The unsigned cast turns a negative immediate into a large number, so one comparison rejects
  // both ends.
  if (id == 835 && r->operand2.kind == X86_OPERAND_IMMEDIATE && static_cast<uint32_t>(r->operand2.value) > 7) {
    s.fail(X86_BAD_OPERAND);  // cmpss has predicates 0 to 7 only
  }
  // The operands are already placed by the descriptor's shape and do not move. Only the reported
  // shape changes, in the record's flags and in the local copy that the access rules below test.
  if ((d.flags & kFlagShape5WithMemory) &&
      (r->operand1.kind == X86_OPERAND_MEMORY || r->operand3.kind == X86_OPERAND_MEMORY)) {
    shape = 5;
    r->flags = (r->flags & ~X86_F_SHAPE_MASK) | (5u << X86_F_SHAPE_SHIFT);
  }

  // Final checks, in their order.
  r->length = static_cast<uint8_t>(s.pos);
  if (s.pos > kMaxLength) s.fail(X86_TOO_LONG);
  if (s.pos > length) s.fail(X86_NEED_BYTES);
  if (r->lock_count != 0) {
    const x86_operand* x = slots[0];
    const x86_operand* y = slots[1];
    // A lock prefix needs a memory operand in the first slot of an instruction that allows it. The
    // exchanges 0x86 and 0x87 also accept it with memory in the second slot.
    bool ok = ((d.flags & X86_F_LOCK) && x && x->kind == X86_OPERAND_MEMORY) ||
              ((s.first_opcode == 0x86 || s.first_opcode == 0x87) && y && y->kind == X86_OPERAND_MEMORY);
    if (!ok) s.fail(X86_BAD_LOCK);
  }
  if (!cpu_accepts(s.cpu, d.flags, d.flags2)) s.fail(X86_NO_ENTRY);
  if ((s.mode == 2 || s.mode == 6) && !(d.flags & X86_F_MODE_26)) s.fail(X86_NO_ENTRY);
  if (s.mode == 3 && !(d.flags & X86_F_MODE_3)) s.fail(X86_NO_ENTRY);
  if (kFull) {
    uint32_t& size = r->implicit_size;
    bool address_rule = (d.flags & (X86_F_STRING_SIZE | X86_F_STACK_SIZE)) != 0;
    if (!address_rule || (size != 2 && size != 4)) {
      // An odd number of operand-size prefixes swaps 2 and 4: 6 - 4 = 2 and 6 - 2 = 4. Other sizes
      // stay as they are.
      if ((r->operand_size_count & 1) && (size == 2 || size == 4)) size = 6 - size;
    } else if (r->operand_size_count != r->address_size_count) {
      size = r->address_size == 16 ? 4 : 2;
    }
    if ((d.flags & X86_F_CLASS_MASK) == X86_F_CLASS_FPU) {
      // Packs both opcode bytes into one number: D9 C1 gives 1 * 256 + 193 = 449.
      r->fp_opcode = (static_cast<uint32_t>(s.first_opcode) - 0xD8u) * 256u + (s.has_further ? s.further_byte : 0u);
    }
    if (shape == 3 || shape == 6 || shape == 8) r->operand3.access = 1;
    if (shape == 9) {
      r->operand3.access = 1;
      r->operand1.access = 2;
    }
    const uint32_t* data = g_slots[handle].inst_data;
    // Without any value set on this handle there is no array, and the record gets 0.
    r->caller_value = data ? data[id] : 0;
  }
  return s.status;
}

}  // namespace

// Hands out the lowest free slot with cpu 9 and mode 5. The -1 for a full table is not a status
// code, but every later call rejects it as a bad handle.
int x86_decoder_open() {
  for (int i = 0; i < X86_DECODER_SLOTS; ++i) {
    if (g_slots[i].in_use == 0) {
      g_slots[i] = Slot{1, 9, 5, nullptr};
      return i;
    }
  }
  return -1;
}

int x86_decoder_close(int handle) {
  if (!valid_handle(handle)) return X86_BAD_HANDLE;
  delete[] g_slots[handle].inst_data;
  // Clearing the slot makes the handle invalid at once and lets the next open reuse the same
  // number, so a caller must drop its copy of the handle.
  g_slots[handle] = Slot{};
  return X86_OK;
}

// For both settings 0 keeps the current value and 1 selects the default (cpu 9, mode 5). Both are
// checked before either is stored, so a rejected call changes nothing.
int x86_decoder_setenv(int handle, int cpu, int mode) {
  if (!valid_handle(handle)) return X86_BAD_HANDLE;
  if (!(cpu < 99)) return X86_BAD_CPU;
  if (mode < 0 || mode > 7) return X86_BAD_MODE;
  Slot& slot = g_slots[handle];
  if (cpu == 1)
    slot.cpu = 9;
  else if (cpu != 0)
    slot.cpu = cpu;
  if (mode == 1)
    slot.mode = 5;
  else if (mode != 0)
    slot.mode = mode;
  return X86_OK;
}

int x86_decoder_set_inst_data(int handle, int id, uint32_t value) {
  if (!valid_handle(handle)) return X86_BAD_HANDLE;
  if (id < static_cast<int>(X86_FIRST_ID) || id > static_cast<int>(X86_LAST_ID)) return X86_BAD_ID;
  Slot& slot = g_slots[handle];
  if (slot.inst_data == nullptr) {
    // The parentheses zero the array, so ids that were never set read as 0 in decode. It is
    // indexed by the id itself, without subtracting X86_FIRST_ID.
    slot.inst_data = new (std::nothrow) uint32_t[X86_ID_COUNT]();
    if (slot.inst_data == nullptr) return X86_NO_RECORD;
  }
  slot.inst_data[id] = value;
  return X86_OK;
}

int x86_decoder_decode(int handle, const uint8_t* bytes, uint32_t length, x86_decode_record* record) {
  if (!valid_handle(handle)) return X86_BAD_HANDLE;
  if (record == nullptr) return X86_NO_RECORD;
  if (bytes == nullptr) return X86_NEED_BYTES;
  // The decode clears the whole record first, as the direct entry does.
  return decode(handle, bytes, length, record);
}

int x86_decode_instruction(int handle, const uint8_t* bytes, uint32_t length, x86_decode_record* record) {
  return decode(handle, bytes, length, record);
}

#if defined(X86_DECODER_REDUCED)
int x86_decoder_decode_short(int handle, const uint8_t* bytes, uint32_t length, uint32_t* id,
                             uint32_t* instruction_length) {
  x86_decode_record record;
  int status = x86_decoder_decode(handle, bytes, length, &record);
  // The record is read only on success, because an early rejection such as a bad handle leaves it
  // unwritten. On failure both outputs become 0, and either pointer may be null.
  if (id) *id = status == X86_OK ? record.id : 0;
  if (instruction_length) *instruction_length = status == X86_OK ? record.length : 0;
  return status;
}
#endif

// The argument is an index into kImplicitUse, not a decoder handle; 0 stands for no entry. The
// result points into that table, so the caller must not free it.
const x86_implicit_register_use* x86_implicit_registers(uint32_t handle) {
  if (handle == 0 || handle >= kImplicitUseCount) return nullptr;
  return &kImplicitUse[handle];
}

uint32_t x86_instruction_traits(uint32_t id) { return id < X86_ID_COUNT ? kTraits[id] : 0; }

const char* x86_status_name(int status) {
  switch (status) {
    // clang-format off
#define X86_STATUS(name, value) case value: return #name;
#include "x86_decoder/x86_status.def"
    // clang-format on
    default: return nullptr;
  }
}

// The id is used as the position in the list, so the entries of the .def file must stand in id
// order without gaps. An unknown id gives an empty string, where x86_status_name gives null.
const char* x86_register_name(uint32_t id) {
  static constexpr const char* kNames[] = {
#define X86_REG(id, name, text) text,
#include "x86_decoder/x86_registers.def"
  };
  return id < sizeof kNames / sizeof kNames[0] ? kNames[id] : "";
}
