// The x86 disassembler: one line of text per instruction, in destination-first
// syntax or in the other (source-first, "%"-register) syntax, with names of
// addresses from a caller's symbol callback and numbers in six radix styles.
//
// Operations: an x86dis::Printer holds its settings, its symbol callback with
// the caller's pointer, and a decoder handle of its own; Setup changes the
// settings (0 leaves a setting unchanged), Inst decodes and prints one
// instruction, InstDecoded prints a record the caller decoded. A printer
// builds the line in a buffer on the stack (no allocation) and copies it out
// only when it fits the size the caller gives. One printer is used from one
// thread at a time; printers on different threads share nothing.
//
// The exported functions x86_dis_setup, x86_dis_inst and x86_dis_inst_decoded
// work on one default printer of the process, so their settings are
// process-wide: their callers configure and print from one thread at a time.
#pragma once

#include <cstdint>

#include "base/symbol_source.h"
#include "x86_decoder/x86_decoder.h"

enum x86_dis_result : int {
#define X86_DIS_RESULT(name, value) name = value,
#include "x86_decoder/x86_dis_result.def"
};

inline constexpr int X86_SYNTAX_ATT = 1;
inline constexpr int X86_SYNTAX_DEST_FIRST = 2;
inline constexpr uint32_t X86_DIS_OPTION_KEEP = 0x80000000u;       // leave the option word
inline constexpr uint32_t X86_DIS_OPTION_SEPARATOR = 0x40000000u;  // invert the separator flag
inline constexpr uint32_t X86_DIS_OPTION_OFFSETS = 0x20000000u;    // name immediates "offset ..."

// Symbol callback: the address (low, high word), the position of the field
// inside the instruction (-1 for the instruction's own address), a name buffer
// with its size (in: capacity, out: length written including the zero), and a
// two-word offset. Returns 0 with a name and the offset from it; anything else
// means no name, and the printer then prints the address it asked about.
using x86_symbol_callback = int (*)(uint32_t address_lo, uint32_t address_hi, int32_t position, char* name,
                                    uint32_t* size, uint32_t offset[2]);
// Answers of a symbol callback that the system's own callbacks give.
inline constexpr int X86_SYMBOL_NAMED = 0;
inline constexpr int X86_SYMBOL_NO_BUFFER = 1;  // the name buffer or the offset is missing
inline constexpr int X86_SYMBOL_NO_NAME = 6;

// One piece of a printed line; the list ends with an entry of kind 0.
struct x86_dis_token {
  uint32_t kind;
  const char* text;  // points into the caller's text buffer
  uint32_t length;
};

int x86_dis_setup(int cpu, int mode, uint32_t options, int radix, int syntax, x86_symbol_callback callback);

// address: {low word, high word}. text_size: capacity on entry; on result 2 the
// size needed (with the terminating zero). tokens (optional) must hold one entry
// per piece plus the end entry; x86_dis_max_tokens gives a safe count.
int x86_dis_inst(const uint32_t address[2], int mode, const uint8_t* bytes, uint32_t length,
                 uint32_t* instruction_length, char* text, uint32_t* text_size, x86_dis_token* tokens);

// The same line from a record the caller decoded from `bytes` with a decoder
// set to (record_cpu, record_mode); saves the second decode. When those differ
// from the printer's settings, or the record does not fit `length`, it decodes
// again exactly as x86_dis_inst does (so also when `mode` is 0).
int x86_dis_inst_decoded(const uint32_t address[2], int mode, const x86_decode_record* record, int record_cpu,
                         int record_mode, const uint8_t* bytes, uint32_t length, uint32_t* instruction_length,
                         char* text, uint32_t* text_size, x86_dis_token* tokens);

inline constexpr uint32_t x86_dis_max_tokens = 64;

// The callback the settings start with: no names; copies the address into the
// offset and returns X86_SYMBOL_NO_NAME (X86_SYMBOL_NO_BUFFER when the buffer or
// the offset is missing).
int x86_dis_default_symbol(uint32_t address_lo, uint32_t address_hi, int32_t position, char* name, uint32_t* size,
                           uint32_t offset[2]);

namespace x86dis {

// What a printer prints with; a new printer starts with these.
struct Settings {
  int cpu = 9;
  int mode = 5;
  uint32_t options = 0;
  int separator = 1;  // 1: ", " between operands, 0: ","
  int radix = 4;
  int syntax = X86_SYNTAX_ATT;
};

// A symbol callback that gets the pointer its printer was given first; the
// rest as x86_symbol_callback.
using SymbolFunction = int (*)(void* user, uint32_t address_lo, uint32_t address_hi, int32_t position, char* name,
                               uint32_t* size, uint32_t offset[2]);

class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // As x86_dis_setup; a non-null callback replaces the symbol function too.
  int Setup(int cpu, int mode, uint32_t options, int radix, int syntax, x86_symbol_callback callback);
  // Names addresses through function(user, ...); null gives back the
  // callback that names nothing.
  void SetSymbolFunction(SymbolFunction function, void* user);
  // As x86_dis_inst and x86_dis_inst_decoded.
  int Inst(const uint32_t address[2], int mode, const uint8_t* bytes, uint32_t length, uint32_t* instruction_length,
           char* text, uint32_t* text_size, x86_dis_token* tokens);
  int InstDecoded(const uint32_t address[2], int mode, const x86_decode_record* record, int record_cpu, int record_mode,
                  const uint8_t* bytes, uint32_t length, uint32_t* instruction_length, char* text, uint32_t* text_size,
                  x86_dis_token* tokens);

  const Settings& settings() const { return settings_; }
  // Asks the symbol function (or callback) about an address.
  int AskSymbol(uint32_t address_lo, uint32_t address_hi, int32_t position, char* name, uint32_t* size,
                uint32_t offset[2]) const {
    return symbols_.Ask(address_lo, address_hi, position, name, size, offset);
  }

 private:
  int handle_ = -1;  // opened by the first Setup or Inst
  Settings settings_;
  base::SymbolSource<int, uint32_t, uint32_t, int32_t, char*, uint32_t*, uint32_t*> symbols_{x86_dis_default_symbol};
};

// The printer the exported functions use.
Printer& DefaultPrinter();

}  // namespace x86dis
