// The consumer layer over the store: roots, tables, commands and the write batch.
#include "ombrath/ombrath.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace Ombrath {
namespace {

std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

// ToHResult turns this code into E_UNEXPECTED, whatever not_found value the caller passes to
// Failed.
jet::Status Misuse(std::string message) { return {jet::Code::kMisuse, std::move(message)}; }

}  // namespace

// The caller supplies not_found because one store code stands for different things: Open passes
// STG_E_FILENOTFOUND for a missing file, OpenTable passes DB_E_NOTABLE for a missing table.
// kReadOnly gives E_NOINTERFACE, the same answer CheckWritable gives for a read-only table.
HRESULT ToHResult(const jet::Status& status, HRESULT not_found) {
  switch (status.code) {
    case jet::Code::kOk: return S_OK;
    case jet::Code::kNotFound: return not_found;
    case jet::Code::kAccessDenied: return E_ACCESSDENIED;
    case jet::Code::kReadOnly: return E_NOINTERFACE;
    case jet::Code::kTooLong: return DB_E_ERRORSOCCURRED;
    case jet::Code::kSyntax: return DB_E_ERRORSINCOMMAND;
    case jet::Code::kMisuse: return E_UNEXPECTED;
    case jet::Code::kNotADatabase:
    case jet::Code::kDamaged:
    case jet::Code::kDiskFull:
    case jet::Code::kBusy:
    case jet::Code::kInUse:
    case jet::Code::kFailed: return E_FAIL;
  }
  return E_FAIL;
}

// ---- PrTable ----------------------------------------------------------------

PrTable::PrTable() = default;
PrTable::~PrTable() { Close(); }

// Also serves as the reset that OpenTable and OpenSchemaTable run before filling the object, so a
// new member holding per-table state has to be cleared here too. Calling it on a table that was
// never opened, or twice, is harmless: root_ is null and there is nothing to untrack.
void PrTable::Close() {
  if (root_) root_->Untrack(this);
  root_ = nullptr;
  open_ = false;
  read_only_ = false;
  is_query_ = false;
  table_.clear();
  columns_.clear();
  buffer_.clear();
  rows_.clear();
  position_ = Position::kBeforeFirst;
  rowid_ = 0;
  row_index_ = 0;
  next_.Finalize();
  prev_.Finalize();
  ahead_.clear();
  limited_.clear();
  ahead_count_ = ahead_next_ = 0;
  ahead_block_ = 1;
  inserts_.clear();
  updates_.clear();
}

// Ordinals count from 1, so ordinal 1 is columns_[0]. Zero or a number past the last column gives
// an empty name.
std::u16string PrTable::GetColumnName(ULONG ordinal) const {
  if (ordinal == 0 || ordinal > columns_.size()) return {};
  return Utf8ToUtf16(columns_[ordinal - 1].name);
}

// The comparison ignores case and the first match wins. On failure *ordinal is left untouched; a
// null ordinal turns the call into a plain test for the column.
bool PrTable::GetFieldHandler(std::u16string_view name, ULONG* ordinal) const {
  std::string narrow = Narrow(name);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsNoCase(columns_[i].name, narrow)) {
      if (ordinal) *ordinal = static_cast<ULONG>(i + 1);
      return true;
    }
  }
  return false;
}

const PrTable::Field* PrTable::FieldAt(ULONG ordinal) const {
  if (ordinal == 0 || ordinal > buffer_.size()) return nullptr;
  return &buffer_[ordinal - 1];
}

PrTable::Field* PrTable::FieldAt(ULONG ordinal) {
  if (ordinal == 0 || ordinal > buffer_.size()) return nullptr;
  return &buffer_[ordinal - 1];
}

// Only DBSTATUS_S_OK and DBSTATUS_S_ISNULL mark a field as given for SetData and InsertRow.
// Setting another status on the whole record and then calling SetValue on a few fields therefore
// writes just those fields.
void PrTable::SetRecordStatus(DBSTATUS status) {
  for (Field& f : buffer_) f.status = status;
}

DBSTATUS PrTable::GetStatus(ULONG ordinal) const {
  const Field* f = FieldAt(ordinal);
  return f ? f->status : DBSTATUS_S_ISNULL;
}

// False means only that the ordinal is out of range. A NULL or a text still returns true with 0,
// so a caller that must tell NULL from zero asks GetStatus. A real loses its fraction: 2.9 gives
// 2.
bool PrTable::GetValue(ULONG ordinal, std::int32_t* value) const {
  const Field* f = FieldAt(ordinal);
  if (!f) return false;
  switch (f->kind) {
    case jet::ValueKind::kInteger: *value = static_cast<std::int32_t>(f->integer); break;
    case jet::ValueKind::kReal: *value = static_cast<std::int32_t>(f->real); break;
    default: *value = 0; break;
  }
  return true;
}

