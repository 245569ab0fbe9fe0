// Static lines of 64-bit bundle code: one line per instruction slot of a
// 16-byte bundle (a long instruction fills two slots), the bundle look-ahead
// scan of the code map, the texts through the bundle disassembler, the 64-bit
// symbol callback, the skipping of long zero runs, and the evaluation of each
// block on the resource model through its front end (cycle and resource
// texts per instruction). The connection to the front end is process-wide and
// shared by the contexts that hold a reference on it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "analyzer.h"
#include "btessik/btessik.h"
#include "kasprel/kasprel.h"
#include "vosk/vosk.h"

namespace vosk {
namespace {

// Produces one line per GenerateBundleLine call, walking the slots of a bundle before moving on 16
// bytes. At slot 0 it scans ahead with PreScan64, so that block ends are in the code map, and
// decodes the bundle into the context. At a code entry EvaluateBlock computes the texts of the
// whole block, and the lines after it step through them. BuildTexts64 then works from the current
// record and the slot text. The front end's callbacks read and fill the single g_eval, so two
// contexts must not evaluate blocks at the same time.
constexpr uint32_t kZeroRunDistance = 16384, kZeroRunMinimum = 48;

std::string Hex32(const uint8_t* bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s.push_back(kDigits[bytes[i] >> 4]);
    s.push_back(kDigits[bytes[i] & 15]);
  }
  return s;
}

// The segment start is rounded down to a bundle boundary and the slot is added at the end: start
// 0x1008, offset 0x20 and slot 2 give the image base plus 0x1022.
uint64_t LineAddressAt(const Context& c, uint32_t offset, uint32_t slot) {
  return c.segment.image_base + (c.segment.start & ~15u) + offset + slot;
}

uint64_t LineAddress(const Context& c, const InstRecord& rec) { return LineAddressAt(c, rec.offset, rec.slot); }

// Counts from address_base, not from the segment start as LineAddressAt does; base 0x1000, offset
// 0x20 and slot 1 read 0x1021. Only the virtual form adds the image base and is printed as 64
// bits.
std::string AddressText64(const Context& c, const InstRecord& rec) {
  char buf[40];
  if (c.flags & VOSK_OPEN_VIRTUAL_ADDRESSES)
    std::snprintf(buf, sizeof buf, "0x%" PRIx64, c.segment.image_base + c.address_base + rec.offset + rec.slot);
  else
    std::snprintf(buf, sizeof buf, "0x%" PRIx32, c.address_base + rec.offset + rec.slot);
  return buf;
}

// What Symbol64 answers for an address it has no name for (any answer but 0
// means no name to the 64-bit printer).
constexpr int32_t kSymbol64NoName = 21;

// The printer's symbol function; `user` is the context being printed.
int32_t Symbol64(void* user, uint32_t lo, uint32_t hi, int32_t, char* name, uint32_t* size, uint32_t offset[2]) {
  Context* c = static_cast<Context*>(user);
  const uint64_t address = uint64_t{hi} << 32 | lo;
  // Filled before the checks, so the printer gets the address back even when no name is found.
  if (offset) offset[0] = lo, offset[1] = hi;
  if (!c || !name || !size || *size == 0) return kSymbol64NoName;
  uint32_t segment = 0, off = 0;
  if (!ModuleAddressToSegment64(c->module, address, &segment, &off)) return kSymbol64NoName;
  std::string text = NameOf(*c, segment, off);
  if (text.empty()) return kSymbol64NoName;
  // At most 128 characters and a terminator are copied: a 200-character name gives 128 in a buffer
  // of 256 and 15 in one of 16. The zero-size check above keeps the subtraction from wrapping.
  const size_t n = std::min<size_t>(text.size(), std::min<uint32_t>(*size, 129) - 1);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
  *size = static_cast<uint32_t>(n + 1);
  return 0;
}

bool DecodeBundle(Context& c, const uint8_t* bytes, KqBundle* out) {
  return kq_decoder_decode_bundle(c.decoder, bytes, 16, out) == kRundexOk;
}

uint32_t CallKind(const Context& c, uint32_t id) {
  std::uintptr_t out[3] = {};
  if (kq_decoder_inst_static_info(c.decoder, id, out) != kRundexOk || !out[1]) return 0;
  return reinterpret_cast<const KqStaticInfo*>(out[1])->call_kind;
}

// Turns the current line into a data line and marks its texts as built. consume is 16 when the
// bundle is finished and 0 while slots remain, which keeps c.offset on the same bundle.
void ErrorLine64(Context& c, InstRecord& rec, uint32_t code, uint32_t consume) {
  c.failed = true;
  c.error = code;
  c.hex = Hex32(rec.bytes);
  c.instruction = "data " + c.hex + "h";
  c.disassembly = "\t " + c.instruction;
  c.address_text = AddressText64(c, rec);
  if (const CodeEntry* n = c.map.Named(rec.segment, rec.offset)) {
    // The name is cut at its first dollar sign, so foo$3 gives "foo:"; without one it is kept
    // whole.
    c.label = n->name.substr(0, n->name.find('$')) + ":";
    c.symbol_label = c.label;
  }
  rec.timing->length = consume;
  c.offset += consume;
  c.consumed += consume;
  c.texts_built = true;
}

// The connection and the block being evaluated.
struct Evaluation {
  int references = 0;
  std::vector<TessikInstEntry> entries;
  std::vector<uint32_t> cycles;
  std::vector<std::vector<TessikResource>> resources;
  uint32_t block = 0;
  uint32_t awaiting = 0;
} g_eval;

std::int32_t QueryCallback(uint32_t kind, uint32_t, uint32_t index, uint32_t* out) {
  if (kind == 4) {
    // Only a branch with a nonzero qp in the last entry answers all ones. The bounds test matters
    // for an empty list, where index 0xffffffff plus one wraps to 0 and equals the size.
    const bool taken = index + 1 == g_eval.entries.size() && index < g_eval.entries.size() &&
                       g_eval.entries[index].inst.qp > 0 && (g_eval.entries[index].inst.flags & kInstBranch);
    out[0] = out[1] = taken ? 0xffffffffu : 0;
    return 0;
  }
  if (kind == 7) {
    out[0] = 0;
    return 0;
  }
  return 1;
}
uint32_t CountCallback() { return static_cast<uint32_t>(g_eval.entries.size()); }
std::int32_t EntryCallback(uint32_t, uint32_t index, TessikInstEntry* out) {
  if (index >= g_eval.entries.size() || !out) return 1;
  *out = g_eval.entries[index];
  return 0;
}
std::int32_t Nothing() { return 0; }
std::int32_t DependencyCallback(uint32_t block, uint32_t index, const TessikResource* r) {
  if (block != g_eval.block || !r || index >= g_eval.resources.size()) return 0;
  // The copy takes the resource's name and is filed under the reporting instruction and also under
  // its producer, so one dependency shows on both lines. If the two are the same it is filed once.
  TessikResource copy = *r;
  TessikGetResourceStr(r, copy.name);
  g_eval.resources[index].push_back(copy);
  if (r->producer < g_eval.resources.size() && r->producer != index) g_eval.resources[r->producer].push_back(copy);
  return 0;
}
std::int32_t CycleCallback(uint32_t block, uint32_t index, uint32_t cycle) {
  if (block != g_eval.block) return 0;
  // A report also covers earlier entries that have had none: with awaiting at 2, cycle 7 for index
  // 4 fills 2, 3 and 4, and a later report for index 3 changes nothing.
  for (uint32_t i = g_eval.awaiting; i <= index && i < g_eval.cycles.size(); ++i) g_eval.cycles[i] = cycle;
  g_eval.awaiting = std::max(g_eval.awaiting, index + 1);
  return 0;
}

const TessikCallbacks kCallbacks = {QueryCallback, CountCallback,      EntryCallback, Nothing,
                                    Nothing,       DependencyCallback, CycleCallback};

// Decodes the block from the bundle at `offset` up to the next code-map entry
// and evaluates it: one text per instruction, "%d" of its cycle difference
// and ";name" parts for the resources it waited for.
bool EvaluateBlock(Context& c, uint32_t offset) {
  // Reset first, so that a failure anywhere below leaves block_index at -1 and the following lines
  // of the block show "0".
  c.block_texts.clear();
  c.block_index = -1;
  if (!c.connected) return false;
  const uint32_t window_end = c.window_start + c.window_size;
  const uint32_t distance = c.map.DistanceToNext(c.segment.number, offset);
  // A distance of 0 means there is no later entry; the block then runs to the end of the window.
  const uint32_t end = distance ? std::min(window_end, offset + distance) : window_end;
  g_eval.entries.clear();
  KqBundle b;
  for (uint32_t pos = offset; pos < end && pos + 16 <= c.segment.code_size(); pos += 16) {
    if (!DecodeBundle(c, c.segment.bytes.data() + pos, &b)) return false;
    for (uint32_t i = 0; i < b.count && i < 3; ++i) {
      if (b.error[i]) return false;
      const uint64_t address = LineAddressAt(c, pos, b.inst[i].slot);
      g_eval.entries.push_back({b.inst[i], static_cast<uint32_t>(address)});
    }
  }
  const size_t n = g_eval.entries.size();
  if (n == 0 || n > max_instructions_in_block()) return false;
  // The arrays need their full size before TessikEvaluate, because the callbacks drop reports for
  // indexes beyond it. The new block number lets them ignore reports that belong to another block.
  g_eval.cycles.assign(n, 0);
  g_eval.resources.assign(n, {});
  g_eval.awaiting = 0;
  ++g_eval.block;
  const TessikBlock block{static_cast<uint32_t>(n - 1), 1, g_eval.block};
  if (TessikEvaluate(&block, 1) != 0) return false;
  for (size_t i = 0; i < n; ++i) {
    // Reported cycles 3, 3 and 5 give the differences 3, 0 and 2; the first instruction counts
    // from 0.
    const uint32_t previous = i ? g_eval.cycles[i - 1] : 0;
    std::string text = std::to_string(static_cast<int>(g_eval.cycles[i] - previous));
    // Only the first port and the first bundle resource are shown, while MMF and register waits
    // are all listed. A difference of 2 with a wait on r8 gives "2;Reg_Dep:r8".
    bool port = false, bundle = false;
    for (const TessikResource& r : g_eval.resources[i]) {
      const std::string name = r.name;
      if (name.rfind("port", 0) == 0) {
        if (!port) text += ";" + name;
        port = true;
      } else if (name.rfind("bundle", 0) == 0) {
        if (!bundle) text += ";" + name;
        bundle = true;
      } else if (name.rfind("MMF", 0) == 0) {
        text += ";" + name;
      } else {
        text += ";Reg_Dep:" + name;
      }
    }
    c.block_texts.push_back(std::move(text));
  }
  TessikResetState();
  c.block_index = 0;
  return true;
}

}  // namespace

