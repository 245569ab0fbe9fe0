// Connections and statements over the engine's C interface.
#include "jet/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/files.h"

namespace jet {
namespace {

// How long a connection waits for another one's lock before it gives up.
constexpr int kBusyTimeoutMs = 5000;

// The engine reads a file name that begins with "file:" (any case) as a URI
// whose query can choose another file, the memory or no locking at all. Such
// a name here is always a relative path, and "./" keeps it one.
std::string PlainFileName(const std::string& path) {
  // The length test comes first, then the prefix is compared without regard to case. "FILE:a.sdb"
  // becomes "./FILE:a.sdb", while "/tmp/file:x" starts with a slash and passes unchanged.
  bool uri = path.size() >= 5 && sqlite3_strnicmp(path.c_str(), "file:", 5) == 0;
  return uri ? "./" + path : path;
}

// Maps an engine result to a store code. The system errno matters for failed opens and I/O errors
// alone, where it separates a missing file, a refused one and a full disk.
Code CodeOf(int rc, int system_errno) {
  // The low byte is the primary code, so an extended code lands in the same case: 778 (0x30A, a
  // failed write) masks to 10, SQLITE_IOERR.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return Code::kOk;
    case SQLITE_CANTOPEN:
      if (system_errno == ENOENT) return Code::kNotFound;
      if (system_errno == EACCES || system_errno == EPERM) return Code::kAccessDenied;
      if (system_errno == ENOSPC || system_errno == EDQUOT) return Code::kDiskFull;
      return Code::kFailed;
    case SQLITE_NOTADB: return Code::kNotADatabase;
    case SQLITE_CORRUPT: return Code::kDamaged;
    case SQLITE_FULL: return Code::kDiskFull;
    case SQLITE_IOERR: return system_errno == ENOSPC || system_errno == EDQUOT ? Code::kDiskFull : Code::kFailed;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Code::kBusy;
    case SQLITE_READONLY: return Code::kReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH: return Code::kAccessDenied;
    case SQLITE_TOOBIG: return Code::kTooLong;
    case SQLITE_MISUSE: return Code::kMisuse;
    // The engine's generic error covers a missing table or column as well as bad grammar, so those
    // also come out as kSyntax.
    case SQLITE_ERROR: return Code::kSyntax;
    default: return Code::kFailed;
  }
}

// Tells whether anything but space, semicolons and "--" comments follows a prepared statement. For
// "SELECT 1; -- done" the tail " -- done" passes; for "SELECT 1; SELECT 2" it stops at the second
// S.
bool OnlySpace(const char* tail) {
  if (tail == nullptr) return true;
  for (; *tail; ++tail) {
    if (*tail == '-' && tail[1] == '-') {
      while (*tail && *tail != '\n') ++tail;
      // The comment ran to the end of the text. Leaving here keeps the loop's own increment from
      // stepping past the terminator.
      if (!*tail) break;
    } else if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') {
      return false;
    }
  }
  return true;
}

// The engine's message, or the cause in plain words where its own is vague
// ("database or disk is full").
std::string Cause(Code code, const char* engine) { return code == Code::kDiskFull ? "disk full" : engine; }

}  // namespace

// ---- Statement --------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), db_(other.db_) {
  // The source gives up its handle, so its destructor finds null and the engine statement is
  // finalized once.
  other.stmt_ = nullptr;
  other.db_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-assignment would finalize the very handle it is about to keep.
  if (this != &other) {
    Finalize();
    stmt_ = other.stmt_;
    db_ = other.db_;
    other.stmt_ = nullptr;
    other.db_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { Finalize(); }

// Clearing both pointers makes a second call harmless. The destructor, move assignment and
// Database::Prepare rely on that.
void Statement::Finalize() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  db_ = nullptr;
}

// The name is copied because the engine wants a terminated string, which a view does not promise.
// Engine indexes start at 1, so 0 means that no parameter has this name, or that nothing is
// prepared.
int Statement::ParameterIndex(std::string_view name) const {
  if (!stmt_) return 0;
  return sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
}

int Statement::ParameterCount() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }

