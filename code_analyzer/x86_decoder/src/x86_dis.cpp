// The disassembler: settings, the destination-first printer and the printer of
// the other syntax (sources first, "%" registers, size suffixes).
//
// A line is built in a fixed buffer on the stack (Line), every append bounded,
// then copied to the caller only when it fits. Symbol names come from the
// printer's callback into bounded local buffers; when the callback names
// nothing, the printer prints the value it asked about. Each x86dis::Printer
// holds its own settings (handle, cpu, mode, options, separator, radix,
// syntax, callback and its user pointer); the exported functions work on one
// default printer of the process.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "x86_decoder/x86_dis.h"
#include "x86_decoder/x86_wide.h"
#include "x86_tables.h"

using x86wide::Form;

namespace {

using x86dis::Printer;

// Appending stops at 2047 characters so that the terminating zero still fits; longer text is cut
// off rather than reported.
constexpr size_t kLineSize = 2048;
// Past this many pieces the text still grows, but no further kinds are recorded, and the tokens
// cut from the rest take the kind of the last recorded piece.
constexpr uint32_t kMaxTokenPieces = 64;

// Token kinds recorded while the line is built.
enum TokenKind : uint32_t {
  TK_END = 0,
  TK_NAMED_ADDRESS = 1,
  TK_NUMERIC_ADDRESS = 4,
  TK_ADDRESS_END = 5,
  TK_SYMBOL = 6,
  TK_MNEMONIC = 10,
  TK_PREFIX = 11,
  TK_MEMORY_OPEN = 13,
  TK_MEMORY_CLOSE = 14,
  TK_VALUE = 19,
  TK_SEGMENT = 23,
  TK_PAREN_OPEN = 29,
  TK_PAREN_CLOSE = 30,
  TK_SEPARATOR = 31,
  TK_PAD = 32,
};

// Text under construction together with a parallel list of pieces. A piece holds only its kind and
// the offset where it starts; it ends where the next one begins, so pieces must be appended in
// text order.
struct Line {
  explicit Line(const Printer& p) : printer(p) { text[0] = '\0'; }
  const Printer& printer;  // whose settings and callback the line is printed with
  char text[kLineSize];    // zero-terminated at len; not cleared up front
  size_t len = 0;
  struct Piece {
    uint32_t kind;
    size_t start;
  };
  Piece pieces[kMaxTokenPieces];
  uint32_t piece_count = 0;

  // An empty string records no piece, so optional parts such as a missing size word use up none of
  // the slots.
  void put(const char* s, uint32_t kind) {
    if (*s && piece_count < kMaxTokenPieces) pieces[piece_count++] = Piece{kind, len};
    while (*s && len + 1 < kLineSize) text[len++] = *s++;
    text[len] = '\0';
  }
  // Blanks up to column `to`, at least one.
  void pad(size_t to) {
    // The body runs before the column test, so text that already reached or passed the column is
    // still separated from what follows by one blank.
    do {
      if (len + 1 >= kLineSize) break;
      text[len++] = ' ';
    } while (len < to);
    text[len] = '\0';
  }
};

// Asks the callback about an address; a name lands in `name`, bounded.
bool lookup_symbol(const Line& line, uint64_t address, int32_t position, char* name, uint32_t capacity,
                   int64_t& offset) {
  // Emptied up front so that a callback which writes nothing still leaves a valid string.
  name[0] = '\0';
  uint32_t size = capacity;
  uint32_t off[2] = {static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32)};
  int found = line.printer.AskSymbol(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position,
                                     name, &size, off);
  // A name that fills the whole buffer may arrive without its zero; forcing one here keeps the
  // later append inside the buffer.
  name[capacity - 1] = '\0';
  // Zero is the only answer that counts as a name; every other status makes the caller print the
  // number instead.
  if (found != 0) return false;
  // The halves are joined as unsigned and then read as signed, so a pair of 0xFFFFFFFC (low) and
  // 0xFFFFFFFF (high) becomes an offset of -4.
  offset = static_cast<int64_t>((static_cast<uint64_t>(off[1]) << 32) | off[0]);
  return true;
}

// Formats with the printer's radix. The width is the operand size in bits; callers pass 0 where no
// operand width applies, as for symbol offsets.
void put_number(Line& line, bool dest_first, Form form, int64_t value, uint32_t width, uint32_t kind = TK_VALUE) {
  char buf[x86wide::kTextSize];
  x86wide::number_text(dest_first, line.printer.settings().radix, form, value, width, buf, x86wide::kTextSize);
  line.put(buf, kind);
}

// Where each operand's own bytes (displacement, immediate) sit in the
// instruction: immediates follow the ModRM bytes in encoding order.
struct FieldOffsets {
  uint32_t disp[3] = {};
  uint32_t value[3] = {};
};

// Counts the bytes an operand occupies after the ModRM and displacement bytes. A far operand adds
// two for its selector, so a 32-bit one takes 6. Constants count as 0 because they do not move the
// fields before them.
uint32_t value_bytes(const x86_operand& op) {
  switch (op.kind) {
    case X86_OPERAND_IMMEDIATE:
    case X86_OPERAND_RELATIVE: return op.value_size / 8;
    case X86_OPERAND_FAR: return op.value_size / 8 + 2;
    case X86_OPERAND_PORT: return 1;
    default: return 0;
  }
}

