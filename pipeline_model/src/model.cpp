// The model's lifecycle, per-processor clock, predicates and rotation; the
// read and write rules on register resources with their pending writes; and
// trace records with their replay.
//
// Every resource access goes through the current processor's rename map.
// Reads and writes are O(1); the end of an issue group is linear in the
// writes it applies; a replay is linear in the records it handles.
#include <algorithm>
#include <cstring>
#include <new>

#include "model.h"
#include "tables.h"
#include "tessikor/testing.h"

namespace tessikor {

// The function-local static is built on the first call, so every user gets the same constructed
// object regardless of the order in which static initialisers run.
Model& TheModel() {
  static Model model;
  return model;
}

namespace {

Model& m = TheModel();

constexpr std::uint32_t kRecordGrowth = 512;
constexpr std::uint32_t kPendingGrowth = 100;

void RebuildMasks() {
  for (std::uint32_t i = 0; i < 64; ++i) m.masks[i] = std::uint64_t{1} << i;
}

// assign overwrites existing entries as well as sizing the arrays, so a second call on an open
// model also forgets old writers and ready cycles. Classes count from 1.
void AllocateResources(Processor& p) {
  for (std::uint32_t c = 1; c <= kTessikorResourceClasses; ++c)
    p.resources[c].assign(RegisterCount(c), ResourceEntry{});
}

void Identity(std::vector<std::uint32_t>& map, std::uint32_t c) {
  map.resize(RegisterCount(c));
  for (std::uint32_t i = 0; i < map.size(); ++i) map[i] = i;
}

// Swapping with an empty vector gives the memory back, which clear() would not. Pending writes and
// clocks are left as they are.
void FreeArrays() {
  for (Processor& p : m.cpus) {
    for (auto& r : p.resources) std::vector<ResourceEntry>().swap(r);
    for (auto& r : p.rename) std::vector<std::uint32_t>().swap(r);
  }
}

// new[first] = old[last], new[k] = old[k-1].
void Rotate(std::vector<std::uint32_t>& map, std::uint32_t first, std::uint32_t last) {
  if (last >= map.size() || first >= last) return;
  // A right rotation by one. With first 32 and last 127, logical 32 takes the physical register
  // 127 had and 33 takes that of 32, so a value written as 32 is next read as 33.
  std::rotate(map.begin() + first, map.begin() + last, map.begin() + last + 1);
}

// The entry an operand names on the current processor, or null when the
// class, register or processor is outside what the model holds.
ResourceEntry* Entry(Processor& p, std::uint32_t res_class, std::uint32_t physical) {
  if (res_class < 1 || res_class > kTessikorResourceClasses) return nullptr;
  auto& array = p.resources[res_class];
  return physical < array.size() ? &array[physical] : nullptr;
}

bool Physical(Processor& p, const TraceRecord& o, std::uint32_t& physical) {
  if (o.res_class < 1 || o.res_class > kTessikorResourceClasses) return false;
  const auto& map = p.rename[o.res_class];
  // Only the low 8 bits name the register, so a reg word of 0x120 means register 32.
  const std::uint32_t logical = o.reg & 0xFF;
  if (logical >= map.size()) return false;
  physical = map[logical];
  return true;
}

void Report(std::uint32_t writer_address, const TraceRecord& o, std::uint32_t kind, std::uint32_t penalty) {
  // The array lives on the stack: the callback in slot 10 may use it only during the call.
  std::uint32_t words[6] = {writer_address, o.address, kind, o.reg & 0xFF, o.res_class, penalty};
  Call(10, words, nullptr);
}

std::int32_t EndOfGroup();

// Compares the entry's ready cycle with t, the cycle the read counts as happening in. If the value
// is not ready by t, the clock advances by the difference; with clock and t at 10 and ready at 14,
// it moves to 14. A destination read is the check made before a register is written again.
std::int32_t Read(const TraceRecord* operand, std::uint32_t physical, bool destination, bool extra) {
  if (!m.open) return kTessikorNotOpen;
  if (operand == nullptr) return kTessikorBadArgument;
  const TraceRecord o = *operand;
  Processor& p = m.cpu();
  const ResourceEntry* entry = Entry(p, o.res_class, physical);
  if (entry == nullptr) return kTessikorBadArgument;
  const ResourceEntry e = *entry;  // callbacks below may renew the arrays
  const std::uint32_t u = o.unit_type;
  std::int64_t t = p.clock;
  if (e.written) {
    // A destination check against these writer units tolerates a result up to three cycles away.
    if (destination && e.writer_unit >= 40 && e.writer_unit <= 42) t = p.clock + 3;
    // The extra latency between two units applies only when the write took its latency from the
    // unit table or the unit 43/44 rule, not from its caller or the short flag. It moves t back:
    // with clock 10, ready 10 and x 2, t is 8 and the read stalls for 2 cycles.
    if (e.short_flag == 0 && e.given_latency == 0 && !destination && o.res_class != 5) {
      std::int64_t x = ExtraLatency(e.writer_unit, u);
      if (extra && !(e.writer_unit == 3 && e.writer_port <= 1)) x += 1;
      if (x > 0) t -= x;
    }
  }
  if (e.ready <= t) return kTessikorOk;
  // For these writers the wait is not computed from the ready cycle. The issue group is closed
  // early, which applies its pending writes and adds 1 plus any set delay, and then 11 more cycles
  // pass. The report is made even if closing the group failed; that status is returned.
  if (e.writer_unit >= 9 && e.writer_unit <= 13) {
    Call(7, nullptr, nullptr);
    const std::int32_t status = EndOfGroup();
    p.clock += 11;
    Report(e.writer_address, o, destination ? 3 : 1, 1);
    return status;
  }
  // These readers get one cycle of grace after such a writer on port 0 or 1: with t at 10, ready
  // at 11 passes and ready at 13 stalls for 2 cycles, not 3.
  if ((u == 21 || (u >= 38 && u <= 42)) && (e.writer_unit == 3 || e.writer_unit == 7) && e.writer_port <= 1) {
    t += 1;
    if (e.ready <= t) return kTessikorOk;
  }
  std::int64_t stall = e.ready - t;
  // The callback receives the address of stall, and the clock then advances by whatever value it
  // leaves there, so it can lengthen, shorten or cancel the wait.
  Call(e.writer_unit >= 38 && e.writer_unit <= 42 ? 9 : 8, &stall, nullptr);
  p.clock += stall;
  Report(e.writer_address, o, 1, 0);
  return kTessikorOk;
}

std::int32_t Write(const TraceRecord* operand, std::uint32_t physical, std::uint32_t port, std::uint32_t latency,
                   std::uint32_t short_flag) {
  if (!m.open) return kTessikorNotOpen;
  if (operand == nullptr) return kTessikorBadArgument;
  const TraceRecord o = *operand;
  Processor& p = m.cpu();
  ResourceEntry* e = Entry(p, o.res_class, physical);
  if (e == nullptr) return kTessikorBadArgument;
  // A nonzero latency from the caller wins, then the fixed single cycle, and the unit table comes
  // last.
  const std::int64_t used = latency != 0                                                  ? latency
                            : (o.unit_type == 43 || o.unit_type == 44 || short_flag != 0) ? 1
                                                                                          : UnitLatency(o.unit_type);
  const std::int64_t ready = p.clock + used;
  const std::uint32_t previous_writer = e->writer_address;
  // Ready cycles of one register must strictly increase. If an earlier write is ready at 15 and
  // this one would be at 12, the clock jumps to 15 and the register becomes ready at 16.
  const bool collided = e->ready >= ready;
  if (!collided) {
    e->ready = ready;
  } else {
    p.clock = e->ready;
    e->ready += 1;
  }
  e->writer_address = o.address;
  e->writer_unit = o.unit_type;
  e->writer_port = static_cast<std::uint8_t>(port);
  e->short_flag = static_cast<std::uint8_t>(short_flag);
  e->written = 1;
  // Keeps the caller's value rather than the latency used, because Read takes zero here to mean
  // that no latency was given.
  e->given_latency = latency;
  // Reported last, since the callback may call back into the model; the entry is complete by now
  // and e is not used again.
  if (collided) Report(previous_writer, o, 3, 0);
  return kTessikorOk;
}

// A queued write holds its logical register, so it is translated with the map in force when its
// group ends, not when it was queued.
std::int32_t WriteThroughMap(const TraceRecord& o, std::uint32_t port, std::uint32_t latency,
                             std::uint32_t short_flag) {
  std::uint32_t physical = 0;
  if (!Physical(m.cpu(), o, physical)) return kTessikorBadArgument;
  return Write(&o, physical, port, latency, short_flag);
}

std::int32_t EndOfGroup() {
  if (!m.open) return kTessikorNotOpen;
  Processor& p = m.cpu();
  // Writes queued by callbacks while these are applied wait for the next group.
  std::vector<PendingWrite> pending;
  pending.swap(p.pending);
  std::int32_t status = kTessikorOk;
  for (const PendingWrite& w : pending) {
    // A failing write does not hold back the rest; the first failure is what the caller gets.
    const std::int32_t s = WriteThroughMap(w.operand, w.port, w.latency, w.short_flag);
    if (status == kTessikorOk) status = s;
  }
  // The clock moves after the writes, so their latencies count from the cycle the group issued in.
  // At clock 10 a write of latency 1 is ready at 11, just when the next group starts if no delay
  // is set. The delay serves one group.
  p.clock += 1 + static_cast<std::int64_t>(p.next_ig_delay);
  p.next_ig_delay = 0;
  return status;
}

std::int32_t ReadThroughMap(const TraceRecord& r, bool destination, bool extra) {
  // Tested before the lookup, because the emptied maps of a closed model would otherwise give a
  // bad-argument status.
  if (!m.open) return kTessikorNotOpen;
  std::uint32_t physical = 0;
  if (!Physical(m.cpu(), r, physical)) return kTessikorBadArgument;
  return Read(&r, physical, destination, extra);
}

std::int32_t Queue(const TraceRecord& r, bool flag, std::uint32_t short_flag) {
  if (!flag) return kTessikorOk;
  // Waits for an earlier result in the same register before queuing. This read may itself close
  // the group, in which case the write joins the next one.
  const std::int32_t status = tessikor_tb_read_inst_destination(0, 1, &r);
  if (status != kTessikorOk) return status;
  return save_resource_write(&r, r.port, short_flag, 0);
}

std::int32_t Handle(const TraceRecord& r) {
  if (!m.open) return kTessikorNotOpen;
  if (r.predicate > 63) return kTessikorBadArgument;
  // Predicate 0 counts as true whatever bit 0 of the vector holds. The vector is consulted at
  // replay, so one list can behave differently from one replay to the next.
  const bool flag = r.predicate == 0 || (m.cpu().predicates & m.masks[r.predicate]) != 0;
  switch (r.handler) {
    // Reading the predicate register costs time whether or not the predicate turns out true, so
    // flag is not consulted.
    case kHandlerPredicateRead: return ReadThroughMap(r, false, false);
    case kHandlerPredicatedRead: return flag ? ReadThroughMap(r, false, false) : kTessikorOk;
    case kHandlerPredicatedReadExtra: return flag ? ReadThroughMap(r, false, true) : kTessikorOk;
    case kHandlerWrite: return Queue(r, flag, 0);
    case kHandlerShortWrite: return Queue(r, flag, 1);
    case kHandlerEndOfIssueGroup: return EndOfGroup();
  }
  return kTessikorBadArgument;
}

}  // namespace

void Call(std::uint32_t slot, void* first, void* second) {
  if (TessikorCallback f = m.callbacks[slot]) f(first, second);
}

// The answer stays 0 when slot 6 has no callback.
std::uint32_t AskMode() {
  std::uint32_t word = 0;
  Call(6, &word, nullptr);
  return word;
}

void FreePorts() { m.busy.fill(false); }

// All lists share one array and start at its index 0; a list's count is its only position.
// Appending to a list whose count is 0 therefore overwrites record 0, whichever list put it there.
std::int32_t Append(TraceList& list, const TraceRecord& record, std::uint32_t* index) {
  if (list.count > m.records.size()) return kTessikorBadArgument;
  if (list.count == m.records.size()) {
    // The sum is 64-bit so that it cannot wrap before it is compared with the limit.
    const std::uint64_t grown = std::uint64_t{m.records.size()} + kRecordGrowth;
    if (grown > m.record_limit) return kTessikorOutOfMemory;
    try {
      m.records.resize(grown);
    } catch (const std::bad_alloc&) {
      return kTessikorOutOfMemory;
    }
  }
  m.records[list.count] = record;
  if (index != nullptr) *index = list.count;
  ++list.count;
  // The high-water mark of records written, which replay uses as its bound; starting a new list
  // does not lower it.
  m.filled = std::max(m.filled, list.count);
  // Growth may move the array, so the pointer is refreshed on each append. Other lists keep their
  // old pointer, and replay reads the array itself instead.
  list.records = m.records.data();
  return kTessikorOk;
}

namespace testing {
// Checked at the next growth; nothing shrinks. With a limit of 600 the array reaches 512 records
// and the step to 1024 is refused.
void LimitTraceRecords(std::uint32_t records) { m.record_limit = records; }
void LimitPendingWrites(std::uint32_t writes) { m.pending_limit = writes; }
std::uint32_t TraceRecordCapacity() { return static_cast<std::uint32_t>(m.records.size()); }
}  // namespace testing

}  // namespace tessikor

