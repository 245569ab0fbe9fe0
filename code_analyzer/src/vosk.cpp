// The exported functions of the analyzer over the process-wide table of 255
// analysis contexts. Context 0 is the template: made when the library loads,
// freed when it unloads, made again by vosk_open when missing.
#include "vosk/vosk.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "analyzer.h"
#include "kasprel/kasprel.h"
#include "x86_decoder/x86_dis.h"

namespace vosk {
namespace {

// Callers hold small integer handles that index this table, and Lookup turns a handle back into
// its context. The usual order is vosk_open, vosk_configure if a processor model is wanted, one of
// the two segment loaders, then vosk_generate_static_line until it answers VOSK_LINE_END, and
// vosk_close at the end. The loaders and the line generator work together through the context,
// which holds the current segment, window, offset and decoder. Opening and closing write the table
// without a lock, so callers must not run them at the same time.
Context* g_contexts[kContextSlots] = {};

// write_buffers counts only when sets_buffers is true; otherwise vosk_configure leaves the
// context's present value alone.
struct CpuCode {
  uint32_t code, mask, write_buffers;
  bool sets_buffers;
};
constexpr CpuCode kCpus[] = {
#define VOSK_CPU(code, mask, buffers, sets) {code, mask, buffers, sets},
#include "vosk/vosk_cpus.def"
#undef VOSK_CPU
};

// Matches the whole code, not its bits: 4 is found, but 5 is not, although it contains the bit of
// 4.
const CpuCode* FindCpu(uint32_t code) {
  for (const CpuCode& c : kCpus)
    if (c.code == code) return &c;
  return nullptr;
}

void SetName(Context& c, const char* name) {
  // Clearing first and copying one byte less than the size keeps the name terminated, since
  // strncpy adds no zero when it fills its limit. A null name becomes empty.
  std::memset(c.name, 0, sizeof c.name);
  if (name) std::strncpy(c.name, name, sizeof c.name - 1);
}

// The new context is not in the table yet; the caller must store it there before using any
// function that takes a handle.
Context* NewContext(int slot) {
  Context* c = new (std::nothrow) Context();
  if (!c) return nullptr;
  c->handle = slot;
  // This pointer leads into the same object, so a copied Context would still point at the
  // original's timing.
  c->sentinel.timing = &c->sentinel_timing;
  ResetLineState(*c);
  ResetPairing(*c);
  ResetRetire(*c);
  return c;
}

bool MakeTemplate() {
  if (g_contexts[0]) return true;
  Context* c = NewContext(0);
  if (!c) return false;
  // Must come before vosk_set_info, which finds the context through the table.
  g_contexts[0] = c;
  vosk_set_info(0, "Vosk", static_cast<int32_t>(kDefaultLookAhead));
  return true;
}

// Does nothing for an empty slot, so the unload loop can pass over the whole table. Afterwards the
// handle number is free, and a later vosk_open may give it to another module.
void FreeContext(int slot) {
  Context* c = g_contexts[slot];
  if (!c) return;
  c->map.Clear(true);
  DisconnectResourceModel(*c);
  if (c->decoder >= 0) {
    // One field holds the handle of either decoder, so the architecture must not change while a
    // decoder is open.
    if (c->architecture == Architecture::kBundle64)
      kq_decoder_close(c->decoder);
    else
      x86_decoder_close(c->decoder);
  }
  if (c->module >= 0) ModuleClose(c->module);
  c->magic = 0;
  delete c;
  g_contexts[slot] = nullptr;
}

// Library load and unload.
struct Lifetime {
  // A failure here is not final, because vosk_open tries again.
  Lifetime() { MakeTemplate(); }
  ~Lifetime() {
    for (int i = 0; i < kContextSlots; ++i) FreeContext(i);
  }
} g_lifetime;

// The x86 disassembler's settings are process-wide; the line printer sets
// them per line, the context only remembers its syntax.
int SyntaxFor(const Context& c) { return c.format_code == 10 ? X86_SYNTAX_ATT : X86_SYNTAX_DEST_FIRST; }

// Opens the decoder once and reuses it on later calls, but applies the settings each time.
// decoder_cpu and decoder_mode must therefore be set before the call.
bool PrepareBundleDecoder(Context& c) {
  if (c.decoder < 0) c.decoder = kq_decoder_open();
  if (c.decoder < 0) return false;
  return kq_decoder_setenv(c.decoder, c.decoder_cpu, c.decoder_mode) == kRundexOk;
}

bool PrepareX86Decoder(Context& c) {
  if (c.decoder < 0) c.decoder = x86_decoder_open();
  if (c.decoder < 0) return false;
  return x86_decoder_setenv(c.decoder, c.decoder_cpu, c.decoder_mode) == X86_OK;
}

// Mode 0 fetches the first segment, 1 the next and 2 the one with the given number. Returns 1 when
// loaded, otherwise the result of the fetch.
int LoadSegment(Context& c, int mode, uint32_t number) {
  ResetLineState(c);
  const int got = ModuleFetch(c.module, mode, number, &c.segment);
  if (got != kSegmentFetched) {
    // Makes vosk_generate_static_line answer VOSK_LINE_END instead of walking on after a failed
    // fetch.
    c.segment_loaded = false;
    return got;
  }
  c.segment_loaded = true;
  c.window_start = 0;
  c.window_size = c.segment.code_size();
  c.offset = 0;
  c.consumed = 0;
  c.decoder_mode = c.architecture == Architecture::kBundle64 ? 8 : 5;
  SetAddressBase(c);
  c.slot = 0;
  c.map.RewindDataRanges();
  if (c.architecture == Architecture::kBundle64) {
    c.decoder_cpu = 4;
    PrepareBundleDecoder(c);
    c.printer64.Setup(0, c.decoder_mode, kKasprelKeepOptions, 0, 0, nullptr);
  } else {
    PrepareX86Decoder(c);
  }
  return 1;
}

}  // namespace

// The range test must precede the table access. Handle 0 passes, so functions that must not work
// on the template test for it themselves.
Context* Lookup(int handle) {
  if (handle < 0 || handle >= kContextSlots) return nullptr;
  Context* c = g_contexts[handle];
  return c && c->magic == kMagic ? c : nullptr;
}

}  // namespace vosk

