// Timing records of x86 lines: filling them from the decode record and the
// timing table, the bookkeeping both models share (unreachable code,
// instructions the model lacks), the step for the 64-bit processor running
// x86 code, register numbers and the penalty text.
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "analyzer.h"
#include "vosk/vosk.h"

namespace vosk {
namespace {

// Builds the per-line record the processor models work from, and turns their results into text.
// FillTiming copies the table row of a decoded instruction, looks up its place in the code map and
// gathers register and memory use through AddOperand and RegisterNumber. Bookkeeping then carries
// reachability from line to line, and Run64BitHostStep adds the few marks of the 64-bit host.
// PenaltyText reads the finished line and changes nothing. FillTiming and Bookkeeping keep state
// in the context, so lines must be handled in program order.
constexpr uint32_t kProcessorBits = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 30) | (1u << 31);
constexpr uint32_t kEspBit = 1u << 4, kEcxBit = 1u << 1;

// Register number 0 means no register and gives an empty mask instead of a shift by -1. eax,
// number 1, is bit 0.
uint32_t Bit(uint32_t number) { return number ? 1u << (number - 1) : 0; }

// Adds one operand to the masks. A plain source is read and a plain destination written; access 2
// on a source adds a write, and access 1 on a destination adds a read, as for an operand that is
// updated in place.
void AddOperand(TimingRecord& t, const x86_operand& op, int index, bool destination, bool code2) {
  switch (op.kind) {
    case X86_OPERAND_REGISTER: {
      const uint32_t n = RegisterNumber(op.reg_class, op.reg_id, op.reg_number);
      t.operand_reg[index] = n;
      const uint32_t bit = Bit(n);
      if (!destination || op.access == 1) t.read_mask |= bit;
      if (destination || op.access == 2) t.write_mask |= bit;
      if (code2 && op.reg_class == X86_CLASS_GENERAL) {
        bool high = false;
        (GeneralWidth(op.reg_id, &high) == 32 ? t.reg32_mask : t.reg16_mask) |= bit;
      }
      break;
    }
    case X86_OPERAND_MEMORY: {
      t.has_memory = 1;
      // Bit 1 means memory is read and bit 2 that it is written, so an operand updated in place
      // ends up with 3.
      t.memory_flags |= destination ? 2 : 1;
      if (destination && op.access == 1) t.memory_flags |= 1;
      // Address registers are read even when the memory is written. They are also kept in masks of
      // their own, since the address interlocks look only at those.
      if (op.base_present) {
        t.base_reg = RegisterNumber(op.base_class, op.base_id, op.base_number);
        t.read_mask |= Bit(t.base_reg);
        t.base_mask |= Bit(t.base_reg);
      }
      if (op.index_present) {
        t.index_reg = RegisterNumber(op.index_class, op.index_id, op.index_number);
        t.read_mask |= Bit(t.index_reg);
        t.index_mask |= Bit(t.index_reg);
      }
      if (op.scale > 1) t.scale = op.scale;
      // Depends on the encoded size, so a displacement of zero that takes up bytes still counts.
      if (op.disp_size) t.has_disp = 1;
      (destination ? t.dest_disp : t.source_disp) = op.disp;
      (destination ? t.dest_size : t.source_size) = op.mem_size;
      break;
    }
    case X86_OPERAND_IMMEDIATE: t.has_imm[index] = 1; break;
    default: break;
  }
}

struct NamedBit {
  uint32_t bit;
  const char* name;
};

// PenaltyText lists the reasons in this order, which is not the order of the bits.
constexpr NamedBit kPairingNames[] = {
    {0x40, "NP_Inst"},           {0x100, "PU_Inst"},         {0x1, "Prev_PV/NP"},        {0x8, "Exp_AGI"},
    {0x400, "Exp_Flow_Dep"},     {0x4, "Imp_AGI"},           {0x8000, "Label"},          {0x80, "Basic_Block"},
    {0x10000, "FP_Doesnt_Pair"}, {0x20000, "fxch_Inst"},     {0x4000, "Prev_Imm_Disp"},  {0x10, "Imm_Disp"},
    {0x800, "Imp_Flow_Dep"},     {0x1000, "Exp_Output_Dep"}, {0x2000, "Imp_Output_Dep"}, {0x40000, "Prev_NP_FP"},
    {0x80000, "LongInst"},       {0x800000, "MM_Shift"},     {0x1000000, "MM_Mul"},      {0x2000000, "Prev_MM_Int_Mem"},
    {0x400000, "MM_Int_Mem"},    {0x200, "ICache_Miss"},     {0x200000, "Not_in_Fetch"}, {0x2, "Prefix"},
    {0x100000, "mov_from_EAX"},
};

// One stall bit with the cycle range printed for it. Two bits may share a name and differ only in
// their range, as 0x2 and 0x4 do.
struct StallName {
  uint32_t bit;
  const char* name;
  int low, high;  // -1: no counts
  bool with_register;
};
constexpr StallName kStallNames[] = {
    {0x1, "Tarvel_Partial_Stall", 12, 16, true},      {0x2, "Tarvel_Seg_Reg", 8, 12, false},
    {0x4, "Tarvel_Seg_Reg", 30, 35, false},           {0x20, "Tarvel_Mem_Stall", 6, 9, false},
    {0x40, "Tarvel_Vexel_Trans", 3, 7, false},        {0x100, "Tarvel_Serialized", -1, -1, false},
    {0x80, "Tarvel_Partial_at_Target", 12, 16, true}, {0x200, "Tarvel_Vexel_Prefix", -1, -1, false},
    {0x800, "Tarvel_EFLAGS_stall", 12, 16, false},    {0x10, "Tarvel_Decode_stall", 2, 3, false},
};

// Stops at a tab, so the separator survives when the list after it is empty.
void TrimEnd(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == ',')) s.pop_back();
}

}  // namespace

