// The front end over the resource model: section records from the caller's
// entries, one section trace per block, a record-by-record replay that turns
// clock movements into per-instruction cycles and dependency reports.
#include "btessik/btessik.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "tessikor/tessikor.h"

namespace {

// The single connection that all the operations share. The table is held by value, so the caller's
// copy may go away after TessikConnect.
struct Connection {
  bool connected = false;
  TessikCallbacks callbacks{};
} g;

// The record lives on this call's stack, so a callback that wants to keep it must copy it. Names
// longer than 16 characters are cut.
void Report(std::uint32_t block, std::uint32_t consumer, std::uint32_t producer, const char* name) {
  TessikResource r{};
  r.consumer = consumer;
  r.producer = producer;
  std::snprintf(r.name, sizeof r.name, "%s", name);
  g.callbacks.dependency(block, consumer, &r);
}

const char* ClassPrefix(std::uint32_t res_class) {
  // The model's register files: 1 general, 2 floating point, 3 predicate,
  // 4 branch; the rest print by class number.
  switch (res_class) {
    case 1: return "r";
    case 2: return "f";
    case 3: return "p";
    case 4: return "b";
    default: return "res";
  }
}

}  // namespace

extern "C" {

// The query and the two unused callbacks may be null, since nothing here calls them. The state is
// stored only after the model has opened, so a failed open leaves the connection closed and can be
// tried again.
std::int32_t TessikConnect(const TessikCallbacks* callbacks) {
  if (g.connected || !callbacks || !callbacks->count || !callbacks->get_entry || !callbacks->dependency ||
      !callbacks->cycle)
    return 1;
  if (tessikor_init(1) != kTessikorOk) return 1;
  g.callbacks = *callbacks;
  g.connected = true;
  return 0;
}

std::uint32_t max_instructions_in_block() { return kTessikMaxBlock; }

// Replays the block's trace one record at a time and reads the model's clock around each step.
// Reports go out during the replay, so a failure halfway returns 1 after some callbacks have
// already been made.
std::int32_t TessikEvaluate(const TessikBlock* block, std::uint32_t blocks) {
  if (!g.connected || !block || blocks != 1) return 1;
  const std::uint32_t n = g.callbacks.count();
  if (n == 0 || n > kTessikMaxBlock || block->last + 1 != n) return 1;
  std::vector<SectionRecord> sections(n);
  std::map<std::uint32_t, std::uint32_t> index_of;  // entry address word -> index
  for (std::uint32_t i = 0; i < n; ++i) {
    TessikInstEntry e{};
    if (g.callbacks.get_entry(0, i, &e) != 0) return 1;
    SectionRecord& r = sections[i];
    r.address = e.address;
    // Copies all 648 bytes of the entry to byte 4 onward, so the record must hold at least 652
    // bytes.
    std::memcpy(reinterpret_cast<std::uint8_t*>(&r) + 4, &e, sizeof e);
    // If two entries share an address, emplace keeps the first index.
    index_of.emplace(e.address, i);
  }
  TraceList list{};
  if (tessik_generate_section_trace(sections.data(), n, 0, 0, &list) != kTessikorOk) return 1;
  // Cycles are reported relative to this reading, so the clock need not start at 0.
  const std::uint64_t start = tessikor_get_clock();
  std::map<std::uint32_t, std::uint32_t> last_writer;  // (class << 16 | register) -> index
  std::uint32_t current = 0;
  bool reported_current = false;
  for (std::uint32_t k = 0; k < list.count; ++k) {
    const TraceRecord rec = list.records[k];
    const auto found = index_of.find(rec.address);
    // A record whose address matches no entry is counted toward the current instruction.
    const std::uint32_t index = found == index_of.end() ? current : found->second;
    if (index != current) {
      if (!reported_current)
        g.callbacks.cycle(block->block_id, current, static_cast<std::uint32_t>(tessikor_get_clock() - start));
      current = index;
      reported_current = false;
    }
    const std::uint64_t before = tessikor_get_clock();
    if (tessikor_update_state_on_single_record(&list, k) != kTessikorOk) return 1;
    const std::uint64_t after = tessikor_get_clock();
    // General register 20 (class 1) gives 0x10014, so equal register numbers in different files
    // stay apart.
    const std::uint32_t key = rec.res_class << 16 | (rec.reg & 0xff);
    switch (rec.handler) {
      case kHandlerPredicateRead:
      case kHandlerPredicatedRead:
      case kHandlerPredicatedReadExtra:
        // A read counts as a wait only if replaying it moved the clock.
        if (after > before) {
          const auto w = last_writer.find(key);
          char name[17];
          std::snprintf(name, sizeof name, "%s%u", ClassPrefix(rec.res_class), rec.reg & 0xff);
          if (rec.res_class == 1 && (sections[index].flags & kInstBaseUpdate))
            std::snprintf(name, sizeof name, "MMF_%s%u", "r", rec.reg & 0xff);
          // With no earlier writer in the block, the instruction is named as its own producer.
          Report(block->block_id, index, w == last_writer.end() ? index : w->second, name);
        }
        break;
      case kHandlerWrite:
      // The newest writer replaces the older one, so later reads are blamed on the latest write.
      case kHandlerShortWrite: last_writer[key] = index; break;
      case kHandlerEndOfIssueGroup:
        // In end-of-group records, reg holds the reason for the end and not a register.
        if (rec.reg == kEndSecondBundle) Report(block->block_id, index, index, "bundle_split");
        if (rec.reg == kEndNoFreePort) {
          char name[17];
          std::snprintf(name, sizeof name, "port_%s", tessikor_get_port_name(rec.port));
          Report(block->block_id, index, index, name);
        }
        break;
      default: break;
    }
  }
  // The loop reports an instruction only when another one begins, so the last one is reported
  // here.
  g.callbacks.cycle(block->block_id, n - 1, static_cast<std::uint32_t>(tessikor_get_clock() - start));
  return 0;
}

// The caller's buffer must have room for 17 bytes.
std::int32_t TessikGetResourceStr(const TessikResource* resource, char* text) {
  if (!resource || !text) return 1;
  std::snprintf(text, 17, "%s", resource->name);
  return 0;
}

std::int32_t TessikResetState() { return g.connected && tessikor_reset_state() == kTessikorOk ? 0 : 1; }

std::int32_t TessikDisconnect() {
  if (!g.connected) return 1;
  tessikor_close();
  g.connected = false;
  g.callbacks = {};
  return 0;
}

}  // extern "C"