bool PrTable::GetValue(ULONG ordinal, bool* value) const {
  const Field* f = FieldAt(ordinal);
  if (!f) return false;
  *value =
      (f->kind == jet::ValueKind::kInteger && f->integer != 0) || (f->kind == jet::ValueKind::kReal && f->real != 0);
  return true;
}

bool PrTable::GetValue(ULONG ordinal, double* value) const {
  const Field* f = FieldAt(ordinal);
  if (!f) return false;
  switch (f->kind) {
    case jet::ValueKind::kInteger: *value = static_cast<double>(f->integer); break;
    case jet::ValueKind::kReal: *value = f->real; break;
    default: *value = 0.0; break;
  }
  return true;
}

// The pointer leads into the row buffer, not to a copy, so it must not be kept across a move, a
// SetValue on this field or a Close.
bool PrTable::GetValue(ULONG ordinal, const char16_t** value) const {
  const Field* f = FieldAt(ordinal);
  if (!f) return false;
  // A NULL holds an empty text, so the pointer is always a terminated text.
  *value = f->text.c_str();
  return true;
}

bool PrTable::SetValue(ULONG ordinal, std::int32_t value) {
  Field* f = FieldAt(ordinal);
  if (!f) return false;
  f->kind = jet::ValueKind::kInteger;
  f->integer = value;
  f->status = DBSTATUS_S_OK;
  return true;
}

bool PrTable::SetValue(ULONG ordinal, bool value) {
  if (!SetValue(ordinal, static_cast<std::int32_t>(value ? 1 : 0))) return false;
  return true;
}

bool PrTable::SetValue(ULONG ordinal, double value) {
  Field* f = FieldAt(ordinal);
  if (!f) return false;
  f->kind = jet::ValueKind::kReal;
  f->real = value;
  f->status = DBSTATUS_S_OK;
  return true;
}

// Any length is accepted here; CheckLengths compares it with the column's size when the row is
// saved.
bool PrTable::SetValue(ULONG ordinal, std::u16string_view value) {
  Field* f = FieldAt(ordinal);
  if (!f) return false;
  f->kind = jet::ValueKind::kText;
  f->text.assign(value);
  f->status = DBSTATUS_S_OK;
  return true;
}

// DBSTATUS_S_ISNULL counts as given, so an InsertRow straight after this writes explicit NULLs to
// the columns instead of leaving them to their defaults.
void PrTable::ClearBuffer() {
  for (Field& f : buffer_) {
    f.status = DBSTATUS_S_ISNULL;
    f.kind = jet::ValueKind::kNull;
    f.integer = 0;
    f.real = 0.0;
    f.text.clear();
  }
}

// Stepping forward from before the first row also makes Fetch drop its rows read ahead and start
// again with a block of one. An empty table returns DB_S_ENDOFROWSET, which is a success code, so
// FAILED does not catch it.
HRESULT PrTable::MoveFirst() {
  if (!open_) return E_UNEXPECTED;
  position_ = Position::kBeforeFirst;
  return MoveNext();
}

HRESULT PrTable::MoveNext() { return Fetch(true); }
HRESULT PrTable::MovePrev() { return Fetch(false); }

