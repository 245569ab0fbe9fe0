// Ombrath: the product's database consumer layer, as far as the sampling
// database record layer uses it. A root opens or creates one database file;
// tables open by name into a PrTable whose row buffer binds every column by
// ordinal; commands run SQL text, prepared with named parameters or as queries
// whose rows a PrTable holds; transactions; table definitions whose columns
// can be dropped and added again.
//
// Costs: a move is one indexed fetch (O(log rows)); consecutive forward
// moves fetch blocks of up to 256 rows at once, so a scan costs one fetch per
// block. Rows read ahead are dropped by any write through the same root; a
// writer in another program becomes visible from the next block on. Insert and
// Update run a statement prepared once per set of given columns and kept; a
// query's rows are read into memory when it opens (its results are small:
// maxima, schema lists).
//
// Durability: writes through PrTable (InsertRow, SetData) outside an explicit
// transaction are batched into one transaction that is committed before any
// move, query, command or explicit transaction of the same root, and on Close.
// A crash of the process loses the rows written since the last such commit;
// nothing already committed is ever lost or damaged.
//
// Ownership: a text handed out by GetValue belongs to the table's row buffer
// and stays valid until the next move, SetValue of that column or Close.
// A NULL column reads as 0, 0.0, false or an empty text, never as a value of
// another row. Texts longer than a CHAR(n) column allows are refused whole.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/guid.h"
#include "base/hresult.h"
#include "base/types.h"
#include "jet/store.h"
#include "oleaut/smart.h"
#include "oleaut/variant.h"

namespace Ombrath {

// Row-buffer statuses and rowset codes, with the platform's numbers.
using DBSTATUS = DWORD;
inline constexpr DBSTATUS DBSTATUS_S_OK = 0;
inline constexpr DBSTATUS DBSTATUS_S_ISNULL = 3;
inline constexpr DBSTATUS DBSTATUS_E_DATAOVERFLOW = 6;
inline constexpr DBSTATUS DBSTATUS_S_DEFAULT = 13;
inline constexpr DBSTATUS DBSTATUS_S_IGNORE = 15;

// The rowset codes live in base/hresult.def; named here too for callers
// that spell them through this namespace.
using ::DB_E_BADPARAMETERNAME;
using ::DB_E_BADROWHANDLE;
using ::DB_E_ERRORSINCOMMAND;
using ::DB_E_ERRORSOCCURRED;
using ::DB_E_NOTABLE;
using ::DB_E_NOTSUPPORTED;
using ::DB_S_ENDOFROWSET;

// Column types as table definitions report them.
using DBTYPE = WORD;
inline constexpr DBTYPE DBTYPE_I4 = 3;
inline constexpr DBTYPE DBTYPE_DATE = 7;
inline constexpr DBTYPE DBTYPE_BOOL = 11;
inline constexpr DBTYPE DBTYPE_WSTR = 130;

// The schema rowset of a database's tables: TABLE_CATALOG, TABLE_SCHEMA,
// TABLE_NAME, TABLE_TYPE ("TABLE", or "SYSTEM TABLE" for the engine's own).
inline constexpr GUID DBSCHEMA_TABLES = MakeGuid("{C8B52211-5CF3-11CE-ADE5-00AA0044773D}");

// How a table opens: 0 read only, 2 readable and writable.
enum OpenModeEnum : int { OpenModeReadOnly = 0, OpenModeReadWrite = 2 };
// The cursor asked for; rows can be fetched in both directions either way.
enum CursorTypeEnum : int { CursorForwardOnly = 0, CursorStatic = 3 };

class OmbrathRoot;

// A value for a named command parameter: a VARIANT holding a 4-byte integer
// (VT_I4), a text (VT_BSTR), a boolean, a real or a date, or nothing
// (VT_EMPTY, VT_NULL: the parameter is NULL).
class SQLSafeType {
 public:
  SQLSafeType() = default;
  SQLSafeType(std::int32_t value) : value_(static_cast<int>(value)) {}
  SQLSafeType(std::u16string_view text) : value_(text) {}
  SQLSafeType(const char16_t* text) : value_(std::u16string_view(text ? text : u"")) {}
  SQLSafeType(const VARIANT& value) : value_(value) {}

  const VARIANT& value() const { return value_; }

