// Differential checks of every join type against SQLite: the same random
// sorted tables go into the join and into an in-memory SQLite database, and the
// joined rows must equal those of an equivalent SQL query. Duplicate keys pair
// by position, which SQL expresses with ROW_NUMBER() OVER (PARTITION BY k).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "fixtures.h"

namespace lattisk {
namespace {

using namespace lattisk::testing;
using Rows = std::vector<std::vector<Out>>;

class Sql {
 public:
  Sql() { sqlite3_open(":memory:", &db_); }
  ~Sql() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
  }
  Rows Query(const std::string& sql) {
    Rows rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << "\n" << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<Out> r;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: r.push_back(std::int64_t(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: r.push_back(sqlite3_column_double(st, c)); break;
          case SQLITE_TEXT: r.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)))); break;
          default: r.push_back(std::monostate{});
        }
      }
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
  }
  // Loads rows as table name(seq, columns...), all values bound as parameters.
  void Load(const std::string& name, const std::vector<std::string>& cols,
            const std::vector<std::vector<MemoryValue>>& rows) {
    std::string ddl = "CREATE TABLE " + name + "(seq INTEGER";
    for (auto& c : cols) ddl += ", " + c;
    Exec(ddl + ")");
    std::string ins = "INSERT INTO " + name + " VALUES(?";
    for (std::size_t i = 0; i < cols.size(); ++i) ins += ",?";
    ins += ")";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, ins.c_str(), -1, &st, nullptr), SQLITE_OK);
    for (std::size_t s = 0; s < rows.size(); ++s) {
      sqlite3_reset(st);
      sqlite3_bind_int64(st, 1, std::int64_t(s));
      for (std::size_t c = 0; c < rows[s].size(); ++c) {
        const auto& v = rows[s][c];
        const int at = int(c) + 2;
        if (auto* i = std::get_if<std::int32_t>(&v)) sqlite3_bind_int64(st, at, *i);
        else if (auto* u = std::get_if<std::uint32_t>(&v)) sqlite3_bind_int64(st, at, *u);
        else if (auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, at, *d);
        else if (auto* w = std::get_if<std::u16string>(&v)) {
          const std::string t = Utf16ToUtf8(*w);
          sqlite3_bind_text(st, at, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        } else sqlite3_bind_null(st, at);
      }
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    }
    sqlite3_finalize(st);
    Exec("CREATE INDEX " + name + "_k ON " + name + "(k, seq)");
  }

 private:
  sqlite3* db_ = nullptr;
};

enum class KeyKind { Int, Text };

// A random table (k, v) sorted by k: keys from a small domain so they repeat.
std::vector<std::vector<MemoryValue>> RandomTable(std::mt19937& rng, KeyKind kind, int rows, int domain) {
  std::vector<int> keys(rows);
  for (int& k : keys) k = int(rng() % domain);
  std::sort(keys.begin(), keys.end());
  std::vector<std::vector<MemoryValue>> out;
  for (int k : keys) {
    MemoryValue key = kind == KeyKind::Int ? MemoryValue(std::int32_t(k)) : MemoryValue(Utf8ToUtf16("k" + std::to_string(100000 + k)));
    out.push_back({key, std::int32_t(rng() % 2000) - 1000});
  }
  return out;
}

SourceColumn KeyCol(KeyKind kind) { return kind == KeyKind::Int ? Col("k", DBTYPE_I4) : Col("k", DBTYPE_WSTR, 16); }
std::string SqlKey(KeyKind kind) { return kind == KeyKind::Int ? "k INTEGER" : "k TEXT COLLATE NOCASE"; }

struct Case {
  JoinType type;
  bool on_keys = false;
};

