// The schema tables, expanded from schema.def and records.def.
#include "cindral/schema.h"

namespace Cindral::schema {
namespace {

// One row per column line of schema.def, in that file's order. ColumnAt uses a Column value as the
// row number, so rows and enum must keep the same order; the assertion below checks only the
// count.
constexpr ColumnDef kColumns[] = {
#define CINDRAL_TABLE(t)
#define CINDRAL_COLUMN(t, c, type, size) {#c, Table::t, Type::type, size},
#include "cindral/schema.def"
#undef CINDRAL_TABLE
#undef CINDRAL_COLUMN
};
static_assert(std::size(kColumns) == kColumnCount);

// The count is eight bits wide, so a table can have at most 255 columns before it wraps.
constexpr std::uint8_t CountOf(Table t) {
  std::uint8_t n = 0;
  for (const ColumnDef& c : kColumns) n += c.table == t ? 1 : 0;
  return n;
}
// ColumnsOf takes a run of rows starting here, so the columns of a table must stand together in
// schema.def. A table without columns gets Column{} with a count of 0, an empty run.
constexpr Column FirstOf(Table t) {
  for (std::size_t i = 0; i < kColumnCount; ++i)
    if (kColumns[i].table == t) return static_cast<Column>(i);
  return Column{};
}

constexpr TableDef kTables[] = {
#define CINDRAL_TABLE(t) {#t, FirstOf(Table::t), CountOf(Table::t)},
#define CINDRAL_COLUMN(t, c, type, size)
#include "cindral/schema.def"
#undef CINDRAL_TABLE
#undef CINDRAL_COLUMN
};
static_assert(std::size(kTables) == kTableCount);

struct Param {
  Record record;
  Column column;
};
constexpr Param kParams[] = {
#define CINDRAL_RECORD(m, t)
#define CINDRAL_PARAM(m, t, c) {Record::m, Column::t##_##c},
#include "cindral/records.def"
#undef CINDRAL_RECORD
#undef CINDRAL_PARAM
};

// Every parameter belongs to its method's table, and each method names every
// column of its table once (records.def lists a method's parameters together).
constexpr bool ParamsCoverTables() {
  for (const Param& p : kParams) {
    std::size_t same = 0;
    // Each parameter also meets itself, so a sum of 1 means unique and 2 means the record lists
    // that column twice.
    for (const Param& q : kParams) same += (q.record == p.record && q.column == p.column) ? 1 : 0;
    if (same != 1) return false;
  }
  return true;
}
static_assert(ParamsCoverTables());

// A span needs plain Column values side by side, while kParams has a Record between them; hence
// this copy in the same order.
constexpr auto kParamColumns = [] {
  std::array<Column, std::size(kParams)> out{};
  for (std::size_t i = 0; i < std::size(kParams); ++i) out[i] = kParams[i].column;
  return out;
}();

// For a record without parameters the 0 is harmless, because ParamCount is 0 too and the span is
// empty.
constexpr std::size_t ParamStart(Record r) {
  for (std::size_t i = 0; i < std::size(kParams); ++i)
    if (kParams[i].record == r) return i;
  return 0;
}
constexpr std::size_t ParamCount(Record r) {
  std::size_t n = 0;
  for (const Param& p : kParams) n += p.record == r ? 1 : 0;
  return n;
}

const RecordDef kRecords[] = {
#define CINDRAL_RECORD(m, t) \
  {#m, Table::t, std::span<const Column>(kParamColumns.data() + ParamStart(Record::m), ParamCount(Record::m))},
#define CINDRAL_PARAM(m, t, c)
#include "cindral/records.def"
#undef CINDRAL_RECORD
#undef CINDRAL_PARAM
};
static_assert(std::size(kRecords) == kRecordCount);

// These two checks complete ParamsCoverTables: distinct columns, all of the right table and as
// many as the table has, must be the whole table.
#define CINDRAL_RECORD(m, t) static_assert(ParamCount(Record::m) == CountOf(Table::t));
#define CINDRAL_PARAM(m, t, c) static_assert(kColumns[static_cast<std::size_t>(Column::t##_##c)].table == Table::t);
#include "cindral/records.def"
#undef CINDRAL_RECORD
#undef CINDRAL_PARAM

}  // namespace

const std::array<Table, kTableCount> kOpenOrder = {
    Table::TblPrivilegeLevelSummary,
    Table::TblActivitySummary,
    Table::TblEventActivity,
    Table::TblHelpFiles,
    Table::TblEventObjects,
    Table::TblEvents,
    Table::TblModuleNames,
    Table::TblModuleSections,
    Table::TblProcesses,
    Table::TblRootFiles,
    Table::TblSamples,
    Table::TblSamplesOverTime,
    Table::TblThreads,
    Table::TblCommonSchemaVersion,
    Table::TblCPUMap,
    Table::TblCPUDescription,
};

// The three lookups index without a range check, so callers must pass a real enumerator.
const TableDef& TableAt(Table table) { return kTables[Index(table)]; }
const ColumnDef& ColumnAt(Column column) { return kColumns[Index(column)]; }
const RecordDef& RecordAt(Record record) { return kRecords[static_cast<std::size_t>(record)]; }
std::span<const ColumnDef> ColumnsOf(Table table) {
  const TableDef& t = TableAt(table);
  return {kColumns + Index(t.first), t.count};
}

}  // namespace Cindral::schema
