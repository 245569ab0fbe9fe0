// The SQLite side of the join checks and benchmarks: loading the same tables
// into an in-memory database, and the SQL whose rows each join must give.
// Sql::Load binds every value as a parameter and indexes (k, seq).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>

#include "fixtures.h"

namespace lattisk::testing {

using Rows = std::vector<std::vector<Out>>;

class Sql {
 public:
  Sql() { sqlite3_open(":memory:", &db_); }
  ~Sql() { sqlite3_close(db_); }
  sqlite3* Handle() const { return db_; }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
      throw std::runtime_error(std::string(err ? err : "") + "\n" + sql);
  }
  Rows Query(const std::string& sql) {
    Rows rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + "\n" + sql);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<Out> r;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: r.push_back(std::int64_t(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: r.push_back(sqlite3_column_double(st, c)); break;
          case SQLITE_TEXT: r.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)))); break;
          default: r.emplace_back();  // NULL
        }
      }
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
  }
  // Steps through every row of a query; the row count.
  std::size_t Count(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + "\n" + sql);
    std::size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_finalize(st);
    return n;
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
    if (sqlite3_prepare_v2(db_, ins.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(ins);
    Exec("BEGIN");
    for (std::size_t s = 0; s < rows.size(); ++s) {
      sqlite3_reset(st);
      sqlite3_bind_int64(st, 1, std::int64_t(s));
      for (std::size_t c = 0; c < rows[s].size(); ++c) {
        const auto& v = rows[s][c];
        const int at = int(c) + 2;
        if (auto* i = std::get_if<std::int32_t>(&v))
          sqlite3_bind_int64(st, at, *i);
        else if (auto* u = std::get_if<std::uint32_t>(&v))
          sqlite3_bind_int64(st, at, *u);
        else if (auto* d = std::get_if<double>(&v))
          sqlite3_bind_double(st, at, *d);
        else if (auto* w = std::get_if<std::u16string>(&v)) {
          const std::string t = Utf16ToUtf8(*w);
          sqlite3_bind_text(st, at, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        } else
          sqlite3_bind_null(st, at);
      }
      if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
    Exec("CREATE INDEX " + name + "_k ON " + name + "(k, seq)");
  }

 private:
  sqlite3* db_ = nullptr;
};

enum class KeyKind { Int, Text };

// A random table (k, v) sorted by k: keys from a small domain so they repeat.
inline std::vector<std::vector<MemoryValue>> RandomTable(std::mt19937& rng, KeyKind kind, int rows, int domain) {
  std::vector<int> keys(rows);
  for (int& k : keys) k = int(rng() % domain);
  std::sort(keys.begin(), keys.end());
  std::vector<std::vector<MemoryValue>> out;
  for (int k : keys) {
    MemoryValue key = kind == KeyKind::Int
                          ? MemoryValue(std::int32_t(k))
                          : MemoryValue(Utf8ToUtf16(std::string("k").append(std::to_string(10000000 + k))));
    out.push_back({key, std::int32_t(rng() % 2000) - 1000});
  }
  return out;
}

inline SourceColumn KeyCol(KeyKind kind) {
  return kind == KeyKind::Int ? Col("k", DBTYPE_I4) : Col("k", DBTYPE_WSTR, 16);
}
inline std::string SqlKey(KeyKind kind) { return kind == KeyKind::Int ? "k INTEGER" : "k TEXT COLLATE NOCASE"; }

struct Case {
  JoinType type;
  bool on_keys = false;
};

// The SQL whose rows the join must give, for n tables t0..t(n-1) with (seq, k, v):
// named intermediate tables, then the final query. Small checks run them as
// one WITH query; large runs make each an indexed temporary table first.
struct OracleQuery {
  struct Part {
    std::string name, body, index;  // index: the columns to index, or empty
  };
  std::vector<Part> parts;
  std::string select;

  std::string AsOneQuery() const {
    std::string q;
    for (std::size_t i = 0; i < parts.size(); ++i)
      q += (i ? ", " : "WITH ") + parts[i].name + " AS (" + parts[i].body + ")";
    return q + (parts.empty() ? "" : " ") + select;
  }
  // Statements that make the parts as temporary tables, then the query.
  std::vector<std::string> AsSteps() const {
    std::vector<std::string> steps;
    for (const Part& p : parts) {
      steps.push_back("CREATE TEMP TABLE " + p.name + " AS " + p.body);
      if (!p.index.empty()) steps.push_back("CREATE INDEX " + p.name + "_ix ON " + p.name + "(" + p.index + ")");
    }
    steps.push_back(select);
    return steps;
  }
  std::vector<std::string> Drops() const {
    std::vector<std::string> d;
    for (const Part& p : parts) d.push_back("DROP TABLE " + p.name);
    return d;
  }
};

inline OracleQuery OracleParts(Case c, int n) {
  OracleQuery o;
  auto add = [&](std::string name, std::string body, std::string index) { o.parts.push_back({name, body, index}); };
  auto numbered = [&] {
    for (int i = 0; i < n; ++i)
      add(std::string("a").append(std::to_string(i)),
          std::string("SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY seq) rn FROM t").append(std::to_string(i)),
          "k, rn");
  };
  std::ostringstream q;
  switch (c.type) {
    case JoinType::Inner:
      for (int i = 1; i < n; ++i)
        add("f" + std::to_string(i),
            "SELECT * FROM t" + std::to_string(i) + " WHERE seq IN (SELECT MIN(seq) FROM t" + std::to_string(i) +
                " GROUP BY k)",
            "k");
      q << "SELECT t0.k, t0.v";
      for (int i = 1; i < n; ++i) q << ", f" << i << ".v";
      q << " FROM t0";
      for (int i = 1; i < n; ++i) q << " JOIN f" << i << " ON f" << i << ".k = t0.k";
      q << " ORDER BY t0.seq";
      break;
    case JoinType::Outer:
      if (!c.on_keys) {
        numbered();
        std::string u;
        for (int i = 0; i < n; ++i) u += (i ? " UNION SELECT k, rn FROM a" : "SELECT k, rn FROM a") + std::to_string(i);
        add("u", u, "");
        // The key as the join spells it: the first table holding (k, rn).
        q << "SELECT COALESCE(";
        for (int i = 0; i < n; ++i) q << (i ? ", a" : "a") << i << ".k";
        q << ")";
        for (int i = 0; i < n; ++i) q << ", COALESCE(a" << i << ".v, 0)";
        q << " FROM u";
        for (int i = 0; i < n; ++i) q << " LEFT JOIN a" << i << " USING (k, rn)";
        q << " ORDER BY u.k, u.rn";
      } else {
        // With one MIN() in a group, SQLite takes the bare k from that row: the
        // group's first row, whose spelling the join keeps.
        for (int i = 0; i < n; ++i)
          add("g" + std::to_string(i), "SELECT k, SUM(v) v, MIN(seq) s FROM t" + std::to_string(i) + " GROUP BY k",
              "k");
        std::string u;
        for (int i = 0; i < n; ++i) u += (i ? " UNION SELECT k FROM g" : "SELECT k FROM g") + std::to_string(i);
        add("u", u, "");
        q << "SELECT COALESCE(";
        for (int i = 0; i < n; ++i) q << (i ? ", g" : "g") << i << ".k";
        q << ")";
        for (int i = 0; i < n; ++i) q << ", COALESCE(g" << i << ".v, 0)";
        q << " FROM u";
        for (int i = 0; i < n; ++i) q << " LEFT JOIN g" << i << " USING (k)";
        q << " ORDER BY u.k";
      }
      break;
    case JoinType::Left:
      numbered();
      q << "SELECT a0.k, a0.v";
      for (int i = 1; i < n; ++i) q << ", COALESCE(a" << i << ".v, 0)";
      q << " FROM a0";
      for (int i = 1; i < n; ++i) q << " LEFT JOIN a" << i << " ON a" << i << ".k = a0.k AND a" << i << ".rn = a0.rn";
      q << " ORDER BY a0.seq";
      break;
    case JoinType::LeftAggregate:
      // Each right row goes to its (k, rn) partner, else to the first T0 row
      // of a greater key (rows before T0's first key are dropped).
      numbered();
      for (int i = 1; i < n; ++i) {
        const std::string si = "s" + std::to_string(i);
        // s0 is cast so that it joins by index with the integer seq column.
        add(si,
            "SELECT x.v, CAST(COALESCE(p.seq, CASE WHEN x.k >= (SELECT MIN(k) FROM t0) THEN"
            " (SELECT seq FROM t0 WHERE t0.k > x.k ORDER BY k, seq LIMIT 1) END) AS INTEGER) s0 FROM a" +
                std::to_string(i) + " x LEFT JOIN a0 p ON p.k = x.k AND p.rn = x.rn",
            "");
        add("g" + std::to_string(i), "SELECT s0, SUM(v) sv FROM " + si + " GROUP BY s0", "s0");
      }
      q << "SELECT a0.k, a0.v";
      for (int i = 1; i < n; ++i) q << ", COALESCE(g" << i << ".sv, 0)";
      q << " FROM a0";
      for (int i = 1; i < n; ++i) q << " LEFT JOIN g" << i << " ON g" << i << ".s0 = a0.seq";
      q << " ORDER BY a0.seq";
      break;
    default: break;
  }
  o.select = q.str();
  return o;
}

inline std::string OracleSql(Case c, int n) { return OracleParts(c, n).AsOneQuery(); }

inline std::string MismatchSql() {
  return "WITH a0 AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY seq) rn FROM t0),"
         " a1 AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY seq) rn FROM t1)"
         " SELECT EXISTS (SELECT 1 FROM a1 LEFT JOIN a0 USING (k, rn) WHERE a0.seq IS NULL"
         " AND a1.k >= (SELECT MIN(k) FROM t0) AND a1.k < (SELECT MAX(k) FROM t0))";
}

// Distribute over t0(k, v) points and t1(k, len) ranges of length at most 30
// (so only ranges starting 30 below a point can hold it).
inline std::string DistributeSql() {
  return "SELECT t0.k, t0.v, COALESCE(t1.len, 0) FROM t0 LEFT JOIN t1 ON t1.seq = (SELECT MIN(seq) FROM t1"
         " WHERE t1.k <= t0.k AND t1.k >= t0.k - 30 AND (t0.k = t1.k OR t0.k - t1.k < t1.len)) ORDER BY t0.seq";
}

// RBA over t0(k, len) ranges (starts strictly increasing, lengths at most 30)
// and t1.. (k, v): r holds each range's end.
inline OracleQuery RbaParts(int n) {
  OracleQuery o;
  o.parts.push_back({"r",
                     "SELECT seq, k, len, CASE WHEN len > 0 THEN k + len ELSE"
                     " COALESCE(LEAD(k) OVER (ORDER BY seq), 9e18) END e FROM t0",
                     "k"});
  for (int t = 1; t < n; ++t) {
    const std::string ts = std::to_string(t);
    // A range holding x starts at most 30 below it, or is the last start at
    // or below it (a length-0 range runs to the next start): two indexed
    // lookups, so the query stays O(n log n).
    o.parts.push_back(
        {"x" + ts,
         "SELECT x.v, CAST((SELECT MIN(seq) FROM (SELECT seq FROM r WHERE r.k BETWEEN x.k - 30 AND x.k"
         " AND x.k < r.e UNION ALL SELECT seq FROM r WHERE r.k = (SELECT MAX(k) FROM r r2 WHERE r2.k <= x.k)"
         " AND x.k < r.e)) AS INTEGER) s0 FROM t" +
             ts + " x WHERE x.k >= (SELECT MIN(k) FROM t0)",
         ""});
    o.parts.push_back({"g" + ts, "SELECT s0, SUM(v) sv FROM x" + ts + " GROUP BY s0", "s0"});
  }
  std::ostringstream q;
  q << "SELECT r.k, r.len";
  for (int t = 1; t < n; ++t) q << ", COALESCE(g" << t << ".sv, 0)";
  q << " FROM r";
  for (int t = 1; t < n; ++t) q << " LEFT JOIN g" << t << " ON g" << t << ".s0 = r.seq";
  q << " ORDER BY r.seq";
  o.select = q.str();
  return o;
}

// Processor join over t0(k, cpu, ev).
inline std::string CpuSql(int processors) {
  std::ostringstream q;
  q << "SELECT k, SUM(ev)";
  for (int p = 0; p < processors; ++p)
    q << ", COALESCE((SELECT ev FROM t0 x WHERE x.k = g.k AND x.cpu = " << p << " ORDER BY seq DESC LIMIT 1), 0.0)";
  q << " FROM t0 g GROUP BY k ORDER BY MIN(seq)";
  return q.str();
}

}  // namespace lattisk::testing