// The SQL whose rows the join must give, for n tables t0..t(n-1) with (seq, k, v).
std::string OracleSql(Case c, int n) {
  std::ostringstream q;
  auto numbered = [&] {
    q << "WITH ";
    for (int i = 0; i < n; ++i)
      q << (i ? ", " : "") << "a" << i << " AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY seq) rn FROM t" << i << ")";
  };
  switch (c.type) {
    case JoinType::Inner:
      q << "WITH ";
      for (int i = 1; i < n; ++i)
        q << (i > 1 ? ", " : "") << "f" << i << " AS (SELECT * FROM t" << i << " WHERE seq IN (SELECT MIN(seq) FROM t" << i << " GROUP BY k))";
      q << " SELECT t0.k, t0.v";
      for (int i = 1; i < n; ++i) q << ", f" << i << ".v";
      q << " FROM t0";
      for (int i = 1; i < n; ++i) q << " JOIN f" << i << " ON f" << i << ".k = t0.k";
      q << " ORDER BY t0.seq";
      break;
    case JoinType::Outer:
      if (!c.on_keys) {
        numbered();
        q << ", u AS (";
        for (int i = 0; i < n; ++i) q << (i ? " UNION " : "") << "SELECT k, rn FROM a" << i;
        q << ") SELECT u.k";
        for (int i = 0; i < n; ++i) q << ", COALESCE(a" << i << ".v, 0)";
        q << " FROM u";
        for (int i = 0; i < n; ++i) q << " LEFT JOIN a" << i << " USING (k, rn)";
        q << " ORDER BY u.k, u.rn";
      } else {
        q << "WITH ";
        for (int i = 0; i < n; ++i) q << (i ? ", " : "") << "g" << i << " AS (SELECT k, SUM(v) v FROM t" << i << " GROUP BY k)";
        q << ", u AS (";
        for (int i = 0; i < n; ++i) q << (i ? " UNION " : "") << "SELECT k FROM g" << i;
        q << ") SELECT u.k";
        for (int i = 0; i < n; ++i) q << ", COALESCE(g" << i << ".v, 0)";
        q << " FROM u";
        for (int i = 0; i < n; ++i) q << " LEFT JOIN g" << i << " USING (k)";
        q << " ORDER BY u.k";
      }
      break;
    case JoinType::Left:
      numbered();
      q << " SELECT a0.k, a0.v";
      for (int i = 1; i < n; ++i) q << ", COALESCE(a" << i << ".v, 0)";
      q << " FROM a0";
      for (int i = 1; i < n; ++i) q << " LEFT JOIN a" << i << " ON a" << i << ".k = a0.k AND a" << i << ".rn = a0.rn";
      q << " ORDER BY a0.seq";
      break;
    case JoinType::LeftAggregate:
      // Each right row goes to its (k, rn) partner, else to the first T0 row
      // of a greater key (rows before T0's first key are dropped).
      numbered();
      for (int i = 1; i < n; ++i)
        q << ", s" << i << " AS (SELECT x.v, COALESCE(p.seq, CASE WHEN x.k >= (SELECT MIN(k) FROM t0) THEN"
          << " (SELECT seq FROM t0 WHERE t0.k > x.k ORDER BY k, seq LIMIT 1) END) s0 FROM a" << i
          << " x LEFT JOIN a0 p ON p.k = x.k AND p.rn = x.rn)"
          << ", g" << i << " AS (SELECT s0, SUM(v) sv FROM s" << i << " GROUP BY s0)";
      q << " SELECT a0.k, a0.v";
      for (int i = 1; i < n; ++i) q << ", COALESCE(g" << i << ".sv, 0)";
      q << " FROM a0";
      for (int i = 1; i < n; ++i) q << " LEFT JOIN g" << i << " ON g" << i << ".s0 = a0.seq";
      q << " ORDER BY a0.seq";
      break;
    default: break;
  }
  return q.str();
}

std::string MismatchSql() {
  return "WITH a0 AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY seq) rn FROM t0),"
         " a1 AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY seq) rn FROM t1)"
         " SELECT EXISTS (SELECT 1 FROM a1 LEFT JOIN a0 USING (k, rn) WHERE a0.seq IS NULL"
         " AND a1.k >= (SELECT MIN(k) FROM t0) AND a1.k < (SELECT MAX(k) FROM t0))";
}

TEST(JoinOracle, MergeJoinsAgreeWithSqlite) {
  const Case cases[] = {{JoinType::Inner}, {JoinType::Outer}, {JoinType::Outer, true}, {JoinType::Left}, {JoinType::LeftAggregate}};
  int checked = 0;
  for (const Case c : cases)
    for (KeyKind kind : {KeyKind::Int, KeyKind::Text})
      for (int n : {2, 3})
        for (unsigned seed = 1; seed <= 6; ++seed) {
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
            sql.Load("t" + std::to_string(t), {SqlKey(kind), "v INTEGER"}, rows);
            in.push_back({Table({KeyCol(kind), Col("v" + std::to_string(t), DBTYPE_I4)}, rows)});
          }
          SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " on keys " << c.on_keys << " text " << (kind == KeyKind::Text)
                                            << " tables " << n << " seed " << seed);
          const HRESULT hr = RunJoin(j, std::move(in));
          const Rows expected = sql.Query(OracleSql(c, n));
          ASSERT_EQ(hr, expected.empty() ? S_FALSE : S_OK);
          ASSERT_EQ(ViewRows(j), expected);
          if ((c.type == JoinType::Left || c.type == JoinType::LeftAggregate) && n == 2)
            EXPECT_EQ(std::int64_t(j.Mismatch()), std::get<std::int64_t>(sql.Query(MismatchSql())[0][0]));
          ++checked;
        }
  EXPECT_EQ(checked, 5 * 2 * 2 * 6);
}

