// Differential checks of every join type against SQLite: the same random
// sorted tables go into the join and into an in-memory SQLite database, and the
// joined rows must equal those of an equivalent SQL query. Duplicate keys pair
// by position, which SQL expresses with ROW_NUMBER() OVER (PARTITION BY k).
#include <gtest/gtest.h>

#include "oracle_sql.h"

namespace lattisk {
namespace {

using namespace lattisk::testing;
using Rows = std::vector<std::vector<Out>>;

// Runs randomly generated tables through the join engine and through SQL, then demands the same
// rows in the same order. A run loads the rows into SQLite, gives a copy to the join, and compares
// both the result code and the decoded view with the query result. The merge joins vary the key
// type and table count, the range joins pit points against start and length pairs, and the
// processor join pivots one table. Generators are seeded from the loop variables, so the trace
// printed on failure is enough to repeat a case.
TEST(JoinOracle, MergeJoinsAgreeWithSqlite) {
  const Case cases[] = {
      {JoinType::Inner}, {JoinType::Outer}, {JoinType::Outer, true}, {JoinType::Left}, {JoinType::LeftAggregate}};
  int checked = 0;
  for (const Case c : cases)
    for (KeyKind kind : {KeyKind::Int, KeyKind::Text})
      for (int n : {2, 3})
        for (unsigned seed = 1; seed <= 6; ++seed) {
          // Neither the key kind nor on_keys enters the seed, so those variants start from the
          // same generator state. The draws must keep their order for a case to stay reproducible.
          std::mt19937 rng(seed * 7919 + unsigned(c.type) * 31 + n);
          const int domain = int(rng() % 900) + 100;
          JoinSettings s;
          s.type = std::uint32_t(c.type);
          s.merge_on_keys = c.on_keys;
          Join j(s, {});
          Sql sql;
          std::vector<TableInput> in;
          for (int t = 0; t < n; ++t) {
            auto rows = RandomTable(rng, kind, int(rng() % 2500) + 500, domain);
            sql.Load(std::string("t").append(std::to_string(t)), {SqlKey(kind), "v INTEGER"}, rows);
            in.push_back({Table({KeyCol(kind), Col(std::string("v").append(std::to_string(t)), DBTYPE_I4)}, rows)});
          }
          SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " on keys " << c.on_keys << " text "
                                            << (kind == KeyKind::Text) << " tables " << n << " seed " << seed);
          const HRESULT hr = RunJoin(j, std::move(in));
          const Rows expected = sql.Query(OracleSql(c, n));
          // An empty join is a success with its own code: S_FALSE instead of S_OK.
          ASSERT_EQ(hr, expected.empty() ? S_FALSE : S_OK);
          ASSERT_EQ(ViewRows(j), expected);
          // The mismatch query is compared for two tables and the two left joins, the types that
          // report skipped right-hand rows.
          if ((c.type == JoinType::Left || c.type == JoinType::LeftAggregate) && n == 2) {
            EXPECT_EQ(std::int64_t(j.Mismatch()), std::get<std::int64_t>(sql.Query(MismatchSql())[0][0]));
          }
          ++checked;
        }
  // 120 runs. The count catches a loop that was cut short, which would otherwise pass without a
  // word.
  EXPECT_EQ(checked, 5 * 2 * 2 * 6);
}

TEST(JoinOracle, RangeJoinsAgreeWithSqlite) {
  for (JoinType type : {JoinType::Distribute, JoinType::RBA})
    for (int n : {2, 3})
      for (unsigned seed = 1; seed <= 8; ++seed) {
        // Distribute pairs one table of points with one table of ranges, so it has no three-table
        // form. That leaves 8 runs for it and 16 for RBA.
        if (type == JoinType::Distribute && n == 3) continue;
        std::mt19937 rng(seed * 104729 + unsigned(type) + n);
        Sql sql;
        JoinSettings s;
        s.type = std::uint32_t(type);
        // Column 1 is the length in the range table under both join types.
        s.range_column = 1;
        s.distribute_column = 1;
        // The range table: starts strictly increasing, lengths 0..30.
        std::vector<std::vector<MemoryValue>> ranges;
        int start = int(rng() % 20);
        const int count = int(rng() % 1500) + 300;
        for (int i = 0; i < count; ++i) {
          ranges.push_back({std::int32_t(start), std::int32_t(rng() % 31)});
          // The step is at least 1, which keeps starts strictly increasing, and at most 25, while
          // lengths reach 30. A range can therefore run past the next start: 10 with length 30
          // overlaps one that starts at 11.
          start += int(rng() % 25) + 1;
        }
        // start already lies past the last range's start and no range is longer than 30, so adding
        // 40 takes the domain beyond the end of the last range.
        const int domain = start + 40;
        std::vector<std::vector<std::vector<MemoryValue>>> others;
        for (int t = 1; t < n; ++t) others.push_back(RandomTable(rng, KeyKind::Int, int(rng() % 3000) + 300, domain));
        Join j(s, {});
        std::vector<TableInput> in;
        std::string q;
        if (type == JoinType::Distribute) {
          // Table 0 holds the points, table 1 the ranges.
          auto points = RandomTable(rng, KeyKind::Int, int(rng() % 3000) + 300, domain);
          sql.Load("t0", {"k INTEGER", "v INTEGER"}, points);
          sql.Load("t1", {"k INTEGER", "len INTEGER"}, ranges);
          in.push_back({Table({Col("k", DBTYPE_I4), Col("v", DBTYPE_I4)}, points)});
          in.push_back({Table({Col("k", DBTYPE_I4), Col("len", DBTYPE_I4)}, ranges)});
          q = DistributeSql();
        } else {
          sql.Load("t0", {"k INTEGER", "len INTEGER"}, ranges);
          in.push_back({Table({Col("k", DBTYPE_I4), Col("len", DBTYPE_I4)}, ranges)});
          for (int t = 1; t < n; ++t) {
            sql.Load(std::string("t").append(std::to_string(t)), {"k INTEGER", "v INTEGER"}, others[t - 1]);
            in.push_back({Table({Col("k", DBTYPE_I4), Col("v", DBTYPE_I4)}, others[t - 1])});
          }
          const auto steps = RbaParts(n).AsSteps();
          // The last step is the query whose rows are compared; those before it are statements
          // that prepare the database and return nothing needed here.
          for (std::size_t i = 0; i + 1 < steps.size(); ++i) sql.Exec(steps[i]);
          q = steps.back();
        }
        SCOPED_TRACE(::testing::Message() << "type " << int(type) << " tables " << n << " seed " << seed);
        const HRESULT hr = RunJoin(j, std::move(in));
        const Rows expected = sql.Query(q);
        ASSERT_EQ(hr, expected.empty() ? S_FALSE : S_OK);
        ASSERT_EQ(ViewRows(j), expected);
      }
}

TEST(JoinOracle, ProcessorJoinAgreesWithSqlite) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    const int processors = int(rng() % 4) + 1;
    std::vector<std::vector<MemoryValue>> rows;
    int k = 0;
    for (int i = 0, n = int(rng() % 3000) + 200; i < n; ++i) {
      // The key moves on for about one draw in three, so keys stay sorted and usually span several
      // rows and processors.
      k += int(rng() % 3 == 0);
      // Processor numbers stay below the number of names given, since a number without a column is
      // an error. Event values are whole numbers from 0 to 99, so their sums are exact in a double
      // and can be compared for equality.
      rows.push_back({std::int32_t(k), std::int32_t(rng() % processors), double(int(rng() % 100))});
    }
    Sql sql;
    sql.Load("t0", {"k INTEGER", "cpu INTEGER", "ev REAL"}, rows);
    JoinSettings s;
    s.type = std::uint32_t(JoinType::CPU);
    s.processor_column = 1;
    // The position in this list is the processor number that the column stands for.
    for (int p = 0; p < processors; ++p) s.processor_names.push_back("cpu" + std::to_string(p));
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("k", DBTYPE_I4), Col("cpu", DBTYPE_I4), Col("ev", DBTYPE_R8, 8, kFlagEvent | kFlagSum)},
                        rows, true)});
    ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
    EXPECT_EQ(ViewRows(j), sql.Query(CpuSql(processors))) << "seed " << seed;
  }
}

}  // namespace
}  // namespace lattisk
