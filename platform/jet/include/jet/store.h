// The database store behind ".sdb" files: a connection, prepared statements,
// transactions and table definitions, over an SQLite file.
//
// This is the one layer that knows the engine; every consumer (the record
// layer's consumer library, direct SQL readers, a rowset provider face) reaches
// the file through it and sees only the types below.
//
// Operations and costs:
// - Database::Open / CreateEmpty: open or make a file; O(1) plus reading the
//   schema page. Open never creates a missing file.
// - Prepare / Execute: statements in the Jet dialect this system writes; DDL
//   type names are translated (dialect.h), everything else runs as written.
//   Prepare costs one parse; a Statement is reused with Reset.
// - Begin / Commit / Rollback: one flat transaction (no nesting).
// - Columns / Tables: read the catalogue, O(columns) / O(tables).
// - DropColumn / AddColumn: rewrite the table (DROP) or append a column (ADD).
//
// Invariants:
// - Double-quoted string literals are refused: "x" is an identifier only, so
//   outside values must be bound as parameters.
// - Text columns compare without case (ASCII folding), as Jet compares text.
// - Every open connection holds a shared lock on its file that other processes
//   see (files.h); a file that any connection has open is never replaced.
// - A busy timeout and the rollback journal: one file beside the data at most,
//   and only while a transaction is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/dialect.h"

// The engine's handles, opaque to every user of this header.
struct sqlite3;
struct sqlite3_stmt;

namespace jet {

class FileShare;

enum class Code {
  kOk,
  kNotFound,      // the file, table or column does not exist
  kAccessDenied,  // the file may not be read or written
  kNotADatabase,  // the file is not a database (a text, a folder, a device)
  kDamaged,       // a database file whose pages are damaged or cut short
  kDiskFull,      // no room left on the disk (or in the user's quota)
  kBusy,          // another connection holds a lock for too long
  kInUse,         // the file is open elsewhere and cannot be replaced
  kReadOnly,      // the connection or file cannot be written
  kTooLong,       // a text longer than its column allows
  kSyntax,        // a statement or type name that cannot be run
  kMisuse,        // a call on a closed connection or an unprepared statement
  kFailed,        // any other engine or file-system failure
};

// The outcome of a store operation, with a message meant for people.
struct Status {
  Code code = Code::kOk;
  std::string message;

  bool ok() const { return code == Code::kOk; }
  static Status Ok() { return {}; }
};

// The kind of a value as the engine holds it in one row.
enum class ValueKind { kNull, kInteger, kReal, kText, kBlob };

struct ColumnInfo {
  std::string name;
  ColumnType type;       // from the declared type (dialect.h)
  std::string declared;  // the declaration as stored in the file
};

class Database;

// A prepared statement. Parameters count from 1; result columns from 0.
// Text handed to Bind* is copied, so the caller's buffer may go at once.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  bool prepared() const { return stmt_ != nullptr; }
  void Finalize();

  // Index of a named parameter ("@Name", kept with its prefix), 0 when absent.
  int ParameterIndex(std::string_view name) const;
  int ParameterCount() const;
  Status BindNull(int index);
  Status BindInteger(int index, std::int64_t value);
  Status BindReal(int index, double value);
  Status BindText(int index, std::u16string_view value);
  Status BindText(int index, std::string_view utf8);

  // Runs to the next row: true with a row, false when done; failures in *status.
  bool Step(Status* status);
  // Runs a statement that yields no rows, or ignores them.
  Status Run();
  void Reset();
  void ClearBindings();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  // The declared type of a result column that comes straight from a table
  // column (how a rowset describes it); nothing for an expression.
  std::optional<ColumnType> DeclaredType(int column) const;
  ValueKind Kind(int column) const;
  std::int64_t Integer(int column) const;
  double Real(int column) const;
  std::u16string_view Text16(int column) const;
  std::string_view Text8(int column) const;

 private:
  friend class Database;
  sqlite3_stmt* stmt_ = nullptr;
  Database* db_ = nullptr;
};

enum class OpenMode { kReadWrite, kReadOnly };

class Database {
 public:
  Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Makes an empty database file at `path`; fails with kInUse when a file is
  // already there (callers replace files through files.h, never by overwrite).
  static Status CreateEmpty(const std::string& path);

  Status Open(const std::string& path, OpenMode mode = OpenMode::kReadWrite);
  // Finalizes nothing: statements must be finalized by their owners first.
  void Close();
  bool is_open() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  bool read_only() const;

  Status Prepare(std::string_view jet_sql, Statement* statement);
  // Runs every statement of the text, one after another.
  Status Execute(std::string_view jet_sql);

  Status Begin();
  Status Commit();
  Status Rollback();
  bool InTransaction() const;

  // Table names in creation order, internal tables of the engine included
  // (their names begin with "sqlite_"); `system` marks those.
  struct TableEntry {
    std::string name;
    bool system = false;
  };
  Status Tables(std::vector<TableEntry>* tables);
  // The columns of a table in their physical order; kNotFound for no table.
  Status Columns(std::string_view table, std::vector<ColumnInfo>* columns);
  Status DropColumn(std::string_view table, std::string_view column);
  Status AddColumn(std::string_view table, std::string_view column, const ColumnType& type);

  // The engine's message for its last failure on this connection.
  std::string LastMessage() const;

 private:
  friend class Statement;
  Status Fail(int rc, std::string_view what) const;

  sqlite3* db_ = nullptr;
  std::string path_;
  std::unique_ptr<FileShare> share_;
};

// An identifier quoted for the engine ("a""b").
std::string QuoteIdentifier(std::string_view name);

}  // namespace jet