// Two sources share this method. Queries and the schema table walk the rows already held in rows_.
// Real tables seek by rowid from the current row, so no cursor stays open between moves, and
// forward moves read ahead in growing blocks.
HRESULT PrTable::Fetch(bool forward) {
  if (!open_) return E_UNEXPECTED;
  if (is_query_) {
    std::size_t target = 0;
    bool found = false;
    if (forward) {
      // row_index_ means something only while on a row, so the start is handled apart: from before
      // the first row the target is 0, from row 4 it is 5.
      target = position_ == Position::kBeforeFirst ? 0 : row_index_ + 1;
      found = position_ != Position::kAfterLast && target < rows_.size();
    } else if (position_ == Position::kAfterLast) {
      found = !rows_.empty();
      // With no rows this subtraction wraps around, but found is then false and target is not
      // used.
      target = rows_.size() - 1;
    } else if (position_ == Position::kOnRow && row_index_ > 0) {
      found = true;
      target = row_index_ - 1;
    }
    if (!found) {
      // Running off one end leaves the position just outside it, so a move the other way comes
      // back to the nearest row: after the last row, MovePrev gives the last row again.
      position_ = forward ? Position::kAfterLast : Position::kBeforeFirst;
      ClearBuffer();
      return DB_S_ENDOFROWSET;
    }
    row_index_ = target;
    position_ = Position::kOnRow;
    buffer_ = rows_[target];
    return S_OK;
  }

  // Readers of the file see what was written before they move.
  HRESULT hr = root_->FlushWrites();
  if (FAILED(hr)) return hr;
  // BeginWrite, ExecuteQuery, Abort and the column changes raise write_generation_. Rows read
  // ahead under an older number may be stale, so they are thrown away and read again, even when
  // the write came through another table of the same root.
  bool ahead_valid = ahead_generation_ == root_->write_generation_;
  if (forward && position_ == Position::kOnRow && ahead_valid && ahead_next_ < ahead_count_) {
    AheadRow& next = ahead_[ahead_next_++];
    // Swapping avoids copying the texts and leaves the old row's storage in the block, where a
    // later ReadRow overwrites it.
    std::swap(buffer_, next.fields);
    rowid_ = next.rowid;
    return S_OK;
  }
  ahead_count_ = ahead_next_ = 0;
  // Turning back or starting over suggests no long forward run, so the block size falls back to
  // one row.
  if (!forward || position_ != Position::kOnRow) ahead_block_ = 1;

  jet::Statement& st = forward ? next_ : prev_;
  std::int64_t from;
  // Both statements compare strictly, so the current row itself is not returned. Seeking by value
  // also works when that row has since been deleted: the neighbour of its rowid is found all the
  // same.
  if (position_ == Position::kOnRow) {
    from = rowid_;
  } else if (position_ == Position::kBeforeFirst) {
    if (!forward) {
      ClearBuffer();
      return DB_S_ENDOFROWSET;
    }
    from = std::numeric_limits<std::int64_t>::min();
  } else {
    if (forward) {
      ClearBuffer();
      return DB_S_ENDOFROWSET;
    }
    from = std::numeric_limits<std::int64_t>::max();
  }
  jet::Status s = st.BindInteger(1, from);
  // Only next_ takes a second parameter; prev_ has its limit of one row written into the SQL.
  if (s.ok() && forward) s = st.BindInteger(2, ahead_block_);
  bool row = s.ok() && st.Step(&s);
  if (row) {
    rowid_ = st.Integer(0);
    ReadRow(st, &buffer_);
    // The rest of the block waits for the following forward moves.
    while ((row = st.Step(&s))) {
      if (ahead_count_ == ahead_.size()) ahead_.emplace_back();
      AheadRow& a = ahead_[ahead_count_++];
      a.rowid = st.Integer(0);
      a.fields.resize(buffer_.size());
      ReadRow(st, &a.fields);
    }
    st.Reset();
    if (!s.ok()) {
      ahead_count_ = 0;  // the block is cut short; the current row stands
    }
    // Records the state of the data these rows were read from; the check at the start of the next
    // forward move depends on it.
    ahead_generation_ = root_->write_generation_;
    // Doubling keeps a single lookup cheap and a full scan short on queries. Starting from the
    // top, the limits run 1, 2, 4, 8 up to kAheadRows: the first move reads row 1, the second
    // reads rows 2 and 3, the third takes row 3 from the block, and the fourth reads rows 4 to 7.
    if (forward) ahead_block_ = std::min<std::int64_t>(ahead_block_ * 2, kAheadRows);
    position_ = Position::kOnRow;
    return S_OK;
  }
  st.Reset();
  // A failed fetch, like the end of the rows, leaves no current row.
  position_ = forward ? Position::kAfterLast : Position::kBeforeFirst;
  ClearBuffer();
  // s tells the two cases apart: still ok means the rows simply ran out, otherwise the step or a
  // bind failed.
  return s.ok() ? DB_S_ENDOFROWSET : root_->Failed(s, DB_E_NOTABLE);
}

// Result column 0 is the rowid that OpenTable selects first, so field i comes from column i + 1.
// The declared column type has a say beside the stored kind, since a stored value need not match
// its column.
void PrTable::ReadRow(const jet::Statement& st, std::vector<Field>* fields) const {
  for (std::size_t i = 0; i < fields->size(); ++i) {
    Field& f = (*fields)[i];
    int col = static_cast<int>(i + 1);
    f.kind = st.Kind(col);
    f.integer = 0;
    f.real = 0.0;
    f.text.clear();
    if (f.kind == jet::ValueKind::kNull) {
      f.status = DBSTATUS_S_ISNULL;
      continue;
    }
    f.status = DBSTATUS_S_OK;
    const jet::ColumnType& type = columns_[i].type;
    // Whatever kind was stored, a text column yields text, so a number kept in one is still
    // readable through the char16_t overload of GetValue.
    if (type.is_text()) {
      f.kind = jet::ValueKind::kText;
      f.text.assign(st.Text16(col));
    } else if (f.kind == jet::ValueKind::kReal) {
      f.real = st.Real(col);
    } else if (f.kind == jet::ValueKind::kInteger) {
      f.integer = st.Integer(col);
    } else if (type.kind == jet::ColumnKind::kDateTime) {
      // A text in a number column, written by some other program: read as
      // the engine converts it to the column's kind.
      f.kind = jet::ValueKind::kReal;
      f.real = st.Real(col);
    } else {
      f.kind = jet::ValueKind::kInteger;
      f.integer = st.Integer(col);
    }
  }
}

