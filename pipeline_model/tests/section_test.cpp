// Section traces of real bundles (decoded by the outside decoder): the records
// each instruction gets, issue groups and their end reasons, port placement
// by template, predicates, rotation, callbacks, and bad input.
#include "fixture.h"

namespace tessikor_test {
namespace {

// Bundles used below, with what they hold.
const char* const kLoadThenStop = "09a0002a181000000002000000000400";   // ld8 r20=[r21]; nop.m; nop.i;;
const char* const kAddR20 = "01405012002000000002000000000400";         // add r8=r20,r9; nop.i; nop.i;;
const char* const kTwoAdds = "014024140020b0403000400000000400";        // add r8=r9,r10; add r11=r8,r12; nop.i;;
const char* const kNopsMIB = "10000000010000000002000000000020";        // nop.m; nop.i; nop.b
const char* const kTwoLoads = "08080004181030001030200000000400";       // ld8 r1=[r2]; ld8 r3=[r4]; nop.i
const char* const kLoadNops = "0928000c181000000002000000000400";       // ld8 r5=[r6]; nop.m; nop.i;;
const char* const kMoveToB6 = "0100000001000000000200c060020007";       // nop.m; nop.i; mov b6=r38;;
const char* const kStoreFma = "1d00200e801910200806480020000040";       // stfe [r7]=f8; fma.d f1=f2,f3,f4; br;;
const char* const kNopsMII = "00000000010000000002000000000400";        // nop.m; nop.i; nop.i
const char* const kPredicatedAnd = "230808060c204028181c40e080484080";  // (p1) and r1=r2,r3; or r4=r5,r6;; shladd;;
const char* const kAluMII = "004024140020b060340a40c0f1803c80";         // add; sub; xor
const char* const kMMI = "08a0002a181060415c3028c080c91ce0";            // ld8; ld8 r22=[r23],8; cmp.eq p6,p7
const char* const kStores = "09006c34981100ef70322f00d1f724cc";         // st8; st8 [r28]=r29,-16; cmp.lt;;
const char* const kMFI = "0c30003e18187050201248000400c400";            // ldfd f6=[r31]; fma.d; mov r32=b0
const char* const kMLX = "0400000001809a78563412600497f766";            // nop.m; movl r35=...
const char* const kMIB = "1020014a0810603001808303e0ffff48";            // ld2; mov b6=r38; (p7) br.cond
const char* const kMBB = "12000000010050e0ff7f240000000020";            // nop.m; br.cloop; nop.b
const char* const kBBB = "f6070600401100f8ff7f250000000043";            // (p63) br; br; br
const char* const kMMF = "0e002c429819204a14020b0000000400";            // stfd; alloc; nop.f
const char* const kCall = "11000000010040230102000008010050";           // nop.m; nop.i; br.call b0=..;;
const char* const kUnc = "0c000000010000000002804219102ce0";            // nop.m; nop.f; (p5) cmp.eq.unc p10,p11=r1,r2
const char* const kConstants = "0a080004009030001010200000f803ec";      // ld1;; (p2) ld2; cmp.eq p0,p0=-128,r127
const char* const kFloatLoadFma = "0d30003e181870502012480000000400";   // ldfd f6=[r31]; fma.d f7=f8,f9,f10; nop.i;;
const char* const kFloatUse = "0d001c4298191038180e480000000400";       // stfd [r33]=f7; fma.d f1=f6,f7,f7; nop.i;;
const char* const kFromR0 = "024000120021a0c8f3ff4f60f167fc84";         // mov r8=r9; mov r10=-7 (reads r0);; adds

TraceList Trace(std::vector<SectionRecord>& section, std::int32_t expect = kTessikorOk) {
  TraceList list{};
  EXPECT_EQ(tessik_generate_section_trace(section.data(), static_cast<std::uint32_t>(section.size()), 0, 0, &list),
            expect);
  return list;
}

struct SectionCase {
  const char* what;
  std::vector<std::string> bundles;
  std::vector<Expected> records;
};

// clang-format off
const SectionCase kSections[] = {
    {"one load group, then a dependent add", {kLoadThenStop, kAddR20},
     {{R, 1, 21, 0}, {W, 1, 20, 0}, {END, 0, kEndStop, 0},
      {R, 1, 20, 0}, {R, 1, 9, 0}, {W, 1, 8, 0}, {END, 0, kEndStop, 0}}},
    {"second bundle of the group ended", {kNopsMIB, kNopsMIB, kTwoAdds},
     {{END, 0, kEndSecondBundle, 0},
      {R, 1, 9, 0}, {R, 1, 10, 0}, {W, 1, 8, 0}, {R, 1, 8, 2}, {R, 1, 12, 2}, {W, 1, 11, 2}, {END, 0, kEndStop, 0}}},
    {"no free memory port in the second bundle", {kTwoLoads, kLoadNops},
     {{R, 1, 2, 0}, {W, 1, 1, 0}, {R, 1, 4, 1}, {W, 1, 3, 1}, {END, 0, kEndNoFreePort, 0},
      {R, 1, 6, 0}, {W, 1, 5, 0}, {END, 0, kEndStop, 0}}},
    {"fixed port 2 refused in slot 2 of the second bundle", {kNopsMIB, kMoveToB6},
     {{END, 0, kEndNoFreePort, 0}, {R, 1, 38, 2}, {W, 4, 6, 2}, {END, 0, kEndStop, 0}}},
    {"multiway branch bundle makes every port busy", {kMBB, kAddR20},
     {{R, 3, 65, 7}, {W, 3, 65, 7}, {END, 0, kEndNoFreePort, 0},
      {R, 1, 20, 0}, {R, 1, 9, 0}, {W, 1, 8, 0}, {END, 0, kEndStop, 0}}},
    {"last record ends the last group", {kMMI},
     {{R, 1, 21, 0}, {W, 1, 20, 0}, {R, 1, 23, 1}, {W, 1, 22, 1}, {SW, 1, 23, 1},
      {R, 1, 24, 2}, {R, 1, 25, 2}, {W, 5, 6, 2}, {W, 5, 7, 2}, {END, 0, kEndLastRecord, 0}}},
    {"stores read their base with the extra cycle; post-increment writes it short", {kStores},
     {{R, 1, 27, 0}, {RX, 1, 26, 0}, {R, 1, 29, 1}, {RX, 1, 28, 1}, {SW, 1, 28, 1},
      {R, 1, 30, 2}, {W, 5, 8, 2}, {W, 5, 9, 2}, {END, 0, kEndStop, 0}}},
    {"qualifying predicate read first", {kPredicatedAnd},
     {{PR, 5, 1, 0}, {R, 1, 2, 0}, {R, 1, 3, 0}, {W, 1, 1, 0}, {R, 1, 5, 2}, {R, 1, 6, 2}, {W, 1, 4, 2},
      {END, 0, kEndStop, 0}, {R, 1, 8, 2}, {R, 1, 9, 2}, {W, 1, 7, 2}, {END, 0, kEndStop, 0}}},
    {"implicit operands of a call", {kCall},
     {{R, 3, 66, 6}, {W, 4, 0, 6}, {W, 3, 64, 6}, {END, 0, kEndStop, 0}}},
    {"constant registers give no records; the second bundle takes the second ports", {kConstants, kFromR0},
     {{R, 1, 2, 0}, {W, 1, 1, 0}, {END, 0, kEndStop, 0}, {PR, 5, 2, 0}, {R, 1, 4, 0}, {W, 1, 3, 0}, {R, 1, 127, 2},
      {R, 1, 9, 1}, {W, 1, 8, 1}, {W, 1, 10, 3}, {END, 0, kEndStop, 0}, {R, 1, 12, 2}, {W, 1, 11, 2},
      {END, 0, kEndLastRecord, 0}}},
    {"floating point and branch registers", {kMFI},
     {{R, 1, 31, 0}, {W, 2, 6, 0}, {R, 2, 8, 4}, {R, 2, 9, 4}, {R, 2, 10, 4}, {W, 2, 7, 4},
      {R, 4, 0, 2}, {W, 1, 32, 2}, {END, 0, kEndLastRecord, 0}}},
};
// clang-format on

TEST_F(Model, SectionsBecomeTheseRecords) {
  for (const SectionCase& c : kSections) {
    SCOPED_TRACE(c.what);
    auto section = Section(c.bundles);
    const TraceList list = Trace(section);
    ExpectRecords(list, c.records);
  }
}

struct PortCase {
  const char* what;
  std::vector<std::string> bundles;
  std::vector<std::uint32_t> ports;
};

TEST_F(Model, PortsByTemplateAndSlot) {
  const PortCase cases[] = {
      {"MII: ALU in every slot", {kAluMII}, {0, 2, 3}},
      {"MMI", {kMMI}, {0, 1, 2}},
      {"MFI", {kMFI}, {0, 4, 2}},
      {"MLX: the long move takes I0", {kMLX}, {0, 2}},
      {"MIB: move to a branch register on I0", {kMIB}, {0, 2, 6}},
      {"MBB", {kMBB}, {0, 7, 6}},
      {"BBB", {kBBB}, {6, 7, 8}},
      {"MMF", {kMMF}, {0, 1, 4}},
      {"second bundle of a group", {kNopsMIB, kStoreFma}, {0, 2, 6, 1, 5, 8}},
      {"second bundle, fixed port refused", {kNopsMIB, kMoveToB6}, {0, 2, 6, 1, 3, 2}},
      {"the long move blocks F0", {kMLX, kStoreFma}, {0, 2, 1, 5, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    InstallRecorder(rec, {2});
    auto section = Section(c.bundles);
    Trace(section);
    EXPECT_EQ(rec.ports, c.ports);
  }
}

TEST_F(Model, HandBuiltRecordsForSerializingAndTemplateEnds) {
  // An id the outside decoder does not know still has its static row; 1235
  // ends the group.
  auto section = Section({kNopsMII});
  section[0].inst_id = 1235;
  section[0].placement = 0;
  TraceList list = Trace(section);
  ASSERT_GE(list.count, 1u);
  EXPECT_EQ(list.records[0].reg, kEndSerializing);
  EXPECT_EQ(list.records[0].inst_id, 1235u);
  // A non-fixed-port instruction in slot 2 of a branch-heavy template, last in
  // the section without a stop: the group ends for the template.
  auto last = Section({kMBB});
  last.erase(last.begin(), last.begin() + 2);
  last[0].placement = 0;
  list = Trace(last);
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.records[0].reg, kEndTemplate);
}

// Replayed one record at a time: the clock after each record.
TEST_F(Model, ClockAfterEachReplayedRecord) {
  struct Step {
    Expected record;
    std::uint64_t clock;
  };
  const struct {
    const char* what;
    std::vector<std::string> bundles;
    std::vector<Step> steps;
  } cases[] = {
      {"add waits for the load's two cycles",
       {kLoadThenStop, kAddR20},
       {{{R, 1, 21, 0}, 1},
        {{W, 1, 20, 0}, 1},
        {{END, 0, kEndStop, 0}, 2},  // r20 ready at 3
        {{R, 1, 20, 0}, 3},
        {{R, 1, 9, 0}, 3},
        {{W, 1, 8, 0}, 3},
        {{END, 0, kEndStop, 0}, 4}}},
      {"the store waits for the fma, the fma for the floating load plus 3",
       {kFloatLoadFma, kFloatUse},
       {{{R, 1, 31, 0}, 1},
        {{W, 2, 6, 0}, 1},
        {{R, 2, 8, 4}, 1},
        {{R, 2, 9, 4}, 1},
        {{R, 2, 10, 4}, 1},
        {{W, 2, 7, 4}, 1},
        {{END, 0, kEndStop, 0}, 2},  // f7 ready at 6, f6 at 7
        {{R, 2, 7, 0}, 6},
        {{RX, 1, 33, 0}, 6},  // stfd: f7
        {{R, 2, 6, 4}, 10},
        {{R, 2, 7, 4}, 10},
        {{R, 2, 7, 4}, 10},  // 7 - (6 - 3); f1 is constant
        {{END, 0, kEndStop, 0}, 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    tessikor_set_clock(1);
    auto section = Section(c.bundles);
    TraceList list = Trace(section);
    std::vector<Expected> records;
    for (const Step& s : c.steps) records.push_back(s.record);
    ExpectRecords(list, records);
    for (std::uint32_t i = 0; i < list.count && i < c.steps.size(); ++i) {
      ASSERT_EQ(tessikor_update_state_on_single_record(&list, i), kTessikorOk);
      EXPECT_EQ(tessikor_get_current_record(), i);
      EXPECT_EQ(tessikor_get_clock(), c.steps[i].clock) << "after record " << i << " " << Describe(list.records[i]);
    }
  }
}

TEST_F(Model, ReplayStallsTheDependentReadAndHoldsWritesToTheGroupEnd) {
  Recorder rec;
  InstallRecorder(rec, {8, 9});
  auto section = Section({kLoadThenStop, kAddR20});
  TraceList list = Trace(section);
  ASSERT_EQ(tessikor_get_clock(), 1u);  // building a trace moves no clock
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);
  // Group 1 ends at 1 (load ready at 3), clock 2; the add waits 1 for the load
  // (callback 9: a load writer); group 2 ends at 3, clock 4.
  EXPECT_EQ(rec.slots, std::vector<int>{9});
  EXPECT_EQ(rec.stalls, std::vector<std::int64_t>{1});
  EXPECT_EQ(tessikor_get_clock(), 4u);
  EXPECT_EQ(tessikor_get_current_record(), list.count - 1);

  // Within one group the second add does not wait for the first: the write
  // of r8 is still pending when r8 is read.
  auto group = Section({kTwoAdds});
  list = Trace(group);
  tessikor_set_clock(10);
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);
  EXPECT_EQ(tessikor_get_clock(), 11u);
  EXPECT_EQ(rec.stalls.size(), 1u);
}

TEST_F(Model, PredicatedOffInstructionsNeitherReadNorWrite) {
  for (bool p1 : {false, true}) {
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    auto section = Section({kPredicatedAnd});
    TraceList list = Trace(section);
    tessikor_change_predicate_value(1, p1 ? 1 : 0);
    tessikor_set_clock(10);
    ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);  // two groups: clock 12
    tessikor_set_clock(10);
    TraceRecord r = Operand(1, 1, 2);
    tessikor_tb_handle_record(&r);  // r1 was written at 10 with latency 1 only when p1 is true
    EXPECT_EQ(tessikor_get_clock(), p1 ? 11u : 10u) << "p1 " << p1;
  }
}

TEST_F(Model, RotatedRegistersInATrace) {
  ASSERT_EQ(tessikor_set_num_of_rotating_iregs(8), kTessikorOk);
  ASSERT_EQ(tessikor_rotate_registers(), kTessikorOk);
  auto section = Section({kMFI});  // ... mov r32=b0: logical r32 is physical r39 now
  TraceList list = Trace(section);
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);  // the group ends at 1
  ASSERT_EQ(tessikor_clear_register_rotation(), kTessikorOk);
  const struct {
    std::uint32_t reg;
    std::uint64_t clock_after;
  } probes[] = {{39, 2}, {32, 1}};
  for (const auto& p : probes) {
    tessikor_set_clock(1);
    TraceRecord r = Operand(p.reg, 1, 2);
    tessikor_tb_handle_record(&r);
    EXPECT_EQ(tessikor_get_clock(), p.clock_after) << "r" << p.reg;
  }
}

TEST_F(Model, CallbacksInOrder) {
  Recorder rec;
  InstallRecorder(rec, {1, 2, 3, 4, 5, 6});
  auto section = Section({kPredicatedAnd});
  Trace(section);
  const std::vector<int> expected = {6, 4,                  // mode, start of section
                                     1, 6, 6, 6, 6, 6, 2,   // (p1) and: predicate, operands, 3 records
                                     1, 6, 6, 6, 6, 2, 3,   // or, then the stop
                                     1, 6, 6, 6, 6, 2, 3};  // shladd, then the last group
  EXPECT_EQ(rec.slots, expected);

  // A load's loaded destination is offered to callback 5 first.
  rec.slots.clear();
  auto load = Section({kLoadThenStop});
  Trace(load);
  EXPECT_EQ(rec.slots, (std::vector<int>{6, 4, 1, 6, 6, 5, 6, 2, 1, 6, 2, 1, 6, 2, 3}));
}

std::int32_t DropLoadedValue(void* first, void*) {
  *static_cast<const KqOperand**>(first) = nullptr;
  return 0;
}

TEST_F(Model, CallbackFiveCanDropTheLoadedDestination) {
  ASSERT_EQ(tessikor_set_callback_function_ptr(5, DropLoadedValue), kTessikorOk);
  auto section = Section({kLoadThenStop});
  const TraceList list = Trace(section);
  ExpectRecords(list, {{R, 1, 21, 0}, {END, 0, kEndStop, 0}});
}

TEST_F(Model, ModeFromCallbackSix) {
  Recorder rec;
  InstallRecorder(rec, {4, 6});
  rec.mode_answer = 6;
  rec.mode_only_first = true;
  auto section = Section({kLoadThenStop, kAddR20});
  TraceList list = Trace(section);
  ExpectRecords(list, {{R, 1, 21, 0}, {W, 1, 20, 0}, {R, 1, 20, 0}, {R, 1, 9, 0}, {W, 1, 8, 0}});

  rec.mode_only_first = false;
  list = Trace(section);
  EXPECT_EQ(list.count, 0u);

  // Mode 5: callback 4 again before every record that starts a 32-byte line.
  rec.mode_answer = 5;
  rec.slots.clear();
  auto three = Section({kNopsMII, kNopsMII, kNopsMII}, 0x4000);
  Trace(three);
  EXPECT_EQ(std::count(rec.slots.begin(), rec.slots.end(), 4), 2);
}

TEST_F(Model, AnyPredicateInstructionsKeepOnlyTheirPredicateRead) {
  auto section = Section({kUnc});
  const TraceList list = Trace(section);
  ExpectRecords(list,
                {{PR, 5, 5, 0}, {R, 1, 1, 2}, {R, 1, 2, 2}, {W, 5, 10, 2}, {W, 5, 11, 2}, {END, 0, kEndLastRecord, 0}});
  EXPECT_EQ(list.records[0].predicate, 5);
  EXPECT_EQ(list.records[0].predicate_read, 1);
  for (std::uint32_t i = 1; i < 5; ++i) EXPECT_EQ(list.records[i].predicate, 0) << i;
  EXPECT_EQ(list.records[5].predicate, 5);  // the group's last instruction's predicate
  EXPECT_EQ(list.records[5].inst_id, 9u);
}

TEST_F(Model, RecordsCarryTheInstructionsPositionAddressAndId) {
  auto section = Section({kTwoAdds}, 0x8000);
  const TraceList list = Trace(section);
  ASSERT_EQ(list.count, 7u);
  EXPECT_EQ(list.records[3].position, 1);
  EXPECT_EQ(list.records[3].address, 0x8001u);
  EXPECT_EQ(list.records[3].inst_id, 2u);
  EXPECT_EQ(list.records[3].unit_type, 3u);
  // The model wrote the handles of the static row and information.
  const auto* row = static_cast<const TessikorStaticRow*>(tessikor_resolve_handle(section[1].static_row));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->inst_id, 2u);
  const auto* info = static_cast<const KqStaticInfo*>(tessikor_resolve_handle(section[1].static_info));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->mnemonic, "add");
}

