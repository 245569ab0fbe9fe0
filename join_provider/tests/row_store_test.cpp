// Row store growth, sort order, filters, snapshots and the rebuild sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/regex.h"
#include "fixtures.h"

namespace lattisk {
namespace {

using namespace lattisk::testing;
using Rows = std::vector<std::vector<Out>>;

// Capacity starts at 100 and doubles when full: row 150 is stored with room for 200, and 3000 rows
// end at 3200, the first step that holds them.
TEST(RowStore, GrowsGeometrically) {
  PostJoinRowStore store;
  store.SetRowWidth(12);
  std::vector<std::uint32_t> seen;
  const unsigned char row[12] = {1, 2, 3};
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(store.Append(row));
    // Records a capacity only when it changes, so 3000 appends shrink to the list of growth steps.
    if (seen.empty() || seen.back() != store.Capacity()) seen.push_back(store.Capacity());
    if (i == 149) {
      EXPECT_EQ(store.Capacity(), 200u);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{100, 200, 400, 800, 1600, 3200}));
  EXPECT_EQ(store.RowCount(), 3000u);
  EXPECT_EQ(std::memcmp(store.Row(2999), row, 12), 0);
}

// A one-table join over (k, a, b, s): k unique, so sorts are comparable.
std::unique_ptr<Join> MakeJoin(std::mt19937& rng, int n, std::vector<std::vector<MemoryValue>>* rows_out = nullptr) {
  std::vector<std::vector<MemoryValue>> rows;
  // Values on both sides of the sign bit. Unsigned, 0x7FFFFFFF comes before 0x80000000; read as
  // signed the order turns round, so a comparison of the wrong kind shows up in the sorts.
  const std::uint32_t edges[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
  const char16_t* words[] = {u"alpha", u"Beta", u"gamma", u"a.dll", u"b.dll", u"A.DLL"};
  for (int i = 0; i < n; ++i) {
    // About three quarters of the values come from the six edges, which makes ties common.
    const std::uint32_t a = rng() % 4 ? edges[rng() % 6] : std::uint32_t(rng());
    const std::int32_t b = std::int32_t(rng() % 2000) - 1000;
    // Roughly one text in seven is null. The words include a.dll and A.DLL, which differ only in
    // case.
    MemoryValue s = rng() % 7 ? MemoryValue(std::u16string(words[rng() % 6])) : MemoryRowSource::NullText();
    rows.push_back({std::int32_t(i), a, double(b), s});
  }
  if (rows_out) *rows_out = rows;
  auto j = std::make_unique<Join>(JoinSettings{}, ColumnSelection{});
  EXPECT_EQ(
      j->AddTable(
          Table({Col("k", DBTYPE_I4), Col("a", DBTYPE_UI4), Col("b", DBTYPE_R8), Col("s", DBTYPE_BSTR, 8)}, rows), {0}),
      S_OK);
  // Joining an empty table is not an error, but it answers S_FALSE.
  EXPECT_EQ(j->Run(), n ? S_OK : S_FALSE);
  return j;
}

// Lists the k values in view order. As k is unique, this list alone tells which rows are visible
// and how they are ordered.
std::vector<std::int64_t> ViewKeys(const Join& j) {
  std::vector<std::int64_t> keys;
  for (auto& r : ViewRows(j)) keys.push_back(std::get<std::int64_t>(r[0]));
  return keys;
}

TEST(RowStore, SortAgreesWithAStableReferenceOnEveryKeyKind) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<MemoryValue>> rows;
    // The table may have 0 to 399 rows, so an empty sort can occur too.
    auto j = MakeJoin(rng, int(rng() % 400), &rows);
    const std::int32_t col = std::int32_t(rng() % 3) + 1, asc = std::int32_t(rng() % 2);
    // The unique k is the second sort column, in ascending order, so ties in the first are settled
    // and just one result is right.
    const std::int32_t cols[] = {col, 0};
    const std::int32_t flags[] = {asc, 1};
    ASSERT_EQ(j->SetSortInfo(cols, flags), S_OK);
    ASSERT_EQ(j->RebuildRowset(), S_OK);
    // Reference order: the same comparisons, written independently.
    auto value_cmp = [&](const std::vector<MemoryValue>& x, const std::vector<MemoryValue>& y) {
      int c = 0;
      if (col == 1) c = Sign3(std::get<std::uint32_t>(x[1]), std::get<std::uint32_t>(y[1]));
      if (col == 2) c = Sign3(std::get<double>(x[2]), std::get<double>(y[2]));
      if (col == 3) {
        auto* xs = std::get_if<std::u16string>(&x[3]);
        auto* ys = std::get_if<std::u16string>(&y[3]);
        // A null sorts before any text and two nulls are equal; the negation further down puts
        // nulls last in a descending sort.
        if (!xs || !ys)
          c = (!xs && !ys) ? 0 : (!xs ? -1 : 1);
        else
          c = CompareNoCase(*xs, *ys);
        // CompareNoCase is only relied on for its sign, so the result is brought to -1, 0 or 1.
        c = c < 0 ? -1 : c > 0;
      }
      if (!asc) c = -c;
      // The direction applies to the first column only. Rows with equal values and k 4 and 9 stay
      // in that order, ascending or descending.
      if (c) return c < 0;
      return std::get<std::int32_t>(x[0]) < std::get<std::int32_t>(y[0]);
    };
    std::stable_sort(rows.begin(), rows.end(), value_cmp);
    std::vector<std::int64_t> expected;
    for (auto& r : rows) expected.push_back(std::get<std::int32_t>(r[0]));
    EXPECT_EQ(ViewKeys(*j), expected) << "seed " << seed << " column " << col << " asc " << asc;
  }
}