HRESULT PrTable::CheckWritable() const {
  if (!open_) return E_UNEXPECTED;
  if (read_only_ || is_query_) return E_NOINTERFACE;
  return S_OK;
}

// Bit i stands for buffer_[i]: with the first and third columns given the mask is binary 101, or
// 5. A given field past the 64th has no bit, and shifting that far is undefined, so too_many is
// set instead and the mask no longer identifies the set of columns.
std::uint64_t PrTable::GivenMask(bool* too_many) const {
  std::uint64_t mask = 0;
  *too_many = false;
  for (std::size_t i = 0; i < buffer_.size(); ++i) {
    DBSTATUS st = buffer_[i].status;
    if (st != DBSTATUS_S_OK && st != DBSTATUS_S_ISNULL) continue;
    if (i >= 64) {
      *too_many = true;
      continue;
    }
    mask |= std::uint64_t{1} << i;
  }
  return mask;
}

// Sizes are compared in UTF-16 units: 60 units in a column of 50 fail. The loop goes on after a
// failure so that each overlong field gets its status, while the last failure text names the last
// of them. A field marked this way no longer counts as given until it is set again.
HRESULT PrTable::CheckLengths() {
  HRESULT hr = S_OK;
  for (std::size_t i : limited_) {
    Field& f = buffer_[i];
    const jet::ColumnType& type = columns_[i].type;
    if (f.status != DBSTATUS_S_OK || f.kind != jet::ValueKind::kText || f.text.size() <= type.size) continue;
    f.status = DBSTATUS_E_DATAOVERFLOW;
    root_->SetLastFailure(jet::Code::kTooLong, "a text of " + std::to_string(f.text.size()) + " characters for " +
                                                   columns_[i].name + ", which holds " + std::to_string(type.size));
    hr = DB_E_ERRORSOCCURRED;
  }
  return hr;
}

// Builds SQL for exactly the given columns and keeps the prepared statement under their mask, so
// saving many rows of the same shape prepares once. With columns A, B, C and mask 5 an update
// reads UPDATE T SET A = ?1, C = ?2 WHERE rowid = ?3. Inserts and updates need separate caches
// because the same mask means different SQL in each.
jet::Statement* PrTable::WriteStatement(bool insert, std::uint64_t mask, bool too_many, jet::Statement* scratch,
                                        HRESULT* hr) {
  auto& cache = insert ? inserts_ : updates_;
  if (!too_many) {
    auto it = cache.find(mask);
    if (it != cache.end()) return &it->second;
  }
  std::string names, values, sets;
  int index = 0;
  for (std::size_t i = 0; i < buffer_.size(); ++i) {
    DBSTATUS st = buffer_[i].status;
    if (st != DBSTATUS_S_OK && st != DBSTATUS_S_ISNULL) continue;
    std::string q = jet::QuoteIdentifier(columns_[i].name);
    std::string p = std::string("?").append(std::to_string(++index));
    if (!names.empty()) {
      names += ", ";
      values += ", ";
      sets += ", ";
    }
    names += q;
    values += p;
    sets += q + " = " + p;
  }
  std::string sql;
  std::string table = jet::QuoteIdentifier(table_);
  if (insert) {
    // An insert with no given column is valid and takes the defaults. An update does not get here
    // with an empty list, because SetData returns before that.
    sql = index == 0 ? "INSERT INTO " + table + " DEFAULT VALUES"
                     : "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
  } else {
    sql = "UPDATE " + table + " SET " + sets + " WHERE rowid = ?" + std::to_string(index + 1);
  }
  jet::Statement st;
  jet::Status s = root_->db_.Prepare(sql, &st);
  if (!s.ok()) {
    *hr = root_->Failed(s, DB_E_NOTABLE);
    return nullptr;
  }
  // Without a unique mask the statement cannot be cached, so it goes into the caller's scratch and
  // lasts only for that one write.
  if (too_many) {
    *scratch = std::move(st);
    return scratch;
  }
  return &cache.emplace(mask, std::move(st)).first->second;
}

