// The bundle-syntax printer over the rundex decoder: one decode of the
// instruction at a bundle address plus slot, its static information for the
// mnemonic, and the operand text rules of the bundle assembler.
#include "kasprel/kasprel.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "rundex/rundex.h"

namespace {

using kasprel::Printer;

std::string Hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

// Joins the two 32-bit halves and reads them as signed: high 0xffffffff with low 0xfffffff8 gives
// -8.
std::int64_t Imm(const KqOperand& op) {
  return static_cast<std::int64_t>(std::uint64_t{op.imm_high} << 32 | op.imm_low);
}

std::string Reg(std::uint32_t cls, std::uint32_t n) {
  const char* prefix = cls == kRegClassGeneral       ? "r"
                       : cls == kRegClassFloat       ? "f"
                       : cls == kRegClassPredicate   ? "p"
                       : cls == kRegClassBranch      ? "b"
                       : cls == kRegClassApplication ? "ar"
                       : cls == kRegClassControl     ? "cr"
                                                     : "?";
  return prefix + std::to_string(n);
}

// The name of an address through the callback, else its hexadecimal value.
std::string Address(const Printer& p, std::uint64_t address, std::int32_t position) {
  if (p.HasSymbols()) {
    char name[256];
    std::uint32_t size = sizeof name;
    // The offset starts as the address itself, so a callback that declines without touching it
    // still leaves the right number to print.
    std::uint32_t offset[2] = {static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(address >> 32)};
    if (p.AskSymbol(static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(address >> 32), position, name,
                    &size, offset) == 0) {
      // Ends the string even when the callback filled all 256 bytes without a zero.
      name[sizeof name - 1] = '\0';
      return name;
    }
    // A result other than 0 means no name, and the number printed is then taken from the two
    // offset words, low word first.
    address = std::uint64_t{offset[1]} << 32 | offset[0];
  }
  return Hex(address);
}

// The text of one operand. `bundle` is the base for IP-relative targets, and `position` is only
// handed on to the symbol callback. An operand kind not listed prints as "?".
std::string Operand(const Printer& p, const KqOperand& op, std::uint64_t bundle, bool hex, std::int32_t position) {
  switch (op.kind) {
    case kOperandRegister: return Reg(op.reg_class, op.reg_number);
    case kOperandMemory: return std::string("[").append(Reg(op.base_class, op.base_number)).append("]");
    // In hexadecimal a negative value shows its 64-bit two's complement, so -8 prints as
    // 0xfffffffffffffff8; in decimal it keeps its sign.
    case kOperandImmediate: return hex ? Hex(static_cast<std::uint64_t>(Imm(op))) : std::to_string(Imm(op));
    case kOperandIpRelative:
      // The displacement is widened with its sign before the unsigned add: bundle 0x40 with
      // displacement 0xffffffe0 (-0x20) gives 0x20. It counts from the bundle, not from the slot.
      return Address(
          p, bundle + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(op.displacement))),
          position);
    default: return "?";
  }
}

// Builds the instruction text without the slot 0 address. The special forms are tested first and
// the first match wins, so the plain "mnemonic dests=sources" form at the end gets only what no
// earlier case took. The predicate and the stop are added afterwards to whichever form was chosen.
std::string Text(const Printer& p, const KqDecodedInst& d, const KqStaticInfo& info, std::uint64_t bundle, bool hex,
                 std::int32_t position) {
  static const char* const kWhether[] = {".sptk", ".spnt", ".dptk", ".dpnt"};
  const std::string m = info.mnemonic;
  auto list = [&](const KqOperand* ops, std::uint32_t n) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i) s.append(i ? "," : "").append(Operand(p, ops[i], bundle, hex, position));
    return s;
  };
  const KqOperand* src = d.sources;
  const std::string dests = list(d.destinations, d.destination_count);
  std::string text;
  if (m.rfind("nop", 0) == 0) {
    // This immediate and the one of movl print in hexadecimal whatever the option says.
    text = m + " " + Hex(static_cast<std::uint64_t>(Imm(src[0])));
  } else if (m == "movl") {
    text = m + " " + dests + "=" + Hex(static_cast<std::uint64_t>(Imm(src[0])));
  } else if (m == "alloc") {
    // The text names ar.pfs itself, and just the first three sources follow it.
    text = m + " " + dests + "=ar.pfs," + list(src, 3);
  } else if (d.id == 386) {  // move to a branch register, with its tag
    // The low two hint bits pick the suffix, two of the four being empty, and bit 16 adds ".imp".
    // The second source is a distance from the bundle, printed as an address.
    static const char* const kTag[] = {".sptk", "", ".dptk", ""};
    text = m + kTag[d.hints & 3] + ((d.hints & 16) ? ".imp" : "") + " " + dests + "=" +
           Operand(p, src[0], bundle, hex, position) + "," +
           Address(p, bundle + static_cast<std::uint64_t>(Imm(src[1])), position);
  } else if ((d.id == 13 && Imm(src[0]) == 0) || (d.id == 18 && src[1].reg_number == 0)) {
    // Two instructions print as a plain move in one special case: id 13 when its first source is
    // zero (the second source is shown), and id 18 when its second source is register number 0
    // (the first is shown).
    text = "mov " + dests + "=" + Operand(p, d.id == 13 ? src[1] : src[0], bundle, hex, position);
  } else if (m.rfind("br.", 0) == 0) {
    // Hint bits 0-1 index kWhether, bit 2 chooses .many over .few, bit 3 adds .clr. An
    // unpredicated br.cond with low bits 0 shortens to "br": hints 4 give "br.many", while the
    // same hints under p6 give "(p06) br.cond.sptk.many".
    std::string name = m;
    if (m == "br.cond" && d.qp == 0 && (d.hints & 3) == 0)
      name = "br";
    else
      name += kWhether[d.hints & 3];
    name += (d.hints & 4) ? ".many" : ".few";
    if (d.hints & 8) name += ".clr";
    text = name + " " + (d.destination_count ? dests + "=" : "") + list(src, d.source_count);
  } else if (m.rfind("fma", 0) == 0) {
    text = m + ".s" + std::to_string(d.hints & 3) + " " + dests + "=" + list(src, d.source_count);
  } else {
    text = m + " " + (d.destination_count ? dests + "=" : "") + list(src, d.source_count);
  }
  if (d.qp != 0) {
    char qp[16];
    std::snprintf(qp, sizeof qp, "(p%02u) ", d.qp);
    text = qp + text;
  }
  if (d.placement & kPlaceStop) text += ";;";
  return text;
}

}  // namespace