TEST(JoinOracle, RangeJoinsAgreeWithSqlite) {
  for (JoinType type : {JoinType::Distribute, JoinType::RBA})
    for (int n : {2, 3})
      for (unsigned seed = 1; seed <= 8; ++seed) {
        if (type == JoinType::Distribute && n == 3) continue;
        std::mt19937 rng(seed * 104729 + unsigned(type) + n);
        Sql sql;
        JoinSettings s;
        s.type = std::uint32_t(type);
        s.range_column = 1;
        s.distribute_column = 1;
        // The range table: starts strictly increasing, lengths 0..30.
        std::vector<std::vector<MemoryValue>> ranges;
        int start = int(rng() % 20);
        const int count = int(rng() % 1500) + 300;
        for (int i = 0; i < count; ++i) {
          ranges.push_back({std::int32_t(start), std::int32_t(rng() % 31)});
          start += int(rng() % 25) + 1;
        }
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
          // Lengths are at most 30, so only ranges starting 30 below can hold a point.
          q = "SELECT t0.k, t0.v, COALESCE(t1.len, 0) FROM t0 LEFT JOIN t1 ON t1.seq = (SELECT MIN(seq) FROM t1"
              " WHERE t1.k <= t0.k AND t1.k >= t0.k - 30 AND (t0.k = t1.k OR t0.k - t1.k < t1.len)) ORDER BY t0.seq";
        } else {
          sql.Load("t0", {"k INTEGER", "len INTEGER"}, ranges);
          in.push_back({Table({Col("k", DBTYPE_I4), Col("len", DBTYPE_I4)}, ranges)});
          sql.Exec("CREATE TABLE r AS SELECT seq, k, len, CASE WHEN len > 0 THEN k + len ELSE"
                   " COALESCE(LEAD(k) OVER (ORDER BY seq), 9e18) END e FROM t0");
          sql.Exec("CREATE INDEX r_k ON r(k)");
          std::ostringstream o;
          o << "WITH unused AS (SELECT 1)";
          for (int t = 1; t < n; ++t) {
            sql.Load("t" + std::to_string(t), {"k INTEGER", "v INTEGER"}, others[t - 1]);
            in.push_back({Table({Col("k", DBTYPE_I4), Col("v", DBTYPE_I4)}, others[t - 1])});
            // A range holding x starts at most 30 below it, or is the last start
            // at or below it (a length-0 range runs to the next start).
            o << ", x" << t << " AS (SELECT x.v, (SELECT MIN(r.seq) FROM r WHERE r.k <= x.k AND x.k < r.e AND"
              << " (r.k >= x.k - 30 OR r.k = (SELECT MAX(k) FROM r r2 WHERE r2.k <= x.k))) s0 FROM t" << t
              << " x WHERE x.k >= (SELECT MIN(k) FROM t0)), g" << t << " AS (SELECT s0, SUM(v) sv FROM x" << t << " GROUP BY s0)";
          }
          o << " SELECT r.k, r.len";
          for (int t = 1; t < n; ++t) o << ", COALESCE(g" << t << ".sv, 0)";
          o << " FROM r";
          for (int t = 1; t < n; ++t) o << " LEFT JOIN g" << t << " ON g" << t << ".s0 = r.seq";
          o << " ORDER BY r.seq";
          q = o.str();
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
      k += int(rng() % 3 == 0);
      rows.push_back({std::int32_t(k), std::int32_t(rng() % processors), double(int(rng() % 100))});
    }
    Sql sql;
    sql.Load("t0", {"k INTEGER", "cpu INTEGER", "ev REAL"}, rows);
    JoinSettings s;
    s.type = std::uint32_t(JoinType::CPU);
    s.processor_column = 1;
    std::ostringstream q;
    q << "SELECT k, SUM(ev)";
    for (int p = 0; p < processors; ++p) {
      s.processor_names.push_back("cpu" + std::to_string(p));
      q << ", COALESCE((SELECT ev FROM t0 x WHERE x.k = g.k AND x.cpu = " << p << " ORDER BY seq DESC LIMIT 1), 0.0)";
    }
    q << " FROM t0 g GROUP BY k ORDER BY MIN(seq)";
    Join j(s, {});
    std::vector<TableInput> in;
    in.push_back({Table({Col("k", DBTYPE_I4), Col("cpu", DBTYPE_I4), Col("ev", DBTYPE_R8, 8, kFlagEvent | kFlagSum)}, rows, true)});
    ASSERT_EQ(RunJoin(j, std::move(in)), S_OK);
    EXPECT_EQ(ViewRows(j), sql.Query(q.str())) << "seed " << seed;
  }
}

}  // namespace
}  // namespace lattisk