// Maps parts of a register to the number of the whole, so al, ah and ax all give 1 like eax and a
// write to one is seen by a read of another. Relies on the ids in each range being consecutive.
// Returns 0 for anything else.
uint32_t RegisterNumber(uint32_t reg_class, uint32_t id, uint32_t) {
  if (reg_class == X86_CLASS_NONE && id == X86_REG_NONE) return 0;
  if (id >= X86_REG_EAX && id <= X86_REG_EFLAGS) return id;  // eax..edi, es..gs, flags
  if (id >= X86_REG_AX && id <= X86_REG_DI) return id - X86_REG_AX + 1;
  if (id >= X86_REG_AL && id <= X86_REG_BL) return id - X86_REG_AL + 1;
  if (id >= X86_REG_AH && id <= X86_REG_BH) return id - X86_REG_AH + 1;
  if (id >= X86_REG_ST0 && id <= X86_REG_ST7) return id - X86_REG_ST0 + 16;
  if (id >= X86_REG_MM0 && id <= X86_REG_MM7) return id - X86_REG_MM0 + 24;
  return 0;
}

// Returns the width in bits, or 0 if the id is not a general register; high is set for ah to bh
// and cleared otherwise.
uint32_t GeneralWidth(uint32_t id, bool* high) {
  *high = id >= X86_REG_AH && id <= X86_REG_BH;
  if (id >= X86_REG_EAX && id <= X86_REG_EDI) return 32;
  if (id >= X86_REG_AX && id <= X86_REG_DI) return 16;
  if (id >= X86_REG_AL && id <= X86_REG_BH) return 8;
  return 0;
}

// Indexed by the numbers RegisterNumber returns, so the two must keep the same order. Numbers past
// the table give an empty string.
const char* RegisterText(uint32_t n) {
  static const char* const kNames[] = {"",      "eax",   "ecx",   "edx",   "ebx",   "esp",   "ebp",   "esi",
                                       "edi",   "es",    "cs",    "ss",    "ds",    "fs",    "gs",    "efl",
                                       "st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)",
                                       "mm0",   "mm1",   "mm2",   "mm3",   "mm4",   "mm5",   "mm6",   "mm7"};
  return n < sizeof kNames / sizeof kNames[0] ? kNames[n] : "";
}

