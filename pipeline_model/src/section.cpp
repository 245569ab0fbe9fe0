// Section trace generation: walks a front end's section records, places each
// instruction on an issue port, splits the walk into issue groups and emits
// each instruction's reads and writes, then an end-of-group record per group.
// Linear in the number of instructions and their operands; the only state it
// leaves behind is the record array, the port flags and the two handles it
// writes into every section record.
#include <algorithm>

#include "model.h"
#include "tables.h"

namespace tessikor {
namespace {

// Bound once at start-up to the same instance the exported function fetches for itself, so port
// flags, group context and instruction info set by these helpers are exactly what the walk sees,
// and the other way round.
Model& m = TheModel();

// Bits of a section record's placement word: bit 16 closes the issue group after the instruction,
// bit 17 marks the end of a bundle. One instruction may carry both.
constexpr std::uint32_t kStopBit = 1u << 16;
constexpr std::uint32_t kBundleEndBit = 1u << 17;

struct PortAnswer {
  std::uint32_t port = 0;  // the last port tried; 0 when no pair of the row fits
  bool ok = false;
};

// Tries to claim a port and mark it busy. A unit with a fixed port skips the table; the others
// search row 3 * bundle + slot, so slot 2 of the second bundle searches row 5. The first free port
// of a matching kind wins, which makes table order the priority. When this fails, the caller
// closes the group, frees the ports and asks again with bundle 0.
PortAnswer AssignPort(std::uint32_t unit, std::uint32_t id, std::uint32_t slot, std::uint32_t kind, std::uint32_t tmpl,
                      std::uint32_t bundle) {
  PortAnswer a;
  const std::int32_t fixed = FixedPort(unit, id);
  if (fixed >= 0) {
    a.port = static_cast<std::uint32_t>(fixed);
    // The sum is 5 for slot 2 of the second bundle, where fixed port 2 is refused even when free.
    // With bundle 0, slots 0 to 2 cannot reach 5, so the caller's second attempt is not refused
    // for this reason.
    if ((slot + 3 * bundle == 5 && fixed == 2) || m.busy[a.port]) return a;
    m.busy[a.port] = a.ok = true;
    return a;
  }
  std::uint32_t k = kind == 5 ? 4 : kind;
  std::uint32_t e = 0;
  // Kind 1 is translated by position before the search: to 6 in slot 0, to 4 in slot 2, and by
  // template in slot 1, where unlisted templates keep it as 1. For example slot 1, template 8,
  // second bundle searches row 4 for kind 4.
  switch (slot) {
    case 0:
      if (k == 1) k = 6;
      break;
    case 1:
      e = 1;
      if (k == 1) {
        if (tmpl == 0 || tmpl == 1 || tmpl == 8)
          k = 4;
        else if (tmpl == 4 || tmpl == 5 || tmpl == 7 || tmpl == 12)
          k = 6;
      }
      break;
    case 2:
      e = 2;
      if (k == 1) k = 4;
      break;
    default: break;
  }
  const std::uint32_t row = 3 * bundle + e;
  for (const PortPair& pair : PortRow(row)) {
    if (pair.kind != k) continue;
    // Stored before the busy test, so a failed search still names the last matching port.
    a.port = pair.port;
    if (!m.busy[pair.port]) {
      m.busy[pair.port] = a.ok = true;
      break;
    }
  }
  // The long move takes an integer port and blocks a floating-point one.
  if (unit == 7 && a.ok) {
    // The port just claimed is given back first because it may be the very port tested below. In
    // row 1 the move then blocks port 4 and takes port 2; in row 4 it blocks port 5 and takes port
    // 3.
    m.busy[a.port] = false;
    if (row == 1 || row == 4) {
      m.busy[row == 1 ? 4 : 5] = true;
      a.port = row == 1 ? 2 : 3;
      a.ok = !m.busy[a.port];
      if (a.ok) m.busy[a.port] = true;
    }
  }
  if ((tmpl == 9 || tmpl == 11) && (row == 2 || row == 5)) {
    // With every port busy the next instruction cannot be placed, which is what closes the group
    // if nothing else has. Units with a fixed port have returned before this point. The reason
    // survives a second bundle end, but a stop bit overwrites it.
    m.context.end_reason = kEndTemplate;
    m.busy.fill(true);
  }
  return a;
}

// These registers have fixed values, so nothing can depend on a write to them: general 0,
// predicate 0, floating-point 0 and 1. Floating-point 2 is the first one of its class that gets a
// record.
bool ConstantRegister(std::uint32_t decoder_class, std::uint32_t number) {
  return ((decoder_class == kRegClassGeneral || decoder_class == kRegClassPredicate) && number == 0) ||
         (decoder_class == kRegClassFloat && number <= 1);
}

// Emits one instruction's records. Holds what every record of it shares.
class Emitter {
 public:
  // Keeps references to the list and the section record, so an emitter must not outlive either.
  Emitter(TraceList& list, const SectionRecord& r, std::uint32_t unit, std::uint32_t port)
      : list_(list), r_(r), unit_(unit), port_(port) {}