// Index 0 is operand 1; anything other than 0 or 1 selects operand 3, so callers must stay within
// 0 to 2.
const x86_operand* operand_at(const x86_decode_record& r, int i) {
  return i == 0 ? &r.operand1 : i == 1 ? &r.operand2 : &r.operand3;
}

// Works backwards from the end of the instruction, since the value bytes are its tail. For a
// 10-byte instruction with a 32-bit displacement in operand 1 and a 32-bit immediate in operand 2,
// the immediate starts at 10 - 4 = 6 and the displacement at 6 - 4 = 2.
FieldOffsets field_offsets(const x86_decode_record& r) {
  FieldOffsets f;
  uint32_t shape = (r.flags & X86_F_SHAPE_MASK) >> X86_F_SHAPE_SHIFT;
  // Record operands (0 = operand 1) in encoding order.
  int order[3] = {2, 0, 1};
  // These two shapes keep the record order 1, 2, 3 instead of 3, 1, 2. The difference matters only
  // when more than one operand has value bytes, because each takes its share from the end in turn.
  if (shape == 1 || shape == 4) order[0] = 0, order[1] = 1, order[2] = 2;
  uint32_t end = r.length;
  for (int k = 2; k >= 0; --k) {
    const x86_operand* op = operand_at(r, order[k]);
    uint32_t n = value_bytes(*op);
    end -= n;
    f.value[order[k]] = end;
  }
  // By now `end` is the start of the first value field, and the displacement lies directly before
  // it.
  for (int i = 0; i < 3; ++i) {
    const x86_operand* op = operand_at(r, i);
    if (op->kind == X86_OPERAND_MEMORY) f.disp[i] = end - op->disp_size / 8;
  }
  return f;
}

// Gives the callback the place of the field's own bytes, not the address being asked about. Only
// the low 32 bits survive: address 0x100401000 with offset 2 gives 0x00401002.
int32_t position_of(uint64_t address, uint32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(address) + offset);
}

// Displacements count from the next instruction, so the length is added too: address 0x401000,
// length 2 and displacement -2 lead back to 0x401000. The low 64 bits of the sum are returned.
uint64_t branch_target(uint64_t address, int32_t disp, uint32_t length) {
  x86wide::Wide a = {static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), 0, 0};
  // Carries the sign into the upper words; without it a displacement of -2 would be added as
  // 0xFFFFFFFE and land almost 4 GB ahead.
  uint32_t fill = disp < 0 ? 0xFFFFFFFFu : 0;
  x86wide::Wide d = {static_cast<uint32_t>(disp), fill, fill, fill};
  x86wide::Wide l = {length, 0, 0, 0};
  x86wide::Wide sum, total;
  x86wide::add(a, d, sum);
  x86wide::add(sum, l, total);
  return (static_cast<uint64_t>(total[1]) << 32) | total[0];
}

// Indexed directly by the immediate of the compare instruction, so the order must follow the
// encoding: 0 is "eq", 7 is "ord".
const char* kPredicates[8] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};