// Expects a cleared record, because flags and masks are only ever or-ed in. An instruction without
// a table row returns VOSK_NO_STATIC_INFO before the record is touched.
uint32_t FillTiming(Context& c, InstRecord& rec, TimingRecord& t, const x86_decode_record& d) {
  // The map holds row numbers starting at 1, which leaves 0 for no row.
  const uint32_t row = d.id < X86_ID_COUNT ? c.id_to_row[d.id] : 0;
  if (!row) return VOSK_NO_STATIC_INFO;
  t.decoded = d;
  t.id = d.id;
  t.traits = x86_instruction_traits(d.id);
  t.length = d.length;
  // A copy, because the nop case below changes a column and the shared table must stay as it is.
  std::copy(std::begin(kTimingRows[row - 1]), std::end(kTimingRows[row - 1]), t.row);
  t.repeat_kind = d.repeat_prefix;
  t.prefix_count = d.prefix_count, t.repeat_count = d.repeat_count, t.lock_count = d.lock_count;
  t.segment_count = d.segment_count, t.operand_size_count = d.operand_size_count;
  t.address_size_count = d.address_size_count;

  t.map_version = c.map.version();
  t.entry = c.map.Code(rec.segment, rec.offset);
  t.entry_kind = t.entry ? t.entry->kind : 0;
  if (const CodeEntry* n = c.map.Named(rec.segment, rec.offset)) {
    t.named = n;
    // ModuleImportSymbols appends '$' to block names, so a name without one is a real symbol. The
    // pairing rules report the two differently.
    t.has_symbol = n->name.find('$') == std::string::npos;
    t.block_name = !t.has_symbol;
  }

  const uint32_t traits = t.traits;
  if (((d.flags & X86_F_CLASS_MASK) >> 10) == 1) t.flags |= kTfFloat;
  if (traits & X86_T_ADDRESS_ONLY) t.flags |= kTfAddressOnly;
  if (traits & X86_T_SOFT_INT) t.flags |= kTfSoftInt;
  if ((d.flags & X86_F_STACK_SIZE) && (t.row[kColImplicitWrite] & kEspBit)) t.flags |= kTfStack;
  const bool branch = t.row[kColBranch] != 0;
  // Calls, returns and software interrupts are kept out of kTfJump, so a line is never both a call
  // and a jump here.
  if (traits & X86_T_CALL)
    t.flags |= kTfCall | kTfCallForm, t.branch_kind = 0x20;
  else if (branch && !(traits & X86_T_RETURN) && !(t.flags & kTfSoftInt))
    t.flags |= kTfJump, t.branch_kind = 0x10;
  if (traits & X86_T_RETURN) t.flags |= kTfReturn;
  if (d.flags & X86_F_UNCONDITIONAL) t.flags |= kTfUnconditional;
  // A zero mask turns the check off; otherwise the line needs at least one processor bit in common
  // with it.
  if (c.mask && !(d.flags & kProcessorBits & c.mask)) t.flags |= kTfUnavailable;
  if (d.flags2 & 0xc) t.flags |= kTfFlags2;
  if (d.flags & 0x40000) t.flags |= kTfDecoder40000;

  const uint32_t next = rec.offset + d.length;
  if (d.operand1.kind == X86_OPERAND_RELATIVE) {
    t.target_segment = rec.segment;
    // Relative targets count from the end of the instruction, and unsigned wrapping handles
    // backward branches. At offset 0x100 with length 2 and displacement -0x12 the target is 0xF0.
    t.target_offset = next + static_cast<uint32_t>(d.operand1.branch_disp);
  } else if (d.operand1.kind == X86_OPERAND_FAR) {
    t.target_segment = d.operand1.far_selector;
    t.target_offset = d.operand1.far_offset;
  }

  const bool nop = rec.bytes[0] == 0x90;
  const bool code2 = c.cpu == 2;
  // A nop skips the masks altogether, so although 0x90 is encoded as an exchange of eax with
  // itself, it creates no dependency.
  if (nop) {
    t.row[kColInfo10] = 529;
  } else {
    t.implicit_write = t.row[kColImplicitWrite];
    t.implicit_read = t.row[kColImplicitRead];
    // Lines that use the stack address memory through esp. Entering it as an index register lets
    // the address interlocks see an esp changed just before a return.
    if (t.flags & (kTfReturn | kTfStack)) t.index_mask |= kEspBit;
    if (d.repeat_prefix) t.implicit_write |= kEcxBit, t.implicit_read |= kEcxBit;
    AddOperand(t, d.operand1, 0, false, code2);
    AddOperand(t, d.operand2, 1, false, code2);
    // The third operand is the destination, which is why later code takes operand_reg[2] first.
    AddOperand(t, d.operand3, 2, true, code2);
  }
  // Such a line computes an address without touching memory. The memory marks are cleared after
  // the operands are added, but the base and index masks stay, so it can still suffer an address
  // interlock.
  if (t.flags & kTfAddressOnly) {
    t.memory_flags = 0;
    t.source_disp = t.dest_disp = 0;
    t.has_memory = 0;
  }
  if (!(c.flags & VOSK_OPEN_NO_UOPS)) {
    const uint32_t w = t.row[kColUops];
    if (nop)
      t.uops = 1;
    else if (w & 0x8000000)
      t.uops = w & 0xff;
    else if (w & 0x10000000)
      t.uops = t.has_memory ? (w >> 8) & 0xff : w & 0xff;
    else
      t.uops = w;
    if (d.lock_count || d.repeat_prefix) t.uops = 99;
  }
  // An exchange with memory locks the bus even without a lock prefix, so it serialises like a
  // locked line.
  if ((t.row[kColUops] & 0x8000000) || ((traits & X86_T_XCHG) && t.has_memory) ||
      (d.lock_count && t.row[kColMemory] == 3))
    t.flags2 |= kTf2Serialize;
  if ((traits & X86_T_MM) && d.operand_size_count) t.flags2 |= kTf2VexelPrefix;
  // True for a relative branch with displacement 0, whose target is the line after it.
  if ((t.flags & (kTfJump | kTfCall)) && t.target_segment == rec.segment && t.target_offset == next &&
      (d.operand1.kind == X86_OPERAND_RELATIVE))
    t.flags2 |= kTf2ToNext;
  if (c.cpu == 8 && (t.flags & (kTfJump | kTfCall))) {
    // Two branches clash when their ends fall in the same aligned block of four bytes: 0x101 and
    // 0x103 do, 0x103 and 0x104 do not. 0xffffffff stands for no earlier branch.
    if (c.pairing.last_branch_end != 0xffffffff && ((next ^ c.pairing.last_branch_end) & ~3u) == 0)
      t.flags2 |= kTf2SameBlock;
    c.pairing.last_branch_end = next;
  }
  return 0;
}

