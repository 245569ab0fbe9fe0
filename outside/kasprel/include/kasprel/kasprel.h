// kasprel: text of one instruction of the 64-bit bundle instruction set, in
// the bundle assembler's syntax ("(p06) add r1=r2,r3", "br.call.sptk.many
// b0=name"), with names of addresses from a caller's symbol callback.
//
// Operations: kq_dis_setup changes the process-wide settings (0 leaves a
// setting unchanged; options 0x80000000 keeps the option word);
// kq_dis_inst prints the instruction at a bundle address plus slot. A call
// decodes one bundle (O(1)) and allocates nothing. Settings are process-wide:
// callers configure and print from one thread.
//
// Text shape: for slot 0 the address as the callback names it (or 0x...) and
// ":" come first, then a blank; a qualifying predicate other than p0 prints
// as "(pNN) "; a stop after the instruction as ";;". Option 0x2000 prints
// immediates in hexadecimal.
#pragma once

#include <cstdint>

extern "C" {

constexpr std::int32_t kKasprelOk = 0;
constexpr std::int32_t kKasprelNoText = 1;     // a null argument
constexpr std::int32_t kKasprelTooSmall = 2;   // *size receives the size needed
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
                         std::uint32_t length, std::uint32_t* instruction_length, char* text,
                         std::uint32_t* size, void* tokens);

}  // extern "C"
