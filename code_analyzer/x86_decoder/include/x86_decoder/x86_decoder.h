// The x86 instruction decoder: numbered decoder handles, the decode record that
// a caller provides, and the decode call.
//
// Operations: x86_decoder_open/close/setenv/set_inst_data manage 20 handle
// slots; x86_decoder_decode and x86_decode_instruction decode one instruction
// into an x86_decode_record. A decode is table driven (one table step per
// opcode, ModRM or SIB byte), allocates nothing and never reads a byte at or
// past `length`. The working state of a decode lives on the caller's stack, so
// decodes on different handles may run at the same time; the handle table
// itself is not locked (callers open and close handles from one thread).
//
// The record's byte layout is fixed (static_asserts below); the slot that names
// the implicit register lists holds a 32-bit handle that
// x86_implicit_registers() resolves, in place of a pointer.
//
// Built twice from the same sources: the full decoder, and a reduced decoder
// (X86_DECODER_REDUCED) that fills fewer fields and hands back only the id and
// the length through x86_decoder_decode_short.
#pragma once

#include <cstddef>
#include <cstdint>

enum x86_status : int {
#define X86_STATUS(name, value) name = value,
#include "x86_decoder/x86_status.def"
};

enum x86_register : uint32_t {
#define X86_REG(id, name, text) X86_REG_##name = id,
#include "x86_decoder/x86_registers.def"
};

inline constexpr int X86_DECODER_SLOTS = 20;
inline constexpr uint32_t X86_FIRST_ID = 3;
inline constexpr uint32_t X86_LAST_ID = 1010;
inline constexpr uint32_t X86_ID_COUNT = 1011;  // ids 0 to 1010

// Operand kinds (field `kind`).
enum x86_operand_kind : uint32_t {
  X86_OPERAND_NONE = 0,
  X86_OPERAND_REGISTER = 1,
  X86_OPERAND_MEMORY = 2,
  X86_OPERAND_IMMEDIATE = 3,
  X86_OPERAND_RELATIVE = 4,
  X86_OPERAND_FAR = 5,
  X86_OPERAND_PORT = 6,
  X86_OPERAND_CONSTANT = 8,  // the 1 of shift-by-one, the 3 of int3
};

// Register classes (fields reg_class, seg_class, base_class, index_class).
enum x86_register_class : uint32_t {
  X86_CLASS_NONE = 0,
  X86_CLASS_GENERAL = 1,
  X86_CLASS_SEGMENT = 2,
  X86_CLASS_FPU = 3,
  X86_CLASS_DEBUG = 4,
  X86_CLASS_CONTROL = 5,
  X86_CLASS_PORT_DX = 7,
  X86_CLASS_MM = 15,
  X86_CLASS_XMM = 16,
};

// Bits of the flags word that readers of the record rely on.
inline constexpr uint32_t X86_F_MODE_26 = 1u << 0;     // valid in modes 2 and 6
inline constexpr uint32_t X86_F_MODE_3 = 1u << 1;      // valid in mode 3
inline constexpr uint32_t X86_F_LOCK = 1u << 7;        // a lock prefix is allowed
inline constexpr uint32_t X86_F_HIDE_FIRST = 1u << 9;  // destination-first drops a hidden first operand
inline constexpr uint32_t X86_F_CLASS_MASK = 0xFu << 10;
inline constexpr uint32_t X86_F_CLASS_FPU = 0x400;
inline constexpr uint32_t X86_F_CLASS_GENERAL = 0x800;
inline constexpr uint32_t X86_F_CLASS_BRANCH = 0x2000;  // calls, jumps, interrupts, returns
inline constexpr uint32_t X86_F_UNCONDITIONAL = 1u << 17;
inline constexpr uint32_t X86_F_STRING_SIZE = 1u << 21;  // implicit size follows the address-size rule
inline constexpr uint32_t X86_F_STACK_SIZE = 1u << 22;   // (both bits: 0x600000)
inline constexpr uint32_t X86_F_SHAPE_SHIFT = 24;
inline constexpr uint32_t X86_F_SHAPE_MASK = 0xFu << 24;
inline constexpr uint32_t X86_F_SOURCE_FIRST = 1u << 29;  // the other syntax prints operand 2 before 1
inline constexpr uint32_t X86_F2_NO_TIMING = 1u << 5;     // second word: skip the timing models