// The order matters: a reachable point clears the state first, then the line is marked, and only
// then does an unconditional transfer make what follows unreachable. The jump itself is thus not
// marked.
void Bookkeeping(Context& c, InstRecord& rec) {
  const TimingRecord& t = *rec.timing;
  // An entry of kind kLabel does not end unreachable code on its own; a name or another kind of
  // entry does.
  if (c.unreachable && (t.has_symbol || t.block_name || (t.entry && t.entry->kind != kLabel))) c.unreachable = false;
  if (c.unreachable) {
    rec.penalty_bits |= kPenUnreachable;
    if (rec.bytes[0] == 0x90 || (t.traits & X86_T_FILLER)) rec.penalty_bits |= kPenFiller;
  }
  if (t.flags & kTfUnconditional) c.unreachable = true;
  if (t.flags & kTfUnavailable) rec.penalty_bits |= kPenUnavailable;
}

void Run64BitHostStep(Context& c, InstRecord& rec) {
  const TimingRecord& t = *rec.timing;
  // The memory-ordering rules of the out-of-order model, on their own.
  if (!(c.cpu & kDecodeRetireGroup)) RunDecodeRetire(c, rec);
  // Long latency: the multiply and divide class and x87 operations of 20 or
  // more cycles.
  const uint32_t w = t.row[kColCycles];
  // Only words with this bit carry a latency in the second byte. Others count as 0, so a plain
  // cycle count is not read as a latency.
  const uint32_t latency = (w & 0x20000000) ? (w >> 8) & 0xff : 0;
  if (t.row[kColSmallClass] == 10 || latency >= 20) rec.latency_flags |= 1;
  if (t.flags2 & kTf2Serialize) rec.stall_bits |= kStSerialized;
}

