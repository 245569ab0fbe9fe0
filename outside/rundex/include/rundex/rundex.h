// rundex: the outside decoder of the 64-bit bundle instruction set, as the
// static code analyzer and the resource model call it.
//
// Operations: open and close handles (at most kRundexMaxHandles at once), set
// the processor environment of a handle, decode one 16-byte bundle into a
// bundle record, decode the one instruction at a bundle address plus slot, and
// answer the static information of an instruction id. Every call is O(1) in
// the size of its input (a bundle is 16 bytes; the table is scanned linearly
// per slot, a few dozen rows).
//
// Invariants: the decoded-instruction record is exactly 644 bytes and its
// fields sit at the offsets the callers read (checked below). An instruction
// the table does not hold decodes as unknown (error word set, id kRundexNoId)
// and an id without a row has no static information: nothing is invented.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr std::uint32_t kRundexMaxHandles = 16;
constexpr std::uint32_t kRundexNoId = 0xFFFFFFFFu;

// Status words answered by the calls.
constexpr std::int32_t kRundexOk = 0;
constexpr std::int32_t kRundexBadHandle = 1;
constexpr std::int32_t kRundexBadArgument = 2;
constexpr std::int32_t kRundexReservedTemplate = 3;
constexpr std::int32_t kRundexUnknownInstruction = 4;
constexpr std::int32_t kRundexUnknownId = 5;

// Operand kinds (descriptor word 0).
constexpr std::uint32_t kOperandNone = 0;
constexpr std::uint32_t kOperandRegister = 1;
constexpr std::uint32_t kOperandMemory = 2;
constexpr std::uint32_t kOperandImmediate = 3;
constexpr std::uint32_t kOperandIpRelative = 4;
constexpr std::uint32_t kOperandIndexedFile = 5;

// Decoder register classes (descriptor +28, +44, +12).
constexpr std::uint32_t kRegClassGeneral = 7;
constexpr std::uint32_t kRegClassFloat = 8;
constexpr std::uint32_t kRegClassApplication = 9;
constexpr std::uint32_t kRegClassBranch = 10;
constexpr std::uint32_t kRegClassPredicate = 13;
constexpr std::uint32_t kRegClassControl = 14;

// Slot kinds (record offset 620): what kind of issue slot the instruction needs.
constexpr std::uint32_t kSlotKindAlu = 1;  // runs on either memory or integer ports
constexpr std::uint32_t kSlotKindBranch = 2;
constexpr std::uint32_t kSlotKindFloat = 3;
constexpr std::uint32_t kSlotKindInteger = 4;
constexpr std::uint32_t kSlotKindLong = 5;
constexpr std::uint32_t kSlotKindMemory = 6;

// Bits of the placement word (record offset 624).
constexpr std::uint32_t kPlaceStop = 1u << 16;  // the issue group ends after it
constexpr std::uint32_t kPlaceLastInBundle = 1u << 17;
constexpr std::uint32_t kPlaceLong = 1u << 18;  // fills two slots

// Bits of the instruction flags word (record offset 632).
constexpr std::uint32_t kInstFirstDestination = 1u << 2;  // first destination is a loaded value
constexpr std::uint32_t kInstBaseUpdate = 1u << 18;       // memory operand's base is updated
constexpr std::uint32_t kInstFrameBranch = 1u << 20;      // call or return
constexpr std::uint32_t kInstBranch = 1u << 21;

// Operand byte +80.
constexpr std::uint8_t kOperandDestAlsoRead = 0x01;
constexpr std::uint8_t kOperandSourceAlsoWritten = 0x02;

// One operand, 84 bytes. Fields unused by a kind stay 0.
struct KqOperand {
  std::uint32_t kind;           // +0
  std::uint32_t file_number;    // +4  indexed register file 0..11
  std::uint32_t reserved8;      // +8
  std::uint32_t index_class;    // +12 decoder class of the index register
  std::uint32_t reserved16;     // +16
  std::uint32_t index_number;   // +20
  std::uint32_t present;        // +24 register operand present
  std::uint32_t reg_class;      // +28
  std::uint32_t reserved32;     // +32
  std::uint32_t reg_number;     // +36
  std::uint32_t base_present;   // +40 memory operand has a base register
  std::uint32_t base_class;     // +44
  std::uint32_t reserved48;     // +48
  std::uint32_t base_number;    // +52
  std::uint32_t imm_low;        // +56 immediate, 64 bits
  std::uint32_t imm_high;       // +60
  std::uint32_t reserved64;     // +64
  std::uint32_t displacement;   // +68 IP-relative target minus bundle address
  std::uint32_t reserved72[2];  // +72
  std::uint8_t access;          // +80 kOperandDestAlsoRead / kOperandSourceAlsoWritten
  std::uint8_t reserved81[3];
};
static_assert(sizeof(KqOperand) == 84);
static_assert(offsetof(KqOperand, file_number) == 4 && offsetof(KqOperand, index_class) == 12);
static_assert(offsetof(KqOperand, index_number) == 20 && offsetof(KqOperand, present) == 24);
static_assert(offsetof(KqOperand, reg_class) == 28 && offsetof(KqOperand, reg_number) == 36);
static_assert(offsetof(KqOperand, base_present) == 40 && offsetof(KqOperand, base_class) == 44);
static_assert(offsetof(KqOperand, base_number) == 52 && offsetof(KqOperand, displacement) == 68);
static_assert(offsetof(KqOperand, access) == 80);

constexpr std::size_t kKqMaxSources = 5;
constexpr std::size_t kKqMaxDestinations = 2;

