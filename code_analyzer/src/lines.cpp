// Static lines of x86 code: the look-ahead scan of the code map, the line
// generator with its error lines, the texts built on demand, the symbol
// callback of the disassembler and the info items of vosk_get_info.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "analyzer.h"
#include "vosk/vosk.h"
#include "x86_decoder/x86_dis.h"

namespace vosk {
namespace {

// Each GenerateX86Line call turns the bytes at c.offset into one line: PreScan first adds branch
// targets to the code map, NextRecord then supplies a blank ring record, and the decode, timing
// and pairing steps fill it. ResetLineState has to run beforehand, because both the generator and
// the info calls dereference c.current. Texts of good lines are made lazily: ClearLineTexts drops
// the old ones, and the first info request that needs text runs BuildTexts, whose printer calls
// back into X86Symbol for names. Error lines write their texts at once and set texts_built, so
// BuildTexts leaves them alone. All of this state lives in the Context.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, not what it wrote, so a long result is cut to the 511
  // characters in buf and a negative result gives an empty string.
  return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

bool HasUnitBit(const Context& c, uint32_t group) { return (c.cpu & group) != 0; }

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Appends value in hex, as "%x" (or "%X") would print it.
void AppendHex(std::string& s, uint32_t value, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Eight digits hold any 32-bit value. Digits come out lowest first and are pushed back in
  // reverse: 0x1a3 is stored as "3a1" and appended as "1a3". The do-while makes 0 print as "0"
  // rather than nothing.
  char buf[8];
  int n = 0;
  do {
    buf[n++] = digits[value & 15];
    value >>= 4;
  } while (value);
  while (n) s.push_back(buf[--n]);
}

// Appends value in decimal, as "%d" would print it.
void AppendInt(std::string& s, int value) {
  // The longest int, "-2147483648", has 11 characters, so to_chars cannot run out of room and its
  // error code needs no check.
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  s.append(buf, r.ptr);
}

// Writes the address text of a line into `out` (its storage is reused).
void PutAddressText(const Context& c, uint32_t segment, uint32_t offset, std::string& out) {
  out.clear();
  // Flat form adds address_base, so base 0x401000 and offset 0x20 give "0x401020 ". Otherwise the
  // text is segment and offset, such as "1:20 ". SetAddressBase must have run for the flat form to
  // be right.
  if (c.flags & (VOSK_OPEN_VIRTUAL_ADDRESSES | VOSK_OPEN_RELATIVE_ADDRESSES) ||
      c.architecture == Architecture::kBundle64) {
    out += "0x";
    AppendHex(out, c.address_base + offset);
  } else {
    AppendHex(out, segment);
    out += ':';
    AppendHex(out, offset);
  }
  // The trailing blank is part of the text; X86Symbol removes it again when it uses the address as
  // a name.
  out += ' ';
}

void PutHexText(const uint8_t* bytes, uint32_t count, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out.clear();
  for (uint32_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
}

std::string AddressText(const Context& c, uint32_t segment, uint32_t offset) {
  std::string s;
  PutAddressText(c, segment, offset, s);
  return s;
}

// A named entry's printed text stops at its "$".
std::string Printed(const std::string& name) { return name.substr(0, name.find('$')); }

// Name text of a code entry; never changes the map.
std::string EntryName(const Context& c, const CodeEntry& e) {
  // The nearest named entry at or before the address wins over the generated words: with "main" at
  // 0x100, an entry at 0x11c becomes "main+1c".
  if (const CodeEntry* n = c.map.NamedAtOrBefore(e.segment, e.offset))
    return Format("%s+%" PRIx32, Printed(n->name).c_str(), e.offset - n->offset);
  // Only the current line can be named after its own target, since the jump or call data comes
  // from its timing record. A line that jumps to "exit" is then called "jmp_to_exit".
  const InstRecord* cur = c.current;
  if (cur && cur->offset == e.offset && cur->segment == e.segment && cur->timing &&
      (cur->timing->flags & (kTfJump | kTfCall))) {
    if (const CodeEntry* n = c.map.Named(cur->timing->target_segment, cur->timing->target_offset))
      return "jmp_to_" + Printed(n->name);
  }
  const bool short_names = c.flags & VOSK_OPEN_SHORT_NAMES;
  const char* word = nullptr;
  switch (e.kind) {
    case kLabel:
    case kNamedLabel: word = short_names ? "L_" : "Label"; break;
    case kBlock: word = short_names ? "B_" : "Block"; break;
    case kFunction: word = short_names ? "F_" : "Func"; break;
    case kSegmentStart: word = short_names ? "S_" : "Segment"; break;
    // An empty result means "no name", and callers test for it.
    default: return "";
  }
  // The short form leaves out the segment: a label at segment 0x1A, offset 0x1f0 is "L_1f0" here,
  // but "Label1A_1f0" in the long form.
  if (short_names) return Format("%s%" PRIx32, word, e.offset);
  return Format("%s%" PRIX32 "_%" PRIx32, word, e.segment, e.offset);
}

void Copy(const std::string& text, char* out, uint32_t capacity, uint32_t* size) {
  // The capacity must be at least 1, or the subtraction wraps round. X86Symbol turns away a zero
  // size before it gets here. The size handed back counts the terminator.
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  *size = static_cast<uint32_t>(n + 1);
}

// The printer's symbol function; `user` is the context being printed.
int X86Symbol(void* user, uint32_t lo, uint32_t hi, int32_t position, char* name, uint32_t* size, uint32_t offset[2]) {
  Context* c = static_cast<Context*>(user);
  if (!c || !name || !size || *size == 0) return X86_SYMBOL_NO_NAME;
  if (offset) offset[0] = offset[1] = 0;  // names are exact
  // At most 128 characters and the terminator are returned, even if the printer offers more room.
  const uint32_t capacity = std::min<uint32_t>(*size, 129);
  // Position -1 asks for the address of the instruction itself. It always gets an answer, falling
  // back to the plain address, because BuildTexts looks for that text and its ":" at the start of
  // the printed line.
  if (position == -1) {
    std::string text = NameOf(*c, hi, lo);
    if (text.empty()) {
      text = AddressText(*c, hi, lo);
      text.pop_back();
    }
    Copy(text, name, capacity, size);
    return X86_SYMBOL_NAMED;
  }
  uint32_t segment = 0, off = 0;
  const uint64_t base = ModuleImageBase(c->module);
  // With hi zero and lo at or above the image base, lo is taken as an image address and mapped
  // back to segment and offset. Otherwise lo and hi are ignored and the target already stored in
  // the line's timing record is used.
  if (hi == 0 && lo >= base) {
    if (!ModuleAddressToSegment(c->module, lo, true, &segment, &off)) return X86_SYMBOL_NO_NAME;
  } else {
    segment = c->current->timing->target_segment;
    off = c->current->timing->target_offset;
  }
  std::string text;
  if (const CodeEntry* n = c->map.Named(segment, off))
    text = Printed(n->name);
  else if (CodeEntry* e = c->map.Code(segment, off))
    text = EntryName(*c, *e);
  if (text.empty()) return X86_SYMBOL_NO_NAME;
  // The address is added for operands only, as in "Func1_20 (1:20)"; the instruction's own label
  // was answered above.
  if ((c->flags & VOSK_OPEN_NAME_ADDRESS) && position > 0) {
    if (c->flags & (VOSK_OPEN_VIRTUAL_ADDRESSES | VOSK_OPEN_RELATIVE_ADDRESSES))
      text += Format(" (0x%" PRIx32 ")", c->address_base + off);
    else
      text += Format(" (%" PRIx32 ":%" PRIx32 ")", segment, off);
  }
  Copy(text, name, capacity, size);
  return X86_SYMBOL_NAMED;
}

void ErrorLine(Context& c, InstRecord& rec, uint32_t code, uint32_t consume) {
  c.failed = true;
  c.error = code;
  // rec.bytes must already be filled, as the DB and ERR texts show its first byte. Data known from
  // symbols shows a fixed "00" instead, however many bytes the line consumes.
  const uint8_t first = rec.bytes[0];
  if (code == VOSK_DATA_FROM_SYMBOLS) {
    c.hex = "00";
    c.instruction = "*** Unsupported Disassembly ***";
  } else {
    PutHexText(rec.bytes, 1, c.hex);
    c.instruction =
        Format(code == VOSK_PROBABLY_DATA || code == VOSK_DATA_RUN ? "DB       %02xh" : "ERR      %02xh", first);
  }
  c.disassembly = "\t " + c.instruction;
  PutAddressText(c, rec.segment, rec.offset, c.address_text);
  c.cycles = c.pairing_cycles = c.paired = 0;
  // Only real names label an error line; generated labels, blocks and functions are not looked up.
  if (const CodeEntry* n = c.map.Named(rec.segment, rec.offset)) {
    c.label = Printed(n->name) + ":";
    c.symbol_label = c.label;
    rec.timing->named = n;
    rec.timing->has_symbol = true;
  }
  // The length must be stored as well as added to the offset: the end line computes its own
  // address from the previous record's length. The error returns of GenerateX86Line rely on this
  // function for the advance.
  rec.timing->length = consume;
  c.offset += consume;
  c.consumed += consume;
  c.slot = 0;
  c.pairing.flush = true;
  c.texts_built = true;
}

// The order matters: a symbol wins over a block name, and both win over the kind of the map entry.
// A named address gets the same bits as a function entry. Kinds not listed, such as kNamedLabel,
// add nothing.
uint32_t LabelBits(const TimingRecord& t) {
  if (t.has_symbol) return 0x1a;
  if (t.block_name) return 0x12;
  if (!t.entry) return 0;
  switch (t.entry->kind) {
    case kFunction: return 0x1a;
    case kBlock:
    case kSegmentStart: return 0x12;
    case kLabel: return 0x82;
    default: return 0;
  }
}

}  // namespace

InstRecord& NextRecord(Context& c) {
  // Slots are reused in turn, so a pointer to an older record, such as c.previous, stays good only
  // until the ring comes round to its slot.
  c.ring_index = (c.ring_index + 1) % kRing;
  InstRecord& r = c.ring[c.ring_index];
  TimingRecord& t = c.timing_ring[c.ring_index];
  r = InstRecord{};
  t = TimingRecord{};
  // The link has to be set after the reset above, which overwrites the whole record.
  r.timing = &t;
  return r;
}

void ClearLineTexts(Context& c) {
  c.texts_built = false;
  c.label.clear(), c.symbol_label.clear(), c.address_text.clear(), c.hex.clear();
  c.disassembly.clear(), c.instruction.clear(), c.cycles_text.clear(), c.penalty_text.clear();
  c.prefix_words.clear();
  c.cycles = c.pairing_cycles = c.paired = 0;
}

std::string NameOf(Context& c, uint32_t segment, uint32_t offset) {
  const InstRecord* cur = c.current;
  // For the current line the answers stored in its timing record are used first, which saves map
  // lookups; any other address goes straight to the map.
  if (cur && cur->offset == offset && cur->segment == segment && cur->timing) {
    if (cur->timing->has_symbol) return SymbolName(cur->timing->named);
    if (cur->timing->entry) return EntryName(c, *cur->timing->entry);
    // Nothing added since the line's own lookups: they still answer.
    if (cur->timing->map_version == c.map.version())
      return cur->timing->named ? Printed(cur->timing->named->name) : std::string();
  }
  if (const CodeEntry* n = c.map.Named(segment, offset)) return Printed(n->name);
  if (CodeEntry* e = c.map.Code(segment, offset)) return EntryName(c, *e);
  return "";
}

// Virtual addresses win over relative ones when both flags are set, except on kBundle64, which
// uses the segment start alone. With image base 0x400000 and segment start 0x1000 the base is
// 0x401000 for virtual and 0x1000 for relative addresses. The sum is cut to 32 bits.
void SetAddressBase(Context& c) {
  if ((c.flags & VOSK_OPEN_VIRTUAL_ADDRESSES) && c.architecture != Architecture::kBundle64)
    c.address_base = static_cast<uint32_t>(c.segment.image_base + c.segment.start);
  else if (c.flags & (VOSK_OPEN_VIRTUAL_ADDRESSES | VOSK_OPEN_RELATIVE_ADDRESSES))
    c.address_base = c.segment.start;
  else
    c.address_base = 0;
}

void ResetLineState(Context& c) {
  // A blank record with its timing linked becomes current, so info requests made before the first
  // line have something valid to read.
  InstRecord& r = NextRecord(c);
  c.current = &r;
  c.previous = &c.sentinel;
  c.failed = false;
  c.error = 0;
  // With a window size of 0 GenerateX86Line reports VOSK_LINE_END at once, so the window must be
  // set after this reset.
  c.consumed = c.offset = c.window_size = c.window_start = 0;
  c.instructions = 0;
  c.instructions8 = 0;
  c.slot = 0;
  c.unreachable = false;
  c.map.Clear(false);
  c.map.first_line = true;
  c.decoder_mode = 5;
  ClearLineTexts(c);
  ResetPairing(c);
  ResetRetire(c);
}

void PreScan(Context& c, uint32_t offset) {
  CodeMap& m = c.map;
  const uint32_t seg_end = c.window_start + c.window_size;
  uint32_t start = 0, end = 0;
  // The map decides whether a scan is due and over which range; on false nothing is decoded.
  if (!m.ScanRange(offset, seg_end, &start, &end)) return;
  const uint8_t* bytes = c.segment.bytes.data();
  const uint32_t seg = c.segment.number;
  uint32_t pos = start;
  while (pos < end && bytes[pos] == 0) ++pos;
  // Tracks the start of the last position tried, which is what FinishScan receives, not the end of
  // that instruction. If the range holds only zero bytes, it is the point where the skipping
  // stopped.
  uint32_t last = pos;
  x86_decode_record d;
  while (pos < end) {
    last = pos;
    const uint32_t avail = std::min<uint32_t>(16, seg_end - pos);
    // Bytes that do not decode, or that would run into something the map holds, are passed one at
    // a time until decoding finds its feet again.
    if (x86_decoder_decode(c.decoder, bytes + pos, avail, &d) != X86_OK || d.length == 0 ||
        m.Overlaps(seg, pos, d.length)) {
      ++pos;
      continue;
    }
    // Row 0 means the instruction has no timing row, so stored rows count from 1 and the table is
    // indexed with row - 1.
    const uint32_t row = d.id < X86_ID_COUNT ? c.id_to_row[d.id] : 0;
    const uint32_t next = pos + d.length;
    if (row && kTimingRows[row - 1][kColBranch]) {
      const bool call = x86_instruction_traits(d.id) & X86_T_CALL;
      const x86_operand& op = d.operand1;
      uint32_t tseg = 0, toff = 0;
      bool has_target = false;
      if (op.kind == X86_OPERAND_RELATIVE) {
        // The displacement counts from the next instruction, and unsigned wrap handles backward
        // branches: next 0x105 with displacement -5 gives 0x100.
        tseg = seg, toff = next + static_cast<uint32_t>(op.branch_disp), has_target = true;
      } else if (op.kind == X86_OPERAND_FAR) {
        tseg = op.far_selector, toff = op.far_offset, has_target = true;
      }
      if (has_target) {
        bool named_stub = false;
        // The target's bytes can be read only if it lies in this segment and inside its code, and
        // each jump form below also checks that its full length fits.
        if (call && tseg == seg && toff < c.segment.code_size()) {
          // A call to a jump to a named address names the stub instead.
          uint64_t stub_target = 0;
          bool is_jump = false;
          // A near jump is 5 bytes: at toff 0x200 with displacement 0x2b it leads to 0x230. The
          // displacement goes through memcpy because it may be unaligned.
          if (bytes[toff] == 0xE9 && toff + 5 <= c.segment.code_size()) {
            int32_t disp;
            std::memcpy(&disp, bytes + toff + 1, 4);
            stub_target = toff + 5 + int64_t{disp}, is_jump = true;
          } else if (bytes[toff] == 0xEB && toff + 2 <= c.segment.code_size()) {
            // The short form is 2 bytes, and its displacement is signed, so byte 0xFE leads back
            // to toff itself.
            stub_target = toff + 2 + int64_t{static_cast<int8_t>(bytes[toff + 1])}, is_jump = true;
          }
          if (is_jump) {
            if (const CodeEntry* n = m.Named(seg, static_cast<uint32_t>(stub_target))) {
              m.AddNamed("jmp_to_" + Printed(n->name), seg, toff);
              named_stub = true;
            }
          }
        }
        // Call targets become functions and jump targets become blocks, unless the target was just
        // named as a stub.
        if (!named_stub) m.AddCode(tseg, toff, call ? kFunction : kBlock);
      }
      // The instruction after a branch is marked even when the target is unknown, as with an
      // indirect jump: a block after a call, a label after any other branch.
      m.AddCode(seg, next, call ? kBlock : kLabel);
    }
    pos = next;
  }
  m.FinishScan(seg, start, last, offset);
}

uint32_t GenerateX86Line(Context& c) {
  ClearLineTexts(c);
  c.failed = false;
  // The scan comes first so that the map already holds the labels for this line when its lookups
  // run.
  PreScan(c, c.offset);
  // Must happen before current is replaced below; the end line and later steps reach the preceding
  // line through it.
  c.previous = c.current;
  InstRecord& rec = NextRecord(c);
  c.current = &rec;
  TimingRecord& t = *rec.timing;
  if (c.consumed >= c.window_size) {
    // The end line sits just past the last one: a previous line at 0x1e with length 2 puts it at
    // 0x20. Nothing is consumed, so further calls give the end line again.
    rec.offset = c.previous->offset + (c.previous->timing ? c.previous->timing->length : 0);
    c.texts_built = true;
    return VOSK_LINE_END;
  }
  rec.offset = c.offset;
  rec.segment = c.segment.number;
  // The copy stops at the window's end, so an instruction cut off there is decoded from fewer
  // bytes. 16 is enough, since an x86 instruction has at most 15.
  rec.available = std::min<uint32_t>(16, c.window_size - c.consumed);
  std::memcpy(rec.bytes, c.segment.bytes.data() + c.offset, rec.available);
  if (const DataRange* r = c.map.InDataRange(rec.segment, rec.offset)) {
    // One line swallows the rest of the data range: in a range at 0x40 of size 0x10, a line
    // starting at 0x44 takes 0x0c bytes, or fewer if the window ends first.
    const uint32_t rest = r->offset + r->size - rec.offset;
    ErrorLine(c, rec, VOSK_DATA_FROM_SYMBOLS, std::min(rest, c.window_size - c.consumed));
    return VOSK_LINE_ERROR;
  }
  x86_decode_record d;
  const int status = x86_decoder_decode(c.decoder, rec.bytes, rec.available, &d);
  if (status != X86_OK || d.length == 0) {
    // Only one byte is consumed, so the next call tries to decode again one byte further on.
    ErrorLine(c, rec, VOSK_PROBABLY_DATA, 1);
    return VOSK_LINE_ERROR;
  }
  if (c.map.Overlaps(rec.segment, rec.offset, d.length)) {
    ErrorLine(c, rec, VOSK_DATA_RUN, 1);
    return VOSK_LINE_ERROR;
  }
  if (const uint32_t code = FillTiming(c, rec, t, d)) {
    ErrorLine(c, rec, code, 1);
    return VOSK_LINE_ERROR;
  }
  // Instructions flagged as having no timing skip both the pairing and the decode/retire model,
  // but still count as normal lines.
  if (!(d.flags2 & X86_F2_NO_TIMING)) {
    if (HasUnitBit(c, kPairingGroup)) {
      if (const uint32_t code = RunPairing(c, rec)) {
        // The instruction itself decoded well here, so its whole length is consumed rather than
        // one byte.
        ErrorLine(c, rec, code, d.length);
        return VOSK_LINE_ERROR;
      }
    }
    if (HasUnitBit(c, kDecodeRetireGroup)) RunDecodeRetire(c, rec);
  }
  if (!HasUnitBit(c, kPairingGroup | kDecodeRetireGroup)) Bookkeeping(c, rec);
  if (HasUnitBit(c, kBundle64Group)) Run64BitHostStep(c, rec);
  c.pairing_cycles = rec.extra_latency;
  c.paired = (rec.pipe & 0x4) ? 1 : 0;
  c.cycles = rec.total_cycles;
  c.target_segment = t.target_segment;
  c.target_offset = t.target_offset;
  // Reached only by good lines; ErrorLine has already moved the offset for the others, and it does
  // not raise the instruction counts.
  c.offset += d.length;
  c.consumed += d.length;
  ++c.instructions;
  ++c.instructions8;

  uint32_t status_word = LabelBits(t);
  // A marked line can show the U pipe but never gets the V pipe bit. An unmarked line always gets
  // one of the two.
  const bool marked = t.has_symbol || t.block_name || t.entry;
  if (marked && (rec.pipe & 0x2)) status_word |= VOSK_LINE_U_PIPE;
  if (!marked) status_word |= (rec.pipe & 0x2) ? VOSK_LINE_U_PIPE : VOSK_LINE_V_PIPE;
  if (rec.pipe & 0x8) status_word |= VOSK_LINE_DECODE_GROUP;
  // This has to come before the test of the remaining penalty bits, or an unavailable instruction
  // would also be reported as having a penalty. Info item 18 sees the bits after this clearing
  // too.
  if (rec.penalty_bits & kPenUnavailable) {
    status_word |= VOSK_LINE_UNAVAILABLE;
    rec.penalty_bits &= ~kPenUnavailable;
  }
  // Every penalty bit left counts, the unreachable and filler bits too (they
  // also become 0x20 and 0x40 below); only the unavailable bit, turned into
  // 0x200 above, is cleared.
  if (rec.penalty_bits) status_word |= VOSK_LINE_PENALTY;
  if (rec.pairing_bits) status_word |= VOSK_LINE_PAIRING_ISSUE;
  if (rec.stall_bits) status_word |= VOSK_LINE_STALL;
  if (rec.latency_flags & 1) status_word |= VOSK_LINE_LATENCY;
  // An unreachable instruction is reported with the error bit in place of the instruction bit, yet
  // its length and timing were handled as for any good line.
  if (rec.penalty_bits & kPenUnreachable) {
    status_word |= VOSK_LINE_ERROR;
    if ((c.flags & VOSK_OPEN_FILLER_STATUS) && (rec.penalty_bits & kPenFiller)) status_word |= VOSK_LINE_FILLER;
  } else {
    status_word |= VOSK_LINE_INSTRUCTION;
  }
  return status_word;
}

void BuildTexts(Context& c) {
  // Makes repeated requests for the same line cheap and keeps the texts that ErrorLine wrote. The
  // flag is cleared by ClearLineTexts at the start of the next line.
  if (c.texts_built) return;
  c.texts_built = true;
  if (c.architecture == Architecture::kBundle64) {
    BuildTexts64(c);
    return;
  }
  InstRecord& rec = *c.current;
  const TimingRecord& t = *rec.timing;
  const uint32_t address[2] = {rec.offset, rec.segment};
  c.printer.Setup(0, c.decoder_mode, X86_DIS_OPTION_OFFSETS, 0, 0, nullptr);
  c.printer.SetSymbolFunction(X86Symbol, &c);
  char scratch[1024];
  uint32_t size = sizeof scratch, length = 0;
  // The line's own decode (kept in its timing record) is printed as it is.
  const int got = c.printer.InstDecoded(address, c.decoder_mode, &t.decoded, c.decoder_cpu, c.decoder_mode, rec.bytes,
                                        std::min<uint32_t>(15, rec.available), &length, scratch, &size, nullptr);
  // After a failed print the text is empty, so no ":" is found and the instruction text ends up
  // empty, while hex and address are still filled in.
  if (got != X86_DIS_OK) scratch[0] = '\0';
  const std::string_view text = scratch;
  // The printer puts the instruction's own address (or its name) and ":" first.
  size_t colon = std::string_view::npos;
  // Finds the first single ":". A pair is skipped as part of a name, so in "ns::f: ret" the search
  // passes positions 2 and 3 and stops at 5.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') continue;
    if (i + 1 < text.size() && text[i + 1] == ':') {
      ++i;
      continue;
    }
    colon = i;
    break;
  }
  if (t.has_symbol || t.block_name || t.entry) {
    if (colon != std::string_view::npos) {
      c.label.assign(text.substr(0, colon + 1));
      if (t.has_symbol) c.symbol_label = c.label;
    }
  } else if (colon != std::string_view::npos &&
             !(c.flags & (VOSK_OPEN_VIRTUAL_ADDRESSES | VOSK_OPEN_RELATIVE_ADDRESSES))) {
    // A second ":" just before the first blank after the first one ends the
    // address instead (segment:offset).
    size_t blank = colon + 1;
    while (blank < text.size() && !IsBlank(text[blank])) ++blank;
    // In "1:1000: ret" the first ":" is at 1 and the blank at 7, so the end moves to the ":" at 6.
    // Requiring that to be the very next ":" keeps other text with colons from being cut.
    if (blank < text.size() && blank - 1 > colon && text[blank - 1] == ':' && text.find(':', colon + 1) == blank - 1)
      colon = blank - 1;
  }
  std::string_view rest = colon == std::string_view::npos ? text : text.substr(colon + 1);
  size_t lead = 0;
  while (lead < rest.size() && IsBlank(rest[lead])) ++lead;
  rest.remove_prefix(lead);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  if (rest.size() > 255) rest = rest.substr(0, 255);
  c.instruction.assign(rest);
  // Each word appears once, however often the prefix is repeated.
  if (t.prefix_count) {
    if (t.lock_count) c.prefix_words += "Lock ";
    if (t.segment_count) c.prefix_words += "Seg ";
    if (t.operand_size_count || t.address_size_count) c.prefix_words += "Size ";
  }
  c.disassembly.assign(1, '\t');
  ((c.disassembly += c.prefix_words) += ' ') += c.instruction;
  PutHexText(rec.bytes, std::min<uint32_t>(t.length, 16), c.hex);
  PutAddressText(c, rec.segment, rec.offset, c.address_text);
  // A paired line with 3 cycles reads "3 - 1"; an unpaired one with 2 cycles of extra latency
  // reads "3 + 2".
  if (HasUnitBit(c, kPairingGroup)) {
    c.cycles_text.clear();
    AppendInt(c.cycles_text, static_cast<int>(rec.total_cycles));
    if (rec.pipe & 0x4)
      c.cycles_text += " - 1";
    else if (rec.extra_latency) {
      c.cycles_text += " + ";
      AppendInt(c.cycles_text, static_cast<int>(rec.extra_latency));
    }
  }
  c.penalty_text = PenaltyText(c, rec);
}

}  // namespace vosk

