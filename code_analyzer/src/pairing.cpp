// The pairing model of the in-order dual-pipe processors (codes 2, 4, 8 and
// 256): pairing decisions, scheduling into the U and V pipes, interlock,
// prefix, floating-point and Vexel penalties, and a cycle clock. Code 2 has a
// single pipe and its own penalty rules. Code 256 runs the rules of code 4
// without write buffers. One call per line, O(1).
#include <algorithm>

#include "analyzer.h"
#include "vosk/vosk.h"

namespace vosk {
namespace {

// Charges each x86 line with cycles, penalties and the reasons it could not pair. RunPairing takes
// the line's filled TimingRecord, works out its base cycles and runs the shared bookkeeping; code
// 2 then goes through Quorl, while the other codes reach a decision from 1 to 4, place the line in
// a pipe, add penalties and advance the clock. What one line leaves for the next (clock, waiting
// line, result rings) sits in Context::pairing, and c.previous supplies the preceding line's
// cycles. Lines must therefore come in program order, each after FillTiming.
constexpr uint32_t kGeneral = 0xff;       // eax..edi mask bits
constexpr uint32_t kFpBits = 0xff << 15;  // st(0)..st(7)
// A register numbered n owns bit n-1: st(0) is number 16 and bit 15, mm0 is number 24 and bit 23.
constexpr uint32_t kMmBits = 0xffu << 23;

bool IsVexel(const TimingRecord& t) { return t.traits & X86_T_MM_OPERANDS; }

// Turns a table word into cycles; its high bits say how to read it, and bit 31 is tested first.
// With 0x2000000 set, the low byte is the register form and the next byte the memory form:
// 0x2000301 gives 3 with a memory operand and 1 without.
uint32_t CycleValue(const TimingRecord& t, uint32_t word) {
  if (word & 0x80000000u) {
    // Rows past 6 share row 6, which keeps the index inside the table.
    const uint32_t row = std::min<uint32_t>(word & 0xff, 6);
    return t.repeat_kind ? kStringCycles[row][2] : kStringCycles[row][0];
  }
  if (word & 0x60000000u) return word & 0xff;
  if (word & 0x2000000u) return t.has_memory ? (word >> 8) & 0xff : word & 0xff;
  return word;
}

// Lines that pass count as having one more prefix in the prefix penalties and in the code 4
// pairing test.
bool Is0FNonJump(const TimingRecord& t) {
  return t.decoded.opcode_kind >= 3 && t.decoded.opcode_kind != 2 && !(t.flags & kTfJump) && !(t.flags & kTfFloat);
}

// Renames the registers in a mask after the x87 stack has moved. Effect 1 is a pop: a result
// pending in st(1), bit 16, moves to bit 15 and is st(0) from then on. Effect 2 is a push, 3 is
// two pops, 4 forgets everything and 5 swaps st(0) with the exchanged register. Masking with
// kFpBits drops registers pushed off either end, which would otherwise land in a neighbouring
// register's bits.
uint32_t StackShift(uint32_t mask, uint32_t effect, uint32_t exchanged) {
  switch (effect) {
    case 1: return (mask >> 1) & kFpBits;
    case 2: return (mask << 1) & kFpBits;
    case 3: return (mask >> 2) & kFpBits;
    case 4: return 0;
    case 5: {
      const uint32_t st0 = 1u << 15, sti = exchanged;
      const bool a = mask & st0, b = mask & sti;
      mask &= ~(st0 | sti);
      if (a) mask |= sti;
      if (b) mask |= st0;
      return mask;
    }
    default: return mask;
  }
}

// The code 2 path: no pairing, so the clock advances by the full cost of each line. Needs
// c.previous->timing, because the interlocks compare against the line just before.
void Quorl(Context& c, InstRecord& rec, uint32_t value) {
  PairState& P = c.pairing;
  const TimingRecord& t = *rec.timing;
  const TimingRecord& prev = *c.previous->timing;
  const bool nop = rec.bytes[0] == 0x90;
  uint32_t pen = 0;
  if (!nop) {
    const uint32_t address = t.base_mask | t.index_mask;
    if (t.index_mask && t.has_memory) rec.penalty_bits |= kPenQIndex;
    if ((t.has_imm[0] | t.has_imm[1] | t.has_imm[2]) && t.has_disp) rec.penalty_bits |= kPenQImmDisp;
    // A register read in 32-bit form right after the previous line wrote it in a narrower form.
    if (t.read_mask & t.reg32_mask & prev.write_mask & prev.reg16_mask & kGeneral) rec.penalty_bits |= kPenQPartReg;
    // An explicit write of the address register takes precedence, so at most one of the two
    // interlock bits is set.
    if (address & prev.write_mask & kGeneral)
      rec.penalty_bits |= kPenQExpAgi;
    else if (address & prev.implicit_write & kGeneral)
      rec.penalty_bits |= kPenQImpAgi;
    const uint32_t n = t.prefix_count + (Is0FNonJump(t) ? 1 : 0);
    // Prefix decoding overlaps the previous line's execution: 3 prefixes after a 1-cycle line cost
    // 2, and after a 3-cycle line nothing. The comparison keeps the unsigned difference from
    // wrapping.
    const uint32_t prefix = n > c.previous->total_cycles ? n - c.previous->total_cycles : 0;
    if (prefix) {
      rec.penalty_bits |= kPenQPrefix;
      rec.prefix_penalty = static_cast<uint8_t>(std::min<uint32_t>(prefix, 255));
    }
    const bool other = rec.penalty_bits & (kPenQIndex | kPenQImmDisp | kPenQPartReg | kPenQExpAgi | kPenQImpAgi);
    // The one-cycle interlocks overlap each other and the prefixes. Index and address interlock
    // together cost 1, and with 2 prefix cycles the total stays 2.
    pen = other ? std::max<uint32_t>(prefix, 1) : prefix;
  }
  const uint32_t word = t.row[kColCyclesCode2];
  // The low byte holds the cycles that block the pipe, the next byte those the floating-point unit
  // works on alone. Issued at clock 100 with 4 and 10, it is busy until 114, so a floating-point
  // line arriving at 106 waits 8.
  if (word & 0x40000000u) {
    rec.total_cycles = (word & 0xff) + pen;
    rec.extra_latency = (word >> 8) & 0xff;
    if (P.code2_fp_busy > P.clock) {
      const uint32_t wait = P.code2_fp_busy - P.clock;
      rec.total_cycles += wait;
      rec.penalty_bits |= kPenQFpStall;
      // The byte saturates at 255, while total_cycles has already taken the whole wait.
      rec.fdiv_stall = static_cast<uint8_t>(std::min<uint32_t>(wait, 255));
    }
    P.code2_fp_busy = P.clock + rec.total_cycles + rec.extra_latency;
  } else {
    rec.total_cycles = pen + value;
  }
  rec.penalty_cycles = pen;
  rec.pipe += 2;
  rec.issue_cycle = P.clock;
  P.clock += rec.total_cycles;
}

}  // namespace

// Empties the pipes, rings and buffers and sets the clock back to 0. The pipes point at the
// context's sentinel, which RunPairing tells apart from a real waiting line.
void ResetPairing(Context& c) {
  c.pairing = PairState{};
  c.pairing.u = c.pairing.v = c.pairing.alone = &c.sentinel;
  c.pairing.mul_countdown = 6;
}

// Returns 0 or a VOSK_ error code. The suppress masks are applied at the very end, so hiding a
// reason changes the report and not the decision or the cycles.
uint32_t RunPairing(Context& c, InstRecord& rec) {
  PairState& P = c.pairing;
  TimingRecord& t = *rec.timing;
  if (!rec.timing) return VOSK_MISSING_DECODER_INFO;
  const uint32_t code = c.cpu == 256 ? 4 : c.cpu;
  if (code != 2 && code != 4 && code != 8) return VOSK_UNKNOWN_CPU;
  // Starts with the reason the previous line left behind when it issued alone.
  rec.pairing_bits = P.carried;
  rec.paired = P.last_paired ? 1 : 0;
  const bool nop = rec.bytes[0] == 0x90;
  const uint32_t word = t.row[code == 2 ? kColCyclesCode2 : kColCycles];
  const uint32_t value = nop ? 1 : CycleValue(t, word);
  t.cycle_value = value;
  Bookkeeping(c, rec);
  if (code == 2) {
    Quorl(c, rec, value);
    if (t.flags & kTfCall) ResetPairing(c);
    rec.penalty_bits &= ~c.suppress_penalty;
    return 0;
  }

  // Write buffers (codes 4 and 8).
  if (!(c.flags & VOSK_OPEN_PAIRING_VARIANT) && c.write_buffers) {
    uint32_t worst = 0;
    for (uint32_t i = 0; i < c.write_buffers; ++i) {
      auto& b = P.buffers[i];
      // A buffer found busy is emptied at once, so it is counted for one line only. The stall is
      // reported when the line writes memory, but is not added to its cycles.
      if (b.until > P.clock && b.from <= P.clock) {
        worst = std::max(worst, b.until - P.clock);
        b = {0, 0};
      }
    }
    if (worst && (t.memory_flags & 2)) {
      rec.write_buffer_stall = std::min<uint32_t>(worst, 255);
      rec.source_bits |= 0x4000;
    }
  }
  // Fetch queue (code 8).
  if (code == 8 && (!(c.flags & VOSK_OPEN_PAIRING_VARIANT) || P.instructions >= 4)) {
    auto& e = P.fetch[P.fetch_index];
    uint32_t next = std::max(e.ready, P.clock) + 1 + t.prefix_count +
                    2 * (t.operand_size_count + t.address_size_count) + (t.length >= 8 ? 1 : 0);
    next -= std::min<uint32_t>(next, e.may_pair);
    P.fetch_index = (P.fetch_index + 1) % 4;
    P.fetch[P.fetch_index] = {next, 0, 1};
    if (next > P.clock) rec.decode_stall = next - P.clock;
  }
  ++P.instructions;

  // Pairing decision.
  const uint32_t cls = t.row[kColPairClass];
  // 1 issues alone; 2 takes the U pipe and waits for a partner; 3 joins a waiting line or else
  // issues alone; 4 joins a waiting line or else waits itself. 0 means undecided.
  int decision = 0;
  // any records that something speaks against joining the waiting line; others leaves out the fxch
  // reason, since an fxch may still join a floating-point line.
  bool any = false, others = false;
  auto mark = [&](uint32_t bit) {
    rec.pairing_bits |= bit;
    any = true;
    if (bit != kPiFxch) others = true;
  };
  if (rec.pairing_bits) any = others = true;
  if (t.has_symbol)
    mark(kPiLabel);
  else if (t.entry || t.block_name)
    mark(kPiBasicBlock);
  else if (P.flush)
    any = others = true;
  P.flush = false;
  if (cls == kNP && !nop) mark(kPiNp), decision = 1;
  const bool imm = t.has_imm[0] | t.has_imm[1] | t.has_imm[2];
  if (imm && t.has_disp) {
    mark(kPiImmDisp);
    // Code 4 issues such a line alone, while code 8 still lets it lead a pair.
    if (!decision) decision = code == 4 ? 1 : 2;
  }
  if (cls == kPU) mark(kPiPu);
  const bool waiting = P.waiting && P.u && P.u != &c.sentinel;
  InstRecord* w = waiting ? P.u : nullptr;
  const TimingRecord* wt = w ? w->timing : nullptr;
  if (waiting) {
    if (code == 4) {
      if (t.length >= 8)
        mark(kPiLongInst);
      else if (t.prefix_count || Is0FNonJump(t))
        mark(kPiPrefix);
    } else {
      if (rec.decode_stall > 1) {
        mark(kPiNotInFetch);
        if (t.length >= 8) mark(kPiLongInst);
        if (t.prefix_count) mark(kPiPrefix);
      }
    }
    if (wt->row[kColPairClass] == kFX && !(t.traits & X86_T_FXCH)) mark(kPiPrevNpFp);
    if ((wt->traits & X86_T_STORE_ACCUMULATOR) && ((t.read_mask | t.write_mask) & 1)) mark(kPiMovFromEax);
    const uint32_t address = (t.base_mask | t.index_mask) & kGeneral;
    const bool both_fp = (t.flags & kTfFloat) && (wt->flags & kTfFloat);
    // One chain, so only the first dependency found is reported, address registers before data.
    // Two floating-point lines skip the data tests here.
    if (address & wt->write_mask) {
      mark(kPiExpAgi);
      rec.penalty_bits |= kPenExpAgiU;
    } else if (address & wt->implicit_write & kGeneral) {
      mark(kPiImpAgi);
      rec.penalty_bits |= kPenImpAgiU;
    } else if (!both_fp) {
      if (t.read_mask & wt->write_mask & kGeneral)
        mark(kPiExpFlow);
      else if (t.implicit_read & wt->implicit_write & kGeneral)
        mark(kPiImpFlow);
      else if (t.write_mask & wt->write_mask & kGeneral)
        mark(kPiExpOutput);
      else if (t.implicit_write & wt->implicit_write & kGeneral)
        mark(kPiImpOutput);
    }
  }
  const bool general_or_mem = t.has_memory || ((t.read_mask | t.write_mask) & kGeneral);
  if (IsVexel(t)) {
    if (general_or_mem) mark(kPiMmIntMem);
    if (wt && IsVexel(*wt) && cls == kVS && wt->row[kColPairClass] == kVS) mark(kPiMmShift);
    if (wt && IsVexel(*wt) && cls == kVM && wt->row[kColPairClass] == kVM) mark(kPiMmMul);
    // With no reason against it the line may join or wait; otherwise it can only lead the next
    // pair.
    if (!decision) decision = others ? 2 : 4;
  } else if (wt && IsVexel(*wt) && (wt->has_memory || ((wt->read_mask | wt->write_mask) & kGeneral))) {
    mark(kPiPrevMmIntMem);
  }
  if (!decision) {
    if (cls == kPV) {
      if (t.traits & X86_T_FXCH) {
        mark(kPiFxch);
        // An fxch joins only a waiting kFX line and only if nothing else was marked.
        decision = (wt && wt->row[kColPairClass] == kFX && !others) ? 3 : 1;
      } else {
        decision = others ? 2 : 3;
      }
    } else if (cls == kFX) {
      mark(kPiFpNoPair);
      decision = 2;
    } else if (cls == kUV || nop) {
      if (nop && wt && wt->row[kColPairClass] == kFX) mark(kPiPrevNpFp);
      decision = any ? 2 : 4;
    } else if (any) {
      decision = 2;
    }
  }
  // Reached by a class without a rule above when no reason was marked.
  if (!decision) return VOSK_FAIL_PAIRING;

  // Scheduling.
  const bool alone = decision == 1 || (decision == 3 && !waiting);
  const bool uwait = decision == 2 || (decision == 4 && !waiting);
  const bool vpair = (decision == 3 || decision == 4) && waiting;
  InstRecord* agi_u;
  InstRecord* agi_v;
  if (alone || uwait) {
    // The earlier pipes are saved before being overwritten. A later V partner is checked against
    // this same earlier pair, because it issues together with the line now entering U.
    agi_u = P.u, agi_v = P.v;
    P.prev_u = P.u, P.prev_v = P.v;
    P.u = &rec, P.v = &c.sentinel;
    rec.pipe += 2;
    P.waiting = uwait;
    if (alone) {
      P.alone = &rec;
      P.carried = (code == 4 && (rec.pairing_bits & kPiImmDisp)) ? kPiPrevImmDisp : kPiPrevPvNp;
      P.last_paired = false;
    } else {
      P.carried = 0;
    }
  } else if (vpair) {
    agi_u = P.prev_u, agi_v = P.prev_v;
    P.v = &rec;
    rec.pipe += 4;
    // The partner starts in the U line's cycle, so the clock steps back by one. A 1-cycle line at
    // clock 10 moves it to 11; the partner returns it to 10, adds its own cycle, and the pair has
    // cost one.
    P.clock = P.clock > 0 ? P.clock - 1 : 0;
    rec.paired = 1;
    P.waiting = false;
    P.carried = 0;
    P.last_paired = true;
  } else {
    return VOSK_FAIL_SCHEDULE;
  }

  // Penalties.
  uint32_t pen = 0;
  const uint32_t address = (t.base_mask | t.index_mask) & kGeneral;
  const TimingRecord* ut = agi_u ? agi_u->timing : nullptr;
  const TimingRecord* vt = agi_v ? agi_v->timing : nullptr;
  auto leave_implicit = [](const TimingRecord* r) { return (r->traits & X86_T_LEAVE) != 0; };
  if (address) {
    // A LEAVE in the U or V pipe counts through its implicit writes only.
    if (ut && !leave_implicit(ut) && (address & ut->write_mask)) rec.penalty_bits |= kPenExpAgiU;
    if (ut && (address & ut->implicit_write)) rec.penalty_bits |= kPenImpAgiU;
    if (vt && !leave_implicit(vt) && (address & vt->write_mask)) rec.penalty_bits |= kPenExpAgiV;
    if (vt && (address & vt->implicit_write)) rec.penalty_bits |= kPenImpAgiV;
  }
  // Several address interlocks at once still cost a single cycle.
  if (rec.penalty_bits & (kPenExpAgiU | kPenExpAgiV | kPenImpAgiU | kPenImpAgiV)) pen += 1;
  if ((t.flags & kTfCall) && t.decoded.operand1.kind != X86_OPERAND_RELATIVE &&
      t.decoded.operand1.kind != X86_OPERAND_FAR)
    rec.penalty_bits |= kPenIndirectCall;
  if (t.flags2 & kTf2SameBlock) rec.penalty_bits |= kPenTwoJumps;
  if (t.flags2 & kTf2ToNext) {
    rec.penalty_bits |= kPenToNext;
    // PenaltyText prints the same 4 and 5, so the two places must change together.
    pen += (rec.pipe & 0x2) ? 4 : 5;
  }
  uint32_t mul_stall = 0;
  if (IsVexel(t)) {
    const uint32_t sources = t.read_mask & kMmBits;
    for (const auto& r : P.mul_ring)
      if ((r.mask & sources) && r.cycle > P.clock) mul_stall = std::max(mul_stall, r.cycle - P.clock);
    if (mul_stall) {
      // A move out of the registers gets the flag but no stall cycles.
      if (t.traits & X86_T_MM_MOVE_OUT)
        rec.penalty_bits |= kPenMmMov, mul_stall = 0;
      else
        rec.penalty_bits |= kPenPmul, rec.pmul_stall = static_cast<uint8_t>(std::min<uint32_t>(mul_stall, 255));
    }
  }
  if (!(t.flags & kTfFloat) && !IsVexel(t) && P.prev_was_fxch_paired) rec.penalty_bits |= kPenIntFxch, pen += 1;
  const bool fmul = (t.traits & X86_T_FMUL) != 0;
  if (fmul && P.prev_was_fmul) rec.penalty_bits |= kPenFmul, pen += 1;
  if (vpair && wt && t.has_memory && wt->has_memory && t.base_mask && wt->base_mask) {
    const int32_t a = (t.memory_flags & 2) ? t.dest_disp : t.source_disp;
    const int32_t b = (wt->memory_flags & 2) ? wt->dest_disp : wt->source_disp;
    // Compares bits 2 to 4 of the displacements: 0x04 and 0x24 both give 1 and collide, 0x04 and
    // 0x08 do not.
    if (((static_cast<uint32_t>(a) >> 2) & 7) == ((static_cast<uint32_t>(b) >> 2) & 7))
      rec.penalty_bits |= kPenBank, pen += 1;
  }
  uint32_t prefix = 0;
  if (code == 4) {
    const uint32_t n = t.prefix_count + (Is0FNonJump(t) ? 1 : 0);
    prefix = n > c.previous->total_cycles ? n - c.previous->total_cycles : 0;
  } else if (rec.decode_stall > 1) {
    prefix = rec.decode_stall - 1;
  }
  if (prefix) {
    rec.penalty_bits |= kPenPrefix;
    rec.prefix_penalty = static_cast<uint8_t>(std::min<uint32_t>(prefix, 255));
  }
  pen += prefix + mul_stall;
  rec.penalty_cycles = pen;

  // Cycles and the floating-point rules.
  if (!nop && (word & 0x20000000u)) {
    // The word packs issue cycles, latency and the stack effect that StackShift takes, one byte
    // each from the bottom.
    const uint32_t issue = word & 0xff, latency = (word >> 8) & 0xff, effect = (word >> 16) & 0xff;
    if ((t.traits & X86_T_DIVIDE_CLASS)) {
      // A divide holds the pipe for one cycle and leaves the rest as latency, so unrelated lines
      // can go on behind it.
      rec.total_cycles = pen + 1;
      rec.extra_latency = latency > 1 ? latency - 1 : 0;
    } else {
      rec.total_cycles = pen + issue;
      rec.extra_latency = latency > issue ? latency - issue : 0;
    }
    const uint32_t sources = t.read_mask & kFpBits;
    const bool store = (t.traits & X86_T_FSTORE) != 0;
    uint32_t wait = 0;
    for (const auto& r : P.fp_ring) {
      if (!(r.mask & sources)) continue;
      const uint32_t ready = store && r.cycle ? r.cycle - 1 : r.cycle;
      if (ready > P.clock && ready - P.clock > wait) {
        wait = ready - P.clock;
        uint32_t reg = 0;
        for (uint32_t k = 0; k < 8; ++k)
          if (r.mask & sources & (1u << (15 + k))) {
            reg = 16 + k;
            break;
          }
        rec.fp_dep_register = reg;
      }
    }
    if (wait) {
      rec.penalty_bits |= store ? kPenFstDep : kPenFpDep;
      rec.fp_dep_count = static_cast<uint8_t>(std::min<uint32_t>(wait, 255));
    }
    uint32_t fdiv_wait = 0;
    if (P.fdiv_busy > P.clock + wait) {
      // Only what remains after the dependency wait is charged. At clock 10 with a wait of 3 and
      // the divider busy until 20, this adds 7, not 10.
      fdiv_wait = P.fdiv_busy - P.clock - wait;
      rec.penalty_bits |= kPenFdiv;
      rec.fdiv_stall = static_cast<uint8_t>(std::min<uint32_t>(fdiv_wait, 255));
    }
    rec.total_cycles += wait + fdiv_wait;
    // Finds the register an exchange swaps with st(0), falling back to st(1), bit 16.
    const uint32_t exchanged = t.operand_reg[2] >= 16 && t.operand_reg[2] <= 23   ? 1u << (t.operand_reg[2] - 1)
                               : t.operand_reg[0] >= 16 && t.operand_reg[0] <= 23 ? 1u << (t.operand_reg[0] - 1)
                                                                                  : 1u << 16;
    const uint32_t written = (t.write_mask | t.implicit_write) & kFpBits;
    const uint32_t ready = P.clock + rec.total_cycles + rec.extra_latency;
    // A push renames the older results before the new one is stored, because the new result is
    // already named as it stands after the push. Pops run after storing, so a result written to
    // st(1) by a popping line is renamed to st(0) with the rest.
    if (effect == 2)
      for (auto& r : P.fp_ring) r.mask = StackShift(r.mask, effect, exchanged);
    P.fp_ring[P.fp_index] = {written ? written : (1u << 15), ready};
    P.fp_index = (P.fp_index + 1) % 8;
    if (effect != 2)
      for (auto& r : P.fp_ring) r.mask = StackShift(r.mask, effect, exchanged);
    if ((t.traits & X86_T_DIVIDE_CLASS)) P.fdiv_busy = ready > 2 ? ready - 2 : 0;
  } else {
    rec.total_cycles = pen + value;
    rec.extra_latency = 0;
  }
  rec.issue_cycle = P.clock;
  // The multiply stall stays in the line's own total but is taken out of the clock's advance.
  P.clock += rec.total_cycles - std::min(rec.total_cycles, mul_stall);
  // The pair ends no earlier than its U line. vpair implies a waiting line, so w is not null here.
  if (vpair) P.clock = std::max(P.clock, w->issue_cycle + w->total_cycles);
  if (t.traits & X86_T_MM_MULTIPLY) {
    P.mul_ring[P.mul_index] = {t.write_mask & kMmBits, P.clock + (vpair ? 2u : 3u)};
    P.mul_index = (P.mul_index + 1) % 4;
  }
  P.prev_was_fxch_paired = (t.traits & X86_T_FXCH) && vpair;
  P.prev_was_fmul = fmul;
  // A store takes the first free buffer for two cycles; if none is free, nothing is recorded.
  if ((t.memory_flags & 2) && c.write_buffers) {
    for (uint32_t i = 0; i < c.write_buffers; ++i)
      if (P.buffers[i].until <= P.clock) {
        P.buffers[i] = {P.clock, P.clock + 2};
        break;
      }
  }
  rec.penalty_bits &= ~c.suppress_penalty;
  rec.pairing_bits &= ~c.suppress_pairing;
  rec.source_bits &= ~c.suppress_source;
  if (rec.paired && vpair) rec.pairing_bits = 0;
  if (!vpair) rec.paired = 0;
  // Must come last: it wipes the state that the steps above still read and write.
  if (t.flags & kTfCall) ResetPairing(c);
  return 0;
}

}  // namespace vosk