 private:
  CComVariant value_;
};

// One column's description in a table definition.
struct ColumnDesc {
  std::u16string name;
  DBTYPE type = DBTYPE_I4;
  ULONG size = 0;         // characters for CHAR(n); 0 for unlimited text
  jet::ColumnType store;  // the type as the store keeps it
};

// A rowset with a dynamic accessor: a base table (rows fetched one by one) or
// a query's result (rows held). Ordinals count from 1, as ordinal 0 is the
// bookmark in a rowset's column list.
class PrTable {
 public:
  PrTable();
  ~PrTable();
  PrTable(const PrTable&) = delete;
  PrTable& operator=(const PrTable&) = delete;

  bool IsOpen() const { return open_; }
  // Releases the rows, the statements and the buffer.
  void Close();

  ULONG GetColumnCount() const { return static_cast<ULONG>(columns_.size()); }
  // The column name at an ordinal (empty when out of range).
  std::u16string GetColumnName(ULONG ordinal) const;
  // The ordinal of a column by name, compared without case.
  bool GetFieldHandler(std::u16string_view name, ULONG* ordinal) const;

  // Sets the status of every column of the buffer.
  void SetRecordStatus(DBSTATUS status);
  DBSTATUS GetStatus(ULONG ordinal) const;

  // False for an ordinal that is not bound; a NULL reads as 0/false/0.0/"".
  bool GetValue(ULONG ordinal, std::int32_t* value) const;
  bool GetValue(ULONG ordinal, bool* value) const;
  bool GetValue(ULONG ordinal, double* value) const;
  bool GetValue(ULONG ordinal, const char16_t** value) const;
  // Puts a value into the buffer with status DBSTATUS_S_OK.
  bool SetValue(ULONG ordinal, std::int32_t value);
  bool SetValue(ULONG ordinal, bool value);
  bool SetValue(ULONG ordinal, double value);
  bool SetValue(ULONG ordinal, std::u16string_view value);

  // Moves: S_OK with a current row, DB_S_ENDOFROWSET with none. MovePrev from
  // past the end lands on the last row; from the first row it ends the rowset.
  HRESULT MoveFirst();
  HRESULT MoveNext();
  HRESULT MovePrev();
  bool HasCurrentRow() const { return position_ == Position::kOnRow; }

  // Writes the columns with status DBSTATUS_S_OK (or S_ISNULL) into the
  // current row; the others keep their values.
  HRESULT SetData();
  // Appends a row of the columns with status DBSTATUS_S_OK (or S_ISNULL);
  // the others are NULL. The current row stays as it was.
  HRESULT InsertRow();

 private:
  friend class OmbrathRoot;
  enum class Position { kBeforeFirst, kOnRow, kAfterLast };

  struct Field {
    DBSTATUS status = DBSTATUS_S_ISNULL;
    jet::ValueKind kind = jet::ValueKind::kNull;
    std::int64_t integer = 0;
    double real = 0.0;
    std::u16string text;
  };

  struct AheadRow {
    std::int64_t rowid = 0;
    std::vector<Field> fields;
  };
  // Forward moves fetch blocks that grow from 1 row to this many.
  static constexpr std::int64_t kAheadRows = 256;

  const Field* FieldAt(ULONG ordinal) const;
  void ReadRow(const jet::Statement& st, std::vector<Field>* fields) const;
  Field* FieldAt(ULONG ordinal);
  void ClearBuffer();
  HRESULT Fetch(bool forward);
  HRESULT CheckWritable() const;
  HRESULT BindGiven(jet::Statement& st, int first_index, std::uint64_t mask);
  std::uint64_t GivenMask(bool* too_many) const;
  HRESULT CheckLengths();
  jet::Statement* WriteStatement(bool insert, std::uint64_t mask, bool too_many, jet::Statement* scratch, HRESULT* hr);

  OmbrathRoot* root_ = nullptr;
  bool open_ = false;
  bool read_only_ = false;
  bool is_query_ = false;  // rows held in `rows_` rather than fetched
  std::string table_;      // the base table's name
  std::vector<jet::ColumnInfo> columns_;
  std::vector<Field> buffer_;
  std::vector<std::size_t> limited_;  // buffer indexes of CHAR(n) columns
  Position position_ = Position::kBeforeFirst;
  std::int64_t rowid_ = 0;     // the current row of a base table
  std::size_t row_index_ = 0;  // the current row of a query's result
  std::vector<std::vector<Field>> rows_;
  jet::Statement next_;
  jet::Statement prev_;
  // Rows after the current one, read with it; valid while the root has
  // written nothing since (write generation).
  std::vector<AheadRow> ahead_;
  std::size_t ahead_count_ = 0;
  std::size_t ahead_next_ = 0;
  std::int64_t ahead_block_ = 1;
  std::uint64_t ahead_generation_ = 0;
  // Insert and update statements, one per set of given columns (bit i for
  // ordinal i + 1; tables wider than 64 columns prepare each time).
  std::unordered_map<std::uint64_t, jet::Statement> inserts_;
  std::unordered_map<std::uint64_t, jet::Statement> updates_;
};

// A command: SQL text prepared with named parameters, or a query whose rows
// become its rowset.
class PrCommand {
 public:
  PrCommand();
  ~PrCommand();
  PrCommand(const PrCommand&) = delete;
  PrCommand& operator=(const PrCommand&) = delete;