using namespace vosk;

namespace {

int PutText(const std::string& text, void* buffer, uint32_t size) {
  // A missing or empty buffer still counts as success. Text that is too long is cut without
  // telling the caller.
  if (!buffer || size == 0) return 1;
  char* out = static_cast<char*>(buffer);
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return 1;
}

// Joins zero-terminated pieces into buffer as snprintf with "%s" for each
// would: cut at size - 1, always terminated.
void PutJoined(void* buffer, uint32_t size, std::initializer_list<const char*> pieces) {
  // The buffer must be non-null and size at least 1, or room would wrap; both callers check this
  // first.
  char* out = static_cast<char*>(buffer);
  size_t room = size - 1;
  for (const char* p : pieces) {
    const size_t n = std::strlen(p);
    // With size 8, room starts at 7: "abc" leaves 4, then "defgh" is cut to "defg" and the loop
    // ends, leaving the last byte for the terminator.
    const size_t take = n < room ? n : room;
    std::memcpy(out, p, take);
    out += take, room -= take;
    if (take < n) break;
  }
  *out = '\0';
}

int PutWord(uint32_t value, void* buffer, uint32_t size) {
  // Four bytes or nothing: a smaller buffer is left untouched, though the result is still 1.
  // memcpy lets the caller's buffer be unaligned.
  if (buffer && size >= 4) std::memcpy(buffer, &value, 4);
  return 1;
}

}  // namespace

