// The read and write rules, pending writes, the timing tables as the reads
// see them, and the small lookups of resources and ports.
#include "fixture.h"

namespace tessikor_test {
namespace {

// One row is a write and then a read of the same register, both issued at clock 10. A writer unit
// of 0 means that no write takes place.
struct ReadCase {
  const char* what;
  std::uint32_t writer_unit, writer_port, latency, short_flag;  // the write, at clock 10
  std::uint32_t res_class, reader_unit, destination, extra;     // the read, at clock 10
  std::int64_t clock_after;
  int stall_callback;         // 8, 9, or 0 for none
  std::int64_t stall_seen;    // what it received
  std::uint32_t report_kind;  // callback 10's kind, 0 for no report
  std::uint32_t penalty;
};

// The first row in numbers: unit 3 has latency 1, so the value is ready at 11; reader 9 adds 2,
// giving clock 13 and a stall of 3. In the floating load row the value is ready at 16, and 3 less
// gives 13. The multimedia rows end the group instead: 10 + 1 + 11 = 22.
const ReadCase kReads[] = {
    {"extra latency 2 on a predicated read", 3, 2, 0, 0, 1, 9, 0, 0, 13, 8, 3, 1, 0},
    {"destination flag ignores extra latency", 3, 2, 0, 0, 1, 9, 1, 0, 11, 8, 1, 1, 0},
    {"predicates never add extra latency", 3, 2, 0, 0, 5, 9, 0, 0, 11, 8, 1, 1, 0},
    {"extra flag adds one", 3, 2, 0, 0, 1, 9, 0, 1, 14, 8, 4, 1, 0},
    {"extra flag not for an ALU result on a memory port", 3, 0, 0, 0, 1, 9, 0, 1, 13, 8, 3, 1, 0},
    {"given latency skips extra latency", 3, 2, 4, 0, 1, 9, 0, 0, 14, 8, 4, 1, 0},
    {"short write: latency 1, no extra", 3, 2, 0, 1, 1, 9, 0, 0, 11, 8, 1, 1, 0},
    {"load reading an ALU result from a memory port", 3, 0, 0, 0, 1, 38, 0, 0, 11, 8, 1, 1, 0},
    {"same from an integer port", 3, 2, 0, 0, 1, 38, 0, 0, 12, 8, 2, 1, 0},
    {"load-produced value stalls through callback 9", 38, 0, 0, 0, 1, 3, 0, 0, 12, 9, 2, 1, 0},
    {"floating load read as destination waits 3 less", 40, 0, 0, 0, 2, 26, 1, 0, 13, 9, 3, 1, 0},
    {"plain dependency waits the latency", 3, 2, 0, 0, 1, 3, 0, 0, 11, 8, 1, 1, 0},
    {"value already ready", 2, 2, 0, 0, 1, 3, 0, 0, 10, 0, 0, 0, 0},
    {"multimedia result ends the group and costs 11", 12, 2, 0, 0, 1, 3, 0, 0, 22, 0, 0, 1, 1},
    {"same read as destination reports kind 3", 12, 2, 0, 0, 1, 3, 1, 0, 22, 0, 0, 3, 1},
    {"never written: no stall", 0, 0, 0, 0, 1, 9, 0, 0, 10, 0, 0, 0, 0},
};

TEST_F(Model, ReadStallsOnTheWritersReadyCycle) {
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.what);
    // The rows share register 5, mostly in class 1, so each needs a model without earlier writes.
    // The last row, which expects no stall because nothing was written, depends on this.
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    Recorder rec;
    InstallRecorder(rec, {7, 8, 9, 10});
    tessikor_set_clock(10);
    if (c.writer_unit != 0) {
      // The writer's address 0x200 differs from the reader's 0x300, so the report check below can
      // tell the two apart.
      TraceRecord w = Operand(5, c.res_class, c.writer_unit, c.writer_port, 0x200);
      ASSERT_EQ(tessikor_write_physical_resource(&w, 5, c.writer_port, c.latency, c.short_flag), kTessikorOk);
    }
    TraceRecord r = Operand(5, c.res_class, c.reader_unit, 0, 0x300);
    ASSERT_EQ(tessik_tb_read_physical_resource(&r, 5, 0, c.destination, c.extra), kTessikorOk);
    EXPECT_EQ(static_cast<std::int64_t>(tessikor_get_clock()), c.clock_after);
    if (c.stall_callback != 0) {
      ASSERT_EQ(rec.stalls.size(), 1u);
      EXPECT_EQ(rec.stalls[0], c.stall_seen);
      // The stall callback must come first, ahead of the report.
      EXPECT_EQ(rec.slots.front(), c.stall_callback);
    } else {
      EXPECT_TRUE(rec.stalls.empty());
    }
    if (c.report_kind != 0) {
      ASSERT_EQ(rec.reports.size(), 1u);
      // The order of the report's words: writer address, reader address, kind, register, class,
      // penalty.
      const std::array<std::uint32_t, 6> want = {0x200, 0x300, c.report_kind, 5, c.res_class, c.penalty};
      EXPECT_EQ(rec.reports[0], want);
    } else {
      EXPECT_TRUE(rec.reports.empty());
    }
    // With a penalty the group is ended before the dependency is reported, so callback 7 leads.
    if (c.penalty) {
      EXPECT_EQ(rec.slots.front(), 7);
    }
  }
}

