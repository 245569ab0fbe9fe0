// Cindral: the sampling database record layer. A CindralRoot stands for one
// open ".sdb" file: it creates the file with its sixteen tables and version
// row, opens it with every table and column ordinal, checks the schema
// version, and reads and writes one row at a time through one record method
// per table; last-index queries answer the largest index in use.
//
// Results are HRESULTs (32-bit); the most recent one stays in the result word
// (GetLastResult). Create and Open answer the first step that failed, and
// their error text (GetLastErrorText) names its cause: the file is missing,
// in use by another process, read-only, not a sampling database or damaged,
// or the disk is full. Open does not refuse a file of another schema
// version: callers ask CheckCompatibility.
//
// Every record method has a positional form (one pointer per column, as the
// record layer's contract) and a row form (a row struct of the table's
// columns), both generated from records.def and schema.def: a pointer of the
// wrong type does not compile, and the count of columns cannot drift.
//
// Create builds the new database beside the file it replaces and renames it
// into place, through a symbolic link onto the file the link names. A Create
// killed on the way leaves its sibling ("NAME.sdb.new-PID-XXXXXX") behind;
// the next Create of that file removes it.
//
// Texts are UTF-16. A text a Read hands out belongs to the table's row buffer:
// it stays valid until the next move on that table, or Close. A NULL column
// reads as 0, 0.0, false or "". Text longer than its CHAR(n) column is refused
// (DB_E_ERRORSOCCURRED, nothing written); MEMO texts are kept whole.
//
// Durability: inserts and updates are collected in one transaction that is
// committed before any move, read query or Close. A crash loses the rows
// written since then; Create never loses the file it replaces.
//
// Costs: an insert is one execution of a statement prepared once per set of
// given columns; a move is one indexed fetch. One thread at a time per root.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "base/types.h"
#include "cindral/schema.h"
#include "ombrath/ombrath.h"

namespace Cindral {

enum PrTAction : int {
  PrTActionRead = 0,
  PrTActionUpdate = 1,
  PrTActionInsert = 2,
  PrTActionMoveNext = 3,
  PrTActionMovePrev = 4,
  PrTActionMoveFirst = 5,
};

enum PrTCommonSchemaCompatibility : int {
  PrTSchemaOtherMajor = 1,
  PrTSchemaOtherMinor = 2,
  PrTSchemaIdentical = 3,
};

// Column pointer types of the record methods (null: the column takes no part).
using IntCol = std::int32_t*;
using TextCol = const char16_t**;
using BitCol = bool*;
using DateCol = double*;

// The pointer type of a column's schema type.
template <schema::Type T>
using ColumnPointerOfType =
    std::conditional_t<T == schema::Type::INT, IntCol,
                       std::conditional_t<T == schema::Type::BIT, BitCol,
                                          std::conditional_t<T == schema::Type::DATETIME, DateCol, TextCol>>>;
template <schema::Column C>
using ColumnPointer = ColumnPointerOfType<schema::TypeOf(C)>;

// Rows of the record methods: a member per column in parameter order. A row
// a read fills holds texts of the table's row buffer (valid until the next
// move on that table); texts to write are the caller's.
#include "cindral_rows.inc"

class CindralRoot : public Ombrath::OmbrathRoot {
 public:
  CindralRoot();
  ~CindralRoot() override;

  LONG Open(std::u16string_view path, std::u16string_view second) override;
  LONG Create(std::u16string_view path, std::u16string_view second) override;
  void Close() override;

  LONG GetCindralVersion(LONG* major, LONG* minor);
  PrTCommonSchemaCompatibility CheckCompatibility(const LONG* major, const LONG* minor);

  // One record method per table, in two forms: the positional one takes a
  // pointer per column in parameter order (null: the column takes no part;
  // a column an older file lacks takes no part either); the row form passes
  // every member of the row. CommonSchemaVersionRecord reads and moves only.
  // Both are generated from records.def and schema.def, so each pointer has
  // its column's type.
#include "cindral_methods.inc"

  // The largest index in use; 0 for an empty table. A failure also answers 0
  // and leaves its HRESULT in the result word (S_OK after a success).
  std::int32_t GetLastActivitySummaryIndex();
  std::int32_t GetLastEventActivityIndex();
  std::int32_t GetLastHelpFileIndex();
  std::int32_t GetLastEventObjectIndex();
  std::int32_t GetLastEventIndex();
  std::int32_t GetLastModuleNameIndex();
  std::int32_t GetLastModuleSectionIndex();
  std::int32_t GetLastProcessIndex();
  std::int32_t GetLastRootFileIndex();
  std::int32_t GetLastSampleIndex();
  std::int32_t GetLastSampleOverTimeIndex();
  std::int32_t GetLastThreadIndex();

  // The result word: the HRESULT of the most recent operation.
  HRESULT GetLastResult() const { return m_hr; }
  // Whether Open found a column (false for columns an older file lacks).
  bool HasColumn(schema::Column column) const;

 private:
  // A column pointer of a record method, tagged with the kind it points to.
  struct Arg {
    Arg(std::int32_t* p) : kind(schema::Kind::kInt), ptr(p) {}
    Arg(const char16_t** p) : kind(schema::Kind::kText), ptr(p) {}
    Arg(bool* p) : kind(schema::Kind::kBit), ptr(p) {}
    Arg(double* p) : kind(schema::Kind::kDate), ptr(p) {}
    schema::Kind kind;
    void* ptr;
  };
  LONG Record(schema::Record record, PrTAction action, std::initializer_list<Arg> args);
  std::int32_t LastIndex(schema::Column index);
  HRESULT RebuildTextColumns();
  HRESULT InsertVersionRow();
  // The first failure's HRESULT, with its cause in *cause.
  HRESULT Build(std::u16string_view path, std::u16string_view second, jet::Status* cause);

  std::array<Ombrath::PrTable, schema::kTableCount> tables_;
  // Ordinal of each column in its table's accessor; 0 while missing.
  std::array<ULONG, schema::kColumnCount> ordinals_{};
  // The pointer kind each column takes, from the schema.
  std::array<schema::Kind, schema::kColumnCount> kinds_{};
};

}  // namespace Cindral

// Answers the schema version this library writes: true unless `major` is null.
extern "C" bool GetCindralVersion(LONG* major, LONG* minor);