TEST(RowStore, RebuildSequences) {
  std::mt19937 rng(7);
  auto j = MakeJoin(rng, 50);
  std::vector<std::int64_t> join_order(50);
  // The rows were made with k counting up from 0, so the unsorted view must show 0 to 49.
  for (int i = 0; i < 50; ++i) join_order[i] = i;
  EXPECT_EQ(j->RebuildRowset(), S_FALSE);  // nothing asked for yet
  const std::int32_t cols[] = {2}, desc[] = {0};
  ASSERT_EQ(j->SetSortInfo(cols, desc), S_OK);
  ASSERT_EQ(j->RebuildRowset(), S_OK);
  const auto sorted = ViewKeys(*j);
  // Makes sure the sort moved something; otherwise the comparisons below could not tell the sorted
  // view from the join's order.
  EXPECT_NE(sorted, join_order);
  ASSERT_EQ(j->RebuildRowset(), S_OK);  // restored from the snapshot, same order
  EXPECT_EQ(ViewKeys(*j), sorted);
  // Taken while the view is sorted, so that going back to it after the reset must bring the sorted
  // order back.
  const std::int32_t cookie = j->TakeSnapshot();
  j->ResetFilters();
  EXPECT_EQ(ViewKeys(*j), join_order);  // the join's own order
  EXPECT_EQ(j->GotoSnapshot(cookie), S_OK);
  EXPECT_EQ(ViewKeys(*j), sorted);
  EXPECT_EQ(j->GotoSnapshot(cookie + 5), E_INVALIDARG);
  EXPECT_EQ(j->GotoSnapshot(-1), E_INVALIDARG);
  // The table has four columns, so 99 names none.
  const std::int32_t bad[] = {99};
  EXPECT_EQ(j->SetSortInfo(bad, desc), E_INVALIDARG);
  // Two columns with a single direction: the two lists must be of equal length.
  const std::int32_t two[] = {1, 2};
  EXPECT_EQ(j->SetSortInfo(two, desc), E_INVALIDARG);
}

// These helpers fill only the member that goes with the kind and leave the rest at their defaults.
FilterValue Int(std::int64_t v) { return {.kind = FilterValue::Kind::Int, .integer = v}; }
FilterValue Real(double v) { return {.kind = FilterValue::Kind::Real, .real = v}; }
FilterValue Text(std::u16string t) { return {.kind = FilterValue::Kind::Text, .text = std::move(t)}; }

// A value must match the column's type exactly: even 1.0 is refused for an integer column. A
// missing column gives E_FAIL, a mismatched value E_INVALIDARG. No view is rebuilt, so only the
// answer to each request is checked.
TEST(Filters, RefuseValuesOfAnotherKind) {
  std::mt19937 rng(3);
  auto j = MakeJoin(rng, 10);
  struct {
    std::int32_t column, condition;
    FilterValue ref;
    HRESULT hr;
  } cases[] = {
      {3, OP_EQ, Int(5), E_INVALIDARG},     // a number for a text column
      {1, OP_GT, Real(1.0), E_INVALIDARG},  // a real for an integer column
      {2, OP_GT, Text(u"1"), E_INVALIDARG},
      {1, OP_MEMBER, Text(u"a"), E_INVALIDARG},
      {3, OP_MEMBER, Text(u"a"), E_INVALIDARG},  // members need a list
      {9, OP_EQ, Int(1), E_FAIL},                // no such column
      {1, OP_GT, Int(1), S_OK},
      {2, OP_LE, Real(0), S_OK},
      {3, OP_EQ, Text(u"beta"), S_OK},
  };
  for (auto& c : cases) EXPECT_EQ(j->AddSimpleFilter(c.column, c.condition, c.ref, false, OP_AND), c.hr);
}

// A matcher in the test's own process, so pattern filters can be tried here without the COM
// server.
class StdRegexMatcher : public PatternMatcher {
 public:
  // Pattern and text are both turned into UTF-8, so the expression works on bytes; that suits the
  // ASCII pattern used here.
  explicit StdRegexMatcher(std::u16string_view p) : re_(Utf16ToUtf8(p)) {}
  int Match(std::u16string_view text) override { return std::regex_search(Utf16ToUtf8(text), re_) ? 1 : 0; }