// The stall would be 3 here: ready at 11, plus 2 extra for reader 9, minus clock 10. The callback
// replaces it with 5, and the clock must follow the replaced value to 15, not 13.
TEST_F(Model, StallCallbackMayChangeTheStall) {
  Recorder rec;
  rec.stall_override = 5;
  InstallRecorder(rec, {8});
  tessikor_set_clock(10);
  TraceRecord w = Operand(5, 1, 3, 2);
  tessikor_write_physical_resource(&w, 5, 2, 0, 0);
  TraceRecord r = Operand(5, 1, 9);
  tessik_tb_read_physical_resource(&r, 5, 0, 0, 0);
  EXPECT_EQ(tessikor_get_clock(), 15u);
}

// Results of one register must become ready in order. The second write would finish at 11, before
// the first at 20, so the clock is moved to 20 and a report of kind 3 with no penalty is made.
TEST_F(Model, WriteBehindAnEarlierWriteMovesTheClock) {
  Recorder rec;
  InstallRecorder(rec, {10});
  tessikor_set_clock(10);
  TraceRecord first = Operand(7, 1, 3, 0, 0x10);
  ASSERT_EQ(tessikor_write_physical_resource(&first, 7, 0, 10, 0), kTessikorOk);  // ready 20
  TraceRecord second = Operand(7, 1, 3, 0, 0x20);
  ASSERT_EQ(tessikor_write_physical_resource(&second, 7, 0, 1, 0), kTessikorOk);  // would be 11
  EXPECT_EQ(tessikor_get_clock(), 20u);
  ASSERT_EQ(rec.reports.size(), 1u);
  const std::array<std::uint32_t, 6> want = {0x10, 0x20, 3, 7, 1, 0};
  EXPECT_EQ(rec.reports[0], want);
  // The entry is now ready one cycle later than before: 21.
  TraceRecord r = Operand(7, 1, 2);
  tessik_tb_read_physical_resource(&r, 7, 0, 0, 0);
  EXPECT_EQ(tessikor_get_clock(), 21u);
}