// Must pass over the same fields in the same order as WriteStatement, since the parameter numbers
// were handed out there by counting the given fields. A null status wins over any value still in
// the field.
HRESULT PrTable::BindGiven(jet::Statement& st, int first_index, std::uint64_t) {
  int index = first_index;
  for (std::size_t i = 0; i < buffer_.size(); ++i) {
    const Field& f = buffer_[i];
    if (f.status != DBSTATUS_S_OK && f.status != DBSTATUS_S_ISNULL) continue;
    jet::Status s;
    if (f.status == DBSTATUS_S_ISNULL || f.kind == jet::ValueKind::kNull) {
      s = st.BindNull(index);
    } else if (f.kind == jet::ValueKind::kText) {
      s = st.BindText(index, std::u16string_view(f.text));
    } else if (f.kind == jet::ValueKind::kReal) {
      s = st.BindReal(index, f.real);
    } else {
      s = st.BindInteger(index, f.integer);
    }
    if (!s.ok()) return root_->Failed(s, DB_E_NOTABLE);
    ++index;
  }
  return S_OK;
}

// Checks come before BeginWrite, so a row that is refused opens no transaction. The change joins
// the current batch and is committed by a later FlushWrites, or by the caller's own Commit.
HRESULT PrTable::SetData() {
  HRESULT hr = CheckWritable();
  if (FAILED(hr)) return hr;
  if (position_ != Position::kOnRow) return DB_E_BADROWHANDLE;
  hr = CheckLengths();
  if (FAILED(hr)) return hr;
  bool too_many = false;
  std::uint64_t mask = GivenMask(&too_many);
  if (mask == 0 && !too_many) return S_OK;  // nothing given, nothing changes
  hr = root_->BeginWrite();
  if (FAILED(hr)) return hr;
  jet::Statement scratch;
  jet::Statement* st = WriteStatement(false, mask, too_many, &scratch, &hr);
  if (!st) return hr;
  hr = BindGiven(*st, 1, mask);
  if (FAILED(hr)) return hr;
  // The rowid is the highest-numbered parameter in the update, directly after the given columns,
  // so the parameter count is its index.
  jet::Status s = st->BindInteger(st->ParameterCount(), rowid_);
  if (s.ok()) s = st->Run();
  if (!s.ok()) return root_->Failed(s, DB_E_NOTABLE);
  return S_OK;
}

// Needs no current row and does not move to the new one: position_, rowid_ and the buffer stay as
// they were. The raised write generation makes the next forward move read again, so a new row that
// lies ahead can turn up.
HRESULT PrTable::InsertRow() {
  HRESULT hr = CheckWritable();
  if (FAILED(hr)) return hr;
  hr = CheckLengths();
  if (FAILED(hr)) return hr;
  hr = root_->BeginWrite();
  if (FAILED(hr)) return hr;
  bool too_many = false;
  std::uint64_t mask = GivenMask(&too_many);
  jet::Statement scratch;
  jet::Statement* st = WriteStatement(true, mask, too_many, &scratch, &hr);
  if (!st) return hr;
  hr = BindGiven(*st, 1, mask);
  if (FAILED(hr)) return hr;
  jet::Status s = st->Run();
  if (!s.ok()) return root_->Failed(s, DB_E_NOTABLE);
  return S_OK;
}

// ---- PrCommand ----------------------------------------------------------------

PrCommand::PrCommand() = default;
PrCommand::~PrCommand() { Close(); }

// rowset_ is tracked by the root as a table in its own right, so it is closed through its own
// Close, which untracks it separately from the command.
void PrCommand::Close() {
  rowset_.Close();
  prepared_.Finalize();
  if (root_) root_->Untrack(this);
  root_ = nullptr;
}

// Needs a statement from InitQuery; ExecuteQuery with an empty text then runs it with the bound
// values. OpenQuery closes the command first, so parameters set here do not carry over to it.
HRESULT PrCommand::SetParam(std::u16string_view name, const SQLSafeType& value) {
  if (!prepared_.prepared()) return E_UNEXPECTED;
  int index = prepared_.ParameterIndex(Narrow(name));
  if (index == 0) {
    if (root_) root_->SetLastFailure(jet::Code::kSyntax, "the command has no parameter " + Narrow(name));
    return DB_E_BADPARAMETERNAME;
  }
  jet::Status s;
  const VARIANT& v = value.value();
  switch (v.vt) {
    case VT_I4: s = prepared_.BindInteger(index, v.lVal); break;
    case VT_BSTR: s = prepared_.BindText(index, oleaut::BstrView(v.bstrVal)); break;
    case VT_BOOL: s = prepared_.BindInteger(index, v.boolVal ? 1 : 0); break;  // the store's 0 or 1
    case VT_R8: s = prepared_.BindReal(index, v.dblVal); break;
    // Dates go in as plain reals, the same form in which ReadRow and GetValue hand back date
    // columns.
    case VT_DATE: s = prepared_.BindReal(index, v.date); break;
    case VT_EMPTY:
    case VT_NULL: s = prepared_.BindNull(index); break;
    default:
      if (root_)
        root_->SetLastFailure(jet::Code::kFailed,
                              "a parameter value of type " + std::to_string(v.vt) + " cannot be stored");
      return DISP_E_TYPEMISMATCH;
  }
  return s.ok() ? S_OK : root_->Failed(s, DB_E_ERRORSINCOMMAND);
}