// The macro returns from the method that uses it on every path. It may use db_ once stmt_ is set,
// because Prepare sets the two together. db_ is a plain pointer, so the Database must stay in
// place as long as its statements are used.
#define JET_BIND(call)                                                   \
  do {                                                                   \
    if (!stmt_) return {Code::kMisuse, "the statement is not prepared"}; \
    int rc = (call);                                                     \
    if (rc != SQLITE_OK) return db_->Fail(rc, "cannot bind a value");    \
    return Status::Ok();                                                 \
  } while (0)

Status Statement::BindNull(int index) { JET_BIND(sqlite3_bind_null(stmt_, index)); }
Status Statement::BindInteger(int index, std::int64_t value) { JET_BIND(sqlite3_bind_int64(stmt_, index, value)); }
Status Statement::BindReal(int index, double value) { JET_BIND(sqlite3_bind_double(stmt_, index, value)); }
// An empty view may carry a null pointer, which the engine would bind as NULL; the literal keeps
// it an empty text. The length is in bytes, so three UTF-16 units give 6. SQLITE_TRANSIENT makes
// the engine copy the text, so the caller's buffer may go right after the call.
Status Statement::BindText(int index, std::u16string_view value) {
  JET_BIND(sqlite3_bind_text16(stmt_, index, value.empty() ? u"" : value.data(),
                               static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT));
}
Status Statement::BindText(int index, std::string_view utf8) {
  JET_BIND(sqlite3_bind_text(stmt_, index, utf8.empty() ? "" : utf8.data(), static_cast<int>(utf8.size()),
                             SQLITE_TRANSIENT));
}
#undef JET_BIND

// True means a row is ready to read. False means either the end or a failure, and only *status
// tells which, so a loop over Step has to check it afterwards.
bool Statement::Step(Status* status) {
  if (!stmt_) {
    *status = {Code::kMisuse, "the statement is not prepared"};
    return false;
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    *status = Status::Ok();
    return true;
  }
  if (rc == SQLITE_DONE) {
    *status = Status::Ok();
    return false;
  }
  *status = db_->Fail(rc, "cannot run the statement");
  // A statement that stopped midway refuses new bindings until it is reset. The failure has
  // already been turned into a Status above.
  sqlite3_reset(stmt_);
  return false;
}

// Steps to the end and drops any rows, then resets. Bindings survive the reset, so a repeated
// insert needs to bind only the values that change.
Status Statement::Run() {
  Status s;
  while (Step(&s)) {
  }
  Reset();
  return s;
}

void Statement::Reset() {
  if (stmt_) sqlite3_reset(stmt_);
}

// Sets every parameter back to NULL, which Reset does not do.
void Statement::ClearBindings() {
  if (stmt_) sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::ColumnName(int column) const {
  const char* name = stmt_ ? sqlite3_column_name(stmt_, column) : nullptr;
  return name ? name : "";
}

// The engine knows a declared type only for a result that comes straight from a table column. An
// expression such as count(*) has none and gives nullopt.
std::optional<ColumnType> Statement::DeclaredType(int column) const {
  const char* declared = stmt_ ? sqlite3_column_decltype(stmt_, column) : nullptr;
  if (!declared) return std::nullopt;
  return TypeFromDeclaration(declared);
}

// This and the value readers below need a current row, that is, a last Step that returned true.
// Ask for the kind before reading the value: a reader may convert it, and the engine leaves the
// type undefined after a conversion.
ValueKind Statement::Kind(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return ValueKind::kInteger;
    case SQLITE_FLOAT: return ValueKind::kReal;
    case SQLITE_TEXT: return ValueKind::kText;
    case SQLITE_BLOB: return ValueKind::kBlob;
    default: return ValueKind::kNull;
  }
}

// The engine converts where the stored kind differs: the text '12' reads as 12 and NULL as 0.
std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

// The view points into the engine's memory. It ends with the next Step, Reset or Finalize, and
// reading the same column through Text8 may also move it, so copy what has to last.
std::u16string_view Statement::Text16(int column) const {
  const void* text = sqlite3_column_text16(stmt_, column);
  if (!text) return {};
  // Asked after the text, because the first call may convert the value to UTF-16 and this is the
  // size of the result. 8 bytes make 4 units.
  int bytes = sqlite3_column_bytes16(stmt_, column);
  return {static_cast<const char16_t*>(text), static_cast<std::size_t>(bytes) / sizeof(char16_t)};
}

