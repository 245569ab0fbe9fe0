// Trace records: appending, the handlers under the predicate vector, replay
// of lists and single records, and what happens when the array moves.
#include "fixture.h"

namespace tessikor_test {
namespace {

std::uint32_t Add(TraceList& list, const TraceRecord& r) {
  std::uint32_t index = 0xFFFFFFFF;
  EXPECT_EQ(tessikor_add_trace_record(&list, r, &index), kTessikorOk);
  return index;
}

TraceRecord EndRecord() {
  TraceRecord r{};
  r.handler = kHandlerEndOfIssueGroup;
  return r;
}

TEST_F(Model, EmptyListsReplayToNothing) {
  TraceList list{};
  tessikor_set_clock(5);
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);
  TraceList other{};
  Add(other, EndRecord());
  ASSERT_EQ(tessikor_tb_update_state(&other), kTessikorOk);
  EXPECT_EQ(tessikor_get_current_record(), 0u);
  EXPECT_EQ(tessikor_update_state_on_single_record(&list, 7), kTessikorOk);  // empty: untouched
  EXPECT_EQ(tessikor_get_current_record(), 0u);
  EXPECT_EQ(tessikor_get_clock(), 6u);
}

// Each handler under a true and a false qualifying predicate: whether the
// register is read (a stall to cycle 30) or written (ready after the group).
struct HandlerCase {
  std::uint32_t handler;
  std::uint8_t predicate;  // p7 is false below, p6 true
  std::uint8_t predicate_read;
  std::int64_t clock_after_read;  // clock after handling, from 10 with r4 ready at 30
};

TEST_F(Model, HandlersFollowThePredicateVector) {
  const HandlerCase cases[] = {
      {kHandlerPredicatedRead, 0, 0, 30},      {kHandlerPredicatedRead, 6, 0, 30},
      {kHandlerPredicatedRead, 7, 0, 10},      {kHandlerPredicatedReadExtra, 7, 0, 10},
      {kHandlerPredicatedReadExtra, 6, 0, 30}, {kHandlerPredicateRead, 7, 1, 30},
      {kHandlerEndOfIssueGroup, 7, 0, 11},     {kHandlerWrite, 7, 0, 10},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    tessikor_change_predicate_value(7, 0);
    tessikor_set_clock(10);
    TraceRecord w = Operand(4, 1, 3, 2);
    tessikor_write_physical_resource(&w, 4, 2, 20, 0);
    TraceRecord r = Operand(4, 1, 2, 0, 0x100, c.handler, c.predicate);
    r.predicate_read = c.predicate_read;
    ASSERT_EQ(tessikor_tb_handle_record(&r), kTessikorOk);
    EXPECT_EQ(static_cast<std::int64_t>(tessikor_get_clock()), c.clock_after_read)
        << "handler " << c.handler << " p" << int(c.predicate);
  }
}

TEST_F(Model, WriteHandlersQueueOnlyUnderATruePredicate) {
  const struct {
    std::uint32_t handler;
    std::uint8_t predicate;
    std::int64_t ready_after_group;
  } cases[] = {
      {kHandlerWrite, 6, 2},       // unit 38: two cycles
      {kHandlerShortWrite, 6, 1},  // short: one cycle
      {kHandlerWrite, 7, 0},       // p7 false: no write
      {kHandlerShortWrite, 7, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    tessikor_change_predicate_value(7, 0);
    tessikor_set_clock(10);
    TraceRecord w = Operand(9, 1, 38, 0, 0x100, c.handler, c.predicate);
    ASSERT_EQ(tessikor_tb_handle_record(&w), kTessikorOk);
    ASSERT_EQ(tessikor_end_of_issue_group(0, 0, 0), kTessikorOk);  // applied at 10, clock 11
    tessikor_set_clock(10);
    TraceRecord r = Operand(9, 1, 2);
    tessikor_tb_handle_record(&r);
    EXPECT_EQ(static_cast<std::int64_t>(tessikor_get_clock()) - 10, c.ready_after_group)
        << c.handler << " p" << int(c.predicate);
  }
}

TEST_F(Model, ReplayWalksEveryRecordAndLeavesTheLastIndex) {
  TraceList list{};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Add(list, EndRecord()), static_cast<std::uint32_t>(i));
  tessikor_set_clock(0);
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);
  EXPECT_EQ(tessikor_get_current_record(), 4u);
  EXPECT_EQ(tessikor_get_clock(), 5u);
  ASSERT_EQ(tessikor_update_state_on_single_record(&list, 2), kTessikorOk);
  EXPECT_EQ(tessikor_get_current_record(), 2u);
  EXPECT_EQ(tessikor_get_clock(), 6u);
}