  std::uint8_t predicate = 0;  // for operand records

  // Goes straight to Add, without the class filter or mode question of Operand, so the caller asks
  // the mode first. It stamps qp itself because the predicate member is set only afterwards.
  std::int32_t Predicate(std::uint8_t qp) {
    TraceRecord t = Base(kHandlerPredicateRead, qp, 5, qp);
    t.port = 0;
    t.predicate_read = 1;
    return Add(t);
  }
  // Source step 1 and destination step 2 (reads), steps 4 and 5 (writes).
  std::int32_t Register(std::uint32_t decoder_class, std::uint32_t number, std::uint32_t handler) {
    if (ConstantRegister(decoder_class, number)) return kTessikorOk;
    return Operand(handler, DecoderClassToResource(decoder_class), number);
  }
  // Yields up to two records for one decoder operand. A memory operand is represented by its base
  // register, and an absent register counts as success.
  std::int32_t Descriptor(const KqOperand& d, std::uint32_t handler) {
    switch (d.kind) {
      case kOperandRegister:
        if (!d.present) return kTessikorOk;
        return Register(d.reg_class, d.reg_number, handler);
      case kOperandMemory:
        if (!d.base_present) return kTessikorOk;
        return Register(d.base_class, d.base_number, handler);
      case kOperandIndexedFile: {
        // The file is recorded as register 0 of its class with the caller's handler, while the
        // register that indexes it is recorded as a read even when the file itself is written.
        const std::int32_t s = Operand(handler, IndexedFileClass(d.file_number), 0);
        if (s != kTessikorOk) return s;
        if (d.present != 0 && ConstantRegister(d.reg_class, d.reg_number)) return kTessikorOk;
        return Register(d.index_class, d.index_number, kHandlerPredicatedRead);
      }
      default: return kTessikorOk;
    }
  }
  std::int32_t ImplicitCode(std::uint32_t code, std::uint32_t handler) {
    const ImplicitOperand op = Implicit(code);
    if (op.reg < 0) return kTessikorOk;
    return Operand(handler, op.res_class, static_cast<std::uint32_t>(op.reg));
  }

 private:
  // Takes the position from m.info, so the walk must have filled that for this instruction first.
  // Only the low 8 bits of the register number are kept: 0x105 becomes 5.
  TraceRecord Base(std::uint32_t handler, std::uint32_t reg, std::uint32_t res_class, std::uint8_t pred) const {
    TraceRecord t{};
    t.reg = reg & 0xFF;
    t.res_class = res_class;
    t.unit_type = unit_;
    t.port = port_;
    t.address = r_.address;
    t.handler = handler;
    t.predicate = pred;
    t.position = static_cast<std::uint16_t>(m.info.position);
    t.inst_id = r_.inst_id;
    return t;
  }
  std::int32_t Operand(std::uint32_t handler, std::uint32_t res_class, std::uint32_t reg) {
    if (res_class == 0 || res_class == 16 || res_class == 19) return kTessikorOk;
    // Asked anew for each operand, so an answer of 6 drops this record alone and later operands
    // can still be recorded.
    if (AskMode() == 6) return kTessikorOk;
    return Add(Base(handler, reg, res_class, predicate));
  }
  std::int32_t Add(const TraceRecord& t) { return Append(list_, t, nullptr); }