std::string_view Statement::Text8(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // NULL and an empty text both come back as an empty view; Kind tells them apart.
  if (!text) return {};
  int bytes = sqlite3_column_bytes(stmt_, column);
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)};
}

// ---- Database ---------------------------------------------------------------

Database::Database() = default;
Database::~Database() { Close(); }

// Reads the connection's last error, so it has to follow the failed call before another call on
// the same handle replaces the details.
Status Database::Fail(int rc, std::string_view what) const {
  int sys = db_ ? sqlite3_system_errno(db_) : 0;
  Code code = CodeOf(rc, sys);
  return {code, std::string(what) + ": " + Cause(code, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc))};
}

Status Database::CreateEmpty(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // A fresh sibling made for us is empty; anything with content is data.
    if (!S_ISREG(st.st_mode) || st.st_size != 0) return {Code::kInUse, "\"" + path + "\" already exists"};
    return Status::Ok();
  }
  if (errno != ENOENT) return {Code::kFailed, "cannot reach \"" + path + "\": " + std::strerror(errno)};
  // An empty file is a valid empty database; the engine writes its header
  // with the first table.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // O_EXCL makes the create fail if another process made the file after the stat above, so a file
  // that is not ours is never taken for a new one.
  if (fd < 0) {
    // Saved at once, since building the message can change errno.
    int err = errno;
    Code code = (err == EACCES || err == EPERM || err == EROFS) ? Code::kAccessDenied
                : (err == ENOSPC || err == EDQUOT)              ? Code::kDiskFull
                                                                : Code::kFailed;
    return {code, "cannot create \"" + path + "\": " + (code == Code::kDiskFull ? "disk full" : std::strerror(err))};
  }
  ::close(fd);
  return Status::Ok();
}