TessikorInstTraceInfo g_seen{};
std::uint32_t g_count_at_call = 0;
void* g_entry = nullptr;
std::int32_t Static(TessikorInstTraceInfo* info, void* entry, TraceList* list) {
  g_seen = *info;
  g_entry = entry;
  g_count_at_call = list->count;
  return 0;
}

TEST_F(Model, StaticFunctionRunsAfterTheInstructionsRecords) {
  ASSERT_EQ(tessikor_set_static_function_for_inst_id(2, Static), kTessikorOk);
  auto section = Section({kTwoAdds}, 0x8000);
  Trace(section);
  EXPECT_EQ(g_seen.record_index, 1u);  // the last add seen
  EXPECT_EQ(g_seen.inst_id, 2u);
  EXPECT_EQ(g_seen.position, 1);
  EXPECT_EQ(g_seen.unit_type, 3u);
  EXPECT_EQ(g_seen.port, 2);
  EXPECT_EQ(g_seen.predicate, 0);
  EXPECT_EQ(g_seen.address, 0x8001u);
  EXPECT_EQ(g_count_at_call, 6u);
  EXPECT_EQ(g_entry, reinterpret_cast<std::uint8_t*>(&section[1]) + 4);
}

TraceList* g_list_seen = nullptr;
SectionRecord* g_section_seen = nullptr;
std::int32_t ResolveContext(void* first, void*) {
  const auto* ctx = static_cast<const TessikorGroupContext*>(first);
  g_list_seen = static_cast<TraceList*>(tessikor_resolve_handle(ctx->list));
  g_section_seen = static_cast<SectionRecord*>(tessikor_resolve_handle(ctx->section));
  return 0;
}