// The decoded-instruction record, 644 bytes.
//
// Offset 16 is one field read two ways: the resource model reads it as the
// qualifying predicate register number, the analyzer as a positive "operand
// count" that, with the branch flag, marks a branch that leaves the block. It
// holds the qualifying predicate number: a branch with a nonzero value is the
// conditional kind, one with 0 always goes; both readers get what they test.
struct KqDecodedInst {
  std::uint32_t id;                            // 0   instruction id, kRundexNoId when unknown
  std::uint32_t predicated;                    // 4   nonzero: a qualifying predicate other than p0
  std::uint32_t source_count;                  // 8
  std::uint32_t destination_count;             // 12
  std::uint32_t qp;                            // 16  qualifying predicate register number
  KqOperand sources[kKqMaxSources];            // 20  ended by a kind of 0
  KqOperand destinations[kKqMaxDestinations];  // 440
  std::uint32_t template_number;               // 608 template kind: the 5-bit template without its stop bit (>> 1)
  std::uint32_t hints;                         // 612 branch hints: bits 0-1 wh, bit 2 many, bit 3 clr
  std::uint32_t slot;                          // 616 0..2
  std::uint32_t slot_kind;                     // 620 kSlotKind*
  std::uint32_t placement;                     // 624 kPlace*
  std::uint32_t reserved628;                   // 628 left for the resource model's row handle
  std::uint32_t flags;                         // 632 kInst*
  std::uint8_t span;                           // 636 slots occupied, 1 or 2
  std::uint8_t reserved637[3];
  std::uint32_t encoding_low;  // 640 low 32 bits of the slot's 41-bit encoding
};
static_assert(sizeof(KqDecodedInst) == 644);
static_assert(offsetof(KqDecodedInst, predicated) == 4 && offsetof(KqDecodedInst, qp) == 16);
static_assert(offsetof(KqDecodedInst, sources) == 20);
static_assert(offsetof(KqDecodedInst, sources) + offsetof(KqOperand, displacement) == 88);
static_assert(offsetof(KqDecodedInst, destinations) == 440);
static_assert(offsetof(KqDecodedInst, template_number) == 608);
static_assert(offsetof(KqDecodedInst, slot) == 616 && offsetof(KqDecodedInst, slot_kind) == 620);
static_assert(offsetof(KqDecodedInst, placement) == 624 && offsetof(KqDecodedInst, flags) == 632);
static_assert(offsetof(KqDecodedInst, span) == 636 && offsetof(KqDecodedInst, encoding_low) == 640);

// Bundle record: what kq_decoder_decode_bundle fills.
struct KqBundle {
  std::uint32_t count;            // instructions in the bundle, 1..3
  std::uint32_t template_number;  // the bundle's 5-bit template
  std::uint32_t stop_mask;        // bit s: a stop follows slot s
  std::uint32_t error[3];         // per instruction, 0 when decoded
  KqDecodedInst inst[3];
};
static_assert(sizeof(KqBundle) == 24 + 3 * 644);
static_assert(offsetof(KqBundle, error) == 12 && offsetof(KqBundle, inst) == 24);

// Static information of an instruction id (read only; owned by the decoder).
constexpr std::size_t kKqImplicitCodes = 8;
constexpr std::uint32_t kStaticAnyPredicate = 0x80000;  // acts whatever its predicate

// Call kinds (static information word 4).
constexpr std::uint32_t kCallKindNone = 0;
constexpr std::uint32_t kCallKindBranch = 2;
constexpr std::uint32_t kCallKindReturn = 4;
constexpr std::uint32_t kCallKindLoop = 5;
constexpr std::uint32_t kCallKindCall = 7;
constexpr std::uint32_t kCallKindIndirectCall = 12;

struct KqStaticInfo {
  std::uint32_t id;                                      // 0
  std::uint32_t call_kind;                               // 4 kCallKind*
  std::uint32_t slot_kind;                               // 8
  std::uint32_t unit_flags;                              // 12 reserved
  char mnemonic[24];                                     // 16 NUL-terminated
  std::uint8_t reserved40[52];                           // 40
  std::uint8_t implicit_destinations[kKqImplicitCodes];  // 92, 0 ends the list
  std::uint8_t implicit_sources[kKqImplicitCodes];       // 100, 0 ends the list
  std::uint8_t reserved108[28];                          // 108
  std::uint32_t attributes;                              // 136 kStaticAnyPredicate
  std::uint32_t reserved140;
};
static_assert(sizeof(KqStaticInfo) == 144);
static_assert(offsetof(KqStaticInfo, call_kind) == 4 && offsetof(KqStaticInfo, mnemonic) == 16);
static_assert(offsetof(KqStaticInfo, implicit_destinations) == 92);
static_assert(offsetof(KqStaticInfo, implicit_sources) == 100);
static_assert(offsetof(KqStaticInfo, attributes) == 136);

// Handles are small integers 0..kRundexMaxHandles-1; -1 means none.
std::int32_t kq_decoder_open();
std::int32_t kq_decoder_close(std::int32_t handle);
std::int32_t kq_decoder_setenv(std::int32_t handle, std::int32_t cpu, std::int32_t mode);
// `size` must be 16.
std::int32_t kq_decoder_decode_bundle(std::int32_t handle, const std::uint8_t* bytes, std::uint32_t size,
                                      KqBundle* out);
// The instruction at (address_high:address_low), a bundle address plus slot
// 0..2, of the bundle in `bytes`.
std::int32_t kq_decoder_decode(std::int32_t handle, const std::uint8_t* bytes, std::uint32_t size,
                               std::uint32_t address_low, std::uint32_t address_high, KqDecodedInst* out);
// out[0] = id, out[1] = address of the id's KqStaticInfo, out[2] = its size.
// An id without a row answers kRundexUnknownId with out[1] = 0.
std::int32_t kq_decoder_inst_static_info(std::int32_t handle, std::uint32_t id, std::uintptr_t out[3]);

}  // extern "C"