  TraceList& list_;
  const SectionRecord& r_;
  std::uint32_t unit_;
  std::uint32_t port_;
};

// An operand record that cannot be stored fails the whole trace (7): a trace
// with holes would replay as if the instruction had fewer dependencies.
std::int32_t EmitInstruction(std::uint32_t i, SectionRecord& r, std::uint32_t unit, std::uint32_t port,
                             TraceList& list) {
  // Runs before the trace info is filled, so a position the callback changes in m.info reaches
  // both that info and the records.
  Call(1, &m.context, &m.info);
  TessikorInstTraceInfo ti{};
  ti.record_index = i;
  ti.flags = r.flags;
  ti.inst_id = r.inst_id;
  ti.position = static_cast<std::uint16_t>(m.info.position);
  ti.unit_type = unit;
  ti.port = static_cast<std::uint8_t>(port);
  ti.address = r.address;

  Emitter emit(list, r, unit, port);
  // Predicate register 0 is constantly true and gets no read record. Otherwise the number also
  // goes into m.info, from where the end-of-group record takes it.
  if (r.predicated != 0 && r.qp != 0) {
    ti.predicate = static_cast<std::uint8_t>(r.qp);
    m.info.predicate = ti.predicate;
    if (AskMode() != 6)
      if (const std::int32_t s = emit.Predicate(ti.predicate); s != kTessikorOk) return s;
  }
  // Instructions that act even under a false predicate, such as id 9 (cmp.eq.unc), must not have
  // their operands skipped with it, so those records carry predicate 0.
  emit.predicate = is_false_pred_exec(r.inst_id) != 0 ? 0 : ti.predicate;

  if (AskMode() != 6) {
    const KqStaticInfo* info = m.static_info[r.inst_id];
    const bool base_update = (r.flags & kInstBaseUpdate) != 0;
    const auto ended = [](const KqOperand& d) { return d.kind == kOperandNone; };
    std::int32_t s = kTessikorOk;
    // The first failure sticks: later steps are passed over and the status is returned after step
    // 6.
    auto run = [&](auto&& step) {
      if (s == kTessikorOk) s = step();
    };
    // 1. sources read
    for (const KqOperand& d : r.sources) {
      if (ended(d)) break;
      run([&] { return emit.Descriptor(d, kHandlerPredicatedRead); });
    }
    // 2. destinations that are also read; memory bases with the extra cycle
    for (const KqOperand& d : r.destinations) {
      if (ended(d)) break;
      if (d.kind == kOperandMemory)
        run([&] { return emit.Descriptor(d, kHandlerPredicatedReadExtra); });
      else if (d.access & kOperandDestAlsoRead)
        run([&] { return emit.Descriptor(d, kHandlerPredicatedRead); });
    }
    // 3. implicit sources
    if (info != nullptr)
      for (std::uint8_t code : info->implicit_sources) {
        if (code == 0) break;
        if (code != 8 && code != 16) run([&] { return emit.ImplicitCode(code, kHandlerPredicatedRead); });
      }
    // 4. destinations written
    for (std::size_t j = 0; j < kKqMaxDestinations; ++j) {
      const KqOperand& d = r.destinations[j];
      if (ended(d)) break;
      const bool marked = j == 0 && (r.flags & kInstFirstDestination) != 0;
      // With a base update, a marked first destination keeps the ordinary write and the remaining
      // destinations become short writes. Without one, all use the ordinary write.
      const std::uint32_t handler = !marked && base_update ? kHandlerShortWrite : kHandlerWrite;
      if (d.kind == kOperandMemory) {
        if (base_update) run([&] { return emit.Descriptor(d, handler); });
      } else if (d.kind == kOperandRegister && marked) {
        const KqOperand* asked = &d;
        // The callback receives the address of the pointer: it may substitute another operand, or
        // set null to suppress the write.
        Call(5, &asked, nullptr);
        if (asked != nullptr) run([&] { return emit.Descriptor(*asked, handler); });
      } else {
        run([&] { return emit.Descriptor(d, handler); });
      }
    }
    // 5. sources also written; updated memory bases
    for (const KqOperand& d : r.sources) {
      if (ended(d)) break;
      if (d.kind == kOperandMemory) {
        if (base_update) run([&] { return emit.Descriptor(d, kHandlerShortWrite); });
      } else if (d.access & kOperandSourceAlsoWritten) {
        run([&] { return emit.Descriptor(d, kHandlerShortWrite); });
      }
    }
    // 6. implicit destinations
    if (info != nullptr)
      for (std::uint8_t code : info->implicit_destinations) {
        if (code == 0) break;
        if (code != 8 && code != 16) run([&] { return emit.ImplicitCode(code, kHandlerWrite); });
      }
    if (s != kTessikorOk) return s;
  }
  // Called last, and in mode 6 too, so the function sees a list that already holds this
  // instruction's records. It gets the section record from byte 4 on, where the front end's
  // instruction entry lies.
  if (TessikorStaticFunction f = m.rows[r.inst_id].function) f(&ti, reinterpret_cast<std::uint8_t*>(&r) + 4, &list);
  return kTessikorOk;
}

// The reason travels in the reg field; class, port, unit and address stay 0.
TraceRecord EndRecord(std::uint32_t reason, const TessikorInstInfo& info) {
  TraceRecord t{};
  t.reg = reason;
  t.handler = kHandlerEndOfIssueGroup;
  t.predicate = static_cast<std::uint8_t>(info.predicate);
  t.inst_id = info.inst_id;
  return t;
}

// Publishes the caller's list and section for the length of the walk and clears them on every
// return path, so the model keeps no pointer to them afterwards.
struct WalkScope {
  WalkScope(TraceList* list, SectionRecord* section) {
    m.walk_list = list;
    m.walk_section = section;
  }
  ~WalkScope() {
    m.walk_list = nullptr;
    m.walk_section = nullptr;
  }
};

}  // namespace
}  // namespace tessikor