// Instruction traits: what the analyzer's timing and pairing rules ask of an
// id, from the opcode table's @trait lines (x86_instruction_traits).
inline constexpr uint32_t X86_T_CALL = 1u << 0;
inline constexpr uint32_t X86_T_RETURN = 1u << 1;
inline constexpr uint32_t X86_T_SOFT_INT = 1u << 2;      // int1, int3, int n, into
inline constexpr uint32_t X86_T_FILLER = 1u << 3;        // int3, which pads code
inline constexpr uint32_t X86_T_ADDRESS_ONLY = 1u << 4;  // lea
inline constexpr uint32_t X86_T_LEAVE = 1u << 5;
inline constexpr uint32_t X86_T_STORE_ACCUMULATOR = 1u << 6;  // mov moffs, al/ax/eax
inline constexpr uint32_t X86_T_SEGMENT_LOAD = 1u << 7;       // mov sreg, r16/m16
inline constexpr uint32_t X86_T_NARROW_READ = 1u << 8;        // movsx/movzx r32, r16/m16
inline constexpr uint32_t X86_T_XCHG = 1u << 9;               // xchg r, r/m
inline constexpr uint32_t X86_T_X87 = 1u << 10;               // counted by the mode-transition rule
inline constexpr uint32_t X86_T_DIVIDE_CLASS = 1u << 11;      // x87 divides, and fldcw
inline constexpr uint32_t X86_T_FMUL = 1u << 12;
inline constexpr uint32_t X86_T_FSTORE = 1u << 13;  // fst, fstp
inline constexpr uint32_t X86_T_FXCH = 1u << 14;
inline constexpr uint32_t X86_T_MM = 1u << 15;  // the mm-register set, emms included
inline constexpr uint32_t X86_T_EMMS = 1u << 16;
inline constexpr uint32_t X86_T_MM_OPERANDS = 1u << 17;  // the mm-register set without emms
inline constexpr uint32_t X86_T_MM_MOVE_OUT = 1u << 18;  // movd r32/m32, mm; movq mm/m64, mm
inline constexpr uint32_t X86_T_MM_MULTIPLY = 1u << 19;  // pmaddwd, pmulhw, pmullw

// One operand: 35 32-bit words.
struct x86_operand {
  uint32_t kind;    // x86_operand_kind
  uint32_t access;  // 0 plain, 1 destination also read, 2 source also written
  uint32_t reg_present;
  uint32_t reg_class;   // x86_register_class
  uint32_t reg_id;      // x86_register
  uint32_t reg_number;  // encoding number within the class
  uint32_t seg_present;
  uint32_t seg_class;
  uint32_t seg_id;
  uint32_t seg_number;  // es 0 ... gs 5
  int32_t disp;         // sign-extended from its encoded size
  uint32_t base_present;
  uint32_t base_class;
  uint32_t base_id;
  uint32_t base_number;
  uint32_t index_present;
  uint32_t index_class;
  uint32_t index_id;
  uint32_t index_number;
  uint32_t scale;            // 1, 2, 4, 8 with an index, else 0
  uint32_t mem_size;         // bytes; 94 and 108 for the floating-point state images
  uint32_t disp_descriptor;  // always 0
  uint32_t disp_size;        // bits: 0, 8, 16, 32
  int32_t disp_value;
  uint32_t disp_lo;  // 64-bit form of the displacement
  uint32_t disp_hi;
  uint32_t imm_present;  // 0 for relative, far, and the unsigned shuffle byte
  uint32_t value_size;   // bits
  int32_t value;         // immediate or branch displacement, sign-extended
  uint32_t value_lo;     // 64-bit form of an immediate (0 for branch targets)
  uint32_t value_hi;
  int32_t branch_disp;
  uint32_t far_offset;
  uint32_t far_selector;
  uint32_t port;
};
static_assert(sizeof(x86_operand) == 35 * 4);
static_assert(offsetof(x86_operand, disp) == 10 * 4);
static_assert(offsetof(x86_operand, scale) == 19 * 4);
static_assert(offsetof(x86_operand, value) == 28 * 4);
static_assert(offsetof(x86_operand, port) == 34 * 4);

