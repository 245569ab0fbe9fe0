// Decode rate, and decode-plus-text rate, of the x86 decoder against
// Capstone and Zydis in 32-bit mode, on two byte streams:
//   corpus   one encoding of every instruction id (the golden test input),
//            repeated to 1 MiB;
//   typical  a generated stream of typical compiled 32-bit code (frame set-up,
//            stack and memory moves, calls, compares and branches, some x87
//            and SIMD), 4 MiB.
// Each decoder walks the stream with its own lengths (one byte on a failure);
// the counter "insn/s" is instructions decoded per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "x86_decoder/x86_decoder.h"
#include "x86_decoder/x86_dis.h"

#include "x86_peers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the instruction bytes from the file named by X86_BENCH_CORPUS and repeats the whole set
// until it reaches at least 1 MiB. Blank lines and lines starting with '#' or '@' are skipped. On
// the others every token must be hex, since std::stoul throws on a token it cannot parse.
Bytes corpus_stream() {
  Bytes once;
  std::ifstream in(X86_BENCH_CORPUS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::istringstream hexes(line);
    std::string h;
    while (hexes >> h) once.push_back(static_cast<uint8_t>(std::stoul(h, nullptr, 16)));
  }
  // The empty check ends the loop when no bytes were read, because inserting nothing would never
  // reach the size. Only whole copies go in, so the result can pass 1 MiB: a set of 3,000 bytes
  // gives 350 copies, 1,050,000 bytes.
  Bytes out;
  while (!once.empty() && out.size() < (1u << 20)) out.insert(out.end(), once.begin(), once.end());
  return out;
}

// Templates of common instructions; 'd' marks a random displacement byte,
// 'i' a random immediate byte, 'r' a random rel8/rel32 byte.
struct Template {
  const char* pattern;
  // Relative frequency: a template is picked with a chance of about weight / sum of all weights.
  int weight;
};

const Template kTypical[] = {
    {"55", 4},
    {"8B EC", 4},
    {"83 EC i", 3},
    {"8B 45 d", 10},
    {"89 45 d", 8},
    {"8B 4D d", 6},
    {"8B 55 d", 4},
    {"E8 r r r r", 8},
    {"85 C0", 5},
    {"74 r", 5},
    {"75 r", 5},
    {"0F 84 r r r r", 2},
    {"33 C0", 3},
    {"8D 45 d", 4},
    {"50", 4},
    {"56", 3},
    {"57", 3},
    {"5E", 3},
    {"5F", 3},
    {"5D", 4},
    {"C3", 4},
    {"C2 i 00", 1},
    {"83 C4 i", 3},
    {"3B C1", 3},
    {"8B 04 8D d d d d", 2},
    {"FF 15 d d d d", 2},
    {"0F B6 45 d", 2},
    {"6A i", 3},
    {"68 i i i i", 2},
    {"C7 45 d i i i i", 3},
    {"8B 44 24 d", 4},
    {"89 44 24 d", 3},
    {"F7 D8", 1},
    {"C1 E0 i", 2},
    {"0F AF C1", 1},
    {"DD 45 d", 1},
    {"D9 5D d", 1},
    {"DE C9", 1},
    {"66 89 45 d", 1},
    {"66 0F 6F 45 d", 1},
    {"F3 A5", 1},
    {"E9 r r r r", 2},
    {"EB r", 3},
    {"03 C2", 3},
    {"2B C1", 2},
    {"40", 2},
    {"49", 2},
    {"A1 d d d d", 1},
    {"8A 45 d", 1},
    {"88 45 d", 1},
    {"0F 95 C0", 1},
    {"F2 0F 10 45 d", 1},
    {"F3 0F 58 C1", 1},
    {"64 A1 00 00 00 00", 1},
    {"90", 1},
    {"CC", 1},
};

// Builds the generated stream by weighted random picks from kTypical. The fixed seed makes every
// run measure the same bytes, so changing the seed, a weight or the table order changes the
// workload and breaks comparison with earlier results.
Bytes typical_stream() {
  std::mt19937 rng(1234);
  int total = 0;
  for (const Template& t : kTypical) total += t.weight;
  Bytes out;
  while (out.size() < (4u << 20)) {
    int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
    // Walks the table, taking off weights until pick falls inside one. A pick of 9 loses 4 for
    // "55" and 4 for "8B EC", and the remaining 1 is below 3, so "83 EC i" is chosen. As pick
    // starts below total, the walk cannot run off the table.
    const Template* t = kTypical;
    while (pick >= t->weight) pick -= t->weight, ++t;
    std::istringstream parts(t->pattern);
    std::string p;
    while (parts >> p) {
      // The letters must be tested before the hex parse: "d" alone would parse as the byte 0x0D.
      if (p == "d" || p == "i" || p == "r")
        out.push_back(static_cast<uint8_t>(rng()));
      else
        out.push_back(static_cast<uint8_t>(std::stoul(p, nullptr, 16)));
    }
  }
  return out;
}