  // Sets a named parameter of the prepared text ("@Name"). DB_E_BADPARAMETERNAME
  // for a name the text does not have.
  HRESULT SetParam(std::u16string_view name, const SQLSafeType& value);
  PrTable& Rowset() { return rowset_; }
  void Close();

 private:
  friend class OmbrathRoot;
  OmbrathRoot* root_ = nullptr;
  jet::Statement prepared_;
  PrTable rowset_;
};

class OmbrathRoot {
 public:
  OmbrathRoot();
  virtual ~OmbrathRoot();
  OmbrathRoot(const OmbrathRoot&) = delete;
  OmbrathRoot& operator=(const OmbrathRoot&) = delete;

  // Opens an existing database; a missing file is never created. The second
  // text is accepted and unused: the store has no password or options.
  virtual HRESULT Open(std::u16string_view path, std::u16string_view second);
  // Creates an empty database file at a path where no file with content is.
  virtual HRESULT Create(std::u16string_view path, std::u16string_view second);
  // Commits the pending writes, closes every table and command, then the file.
  virtual void Close();

  virtual HRESULT OpenTable(PrTable& table, std::u16string_view name, OpenModeEnum mode, CursorTypeEnum cursor);
  virtual HRESULT OpenSchemaTable(PrTable& table, const GUID& schema, OpenModeEnum mode, CursorTypeEnum cursor);
  virtual HRESULT InitQuery(PrCommand& command, std::u16string_view text);
  virtual HRESULT OpenQuery(PrCommand& command, std::u16string_view text, OpenModeEnum mode, CursorTypeEnum cursor);
  // Runs the text as a statement, or the prepared command when it is empty.
  virtual HRESULT ExecuteQuery(PrCommand& command, std::u16string_view text);

  // One explicit transaction at a time; writes inside it are not batched.
  HRESULT StartTransaction();
  HRESULT Commit();
  HRESULT Abort();

  HRESULT GetTableDefinition(std::u16string_view table, std::vector<ColumnDesc>* columns);
  HRESULT DropColumn(std::u16string_view table, std::u16string_view column);
  HRESULT AddColumn(std::u16string_view table, const ColumnDesc& column);

  bool IsOpen() const { return db_.is_open(); }
  // Commits the batched writes now; S_OK when there were none.
  HRESULT FlushWrites();
  // A message for people about the last failure of this root or its tables,
  // and the store's code for its cause.
  const std::string& GetLastErrorText() const { return last_error_; }
  jet::Code GetLastErrorCode() const { return last_code_; }

 protected:
  // The result word: the HRESULT of the most recent operation.
  HRESULT m_hr = S_OK;
  // Puts a failure's cause in place of the last one, for a derived root that
  // knows it better (or clears it, with jet::Code::kOk).
  void SetLastFailure(jet::Code code, std::string text);

 private:
  friend class PrTable;
  friend class PrCommand;
  HRESULT Failed(const jet::Status& status, HRESULT not_found);
  HRESULT BeginWrite();
  void Track(PrTable* table);
  void Untrack(PrTable* table);
  void Track(PrCommand* command);
  void Untrack(PrCommand* command);

  jet::Database db_;
  std::uint64_t write_generation_ = 1;  // changes with every write through this root
  bool batch_open_ = false;             // the open transaction is our write batch
  bool explicit_open_ = false;          // the open transaction is the caller's
  std::string last_error_;
  jet::Code last_code_ = jet::Code::kOk;
  std::set<PrTable*> tables_;
  std::set<PrCommand*> commands_;
};

// The HRESULT for a store failure (missing files and tables, damaged files,
// read-only files, refused statements).
HRESULT ToHResult(const jet::Status& status, HRESULT not_found);

}  // namespace Ombrath