// The latency a write uses: explicit, else 1 for unit types 43/44 or the short
// flag, else the unit latency table. Seen as the stall of an immediate reader
// of unit type 2, which no extra-latency row touches.
TEST_F(Model, WriteLatencyByUnitType) {
  const struct {
    std::uint32_t unit;
    std::int64_t latency;
  } cases[] = {
      {0, 0},  {1, 0},  {2, 0},  {3, 1},  {7, 1},  {14, 1}, {16, 2}, {19, 5}, {20, 5}, {21, 6},
      {22, 2}, {25, 2}, {26, 5}, {27, 2}, {29, 7}, {31, 7}, {34, 5}, {35, 1}, {37, 0}, {38, 2},
      {39, 0}, {40, 6}, {41, 0}, {42, 6}, {43, 1}, {44, 1}, {45, 0}, {46, 1}, {47, 1},
  };
  // The latency argument is 0, so the unit type decides, and the distance from clock 100 is the
  // latency itself: a write by unit 29 is read at 107.
  for (const auto& c : cases) {
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    tessikor_set_clock(100);
    TraceRecord w = Operand(3, 1, c.unit, 2);
    tessikor_write_physical_resource(&w, 3, 2, 0, 0);
    TraceRecord r = Operand(3, 1, 2);
    tessik_tb_read_physical_resource(&r, 3, 0, 0, 0);
    EXPECT_EQ(static_cast<std::int64_t>(tessikor_get_clock()) - 100, c.latency) << "unit " << c.unit;
  }
}

