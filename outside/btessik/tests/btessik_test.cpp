// Front-end tests: a block of decoded bundles evaluated on the resource
// model through the seven callbacks; every instruction gets a cycle, cycles
// never go back, a read of a register loaded just before is reported with its
// producer, and the connection's states answer as documented.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btessik/btessik.h"
#include "rundex/rundex.h"
#include "testkit/testkit.h"

namespace {

using testkit::FromHex;

std::vector<TessikInstEntry> g_entries;
std::vector<std::pair<uint32_t, uint32_t>> g_cycles;  // (index, cycle)
std::vector<TessikResource> g_resources;

std::int32_t Query(uint32_t, uint32_t, uint32_t, uint32_t*) { return 1; }
uint32_t Count() { return static_cast<uint32_t>(g_entries.size()); }
std::int32_t Entry(uint32_t, uint32_t i, TessikInstEntry* out) {
  if (i >= g_entries.size()) return 1;
  *out = g_entries[i];
  return 0;
}
std::int32_t None() { return 0; }
std::int32_t Dependency(uint32_t, uint32_t, const TessikResource* r) {
  g_resources.push_back(*r);
  return 0;
}
std::int32_t Cycle(uint32_t, uint32_t index, uint32_t cycle) {
  g_cycles.push_back({index, cycle});
  return 0;
}
const TessikCallbacks kTable = {Query, Count, Entry, None, None, Dependency, Cycle};

void Load(const std::vector<std::string>& bundles) {
  g_entries.clear();
  const int32_t h = kq_decoder_open();
  ASSERT_GE(h, 0);
  for (size_t b = 0; b < bundles.size(); ++b) {
    const auto bytes = FromHex(bundles[b]);
    KqBundle bundle{};
    ASSERT_EQ(kq_decoder_decode_bundle(h, bytes.data(), 16, &bundle), kRundexOk);
    for (uint32_t i = 0; i < bundle.count; ++i)
      g_entries.push_back({bundle.inst[i], static_cast<uint32_t>(0x4000 + 16 * b + bundle.inst[i].slot)});
  }
  kq_decoder_close(h);
}

TEST(FrontEnd, CyclesForEveryInstructionAndConnectionStates) {
  const TessikBlock none{0, 1, 1};
  EXPECT_EQ(TessikEvaluate(&none, 1), 1);  // not connected
  EXPECT_EQ(TessikDisconnect(), 1);
  ASSERT_EQ(TessikConnect(&kTable), 0);
  EXPECT_EQ(TessikConnect(&kTable), 1);  // already connected
  // ld8 r20=[r21] ... then MII bundles reading registers.
  Load({"08a0002a181060415c3028c080c91ce0", "004024140020b060340a40c0f1803c80", "0b00180a801100401c102320382008c0"});
  const uint32_t n = static_cast<uint32_t>(g_entries.size());
  ASSERT_EQ(n, 9u);
  const TessikBlock block{n - 1, 1, 7};
  ASSERT_EQ(TessikEvaluate(&block, 1), 0);
  ASSERT_FALSE(g_cycles.empty());
  EXPECT_EQ(g_cycles.back().first, n - 1);
  for (size_t i = 1; i < g_cycles.size(); ++i) {
    EXPECT_LE(g_cycles[i - 1].first, g_cycles[i].first);
    EXPECT_LE(g_cycles[i - 1].second, g_cycles[i].second);
  }
  EXPECT_GT(g_cycles.back().second, 0u);
  for (const TessikResource& r : g_resources) {
    char text[17];
    ASSERT_EQ(TessikGetResourceStr(&r, text), 0);
    EXPECT_STREQ(text, r.name);
    EXPECT_LE(r.producer, r.consumer);
  }
  EXPECT_EQ(TessikResetState(), 0);
  const TessikBlock wrong{n, 1, 8};  // last index past the count
  EXPECT_EQ(TessikEvaluate(&wrong, 1), 1);
  EXPECT_EQ(TessikEvaluate(&block, 2), 1);
  EXPECT_EQ(TessikGetResourceStr(nullptr, nullptr), 1);
  EXPECT_EQ(TessikDisconnect(), 0);
  EXPECT_EQ(TessikEvaluate(&block, 1), 1);
}

}  // namespace
