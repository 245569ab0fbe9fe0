// Internal state of the static code analyzer: the instruction and timing
// records of a line, the code map, the module table and the analysis context,
// with the operations the exported functions drive.
//
// Costs: the code map keeps its entries in ordered maps keyed by (segment,
// offset), so exact lookups, nearest-before and first-after searches are
// O(log n) and a scan over a segment stays O(n log n) in its entries.
// Invariants: a context's current and previous records always point into its
// ring or at its sentinel; texts of a line are built at most once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "modulefileserver/module_file.h"
#include "rundex/rundex.h"
#include "timing_table.h"
#include "x86_decoder/x86_decoder.h"
#include "x86_decoder/x86_dis.h"
#include "kasprel/kasprel.h"

namespace vosk {

inline constexpr uint32_t kMagic = 0xdeadbeef;
inline constexpr int kContextSlots = 255;
inline constexpr int kModuleSlots = 255;
inline constexpr int kRing = 10;
inline constexpr uint32_t kDefaultLookAhead = 20480;

// Processor model groups.
inline constexpr uint32_t kPairingGroup = 0x10e;
inline constexpr uint32_t kDecodeRetireGroup = 0xf0;
inline constexpr uint32_t kBundle64Group = 0xf0000;

// Code-map entry kinds.
enum EntryKind : uint32_t {
  kLabel = 1,
  kBlock = 2,
  kFunction = 3,
  kSymbol = 4,
  kSegmentStart = 5,
  kNamedLabel = 6,
};

// Timing flags word.
inline constexpr uint32_t kTfFloat = 0x1, kTfAddressOnly = 0x2, kTfSoftInt = 0x4, kTfStack = 0x8, kTfJump = 0x10,
                          kTfCall = 0x20, kTfCallForm = 0x40, kTfReturn = 0x80, kTfUnconditional = 0x100,
                          kTfUnavailable = 0x200, kTfFlags2 = 0x400, kTfDecoder40000 = 0x800;
// Second flags word.
inline constexpr uint32_t kTf2Serialize = 0x100, kTf2VexelPrefix = 0x200, kTf2ToNext = 0x1000, kTf2SameBlock = 0x100000;

// Penalty bits of the instruction record.
inline constexpr uint32_t kPenPrefix = 0x2, kPenImpAgiU = 0x4, kPenExpAgiU = 0x8, kPenImpAgiV = 0x10,
                          kPenExpAgiV = 0x20, kPenFpDep = 0x40, kPenFstDep = 0x80, kPenPmul = 0x100, kPenMmMov = 0x200,
                          kPenRepeat = 0x400, kPenUnreachable = 0x800, kPenToNext = 0x1000, kPenIntFxch = 0x2000,
                          kPenFmul = 0x4000, kPenFiller = 0x8000, kPenBank = 0x10000, kPenIndirectCall = 0x20000,
                          kPenUnavailable = 0x40000, kPenFdiv = 0x80000, kPenTwoJumps = 0x100000, kPenQIndex = 0x800000,
                          kPenQPartReg = 0x1000000, kPenQFpStall = 0x2000000, kPenQImpAgi = 0x4000000,
                          kPenQExpAgi = 0x8000000, kPenQImmDisp = 0x10000000, kPenQPrefix = 0x20000000;
// Pairing-issue bits.
inline constexpr uint32_t kPiPrevPvNp = 0x1, kPiPrefix = 0x2, kPiImpAgi = 0x4, kPiExpAgi = 0x8, kPiImmDisp = 0x10,
                          kPiNp = 0x40, kPiBasicBlock = 0x80, kPiPu = 0x100, kPiIcacheMiss = 0x200, kPiExpFlow = 0x400,
                          kPiImpFlow = 0x800, kPiExpOutput = 0x1000, kPiImpOutput = 0x2000, kPiPrevImmDisp = 0x4000,
                          kPiLabel = 0x8000, kPiFpNoPair = 0x10000, kPiFxch = 0x20000, kPiPrevNpFp = 0x40000,
                          kPiLongInst = 0x80000, kPiMovFromEax = 0x100000, kPiNotInFetch = 0x200000,
                          kPiMmIntMem = 0x400000, kPiMmShift = 0x800000, kPiMmMul = 0x1000000,
                          kPiPrevMmIntMem = 0x2000000;
// Stall bits of the decode/retire model.
inline constexpr uint32_t kStPartial = 0x1, kStSegDs = 0x2, kStSegOther = 0x4, kStDecode = 0x10, kStMem = 0x20,
                          kStVexelTrans = 0x40, kStPartialTarget = 0x80, kStSerialized = 0x100, kStVexelPrefix = 0x200,
                          kStFlags = 0x800;

struct CodeEntry;

// Timing record of one line (paired with its instruction record).
struct TimingRecord {
  uint32_t length = 0;
  uint32_t id = 0;
  uint32_t traits = 0;       // X86_T_ bits of the id
  uint32_t cycle_value = 0;  // pairing-model cycles
  uint32_t uops = 0;         // info id 9; 99 microcoded
  uint32_t read_mask = 0, write_mask = 0, implicit_read = 0, implicit_write = 0;
  uint32_t base_mask = 0, index_mask = 0, reg16_mask = 0, reg32_mask = 0;
  uint32_t operand_reg[3] = {};  // register numbers (1 eax ...) of operands 1..3
  uint32_t base_reg = 0, index_reg = 0, scale = 0;
  int32_t source_disp = 0, dest_disp = 0;
  uint32_t source_size = 0, dest_size = 0;
  uint32_t memory_flags = 0;  // 1 source, 2 destination
  uint32_t has_memory = 0, has_disp = 0;
  uint32_t has_imm[3] = {};
  uint32_t flags = 0, flags2 = 0;
  uint32_t branch_kind = 0;  // 0x10 jump, 0x20 call
  uint32_t target_segment = 0, target_offset = 0;
  uint32_t entry_kind = 0;
  uint32_t row[18] = {};
  uint32_t repeat_kind = 0, prefix_count = 0, repeat_count = 0, lock_count = 0, segment_count = 0,
           operand_size_count = 0, address_size_count = 0;
  const CodeEntry* entry = nullptr;  // code-map entry exactly at the instruction
  const CodeEntry* named = nullptr;  // module symbol at the instruction (its name may hold a "$")
  bool has_symbol = false;           // a symbol without a "$"
  bool block_name = false;           // a named entry with a "$" is at the instruction
  uint64_t map_version = 0;          // the code map's version when entry and named were looked up
  x86_decode_record decoded{};
};
static_assert(std::is_trivially_copyable_v<TimingRecord>, "records are cleared by assignment each line");

// Instruction record of one line.
struct InstRecord {
  uint32_t offset = 0, segment = 0, available = 0, slot = 0;
  uint8_t bytes[16] = {};
  uint32_t total_cycles = 0, extra_latency = 0, penalty_cycles = 0, decode_stall = 0;
  uint32_t penalty_bits = 0, pairing_bits = 0, source_bits = 0, stall_bits = 0;
  uint8_t prefix_penalty = 0, fp_dep_count = 0, fdiv_stall = 0, pmul_stall = 0;
  uint32_t fp_dep_register = 0, partial_register = 0, partial_target_register = 0;
  uint32_t pipe = 0;
  uint32_t paired = 0;
  uint32_t issue_cycle = 0;
  uint32_t write_buffer_stall = 0;
  uint32_t latency_flags = 0;
  TimingRecord* timing = nullptr;
};

struct CodeEntry {
  uint32_t segment = 0, offset = 0, kind = 0, first_kind = 0;
  std::string name;  // named entries
  // Partial-register sets recorded at a branch target (decode/retire model).
  bool has_partial = false;
  uint8_t partial[6] = {};
};

// The symbol's name as printed: cut at its "$".
inline std::string SymbolName(const CodeEntry* named) {
  return named ? named->name.substr(0, named->name.find('$')) : std::string();
}

// A module's architecture, as the module-file server reports it.
enum class Architecture : uint32_t {
  kOther = modfile::kArchitectureOther,
  kX86 = modfile::kArchitectureX86,
  kBundle64 = modfile::kArchitectureBundle64,
};

struct DataRange {
  uint32_t offset, segment, size;
};

class CodeMap {
 public:
  static uint64_t Key(uint32_t segment, uint32_t offset) { return (uint64_t{segment} << 32) | offset; }
  // Adding throws std::bad_alloc when memory runs out; the line being
  // generated then fails (vosk_generate_static_line).
  void AddCode(uint32_t segment, uint32_t offset, uint32_t kind);
  void AddNamed(const std::string& name, uint32_t segment, uint32_t offset);
  void AddDataRange(uint32_t segment, uint32_t offset, uint32_t size);
  // The data range holding (segment, offset), or null.
  const DataRange* InDataRange(uint32_t segment, uint32_t offset);
  void RewindDataRanges() { range_cursor_ = 0; }
  const CodeEntry* Named(uint32_t segment, uint32_t offset) const;
  CodeEntry* Code(uint32_t segment, uint32_t offset);
  // Offset difference to the first code entry after (segment, offset); 0 none.
  uint32_t DistanceToNext(uint32_t segment, uint32_t offset) const;
  // An entry (code or named) lies strictly inside (offset, offset + length).
  bool Overlaps(uint32_t segment, uint32_t offset, uint32_t length) const;
  // The last named entry at or before (segment, offset), or null.
  const CodeEntry* NamedAtOrBefore(uint32_t segment, uint32_t offset) const;
  void Clear(bool all);
  size_t code_count() const { return code_.size(); }
  // Changes whenever an entry is added or the map is cleared: lookups made at
  // an unchanged version still hold.
  uint64_t version() const { return version_; }
  // The range a look-ahead scan from `offset` covers, up to `limit`; false
  // when the offset is already scanned or at the limit.
  bool ScanRange(uint32_t offset, uint32_t limit, uint32_t* start, uint32_t* end) const;
  // Records the scanned range (it ends at the last unit scanned, which is
  // scanned again next time); the first scan of a segment marks its start.
  void FinishScan(uint32_t segment, uint32_t start, uint32_t last, uint32_t offset);