// The first context opens the front end and later ones only add a reference. A failed connect
// changes neither the count nor the context, so the call can be repeated.
bool ConnectResourceModel(Context& c) {
  if (c.connected) return true;
  if (g_eval.references == 0 && TessikConnect(&kCallbacks) != 0) return false;
  ++g_eval.references;
  c.connected = true;
  return true;
}

// A context gives back only the one reference it holds, so a second call does nothing.
void DisconnectResourceModel(Context& c) {
  if (!c.connected) return;
  c.connected = false;
  if (--g_eval.references == 0) TessikDisconnect();
}

void PreScan64(Context& c, uint32_t offset) {
  CodeMap& m = c.map;
  const uint32_t seg_end = c.window_start + c.window_size;
  uint32_t start = 0, end = 0;
  if (!m.ScanRange(offset, seg_end, &start, &end)) return;
  start &= ~15u;
  const uint8_t* bytes = c.segment.bytes.data();
  const uint32_t seg = c.segment.number;
  // Enters the targets of the branches of one bundle and its fall-through.
  auto scan = [&](uint32_t pos) {
    KqBundle b;
    if (!DecodeBundle(c, bytes + pos, &b)) return;
    for (uint32_t i = 0; i < b.count && i < 3; ++i) {
      const KqDecodedInst& d = b.inst[i];
      if (b.error[i] || !(d.flags & kInstBranch)) continue;
      const uint32_t kind = CallKind(c, d.id);
      // A call's target starts a function and the bundle after the call a block. Another branch
      // makes its target a block and the next bundle only a label, which a later jump can still
      // raise.
      const bool call = kind == kCallKindCall || kind == kCallKindIndirectCall;
      if (d.sources[0].kind == kOperandIpRelative)
        m.AddCode(seg, pos + d.sources[0].displacement, call ? kFunction : kBlock);
      m.AddCode(seg, pos + 16, call ? kBlock : kLabel);
    }
  };
  static const uint8_t kZero[16] = {};
  // Zero bundles at the front are stepped over without decoding; zeros further on go through scan
  // like other bundles.
  uint32_t pos = start;
  while (pos + 16 <= end && std::memcmp(bytes + pos, kZero, 16) == 0) pos += 16;
  uint32_t last = pos;
  for (; pos + 16 <= end; pos += 16) {
    last = pos;
    scan(pos);
  }
  // Past the range the scan goes on to the next code entry when that entry
  // lies less than 64 KiB ahead, so that the block's end is known.
  const uint32_t distance = pos > 0 ? m.DistanceToNext(seg, pos - 1) : 0;
  if (distance && distance < 65536) {
    // DistanceToNext looks strictly past its offset, so it was asked from pos - 1 to notice an
    // entry at pos itself. With pos 0x200 and an entry at 0x240 the distance is 0x41 and the
    // target 0x240.
    const uint32_t target = std::min(pos - 1 + distance, seg_end);
    for (; pos + 16 <= target; pos += 16) {
      last = pos;
      scan(pos);
    }
  }
  // Once the scan has reached the end of the window, an entry there closes the last block.
  if (pos + 16 > seg_end) m.AddCode(seg, seg_end, kBlock);
  m.FinishScan(seg, start, last, offset);
}