// ---- OmbrathRoot --------------------------------------------------------------

OmbrathRoot::OmbrathRoot() = default;
OmbrathRoot::~OmbrathRoot() { OmbrathRoot::Close(); }

// Keeps the store's code and message for the caller to ask for later, because several codes
// collapse into the same HRESULT.
HRESULT OmbrathRoot::Failed(const jet::Status& status, HRESULT not_found) {
  SetLastFailure(status.code, status.message);
  return ToHResult(status, not_found);
}

void OmbrathRoot::SetLastFailure(jet::Code code, std::string text) {
  last_code_ = code;
  last_error_ = std::move(text);
}

HRESULT OmbrathRoot::Open(std::u16string_view path, std::u16string_view) {
  OmbrathRoot::Close();
  jet::Status s = db_.Open(Narrow(path));
  return s.ok() ? S_OK : Failed(s, STG_E_FILENOTFOUND);
}

// Works on the file alone and leaves db_ as it was; the new database still has to be opened with
// Open.
HRESULT OmbrathRoot::Create(std::u16string_view path, std::u16string_view) {
  jet::Status s = jet::Database::CreateEmpty(Narrow(path));
  return s.ok() ? S_OK : Failed(s, STG_E_FILENOTFOUND);
}

// The order matters: pending rows are committed while the connection is up, then tables and
// commands let go of the statements prepared on it, and only then is it closed.
void OmbrathRoot::Close() {
  if (db_.is_open()) {
    HRESULT hr = FlushWrites();
    if (FAILED(hr)) m_hr = hr;                // the rows of the failed batch are lost: say so
    // This also drops a batch whose commit failed but left its transaction open.
    if (db_.InTransaction()) db_.Rollback();  // an explicit transaction left open
  }
  while (!tables_.empty()) (*tables_.begin())->Close();
  while (!commands_.empty()) (*commands_.begin())->Close();
  db_.Close();
  batch_open_ = false;
  explicit_open_ = false;
}

// The sets hold plain pointers and own nothing. They let Close reach objects that live with the
// caller, and each object takes itself out when it closes or is destroyed.
void OmbrathRoot::Track(PrTable* table) { tables_.insert(table); }
void OmbrathRoot::Untrack(PrTable* table) { tables_.erase(table); }
void OmbrathRoot::Track(PrCommand* command) { commands_.insert(command); }
void OmbrathRoot::Untrack(PrCommand* command) { commands_.erase(command); }

// Starts the write batch on the first write and joins it after that: 100 InsertRow calls with no
// read between them cost one Begin and one Commit. Inside the caller's transaction batch_open_
// stays false, so FlushWrites does not commit it early.
HRESULT OmbrathRoot::BeginWrite() {
  // Raised before the write itself, so that rows read ahead are dropped even if the write then
  // fails.
  ++write_generation_;
  if (db_.InTransaction()) return S_OK;  // the batch or the caller's transaction
  jet::Status s = db_.Begin();
  if (!s.ok()) return Failed(s, E_FAIL);
  batch_open_ = true;
  return S_OK;
}

// Commits only the batch that BeginWrite opened. It runs before moves in a real table, before
// opening tables and queries, and before a new transaction, so an error here may belong to rows
// written much earlier, through another table.
HRESULT OmbrathRoot::FlushWrites() {
  if (!batch_open_) return S_OK;
  if (!db_.InTransaction()) {
    batch_open_ = false;  // the engine ended it after a failure
    return S_OK;
  }
  jet::Status s = db_.Commit();
  if (!s.ok()) {
    // A busy reader may let go later; anything else has rolled back.
    if (!db_.InTransaction()) batch_open_ = false;
    return Failed(s, E_FAIL);
  }
  batch_open_ = false;
  return S_OK;
}

