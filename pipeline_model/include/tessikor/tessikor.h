// Tessikor: the 64-bit pipeline resource model core.
//
// One process-wide model of up to 32 processors: per processor a cycle clock,
// the predicate vector, register rename maps with rotation, per-register
// ready cycles and a queue of writes held until the end of the issue group.
// Sections of decoded instructions become flat lists of 52-byte trace records
// (reads, writes, ends of issue groups); replaying a list runs each record's
// handler against the current processor and so advances its clock.
//
// Costs: a read, write or replayed record is O(1); a section trace is linear in
// the number of instructions; the record array grows by 512 records at a time.
// The model is single-threaded and takes no lock: callers serialise all calls.
//
// Layout invariants: the trace record (52 bytes), section record (656), group
// context (28), instruction info (24) and instruction trace info (28) keep
// their byte layouts. A 4-byte slot that would hold a pointer holds a 32-bit
// handle instead: handler slots hold a TessikorHandler code, the others a
// handle that tessikor_resolve_handle turns back into the object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "btessik/inst_entry.h"

extern "C" {

enum : std::int32_t {
#define TESSIKOR_STATUS(name, value, meaning) name = value,
#include "tessikor/status.def"
};

constexpr std::uint32_t kTessikorMaxProcessors = 32;
constexpr std::uint32_t kTessikorResourceClasses = 21;
constexpr std::uint32_t kTessikorInstIds = 2011;
constexpr std::uint32_t kTessikorPorts = 9;
constexpr std::uint32_t kTessikorCallbackSlots = 10;
constexpr std::uint32_t kTessikorMaxRotatingIregs = 96;  // class 1 rotates 32..127 at most

// What a record's handler slot names.
enum TessikorHandler : std::uint32_t {
  kHandlerNone = 0,
  kHandlerPredicateRead = 1,
  kHandlerPredicatedRead = 2,
  kHandlerPredicatedReadExtra = 3,
  kHandlerWrite = 4,
  kHandlerShortWrite = 5,
  kHandlerEndOfIssueGroup = 6,
};

// End reasons of an issue group (word 0 of its end-of-group record).
enum TessikorEndReason : std::uint32_t {
  kEndStop = 1,
  kEndSecondBundle = 2,
  kEndNoFreePort = 3,
  kEndLastRecord = 4,
  kEndSerializing = 5,
  kEndTemplate = 6,
};

struct TraceRecord {
  std::uint32_t reg;            // 0  register number (low 8 bits) or end reason
  std::uint32_t res_class;      // 4  resource class 1..21
  std::uint32_t unit_type;      // 8
  std::uint32_t port;           // 12 0..8
  std::uint32_t zero16;         // 16
  std::uint32_t zero20;         // 20
  std::uint32_t address;        // 24 instruction address word
  std::uint32_t zero28[3];      // 28
  std::uint32_t handler;        // 40 TessikorHandler
  std::uint8_t predicate_read;  // 44 1 in the read of a qualifying predicate
  std::uint8_t predicate;       // 45 qualifying predicate register, 0 = unconditional
  std::uint16_t position;       // 46 position of the instruction in its section
  std::uint32_t inst_id;        // 48
};
static_assert(sizeof(TraceRecord) == 52);
static_assert(offsetof(TraceRecord, res_class) == 4 && offsetof(TraceRecord, unit_type) == 8);
static_assert(offsetof(TraceRecord, port) == 12 && offsetof(TraceRecord, address) == 24);
static_assert(offsetof(TraceRecord, handler) == 40 && offsetof(TraceRecord, predicate_read) == 44);
static_assert(offsetof(TraceRecord, predicate) == 45 && offsetof(TraceRecord, position) == 46);
static_assert(offsetof(TraceRecord, inst_id) == 48);

// Owned by the caller; `records` points into the model-wide record array.
struct TraceList {
  std::uint32_t count;
  TraceRecord* records;
};

// One instruction of a section, 656 bytes: an address word, then the 648-byte
// instruction entry (its decoded part, then its address), then a word not read.
struct SectionRecord {
  std::uint32_t address;                       // 0   copied into every record of the instruction
  std::uint32_t inst_id;                       // 4   entry start: decoded record
  std::uint32_t predicated;                    // 8
  std::uint32_t source_count;                  // 12
  std::uint32_t destination_count;             // 16
  std::uint32_t qp;                            // 20
  KqOperand sources[kKqMaxSources];            // 24
  KqOperand destinations[kKqMaxDestinations];  // 444
  std::uint32_t template_number;               // 612
  std::uint32_t hints;                         // 616
  std::uint32_t slot;                          // 620
  std::uint32_t slot_kind;                     // 624
  std::uint32_t placement;                     // 628 kPlaceStop, kPlaceLastInBundle
  std::uint32_t static_row;                    // 632 written by the model: handle of the id's static row
  std::uint32_t flags;                         // 636 kInstFirstDestination, kInstBaseUpdate
  std::uint8_t span;                           // 640
  std::uint8_t reserved641[3];
  std::uint32_t static_info;    // 644 written by the model: handle of the id's static information
  std::uint32_t entry_address;  // 648 the entry's address word
  std::uint32_t reserved652;    // 652
};
static_assert(sizeof(SectionRecord) == 656);
static_assert(offsetof(SectionRecord, inst_id) == 4 + offsetof(TessikInstEntry, inst.id));
static_assert(offsetof(SectionRecord, qp) == 4 + offsetof(TessikInstEntry, inst.qp));
static_assert(offsetof(SectionRecord, sources) == 4 + offsetof(TessikInstEntry, inst.sources));
static_assert(offsetof(SectionRecord, destinations) == 4 + offsetof(TessikInstEntry, inst.destinations));
static_assert(offsetof(SectionRecord, template_number) == 612 && offsetof(SectionRecord, slot) == 620);
static_assert(offsetof(SectionRecord, slot_kind) == 624 && offsetof(SectionRecord, placement) == 628);
static_assert(offsetof(SectionRecord, static_row) == 632 && offsetof(SectionRecord, flags) == 636);
static_assert(offsetof(SectionRecord, static_info) == 644 && offsetof(SectionRecord, entry_address) == 648);
static_assert(offsetof(SectionRecord, entry_address) == 4 + offsetof(TessikInstEntry, address));

#pragma pack(push, 4)
// Passed to callbacks 1 to 4.
struct TessikorGroupContext {
  std::uint32_t list;          // +0  handle of the trace list
  std::uint32_t section;       // +4  handle of the section
  std::uint32_t count;         // +8  number of section records
  std::uint32_t index;         // +12 current section record
  std::int64_t group_latency;  // +16 largest unit latency in the current group
  std::uint32_t end_reason;    // +24
};
#pragma pack(pop)
static_assert(sizeof(TessikorGroupContext) == 28);
static_assert(offsetof(TessikorGroupContext, group_latency) == 16 && offsetof(TessikorGroupContext, end_reason) == 24);

struct TessikorInstInfo {
  std::uint32_t address;    // +0
  std::uint32_t predicate;  // +4 8 bits used; 0 until the instruction's records are emitted
  std::uint32_t port;       // +8
  std::uint32_t inst_id;    // +12
  std::uint32_t unit_type;  // +16
  std::uint32_t position;   // +20 entry address word minus that of the section's first record
};
static_assert(sizeof(TessikorInstInfo) == 24);

// Passed to an id's static function.
struct TessikorInstTraceInfo {
  std::uint32_t record_index;  // +0 section record index
  std::uint32_t flags;         // +4 section offset 636
  std::uint32_t inst_id;       // +8
  std::uint16_t position;      // +12
  std::uint16_t reserved14;
  std::uint32_t unit_type;  // +16
  std::uint8_t predicate;   // +20 0 when none
  std::uint8_t port;        // +21
  std::uint16_t reserved22;
  std::uint32_t address;  // +24
};
static_assert(sizeof(TessikorInstTraceInfo) == 28);
static_assert(offsetof(TessikorInstTraceInfo, unit_type) == 16 && offsetof(TessikorInstTraceInfo, predicate) == 20);
static_assert(offsetof(TessikorInstTraceInfo, port) == 21 && offsetof(TessikorInstTraceInfo, address) == 24);

// Every callback slot takes two pointer-sized arguments; what they point to
// depends on the slot. The result is not used.
typedef std::int32_t (*TessikorCallback)(void* first, void* second);
// Called after an instruction's records: its trace info, its entry (section
// record + 4) and the trace list being built.
typedef std::int32_t (*TessikorStaticFunction)(TessikorInstTraceInfo* info, void* entry, TraceList* list);

// A row of the static instruction table.
struct TessikorStaticRow {
  std::uint32_t inst_id;
  std::uint32_t unit_type;
  std::uint32_t zero8;
  TessikorStaticFunction function;  // none at first
  std::uint32_t zero_after;
  std::uint32_t attributes;  // handed on, never read
};

// Handle kinds (top byte) for tessikor_resolve_handle.
constexpr std::uint32_t kHandleStaticRow = 0x01000000;   // | id -> TessikorStaticRow
constexpr std::uint32_t kHandleStaticInfo = 0x02000000;  // | id -> KqStaticInfo (may be none)
constexpr std::uint32_t kHandleTraceList = 0x03000001;   // the list of the running section trace
constexpr std::uint32_t kHandleSection = 0x03000002;     // the section of the running section trace

// Model state, processors and clock.
std::int32_t tessikor_init(std::uint32_t capacity);
std::int32_t tessikor_close();
std::int32_t tessikor_reopen();
std::int32_t tessikor_reset_state();
std::int32_t tessikor_set_cpu(std::uint32_t cpu);
std::uint64_t tessikor_get_clock();
std::int32_t tessikor_set_clock(std::uint64_t clock);
std::int32_t tessikor_advance_clock(std::uint32_t cycles);
std::int32_t tessikor_set_next_ig_delay(std::uint64_t delay);
std::int32_t tessikor_change_predicate_value(std::uint32_t predicate, std::uint32_t flag);
std::int32_t tessikor_change_predicate_vector(std::uint64_t vector);
std::uint64_t tessikor_get_current_predicates();
std::int32_t tessikor_set_num_of_rotating_iregs(std::uint32_t count);
std::int32_t tessikor_rotate_registers();
std::int32_t tessikor_clear_register_rotation();
std::int32_t tessikor_set_callback_function_ptr(std::uint32_t slot, TessikorCallback function);
std::intptr_t tessikor_set_tessikor_print_statistics(std::intptr_t value);

// Resources, ports and pending writes.
std::int32_t tessik_tb_read_physical_resource(const TraceRecord* operand, std::uint32_t physical, std::uint32_t ignored,
                                              std::uint32_t destination, std::uint32_t extra);
std::int32_t tessikor_tb_read_inst_destination(std::uintptr_t ignored, std::uint32_t predicate_flag,
                                               const TraceRecord* operand);
std::int32_t tessikor_resource_write(const TraceRecord* operand, std::uint32_t port, std::uint32_t latency,
                                     std::uint32_t short_flag, std::uintptr_t ignored);
std::int32_t tessikor_write_physical_resource(const TraceRecord* operand, std::uint32_t physical, std::uint32_t port,
                                              std::uint32_t latency, std::uint32_t short_flag);
std::int32_t save_resource_write(const TraceRecord* operand, std::uint32_t port, std::uint32_t short_flag,
                                 std::uint32_t latency);
std::int32_t tessikor_end_of_issue_group(std::uintptr_t, std::uintptr_t, std::uintptr_t);
std::uint32_t is_false_pred_exec(std::uint32_t inst_id);
std::uint32_t tessikor_map_decoder_reg_2_tessik_resource(std::uint32_t decoder_class);
std::int32_t tessikor_set_static_function_for_inst_id(std::uint32_t inst_id, TessikorStaticFunction function);
const char* tessikor_get_port_name(std::uint32_t port);
std::uint32_t tessikor_number_of_ports();
std::int32_t tessik_get_unit_name(std::int32_t code, char* buffer, std::uint32_t length);

// Trace records and replay.
std::int32_t tessikor_add_trace_record(TraceList* list, TraceRecord record, std::uint32_t* index);
std::int32_t tessikor_tb_handle_record(const TraceRecord* record);
std::int32_t tessikor_tb_update_state(TraceList* list);
std::int32_t tessikor_update_state_on_single_record(TraceList* list, std::uint32_t index);
std::uint32_t tessikor_get_current_record();

// Section trace generation.
std::int32_t tessik_generate_section_trace(SectionRecord* section, std::uint32_t count, std::uintptr_t, std::uintptr_t,
                                           TraceList* list);

// The object behind a 32-bit handle found in a fixed record; null for none.
void* tessikor_resolve_handle(std::uint32_t handle);

}  // extern "C"