 private:
  std::regex re_;
};

// Filters combine strictly in the order added. In "and then or", a row with b = -950 and a = 7
// fails the first two but is kept by the third. OP_NOOP discards what came before, so in "noop
// restarts" only the test on a counts.
TEST(Filters, FoldLeftToRightWithNegationTopAndMembers) {
  std::mt19937 rng(11);
  std::vector<std::vector<MemoryValue>> rows;
  struct F {
    std::int32_t column, condition;
    FilterValue ref;
    bool negate;
    std::int32_t op;
  };
  auto b = [](const std::vector<MemoryValue>& r) { return std::get<double>(r[2]); };
  auto a = [](const std::vector<MemoryValue>& r) { return std::get<std::uint32_t>(r[1]); };
  // Gives null for a null text, which lets the expected conditions below reject such rows before
  // reading the text.
  auto s = [](const std::vector<MemoryValue>& r) {
    auto* p = std::get_if<std::u16string>(&r[3]);
    return p;
  };
  FilterValue members{.kind = FilterValue::Kind::TextList};
  members.list = {u"a.dll", u"b.dll"};
  struct {
    const char* name;
    std::vector<F> filters;
    std::function<bool(const std::vector<MemoryValue>&)> keep;
  } cases[] = {
      {"gt and ne",
       {{2, OP_GT, Real(10), false, OP_NOOP}, {1, OP_EQ, Int(0), true, OP_AND}},
       [&](auto& r) { return b(r) > 10 && a(r) != 0; }},
      {"and then or",
       {{2, OP_GT, Real(0), false, OP_NOOP}, {1, OP_EQ, Int(1), false, OP_AND}, {2, OP_LT, Real(-900), false, OP_OR}},
       [&](auto& r) { return (b(r) > 0 && a(r) == 1) || b(r) < -900; }},
      {"noop restarts",
       {{2, OP_GT, Real(0), false, OP_NOOP}, {1, OP_GE, Int(0x80000000ll), false, OP_NOOP}},
       [&](auto& r) { return a(r) >= 0x80000000u; }},
      {"members are exact",
       {{3, OP_MEMBER, members, false, OP_NOOP}},
       [&](auto& r) { return s(r) && (*s(r) == u"a.dll" || *s(r) == u"b.dll"); }},
      {"text without case",
       {{3, OP_EQ, Text(u"BETA"), false, OP_NOOP}},
       [&](auto& r) { return s(r) && EqualsNoCase(*s(r), std::u16string_view(u"beta")); }},
      {"pattern",
       {{3, OP_REG_EXP, Text(u"^[ab]\\."), false, OP_NOOP}},
       [&](auto& r) { return s(r) && (s(r)->rfind(u"a.", 0) == 0 || s(r)->rfind(u"b.", 0) == 0); }},
  };
  auto j = MakeJoin(rng, 300, &rows);
  // Must be set before a pattern filter is added, since the join gets its matcher from this
  // function.
  j->make_matcher = [](std::u16string_view p) { return std::make_unique<StdRegexMatcher>(p); };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    j->ResetFilters();
    for (auto& f : c.filters) ASSERT_EQ(j->AddSimpleFilter(f.column, f.condition, f.ref, f.negate, f.op), S_OK);
    ASSERT_EQ(j->RebuildRowset(), S_OK);
    std::vector<std::int64_t> expected;
    for (auto& r : rows)
      if (c.keep(r)) expected.push_back(std::get<std::int32_t>(r[0]));
    EXPECT_EQ(ViewKeys(*j), expected);
    // Filtering narrows the view only: all 300 joined rows stay in the store, which is what lets
    // the next case start from the full set.
    EXPECT_EQ(j->Store().RowCount(), 300u);
  }
  // TOP 5 by column 2, and everything but those five.
  for (bool negate : {false, true}) {
    j->ResetFilters();
    ASSERT_EQ(j->AddSimpleFilter(2, OP_TOP, Int(5), negate, OP_NOOP), S_OK);
    ASSERT_EQ(j->RebuildRowset(), S_OK);
    auto sorted = rows;
    // The view is expected in descending order of column 2, so the reference is sorted the same
    // way.
    std::stable_sort(sorted.begin(), sorted.end(), [&](auto& x, auto& y) { return b(x) > b(y); });
    const auto view = ViewRows(*j);
    ASSERT_EQ(view.size(), negate ? 295u : 5u);
    // The negated case leaves 295 rows and starts at the sixth largest value, so view row 0 is
    // compared with sorted row 5.
    const std::size_t from = negate ? 5 : 0;
    // Only the values of column 2 are compared, because rows that tie on it may come in either
    // order.
    for (std::size_t i = 0; i < view.size(); ++i) EXPECT_EQ(std::get<double>(view[i][2]), b(sorted[from + i]));
  }
}

}  // namespace
}  // namespace lattisk