HRESULT OmbrathRoot::OpenTable(PrTable& table, std::u16string_view name, OpenModeEnum mode, CursorTypeEnum) {
  table.Close();
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  if (mode != OpenModeReadOnly && mode != OpenModeReadWrite) return E_INVALIDARG;
  HRESULT hr = FlushWrites();
  if (FAILED(hr)) return hr;
  std::string narrow = Narrow(name);
  std::vector<jet::ColumnInfo> columns;
  jet::Status s = db_.Columns(narrow, &columns);
  if (!s.ok()) return Failed(s, DB_E_NOTABLE);
  std::string list;
  for (const auto& c : columns) list += ", " + jet::QuoteIdentifier(c.name);
  std::string from = " FROM " + jet::QuoteIdentifier(narrow);
  // The limit is a parameter so that one prepared statement serves every block size Fetch asks
  // for. Ordering by rowid gives both directions the same sequence, whatever rows come or go in
  // between.
  s = db_.Prepare("SELECT rowid" + list + from + " WHERE rowid > ?1 ORDER BY rowid LIMIT ?2", &table.next_);
  if (s.ok())
    s = db_.Prepare("SELECT rowid" + list + from + " WHERE rowid < ?1 ORDER BY rowid DESC LIMIT 1", &table.prev_);
  if (!s.ok()) {
    table.Close();
    return Failed(s, DB_E_NOTABLE);
  }
  // Set only after both statements are prepared, so a failed open leaves the table closed and
  // untracked.
  table.root_ = this;
  Track(&table);
  table.open_ = true;
  table.read_only_ = mode == OpenModeReadOnly || db_.read_only();
  table.table_ = narrow;
  table.columns_ = std::move(columns);
  table.buffer_.assign(table.columns_.size(), PrTable::Field{});
  // Memo columns are left out because they have no length limit to check.
  for (std::size_t i = 0; i < table.columns_.size(); ++i)
    if (table.columns_[i].type.kind == jet::ColumnKind::kText) table.limited_.push_back(i);
  return S_OK;
}

// The list is copied into rows_ and served as a query result, so it shows the tables as they were
// at this moment and refuses writes. Other schemas than DBSCHEMA_TABLES are not supported.
HRESULT OmbrathRoot::OpenSchemaTable(PrTable& table, const GUID& schema, OpenModeEnum, CursorTypeEnum) {
  table.Close();
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  if (schema != DBSCHEMA_TABLES) return DB_E_NOTSUPPORTED;
  HRESULT hr = FlushWrites();
  if (FAILED(hr)) return hr;
  std::vector<jet::Database::TableEntry> entries;
  jet::Status s = db_.Tables(&entries);
  if (!s.ok()) return Failed(s, E_FAIL);
  table.root_ = this;
  Track(&table);
  table.open_ = true;
  table.read_only_ = true;
  table.is_query_ = true;
  jet::ColumnType memo{jet::ColumnKind::kMemo, 0};
  for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"})
    table.columns_.push_back({name, memo, "TEXT"});
  for (const auto& e : entries) {
    std::vector<PrTable::Field> row(4);
    row[2] = {DBSTATUS_S_OK, jet::ValueKind::kText, 0, 0.0, Utf8ToUtf16(e.name)};
    row[3] = {DBSTATUS_S_OK, jet::ValueKind::kText, 0, 0.0, e.system ? u"SYSTEM TABLE" : u"TABLE"};
    table.rows_.push_back(std::move(row));
  }
  table.buffer_.assign(4, PrTable::Field{});
  return S_OK;
}

HRESULT OmbrathRoot::InitQuery(PrCommand& command, std::u16string_view text) {
  command.Close();
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  jet::Status s = db_.Prepare(Narrow(text), &command.prepared_);
  if (!s.ok()) return Failed(s, DB_E_ERRORSINCOMMAND);
  command.root_ = this;
  Track(&command);
  return S_OK;
}

// An empty text runs the statement prepared by InitQuery; any other text is run directly and the
// command object is not touched.
HRESULT OmbrathRoot::ExecuteQuery(PrCommand& command, std::u16string_view text) {
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  HRESULT hr = FlushWrites();
  if (FAILED(hr)) return hr;
  // The text is not examined for whether it writes, so rows read ahead are dropped in either case.
  ++write_generation_;
  jet::Status s;
  if (text.empty()) {
    if (!command.prepared_.prepared()) return Failed(Misuse("the command is not prepared"), E_UNEXPECTED);
    s = command.prepared_.Run();
  } else {
    s = db_.Execute(Narrow(text));
  }
  return s.ok() ? S_OK : Failed(s, DB_E_NOTABLE);
}