using tessikor::m;
using namespace tessikor;

extern "C" {

std::int32_t tessikor_init(std::uint32_t capacity) {
  if (m.open) return kTessikorAlreadyOpen;
  if (capacity > kTessikorMaxProcessors) return kTessikorBadArgument;
  // Without the decoder no instruction has static information; refuse to open
  // rather than run on missing data.
  const std::int32_t decoder = kq_decoder_open();
  if (decoder < 0) return kTessikorDecoderFailed;
  m.open = true;
  m.capacity = capacity;
  for (std::uint32_t id = 0; id < kTessikorInstIds; ++id) {
    m.rows[id] = TessikorStaticRow{id, UnitTypeOf(id), 0, nullptr, 0, 0};
    std::uintptr_t out[3] = {};
    // Besides success, the decoder must report a block large enough to be read as KqStaticInfo;
    // otherwise the id counts as having no information.
    const bool known =
        kq_decoder_inst_static_info(decoder, id, out) == kRundexOk && out[1] != 0 && out[2] >= sizeof(KqStaticInfo);
    m.static_info[id] = known ? reinterpret_cast<const KqStaticInfo*>(out[1]) : nullptr;
  }
  // The stored pointers stay in use after this close, so they rely on the decoder's data outliving
  // the handle.
  kq_decoder_close(decoder);
  // The processor made current below is the one whose clock and predicates
  // start afresh, also when another one was current before a close.
  m.current = 0;
  m.cpu().clock = 1;
  RebuildMasks();
  m.cpu().predicates = ~std::uint64_t{0};
  FreePorts();
  m.callbacks.fill(nullptr);
  try {
    for (std::uint32_t i = 0; i < kTessikorMaxProcessors; ++i) {
      Processor& p = m.cpus[i];
      // Processors at or above capacity get rename maps but no resources, and tessikor_set_cpu
      // refuses to select them.
      if (i < capacity) AllocateResources(p);
      // Writes queued before a close belong to the model that was closed.
      std::vector<PendingWrite>().swap(p.pending);
      for (std::uint32_t c = 1; c <= kTessikorResourceClasses; ++c) Identity(p.rename[c], c);
    }
  } catch (const std::bad_alloc&) {
    return kTessikorOutOfMemory;
  }
  m.current = 0;
  return kTessikorOk;
}

std::int32_t tessikor_close() {
  if (!m.open) return kTessikorNotOpen;
  FreeArrays();
  m.open = false;
  m.current = 0;
  return kTessikorOk;
}

// Clears the resource entries of an open model; clocks, predicates, rename maps and pending writes
// carry on.
std::int32_t tessikor_reopen() {
  if (!m.open) return kTessikorNotOpen;
  try {
    for (std::uint32_t i = 0; i < m.capacity; ++i) AllocateResources(m.cpus[i]);
  } catch (const std::bad_alloc&) {
    return kTessikorOutOfMemory;
  }
  return kTessikorOk;
}

// Touches the current processor's predicates and the shared ports, but no clock, resource or
// rename map.
std::int32_t tessikor_reset_state() {
  RebuildMasks();
  m.cpu().predicates = ~std::uint64_t{0};
  FreePorts();
  return kTessikorOk;
}

std::int32_t tessikor_set_cpu(std::uint32_t cpu) {
  if (!m.open) return kTessikorNotOpen;
  if (cpu >= m.capacity) return kTessikorBadArgument;
  m.current = cpu;
  return kTessikorOk;
}

std::uint64_t tessikor_get_clock() { return static_cast<std::uint64_t>(m.cpu().clock); }

// Ready cycles are absolute, so moving the clock back lengthens later stalls and moving it forward
// hides them.
std::int32_t tessikor_set_clock(std::uint64_t clock) {
  m.cpu().clock = static_cast<std::int64_t>(clock);
  return kTessikorOk;
}

std::int32_t tessikor_advance_clock(std::uint32_t cycles) {
  // Added as unsigned because signed overflow would be undefined.
  m.cpu().clock = static_cast<std::int64_t>(static_cast<std::uint64_t>(m.cpu().clock) + cycles);
  return kTessikorOk;
}

std::int32_t tessikor_set_next_ig_delay(std::uint64_t delay) {
  // Replaces a delay not yet used rather than adding to it. A delay of 3 makes the next group end
  // cost 4 cycles.
  m.cpu().next_ig_delay = delay;
  return kTessikorOk;
}

std::int32_t tessikor_change_predicate_value(std::uint32_t predicate, std::uint32_t flag) {
  if (predicate > 63) return kTessikorBadArgument;
  const std::uint64_t bit = std::uint64_t{1} << predicate;
  m.cpu().predicates = flag != 0 ? (m.cpu().predicates | bit) : (m.cpu().predicates & ~bit);
  return kTessikorOk;
}

std::int32_t tessikor_change_predicate_vector(std::uint64_t vector) {
  m.cpu().predicates = vector;
  return kTessikorOk;
}

std::uint64_t tessikor_get_current_predicates() { return m.cpu().predicates; }

std::int32_t tessikor_set_num_of_rotating_iregs(std::uint32_t count) {
  if (count > kTessikorMaxRotatingIregs) return kTessikorBadArgument;
  // Takes effect at the next rotation; the present mapping stays.
  m.cpu().rotating_iregs = count;
  return kTessikorOk;
}

std::int32_t tessikor_rotate_registers() {
  if (!m.open) return kTessikorNotOpen;
  Processor& p = m.cpu();
  Rotate(p.rename[2], 32, 127);
  Rotate(p.rename[5], 16, 63);
  // A count of 8 rotates registers 32 to 39.
  if (p.rotating_iregs != 0) Rotate(p.rename[1], 32, 31 + p.rotating_iregs);
  return kTessikorOk;
}

std::int32_t tessikor_clear_register_rotation() {
  if (!m.open) return kTessikorNotOpen;
  Processor& p = m.cpu();
  for (std::uint32_t c : {2u, 5u, 1u}) Identity(p.rename[c], c);
  // Class 1 then stays out of rotation until a new count is set.
  p.rotating_iregs = 0;
  return kTessikorOk;
}

// A null function removes the callback. tessikor_init clears all slots, so callbacks have to be
// set after it.
std::int32_t tessikor_set_callback_function_ptr(std::uint32_t slot, TessikorCallback function) {
  if (slot < 1 || slot > kTessikorCallbackSlots) return kTessikorBadCallbackSlot;
  m.callbacks[slot] = function;
  return kTessikorOk;
}

std::intptr_t tessikor_set_tessikor_print_statistics(std::intptr_t value) {
  m.print_statistics = value;
  return value;
}

// The caller names the physical register, so the rename map is bypassed.
std::int32_t tessik_tb_read_physical_resource(const TraceRecord* operand, std::uint32_t physical, std::uint32_t,
                                              std::uint32_t destination, std::uint32_t extra) {
  return Read(operand, physical, destination != 0, extra != 0);
}

std::int32_t tessikor_tb_read_inst_destination(std::uintptr_t, std::uint32_t predicate_flag,
                                               const TraceRecord* operand) {
  if (!m.open) return kTessikorNotOpen;
  if (operand == nullptr) return kTessikorBadArgument;
  if (predicate_flag == 0) return kTessikorOk;
  return ReadThroughMap(*operand, true, false);
}

std::int32_t tessikor_resource_write(const TraceRecord* operand, std::uint32_t port, std::uint32_t latency,
                                     std::uint32_t short_flag, std::uintptr_t) {
  if (!m.open) return kTessikorNotOpen;
  if (operand == nullptr) return kTessikorBadArgument;
  return WriteThroughMap(*operand, port, latency, short_flag);
}

std::int32_t tessikor_write_physical_resource(const TraceRecord* operand, std::uint32_t physical, std::uint32_t port,
                                              std::uint32_t latency, std::uint32_t short_flag) {
  return Write(operand, physical, port, latency, short_flag);
}

// Here short_flag comes before latency, the reverse of tessikor_resource_write. Both have the same
// type, so the compiler will not notice a swap.
std::int32_t save_resource_write(const TraceRecord* operand, std::uint32_t port, std::uint32_t short_flag,
                                 std::uint32_t latency) {
  if (!m.open) return kTessikorNotOpen;
  if (operand == nullptr) return kTessikorBadArgument;
  auto& pending = m.cpu().pending;
  if (pending.size() == pending.capacity()) {
    const std::size_t grown = pending.capacity() + kPendingGrowth;
    // The limit applies to capacity: with 150, the first step to 100 passes and the step to 200 is
    // refused.
    if (grown > m.pending_limit) return kTessikorOutOfMemory;
    try {
      pending.reserve(grown);
    } catch (const std::bad_alloc&) {
      return kTessikorOutOfMemory;
    }
  }
  // Room was reserved above, so this cannot throw through the C interface.
  pending.push_back(PendingWrite{*operand, port, latency, short_flag});
  return kTessikorOk;
}

std::int32_t tessikor_end_of_issue_group(std::uintptr_t, std::uintptr_t, std::uintptr_t) { return EndOfGroup(); }

std::uint32_t is_false_pred_exec(std::uint32_t inst_id) {
  if (inst_id >= kTessikorInstIds || m.static_info[inst_id] == nullptr) return 0;
  // The result is the masked attribute, so test it for nonzero, not for 1.
  return m.static_info[inst_id]->attributes & kStaticAnyPredicate;
}

std::uint32_t tessikor_map_decoder_reg_2_tessik_resource(std::uint32_t decoder_class) {
  return DecoderClassToResource(decoder_class);
}

std::int32_t tessikor_set_static_function_for_inst_id(std::uint32_t inst_id, TessikorStaticFunction function) {
  if (inst_id >= kTessikorInstIds) return kTessikorBadInstId;
  if (!m.open) return kTessikorNotOpen;
  m.rows[inst_id].function = function;
  return kTessikorOk;
}

const char* tessikor_get_port_name(std::uint32_t port) { return PortName(port); }

std::uint32_t tessikor_number_of_ports() { return kTessikorPorts; }

std::int32_t tessik_get_unit_name(std::int32_t code, char* buffer, std::uint32_t length) {
  std::uint32_t handled = 0;
  Call(6, &handled, nullptr);
  // The callback has answered the request itself; the buffer is left untouched.
  if (handled == 1) return kTessikorOk;
  if (!m.open) return kTessikorNotOpen;
  if (code < 0) return kTessikorNoUnitName;
  const char* name = UnitName(code);
  if (name == nullptr) return kTessikorNoUnitName;
  if (buffer == nullptr && length != 0) return kTessikorBadArgument;
  // Fills like strncpy: no terminator when the name fills the buffer.
  const std::size_t n = std::min<std::size_t>(std::strlen(name), length);
  std::memcpy(buffer, name, n);
  std::memset(buffer + n, 0, length - n);
  return kTessikorOk;
}

// The record is taken by value, so one from the model's own array remains valid while Append moves
// that array.
std::int32_t tessikor_add_trace_record(TraceList* list, TraceRecord record, std::uint32_t* index) {
  if (list == nullptr) return kTessikorBadArgument;
  return Append(*list, record, index);
}

std::int32_t tessikor_tb_handle_record(const TraceRecord* record) {
  if (record == nullptr) return kTessikorBadArgument;
  return Handle(*record);
}

std::int32_t tessikor_tb_update_state(TraceList* list) {
  if (list == nullptr) return kTessikorBadArgument;
  if (!m.open) return kTessikorNotOpen;
  const std::uint32_t count = list->count;
  // Refuses a count that reaches beyond the records ever written.
  if (count > m.filled) return kTessikorBadArgument;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The processor is looked up on each pass because a callback may select another one. After a
    // failure this index still names the record that failed.
    m.cpu().current_record = i;
    // A copy: a callback may append records and move the array.
    const TraceRecord r = m.records[i];
    const std::int32_t status = Handle(r);
    if (status != kTessikorOk) return status;
  }
  return kTessikorOk;
}

std::int32_t tessikor_update_state_on_single_record(TraceList* list, std::uint32_t index) {
  if (list == nullptr) return kTessikorBadArgument;
  if (!m.open) return kTessikorNotOpen;
  if (list->count == 0) return kTessikorOk;
  if (index >= list->count || index >= m.filled) return kTessikorBadArgument;
  m.cpu().current_record = index;
  const TraceRecord r = m.records[index];
  return Handle(r);
}

std::uint32_t tessikor_get_current_record() { return m.cpu().current_record; }

void* tessikor_resolve_handle(std::uint32_t handle) {
  const std::uint32_t id = handle & 0x00FFFFFF;
  switch (handle & 0xFF000000) {
    case kHandleStaticRow: return m.open && id < kTessikorInstIds ? &m.rows[id] : nullptr;
    case kHandleStaticInfo:
      return m.open && id < kTessikorInstIds ? const_cast<KqStaticInfo*>(m.static_info[id]) : nullptr;
  }
  // These two handles are compared whole, since their low bits tell the list from the section.
  if (handle == kHandleTraceList) return m.walk_list;
  if (handle == kHandleSection) return m.walk_section;
  return nullptr;
}

}  // extern "C"