// What one decode fills. Cleared to zero before every decode.
struct x86_decode_record {
  uint32_t id;             // 3..1010; 0 when no table entry was reached
  uint32_t operand_size;   // bytes: 2 or 4
  uint32_t implicit_size;  // bytes moved implicitly (stack slot, string element, 10 for x87)
  uint32_t address_size;   // bits: 16 or 32
  x86_operand operand1;    // first source
  x86_operand operand2;    // second source
  x86_operand operand3;    // destination
  uint32_t caller_value;   // x86_decoder_set_inst_data value for the id
  uint32_t flags;          // descriptor flags without bits 14 and 28
  uint32_t flags2;
  uint32_t fp_opcode;      // 11-bit x87 opcode for the floating-point class
  uint32_t opcode_kind;    // 1 one-byte, 2 group or x87 memory, 3 two-byte or x87 register, 4 0F group
  uint32_t repeat_prefix;  // 0 none, 1 F3, 2 F2 (the first one wins)
  uint8_t prefix_count;
  uint8_t repeat_count;
  uint8_t lock_count;
  uint8_t segment_count;
  uint8_t operand_size_count;
  uint8_t address_size_count;
  uint32_t segment_override;  // register id of the last override, 0 when none
  uint8_t length;             // bytes used; after a failure, the position reached
  uint8_t modrm;
  uint8_t sib;
  uint32_t modrm_state;         // 0 none, 1 operand, 2 opcode extension, 3 and 4 register-in-opcode forms
  uint32_t first_operand_size;  // bits given to the first ModRM operand decode
  uint32_t implicit_registers;  // handle for x86_implicit_registers(); 0 none
};
static_assert(offsetof(x86_decode_record, operand1) == 16);
static_assert(offsetof(x86_decode_record, caller_value) == 16 + 3 * 140);
static_assert(offsetof(x86_decode_record, prefix_count) == 460);
static_assert(offsetof(x86_decode_record, segment_override) == 468);
static_assert(offsetof(x86_decode_record, length) == 472);
static_assert(offsetof(x86_decode_record, modrm_state) == 476);
static_assert(offsetof(x86_decode_record, implicit_registers) == 484);
static_assert(sizeof(x86_decode_record) == 488);

// The implicit register use of an instruction at one operand size. The lists
// are read-only library data.
struct x86_implicit_register_use {
  uint32_t read_count;
  uint32_t write_count;
  const uint32_t* read;  // register ids
  const uint32_t* written;
};

// Returns the entry named by a record's implicit_registers field, or null.
const x86_implicit_register_use* x86_implicit_registers(uint32_t handle);

// The X86_T_ traits of an instruction id; 0 for an id outside 0..1010.
uint32_t x86_instruction_traits(uint32_t id);

// Handle management.
int x86_decoder_open();
int x86_decoder_close(int handle);
int x86_decoder_setenv(int handle, int cpu, int mode);
int x86_decoder_set_inst_data(int handle, int id, uint32_t value);

// Decode one instruction from at most `length` readable bytes.
int x86_decoder_decode(int handle, const uint8_t* bytes, uint32_t length, x86_decode_record* record);
int x86_decode_instruction(int handle, const uint8_t* bytes, uint32_t length, x86_decode_record* record);

#if defined(X86_DECODER_REDUCED)
// Reduced build: decode and hand back only the id and the length (both 0
// unless the status is 0).
int x86_decoder_decode_short(int handle, const uint8_t* bytes, uint32_t length, uint32_t* id,
                             uint32_t* instruction_length);
#endif

// Name of a status code ("X86_NO_ENTRY"), or null for an unknown value.
const char* x86_status_name(int status);
// Destination-first name of a register id, or "" for ids without one.
const char* x86_register_name(uint32_t id);
