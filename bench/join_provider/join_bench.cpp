// Each join type over sorted inputs of up to a million rows per table (two and
// three tables, integer and text keys), side by side with SQLite running the
// equivalent SQL over the same rows in an in-memory database. Loading the
// tables is outside the timed part on both sides; the counters give input
// rows per second.
//
// Run: lattisk_join_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "oracle_sql.h"

namespace {

using namespace lattisk;
using namespace lattisk::testing;

// Runs each entry of kShapes through two benchmarks, Lattisk and Sqlite, which are registered
// during static initialization, before main starts. Both call MakeInputs with the same shape and
// row count, and its fixed seed gives them identical rows. Columns describes those rows to both
// sides, so it must agree with MakeInputs on table order and cell layout. Each side reports the
// rows of its result as rows_out, which lets the two be compared.
struct Shape {
  JoinType type;
  bool on_keys;
  int tables;
  KeyKind kind;
};

// MakeInputs builds two tables for Distribute and one for CPU whatever the tables field says, and
// gives Distribute and RBA integer keys, so those entries must state the same values.
constexpr Shape kShapes[] = {
    {JoinType::Inner, false, 2, KeyKind::Int},         {JoinType::Inner, false, 3, KeyKind::Int},
    {JoinType::Inner, false, 2, KeyKind::Text},        {JoinType::Outer, false, 2, KeyKind::Int},
    {JoinType::Outer, false, 3, KeyKind::Int},         {JoinType::Outer, false, 2, KeyKind::Text},
    {JoinType::Outer, true, 2, KeyKind::Int},          {JoinType::Outer, true, 3, KeyKind::Text},
    {JoinType::Left, false, 2, KeyKind::Int},          {JoinType::Left, false, 3, KeyKind::Text},
    {JoinType::LeftAggregate, false, 2, KeyKind::Int}, {JoinType::LeftAggregate, false, 2, KeyKind::Text},
    {JoinType::Distribute, false, 2, KeyKind::Int},    {JoinType::RBA, false, 2, KeyKind::Int},
    {JoinType::RBA, false, 3, KeyKind::Int},           {JoinType::CPU, false, 1, KeyKind::Int},
};

using TableRows = std::vector<std::vector<MemoryValue>>;

// The generator is seeded on every call and shared by the tables of one call, so results repeat
// between calls while each table continues the random sequence.
std::vector<TableRows> MakeInputs(const Shape& s, int rows) {
  std::mt19937 rng(42);
  std::vector<TableRows> t;
  if (s.type == JoinType::Distribute || s.type == JoinType::RBA) {
    TableRows ranges;
    int start = 0;
    for (int i = 0; i < rows; ++i) {
      // Starts rise by 1 to 25 and lengths run from 0 to 30, so ranges may be empty, leave gaps or
      // overlap. For example, start 0 with length 30 reaches past a next start of 5.
      ranges.push_back({std::int32_t(start), std::int32_t(rng() % 31)});
      start += int(rng() % 25) + 1;
    }
    // The domain lies beyond the last start. At 1,000,000 rows it is at most 25,000,000, well
    // within 32 bits.
    const int domain = start;
    // The range table comes second for Distribute but first for RBA; Columns repeats this
    // placement when it names the column "len".
    if (s.type == JoinType::Distribute) {
      t.push_back(RandomTable(rng, KeyKind::Int, rows, domain));
      t.push_back(std::move(ranges));
    } else {
      t.push_back(std::move(ranges));
      for (int i = 1; i < s.tables; ++i) t.push_back(RandomTable(rng, KeyKind::Int, rows, domain));
    }
  } else if (s.type == JoinType::CPU) {
    TableRows r;
    int k = 0;
    for (int i = 0; i < rows; ++i) {
      // The key goes up by one on about a quarter of the rows, so the rows stay sorted and about
      // four in a row share a key. Processor numbers run from 0 to 3.
      k += int(rng() % 4 == 0);
      r.push_back({std::int32_t(k), std::int32_t(rng() % 4), double(int(rng() % 100))});
    }
    t.push_back(std::move(r));
  } else {
    for (int i = 0; i < s.tables; ++i) t.push_back(RandomTable(rng, s.kind, rows, rows));
  }
  return t;
}

std::vector<SourceColumn> Columns(const Shape& s, int table) {
  if (s.type == JoinType::CPU)
    return {Col("k", DBTYPE_I4), Col("cpu", DBTYPE_I4), Col("ev", DBTYPE_R8, 8, kFlagEvent | kFlagSum)};
  const bool ranges = (s.type == JoinType::Distribute && table == 1) || (s.type == JoinType::RBA && table == 0);
  return {KeyCol(s.kind), Col(ranges ? "len" : "v", DBTYPE_I4)};
}

std::string Name(const Shape& s) {
  // Indexed by the numeric value of JoinType, so the order must follow the enum. Outer on keys
  // with three text tables becomes "OuterOnKeys/3t/text".
  const char* names[] = {"", "Inner", "Outer", "Left", "Distribute", "RBA", "CPU", "LeftAggregate"};
  std::string n = names[int(s.type)];
  if (s.on_keys) n += "OnKeys";
  return n + "/" + std::to_string(s.tables) + "t/" + (s.kind == KeyKind::Int ? "int" : "text");
}

void Lattisk(benchmark::State& state, Shape s) {
  const int rows = int(state.range(0));
  const auto inputs = MakeInputs(s, rows);
  std::size_t out = 0;
  for (auto _ : state) {
    // RunJoin takes its inputs by move, so every iteration needs new tables and a new Join, built
    // while the clock is stopped.
    state.PauseTiming();
    JoinSettings settings;
    settings.type = std::uint32_t(s.type);
    settings.merge_on_keys = s.on_keys;
    settings.range_column = 1;
    settings.distribute_column = 1;
    settings.processor_column = 1;
    // Four names for the processor numbers 0 to 3 that MakeInputs generates; Sqlite passes the
    // same count to CpuSql.
    settings.processor_names = {"cpu0", "cpu1", "cpu2", "cpu3"};
    std::vector<TableInput> in;
    for (std::size_t t = 0; t < inputs.size(); ++t)
      in.push_back({Table(Columns(s, int(t)), inputs[t], s.type == JoinType::CPU)});
    auto j = std::make_unique<Join>(settings, ColumnSelection{});
    state.ResumeTiming();
    if (FAILED(RunJoin(*j, std::move(in)))) state.SkipWithError("join failed");
    out = j->Store().RowCount();
    // The join and its inputs are freed outside the timed part.
    state.PauseTiming();
    // Without this explicit reset the join would be destroyed at the end of the scope, after
    // timing has resumed.
    j.reset();
    state.ResumeTiming();
  }
  state.counters["rows_out"] = double(out);
  // The library multiplies this by the iterations and divides by the measured time: three tables
  // of 1,000,000 rows in 1.5 seconds give 2,000,000 per second.
  state.counters["in_rows/s"] =
      benchmark::Counter(double(rows) * double(inputs.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void Sqlite(benchmark::State& state, Shape s) {
  const int rows = int(state.range(0));
  const auto inputs = MakeInputs(s, rows);
  Sql sql;
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    std::vector<std::string> cols;
    if (s.type == JoinType::CPU)
      cols = {"k INTEGER", "cpu INTEGER", "ev REAL"};
    else
      cols = {Columns(s, int(t))[1].name == "len" ? "k INTEGER" : SqlKey(s.kind),
              Columns(s, int(t))[1].name + " INTEGER"};
    sql.Load(std::string("t").append(std::to_string(t)), cols, inputs[t]);
  }
  // The merge joins' intermediate tables are made, indexed, inside the timed
  // part: they are the work SQL needs for positional pairing.
  OracleQuery query;
  if (s.type == JoinType::Distribute)
    query.select = DistributeSql();
  else if (s.type == JoinType::RBA)
    query = RbaParts(s.tables);
  else if (s.type == JoinType::CPU)
    query.select = CpuSql(4);
  else
    query = OracleParts({s.type, s.on_keys}, s.tables);
  const auto steps = query.AsSteps();
  std::size_t out = 0;
  for (auto _ : state) {
    // All steps but the last prepare tables, and the last is the query whose rows are counted.
    // With three steps, 0 and 1 are executed and 2 is counted.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) sql.Exec(steps[i]);
    out = sql.Count(steps.back());
    state.PauseTiming();
    // Drops the intermediate tables so that another iteration could create them again, with the
    // clock stopped.
    for (const auto& d : query.Drops()) sql.Exec(d);
    state.ResumeTiming();
  }
  state.counters["rows_out"] = double(out);
  state.counters["in_rows/s"] =
      benchmark::Counter(double(rows) * double(inputs.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The bool exists only so that its initializer runs the registrations. 16 shapes, two engines and
// two sizes make 64 runs, each fixed at one iteration.
const bool registered = [] {
  for (const Shape& s : kShapes) {
    benchmark::RegisterBenchmark(("Lattisk/" + Name(s)).c_str(), Lattisk, s)
        ->Arg(250000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("SQLite/" + Name(s)).c_str(), Sqlite, s)
        ->Arg(250000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