// Extra latency between producer and consumer unit types, at the boundaries
// of the rows. A reader of unit type 2 (which no row touches) first waits out
// the writer's own latency; a reader of the type under test then comes exactly
// when the value is ready and stalls by the extra cycles alone.
TEST_F(Model, ExtraLatencyBetweenUnitTypes) {
  // Pairs on both sides of a range edge catch an off-by-one in the table: writer 6 costs reader 34
  // one cycle and reader 35 none. Writer 26 with readers 31, 32 and 33 checks a gap inside a
  // range.
  const struct {
    std::uint32_t writer, reader;
    std::int64_t extra;
  } cases[] = {
      {3, 9, 2},   {4, 13, 2},  {5, 14, 0},  {7, 10, 2},  {14, 11, 2}, {3, 21, 1},  {3, 38, 1},  {3, 42, 1},
      {3, 43, 0},  {6, 3, 1},   {6, 34, 1},  {6, 35, 0},  {6, 44, 1},  {6, 45, 0},  {6, 47, 1},  {8, 36, 1},
      {8, 2, 0},   {16, 9, 1},  {20, 13, 1}, {22, 12, 1}, {25, 10, 1}, {25, 14, 0}, {18, 9, 2},  {21, 22, 3},
      {21, 26, 3}, {21, 34, 3}, {21, 35, 0}, {21, 37, 3}, {40, 41, 3}, {40, 38, 0}, {42, 43, 3}, {42, 44, 3},
      {26, 22, 3}, {26, 31, 2}, {26, 32, 0}, {26, 33, 2}, {28, 29, 2}, {28, 30, 0}, {28, 27, 2}, {32, 34, 2},
      {29, 22, 1}, {30, 43, 1}, {31, 44, 1}, {31, 26, 0}, {33, 28, 2}, {33, 31, 0}, {33, 44, 3}, {34, 33, 2},
      {34, 31, 0}, {38, 9, 1},  {38, 21, 1}, {38, 40, 1}, {38, 43, 0}, {2, 9, 0},   {45, 9, 0},  {47, 9, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    Recorder rec;
    InstallRecorder(rec, {8, 9});
    tessikor_set_clock(100);
    TraceRecord w = Operand(3, 1, c.writer, 2);  // port 2: not the memory-port exception
    tessikor_write_physical_resource(&w, 3, 2, 0, 0);
    TraceRecord r = Operand(3, 1, 2);
    tessik_tb_read_physical_resource(&r, 3, 0, 0, 0);  // reader 2 waits the bare latency
    // The clock now stands on the ready cycle, so the second read's advance leaves out the
    // writer's latency. For writer 21 and reader 22 the first read moves 100 to 106 and the second
    // moves 106 to 109.
    const std::uint64_t ready = tessikor_get_clock();
    r.unit_type = c.reader;
    rec.stalls.clear();
    tessik_tb_read_physical_resource(&r, 3, 0, 0, 0);
    EXPECT_EQ(static_cast<std::int64_t>(tessikor_get_clock() - ready), c.extra)
        << "writer " << c.writer << " reader " << c.reader;
  }
}

// A multimedia result read too early costs a fixed 11 cycles after the group end, not the
// remaining wait. The recorded slots must therefore hold 7 and 10 but neither of the stall
// callbacks 8 and 9.
TEST_F(Model, MultimediaWritersEndTheGroupInsteadOfStalling) {
  for (std::uint32_t writer : {9u, 10u, 11u, 12u, 13u}) {
    ASSERT_EQ(tessikor_reopen(), kTessikorOk);
    Recorder rec;
    InstallRecorder(rec, {7, 8, 9, 10});
    tessikor_set_clock(100);
    // A delay set beforehand shows that the forced group end applies it: 100 + 1 for the group, +
    // 2 for the delay, + 11 for the penalty gives 114.
    tessikor_set_next_ig_delay(2);
    TraceRecord w = Operand(3, 1, writer, 2);
    tessikor_write_physical_resource(&w, 3, 2, 0, 0);  // ready 102
    TraceRecord r = Operand(3, 1, 3);                  // extra 2: reads as if at 98
    tessik_tb_read_physical_resource(&r, 3, 0, 0, 0);
    EXPECT_EQ(tessikor_get_clock(), 100u + 1 + 2 + 11) << writer;
    EXPECT_EQ(rec.slots, (std::vector<int>{7, 10})) << writer;
  }
}

// Saved writes stay invisible to reads until the group ends, and then count from the clock the
// group had, not from the advanced one. Units 3 and 26 have latencies 1 and 5, hence ready cycles
// 11 and 15.
TEST_F(Model, PendingWritesApplyTogetherAtTheEndOfTheGroup) {
  tessikor_set_clock(10);
  TraceRecord a = Operand(1, 1, 3, 2, 0x10);
  TraceRecord b = Operand(2, 1, 26, 4, 0x20);
  ASSERT_EQ(save_resource_write(&a, 2, 0, 0), kTessikorOk);
  ASSERT_EQ(save_resource_write(&b, 4, 0, 0), kTessikorOk);
  // Not written yet: reading them now does not stall.
  TraceRecord r1 = Operand(1, 1, 2), r2 = Operand(2, 1, 2);
  tessikor_tb_handle_record(&r1);
  EXPECT_EQ(tessikor_get_clock(), 10u);
  tessikor_set_next_ig_delay(3);
  ASSERT_EQ(tessikor_end_of_issue_group(0, 0, 0), kTessikorOk);
  EXPECT_EQ(tessikor_get_clock(), 14u);  // 10 + 1 + delay
  ASSERT_EQ(tessikor_end_of_issue_group(0, 0, 0), kTessikorOk);
  EXPECT_EQ(tessikor_get_clock(), 15u);  // nothing pending, delay used up
  // Both were written at clock 10: ready 11 and 15.
  tessikor_tb_handle_record(&r2);
  EXPECT_EQ(tessikor_get_clock(), 15u);
  // Winding the clock back exposes the ready cycle: from 12 the read has to wait 3. The read at 15
  // alone would also pass if the value had been ready earlier.
  tessikor_set_clock(12);
  tessikor_tb_handle_record(&r2);
  EXPECT_EQ(tessikor_get_clock(), 15u);
}

TEST_F(Model, PendingWriteThatCannotBeStoredIsAnError) {
  // The limit makes the 101st write fail without using up real memory. TearDown lifts it again for
  // the tests that follow.
  tessikor::testing::LimitPendingWrites(100);
  TraceRecord a = Operand(1, 1, 3);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(save_resource_write(&a, 0, 0, 0), kTessikorOk);
  EXPECT_EQ(save_resource_write(&a, 0, 0, 0), kTessikorOutOfMemory);
  // The list is still full here, so this also shows that a null operand is rejected before room is
  // looked for.
  EXPECT_EQ(save_resource_write(nullptr, 0, 0, 0), kTessikorBadArgument);
  // Ending the group applies and empties the list, after which a write can be stored again.
  EXPECT_EQ(tessikor_end_of_issue_group(0, 0, 0), kTessikorOk);
  EXPECT_EQ(save_resource_write(&a, 0, 0, 0), kTessikorOk);
}

TEST_F(Model, OperandsOutsideTheRegisterFilesAreRefused) {
  const struct {
    // The physical numbers are the first ones outside their class: 8 for class 4, 1 for the
    // single-register classes 14 and 21, 128 for class 1. Classes 0 and 22 have no registers at
    // all.
    std::uint32_t reg, res_class, physical;
  } cases[] = {{0, 0, 0}, {0, 22, 0}, {4, 4, 8}, {0, 14, 1}, {0, 21, 1}, {200, 1, 128}};
  for (const auto& c : cases) {
    TraceRecord o = Operand(c.reg, c.res_class, 3);
    EXPECT_EQ(tessik_tb_read_physical_resource(&o, c.physical, 0, 0, 0), kTessikorBadArgument);
    EXPECT_EQ(tessikor_write_physical_resource(&o, c.physical, 0, 0, 0), kTessikorBadArgument);
  }
  TraceRecord o = Operand(8, 4, 3);  // branch registers: 8 of them, logical 8 is outside
  // This call has no physical number to check, so the logical number in the record must be refused
  // instead.
  EXPECT_EQ(tessikor_resource_write(&o, 0, 0, 0, 0), kTessikorBadArgument);
  EXPECT_EQ(tessik_tb_read_physical_resource(nullptr, 0, 0, 0, 0), kTessikorBadArgument);
  // A processor above the capacity has no arrays: it cannot be made current.
  EXPECT_EQ(tessikor_set_cpu(4), kTessikorBadArgument);
}

// Neighbouring ids on either side of a range edge pin the edge down: 92 is unit 6 and 93 is unit
// 9. Ranges one id wide, such as 1977, are covered as well.
TEST_F(Model, StaticTableUnitTypesAtRangeBoundaries) {
  const struct {
    std::uint32_t id, unit;
  } cases[] = {
      {0, 1},     {1, 1},     {2, 3},     {5, 3},     {6, 4},     {10, 4},    {11, 3},    {12, 4},    {20, 3},
      {21, 6},    {92, 6},    {93, 9},    {166, 13},  {167, 5},   {189, 8},   {190, 45},  {191, 2},   {192, 3},
      {193, 24},  {384, 24},  {385, 25},  {386, 15},  {388, 23},  {389, 16},  {390, 17},  {391, 17},  {392, 18},
      {393, 4},   {402, 4},   {403, 38},  {477, 38},  {478, 39},  {736, 43},  {771, 43},  {772, 40},  {997, 44},
      {1016, 44}, {1017, 42}, {1220, 38}, {1221, 21}, {1225, 22}, {1243, 46}, {1251, 18}, {1252, 19}, {1253, 20},
      {1259, 45}, {1260, 2},  {1290, 20}, {1291, 37}, {1301, 35}, {1476, 35}, {1477, 36}, {1732, 36}, {1733, 47},
      {1737, 1},  {1741, 45}, {1742, 2},  {1743, 28}, {1794, 26}, {1795, 27}, {1828, 27}, {1960, 32}, {1973, 45},
      {1974, 2},  {1975, 45}, {1976, 2},  {1977, 7},  {1978, 35}, {2009, 35}, {2010, 37},
  };
  for (const auto& c : cases) {
    const auto* row = static_cast<const TessikorStaticRow*>(tessikor_resolve_handle(kHandleStaticRow | c.id));
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->inst_id, c.id);
    EXPECT_EQ(row->unit_type, c.unit) << "id " << c.id;
  }
  // There are 2011 ids counted from 0, so 2011 is the first without a row.
  EXPECT_EQ(tessikor_resolve_handle(kHandleStaticRow | 2011), nullptr);
}