// Both streams are built on the first call, whichever is asked for, and then shared. The
// benchmarks call this before their timing loop, so building is not measured.
const Bytes& stream(int which) {
  static const Bytes corpus = corpus_stream();
  static const Bytes typical = typical_stream();
  return which == 0 ? corpus : typical;
}

// The two totals are scaled differently: instructions is already summed over all iterations, while
// bytes is the size of one pass and is multiplied here.
void finish(benchmark::State& state, int64_t instructions, size_t bytes) {
  state.counters["insn/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetLabel(state.range(0) == 0 ? "corpus" : "typical");
}

void BM_Pelorin_Decode(benchmark::State& state) {
  const Bytes& s = stream(static_cast<int>(state.range(0)));
  int h = x86_decoder_open();
  int64_t n = 0;
  x86_decode_record r;
  for (auto _ : state) {
    for (size_t pos = 0; pos < s.size();) {
      uint32_t left = static_cast<uint32_t>(s.size() - pos);
      // An x86 instruction is at most 15 bytes long, so a 16-byte window is enough; near the end
      // the window shrinks so that nothing past the stream is read.
      int st = x86_decode_instruction(h, s.data() + pos, left < 16 ? left : 16, &r);
      pos += st == 0 ? r.length : 1;
      // A failed byte counts as one step too, as in the peer walks.
      ++n;
    }
    benchmark::DoNotOptimize(r);
  }
  x86_decoder_close(h);
  finish(state, n, s.size());
}

void BM_Pelorin_Text(benchmark::State& state) {
  const Bytes& s = stream(static_cast<int>(state.range(0)));
  // The printer takes no handle, so its settings are made once before the timed loop.
  x86_dis_setup(9, 5, 0, 4, X86_SYNTAX_DEST_FIRST, x86_dis_default_symbol);
  int64_t n = 0;
  char text[256];
  for (auto _ : state) {
    for (size_t pos = 0; pos < s.size();) {
      uint32_t addr[2] = {static_cast<uint32_t>(0x401000 + pos), 0};
      // Passed by address, so both are set afresh for each instruction.
      uint32_t size = sizeof text, length = 0;
      uint32_t left = static_cast<uint32_t>(s.size() - pos);
      int st = x86_dis_inst(addr, 0, s.data() + pos, left < 16 ? left : 16, &length, text, &size, nullptr);
      pos += st == 0 ? length : 1;
      ++n;
    }
    benchmark::DoNotOptimize(text);
  }
  finish(state, n, s.size());
}

#if X86_BENCH_CAPSTONE
void BM_Capstone_Decode(benchmark::State& state) {
  const Bytes& s = stream(static_cast<int>(state.range(0)));
  int64_t n = 0;
  // The last argument asks for operand details, not text; in zydis_walk the same position switches
  // the text on.
  for (auto _ : state) n += x86peers::capstone_walk(s.data(), s.size(), true);
  finish(state, n, s.size());
}
void BM_Capstone_Text(benchmark::State& state) {
  const Bytes& s = stream(static_cast<int>(state.range(0)));
  int64_t n = 0;
  for (auto _ : state) n += x86peers::capstone_walk(s.data(), s.size(), false);
  finish(state, n, s.size());
}
#endif

#if X86_BENCH_ZYDIS
void BM_Zydis_Decode(benchmark::State& state) {
  const Bytes& s = stream(static_cast<int>(state.range(0)));
  int64_t n = 0;
  for (auto _ : state) n += x86peers::zydis_walk(s.data(), s.size(), false);
  finish(state, n, s.size());
}
void BM_Zydis_Text(benchmark::State& state) {
  const Bytes& s = stream(static_cast<int>(state.range(0)));
  int64_t n = 0;
  for (auto _ : state) n += x86peers::zydis_walk(s.data(), s.size(), true);
  finish(state, n, s.size());
}
#endif

}  // namespace

// Argument 0 selects the corpus stream and 1 the typical one, as stream() and finish() read them.
BENCHMARK(BM_Pelorin_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#if X86_BENCH_CAPSTONE
BENCHMARK(BM_Capstone_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
#if X86_BENCH_ZYDIS
BENCHMARK(BM_Zydis_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Pelorin_Text)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#if X86_BENCH_CAPSTONE
BENCHMARK(BM_Capstone_Text)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
#if X86_BENCH_ZYDIS
BENCHMARK(BM_Zydis_Text)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