// The mnemonic with its substitutions; `hide_predicate` is set for cmp<pred>.
void mnemonic(const x86_decode_record& r, const x86tables::MnemonicRow& row, bool dest_first, char* out, size_t size,
              bool& hide_predicate) {
  hide_predicate = false;
  const char* name = dest_first ? row.dest : row.att;
  bool first_is_register = r.operand1.kind == X86_OPERAND_REGISTER;
  // The memory and register forms share one id, and only the kind of operand 1 tells them apart,
  // so the register forms replace the table's name here.
  if (r.id == 798 && first_is_register) name = "movhlps";
  if (r.id == 800 && first_is_register) name = "movlhps";
  // The compare's immediate becomes part of the name: id 834 with value 1 gives "cmpltps", and the
  // caller then leaves operand 2 out. The unsigned cast turns negative values into large ones,
  // which keeps the index within the eight names; values of 8 and up keep the table's mnemonic and
  // a printed immediate.
  if ((r.id == 834 || r.id == 835 || r.id == 867 || r.id == 868) && r.operand2.kind == X86_OPERAND_IMMEDIATE &&
      static_cast<uint32_t>(r.operand2.value) < 8) {
    const char* suffix = r.id == 834 ? "ps" : r.id == 835 ? "ss" : r.id == 867 ? "pd" : "sd";
    std::snprintf(out, size, "cmp%s%s", kPredicates[r.operand2.value], suffix);
    hide_predicate = true;
    return;
  }
  size_t n = std::strlen(name);
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

// A zero offset means the symbol matches exactly, so the name stands alone.
void put_offset_after_name(Line& line, bool dest_first, int64_t offset) {
  if (offset != 0) put_number(line, dest_first, Form::Offset, offset, 0, TK_VALUE);
}

// ---- destination-first operands -------------------------------------------

void dest_memory(Line& line, const x86_decode_record& r, const x86_operand& op, uint64_t address, uint32_t disp_offset,
                 bool with_override) {
  // Stays empty for sizes without a keyword, and then no size is printed.
  const char* size_word = "";
  switch (op.mem_size) {
    case 1: size_word = "BYTE PTR "; break;
    case 2: size_word = "WORD PTR "; break;
    case 4: size_word = "DWORD PTR "; break;
    case 6: size_word = "FWORD PTR "; break;
    // Eight bytes are ambiguous by size alone; the class bits of the flags decide between the two
    // keywords.
    case 8: size_word = (r.flags & X86_F_CLASS_MASK) == 0 ? "MMWORD PTR " : "QWORD PTR "; break;
    case 10: size_word = "TBYTE PTR "; break;
    case 16: size_word = "XMMWORD PTR "; break;
    default: break;
  }
  line.put(size_word, TK_VALUE);
  if (with_override) {
    line.put(x86_register_name(r.segment_override), TK_SEGMENT);
    line.put(":", TK_SEGMENT);
  }
  // A scale with no index to apply it to has no valid notation, so the marker replaces the whole
  // bracketed expression.
  if (op.scale != 0 && !op.index_present) {
    line.put(" Invalid_mem", TK_VALUE);
    return;
  }
  char name[270];
  int64_t offset = 0;
  bool has_disp_field = op.disp_size != 0;
  if (!op.base_present && !op.index_present) {
    line.put("[", TK_MEMORY_OPEN);
    // The callback is asked only when the instruction has displacement bytes of its own. The cast
    // looks the value up as a 32-bit address with a zero upper half, so -16 is asked about as
    // 0xFFFFFFF0.
    if (has_disp_field && lookup_symbol(line, static_cast<uint32_t>(op.disp_value), position_of(address, disp_offset),
                                        name, sizeof name, offset)) {
      line.put(name, TK_SYMBOL);
      put_offset_after_name(line, true, offset);
    } else {
      // Printed even when zero, because the brackets would otherwise be empty.
      put_number(line, true, Form::Signed, op.disp_value, op.disp_size);
    }
    line.put("]", TK_MEMORY_CLOSE);
    return;
  }
  line.put("[", TK_MEMORY_OPEN);
  if (op.base_present) line.put(x86_register_name(op.base_id), TK_VALUE);
  if (op.index_present) {
    if (op.base_present) line.put("+", TK_VALUE);
    line.put(x86_register_name(op.index_id), TK_VALUE);
    // Without a base the scale is shown even when it is 1, so "[ecx*1]" stays distinct from
    // "[ecx]", where ecx is the base. With a base, a scale of 1 is left out.
    if (!op.base_present || op.scale >= 2) {
      const char s[3] = {'*', static_cast<char>('0' + (op.scale % 10)), '\0'};
      line.put(s, TK_VALUE);
    }
  }
  if (has_disp_field && lookup_symbol(line, static_cast<uint32_t>(op.disp_value), position_of(address, disp_offset),
                                      name, sizeof name, offset)) {
    // The spacing depends on the offset: an exact match reads "[eax + name]", while a name with an
    // offset is joined without blanks.
    if (offset != 0) {
      line.put("+", TK_VALUE);
      line.put(name, TK_SYMBOL);
      put_offset_after_name(line, true, offset);
    } else {
      line.put(" + ", TK_VALUE);
      line.put(name, TK_SYMBOL);
    }
  } else if (op.disp_value != 0) {
    // No "+" is appended here, so the sign has to come from the Offset form. A zero displacement
    // without a name is dropped, since the registers already make a complete expression.
    put_number(line, true, Form::Offset, op.disp_value, op.disp_size);
  }
  line.put("]", TK_MEMORY_CLOSE);
}

void dest_immediate(Line& line, const x86_operand& op, uint64_t address, uint32_t field) {
  char name[270];
  int64_t offset = 0;
  // Only true immediates of 16 or 32 bits are looked up as addresses, and only with the option
  // set; constants and other widths go straight to the number.
  if ((line.printer.settings().options & X86_DIS_OPTION_OFFSETS) && (op.value_size == 16 || op.value_size == 32) &&
      op.kind == X86_OPERAND_IMMEDIATE &&
      lookup_symbol(line, (static_cast<uint64_t>(op.value_hi) << 32) | op.value_lo, position_of(address, field), name,
                    sizeof name, offset)) {
    line.put(op.value_size == 16 ? "offset " : "offset32 ", TK_VALUE);
    line.put(name, TK_SYMBOL);
    put_offset_after_name(line, true, offset);
    return;
  }
  uint32_t width = op.value_size;
  // Radix 6 shows the bit pattern at operand width: -1 in an 8-bit operand is masked to 0xFF. The
  // mask is limited to 32 bits, the size to which the value is cast.
  if (line.printer.settings().radix == 6) {
    uint64_t mask = width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
    put_number(line, true, Form::Unsigned, static_cast<int64_t>(static_cast<uint32_t>(op.value) & mask), width);
  } else if (op.kind == X86_OPERAND_IMMEDIATE && op.imm_present == 0) {
    // With imm_present at 0 the value is reinterpreted as unsigned 32-bit, so -1 is passed on as
    // 4294967295; otherwise it keeps its sign.
    put_number(line, true, Form::Unsigned, static_cast<uint32_t>(op.value), width);
  } else {
    put_number(line, true, Form::Signed, op.value, width);
  }
}

void dest_branch(Line& line, const x86_decode_record& r, const x86_operand& op, uint64_t address, uint32_t field) {
  uint32_t width = op.value_size;
  // A zero displacement gets fixed text and never reaches the callback. In radix 6 the number of
  // zeros follows the operand width.
  if (op.branch_disp == 0) {
    if (line.printer.settings().radix == 6)
      line.put(width == 8 ? "$+00" : width == 16 ? "$+0000" : "$+00000000", TK_VALUE);
    else
      line.put("+0", TK_VALUE);
    return;
  }
  char name[256];
  int64_t offset = 0;
  uint64_t target = branch_target(address, op.branch_disp, r.length);
  if (lookup_symbol(line, target, position_of(address, field), name, sizeof name, offset)) {
    line.put(name, TK_SYMBOL);
    put_offset_after_name(line, true, offset);
    return;
  }
  line.put("$", TK_VALUE);
  // Radix 6 prints the raw displacement masked to its width, so -2 in 8 bits becomes 0xFE. Other
  // radixes print the distance from the start of the instruction, which is why the length is
  // added: -2 with length 2 gives 0.
  if (line.printer.settings().radix == 6) {
    uint64_t mask = width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
    put_number(line, true, Form::Offset, static_cast<int64_t>(static_cast<uint32_t>(op.branch_disp) & mask), width);
  } else {
    put_number(line, true, Form::Offset, static_cast<int64_t>(op.branch_disp) + r.length, 0);
  }
}

void dest_far(Line& line, const x86_operand& op, uint64_t address, uint32_t field) {
  char name[256];
  int64_t offset = 0;
  // The callback receives a far pointer with the selector in the upper half: selector 0x23 and
  // offset 0x401000 are asked about as 0x2300401000.
  uint64_t where = (static_cast<uint64_t>(op.far_selector) << 32) | op.far_offset;
  if (lookup_symbol(line, where, position_of(address, field), name, sizeof name, offset)) {
    line.put(name, TK_SYMBOL);
    put_offset_after_name(line, true, offset);
    return;
  }
  // The selector is printed as 16 bits whatever the operand size, which governs only the offset.
  put_number(line, true, Form::Unsigned, op.far_selector, 16);
  line.put(":", TK_VALUE);
  put_number(line, true, Form::Unsigned, op.far_offset, op.value_size);
}

// Port 0x60 comes out as "$96" in the other syntax whatever the radix, and as "60" in radix 6 or
// "96" otherwise in destination-first text.
void put_port(Line& line, const x86_operand& op, bool att) {
  char s[16];
  if (att)
    std::snprintf(s, sizeof s, "$%" PRIu32, op.port);
  else if (line.printer.settings().radix == 6)
    std::snprintf(s, sizeof s, "%" PRIx32, op.port);
  else
    std::snprintf(s, sizeof s, "%" PRIu32, op.port);
  line.put(s, TK_VALUE);
}

void put_address(Line& line, uint64_t address, bool dest_first) {
  char name[256];
  int64_t offset = 0;
  uint32_t capacity = dest_first ? 256 : 128;
  // Position -1 marks a question about the instruction's own address, which belongs to no field
  // inside it.
  if (lookup_symbol(line, address, -1, name, capacity, offset)) {
    line.put(name, TK_NAMED_ADDRESS);
    if (offset != 0) {
      char s[40];
      std::snprintf(s, sizeof s, dest_first ? "+0%" PRIx64 "h" : "+0x%" PRIx64, static_cast<uint64_t>(offset));
      line.put(s, TK_NAMED_ADDRESS);
    }
  } else {
    // "0" or "0x", at least eight hex digits, "h" in destination-first text.
    char s[40];
    size_t n = 0;
    s[n++] = '0';
    if (!dest_first) s[n++] = 'x';
    // Digits are added one at a time while anything remains above them: 0x401000 gives
    // "000401000h" or "0x00401000", and 0x123456789 needs nine digits. Stopping at 16 also keeps
    // the shift below 64 bits.
    int digits = 8;
    while (digits < 16 && (address >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i) s[n++] = "0123456789abcdef"[(address >> (4 * i)) & 0xF];
    if (dest_first) s[n++] = 'h';
    s[n] = '\0';
    line.put(s, TK_NUMERIC_ADDRESS);
  }
  line.put(": ", TK_ADDRESS_END);
}

// Each word brings its own trailing blank, so the mnemonic can follow directly.
void put_prefix_words(Line& line, const x86_decode_record& r) {
  if (r.lock_count) line.put("lock ", TK_PREFIX);
  if (r.repeat_prefix == 1)
    line.put("repe ", TK_PREFIX);
  else if (r.repeat_prefix == 2)
    line.put("repne ", TK_PREFIX);
}

// The part both syntaxes share: address, ": ", the mnemonic column with the
// prefix words and the mnemonic, padding to the operand column. Returns false
// when the line is complete (a lone 90 prints "nop" only).
bool line_head(Line& line, const x86_decode_record& r, uint64_t address, const uint8_t* bytes, bool dest_first,
               const x86tables::MnemonicRow*& row, bool& hide_predicate) {
  put_address(line, address, dest_first);
  // Columns are measured from the end of the address but not below 14, so lines with short
  // addresses align. A 12-character address gives column 14, the mnemonic at 22 and the operand
  // padding up to 30. A longer symbol name shifts the whole line to the right.
  size_t column = line.len < 14 ? 14 : line.len;
  line.pad(column + 8);
  // Tests the raw byte and the length, so a 90 behind a prefix still goes through the table. On
  // this path `row` and `hide_predicate` stay unset, and the caller must stop at the false result.
  if (bytes[0] == 0x90 && r.length == 1) {
    line.put("nop", TK_MNEMONIC);
    return false;
  }
  // caller_value is an index into the mnemonic table, not an instruction id. An index out of range
  // falls back to row 0 instead of reading past the table.
  row = &x86tables::kMnemonicRows[r.caller_value < x86tables::kMnemonicRowCount ? r.caller_value : 0];
  put_prefix_words(line, r);
  char name[32];
  mnemonic(r, *row, dest_first, name, sizeof name, hide_predicate);
  line.put(name, TK_MNEMONIC);
  line.pad(column + 16);
  return true;
}

// Prints the operands present in the order 3, 1, 2. Two counters run side by side: `shown` counts
// every operand present, to pick its display code, while `printed` counts only those written, to
// choose between the leading blank and the comma.
void x86_dis_inst_dest_first(Line& line, const x86_decode_record& r, uint64_t address, const uint8_t* bytes) {
  const x86tables::MnemonicRow* row_ptr = nullptr;
  bool hide_predicate = false;
  if (!line_head(line, r, address, bytes, true, row_ptr, hide_predicate)) return;
  const x86tables::MnemonicRow& row = *row_ptr;

  FieldOffsets fields = field_offsets(r);
  const int print_order[3] = {2, 0, 1};
  bool override_printed = false;
  int printed = 0, shown = 0;
  for (int k = 0; k < 3; ++k) {
    int i = print_order[k];
    const x86_operand& op = *operand_at(r, i);
    if (op.kind == X86_OPERAND_NONE) continue;
    // Codes belong to the operands present in print order, not to the record's slots, so an absent
    // operand 3 does not use up the first code.
    uint8_t code = shown < 3 ? row.display[shown] : 3;
    bool first = shown == 0;
    ++shown;
    // Code 2 hides an operand only in the first position and only when the record's flag agrees.
    // The counter has already advanced, so the next operand still meets its own code.
    if (code == 2 && first && (r.flags & X86_F_HIDE_FIRST)) continue;
    if (hide_predicate && i == 1) continue;
    line.put(printed == 0 ? " " : ", ", printed == 0 ? TK_PAD : TK_SEPARATOR);
    ++printed;
    switch (op.kind) {
      case X86_OPERAND_REGISTER: line.put(x86_register_name(op.reg_id), TK_VALUE); break;
      case X86_OPERAND_MEMORY: {
        // Only the first memory operand printed carries the override; a second one is written
        // without it.
        bool with_override = r.segment_override != 0 && !override_printed;
        dest_memory(line, r, op, address, fields.disp[i], with_override);
        override_printed |= with_override;
        break;
      }
      case X86_OPERAND_IMMEDIATE:
      case X86_OPERAND_CONSTANT: dest_immediate(line, op, address, fields.value[i]); break;
      case X86_OPERAND_RELATIVE: dest_branch(line, r, op, address, fields.value[i]); break;
      case X86_OPERAND_FAR: dest_far(line, op, address, fields.value[i]); break;
      case X86_OPERAND_PORT: put_port(line, op, false); break;
      default: break;
    }
  }
  // An override that no memory operand could carry is kept visible at the end of the line.
  if (r.segment_override != 0 && !override_printed) {
    line.put("        ; ", TK_VALUE);
    line.put(x86_register_name(r.segment_override), TK_SEGMENT);
    line.put(":", TK_SEGMENT);
  }
}

// ---- the other syntax --------------------------------------------------------

void att_register(Line& line, uint32_t id) {
  const char* name = x86_register_name(id);
  // Avoids a doubled "%" for register names that already begin with one.
  if (name[0] != '%') line.put("%", TK_VALUE);
  line.put(name, TK_VALUE);
}

// Writes override, displacement, then the registers in parentheses. Unlike the destination-first
// printer, it repeats the override on every memory operand and does not ask the callback about
// displacements.
void att_memory(Line& line, const x86_decode_record& r, const x86_operand& op) {
  if (r.segment_override) {
    att_register(line, r.segment_override);
    line.put(":", TK_SEGMENT);
  }
  bool has_register = op.base_present || op.index_present;
  // A zero displacement is dropped only when registers follow; an operand without registers would
  // otherwise be blank.
  if (!has_register || op.disp_value != 0) put_number(line, false, Form::Signed, op.disp_value, 0);
  if (op.scale != 0 && !op.index_present) {
    line.put(" Invalid_mem", TK_VALUE);
    return;
  }
  if (!has_register) return;
  line.put("(", TK_PAREN_OPEN);
  if (op.base_present) att_register(line, op.base_id);
  if (op.index_present) {
    // An index without a base keeps its leading comma: "(%ecx, 4)" would name
    // ecx as the base.
    line.put(", ", TK_SEPARATOR);
    att_register(line, op.index_id);
    const char s[4] = {',', ' ', static_cast<char>('0' + (op.scale % 10)), '\0'};
    line.put(s, TK_VALUE);
  }
  line.put(")", TK_PAREN_CLOSE);
}

void att_immediate(Line& line, const x86_operand& op, uint64_t address, uint32_t field) {
  // Constants are printed bare, without the "$" that marks an immediate, and are never looked up
  // as symbols.
  if (op.kind == X86_OPERAND_CONSTANT) {
    put_number(line, false, Form::Signed, op.value, 0);
    return;
  }
  char name[256];
  int64_t offset = 0;
  if ((line.printer.settings().options & X86_DIS_OPTION_OFFSETS) && (op.value_size == 16 || op.value_size == 32) &&
      lookup_symbol(line, (static_cast<uint64_t>(op.value_hi) << 32) | op.value_lo, position_of(address, field), name,
                    sizeof name, offset)) {
    line.put(op.value_size == 16 ? "offset " : "offset32 ", TK_VALUE);
    line.put(name, TK_SYMBOL);
    // Only positive offsets need an explicit "+"; negative ones rely on the signed form for their
    // minus, and zero prints nothing.
    if (offset > 0) line.put("+", TK_VALUE);
    if (offset != 0) put_number(line, false, Form::Signed, offset, 0);
    return;
  }
  line.put("$", TK_VALUE);
  if (op.imm_present == 0)
    put_number(line, false, Form::Unsigned, static_cast<uint32_t>(op.value), 0);
  else
    put_number(line, false, Form::Signed, op.value, 0);
}

void att_branch(Line& line, const x86_decode_record& r, const x86_operand& op, uint64_t address, uint32_t field) {
  char name[128];
  int64_t offset = 0;
  uint64_t target = branch_target(address, op.branch_disp, r.length);
  if (lookup_symbol(line, target, position_of(address, field), name, sizeof name, offset)) {
    line.put(name, TK_SYMBOL);
    if (offset > 0) {
      line.put("+", TK_VALUE);
      put_number(line, false, Form::Unsigned, offset, 0);
    } else if (offset < 0) {
      put_number(line, false, Form::Signed, offset, 0);
    }
    return;
  }
  // "." stands for the start of this instruction, so the length joins the displacement: 5 with
  // length 2 gives ".+7". For a negative distance such as -16 + 2 = -14 the number itself supplies
  // the sign.
  int64_t rel = static_cast<int64_t>(op.branch_disp) + r.length;
  line.put(rel >= 0 ? ".+" : ".", TK_VALUE);
  put_number(line, false, Form::Signed, rel, 0);
}

// Decides which operands to hide in a first pass and prints in a second, because parentheses and
// the "*" must be written before the first operand.
void att_line(Line& line, const x86_decode_record& r, uint64_t address, const uint8_t* bytes) {
  const x86tables::MnemonicRow* row_ptr = nullptr;
  bool hide_predicate = false;
  if (!line_head(line, r, address, bytes, false, row_ptr, hide_predicate)) return;
  const x86tables::MnemonicRow& row = *row_ptr;

  // The source, operand 2, goes first only when the record's flag asks for it; otherwise the
  // record order stands.
  int order[3] = {1, 0, 2};
  if (!(r.flags & X86_F_SOURCE_FIRST)) order[0] = 0, order[1] = 1;
  // Display codes, third to first without the zeros, meet the operands in print order.
  uint8_t codes[3];
  int ncodes = 0;
  for (int k = 2; k >= 0; --k)
    if (row.display[k] != 0) codes[ncodes++] = row.display[k];
  // A code of 4 on any operand puts the whole operand list in parentheses.
  bool parens = false;
  for (int k = 0; k < ncodes; ++k) parens |= codes[k] == 4;
  bool hidden[3] = {};
  int matched = 0;
  for (int k = 0; k < 3; ++k) {
    const x86_operand& op = *operand_at(r, order[k]);
    if (op.kind == X86_OPERAND_NONE) continue;
    // For display codes 1, 2, 0 the compacted list is 2, 1, so the first operand present in print
    // order is hidden. Absent operands do not advance `matched`, which keeps codes and operands in
    // step.
    if (matched < ncodes && codes[matched] == 2) hidden[order[k]] = true;
    ++matched;
  }
  if (parens) line.put("(", TK_PAREN_OPEN);
  // A branch through a register or memory is indirect, which this syntax marks with "*".
  if ((r.flags & X86_F_CLASS_BRANCH) &&
      (r.operand1.kind == X86_OPERAND_REGISTER || r.operand1.kind == X86_OPERAND_MEMORY)) {
    line.put(" *", TK_VALUE);
  }
  FieldOffsets fields = field_offsets(r);
  const char* separator = line.printer.settings().separator ? ", " : ",";
  int printed = 0;
  for (int k = 0; k < 3; ++k) {
    int i = order[k];
    const x86_operand& op = *operand_at(r, i);
    if (op.kind == X86_OPERAND_NONE || hidden[i]) continue;
    if (hide_predicate && i == 1) continue;
    line.put(printed == 0 ? " " : separator, printed == 0 ? TK_PAD : TK_SEPARATOR);
    ++printed;
    switch (op.kind) {
      case X86_OPERAND_REGISTER: att_register(line, op.reg_id); break;
      case X86_OPERAND_MEMORY: att_memory(line, r, op); break;
      case X86_OPERAND_IMMEDIATE:
      case X86_OPERAND_CONSTANT: att_immediate(line, op, address, fields.value[i]); break;
      case X86_OPERAND_RELATIVE: att_branch(line, r, op, address, fields.value[i]); break;
      case X86_OPERAND_FAR: {
        char s[48];
        // Far pointers are hexadecimal in this syntax whatever the radix, and the callback is not
        // asked about them.
        std::snprintf(s, sizeof s, "$0x%" PRIx32 ", $0x%" PRIx32, op.far_selector, op.far_offset);
        line.put(s, TK_VALUE);
        break;
      }
      case X86_OPERAND_PORT: put_port(line, op, true); break;
      default: break;
    }
  }
  if (parens) line.put(")", TK_PAREN_CLOSE);
}

// Cuts the copied text into tokens at the syntax's delimiters; each piece takes
// the kind recorded where it starts.
void cut_tokens(const Line& line, const char* text, bool dest_first, x86_dis_token* tokens) {
  // Each syntax splits at its own brackets. Characters outside the set, such as "$", "%" and "-",
  // stay inside the token they begin or belong to.
  const char* delimiters = dest_first ? "+:<>,[]=* " : "+:<>,()= ";
  uint32_t n = 0, piece = 0;
  // `piece` only moves forward, so positions must be asked for in ascending order, as the loop
  // below does.
  auto kind_at = [&](size_t pos) {
    while (piece + 1 < line.piece_count && line.pieces[piece + 1].start <= pos) ++piece;
    return line.piece_count ? line.pieces[piece].kind : TK_VALUE;
  };
  size_t i = 0;
  // Stops one short of the maximum to leave room for the end token; the caller's array must hold
  // x86_dis_max_tokens entries.
  while (i < line.len && n + 1 < x86_dis_max_tokens) {
    char c = text[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (std::strchr(delimiters, c)) {
      tokens[n++] = x86_dis_token{kind_at(i), text + i, 1};
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.len && !std::strchr(delimiters, text[i])) ++i;
    // A token may span several pieces, such as "$" and the number after it; it takes the kind of
    // the first. The pointer leads into the caller's text, so tokens are valid only as long as
    // that buffer.
    tokens[n++] = x86_dis_token{kind_at(start), text + start, static_cast<uint32_t>(i - start)};
  }
  // The end token has length 0 and points at the terminating zero.
  tokens[n] = x86_dis_token{TK_END, text + line.len, 0};
}

}  // namespace

// Names nothing and reports the full address as the offset, so the printer falls back to numbers.
int x86_dis_default_symbol(uint32_t address_lo, uint32_t address_hi, int32_t, char* name, uint32_t*,
                           uint32_t offset[2]) {
  if (name == nullptr || offset == nullptr) return X86_SYMBOL_NO_BUFFER;
  offset[0] = address_lo;
  offset[1] = address_hi;
  return X86_SYMBOL_NO_NAME;
}

namespace x86dis {

Printer::~Printer() {
  // A negative handle means the decoder was never opened or has already been closed.
  if (handle_ >= 0) x86_decoder_close(handle_);
}

int Printer::Setup(int cpu, int mode, uint32_t options, int radix, int syntax, x86_symbol_callback callback) {
  Settings& s = settings_;
  // The separator option is a switch: it flips the setting on each call and leaves the stored
  // options alone, so two such calls cancel out.
  if (options & X86_DIS_OPTION_SEPARATOR)
    s.separator ^= 1;
  else if (options != X86_DIS_OPTION_KEEP)
    s.options = options;
  // Zero keeps the current radix, and likewise the current syntax, cpu or mode below. Arguments
  // are applied in order, so a call refused here has already changed the separator or options.
  if (radix >= 7 || radix < 0) return X86_DIS_BAD_RADIX;
  if (radix != 0) s.radix = radix;
  if (syntax >= 3 || syntax < 0) return X86_DIS_BAD_SYNTAX;
  if (syntax != 0) s.syntax = syntax;
  if (callback != nullptr) symbols_.SetCallback(callback);
  bool opened = false;
  if (handle_ < 0) {
    handle_ = x86_decoder_open();
    if (handle_ < 0) return X86_DIS_FAILED;
    opened = true;
  }
  if (cpu != 0) s.cpu = cpu;
  if (mode != 0) s.mode = mode;
  int status = x86_decoder_setenv(handle_, s.cpu, s.mode);
  if (status == X86_BAD_CPU) return X86_DIS_BAD_CPU;
  if (status == X86_BAD_MODE) return X86_DIS_BAD_MODE;
  // Any other failure gives up the handle, so the next call opens a new one.
  if (status != X86_OK) {
    x86_decoder_close(handle_);
    handle_ = -1;
    return X86_DIS_FAILED;
  }
  if (opened) {
    // Files each table row number in the decoder under its instruction id; decoded records bring
    // it back as caller_value, which line_head uses to find the mnemonic. When several rows share
    // an id, the last one stays.
    for (uint32_t row = 1; row < x86tables::kMnemonicRowCount; ++row) {
      uint32_t id = x86tables::kMnemonicRows[row].id;
      if (id > 1 && x86_decoder_set_inst_data(handle_, static_cast<int>(id), row) != X86_OK) return X86_DIS_FAILED;
    }
  }
  return X86_DIS_OK;
}

void Printer::SetSymbolFunction(SymbolFunction function, void* user) {
  symbols_.SetFunction(function, user, x86_dis_default_symbol);
}

}  // namespace x86dis

namespace {

// The mnemonic row the printer's own handle stores for each id (the last row
// of an id wins, as in x86_dis_setup), for records decoded elsewhere.
struct RowOfId {
  // Ids without a row stay 0, which selects the fallback row in line_head.
  uint32_t row[X86_ID_COUNT] = {};
  RowOfId() {
    for (uint32_t r = 1; r < x86tables::kMnemonicRowCount; ++r) {
      uint32_t id = x86tables::kMnemonicRows[r].id;
      // Skips the same low ids as Setup, so both routes find the same row; the upper bound
      // protects the array.
      if (id > 1 && id < X86_ID_COUNT) row[id] = r;
    }
  }
};

int print_record(const Printer& printer, const uint32_t address[2], const x86_decode_record& r, const uint8_t* bytes,
                 uint32_t* instruction_length, char* text, uint32_t* text_size, x86_dis_token* tokens) {
  uint64_t where = (static_cast<uint64_t>(address[1]) << 32) | address[0];
  Line line(printer);
  bool dest_first = printer.settings().syntax == X86_SYNTAX_DEST_FIRST;
  if (dest_first)
    x86_dis_inst_dest_first(line, r, where, bytes);
  else
    att_line(line, r, where, bytes);

  // Reported before the size check, so the caller learns the instruction's length even when the
  // text does not fit.
  if (instruction_length) *instruction_length = r.length;
  // Includes the terminating zero. When the buffer is too small, this count goes back through
  // text_size and the text is left untouched, so the caller can retry with enough room; on success
  // text_size keeps its value.
  uint32_t needed = static_cast<uint32_t>(line.len + 1);
  if (*text_size < needed) {
    *text_size = needed;
    return X86_DIS_TEXT_TOO_SMALL;
  }
  std::memcpy(text, line.text, needed);
  // Cut from the caller's copy, because the tokens keep pointers and `line` disappears on return.
  if (tokens) cut_tokens(line, text, dest_first, tokens);
  return X86_DIS_OK;
}

}  // namespace

namespace x86dis {

int Printer::Inst(const uint32_t address[2], int mode, const uint8_t* bytes, uint32_t length,
                  uint32_t* instruction_length, char* text, uint32_t* text_size, x86_dis_token* tokens) {
  // A printer used without Setup opens its decoder here, with radix 4 and the sources-first
  // syntax.
  if (handle_ < 0 && Setup(settings_.cpu, settings_.mode, 0, 4, X86_SYNTAX_ATT, nullptr) != X86_DIS_OK) {
    return X86_DIS_FAILED;
  }
  if (address == nullptr || bytes == nullptr || text == nullptr || text_size == nullptr) {
    return X86_DIS_NULL_ARGUMENT;
  }
  // Changes the mode on the decoder handle but not in the settings. With mode 0 the handle keeps
  // whatever was last set on it.
  if (mode != 0 && x86_decoder_setenv(handle_, 0, mode) != X86_OK) return X86_DIS_FAILED;
  x86_decode_record r;
  int status = x86_decoder_decode(handle_, bytes, length, &r);
  if (status == 1 || status == X86_NO_ENTRY || status == X86_BAD_LOCK) return X86_DIS_UNDECODABLE;
  // Kept apart from undecodable input so that the caller can supply more bytes and try again.
  if (status == X86_NEED_BYTES) return X86_DIS_NEED_BYTES;
  if (status != X86_OK) return X86_DIS_FAILED;
  return print_record(*this, address, r, bytes, instruction_length, text, text_size, tokens);
}

// Skips decoding when the caller's record was made with this printer's cpu and the named mode, and
// fits within the given bytes. In every other case, null arguments included, the work and the
// error reporting go to Inst.
int Printer::InstDecoded(const uint32_t address[2], int mode, const x86_decode_record* record, int record_cpu,
                         int record_mode, const uint8_t* bytes, uint32_t length, uint32_t* instruction_length,
                         char* text, uint32_t* text_size, x86_dis_token* tokens) {
  // The handle's mode is known only when the caller names it.
  if (record == nullptr || handle_ < 0 || mode == 0 || record_cpu != settings_.cpu || record_mode != mode ||
      record->length == 0 || record->length > length || address == nullptr || bytes == nullptr || text == nullptr ||
      text_size == nullptr) {
    return Inst(address, mode, bytes, length, instruction_length, text, text_size, tokens);
  }
  // Leaves the handle in the same mode Inst would have set, so a later call with mode 0 does not
  // depend on which route was taken.
  if (x86_decoder_setenv(handle_, 0, mode) != X86_OK) return X86_DIS_FAILED;
  // Built once, on the first call that gets this far, and only read afterwards.
  static const RowOfId rows;
  // The record is copied because its caller_value comes from another decoder and must be replaced
  // by this table's row; the caller's record stays as it was.
  x86_decode_record r = *record;
  r.caller_value = r.id < X86_ID_COUNT ? rows.row[r.id] : 0;
  return print_record(*this, address, r, bytes, instruction_length, text, text_size, tokens);
}

Printer& DefaultPrinter() {
  // Never destroyed: callers may print while the process exits.
  static Printer* const printer = new Printer;
  return *printer;
}

}  // namespace x86dis

// Settings made here stay in force for later calls of the exported print functions, whoever in the
// process makes them.
int x86_dis_setup(int cpu, int mode, uint32_t options, int radix, int syntax, x86_symbol_callback callback) {
  return x86dis::DefaultPrinter().Setup(cpu, mode, options, radix, syntax, callback);
}

int x86_dis_inst(const uint32_t address[2], int mode, const uint8_t* bytes, uint32_t length,
                 uint32_t* instruction_length, char* text, uint32_t* text_size, x86_dis_token* tokens) {
  return x86dis::DefaultPrinter().Inst(address, mode, bytes, length, instruction_length, text, text_size, tokens);
}

int x86_dis_inst_decoded(const uint32_t address[2], int mode, const x86_decode_record* record, int record_cpu,
                         int record_mode, const uint8_t* bytes, uint32_t length, uint32_t* instruction_length,
                         char* text, uint32_t* text_size, x86_dis_token* tokens) {
  return x86dis::DefaultPrinter().InstDecoded(address, mode, record, record_cpu, record_mode, bytes, length,
                                              instruction_length, text, text_size, tokens);
}
