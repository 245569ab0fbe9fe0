// kasprel: text of one instruction of the 64-bit bundle instruction set, in
// the bundle assembler's syntax ("(p06) add r1=r2,r3", "br.call.sptk.many
// b0=name"), with names of addresses from a caller's symbol callback.
//
// Operations: a kasprel::Printer holds its settings, its symbol callback with
// the caller's pointer and a decoder handle of its own; Setup changes the
// settings (0 leaves a setting unchanged; options 0x80000000 keeps the option
// word), Inst prints the instruction at a bundle address plus slot. A call
// decodes one bundle (O(1)). One printer is used from one thread at a time;
// printers on different threads share nothing. kq_dis_setup and kq_dis_inst
// work on one default printer of the process: their callers configure and
// print from one thread.
//
// Text shape: for slot 0 the address as the callback names it (or 0x...) and
// ":" come first, then a blank; a qualifying predicate other than p0 prints
// as "(pNN) "; a stop after the instruction as ";;". Option 0x2000 prints
// immediates in hexadecimal.
#pragma once

#include <cstdint>

#include "base/symbol_source.h"

extern "C" {

constexpr std::int32_t kKasprelOk = 0;
constexpr std::int32_t kKasprelNoText = 1;    // a null argument
constexpr std::int32_t kKasprelTooSmall = 2;  // *size receives the size needed
constexpr std::int32_t kKasprelUndecodable = 3;
constexpr std::int32_t kKasprelNoDecoder = 4;

constexpr std::uint32_t kKasprelKeepOptions = 0x80000000u;
constexpr std::uint32_t kKasprelHexImmediates = 0x2000u;

// (address low, address high, position, name buffer, in/out size with the
// zero, two-word offset): 0 with a name; anything else means no name.
typedef std::int32_t (*KasprelSymbolCallback)(std::uint32_t address_low, std::uint32_t address_high,
                                              std::int32_t position, char* name, std::uint32_t* size,
                                              std::uint32_t offset[2]);

std::int32_t kq_dis_setup(std::int32_t cpu, std::int32_t mode, std::uint32_t options, std::int32_t radix,
                          std::int32_t syntax, KasprelSymbolCallback callback);
// address: the 64-bit bundle address plus slot (0..2); bytes: the bundle.
std::int32_t kq_dis_inst(const std::uint64_t* address, std::int32_t mode, const std::uint8_t* bytes,
                         std::uint32_t length, std::uint32_t* instruction_length, char* text, std::uint32_t* size,
                         void* tokens);

}  // extern "C"

namespace kasprel {

// A symbol callback that gets the pointer its printer was given first.
using SymbolFunction = std::int32_t (*)(void* user, std::uint32_t address_low, std::uint32_t address_high,
                                        std::int32_t position, char* name, std::uint32_t* size,
                                        std::uint32_t offset[2]);

class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // As kq_dis_setup; a non-null callback replaces the symbol function too.
  std::int32_t Setup(std::int32_t cpu, std::int32_t mode, std::uint32_t options, std::int32_t radix,
                     std::int32_t syntax, KasprelSymbolCallback callback);
  // Names addresses through function(user, ...); null: no names.
  void SetSymbolFunction(SymbolFunction function, void* user);
  // As kq_dis_inst.
  std::int32_t Inst(const std::uint64_t* address, const std::uint8_t* bytes, std::uint32_t length,
                    std::uint32_t* instruction_length, char* text, std::uint32_t* size);

  bool HasSymbols() const { return !symbols_.Empty(); }
  std::int32_t AskSymbol(std::uint32_t address_low, std::uint32_t address_high, std::int32_t position, char* name,
                         std::uint32_t* size, std::uint32_t offset[2]) const {
    return symbols_.Ask(address_low, address_high, position, name, size, offset);
  }

 private:
  struct Settings {
    std::int32_t cpu = 4, mode = 8, radix = 0, syntax = 2;
    std::uint32_t options = 0;
  };
  std::int32_t handle_ = -1;  // opened by the first Setup or Inst
  Settings settings_;
  base::SymbolSource<std::int32_t, std::uint32_t, std::uint32_t, std::int32_t, char*, std::uint32_t*, std::uint32_t*>
      symbols_{nullptr};
};

// The printer kq_dis_setup and kq_dis_inst use.
Printer& DefaultPrinter();

}  // namespace kasprel