uint32_t GenerateBundleLine(Context& c) {
  ClearLineTexts(c);
  c.failed = false;
  // Must precede the code-map lookup below: on the first line the scan enters the segment start,
  // and it finds the entries that bound a block.
  if (c.slot == 0) PreScan64(c, c.offset);
  c.previous = c.current;
  InstRecord& rec = NextRecord(c);
  c.current = &rec;
  TimingRecord& t = *rec.timing;
  if (c.consumed >= c.window_size) {
    rec.offset = c.previous->offset + 16;
    c.texts_built = true;
    return VOSK_LINE_END;
  }
  rec.offset = c.offset;
  rec.segment = c.segment.number;
  rec.available = 16;
  std::memcpy(rec.bytes, c.segment.bytes.data() + c.offset, std::min<uint32_t>(16, c.window_size - c.consumed));
  if (c.slot == 0 && !DecodeBundle(c, rec.bytes, &c.bundle)) {
    ErrorLine64(c, rec, VOSK_PROBABLY_DATA, 16);
    c.slot = 0;
    return VOSK_LINE_ERROR;
  }
  const uint32_t slot = c.slot;
  // The index is clamped because slot is compared with the bundle's count only after next has been
  // worked out from d.
  const KqDecodedInst& d = c.bundle.inst[std::min<uint32_t>(slot, 2)];
  uint32_t next = slot + ((d.placement & kPlaceLong) ? 2 : 1);
  if (next >= c.bundle.count) next = 0;
  rec.slot = slot;
  if (slot >= c.bundle.count || c.bundle.error[slot] != 0) {
    ErrorLine64(c, rec, VOSK_PROBABLY_DATA, next == 0 ? 16 : 0);
    c.slot = next;
    return VOSK_LINE_ERROR;
  }
  t.id = d.id;
  // Only the last line of a bundle carries its length: three slots give 0, 0 and 16, and a long
  // instruction in slot 1 makes it 0 and 16.
  t.length = next == 0 ? 16 : 0;
  if (slot == 0) {
    t.entry = c.map.Code(rec.segment, rec.offset);
    if (const CodeEntry* n = c.map.Named(rec.segment, rec.offset)) {
      const size_t dollar = n->name.find('$');
      t.named = n;
      t.has_symbol = dollar == std::string::npos;
      t.block_name = !t.has_symbol;
    }
  }
  // One evaluation at the entry serves the whole block; the lines after it move block_index on by
  // one, in the order EvaluateBlock stored the texts.
  if (slot == 0 && (t.entry || t.has_symbol || t.block_name) && c.connected) {
    if (!EvaluateBlock(c, rec.offset)) {
      ErrorLine64(c, rec, VOSK_PROBABLY_DATA, next == 0 ? 16 : 0);
      c.slot = next;
      return VOSK_LINE_ERROR;
    }
  } else if (c.block_index >= 0) {
    ++c.block_index;
  }
  c.slot_text = c.block_index >= 0 && static_cast<size_t>(c.block_index) < c.block_texts.size()
                    ? c.block_texts[c.block_index]
                    : "0";
  if ((d.flags & kInstBranch) && d.sources[0].kind == kOperandIpRelative) {
    t.target_segment = rec.segment;
    // The displacement counts from the start of the bundle, not from the slot: 0x30 in a bundle at
    // 0x40 leads to 0x70.
    t.target_offset = rec.offset + d.sources[0].displacement;
    t.flags |= kTfJump;
  }
  t.row[kColInfo10] = d.id;  // the class value of the bundle instruction
  t.row[kColInfo11] = 1;
  c.target_segment = t.target_segment;
  c.target_offset = t.target_offset;
  c.offset += t.length;
  c.consumed += t.length;
  ++c.instructions;
  ++c.instructions8;
  uint32_t status = 0;
  if (t.has_symbol)
    status |= 0x18;
  else if (t.block_name)
    status |= 0x10;
  else if (t.entry)
    status |= t.entry->kind == kFunction                                    ? 0x18
              : (t.entry->kind == kBlock || t.entry->kind == kSegmentStart) ? 0x10
              : t.entry->kind == kLabel                                     ? 0x80
                                                                            : 0;
  if (d.slot == 0) status |= VOSK_LINE_DECODE_GROUP;
  if (c.slot_text.find(';') != std::string::npos) status |= VOSK_LINE_PENALTY;
  // Long zero runs between far-apart entries are skipped whole.
  if (next == 0) {
    const uint32_t distance = c.map.DistanceToNext(rec.segment, c.offset);
    if (distance >= kZeroRunDistance) {
      uint32_t zeros = 0;
      const uint32_t left = c.window_size - c.consumed;
      while (zeros < left && c.segment.bytes[c.offset + zeros] == 0) ++zeros;
      // Rounding down keeps c.offset on a bundle boundary: 100 zeros skip 96 bytes, 60 round to 48
      // and just qualify, 40 round to 32 and are not skipped.
      zeros &= ~15u;
      if (zeros >= kZeroRunMinimum) {
        c.offset += zeros;
        c.consumed += zeros;
        // The label makes the place of resumption an entry, so a connected context evaluates a new
        // block there instead of stepping on through the old texts.
        c.map.AddCode(rec.segment, c.offset, kLabel);
      }
    }
  }
  c.slot = next;
  return status | VOSK_LINE_INSTRUCTION;
}

