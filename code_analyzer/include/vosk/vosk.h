// VOSK32, the static code analyzer: walks the code segments of one module
// file instruction by instruction and answers, per static line, its address,
// bytes, label, disassembly, cycles, penalties, pairing issues and status.
//
// Operations: vosk_open / vosk_close an analysis context (255 slots, context
// 0 is the template made at load), vosk_configure its processor model, load a
// code segment (vosk_load_next_segment, vosk_load_specific_segment),
// vosk_generate_static_line once per line, vosk_get_info for the line's items,
// vosk_set_info for the context name and look-ahead window, vosk_get_version.
// A line costs one decode plus the look-ahead scan, which is amortised: each
// byte of a segment is scanned about once.
//
// Modules: only regular files open (a named pipe or a folder answers -1 at
// once). A segment's code is the bytes its file holds: the segment loads
// answer its start and memory size, but lines walk only those bytes, never
// the zero fill of a memory size beyond them.
//
// Threads: the context table, the module table and the disassembler settings
// are process-wide and unlocked; callers use the library from one thread.
//
// Buffer sizes: vosk_get_info writes at most VOSK_INFO_TEXT_MAX bytes
// (texts are cut to fit, with their terminating zero); vosk_get_info_sized
// takes the caller's size and cuts texts to it.
#pragma once

#include <cstdint>

enum vosk_error : uint32_t {
#define VOSK_ERROR(enumerator, code, name) enumerator = code,
#include "vosk/vosk_errors.def"
#undef VOSK_ERROR
  VOSK_DATA_FROM_SYMBOLS = 23,
};

// Open flags.
inline constexpr uint32_t VOSK_OPEN_NO_SYMBOLS = 0x2;
inline constexpr uint32_t VOSK_OPEN_SHORT_NAMES = 0x4;
inline constexpr uint32_t VOSK_OPEN_NAME_ADDRESS = 0x10;
inline constexpr uint32_t VOSK_OPEN_NO_PENALTY_TEXT = 0x40;
inline constexpr uint32_t VOSK_OPEN_STAR_MARKER = 0x80;
inline constexpr uint32_t VOSK_OPEN_NO_UOPS = 0x100;
inline constexpr uint32_t VOSK_OPEN_FILLER_STATUS = 0x200;
inline constexpr uint32_t VOSK_OPEN_PAIRING_VARIANT = 0x800;
inline constexpr uint32_t VOSK_OPEN_VIRTUAL_ADDRESSES = 0x1000;
inline constexpr uint32_t VOSK_OPEN_RELATIVE_ADDRESSES = 0x2000;
inline constexpr uint32_t VOSK_OPEN_PARTIAL_AT_TARGETS = 0x8000;
inline constexpr uint32_t VOSK_OPEN_PLAIN_64BIT_TEXT = 0x10000;

// Status word bits of vosk_generate_static_line.
inline constexpr uint32_t VOSK_LINE_INSTRUCTION = 0x1;
inline constexpr uint32_t VOSK_LINE_U_PIPE = 0x2;
inline constexpr uint32_t VOSK_LINE_V_PIPE = 0x4;
inline constexpr uint32_t VOSK_LINE_FUNCTION = 0x8;
inline constexpr uint32_t VOSK_LINE_BLOCK = 0x10;
inline constexpr uint32_t VOSK_LINE_ERROR = 0x20;
inline constexpr uint32_t VOSK_LINE_FILLER = 0x40;
inline constexpr uint32_t VOSK_LINE_LABEL = 0x80;
inline constexpr uint32_t VOSK_LINE_DECODE_GROUP = 0x100;
inline constexpr uint32_t VOSK_LINE_UNAVAILABLE = 0x200;
inline constexpr uint32_t VOSK_LINE_END = 0x1000;
inline constexpr uint32_t VOSK_LINE_FAILED = 0x2000;
inline constexpr uint32_t VOSK_LINE_PENALTY = 0x10000;
inline constexpr uint32_t VOSK_LINE_PAIRING_ISSUE = 0x20000;
inline constexpr uint32_t VOSK_LINE_STALL = 0x40000;
inline constexpr uint32_t VOSK_LINE_LATENCY = 0x100000;

// Every text vosk_get_info writes fits this many bytes with its zero.
inline constexpr uint32_t VOSK_INFO_TEXT_MAX = 4096;

inline constexpr uint32_t VOSK_VERSION_MAJOR = 1;
inline constexpr uint32_t VOSK_VERSION_MINOR = 0;

extern "C" {
int vosk_open(const char* file, const char* symbol_path, uint32_t flags);
int vosk_configure(int handle, uint32_t cpu);
int vosk_get_architecture(int handle);
int vosk_load_next_segment(int handle, int first, uint32_t* segment, uint32_t* start);
int vosk_load_specific_segment(int handle, uint32_t segment, uint32_t offset, uint32_t length, int32_t delta,
                               uint32_t* start);
uint32_t vosk_generate_static_line(int handle);
int vosk_get_info(int handle, uint32_t id, void* buffer);
int vosk_get_info_sized(int handle, uint32_t id, void* buffer, uint32_t size);
int vosk_set_info(int handle, const char* name, int32_t value);
// Writes "VOSK32 <major>.<minor>" (cut to size) and the two numbers; answers
// the version as major * 0x10000 + minor. Any pointer may be null.
int vosk_get_version(char* text, uint32_t size, uint32_t* major, uint32_t* minor);
int vosk_close(int handle);
}

// Name of an error code ("No_error" ...), or null for a code without one.
const char* vosk_error_name(uint32_t code);