TEST_F(Model, GroupContextHandlesResolveDuringTheWalk) {
  ASSERT_EQ(tessikor_set_callback_function_ptr(4, ResolveContext), kTessikorOk);
  auto section = Section({kTwoAdds});
  TraceList list{};
  ASSERT_EQ(tessik_generate_section_trace(section.data(), 3, 0, 0, &list), kTessikorOk);
  EXPECT_EQ(g_list_seen, &list);
  EXPECT_EQ(g_section_seen, section.data());
  EXPECT_EQ(tessikor_resolve_handle(kHandleTraceList), nullptr);  // only during the walk
}

TEST_F(Model, BadSectionsAreRefusedWithoutEffect) {
  auto section = Section({kTwoAdds});
  TraceList list{};
  ASSERT_EQ(tessik_generate_section_trace(section.data(), 3, 0, 0, &list), kTessikorOk);
  const std::uint32_t before = list.count;
  section[2].inst_id = 2011;
  EXPECT_EQ(tessik_generate_section_trace(section.data(), 3, 0, 0, &list), kTessikorBadInstId);
  EXPECT_EQ(list.count, before);
  EXPECT_EQ(section[0].static_row, kHandleStaticRow | 2u);  // untouched by the refused call
  EXPECT_EQ(tessik_generate_section_trace(section.data(), 3, 0, 0, nullptr), kTessikorBadArgument);
  EXPECT_EQ(tessik_generate_section_trace(nullptr, 3, 0, 0, &list), kTessikorBadArgument);
  EXPECT_EQ(tessik_generate_section_trace(nullptr, 0, 0, 0, &list), kTessikorOk);
  EXPECT_EQ(list.count, 0u);
}

TEST_F(Model, RecordThatCannotBeStoredFailsTheTrace) {
  const std::uint32_t capacity = tessikor::testing::TraceRecordCapacity();
  tessikor::testing::LimitTraceRecords(capacity);
  // Ten records per bundle: enough bundles to need more than the array holds.
  std::vector<std::string> bundles(capacity / 10 + 2, kMMI);
  auto section = Section(bundles);
  TraceList list{};
  EXPECT_EQ(tessik_generate_section_trace(section.data(), static_cast<std::uint32_t>(section.size()), 0, 0, &list),
            kTessikorOutOfMemory);
  EXPECT_EQ(list.count, capacity);
}

}  // namespace
}  // namespace tessikor_test