// Returns the penalties, a tab, then the pairing reasons, each list separated by commas. The tab
// is there even if one side is empty.
std::string PenaltyText(const Context& c, const InstRecord& rec) {
  const uint32_t p = rec.penalty_bits;
  // Most lines carry nothing: the text is then the lone separator.
  if (!p && !rec.stall_bits && !(rec.latency_flags & 1) && !rec.pairing_bits) return std::string(1, '\t');
  std::string s;
  char buf[64];
  // "name, " or "name:count, " (the names are short literals).
  auto put = [&](const char* name, int count) {
    s += name;
    if (count >= 0) {
      s += ':';
      const auto r = std::to_chars(buf, buf + sizeof buf, count);
      s.append(buf, r.ptr);
    }
    s += ", ";
  };
  // The first interlock printed shows 1 and later ones 0, because RunPairing charges one cycle for
  // all of them together.
  bool first_interlock = true;
  for (uint32_t bit : {kPenImpAgiU, kPenImpAgiV, kPenExpAgiU, kPenExpAgiV}) {
    if (!(p & bit)) continue;
    const char* name = bit == kPenImpAgiU   ? "Imp_AGI_U_Pen"
                       : bit == kPenImpAgiV ? "Imp_AGI_V_Pen"
                       : bit == kPenExpAgiU ? "Exp_AGI_U_Pen"
                                            : "Exp_AGI_V_Pen";
    put(name, first_interlock ? 1 : 0);
    first_interlock = false;
  }
  // A flag that is set shows at least 1 even if its count was left at 0.
  auto or1 = [](uint32_t v) { return static_cast<int>(v ? v : 1); };
  if (p & kPenPrefix) put("Prefix_Pen", or1(rec.prefix_penalty));
  if (p & kPenPmul) put("PMUL_Stall", or1(rec.pmul_stall));
  if (p & kPenMmMov) put("MM_MOV_Dep", 1);
  if (p & kPenFpDep) {
    std::snprintf(buf, sizeof buf, "FP_Dep:%s_%d, ", RegisterText(rec.fp_dep_register), or1(rec.fp_dep_count));
    s += buf;
  }
  if (p & kPenFstDep) put("fst_Dep", 1);
  if (p & kPenFdiv) put("fdiv/fldcw_Stall", or1(rec.fdiv_stall));
  if (p & kPenIntFxch) put("Int_fxch", 1);
  if (p & kPenFmul) put("fmul_Stall", 1);
  if (p & kPenRepeat) put("Repeat_Prefix", -1);
  if (p & kPenIndirectCall) put("Indirect_call", -1);
  if (p & kPenBank) put("Bank_Conflict", 1);
  if (p & kPenToNext) put("Uncond_JMP_To_Next", (rec.pipe & 0x2) ? 4 : 5);
  if (p & kPenTwoJumps) put("Two_JMPs_4_Bytes", -1);
  if (p & kPenQPrefix) put("Quorl_Prefix", or1(rec.prefix_penalty));
  if (p & kPenQIndex) put("Quorl_Index", 1);
  if (p & kPenQImmDisp) put("Quorl_Imm&Disp", 1);
  if (p & kPenQPartReg) put("Quorl_Part_Reg", 1);
  if (p & kPenQImpAgi) put("Quorl_Imp_AGI_Pen", 1);
  if (p & kPenQExpAgi) put("Quorl_Exp_AGI_Pen", 1);
  // Quorl keeps its floating-point wait in the same field as the divide stall above.
  if (p & kPenQFpStall) put("Quorl_FP_Stall", or1(rec.fdiv_stall));
  for (const StallName& n : kStallNames) {
    if (!(rec.stall_bits & n.bit)) continue;
    if (n.low < 0)
      std::snprintf(buf, sizeof buf, "%s, ", n.name);
    else if (n.with_register)
      std::snprintf(buf, sizeof buf, "%s:%s_%d-%d, ", n.name,
                    RegisterText(n.bit == 0x1 ? rec.partial_register : rec.partial_target_register), n.low, n.high);
    else
      std::snprintf(buf, sizeof buf, "%s:%d-%d, ", n.name, n.low, n.high);
    s += buf;
  }
  if (rec.latency_flags & 1) s += "Latency, ";
  // The first list is trimmed before the tab goes in, since the second trim cannot reach past it.
  TrimEnd(s);
  s += '\t';
  for (const NamedBit& n : kPairingNames)
    if (rec.pairing_bits & n.bit) (s += n.name) += ", ";
  TrimEnd(s);
  (void)c;
  if (s.size() > 1023) s.resize(1023);
  return s;
}

}  // namespace vosk
