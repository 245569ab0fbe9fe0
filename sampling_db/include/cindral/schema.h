// The sampling database schema as data (from schema.def and records.def):
// tables in creation order, their columns in CREATE TABLE order, the order in
// which a root opens its tables, and each record method's column pointers;
// column types and parameter counts also as compile-time constants.
//
// Everything here is a constant table; lookups are O(1) and CreateTableText
// builds one statement in O(columns).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Cindral::schema {

enum class Table : std::uint8_t {
#define CINDRAL_TABLE(table) table,
#define CINDRAL_COLUMN(table, column, type, size)
#include "cindral/schema.def"
#undef CINDRAL_TABLE
#undef CINDRAL_COLUMN
};

enum class Column : std::uint8_t {
#define CINDRAL_TABLE(table)
#define CINDRAL_COLUMN(table, column, type, size) table##_##column,
#include "cindral/schema.def"
#undef CINDRAL_TABLE
#undef CINDRAL_COLUMN
};

enum class Record : std::uint8_t {
#define CINDRAL_RECORD(method, table) method,
#define CINDRAL_PARAM(method, table, column)
#include "cindral/records.def"
#undef CINDRAL_RECORD
#undef CINDRAL_PARAM
};

inline constexpr std::size_t kTableCount = 16;
inline constexpr std::size_t kColumnCount = 117;
inline constexpr std::size_t kRecordCount = 16;

// Jet column types of the schema.
enum class Type : std::uint8_t { INT, CHAR, BIT, DATETIME, MEMO };
// What a record method's pointer for a column points to.
enum class Kind : std::uint8_t { kInt, kText, kBit, kDate };

struct TableDef {
  const char* name;
  Column first;        // its first column in CREATE TABLE order
  std::uint8_t count;  // its number of columns
};

struct ColumnDef {
  const char* name;
  Table table;
  Type type;
  std::uint16_t size;  // n of CHAR(n), else 0
};

// Each column's type, by column (compile-time form of ColumnAt(c).type).
inline constexpr Type kColumnTypes[] = {
#define CINDRAL_TABLE(table)
#define CINDRAL_COLUMN(table, column, type, size) Type::type,
#include "cindral/schema.def"
#undef CINDRAL_TABLE
#undef CINDRAL_COLUMN
};
constexpr Type TypeOf(Column c) { return kColumnTypes[static_cast<std::size_t>(c)]; }

// How many column pointers a record method takes.
inline constexpr Record kParamRecords[] = {
#define CINDRAL_RECORD(method, table)
#define CINDRAL_PARAM(method, table, column) Record::method,
#include "cindral/records.def"
#undef CINDRAL_RECORD
#undef CINDRAL_PARAM
};
constexpr std::size_t ParamCountOf(Record r) {
  std::size_t n = 0;
  for (Record x : kParamRecords) n += x == r ? 1 : 0;
  return n;
}

struct RecordDef {
  const char* name;
  Table table;
  std::span<const Column> params;  // in parameter order
};

const TableDef& TableAt(Table table);
const ColumnDef& ColumnAt(Column column);
const RecordDef& RecordAt(Record record);
Kind KindOf(Type type);

// The columns of a table in CREATE TABLE order.
std::span<const ColumnDef> ColumnsOf(Table table);
inline std::size_t Index(Column c) { return static_cast<std::size_t>(c); }
inline std::size_t Index(Table t) { return static_cast<std::size_t>(t); }

// The order in which a root opens its tables (its members' order).
extern const std::array<Table, kTableCount> kOpenOrder;

// "CREATE TABLE <name> (<column> <type>, ...)" in Jet's dialect.
std::string CreateTableText(Table table);
// "CHAR(50)", "INT", ...
std::string TypeText(const ColumnDef& column);

// The schema version this library writes and accepts.
inline constexpr std::int32_t kMajorVersion = 1;
inline constexpr std::int32_t kMinorVersion = 22;
inline constexpr std::int32_t kLibraryVersion = 122;

}  // namespace Cindral::schema
