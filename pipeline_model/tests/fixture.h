// Shared pieces of the resource model tests: a fixture that opens the model
// and closes it afterwards, a callback recorder, record builders and sections
// built by decoding real bundles with the outside decoder.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "rundex/rundex.h"
#include "tessikor/tessikor.h"
#include "tessikor/testing.h"
#include "testkit/testkit.h"

namespace tessikor_test {

using testkit::FromHex;

// What the installed callbacks saw, in call order.
struct Recorder {
  std::vector<int> slots;
  std::vector<std::int64_t> stalls;                   // callbacks 8 and 9
  std::vector<std::array<std::uint32_t, 6>> reports;  // callback 10
  std::vector<std::uint32_t> ports;                   // instruction info port at callback 2
  std::int64_t stall_override = -1;                   // when >= 0, callbacks 8/9 set the stall
  std::uint32_t mode_answer = 0;                      // what callback 6 answers
  bool mode_only_first = false;                       // answer only the first time
  int mode_calls = 0;
};
inline Recorder* g_recorder = nullptr;

template <int Slot>
std::int32_t Record(void* first, void* second) {
  Recorder& r = *g_recorder;
  r.slots.push_back(Slot);
  if constexpr (Slot == 6) {
    const bool answer = !r.mode_only_first || r.mode_calls == 0;
    ++r.mode_calls;
    if (answer) *static_cast<std::uint32_t*>(first) = r.mode_answer;
  } else if constexpr (Slot == 8 || Slot == 9) {
    auto* stall = static_cast<std::int64_t*>(first);
    r.stalls.push_back(*stall);
    if (r.stall_override >= 0) *stall = r.stall_override;
  } else if constexpr (Slot == 2) {
    r.ports.push_back(static_cast<const TessikorInstInfo*>(second)->port);
  } else if constexpr (Slot == 10) {
    std::array<std::uint32_t, 6> words;
    std::memcpy(words.data(), first, sizeof words);
    r.reports.push_back(words);
  }
  return 0;
}

inline void InstallRecorder(Recorder& r, std::initializer_list<int> slots) {
  g_recorder = &r;
  const TessikorCallback table[11] = {nullptr,   Record<1>, Record<2>, Record<3>, Record<4>, Record<5>,
                                      Record<6>, Record<7>, Record<8>, Record<9>, Record<10>};
  for (int s : slots) EXPECT_EQ(tessikor_set_callback_function_ptr(static_cast<std::uint32_t>(s), table[s]), 0);
}

class Model : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(tessikor_init(4), kTessikorOk); }
  void TearDown() override {
    tessikor::testing::LimitTraceRecords(UINT32_MAX);
    tessikor::testing::LimitPendingWrites(UINT32_MAX);
    tessikor_close();
    g_recorder = nullptr;
  }
};

inline TraceRecord Operand(std::uint32_t reg, std::uint32_t res_class, std::uint32_t unit, std::uint32_t port = 0,
                           std::uint32_t address = 0x100, std::uint32_t handler = kHandlerPredicatedRead,
                           std::uint8_t predicate = 0) {
  TraceRecord r{};
  r.reg = reg;
  r.res_class = res_class;
  r.unit_type = unit;
  r.port = port;
  r.address = address;
  r.handler = handler;
  r.predicate = predicate;
  return r;
}

// Decodes consecutive bundles at `base` into section records, the way the
// front end wraps the analyzer's instruction entries.
inline std::vector<SectionRecord> Section(const std::vector<std::string>& bundles, std::uint32_t base = 0x4000) {
  std::vector<SectionRecord> out;
  const std::int32_t h = kq_decoder_open();
  EXPECT_GE(h, 0);
  for (std::size_t b = 0; b < bundles.size(); ++b) {
    const auto bytes = FromHex(bundles[b]);
    KqBundle bundle{};
    EXPECT_EQ(kq_decoder_decode_bundle(h, bytes.data(), 16, &bundle), kRundexOk) << bundles[b];
    for (std::uint32_t i = 0; i < bundle.count; ++i) {
      EXPECT_EQ(bundle.error[i], 0u) << bundles[b] << " slot " << i;
      TessikInstEntry entry{bundle.inst[i], static_cast<std::uint32_t>(base + 16 * b + bundle.inst[i].slot)};
      SectionRecord r{};
      r.address = entry.address;
      std::memcpy(reinterpret_cast<std::uint8_t*>(&r) + 4, &entry, sizeof entry);
      out.push_back(r);
    }
  }
  kq_decoder_close(h);
  return out;
}

// One expected trace record: its handler kind, class, register, port and,
// for an end-of-group record, its end reason (in `reg`).
struct Expected {
  std::uint32_t handler;
  std::uint32_t res_class;
  std::uint32_t reg;
  std::uint32_t port;
};

inline std::string Describe(const TraceRecord& r) {
  return "{handler " + std::to_string(r.handler) + ", class " + std::to_string(r.res_class) + ", reg " +
         std::to_string(r.reg) + ", port " + std::to_string(r.port) + "}";
}

inline void ExpectRecords(const TraceList& list, const std::vector<Expected>& expected) {
  ASSERT_EQ(list.count, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TraceRecord& r = list.records[i];
    EXPECT_EQ(r.handler, expected[i].handler) << "record " << i << " " << Describe(r);
    EXPECT_EQ(r.res_class, expected[i].res_class) << "record " << i << " " << Describe(r);
    EXPECT_EQ(r.reg, expected[i].reg) << "record " << i << " " << Describe(r);
    EXPECT_EQ(r.port, expected[i].port) << "record " << i << " " << Describe(r);
  }
}

constexpr std::uint32_t R = kHandlerPredicatedRead;
constexpr std::uint32_t RX = kHandlerPredicatedReadExtra;
constexpr std::uint32_t PR = kHandlerPredicateRead;
constexpr std::uint32_t W = kHandlerWrite;
constexpr std::uint32_t SW = kHandlerShortWrite;
constexpr std::uint32_t END = kHandlerEndOfIssueGroup;

}  // namespace tessikor_test
