// The decode/retire model of the out-of-order processors (codes 16 to 128):
// 4-1-1 decode groups, partial-register and partial-flag stalls, load after a
// partly overlapping store, segment-register writes, floating-point/Vexel
// transitions and serializing instructions. It counts no cycles; the windows
// are counted in instructions. One call per line, O(1).
#include <algorithm>

#include "analyzer.h"
#include "vosk/vosk.h"

namespace vosk {
namespace {

// Passes one instruction at a time through the state in c.retire and adds stall bits and
// decode-group marks to its record. Registers, stores and flags are each checked against earlier
// writes before the instruction's own write is entered, so the order of the steps matters and
// lines must come in program order. A window is kept as the instruction count at which it ends: a
// write at 20 with a window of 10 still counts at 29 but not at 30. Processors outside the decode
// group get only the store check.
constexpr uint32_t kNarrowWindow = 10, kTargetWindow = 8, kStoreWindow = 7, kFlagWindow = 10;

bool IsZeroingIdiom(const TimingRecord& t) {
  static constexpr uint32_t kIds[] = {542, 543, 545, 546, 583, 584, 586, 587};
  if (std::find(std::begin(kIds), std::end(kIds), t.id) == std::end(kIds)) return false;
  const x86_decode_record& d = t.decoded;
  if (d.operand3.kind != X86_OPERAND_REGISTER) return false;
  for (const x86_operand* op : {&d.operand1, &d.operand2})
    if (op->kind == X86_OPERAND_REGISTER && op->reg_id == d.operand3.reg_id) return true;
  return false;
}

// A general register and how wide it is used (1..8, 8/16/32, high byte).
struct Use {
  uint32_t reg, width;
  bool high;
};

// A register that is not a general one has width 0 and adds nothing; the two all-register ids are
// spread into eight uses.
void AddUse(std::vector<Use>& out, uint32_t reg_id) {
  bool high = false;
  const uint32_t width = GeneralWidth(reg_id, &high);
  if (width) out.push_back({RegisterNumber(X86_CLASS_GENERAL, reg_id, 0), width, high});
  if (reg_id == X86_REG_ALL_R32 || reg_id == X86_REG_ALL_R16)
    for (uint32_t r = 1; r <= 8; ++r) out.push_back({r, reg_id == X86_REG_ALL_R32 ? 32u : 16u, false});
}

// The access codes decide the double cases: a source with access 2 is also written and a
// destination with access 1 is also read. Base and index of a memory operand are reads, even when
// the memory itself is the destination.
void Uses(const TimingRecord& t, std::vector<Use>* reads, std::vector<Use>* writes) {
  const x86_decode_record& d = t.decoded;
  const x86_operand* sources[] = {&d.operand1, &d.operand2};
  for (const x86_operand* op : sources) {
    if (op->kind == X86_OPERAND_REGISTER) AddUse(*reads, op->reg_id);
    if (op->kind == X86_OPERAND_REGISTER && op->access == 2) AddUse(*writes, op->reg_id);
    if (op->kind == X86_OPERAND_MEMORY) {
      if (op->base_present) AddUse(*reads, op->base_id);
      if (op->index_present) AddUse(*reads, op->index_id);
    }
  }
  const x86_operand& dst = d.operand3;
  if (dst.kind == X86_OPERAND_REGISTER) {
    AddUse(*writes, dst.reg_id);
    if (dst.access == 1) AddUse(*reads, dst.reg_id);
  } else if (dst.kind == X86_OPERAND_MEMORY) {
    if (dst.base_present) AddUse(*reads, dst.base_id);
    if (dst.index_present) AddUse(*reads, dst.index_id);
  }
  if (const x86_implicit_register_use* imp = x86_implicit_registers(d.implicit_registers)) {
    for (uint32_t i = 0; i < imp->read_count; ++i) AddUse(*reads, imp->read[i]);
    for (uint32_t i = 0; i < imp->write_count; ++i) AddUse(*writes, imp->written[i]);
  }
}

bool ReadsFlags(const TimingRecord& t) { return (t.implicit_read & (1u << 14)) != 0; }

}  // namespace

void ResetRetire(Context& c) { c.retire = RetireState{}; }

void RunDecodeRetire(Context& c, InstRecord& rec) {
  RetireState& R = c.retire;
  const TimingRecord& t = *rec.timing;
  const uint32_t now = c.instructions;
  const bool decoder_path = c.cpu & kDecodeRetireGroup;

  if (decoder_path) {
    // 1. Decode groups: one complex decoder, two simple ones.
    const bool alone = t.uops == 99 || (t.flags2 & kTf2Serialize);
    const bool long_inst = t.length >= 8;
    // An instruction of at most one uop joins the group while a simple decoder is free; otherwise
    // it opens a new group on the complex one. Uop counts 2, 1, 1, 1 open groups at the first and
    // the fourth. Long or serializing instructions leave no slot for a follower.
    if (!alone && !long_inst && R.free_slots > 0 && t.uops <= 1) {
      --R.free_slots;
    } else {
      rec.pipe += 8;
      R.free_slots = (alone || long_inst || t.uops == 99) ? 0 : 2;
    }
    if (t.flags & (kTfJump | kTfCall)) R.free_slots = 0;

    // 2. Partial-register sets carried to a branch target.
    if ((c.flags & VOSK_OPEN_PARTIAL_AT_TARGETS) && t.entry && t.entry->has_partial) {
      // The masks saved at the jump are merged with the current ones and get a fresh, shorter
      // window counted from the target line.
      R.pending_narrow |= t.entry->partial[4];
      R.pending16 |= t.entry->partial[5];
      for (uint32_t r = 1; r <= 8; ++r)
        if ((t.entry->partial[4] | t.entry->partial[5]) & (1u << (r - 1))) R.pending_until[r] = now + kTargetWindow;
    }

    std::vector<Use> reads, writes;
    Uses(t, &reads, &writes);
    // 3. Reads of a wider register than the pending write.
    const bool narrow_reader = (t.traits & X86_T_NARROW_READ) || ((t.traits & X86_T_SEGMENT_LOAD) && !t.prefix_count);
    for (const Use& u : reads) {
      const uint8_t bit = static_cast<uint8_t>(1u << (u.reg - 1));
      if (now >= R.pending_until[u.reg]) continue;
      // After a write to al, a read of eax or ax stalls, but a read of al only with narrow_reader
      // set. After a write to ax only a 32-bit read stalls.
      const bool stalls =
          ((R.pending_narrow & bit) && (u.width > 8 || narrow_reader)) || ((R.pending16 & bit) && u.width == 32);
      if (stalls) {
        const bool at_target = t.entry && t.entry->has_partial;
        rec.stall_bits |= at_target ? kStPartialTarget : kStPartial;
        (at_target ? rec.partial_target_register : rec.partial_register) = u.reg;
        // Cleared so that one narrow write is reported once, at its first wide reader.
        R.pending_narrow &= ~bit;
        R.pending16 &= ~bit;
      }
    }
    // 4. Writes.
    if (IsZeroingIdiom(t)) {
      for (const Use& u : writes) {
        const uint8_t bit = static_cast<uint8_t>(1u << (u.reg - 1));
        R.pending_narrow &= ~bit, R.pending16 &= ~bit;
        R.pending_until[u.reg] = 0;
        R.zeroed |= bit;
      }
    } else {
      for (const Use& u : writes) {
        const uint8_t bit = static_cast<uint8_t>(1u << (u.reg - 1));
        // In a register that was just zeroed, narrow writes leave nothing pending: after xor eax,
        // eax and a write to al, reading eax does not stall. The next ordinary 32-bit write ends
        // this state.
        if (R.zeroed & bit && u.width < 32) continue;
        if (u.width == 8) {
          R.pending_narrow |= bit;
          (u.high ? R.high : R.low) |= bit;
          R.pending_until[u.reg] = now + kNarrowWindow;
        } else if (u.width == 16) {
          R.pending16 |= bit;
          R.pending_until[u.reg] = now + kNarrowWindow;
        } else {
          R.pending_narrow &= ~bit, R.pending16 &= ~bit, R.zeroed &= ~bit;
          R.pending_until[u.reg] = 0;
        }
      }
    }
    const x86_operand& dst = t.decoded.operand3;
    if (dst.kind == X86_OPERAND_REGISTER && dst.reg_class == X86_CLASS_SEGMENT)
      rec.stall_bits |= dst.reg_id == X86_REG_DS ? kStSegDs : kStSegOther;
  }

  // 5. A load that only partly overlaps a live store.
  const x86_decode_record& d = t.decoded;
  const x86_operand* load = nullptr;
  for (const x86_operand* op : {&d.operand1, &d.operand2})
    if (op->kind == X86_OPERAND_MEMORY) load = op;
  // A destination that is read as well as written takes the place of a memory source as the load.
  if (d.operand3.kind == X86_OPERAND_MEMORY && d.operand3.access == 1) load = &d.operand3;
  if (load && !(t.flags & kTfAddressOnly)) {
    const int64_t ls = load->disp, le = ls + load->mem_size;
    for (auto& s : R.stores) {
      if (!s.live || s.valid_until <= now) continue;
      // Addresses are compared by their registers and displacement only; a store through other
      // registers is not matched, even if it hits the same bytes.
      if (s.base != load->base_id || s.index != load->index_id || s.segment != load->seg_id) continue;
      const int64_t ss = s.disp, se = ss + s.size;
      // With a 4-byte store at displacement 0, a 4-byte load at 2 counts as partial, and so does a
      // single byte at 1. A byte at 0 starts with the store and fits in it, so it passes, and a
      // load at 4 does not overlap.
      const bool partial = (ls > ss && ls < se) || (ss > ls && ss < le) || (ls == ss && s.size < load->mem_size);
      if (!partial) continue;
      rec.stall_bits |= kStMem;
      const uint32_t until = s.valid_until;
      // Stores whose window ends later than the matched one lose 3 instructions or are dropped: if
      // the match ends at 20, an end of 24 becomes 21 and an end of 23 becomes 0.
      for (auto& o : R.stores)
        if (o.live && o.valid_until > until) o.valid_until = o.valid_until > until + 3 ? o.valid_until - 3 : 0;
      break;
    }
  }
  if (d.operand3.kind == X86_OPERAND_MEMORY && !(t.flags & kTfAddressOnly)) {
    const x86_operand& st = d.operand3;
    // Entered after the load check, so that an instruction which reads and writes the same memory
    // does not match its own store. The ring of ten overwrites its oldest entry.
    R.stores[R.store_index] = {st.base_id, st.index_id, st.seg_id, st.mem_size, now + kStoreWindow, st.disp, true};
    R.store_index = (R.store_index + 1) % 10;
  }
  if (!decoder_path) return;

  // 6. Flags read after a partial flag write.
  const uint32_t use = t.row[kColFlagUse];
  if (use == 0x8000) {
    R.flag_set = 0, R.flag_until = 0, R.flag_partial = false, R.flag_full = false;
  } else {
    if (ReadsFlags(t) && now < R.flag_until) {
      const uint32_t wanted = use & 0x3f;
      // After a partial write a flag reader stalls whichever flags it wants; after a full one only
      // if it wants a bit outside flag_set.
      if (R.flag_partial || (wanted & ~R.flag_set)) {
        rec.stall_bits |= kStFlags;
        R.flag_set = 0, R.flag_until = 0, R.flag_partial = false;
      }
    }
    if (use & (0x1000 | 0x4000)) {
      const bool full = use & 0x4000;
      // Bits add up over successive partial writes, 0x01 and 0x02 giving 0x03, but a write that
      // follows a full one starts the set anew.
      R.flag_set = (R.flag_full ? 0 : R.flag_set) | (use & 0x3f);
      R.flag_partial = !full;
      R.flag_full = full;
      R.flag_until = now + kFlagWindow;
    }
  }
  // 7. Floating-point and Vexel transitions.
  if (t.traits & X86_T_MM_OPERANDS) {
    // Bit 1 stands for a preceding x87 instruction and bit 2 for an EMMS since; either makes the
    // next MM instruction report a transition. An x87 instruction after MM code only changes the
    // state.
    if (R.transition & 3) rec.stall_bits |= kStVexelTrans;
    R.transition = 4;
  } else if (t.traits & X86_T_X87) {
    R.transition = 1;
  } else if ((t.traits & X86_T_EMMS) && (R.transition & 5)) {
    R.transition |= 2;
  }
  // 8. Bits of the second flags word.
  if (t.flags2 & kTf2Serialize) rec.stall_bits |= kStSerialized;
  if (t.flags2 & kTf2VexelPrefix) rec.stall_bits |= kStVexelPrefix;
  if (t.flags2 & 0x18) rec.stall_bits |= kStDecode;
  // Branch targets remember the partial-register state.
  if ((c.flags & VOSK_OPEN_PARTIAL_AT_TARGETS) && (t.flags & (kTfJump | kTfCall)) && t.target_segment) {
    // Has to run before step 9, which clears the masks at a call. A later jump to the same target
    // replaces what an earlier one stored.
    if (CodeEntry* e = c.map.Code(t.target_segment, t.target_offset)) {
      e->has_partial = true;
      e->partial[4] = R.pending_narrow;
      e->partial[5] = R.pending16;
    }
  }
  // 9. A call starts afresh.
  if (t.flags & kTfCall) {
    const uint32_t slots = R.free_slots;
    R = RetireState{};
    // Step 1 has set the slots to 0 for the call; carrying that over makes the next instruction
    // open a new group.
    R.free_slots = slots;
  }
  // 10. Shared bookkeeping.
  if (!(c.cpu & kPairingGroup)) Bookkeeping(c, rec);
  // Done last so that the filter covers the bits set by all the steps above.
  rec.stall_bits &= ~c.suppress_stall;
}

}  // namespace vosk