extern "C" int vosk_get_info_sized(int handle, uint32_t id, void* buffer, uint32_t size) {
  Context* c = Lookup(handle);
  if (!c) return 0;
  // Only the low 16 bits select the item, so 0x10005 is the same as 5.
  id &= 0xffff;
  InstRecord& rec = *c->current;
  const TimingRecord& t = *rec.timing;
  const bool pairing = (c->cpu & kPairingGroup) != 0, retire = (c->cpu & kDecodeRetireGroup) != 0;
  // Called by items that need printed text; the plain number items skip it and so never cost a
  // print.
  auto built = [&]() { BuildTexts(*c); };
  switch (id) {
    case 0: return PutWord(rec.offset + rec.slot, buffer, size);
    case 1: {
      built();
      const bool timing =
          pairing || retire || (c->architecture == Architecture::kBundle64 && (c->cpu & kBundle64Group));
      const char* pen = (!timing || (c->flags & VOSK_OPEN_NO_PENALTY_TEXT)) ? "" : c->penalty_text.c_str();
      if (!buffer || size == 0) return 1;
      PutJoined(buffer, size,
                {c->label.c_str(), "\t ", c->address_text.c_str(), "\t ", c->hex.c_str(), "\t ", c->disassembly.c_str(),
                 "\t ", timing ? c->cycles_text.c_str() : "", "\t ", pen, "\r"});
      return 1;
    }
    case 2: {
      // Labels are worked out from the line's lookups without running BuildTexts. An address
      // without a name gives empty text, not a lone ":".
      if (t.has_symbol) return PutText(SymbolName(t.named) + ":", buffer, size);
      const std::string name = t.entry ? NameOf(*c, rec.segment, rec.offset) : "";
      return PutText(name.empty() ? "" : name + ":", buffer, size);
    }
    case 3: return PutText(t.has_symbol ? SymbolName(t.named) + ":" : "", buffer, size);
    case 4: built(); return PutText(c->cycles_text, buffer, size);
    case 5: {
      built();
      return PutText(c->hex, buffer, size);
    }
    case 6: built(); return PutText(c->address_text, buffer, size);
    case 7: built(); return PutText(c->disassembly, buffer, size);
    case 8: built(); return PutText(c->instruction, buffer, size);
    case 9: return PutWord(t.uops, buffer, size);
    case 10: return PutWord(t.row[kColInfo10], buffer, size);
    case 11: return PutWord(t.row[kColInfo11], buffer, size);
    case 12:
      built();
      if (!buffer || size == 0) return 1;
      PutJoined(buffer, size,
                {c->label.c_str(), "\t ", c->address_text.c_str(), "\t ", c->hex.c_str(), "\t ", c->disassembly.c_str(),
                 "\r"});
      return 1;
    case 13: return PutWord(1, buffer, size);
    case 14: return PutText(c->cycles_text, buffer, size);
    case 15: return PutWord(c->cycles, buffer, size);
    case 16: return PutWord(c->pairing_cycles, buffer, size);
    case 17: return PutWord(c->paired, buffer, size);
    case 18: return PutWord(rec.penalty_bits, buffer, size);
    case 19: return PutWord(rec.pairing_bits, buffer, size);
    case 20: return PutWord(rec.stall_bits, buffer, size);
    case 21: return PutWord(rec.source_bits, buffer, size);
    case 23: return PutWord(c->target_segment, buffer, size);
    case 24: return PutWord(c->target_offset, buffer, size);
    case 25: return PutWord(c->address_base, buffer, size);
    case 26: {
      built();
      char line[VOSK_INFO_TEXT_MAX];
      // Five or more uops are shown as "*", so this column stays one character wide.
      const std::string uops = t.uops < 5 ? std::to_string(t.uops) : "*";
      std::snprintf(line, sizeof line, "%u\t%s\t%s\t\t%s   %s\t%d\t%s\t%s\t%s\t%u:%u:%u\t\t\t", rec.offset + rec.slot,
                    c->address_text.c_str(), c->label.c_str(), c->hex.c_str(), c->disassembly.c_str(),
                    static_cast<int>(c->cycles - c->paired), c->cycles_text.c_str(), uops.c_str(),
                    (c->flags & VOSK_OPEN_NO_PENALTY_TEXT) ? "" : c->penalty_text.c_str(), c->target_segment,
                    c->target_offset, t.row[kColInfo10]);
      return PutText(line, buffer, size);
    }
    case 27: return 0;
    case 28: built(); return 0;
    case 29:
      // The headings follow the timing model, with pairing taking precedence if both groups are
      // set. The byte 0xB5 is the micro sign in Latin-1, not UTF-8.
      if (pairing)
        return PutText(std::string("Total Cycles Count\tCycles\t\xb5-ops\tPenalties and Warnings\tPairing Issues") +
                           "\t\t\t\t\t\t\t\t\t",
                       buffer, size);
      if (retire)
        return PutText(std::string("Total Cycles Count\tRetirement Cycles  \tDecode Cycles  \t\xb5-ops  \t"
                                   "Penalties  \tWarnings  \tSource Dependency  ") +
                           "\t\t\t\t\t\t",
                       buffer, size);
      return 1;
    case 30: {
      const uint64_t base = ModuleImageBase(c->module);
      // This item is 8 bytes wide, unlike the 4-byte number items, and is skipped if the buffer is
      // smaller.
      if (buffer && size >= 8) std::memcpy(buffer, &base, 8);
      return 1;
    }
    case 31:
    case 35: return PutWord(c->error, buffer, size);
    case 33: built(); return PutText(c->hex, buffer, size);
    case 34: built(); return PutText(c->penalty_text.substr(0, 1023), buffer, size);
    // Unknown items report success but leave the buffer as it was, so the result alone does not
    // show that something was written.
    default: return 1;
  }
}

extern "C" int vosk_get_info(int handle, uint32_t id, void* buffer) {
  // No size is passed in, so for text items the caller's buffer must hold VOSK_INFO_TEXT_MAX
  // bytes.
  return vosk_get_info_sized(handle, id, buffer, VOSK_INFO_TEXT_MAX);
}