// Reads the whole result into memory before returning. Moves then need no statement, and later
// writes do not change the rows, but a large result costs its full size at once. The rows are
// read-only whatever mode is asked for.
HRESULT OmbrathRoot::OpenQuery(PrCommand& command, std::u16string_view text, OpenModeEnum, CursorTypeEnum) {
  command.Close();
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  HRESULT hr = FlushWrites();
  if (FAILED(hr)) return hr;
  jet::Statement st;
  jet::Status s = db_.Prepare(Narrow(text), &st);
  if (!s.ok()) return Failed(s, DB_E_ERRORSINCOMMAND);
  PrTable& rows = command.rowset_;
  jet::ColumnType memo{jet::ColumnKind::kMemo, 0};
  for (int c = 0; c < st.ColumnCount(); ++c) rows.columns_.push_back({st.ColumnName(c), memo, ""});
  while (st.Step(&s)) {
    std::vector<PrTable::Field> row(rows.columns_.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
      PrTable::Field& f = row[c];
      // No rowid is selected in front here, so result columns and fields line up without the shift
      // that ReadRow needs.
      int col = static_cast<int>(c);
      f.kind = st.Kind(col);
      f.status = f.kind == jet::ValueKind::kNull ? DBSTATUS_S_ISNULL : DBSTATUS_S_OK;
      if (f.kind == jet::ValueKind::kInteger)
        f.integer = st.Integer(col);
      else if (f.kind == jet::ValueKind::kReal)
        f.real = st.Real(col);
      else if (f.kind != jet::ValueKind::kNull) {
        f.kind = jet::ValueKind::kText;
        f.text.assign(st.Text16(col));
      }
    }
    rows.rows_.push_back(std::move(row));
  }
  if (!s.ok()) {
    // Column names and some rows are already in place by now and must not survive into a failed
    // open.
    rows.Close();
    return Failed(s, DB_E_NOTABLE);
  }
  command.root_ = this;
  Track(&command);
  rows.root_ = this;
  Track(&rows);
  rows.open_ = true;
  rows.read_only_ = true;
  rows.is_query_ = true;
  rows.buffer_.assign(rows.columns_.size(), PrTable::Field{});
  return S_OK;
}

// The batch is committed first, so rows written before this call are kept even if the caller later
// aborts.
HRESULT OmbrathRoot::StartTransaction() {
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  HRESULT hr = FlushWrites();
  if (FAILED(hr)) return hr;
  jet::Status s = db_.Begin();
  if (!s.ok()) return Failed(s, E_FAIL);
  explicit_open_ = true;
  return S_OK;
}

HRESULT OmbrathRoot::Commit() {
  if (!explicit_open_) return Failed(Misuse("no transaction is open"), E_UNEXPECTED);
  jet::Status s = db_.Commit();
  // A commit can fail and leave the transaction open; the flag then stays set so that the caller
  // can try again or call Abort.
  if (!db_.InTransaction()) explicit_open_ = false;
  return s.ok() ? S_OK : Failed(s, E_FAIL);
}

HRESULT OmbrathRoot::Abort() {
  if (!explicit_open_) return Failed(Misuse("no transaction is open"), E_UNEXPECTED);
  explicit_open_ = false;
  // Rows read ahead inside the transaction may hold values that the rollback takes back.
  ++write_generation_;
  jet::Status s = db_.Rollback();
  return s.ok() ? S_OK : Failed(s, E_FAIL);
}

// Text and memo columns both come out as DBTYPE_WSTR, so store keeps the exact column type. The
// list is cleared first and stays empty on failure.
HRESULT OmbrathRoot::GetTableDefinition(std::u16string_view table, std::vector<ColumnDesc>* columns) {
  columns->clear();
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  std::vector<jet::ColumnInfo> info;
  jet::Status s = db_.Columns(Narrow(table), &info);
  if (!s.ok()) return Failed(s, DB_E_NOTABLE);
  for (const auto& c : info) {
    ColumnDesc d;
    d.name = Utf8ToUtf16(c.name);
    d.store = c.type;
    d.size = c.type.size;
    switch (c.type.kind) {
      case jet::ColumnKind::kInteger: d.type = DBTYPE_I4; break;
      case jet::ColumnKind::kText:
      case jet::ColumnKind::kMemo: d.type = DBTYPE_WSTR; break;
      case jet::ColumnKind::kBit: d.type = DBTYPE_BOOL; break;
      case jet::ColumnKind::kDateTime: d.type = DBTYPE_DATE; break;
    }
    columns->push_back(std::move(d));
  }
  return S_OK;
}

// A table that is already open keeps the column list and statements from its OpenTable, so it has
// to be opened again to follow the change.
HRESULT OmbrathRoot::DropColumn(std::u16string_view table, std::u16string_view column) {
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  ++write_generation_;
  jet::Status s = db_.DropColumn(Narrow(table), Narrow(column));
  return s.ok() ? S_OK : Failed(s, DB_E_NOTABLE);
}

// Only name and store are used; type and size in the description have no effect here. A
// description from GetTableDefinition has store filled in and can be passed on as it is.
HRESULT OmbrathRoot::AddColumn(std::u16string_view table, const ColumnDesc& column) {
  if (!db_.is_open()) return Failed(Misuse("the database is not open"), E_UNEXPECTED);
  ++write_generation_;
  jet::Status s = db_.AddColumn(Narrow(table), Narrow(column.name), column.store);
  return s.ok() ? S_OK : Failed(s, DB_E_NOTABLE);
}

}  // namespace Ombrath
