// The join types on small hand-made inputs, the output layout, and the inputs
// that must be refused or handled without touching memory outside the row.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"

namespace lattisk {
namespace {

using namespace lattisk::testing;
using I = std::int32_t;
using Rows = std::vector<std::vector<Out>>;
// Checks the join engine on inputs small enough to work out by hand. Most tests build JoinSettings
// with Type, fill a list of tables, call RunJoin and compare the decoded view with literal rows;
// the layout tests also look at column offsets, widths and raw text pointers. The refusal and
// reading tests expect a particular error code instead of rows. Tables are written in ascending
// key order, as the merging joins need, and the sources move into the join, so a test has to
// configure a source before handing it over.
constexpr std::monostate kNull{};

// The value column can be named, so that a test with two such tables can tell their output columns
// apart by name.
std::unique_ptr<MemoryRowSource> KeyValue(std::vector<std::pair<I, I>> rows, const char* value = "v") {
  std::vector<std::vector<MemoryValue>> r;
  for (auto [k, v] : rows) r.push_back({k, v});
  return Table({Col("k", DBTYPE_I4), Col(value, DBTYPE_I4)}, std::move(r));
}

JoinSettings Type(JoinType t) {
  JoinSettings s;
  s.type = std::uint32_t(t);
  return s;
}

// The worked examples of the merge joins: T0 keys 1, 2, 2, 4 and T1 keys 2, 3, 4.
TEST(MergeJoins, WorkedExamples) {
  // The second T0 row with key 2 shows the difference between the types. Inner repeats T1's 200
  // for it, while outer and left pair duplicates by position and give it 0, because T1 has just
  // one row with that key.
  struct {
    const char* name;
    JoinSettings settings;
    Rows expected;  // k, T0 value, T1 value
  } cases[] = {
      {"inner", Type(JoinType::Inner), {{2, 20, 200}, {2, 21, 200}, {4, 40, 400}}},
      {"outer", Type(JoinType::Outer), {{1, 10, 0}, {2, 20, 200}, {2, 21, 0}, {3, 0, 300}, {4, 40, 400}}},
      {"outer on keys",
       [] {
         // Rows sharing a key within one table are now added up, so 20 and 21 become the single
         // value 41 for key 2.
         auto s = Type(JoinType::Outer);
         s.merge_on_keys = true;
         return s;
       }(),
       {{1, 10, 0}, {2, 41, 200}, {3, 0, 300}, {4, 40, 400}}},
      {"left", Type(JoinType::Left), {{1, 10, 0}, {2, 20, 200}, {2, 21, 0}, {4, 40, 400}}},
      // T1's key 3 falls between T0's 2 and 4: added into the 4 row.
      {"left aggregate", Type(JoinType::LeftAggregate), {{1, 10, 0}, {2, 20, 200}, {2, 21, 0}, {4, 40, 700}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Join j(c.settings, {});
    std::vector<TableInput> in;
    in.push_back({KeyValue({{1, 10}, {2, 20}, {2, 21}, {4, 40}}, "a")});
    in.push_back({KeyValue({{2, 200}, {3, 300}, {4, 400}}, "b")});
    ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
    // The key appears once, taken from T0; the later table adds its value column alone.
    EXPECT_EQ(Names(j), (std::vector<std::string>{"k", "a", "b"}));
    EXPECT_EQ(ViewRows(j), c.expected);
  }
}

TEST(MergeJoins, LeftMismatchFlagIgnoresRowsBeforeTheFirstKey) {
  // T0 has keys 1, 2 and 4. In the last case key 9 lies beyond T0's last key, so it is never
  // passed over on the way to another T0 row and leaves the flag clear.
  struct {
    std::vector<std::pair<I, I>> right;
    bool mismatch;
  } cases[] = {
      {{{0, 1}, {2, 2}}, false},  // key 0 precedes T0's first row
      {{{2, 2}, {3, 3}}, true},   // key 3 is skipped after a row was emitted
      {{{2, 2}, {9, 9}}, false},
  };
  for (const auto& c : cases) {
    for (JoinType t : {JoinType::Left, JoinType::LeftAggregate}) {
      Join j(Type(t), {});
      std::vector<TableInput> in;
      in.push_back({KeyValue({{1, 10}, {2, 20}, {4, 40}})});
      in.push_back({KeyValue(c.right)});
      ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
      EXPECT_EQ(j.Mismatch(), c.mismatch);
    }
  }
}

TEST(RangeJoins, Distribute) {
  auto s = Type(JoinType::Distribute);
  s.distribute_column = 1;
  // In the first case key 12 lies in the range from 10 with length 5 and key 40 in the range from
  // 30 with length 20. Key 5 precedes both ranges and keeps its row with zeros, since T0 rows
  // survive without a match.
  struct {
    std::vector<std::pair<I, I>> ranges;
    Rows expected;  // T0 key, T0 value, T1 start, T1 length
  } cases[] = {
      {{{10, 5}, {30, 20}}, {{5, 1, 0, 0}, {12, 2, 10, 5}, {40, 3, 30, 20}}},
      // T1 runs out: the rest of T0 comes alone.
      {{{1, 2}}, {{5, 1, 0, 0}, {12, 2, 0, 0}, {40, 3, 0, 0}}},
      {{}, {{5, 1, 0, 0}, {12, 2, 0, 0}, {40, 3, 0, 0}}},
  };
  for (auto& c : cases) {
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({KeyValue({{5, 1}, {12, 2}, {40, 3}})});
    std::vector<std::vector<MemoryValue>> r;
    for (auto [k, len] : c.ranges) r.push_back({k, len});
    in.push_back({Table({Col("start", DBTYPE_I4), Col("len", DBTYPE_I4)}, r)});
    ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
    // Table 1's key column is not output: start comes from no slot.
    ASSERT_EQ(Names(j), (std::vector<std::string>{"k", "v", "len"}));
    Rows expected;
    // Drops e[2], the range start, which the table above lists for the reader but the output does
    // not contain.
    for (auto& e : c.expected) expected.push_back({e[0], e[1], e[3]});
    EXPECT_EQ(ViewRows(j), expected);
  }
}

// The map column is ordinary output until map_key_column names it; then ranges with the same value
// share one row.
std::unique_ptr<MemoryRowSource> Ranges(std::vector<std::tuple<I, I, I>> rows) {
  std::vector<std::vector<MemoryValue>> r;
  for (auto [k, len, map] : rows) r.push_back({k, len, map});
  return Table({Col("start", DBTYPE_I4), Col("len", DBTYPE_I4), Col("map", DBTYPE_I4)}, r);
}

TEST(RangeJoins, RbaGathersRowsIntoRanges) {
  auto s = Type(JoinType::RBA);
  s.range_column = 1;
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back({Ranges({{100, 50, 1}, {200, 0, 2}, {300, 10, 1}})});
  in.push_back({KeyValue({{90, 1}, {120, 2}, {130, 4}, {250, 8}, {260, 16}, {305, 32}, {400, 64}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // Keys 120 and 130 lie in the first range and give 2 + 4 = 6. A length of 0 leaves the range
  // open up to the next start, so 250 and 260 go to 200 and give 24. Keys 90 and 400 lie in no
  // range and are dropped.
  EXPECT_EQ(ViewRows(j), (Rows{{100, 50, 1, 6}, {200, 0, 2, 24}, {300, 10, 1, 32}}));
}

TEST(RangeJoins, RbaWithMapKeyAddsRangesOfOneValue) {
  auto s = Type(JoinType::RBA);
  s.range_column = 1;
  s.map_key_column = 2;
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back({Ranges({{100, 50, 1}, {200, 0, 2}, {300, 10, 1}})});
  in.push_back({KeyValue({{120, 2}, {130, 4}, {250, 8}, {260, 16}, {305, 32}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // Ranges 100 and 300 both have map value 1, so 6 and 32 add up to 38. The row keeps the start
  // and length of the range that came first, and the later one gets no row of its own.
  EXPECT_EQ(ViewRows(j), (Rows{{100, 50, 1, 38}, {200, 0, 2, 24}}));
}

TEST(RangeJoins, UnsignedRangesAcrossTheSignBoundary) {
  auto s = Type(JoinType::RBA);
  s.range_column = 1;
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back(
      {Table({Col("start", DBTYPE_UI4), Col("len", DBTYPE_UI4)}, {{0x00401000u, 0x1000u}, {0xBFC00000u, 0x100u}})});
  in.push_back(
      {Table({Col("addr", DBTYPE_UI4), Col("n", DBTYPE_I4)}, {{0x00401010u, 1}, {0x7FFFFFFFu, 2}, {0xBFC00010u, 4}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // Read as signed, 0xBFC00000 would be negative and come before 0x00401000, breaking the
  // ascending order. The first range ends at 0x00402000, so 0x7FFFFFFF falls between the two and
  // its value 2 appears nowhere.
  EXPECT_EQ(ViewRows(j), (Rows{{0x00401000, 0x1000, 1}, {std::int64_t(0xBFC00000u), 0x100, 4}}));
}

TEST(ProcessorJoin, OneRowPerKeyWithAColumnPerProcessor) {
  auto s = Type(JoinType::CPU);
  s.processor_column = 1;
  s.processor_names = {"cpu0", "cpu1"};
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back(
      {Table({Col("k", DBTYPE_I4), Col("cpu", DBTYPE_I4), Col("Clockticks", DBTYPE_R8, 8, kFlagEvent | kFlagSum)},
             {{7, 0, 3.0}, {7, 1, 5.0}, {8, 0, 1.0}}, true)});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  EXPECT_EQ(Names(j), (std::vector<std::string>{"k", "Clockticks", "cpu0", "cpu1"}));
  // For key 7 the event column holds the total 3 + 5 = 8, followed by the share of each processor.
  // Key 8 has no row for cpu1, which reads 0. The processor number itself is not an output column.
  EXPECT_EQ(ViewRows(j), (Rows{{7, 8.0, 3.0, 5.0}, {8, 1.0, 1.0, 0.0}}));
}

TEST(ProcessorJoin, ProcessorWithoutAColumnIsAnError) {
  // Two names make 0 and 1 the valid numbers, so 2 is the first past the end and -1 the first
  // below the range.
  for (I cpu : {2, -1}) {
    auto s = Type(JoinType::CPU);
    s.processor_column = 1;
    s.processor_names = {"cpu0", "cpu1"};
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("k", DBTYPE_I4), Col("cpu", DBTYPE_I4), Col("e", DBTYPE_R8, 8, kFlagEvent)},
                        {{7, 0, 3.0}, {7, cpu, 5.0}}, true)});
    EXPECT_EQ(RunJoin(j, std::move(in)), E_INVALIDARG) << cpu;
  }
}

TEST(Emission, AllZeroRuleAndMergeByColumn) {
  {
    // Without event columns every row counts as all-zero.
    auto s = Type(JoinType::Inner);
    s.show_all_zero = false;
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({KeyValue({{1, 1}, {2, 2}})});
    // Dropping every row ends like a join without matches: S_FALSE and an empty store.
    EXPECT_EQ(RunJoin(j, std::move(in)), S_FALSE);
    EXPECT_EQ(j.Store().RowCount(), 0u);
  }
  {
    auto s = Type(JoinType::Inner);
    s.show_all_zero = false;
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("k", DBTYPE_I4), Col("e", DBTYPE_I4, 4, kFlagEvent)}, {{1, 0}, {2, 5}, {3, 0}}, true)});
    ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
    // With an event column present the rule looks at its value, so rows 1 and 3 go although their
    // keys are not zero.
    EXPECT_EQ(ViewRows(j), (Rows{{2, 5}}));
  }
  {
    // Merge by output column 1 ("group"): the last group holds three rows.
    auto s = Type(JoinType::Inner);
    s.merge_column = 1;
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("k", DBTYPE_I4), Col("group", DBTYPE_I4), Col("e", DBTYPE_R8, 8, kFlagEvent)},
                        {{1, 5, 1.0}, {2, 5, 2.0}, {3, 6, 4.0}, {4, 6, 8.0}, {5, 6, 16.0}}, true)});
    ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
    // Adjacent rows with the same group value fold into one that keeps the first row's key: 1 + 2
    // = 3 and 4 + 8 + 16 = 28. No change of value follows the last group, so the end of the input
    // has to complete it.
    EXPECT_EQ(ViewRows(j), (Rows{{1, 5, 3.0}, {3, 6, 28.0}}));
  }
}

// Ratio of the second event column to the first, as a real.
class SecondOverFirst : public RatioHook {
 public:
  bool Create(std::span<const OutputColumn* const> events, std::vector<std::string>& names) override {
    // A ratio needs two event columns. Returning false reports that this hook has nothing to
    // offer.
    if (events.size() < 2) return false;
    // One name means one ratio column, which is why Evaluate fills just out[0].
    names = {events[1]->name + " per " + events[0]->name};
    return true;
  }
  bool Evaluate(std::span<const double> v, std::span<VariantSlot> out) override {
    // The tag has to go with the value: readers pick the member by vt, and filters treat a slot
    // without kVtR8 as having no real.
    out[0].vt = kVtR8;
    out[0].dblVal = v[1] / v[0];
    return true;
  }
};

TEST(Emission, RatiosFollowTheSummedEventsOfMergedRows) {
  SecondOverFirst hook;
  {
    // Merge by output column 1: the ratio is that of the group's sums.
    auto s = Type(JoinType::Inner);
    s.merge_column = 1;
    s.calculate_ratios = true;
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("k", DBTYPE_I4), Col("group", DBTYPE_I4), Col("a", DBTYPE_R8, 8, kFlagEvent | kFlagSum),
                         Col("b", DBTYPE_R8, 8, kFlagEvent | kFlagSum)},
                        {{1, 5, 1.0, 1.0}, {2, 5, 3.0, 9.0}, {3, 6, 2.0, 1.0}}, true)});
    ASSERT_EQ(RunJoin(j, std::move(in), &hook), S_OK);
    EXPECT_EQ(Names(j), (std::vector<std::string>{"k", "group", "a", "b", "b per a"}));
    // The sums are 4 and 10, hence 2.5. Averaging the ratios of the two rows, 1 and 3, would give
    // 2 instead, so the ratio has to be computed after the merge.
    EXPECT_EQ(ViewRows(j), (Rows{{1, 5, 4.0, 10.0, 2.5}, {3, 6, 2.0, 1.0, 0.5}}));
  }
  {
    // Ranges 100 and 300 share map value 1: the stored row's ratio is redone.
    auto s = Type(JoinType::RBA);
    s.range_column = 1;
    s.map_key_column = 2;
    s.calculate_ratios = true;
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("start", DBTYPE_I4), Col("len", DBTYPE_I4), Col("map", DBTYPE_I4)},
                        {{100, 50, 1}, {300, 10, 1}}, true)});
    in.push_back({Table({Col("k", DBTYPE_I4), Col("a", DBTYPE_R8, 8, kFlagEvent | kFlagSum),
                         Col("b", DBTYPE_R8, 8, kFlagEvent | kFlagSum)},
                        {{120, 1.0, 1.0}, {305, 3.0, 9.0}}, true)});
    ASSERT_EQ(RunJoin(j, std::move(in), &hook), S_OK);
    // After range 100 alone the ratio is 1 / 1. Range 300 then adds 3 and 9 to the stored row,
    // making 10 / 4 = 2.5.
    EXPECT_EQ(ViewRows(j), (Rows{{100, 50, 1, 4.0, 10.0, 2.5}}));
  }
}