TEST_F(Model, StaticInformationFromTheDecoder) {
  EXPECT_EQ(is_false_pred_exec(9), 0x80000u);   // cmp.eq.unc
  EXPECT_EQ(is_false_pred_exec(10), 0x80000u);  // cmp.lt.unc
  EXPECT_EQ(is_false_pred_exec(6), 0u);
  EXPECT_EQ(is_false_pred_exec(1000), 0u);  // the decoder has no row for it
  EXPECT_EQ(is_false_pred_exec(2011), 0u);
  // An id can be valid and still have no decoder information. Section tracing relies on getting
  // null for it and then skips the implicit operands.
  EXPECT_EQ(tessikor_resolve_handle(kHandleStaticInfo | 1000), nullptr);
  const auto* info = static_cast<const KqStaticInfo*>(tessikor_resolve_handle(kHandleStaticInfo | 1302));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->id, 1302u);
  // A null function is accepted for the last valid id; one further is refused by the id check.
  EXPECT_EQ(tessikor_set_static_function_for_inst_id(2010, nullptr), kTessikorOk);
  EXPECT_EQ(tessikor_set_static_function_for_inst_id(2011, nullptr), kTessikorBadInstId);
}

TEST_F(Model, DecoderRegisterClassMap) {
  // The lookup table has 23 entries, so class 23 is the first past its end and must answer 0. The
  // huge value below checks that the range test holds at the top of the unsigned range.
  const std::uint32_t expected[24] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 5, 6, 3, 3, 5, 5, 16, 16, 20, 0, 0};
  for (std::uint32_t c = 0; c < 24; ++c) EXPECT_EQ(tessikor_map_decoder_reg_2_tessik_resource(c), expected[c]) << c;
  EXPECT_EQ(tessikor_map_decoder_reg_2_tessik_resource(0xFFFFFFFF), 0u);
}