using namespace vosk;

extern "C" {

int vosk_open(const char* file, const char* symbol_path, uint32_t flags) {
  if (!g_contexts[0] && !MakeTemplate()) return -1;
  int slot = -1;
  for (int i = 1; i < kContextSlots; ++i)
    if (!g_contexts[i]) {
      slot = i;
      break;
    }
  if (slot < 0 || !file) return -1;
  Context* c = NewContext(slot);
  if (!c) return -1;
  g_contexts[slot] = c;
  c->flags = flags;
  // The template supplies the defaults: vosk_set_info on handle 0 affects contexts opened later,
  // not those already open.
  vosk_set_info(slot, g_contexts[0]->name, static_cast<int32_t>(g_contexts[0]->map.look_ahead));
  std::strcpy(c->marker, (flags & VOSK_OPEN_STAR_MARKER) ? "*" : "\xb7");
  c->module = ModuleOpen(file);
  if (c->module < 0) {
    // Empties the slot again, so failed opens do not use up handles.
    FreeContext(slot);
    return -1;
  }
  c->architecture = ModuleArchitecture(c->module);
  c->format_code = ModuleFormatCode(c->module);
  if (!(flags & VOSK_OPEN_NO_SYMBOLS)) ModuleImportSymbols(*c, file, symbol_path ? symbol_path : "");
  if (c->architecture == Architecture::kBundle64) OpenBundleDisassembler(*c);
  index_x86_timing_rows(c->id_to_row, X86_ID_COUNT);
  c->map.RewindDataRanges();
  return slot;
}

int vosk_configure(int handle, uint32_t cpu) {
  Context* c = Lookup(handle);
  const CpuCode* code = FindCpu(cpu);
  if (!c || handle == 0 || !code) return 0;
  // Bits accumulate: configuring a second time keeps those of the earlier processor code.
  c->mask |= code->mask;
  if (code->sets_buffers) c->write_buffers = code->write_buffers;
  c->cpu = cpu;
  if (c->architecture == Architecture::kBundle64) {
    c->decoder_cpu = 4;
    c->printer64.Setup(4, 0, kKasprelKeepOptions, 0, 0, nullptr);
    c->printer64.Setup(0, 0, kKasprelKeepOptions, 0, 2, nullptr);
    // A failed connection is reported, not answered as success.
    return PrepareBundleDecoder(*c) && ConnectResourceModel(*c) ? 1 : 0;
  }
  if (c->architecture != Architecture::kX86) return 0;
  c->decoder_cpu = 9;
  c->printer.Setup(9, 0, X86_DIS_OPTION_KEEP, 0, 0, nullptr);
  c->printer.Setup(0, 0, X86_DIS_OPTION_KEEP, 0, SyntaxFor(*c), nullptr);
  return PrepareX86Decoder(*c) ? 1 : 0;
}

int vosk_get_architecture(int handle) {
  Context* c = Lookup(handle);
  return c ? static_cast<int>(c->architecture) : 0;
}

int vosk_load_next_segment(int handle, int first, uint32_t* segment, uint32_t* start) {
  if (segment) *segment = 0;
  if (start) *start = 0;
  Context* c = Lookup(handle);
  if (!c || c->module < 0 || c->architecture == Architecture::kOther) return -1;
  const int got = LoadSegment(*c, first ? 0 : 1, 0);
  if (got != 1) return -1;
  if (start) *start = c->segment.start;
  if (segment) *segment = c->segment.number;
  // This is the memory size, which can exceed the number of bytes the walk covers.
  return static_cast<int>(c->segment.size);
}

// A length of 0 means up to the end of the code. The result is the size of the whole segment, not
// of the window.
int vosk_load_specific_segment(int handle, uint32_t segment, uint32_t offset, uint32_t length, int32_t delta,
                               uint32_t* start) {
  if (start) *start = 0;
  Context* c = Lookup(handle);
  if (!c || c->module < 0 || c->architecture == Architecture::kOther) return -1;
  if (LoadSegment(*c, 2, segment) != 1) return -1;
  if (start) *start = c->segment.start;
  const uint32_t size = c->segment.size;
  if (offset > size) return -1;
  // Offsets within the memory size are accepted; the walk and the window
  // stay on the bytes the file holds.
  const uint32_t code = c->segment.code_size();
  if (c->architecture != Architecture::kBundle64) {
    // Walk from before the offset to the first instruction boundary at or
    // after it, then |delta| instructions on.
    const uint64_t back = uint64_t(delta < 0 ? -int64_t(delta) : delta) * 8 + 64;
    // Allows 8 bytes per instruction moved plus 64 to fall into step with the real boundaries.
    // Offset 100 with delta -2 backs up 80 bytes and starts at 20; a shorter distance starts at 0.
    uint32_t pos = offset > back ? offset - static_cast<uint32_t>(back) : 0;
    const uint8_t* bytes = c->segment.bytes.data();
    while (pos < offset && pos < code && bytes[pos] == 0) ++pos;
    std::vector<uint32_t> starts;
    x86_decode_record d;
    // Advances at least one byte, even over undecodable bytes or an overlap with the map, so the
    // loops below end. p must be below code.
    auto step = [&](uint32_t p) -> uint32_t {
      const uint32_t avail = std::min<uint32_t>(16, code - p);
      if (x86_decoder_decode(c->decoder, bytes + p, avail, &d) != 0 || d.length == 0) return 1;
      if (c->map.Overlaps(segment, p, d.length)) return 1;
      return d.length;
    };
    // With instructions at 0, 1, 3 and 6, offset 2 records 0 and 1 and stops at 3.
    while (pos < offset && pos < code) {
      starts.push_back(pos);
      pos += step(pos);
    }
    uint32_t found = pos;
    if (delta > 0) {
      for (int32_t k = 0; k < delta && found < code; ++k) found += step(found);
      // Moving past the last instruction goes back to the segment start.
      if (found >= code) found = 0;
    } else if (delta < 0) {
      const size_t back_count = static_cast<size_t>(-int64_t(delta));
      // Counts back from the end of the recorded starts: offset 6 with delta -2 has 0, 1 and 3
      // recorded and picks 1. Too few starts give 0.
      found = starts.size() >= back_count ? starts[starts.size() - back_count] : 0;
    }
    offset = std::min(found, code);
  }
  if (c->architecture == Architecture::kBundle64) {
    // Bundles: three instructions to 16 bytes, windows on bundle boundaries.
    const int64_t moved = int64_t{offset} + int64_t{delta} * 16 / 3;
    // A delta of 3 moves 16 bytes; a delta of 1 moves 5, which the mask below rounds back to the
    // same bundle. A move before the segment start leaves the offset as it was.
    if (moved >= 0) offset = static_cast<uint32_t>(std::min<int64_t>(moved, code));
    offset &= ~15u;
    length &= ~15u;
  }
  // Avoids an unsigned wrap when the offset lies in the part of the segment that the file does not
  // hold.
  const uint32_t rest = offset < code ? code - offset : 0;
  const uint32_t window = length == 0 ? rest : std::min(length, rest);
  if (window == 0) return -1;
  c->window_start = offset;
  c->offset = offset;
  c->window_size = window;
  c->consumed = 0;
  c->map.first_line = true;
  return static_cast<int>(size);
}

uint32_t vosk_generate_static_line(int handle) {
  Context* c = Lookup(handle);
  if (!c || handle == 0) return VOSK_LINE_FAILED;
  if (!c->segment_loaded) return VOSK_LINE_END;
  // The one place out of memory ends up: the code map grows as the look-ahead
  // scan goes, and a line that cannot be built fails.
  try {
    if (c->architecture == Architecture::kBundle64) return GenerateBundleLine(*c);
    return GenerateX86Line(*c);
  } catch (const std::bad_alloc&) {
    return VOSK_LINE_FAILED;
  }
}

// The name is stored even when the value is out of range and the answer is -1.
int vosk_set_info(int handle, const char* name, int32_t value) {
  Context* c = Lookup(handle);
  if (!c) return -1;
  SetName(*c, name);
  if (value < 129 || value > 32767) return -1;
  c->map.look_ahead = static_cast<uint32_t>(value);
  return 0;
}

int vosk_close(int handle) {
  if (!Lookup(handle)) return 0;
  FreeContext(handle);
  return 1;
}

int vosk_get_version(char* text, uint32_t size, uint32_t* major, uint32_t* minor) {
  // snprintf cuts the text to the buffer and terminates it: a size of 8 yields seven characters.
  if (text && size > 0) std::snprintf(text, size, "VOSK32 %u.%u", VOSK_VERSION_MAJOR, VOSK_VERSION_MINOR);
  if (major) *major = VOSK_VERSION_MAJOR;
  if (minor) *minor = VOSK_VERSION_MINOR;
  return static_cast<int>(VOSK_VERSION_MAJOR * 0x10000 + VOSK_VERSION_MINOR);
}

}  // extern "C"

const char* vosk_error_name(uint32_t code) {
  switch (code) {
// Turns each entry of the list into a case, so two entries with the same value would not compile.
#define VOSK_ERROR(enumerator, value, name) \
  case value:                               \
    return name;
#include "vosk/vosk_errors.def"
#undef VOSK_ERROR
    default: return nullptr;
  }
}