// Works on c.current, so it belongs between one GenerateBundleLine call and the next. The printer
// gets the whole bundle and learns the slot only from the address.
void BuildTexts64(Context& c) {
  InstRecord& rec = *c.current;
  const TimingRecord& t = *rec.timing;
  const uint64_t address = LineAddress(c, rec);
  c.printer64.Setup(0, c.decoder_mode, kKasprelKeepOptions, 0, 0, nullptr);
  c.printer64.Setup(0, c.decoder_mode, (c.flags & VOSK_OPEN_PLAIN_64BIT_TEXT) ? 0 : kKasprelHexImmediates, 0, 0,
                    nullptr);
  char scratch[1024];
  uint32_t size = sizeof scratch;
  if (c.printer64.Inst(&address, rec.bytes, 16, nullptr, scratch, &size) != kKasprelOk) scratch[0] = '\0';
  std::string text = scratch;
  // In slot 0 whatever precedes a colon is taken as the label. It is cut from the text in any case
  // but kept only when the line has an entry or a name.
  if (rec.slot == 0) {
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      if (t.has_symbol || t.block_name || t.entry) {
        c.label = text.substr(0, colon + 1);
        if (t.has_symbol) c.symbol_label = c.label;
      }
      text = text.substr(colon + 1);
    }
  }
  const size_t lead = text.find_first_not_of(' ');
  text = lead == std::string::npos ? "" : text.substr(lead);
  if (text.empty() || text[0] != '(') text = "         " + text;
  if (text.size() > 255) text.resize(255);
  c.instruction = text;
  c.disassembly = "\t " + c.instruction;
  c.hex = rec.slot == 0 ? Hex32(rec.bytes) : "";
  c.address_text = AddressText64(c, rec);
  // Cycle and resource texts of the evaluated block (shown under the 64-bit
  // model code as under the pairing codes).
  if (c.cpu & (kPairingGroup | kBundle64Group)) {
    // "2;Reg_Dep:r8" splits into cycles "2" and penalty "Reg_Dep:r8" plus a tab; without a
    // semicolon the penalty is the tab alone.
    const size_t semi = c.slot_text.find(';');
    c.cycles_text = c.slot_text.substr(0, semi);
    c.penalty_text = (semi == std::string::npos ? "" : c.slot_text.substr(semi + 1)) + "\t";
  }
}

// The printer is given the address of the context for Symbol64, so the context must stay at that
// address while the printer is in use.
void OpenBundleDisassembler(Context& c) {
  c.printer64.Setup(0, 8, kKasprelKeepOptions, 0, 0, nullptr);
  c.printer64.SetSymbolFunction(Symbol64, &c);
}

}  // namespace vosk