using namespace tessikor;

extern "C" std::int32_t tessik_generate_section_trace(SectionRecord* section, std::uint32_t count, std::uintptr_t,
                                                      std::uintptr_t, TraceList* list) {
  Model& m = TheModel();
  if (!m.open) return kTessikorNotOpen;
  if (list == nullptr || (count != 0 && section == nullptr)) return kTessikorBadArgument;
  // All ids are checked before anything is written: a bad one leaves the list untouched, and the
  // per-id arrays can then be indexed without further tests.
  for (std::uint32_t i = 0; i < count; ++i)
    if (section[i].inst_id >= kTessikorInstIds) return kTessikorBadInstId;

  const std::uint32_t mode = AskMode();
  list->count = 0;
  list->records = m.records.data();
  if (count == 0) return kTessikorOk;
  WalkScope scope(list, section);

  m.context = TessikorGroupContext{kHandleTraceList, kHandleSection, count, 0, 0, 0};
  m.info = TessikorInstInfo{section[0].address, 0, 0, section[0].inst_id, 0, 0};
  Call(4, &m.context, &m.info);
  std::uint32_t bundle = 0;
  bool group_end = false;
  const std::uint32_t first_address = section[0].entry_address;

  for (std::uint32_t i = 0; i < count; ++i) {
    SectionRecord& r = section[i];
    // The group a failed placement closes is described as it stood after the
    // previous instruction.
    const TessikorInstInfo previous_info = m.info;
    m.context.index = i;
    m.context.end_reason = 0;
    const std::uint32_t unit = UnitTypeOf(r.inst_id);
    m.info = TessikorInstInfo{r.address, 0, 0, r.inst_id, unit, r.entry_address - first_address};
    r.static_row = kHandleStaticRow | r.inst_id;
    r.static_info = kHandleStaticInfo | r.inst_id;

    PortAnswer port = AssignPort(unit, r.inst_id, r.slot, r.slot_kind, r.template_number, bundle);
    if (!port.ok) {
      // The instruction that found no port opens the next group. Its predecessor's info closes the
      // old one, and bundle restarts at 0, so slot 1 moves from row 4 to row 1.
      if (mode != 6)
        if (Append(*list, EndRecord(kEndNoFreePort, previous_info), nullptr) != kTessikorOk)
          return kTessikorOutOfMemory;
      FreePorts();
      bundle = 0;
      port = AssignPort(unit, r.inst_id, r.slot, r.slot_kind, r.template_number, 0);
    }
    m.info.port = port.port;
    const std::int64_t group_latency = m.context.group_latency;  // packed field: no references
    if (UnitLatency(unit) > group_latency) m.context.group_latency = UnitLatency(unit);

    if (const std::int32_t s = EmitInstruction(i, r, unit, port.port, *list); s != kTessikorOk) return s;

    // A stop sets its reason unconditionally; the later causes fill it in only while it is still
    // 0.
    if (r.placement & kStopBit) {
      group_end = true;
      m.context.end_reason = kEndStop;
    }
    if (r.placement & kBundleEndBit) {
      if (++bundle >= 2) {
        group_end = true;
        if (!(r.placement & kStopBit) && m.context.end_reason == 0) m.context.end_reason = kEndSecondBundle;
      }
    }
    if (r.inst_id == 1235 || r.inst_id == 1245 || r.inst_id == 1246) {
      group_end = true;
      if (m.context.end_reason == 0) m.context.end_reason = kEndSerializing;
    }
    // Callback 2 comes before kEndLastRecord is decided, so only callback 3 can see that reason.
    Call(2, &m.context, &m.info);

    const bool last = i + 1 == count;
    if (!group_end && last && m.context.end_reason == 0) m.context.end_reason = kEndLastRecord;
    // The last instruction closes its group even without a stop, so no ports stay busy after the
    // walk. Mode 6 frees them too, but without callback 3 or an end record.
    if (group_end || last) {
      if (mode != 6) {
        Call(3, &m.context, &m.info);
        if (Append(*list, EndRecord(m.context.end_reason, m.info), nullptr) != kTessikorOk) return kTessikorOutOfMemory;
        m.context.group_latency = 0;
        m.context.end_reason = 0;
      }
      FreePorts();
      bundle = 0;
      group_end = false;
    }
    // In mode 5 callback 4 is repeated before each later instruction on a 32-byte boundary: 0x4020
    // qualifies, 0x4010 does not. The context still describes the instruction just finished.
    if (!last && mode == 5 && (section[i + 1].address & 0x1F) == 0) Call(4, &m.context, &m.info);
  }
  // Set again because the record array may have moved while it grew.
  list->records = m.records.data();
  return kTessikorOk;
}
