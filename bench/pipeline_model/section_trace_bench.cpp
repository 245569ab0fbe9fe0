// How fast sections of real bundles become trace records and replay, for a
// loop body of about three hundred instructions repeated to longer sections.
// Each benchmark reports records per second; the length sweep fits a
// complexity curve, which must come out linear.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "rundex/rundex.h"
#include "tessikor/tessikor.h"

namespace {

// A mix of loads, stores, integer and floating-point arithmetic, compares,
// long moves and branches, every template the decoder knows.
const char* const kBody[] = {
    "004024140020b060340a40c0f1803c80", "0140ec133f23a0001a884b2322994880", "024000120021a0c8f3ff4f60f167fc84",
    "230808060c204028181c40e080484080", "08a0002a181060415c3028c080c91ce0", "09006c34981100ef70322f00d1f724cc",
    "0a080004009030001010200000f803ec", "0b00180a801100401c102320382008c0", "0c30003e18187050201248000400c400",
    "0d30003e10181020080646c060020007", "0e002c429819204a14020b0000000400", "0f0008029019300010103000b54aa982",
    "0400000001809a78563412600497f766", "0528000c00d6ffffffff7f20f0f7ff6f", "1020014a0810603001808303e0ffff48",
    "11000000010040230102000008010050", "12000000010050e0ff7f240000000020", "13f82b12811500004000208008008400",
    "f6070600401100f8ff7f250000000043", "1720180061007004f87f2de0ffff0120", "180800041010300010202c0000000020",
    "39090c080234e0fb177e6aa0f0ff7f40", "1c00200e8019f0e7fbfb4b0000000048", "1d00200e8819f0ffff02048030008403",
    "0c000000010000000002804219102ce0",
};
constexpr int kBodyRepeats = 4;  // 25 bundles x 4: about 300 instructions

std::vector<SectionRecord> MakeSection(int bodies) {
  std::vector<SectionRecord> out;
  const std::int32_t h = kq_decoder_open();
  std::uint32_t address = 0x10000;
  for (int b = 0; b < bodies; ++b) {
    for (const char* hex : kBody) {
      std::uint8_t bytes[16];
      for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
      KqBundle bundle{};
      kq_decoder_decode_bundle(h, bytes, 16, &bundle);
      for (std::uint32_t i = 0; i < bundle.count; ++i) {
        TessikInstEntry entry{bundle.inst[i], address + bundle.inst[i].slot};
        SectionRecord r{};
        r.address = entry.address;
        std::memcpy(reinterpret_cast<std::uint8_t*>(&r) + 4, &entry, sizeof entry);
        out.push_back(r);
      }
      address += 16;
    }
  }
  kq_decoder_close(h);
  return out;
}

struct Open {
  Open() { tessikor_init(1); }
  ~Open() { tessikor_close(); }
};

void BM_GenerateSectionTrace(benchmark::State& state) {
  Open model;
  auto section = MakeSection(static_cast<int>(state.range(0)));
  TraceList list{};
  std::uint64_t records = 0;
  for (auto _ : state) {
    tessik_generate_section_trace(section.data(), static_cast<std::uint32_t>(section.size()), 0, 0, &list);
    records += list.count;
    benchmark::DoNotOptimize(list.records);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
  state.counters["instructions"] = static_cast<double>(section.size());
  state.counters["records"] = list.count;
  state.SetComplexityN(static_cast<std::int64_t>(section.size()));
}
BENCHMARK(BM_GenerateSectionTrace)
    ->RangeMultiplier(4)
    ->Range(kBodyRepeats, kBodyRepeats * 256)
    ->Complexity(benchmark::oN);

void BM_ReplaySectionTrace(benchmark::State& state) {
  Open model;
  auto section = MakeSection(static_cast<int>(state.range(0)));
  TraceList list{};
  tessik_generate_section_trace(section.data(), static_cast<std::uint32_t>(section.size()), 0, 0, &list);
  for (auto _ : state) {
    tessikor_tb_update_state(&list);
    benchmark::DoNotOptimize(tessikor_get_clock());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * list.count);
  state.counters["records"] = list.count;
  state.SetComplexityN(static_cast<std::int64_t>(section.size()));
}
BENCHMARK(BM_ReplaySectionTrace)
    ->RangeMultiplier(4)
    ->Range(kBodyRepeats, kBodyRepeats * 256)
    ->Complexity(benchmark::oN);

// The loop body traced once and replayed again and again, as a front end
// evaluating a loop does.
void BM_LoopBodyGenerateAndReplay(benchmark::State& state) {
  Open model;
  auto section = MakeSection(kBodyRepeats);
  TraceList list{};
  std::uint64_t records = 0;
  for (auto _ : state) {
    tessik_generate_section_trace(section.data(), static_cast<std::uint32_t>(section.size()), 0, 0, &list);
    tessikor_tb_update_state(&list);
    records += list.count;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
  state.counters["instructions"] = static_cast<double>(section.size());
}
BENCHMARK(BM_LoopBodyGenerateAndReplay);

}  // namespace

BENCHMARK_MAIN();