// The share is taken before the engine touches the file and stays in a local until the open
// succeeds, so an early return releases it. The object is closed after any failure, even if it was
// open before the call.
Status Database::Open(const std::string& path, OpenMode mode) {
  Close();
  std::unique_ptr<FileShare> share;
  Status s = FileShare::Acquire(path, &share);
  if (!s.ok()) return s;
  // Without SQLITE_OPEN_CREATE a missing file is an error and not a new database; CreateEmpty
  // makes those. NOMUTEX means that two threads must not use the connection at the same time.
  int flags = (mode == OpenMode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(PlainFileName(path).c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a handle. Its errno and message are read before the
    // close below frees it; closing null does nothing.
    int sys = db ? sqlite3_system_errno(db) : 0;
    Code code = CodeOf(rc, sys);
    std::string message = "cannot open \"" + path + "\": " + Cause(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return {code, message};
  }
  db_ = db;
  path_ = path;
  share_ = std::move(share);
  sqlite3_extended_result_codes(db_, 0);
  // With double-quoted strings off, a misspelled "naem" is an error. Otherwise the engine would
  // quietly read it as the text 'naem'.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Read the schema now, so a file that is not a database fails here and not
  // at its first use.
  rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // Built before Close, which drops the handle that holds the message.
    Status bad = Fail(rc, "\"" + path + "\" cannot be read as a database");
    Close();
    return bad;
  }
  return Status::Ok();
}

void Database::Close() {
  // The v2 close accepts a connection whose statements are not finalized yet and frees it with the
  // last of them.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  path_.clear();
  share_.reset();
}

// Also true when the file was opened for writing but its permissions allowed only reading, because
// the engine then falls back to read-only.
bool Database::read_only() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

// The old statement goes first, so after any failure *statement is empty and its Step answers
// kMisuse.
Status Database::Prepare(std::string_view jet_sql, Statement* statement) {
  statement->Finalize();
  if (!db_) return {Code::kMisuse, "the database is not open"};
  Translation t = TranslateStatement(jet_sql);
  if (!t.error.empty()) return {Code::kSyntax, t.error};
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, t.sql.c_str(), static_cast<int>(t.sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return Fail(rc, "cannot prepare \"" + std::string(jet_sql) + "\"");
  // The tail points into t.sql, so it is checked while the translation is alive.
  if (!OnlySpace(tail)) {
    sqlite3_finalize(stmt);
    return {Code::kSyntax, "one statement expected in \"" + std::string(jet_sql) + "\""};
  }
  // A text of nothing but space or comments prepares without an error and yields no statement.
  if (!stmt) return {Code::kSyntax, "no statement in \"" + std::string(jet_sql) + "\""};
  statement->stmt_ = stmt;
  statement->db_ = this;
  return Status::Ok();
}

// Translates the whole text once, then prepares and runs its statements in turn. Each is prepared
// after the one before has run, so an INSERT can use a table created just before it. Outside a
// transaction, the statements already run stay in effect when a later one fails.
Status Database::Execute(std::string_view jet_sql) {
  if (!db_) return {Code::kMisuse, "the database is not open"};
  Translation t = TranslateStatement(jet_sql);
  if (!t.error.empty()) return {Code::kSyntax, t.error};
  const char* at = t.sql.c_str();
  const char* end = at + t.sql.size();
  while (at < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &stmt, &tail);
    if (rc != SQLITE_OK) return Fail(rc, "cannot prepare \"" + std::string(jet_sql) + "\"");
    if (!stmt) break;  // only space or comments remain
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    // Finalizing a failed statement leaves its error on the connection, so Fail can still read it.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return Fail(rc, "cannot run \"" + std::string(jet_sql) + "\"");
    at = tail;
  }
  return Status::Ok();
}

Status Database::Begin() {
  if (!db_) return {Code::kMisuse, "the database is not open"};
  if (InTransaction()) return {Code::kMisuse, "a transaction is already open"};
  return Execute("BEGIN");
}

Status Database::Commit() {
  if (!InTransaction()) return {Code::kMisuse, "no transaction is open"};
  return Execute("COMMIT");
}

// The engine may roll back by itself after a severe error such as a full disk. No transaction is
// open then, and this answers kMisuse.
Status Database::Rollback() {
  if (!InTransaction()) return {Code::kMisuse, "no transaction is open"};
  return Execute("ROLLBACK");
}

bool Database::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

Status Database::Tables(std::vector<TableEntry>* tables) {
  tables->clear();
  Statement st;
  Status s = Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", &st);
  if (!s.ok()) return s;
  // The schema table does not list itself, so it is put in by hand as the first entry.
  tables->push_back({"sqlite_schema", true});
  while (st.Step(&s)) {
    std::string name(st.Text8(0));
    // "sqlite_sequence" counts as a system table. A name shorter than seven characters simply
    // compares unequal.
    bool system = name.compare(0, 7, "sqlite_") == 0;
    tables->push_back({std::move(name), system});
  }
  return s;
}

Status Database::Columns(std::string_view table, std::vector<ColumnInfo>* columns) {
  columns->clear();
  Statement st;
  Status s = Prepare("SELECT name, type FROM pragma_table_info(?1)", &st);
  if (!s.ok()) return s;
  s = st.BindText(1, table);
  if (!s.ok()) return s;
  while (st.Step(&s)) {
    ColumnInfo c;
    c.name = std::string(st.Text8(0));
    c.declared = std::string(st.Text8(1));
    c.type = TypeFromDeclaration(c.declared);
    columns->push_back(std::move(c));
  }
  if (s.ok() && columns->empty()) return {Code::kNotFound, "no table \"" + std::string(table) + "\""};
  return s;
}

Status Database::DropColumn(std::string_view table, std::string_view column) {
  return Execute("ALTER TABLE " + QuoteIdentifier(table) + " DROP COLUMN " + QuoteIdentifier(column));
}

Status Database::AddColumn(std::string_view table, std::string_view column, const ColumnType& type) {
  // Written in the Jet dialect, so the one translation decides the declaration.
  return Execute("ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " + QuoteIdentifier(column) + " " +
                 JetTypeName(type));
}

std::string Database::LastMessage() const { return db_ ? sqlite3_errmsg(db_) : "the database is not open"; }

// Identifiers cannot be bound as parameters, so they are quoted, with inner quotes doubled: a"b
// becomes "a""b".
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace jet