TEST_F(Model, PortAndUnitNames) {
  const char* ports[] = {"port0 (M0)", "port1 (M1)", "port2 (I0)", "port3 (I1)", "port4 (F0)",
                         "port5 (F1)", "port6 (B0)", "port7 (B1)", "port8 (B2)"};
  EXPECT_EQ(tessikor_number_of_ports(), 9u);
  for (std::uint32_t p = 0; p < 9; ++p) EXPECT_STREQ(tessikor_get_port_name(p), ports[p]);
  EXPECT_STREQ(tessikor_get_port_name(9), "");

  // Codes 31 and 47 lie just outside the named range 32 to 46. A code without a name gives status
  // 15.
  const struct {
    std::int32_t code;
    const char* name;
    std::int32_t status;
  } units[] = {{32, "port0 (M0)", 0}, {40, "port8 (B2)", 0}, {41, "bundle", 0}, {42, "s bit ", 0},
               {43, "L0miss", 0},     {44, "L1miss", 0},     {45, "L2miss", 0}, {46, "invala", 0},
               {31, nullptr, 15},     {47, nullptr, 15},     {-1, nullptr, 15}, {0, nullptr, 15}};
  for (const auto& u : units) {
    char buf[16];
    // Filled with a non-zero byte so that the string comparison succeeds only if the call itself
    // wrote the terminator.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(tessik_get_unit_name(u.code, buf, sizeof buf), u.status) << u.code;
    if (u.name) {
      EXPECT_STREQ(buf, u.name);
    }
  }
  char small[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(tessik_get_unit_name(41, small, 3), kTessikorOk);
  EXPECT_EQ(std::string(small, 4), "bunx");  // filled, no terminator, nothing past the length
  EXPECT_EQ(tessik_get_unit_name(41, nullptr, 3), kTessikorBadArgument);
}

// With callback 6 answering 1 the call reports success but leaves the buffer alone, so the
// caller's own text must survive.
TEST_F(Model, UnitNameCallbackMayAnswerInstead) {
  Recorder rec;
  InstallRecorder(rec, {6});
  rec.mode_answer = 1;
  char buf[8] = "keep";
  EXPECT_EQ(tessik_get_unit_name(41, buf, sizeof buf), kTessikorOk);
  EXPECT_STREQ(buf, "keep");
}

}  // namespace
}  // namespace tessikor_test