TEST(Layout, TextConvertedAndNullColumns) {
  JoinSettings s = Type(JoinType::Inner);
  // Pairs of table and source column: u and b of table 0 are to come out as variants.
  s.convert = {{0, 1}, {0, 2}};
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back({Table({Col("k", DBTYPE_I4), Col("u", DBTYPE_UI4), Col("b", DBTYPE_BSTR, 8), Col("w", DBTYPE_WSTR),
                       Col("s", DBTYPE_STR, 5), Col("r", DBTYPE_R8)},
                      {{1, 7u, std::u16string(u"x"), std::u16string(u"same"), std::string("abcdefg"), 1.5},
                       {2, MemoryValue{}, MemoryValue{}, std::u16string(u"same"), MemoryValue{}, MemoryValue{}},
                       {3, 9u, std::u16string(u"y"), MemoryRowSource::NullText(), std::string("ab"), 2.5}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  const auto& cols = j.Columns();
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(cols[1].type, DBTYPE_VARIANT);
  EXPECT_EQ(cols[1].width, kVariantSlotWidth);
  EXPECT_EQ(cols[3].type, DBTYPE_BSTR);
  EXPECT_EQ(cols[3].width, kBstrSlotWidth);
  // Five characters and a terminator. The input value "abcdefg" is cut to "abcde" to fit the
  // declared size of 5.
  EXPECT_EQ(cols[4].width, 6u);
  // Slots follow one another without gaps for alignment, so a value has to be copied out with
  // LoadSlot instead of being read through a typed pointer.
  for (std::size_t i = 1; i < cols.size(); ++i) EXPECT_EQ(cols[i].offset, cols[i - 1].offset + cols[i - 1].width);
  // UI4 converted arrives as VT_I4, BSTR converted as VT_EMPTY; nulls read as zeros.
  EXPECT_EQ(
      ViewRows(j),
      (Rows{{1, 7, kNull, "same", "abcde", 1.5}, {2, kNull, kNull, "same", "", 0.0}, {3, 9, kNull, "", "ab", 2.5}}));
  // Runs of one text share one copy; a null text is a null pointer.
  auto wide = [&](std::uint32_t r) { return LoadSlot<const char16_t*>(j.Store().Row(r) + cols[3].offset); };
  EXPECT_EQ(wide(0), wide(1));
  // ViewRows shows null and empty text alike as "", so the pointer itself has to be checked.
  EXPECT_EQ(wide(2), nullptr);
}

TEST(Layout, VariantInputsKeepTheirValueNotTheirPointers) {
  // Packs a tag and raw payload bits into the byte form in which the source delivers a variant.
  auto slot = [](VARTYPE_ vt, std::uint64_t bits) {
    VariantSlot v;
    v.vt = vt;
    v.bits = bits;
    std::vector<unsigned char> raw(sizeof v);
    std::memcpy(raw.data(), &v, sizeof v);
    return MemoryValue(raw);
  };
  double half = 0.5;
  std::uint64_t half_bits;
  // The slot takes its payload as an integer, so the bit pattern of 0.5 is copied, not converted.
  std::memcpy(&half_bits, &half, 8);
  Join j(Type(JoinType::Inner), {});
  std::vector<TableInput> in;
  in.push_back({Table({Col("k", DBTYPE_I4), Col("v", DBTYPE_VARIANT, 24)},
                      {{1, slot(kVtI4, 42)}, {2, slot(kVtR8, half_bits)}, {3, slot(13, 0xDEADBEEF)}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // The output slot has its own fixed width, independent of the 24 bytes declared for the input.
  EXPECT_EQ(j.Columns()[1].width, kVariantSlotWidth);
  // An object pointer of the input is not carried over.
  EXPECT_EQ(ViewRows(j), (Rows{{1, 42}, {2, 0.5}, {3, kNull}}));
}

TEST(Layout, TextLongerThanAPoolBlockIsKept) {
  const std::u16string huge(70000, u'q');
  Join j(Type(JoinType::Inner), {});
  std::vector<TableInput> in;
  // The first text needs 140006 bytes in the pool: 140000 for its characters, 4 for the length and
  // 2 for the terminator. The short second text then needs another block, and the pointer stored
  // in row 0 must still be valid after that.
  in.push_back({Table({Col("k", DBTYPE_I4), Col("w", DBTYPE_WSTR, 70000)}, {{1, huge}, {2, std::u16string(u"z")}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  EXPECT_EQ(BstrView(LoadSlot<const char16_t*>(j.Store().Row(0) + j.Columns()[1].offset)), huge);
}

TEST(Layout, ActivityResultMergeFoldsOnlyLikeColumns) {
  auto s = Type(JoinType::Outer);
  s.ar_merge = true;
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back(
      {Table({Col("k", DBTYPE_I4, 4, 0, 1), Col("Module", DBTYPE_STR, 4, 0, 1), Col("Size", DBTYPE_I4, 4, 0, 1)},
             {{1, std::string("a"), 10}}, true)});
  // Same source: "Module" folds into table 0's column; "Size" is wider here and keeps a column.
  in.push_back(
      {Table({Col("k", DBTYPE_I4, 4, 0, 1), Col("Module", DBTYPE_STR, 4, 0, 1), Col("Size", DBTYPE_R8, 8, 0, 1)},
             {{2, std::string("bbbb"), 2.5}}, true)});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  EXPECT_EQ(Names(j), (std::vector<std::string>{"k", "Module", "Size", "Size"}));
  // Each row fills just the Size column of its own table and leaves the other zero, while both
  // tables write their text into the shared Module column.
  EXPECT_EQ(ViewRows(j), (Rows{{1, "a", 10, 0.0}, {2, "bbbb", 0, 2.5}}));
}

TEST(Aggregation, StartsFromTheFirstRow) {
  // Outer on keys adds every row of a key: count-nonzero counts rows, min
  // and max start from the first value (negative values included).
  auto s = Type(JoinType::Outer);
  s.merge_on_keys = true;
  Join j(s, {});
  std::vector<TableInput> in;
  in.push_back({Table({Col("k", DBTYPE_I4, 4, kFlagSum), Col("n", DBTYPE_I4, 4, kFlagEvent | kFlagCountNonzero),
                       Col("lo", DBTYPE_I4, 4, kFlagEvent | kFlagMin), Col("hi", DBTYPE_I4, 4, kFlagEvent | kFlagMax)},
                      {{1, 7, -3, -3}, {1, 0, 5, 5}, {1, 9, -8, -8}, {2, 0, 4, 4}}, true)});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // For key 1, n holds 7, 0 and 9, so two values are nonzero; lo is the minimum of -3, 5 and -8,
  // and hi the maximum of -3, 5 and -8. For key 2 a minimum that started from zero would give 0
  // instead of 4.
  EXPECT_EQ(ViewRows(j), (Rows{{1, 2, -8, 5}, {2, 0, 4, 4}}));
}

TEST(Aggregation, LeftAggregateMinimumIgnoresTheZeroedRow) {
  Join j(Type(JoinType::LeftAggregate), {});
  std::vector<TableInput> in;
  in.push_back({Table({Col("k", DBTYPE_I4)}, {{1}, {5}}, true)});
  in.push_back({Table({Col("k", DBTYPE_I4), Col("lo", DBTYPE_R8, 8, kFlagEvent | kFlagMin)},
                      {{1, 9.0}, {2, 7.0}, {3, 4.0}, {5, 6.0}}, true)});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // Keys 2 and 3 fall between T0's 1 and 5 and are gathered into the row for 5: the minimum of 7,
  // 4 and 6 is 4. Were the zeroed output slot taken as a first value, it would win with 0.
  EXPECT_EQ(ViewRows(j), (Rows{{1, 9.0}, {5, 4.0}}));
}

TEST(Refusals, InputsThatWouldBeMisread) {
  auto i4 = [] { return KeyValue({{1, 1}}); };
  struct Case {
    const char* name;
    JoinSettings settings;
    // A function, because TableInput owns its source through a unique_ptr and cannot be copied out
    // of an initializer list. The tables are built when the case runs.
    std::function<std::vector<TableInput>()> tables;
    const char* text = nullptr;
  };
  auto outer_keys = Type(JoinType::Outer);
  outer_keys.merge_on_keys = true;
  auto rba = Type(JoinType::RBA);
  rba.range_column = 2;  // no such column
  auto dist = Type(JoinType::Distribute);
  dist.distribute_column = 1;
  auto cpu = Type(JoinType::CPU);
  cpu.processor_column = 1;
  Case cases[] = {
      {"key types differ", Type(JoinType::Inner),
       [&] {
         std::vector<TableInput> v;
         v.push_back({i4()});
         v.push_back({Table({Col("k", DBTYPE_WSTR)}, {{std::u16string(u"1")}})});
         return v;
       }},
      {"unsupported key type", Type(JoinType::Inner),
       [&] {
         std::vector<TableInput> v;
         // The table has no rows, so the type has to be refused from the column description alone.
         v.push_back({Table({Col("k", DBTYPE_I8, 8)}, {})});
         return v;
       }},
      {"key column out of range", Type(JoinType::Inner),
       [&] {
         std::vector<TableInput> v;
         v.push_back({i4(), {5}});
         return v;
       }},
      {"key count differs", Type(JoinType::Inner),
       [&] {
         std::vector<TableInput> v;
         // Both key lists name existing columns; the refusal comes from comparing two key columns
         // with one.
         v.push_back({i4(), {0, 1}});
         v.push_back({i4(), {0}});
         return v;
       }},
      {"deselected key read back", outer_keys,
       [&] {
         std::vector<TableInput> v;
         // The command text selects column 1 alone, so key column 0 gets no output slot, yet
         // merging on keys needs to read the key back from the output row.
         v.push_back({i4()});
         return v;
       },
       "Select 1 From Table 0 In_Join_Number 0"},
      {"range column missing", rba,
       [&] {
         std::vector<TableInput> v;
         v.push_back({i4()});
         return v;
       }},
      {"distribute without table 1", dist,
       [&] {
         std::vector<TableInput> v;
         v.push_back({i4()});
         return v;
       }},
      {"processor column of text", cpu,
       [&] {
         std::vector<TableInput> v;
         // The text "0" would look like a valid processor number, but the column is refused for
         // its type.
         v.push_back({Table({Col("k", DBTYPE_I4), Col("cpu", DBTYPE_STR)}, {{1, std::string("0")}})});
         return v;
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandText text;
    if (c.text) {
      ASSERT_EQ(ParseCommandText(c.text, text), S_OK);
    }
    // Without command text the selection stays at its default and does not restrict the columns.
    Join j(c.settings, text.selection);
    EXPECT_EQ(RunJoin(j, c.tables()), E_INVALIDARG);
  }
}

TEST(Reading, AReadErrorFailsTheRunInsteadOfEndingTheTable) {
  for (JoinType t : {JoinType::Inner, JoinType::Outer, JoinType::Left, JoinType::LeftAggregate}) {
    Join j(Type(t), {});
    auto right = KeyValue({{1, 1}, {2, 2}, {3, 3}});
    // Two rows are delivered and the third read fails. If the error passed for the end of the
    // table, the inner join would succeed with two rows and hide the loss. It has to be set here,
    // before the source is moved away.
    right->FailAt(2, E_OUTOFMEMORY);
    std::vector<TableInput> in;
    in.push_back({KeyValue({{1, 1}, {2, 2}, {3, 3}})});
    in.push_back({std::move(right)});
    EXPECT_EQ(RunJoin(j, std::move(in)), E_OUTOFMEMORY) << int(t);
  }
}

TEST(Reading, EmptyTablesGiveRowsOrNothingWithoutReadingThem) {
  struct {
    JoinSettings settings;
    // Says which of the two tables is empty; the other one holds two rows. Outer with an empty
    // left side thus gets its two rows from the right, whereas RBA without ranges has nowhere to
    // put them.
    bool empty_left;
    std::uint32_t rows;
  } cases[] = {
      {Type(JoinType::Inner), false, 0},
      {Type(JoinType::Inner), true, 0},
      {Type(JoinType::Outer), true, 2},
      {Type(JoinType::Left), false, 2},
      {Type(JoinType::Left), true, 0},
      {Type(JoinType::LeftAggregate), true, 0},
      {[] {
         auto s = Type(JoinType::Distribute);
         s.distribute_column = 1;
         return s;
       }(),
       false, 2},
      {[] {
         auto s = Type(JoinType::Distribute);
         s.distribute_column = 1;
         return s;
       }(),
       true, 0},
      {[] {
         auto s = Type(JoinType::RBA);
         s.range_column = 1;
         return s;
       }(),
       true, 0},
      {[] {
         auto s = Type(JoinType::RBA);
         s.range_column = 1;
         s.map_key_column = 1;
         return s;
       }(),
       true, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.settings.type);
    Join j(c.settings, {});
    std::vector<TableInput> in;
    in.push_back({c.empty_left ? KeyValue({}) : KeyValue({{1, 1}, {2, 2}})});
    in.push_back({c.empty_left ? KeyValue({{1, 1}, {2, 2}}) : KeyValue({})});
    // The expected code follows from the row count: S_FALSE marks a run that succeeded without
    // producing rows.
    EXPECT_EQ(RunJoin(j, std::move(in)), c.rows ? S_OK : S_FALSE);
    EXPECT_EQ(j.Store().RowCount(), c.rows);
  }
}

TEST(Keys, UnsignedKeysCompareAsUnsigned) {
  Join j(Type(JoinType::Inner), {});
  std::vector<TableInput> in;
  in.push_back({Table({Col("a", DBTYPE_UI4)}, {{0x00401000u}, {0x7FFFFFFFu}, {0x80000000u}, {0xBFC00000u}})});
  in.push_back(
      {Table({Col("a", DBTYPE_UI4), Col("n", DBTYPE_I4)}, {{0x00401000u, 1}, {0x80000000u, 2}, {0xBFC00000u, 3}})});
  ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
  // As a signed number 0x80000000 would be the lowest of the keys, so the ascending inputs would
  // appear out of order and matches would be lost. 0x7FFFFFFF has no partner and drops out of the
  // inner join.
  EXPECT_EQ(ViewRows(j), (Rows{{0x00401000, 1}, {0x80000000ll, 2}, {0xBFC00000ll, 3}}));
}

}  // namespace
}  // namespace lattisk