  uint32_t look_ahead = kDefaultLookAhead;
  uint32_t scanned_start = 0, scanned_end = 0;
  bool first_line = true;

 private:
  std::map<uint64_t, CodeEntry> code_, named_;
  std::vector<DataRange> ranges_;
  size_t range_cursor_ = 0;
  uint64_t version_ = 0;
};

// Decode/retire model state.
struct RetireState {
  uint32_t free_slots = 0;
  uint8_t low = 0, high = 0, pending_narrow = 0, pending16 = 0;
  uint8_t zeroed = 0;  // cleared by a zeroing idiom: narrow writes then merge without a stall
  uint32_t pending_until[9] = {};
  struct Store {
    uint32_t base, index, segment, size, valid_until;
    int32_t disp;
    bool live;
  } stores[10] = {};
  uint32_t store_index = 0;
  uint32_t flag_set = 0, flag_until = 0;
  bool flag_partial = false, flag_full = false;
  uint32_t transition = 0;
};

// Pairing model state.
struct PairState {
  uint32_t clock = 0;
  bool waiting = false;
  InstRecord* u = nullptr;
  InstRecord* v = nullptr;
  InstRecord* alone = nullptr;
  InstRecord* prev_u = nullptr;  // the issue group before the current one (interlocks)
  InstRecord* prev_v = nullptr;
  uint32_t carried = 0;
  bool last_paired = true;
  bool flush = false;
  struct Ready {
    uint32_t mask, cycle;
  } fp_ring[8] = {}, mul_ring[4] = {};
  uint32_t fp_index = 0, mul_index = 0, mul_countdown = 0;
  uint32_t fdiv_busy = 0;
  uint32_t code2_fp_busy = 0;
  struct Buffer {
    uint32_t from, until;
  } buffers[4] = {};
  struct Fetch {
    uint32_t ready, second, may_pair;
  } fetch[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  uint32_t fetch_index = 0;
  uint32_t instructions = 0;
  bool prev_was_fxch_paired = false, prev_was_fmul = false;
  uint32_t last_branch_end = 0xffffffff;
};

struct Segment {
  uint32_t number = 0, start = 0;
  uint32_t size = 0;           // memory size: what the segment loads answer
  std::vector<uint8_t> bytes;  // the bytes the file holds (at most size)
  uint64_t image_base = 0;
  // The code walked: the bytes present in the file, never the zero fill of a
  // memory size beyond them.
  uint32_t code_size() const { return static_cast<uint32_t>(bytes.size()); }
};

struct Context {
  uint32_t magic = kMagic;
  int handle = 0;
  bool failed = false;
  uint32_t error = 0;
  InstRecord sentinel;
  TimingRecord sentinel_timing;
  InstRecord* current = nullptr;
  InstRecord* previous = nullptr;
  std::array<InstRecord, kRing> ring{};
  std::array<TimingRecord, kRing> timing_ring{};
  int ring_index = 0;
  int module = -1;
  Segment segment;
  bool segment_loaded = false;
  // Window over the segment: [window_start, window_start + window_size).
  uint32_t window_start = 0, window_size = 0, consumed = 0, offset = 0;
  uint32_t slot = 0, instructions = 0;
  uint8_t instructions8 = 0;
  uint32_t target_segment = 0, target_offset = 0;
  uint32_t address_base = 0;
  int decoder = -1;
  int decoder_mode = 5, decoder_cpu = 9;
  // The context's own printers of line texts; their symbol callbacks answer
  // for this context, so contexts on different threads print independently.
  x86dis::Printer printer;
  kasprel::Printer printer64;
  uint32_t cpu = 0, mask = 0, write_buffers = 0;
  uint32_t flags = 0;
  char name[8] = {};
  char marker[4] = {};
  bool unreachable = false;
  PairState pairing;
  RetireState retire;
  CodeMap map;
  uint32_t id_to_row[X86_ID_COUNT] = {};
  Architecture architecture = Architecture::kOther;
  int format_code = 0;
  KqBundle bundle{};  // the bundle of the current 64-bit line
  // The evaluated block of 64-bit code: one text per instruction.
  bool connected = false;  // holds a reference on the resource-model connection
  std::vector<std::string> block_texts;
  int block_index = -1;
  std::string slot_text;
  // Texts of the current line.
  bool texts_built = false;
  std::string label, symbol_label, address_text, hex, disassembly, instruction, cycles_text, penalty_text, prefix_words;
  uint32_t cycles = 0, pairing_cycles = 0, paired = 0;
  // Issue-suppression masks.
  uint32_t suppress_penalty = 0, suppress_pairing = 0, suppress_source = 0xfe000000, suppress_stall = 0;
};

// Module table.
int ModuleOpen(const std::string& name);
int ModuleClose(int index);
Architecture ModuleArchitecture(int index);
uint64_t ModuleImageBase(int index);
int ModuleFormatCode(int index);
// mode 0 first code segment, 1 next, 2 by number; kSegmentFetched on
// success, else VOSK_MF_INIT (no segment of that number), VOSK_MF_LOAD (no
// module, or its bytes cannot be read) or VOSK_MF_FREE (no further segment).
inline constexpr int kSegmentFetched = 1;
int ModuleFetch(int index, int mode, uint32_t number, Segment* out);
bool ModuleAddressToSegment(int index, uint64_t address, bool is_virtual, uint32_t* segment, uint32_t* offset);
// A 64-bit virtual address (image base subtracted) to (segment, offset).
bool ModuleAddressToSegment64(int index, uint64_t address, uint32_t* segment, uint32_t* offset);
int ModuleImportSymbols(Context& c, const std::string& file, const std::string& symbol_path);

// Line generation and texts.
uint32_t GenerateX86Line(Context& c);
void ResetLineState(Context& c);
void BuildTexts(Context& c);
std::string NameOf(Context& c, uint32_t segment, uint32_t offset);
void PreScan(Context& c, uint32_t offset);
void SetAddressBase(Context& c);
InstRecord& NextRecord(Context& c);
void ClearLineTexts(Context& c);
// 64-bit bundle lines.
uint32_t GenerateBundleLine(Context& c);
void BuildTexts64(Context& c);
void PreScan64(Context& c, uint32_t offset);
void OpenBundleDisassembler(Context& c);
// The process-wide resource-model connection, shared by reference count.
bool ConnectResourceModel(Context& c);
void DisconnectResourceModel(Context& c);

// Timing (record filling, bookkeeping, penalty text) and the models.
// 0 on success, else an error code.
uint32_t FillTiming(Context& c, InstRecord& rec, TimingRecord& t, const x86_decode_record& d);
void Bookkeeping(Context& c, InstRecord& rec);
std::string PenaltyText(const Context& c, const InstRecord& rec);
uint32_t RunPairing(Context& c, InstRecord& rec);  // 0 or an error code
void RunDecodeRetire(Context& c, InstRecord& rec);
void Run64BitHostStep(Context& c, InstRecord& rec);
void ResetPairing(Context& c);
void ResetRetire(Context& c);
// Register number (1 eax .. 8 edi, 9 es .. 14 gs, 16.. st, 24.. mm) of a decoder register id.
uint32_t RegisterNumber(uint32_t reg_class, uint32_t reg_id, uint32_t reg_number);
const char* RegisterText(uint32_t number);
// 16-bit or 8-bit width of a general register id: 8, 16 or 32 (0 not general).
uint32_t GeneralWidth(uint32_t reg_id, bool* high_byte);

Context* Lookup(int handle);

}  // namespace vosk