namespace kasprel {

Printer::~Printer() {
  // The handle stays -1 until a decoder was opened, so an unused printer closes nothing.
  if (handle_ >= 0) kq_decoder_close(handle_);
}

std::int32_t Printer::Setup(std::int32_t cpu, std::int32_t mode, std::uint32_t options, std::int32_t radix,
                            std::int32_t syntax, KasprelSymbolCallback callback) {
  Settings& s = settings_;
  // The decoder is opened once and kept for later calls. When opening fails, the settings and the
  // callback stay as they were.
  if (handle_ < 0) handle_ = kq_decoder_open();
  if (handle_ < 0) return kKasprelNoDecoder;
  if (cpu) s.cpu = cpu;
  if (mode) s.mode = mode;
  // Unlike the other arguments, options 0 is a real value and clears the word; only the keep bit
  // leaves it alone.
  if (!(options & kKasprelKeepOptions)) s.options = options;
  if (radix) s.radix = radix;
  if (syntax) s.syntax = syntax;
  // A null callback keeps the symbol function already set; SetSymbolFunction with null is the way
  // to drop it.
  if (callback) symbols_.SetCallback(callback);
  return kq_decoder_setenv(handle_, s.cpu, s.mode) == kRundexOk ? kKasprelOk : kKasprelNoDecoder;
}

void Printer::SetSymbolFunction(SymbolFunction function, void* user) { symbols_.SetFunction(function, user, nullptr); }

std::int32_t Printer::Inst(const std::uint64_t* address, const std::uint8_t* bytes, std::uint32_t length,
                           std::uint32_t* instruction_length, char* text, std::uint32_t* size) {
  const Printer& p = *this;
  if (!address || !bytes || !text || !size || length < 16) return kKasprelNoText;
  // A printer never set up gets its decoder here, with the defaults of Settings, since each
  // argument passed means "unchanged".
  if (handle_ < 0 && Setup(0, 0, kKasprelKeepOptions, 0, 0, nullptr) != kKasprelOk) return kKasprelNoDecoder;
  // Bundles are 16 bytes long and aligned, so the low four bits are free to carry the slot: 0x32
  // is slot 2 of bundle 0x30.
  const std::uint64_t bundle = *address & ~std::uint64_t{15};
  const std::uint32_t slot = static_cast<std::uint32_t>(*address & 15);
  KqDecodedInst d{};
  if (kq_decoder_decode(handle_, bytes, 16, static_cast<std::uint32_t>(*address),
                        static_cast<std::uint32_t>(*address >> 32), &d) != kRundexOk)
    return kKasprelUndecodable;
  // The decoder returns the static information as an integer address in out[1]; zero there counts
  // as undecodable.
  std::uintptr_t out[3] = {};
  if (kq_decoder_inst_static_info(handle_, d.id, out) != kRundexOk || out[1] == 0) return kKasprelUndecodable;
  const KqStaticInfo& info = *reinterpret_cast<const KqStaticInfo*>(out[1]);
  std::string line;
  // Position -1 tells the callback that the instruction's own address is asked for; operands pass
  // their slot number.
  if (slot == 0) line = Address(p, *address, -1) + ": ";
  line += Text(p, d, info, bundle, (settings_.options & kKasprelHexImmediates) != 0, static_cast<std::int32_t>(slot));
  // Set before the size check, so a caller whose buffer is too small still learns the span.
  if (instruction_length) *instruction_length = d.span;
  // The count includes the closing zero. When the buffer is too small, `text` is left untouched
  // and *size gets this count, so the caller can retry with it.
  const std::uint32_t needed = static_cast<std::uint32_t>(line.size() + 1);
  if (*size < needed) {
    *size = needed;
    return kKasprelTooSmall;
  }
  std::memcpy(text, line.c_str(), needed);
  *size = needed;
  return kKasprelOk;
}

Printer& DefaultPrinter() {
  // Never destroyed: callers may print while the process exits.
  static Printer* const printer = new Printer;
  return *printer;
}

}  // namespace kasprel

extern "C" {

std::int32_t kq_dis_setup(std::int32_t cpu, std::int32_t mode, std::uint32_t options, std::int32_t radix,
                          std::int32_t syntax, KasprelSymbolCallback callback) {
  return kasprel::DefaultPrinter().Setup(cpu, mode, options, radix, syntax, callback);
}

// The mode and the tokens pointer are not read; the mode in force is the one from kq_dis_setup.
std::int32_t kq_dis_inst(const std::uint64_t* address, std::int32_t, const std::uint8_t* bytes, std::uint32_t length,
                         std::uint32_t* instruction_length, char* text, std::uint32_t* size, void*) {
  return kasprel::DefaultPrinter().Inst(address, bytes, length, instruction_length, text, size);
}

}  // extern "C"