TEST_F(Model, GrowingTheArrayKeepsEarlierRecords) {
  TraceList list{};
  for (std::uint32_t i = 0; i < 512; ++i) Add(list, Operand(i & 0x7F, 1, 3, 0, 1000 + i));
  const TraceRecord* before = list.records;
  EXPECT_EQ(Add(list, Operand(1, 1, 3, 0, 9999)), 512u);
  EXPECT_EQ(list.count, 513u);
  for (std::uint32_t i = 0; i < 512; ++i) ASSERT_EQ(list.records[i].address, 1000 + i);
  EXPECT_EQ(list.records[512].address, 9999u);
  (void)before;  // may or may not have moved; the contents are what counts
}

TEST_F(Model, ArrayThatCannotGrowAnswersOutOfMemoryAndKeepsTheList) {
  TraceList list{};
  Add(list, EndRecord());
  const std::uint32_t capacity = tessikor::testing::TraceRecordCapacity();
  while (list.count < capacity) Add(list, EndRecord());
  tessikor::testing::LimitTraceRecords(capacity);
  const TraceList before = list;
  std::uint32_t index = 77;
  EXPECT_EQ(tessikor_add_trace_record(&list, EndRecord(), &index), kTessikorOutOfMemory);
  EXPECT_EQ(list.count, before.count);
  EXPECT_EQ(list.records, before.records);
  EXPECT_EQ(index, 77u);
}

// A stall callback that appends enough records to move the array while a
// write of the same list is still pending: the write must still land.
TraceList* g_other = nullptr;
std::int32_t AppendMany(void*, void*) {
  for (int i = 0; i < 1200; ++i) tessikor_add_trace_record(g_other, EndRecord(), nullptr);
  return 0;
}

TEST_F(Model, PendingWritesSurviveTheArrayMovingDuringReplay) {
  TraceList list{};
  TraceList other{};
  g_other = &other;
  // Make r20 busy until cycle 50 so that the replay's read stalls.
  tessikor_set_clock(10);
  TraceRecord busy = Operand(20, 1, 3, 2);
  tessikor_write_physical_resource(&busy, 20, 2, 40, 0);
  Add(list, Operand(8, 1, 38, 0, 0x500, kHandlerWrite));  // ld: queued until the group ends
  Add(list, Operand(20, 1, 2, 0, 0x510, kHandlerPredicatedRead));
  Add(list, EndRecord());
  other.count = list.count;  // the other list goes on after this one
  ASSERT_EQ(tessikor_set_callback_function_ptr(8, AppendMany), kTessikorOk);
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);
  EXPECT_GT(other.count, 1000u);
  // The load's write landed at cycle 50 (after the stall) with latency 2.
  EXPECT_EQ(tessikor_get_clock(), 51u);
  tessikor_set_clock(50);
  tessikor_set_callback_function_ptr(8, nullptr);
  TraceRecord r = Operand(8, 1, 2);
  tessikor_tb_handle_record(&r);
  EXPECT_EQ(tessikor_get_clock(), 52u);
}

TEST_F(Model, LostWriteFailsTheReplay) {
  tessikor::testing::LimitPendingWrites(100);
  TraceList list{};
  for (int i = 0; i < 101; ++i) Add(list, Operand(8, 1, 3, 0, 0x500, kHandlerWrite));
  EXPECT_EQ(tessikor_tb_update_state(&list), kTessikorOutOfMemory);
  EXPECT_EQ(tessikor_get_current_record(), 100u);
}

TEST_F(Model, BadRecordsAndListsAreRefused) {
  TraceList list{};
  Add(list, EndRecord());
  TraceRecord bad_predicate = Operand(1, 1, 3, 0, 0, kHandlerPredicatedRead, 64);
  TraceRecord bad_handler = Operand(1, 1, 3, 0, 0, 99);
  TraceRecord no_handler = Operand(1, 1, 3, 0, 0, kHandlerNone);
  EXPECT_EQ(tessikor_tb_handle_record(&bad_predicate), kTessikorBadArgument);
  EXPECT_EQ(tessikor_tb_handle_record(&bad_handler), kTessikorBadArgument);
  EXPECT_EQ(tessikor_tb_handle_record(&no_handler), kTessikorBadArgument);
  EXPECT_EQ(tessikor_tb_handle_record(nullptr), kTessikorBadArgument);
  EXPECT_EQ(tessikor_tb_update_state(nullptr), kTessikorBadArgument);
  EXPECT_EQ(tessikor_add_trace_record(nullptr, EndRecord(), nullptr), kTessikorBadArgument);
  EXPECT_EQ(tessikor_update_state_on_single_record(nullptr, 0), kTessikorBadArgument);
  EXPECT_EQ(tessikor_update_state_on_single_record(&list, 1), kTessikorBadArgument);
  TraceList past = list;
  past.count = 100000;  // more records than were ever written
  EXPECT_EQ(tessikor_tb_update_state(&past), kTessikorBadArgument);
  EXPECT_EQ(tessikor_add_trace_record(&past, EndRecord(), nullptr), kTessikorBadArgument);
}

}  // namespace
}  // namespace tessikor_test
