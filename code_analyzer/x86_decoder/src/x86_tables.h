// The decoder's read-only tables, generated from data/x86_opcodes.txt by
// tools/gen_x86_tables.py: one descriptor per instruction id, the opcode lookup
// entries, the implicit register lists, the printers' mnemonic rows and the
// instruction traits.
//
// Lookup layout: kEntries holds every table (one-byte map at 0, then the 0F
// map, the eight x87 escape maps and the group, mandatory-prefix and mod-split
// tables) as runs of two entries per index, the 16-bit operand-size entry then
// the 32-bit one. An entry is {kind, value}: for kinds 4 and 5 the value is an
// instruction id, for kinds 2, 3, 6 and 7 the start of the table it leads to.
#pragma once

#include <cstdint>

#include "x86_decoder/x86_decoder.h"

namespace x86tables {

enum EntryKind : uint8_t {
  KIND_NONE = 0,
  KIND_TABLE = 2,  // next byte indexes a 256-entry table
  KIND_GROUP = 3,  // ModRM reg field indexes an 8-entry table
  KIND_DESC = 4,
  KIND_FP_MEMORY = 5,  // x87 memory form: the selecting byte is the ModRM byte
  KIND_PREFIX = 6,     // none, F3, 66, F2
  KIND_MOD = 7,        // register form (mod 3), memory form
};

enum OperandType : uint8_t {
  OT_NONE,
  OT_FIXED,
  OT_REG,
  OT_OPREG,
  OT_STI,
  OT_RM,
  OT_MOFFS,
  OT_IMM,
  OT_REL,
  OT_FAR,
  OT_PORT,
  OT_CONST,
};

enum RegisterFile : uint8_t {
  FILE_NONE,
  FILE_R8,
  FILE_R16,
  FILE_R32,
  FILE_MM,
  FILE_XMM,
  FILE_SREG,
  FILE_CR,
  FILE_DR,
};

enum RmForm : uint8_t {
  RM_ANY,              // register of the file when mod is 3, else memory
  RM_MEMORY,           // memory only
  RM_REGISTER,         // register only
  RM_ALWAYS_REGISTER,  // the r/m field names a register whatever the mod field says
};

struct OperandDesc {
  uint8_t type;   // OperandType
  uint8_t file;   // RegisterFile; for OT_FIXED the register class
  uint16_t bits;  // operand or memory size in bits (94, 108 and 512 count bytes)
  uint8_t form;   // RmForm for OT_RM
  uint8_t reg;    // OT_FIXED: register id; OT_CONST: the constant
};

struct Descriptor {
  uint32_t flags;  // with the internal bits below
  uint32_t flags2;
  uint8_t implicit_bytes;
  uint8_t operand_count;
  uint8_t implicit16;  // kImplicitUse index at 16-bit and at 32-bit operand size
  uint8_t implicit32;
  OperandDesc operands[3];  // slots X, Y, Z in encoding order
};

// Internal descriptor bits, cleared before the flags reach a record.
inline constexpr uint32_t kFlagUnsignedImmediate = 1u << 14;
inline constexpr uint32_t kFlagShape5WithMemory = 1u << 28;
inline constexpr uint32_t kRecordFlagMask = 0xEFFFBFFFu;

struct TableEntry {
  uint8_t kind;
  uint16_t value;
};

struct MnemonicRow {
  uint32_t id;
  uint8_t display[3];  // per operand in destination-first order: 0 none, 2 hidden, 3 shown, 4 parenthesised
  const char* att;
  const char* dest;
};

extern const uint32_t kImplicitRegisterIds[];
extern const x86_implicit_register_use kImplicitUse[];
extern const uint32_t kImplicitUseCount;
extern const Descriptor kDescriptors[1011];
extern const uint32_t kTraits[1011];  // X86_T_ bits per id
extern const TableEntry kEntries[];
extern const MnemonicRow kMnemonicRows[];
extern const uint32_t kMnemonicRowCount;
extern const uint32_t kMnemonicRowOfId[1011];

}  // namespace x86tables
