// Walks of the peer disassemblers over a byte stream (see x86_peers.h).
#include "x86_peers.h"

#if X86_BENCH_CAPSTONE
#include <capstone/capstone.h>
#endif
#if X86_BENCH_ZYDIS
#include <Zydis/Zydis.h>
#endif

namespace x86peers {

#if X86_BENCH_CAPSTONE
int64_t capstone_walk(const uint8_t* bytes, size_t size, bool detail) {
  // Opened on the first walk and kept for later ones, so opening is not repeated per iteration.
  // The detail option stays on the handle between walks, which is why each call sets it again.
  static csh cs = [] {
    csh h;
    cs_open(CS_ARCH_X86, CS_MODE_32, &h);
    return h;
  }();
  cs_option(cs, CS_OPT_DETAIL, detail ? CS_OPT_ON : CS_OPT_OFF);
  // Must follow the option: cs_malloc allocates room for details only when they are switched on.
  cs_insn* insn = cs_malloc(cs);
  int64_t n = 0;
  const uint8_t* code = bytes;
  uint64_t address = 0x401000;
  while (size > 0) {
    // On success Capstone itself advances code, size and address; on failure it leaves them, so
    // the step of one byte is made by hand.
    if (!cs_disasm_iter(cs, &code, &size, &address, insn)) {
      ++code, --size, ++address;
    }
    ++n;
  }
  cs_free(insn, 1);
  return n;
}
#endif

#if X86_BENCH_ZYDIS
int64_t zydis_walk(const uint8_t* bytes, size_t size, bool text) {
  ZydisDecoder decoder;
  ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
  ZydisFormatter formatter;
  ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
  ZydisDecodedInstruction insn;
  ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
  char buffer[256];
  int64_t n = 0;
  for (size_t pos = 0; pos < size;) {
    if (ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes + pos, size - pos, &insn, ops))) {
      if (text) {
        // Only the visible operands are passed, and the running address lets relative branches
        // print absolute targets.
        ZydisFormatterFormatInstruction(&formatter, &insn, ops, insn.operand_count_visible, buffer, sizeof buffer,
                                        0x401000 + pos, nullptr);
      }
      pos += insn.length;
    } else {
      ++pos;
    }
    ++n;
  }
  return n;
}
#endif

}  // namespace x86peers
