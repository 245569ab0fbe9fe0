// The database root: Create, Open, Close, version and compatibility, the
// table-driven record engine behind the sixteen record methods, and the
// last-index queries.
#include "cindral/cindral.h"

#include <string>
#include <type_traits>

#include "base/text.h"
#include "jet/files.h"

namespace Cindral {
namespace {

using Ombrath::CursorForwardOnly;
using Ombrath::CursorStatic;
using Ombrath::OpenModeReadOnly;
using Ombrath::OpenModeReadWrite;
using schema::Column;
using schema::Table;

std::u16string Wide(std::string_view text) { return Utf8ToUtf16(text); }

// Keeps the first failure of a sequence of steps whose results all go into
// the result word, with the cause the root gave for it: later steps fail for
// its sake and would only say so ("the database is not open", "no table").
class FirstFailure {
 public:
  FirstFailure(HRESULT& word, const Ombrath::OmbrathRoot& root) : word_(word), root_(root) {}
  HRESULT operator()(HRESULT hr) {
    word_ = hr;
    if (FAILED(hr) && SUCCEEDED(first_)) {
      first_ = hr;
      cause_ = {root_.GetLastErrorCode(), root_.GetLastErrorText()};
    }
    return hr;
  }
  HRESULT first() const { return first_; }
  const jet::Status& cause() const { return cause_; }

 private:
  HRESULT& word_;
  const Ombrath::OmbrathRoot& root_;
  HRESULT first_ = S_OK;
  jet::Status cause_;
};

std::string Quoted(std::u16string_view path) {
  std::string quoted(1, '"');
  quoted.append(Utf16ToUtf8(path)).push_back('"');
  return quoted;
}

// Why a file could not be opened as a sampling database, naming the cause:
// the file is missing, is no database at all, is damaged, or is a database
// without the version table that every sampling database has.
std::string WhyNotOpened(std::u16string_view path, const jet::Status& cause, bool file_failed, bool no_version_table) {
  if (file_failed && cause.code == jet::Code::kNotFound) return Quoted(path) + ": file not found";
  if (cause.code == jet::Code::kNotADatabase)
    return Quoted(path) + " is not a sampling database (" + cause.message + ")";
  if (cause.code == jet::Code::kDamaged) return Quoted(path) + " is damaged (" + cause.message + ")";
  if (no_version_table) return Quoted(path) + " is not a sampling database: it has no table TblCommonSchemaVersion";
  return cause.message;
}

// Why a new database could not be made at `path`.
std::string WhyNotCreated(std::u16string_view path, const jet::Status& cause) {
  return "cannot create " + Quoted(path) + ": " + (cause.code == jet::Code::kDiskFull ? "disk full" : cause.message);
}

}  // namespace

CindralRoot::CindralRoot() {
  for (std::size_t c = 0; c < schema::kColumnCount; ++c)
    kinds_[c] = schema::KindOf(schema::ColumnAt(static_cast<Column>(c)).type);
}

CindralRoot::~CindralRoot() { CindralRoot::Close(); }

void CindralRoot::Close() {
  for (Ombrath::PrTable& t : tables_) t.Close();
  ordinals_.fill(0);
  OmbrathRoot::Close();
}

bool CindralRoot::HasColumn(Column column) const { return ordinals_[schema::Index(column)] != 0; }

LONG CindralRoot::Open(std::u16string_view path, std::u16string_view second) {
  m_hr = S_OK;
  SetLastFailure(jet::Code::kOk, "");
  FirstFailure step(m_hr, *this);
  bool file_failed = false, no_version_table = false;
  try {
    CindralRoot::Close();
    file_failed = FAILED(step(OmbrathRoot::Open(path, second)));
    for (Table t : schema::kOpenOrder) {
      auto mode = t == Table::TblCommonSchemaVersion ? OpenModeReadOnly : OpenModeReadWrite;
      HRESULT hr = step(OpenTable(tables_[schema::Index(t)], Wide(schema::TableAt(t).name), mode, CursorStatic));
      if (!file_failed && t == Table::TblCommonSchemaVersion && FAILED(hr) &&
          GetLastErrorCode() == jet::Code::kNotFound)
        no_version_table = true;
    }
    // Columns an older file lacks stay missing; that is not a failure.
    for (std::size_t c = 0; c < schema::kColumnCount; ++c) {
      const schema::ColumnDef& def = schema::ColumnAt(static_cast<Column>(c));
      ULONG ordinal = 0;
      const Ombrath::PrTable& table = tables_[schema::Index(def.table)];
      ordinals_[c] = table.IsOpen() && table.GetFieldHandler(Wide(def.name), &ordinal) ? ordinal : 0;
    }
    m_hr = step.first();
  } catch (...) {
    if (SUCCEEDED(m_hr)) m_hr = E_UNEXPECTED;
  }
  if (FAILED(step.first()))
    SetLastFailure(step.cause().code, WhyNotOpened(path, step.cause(), file_failed, no_version_table));
  return m_hr;
}

HRESULT CindralRoot::RebuildTextColumns() {
  // Every text column is dropped and added again, so the text columns of each
  // table stand after its other columns, as in every file of this format.
  if (FAILED(StartTransaction())) return E_FAIL;
  std::vector<std::u16string> names;
  {
    Ombrath::PrTable schema_rows;
    if (FAILED(OpenSchemaTable(schema_rows, Ombrath::DBSCHEMA_TABLES, OpenModeReadOnly, CursorForwardOnly))) {
      Abort();
      return E_FAIL;
    }
    ULONG name_ordinal = 0;
    schema_rows.GetFieldHandler(u"TABLE_NAME", &name_ordinal);
    for (HRESULT hr = schema_rows.MoveFirst(); hr == S_OK; hr = schema_rows.MoveNext()) {
      const char16_t* name = nullptr;
      if (schema_rows.GetValue(name_ordinal, &name)) names.emplace_back(name);
    }
  }
  for (const std::u16string& table : names) {
    if (table.compare(0, 3, u"Tbl") != 0) continue;  // case-sensitive, as the format's own tables
    std::vector<Ombrath::ColumnDesc> columns;
    bool ok = SUCCEEDED(GetTableDefinition(table, &columns));
    for (const Ombrath::ColumnDesc& c : columns) {
      if (!ok) break;
      if (c.type != Ombrath::DBTYPE_WSTR) continue;
      ok = SUCCEEDED(DropColumn(table, c.name)) && SUCCEEDED(AddColumn(table, c));
    }
    if (!ok) {
      Abort();
      return E_FAIL;
    }
  }
  return SUCCEEDED(Commit()) ? S_OK : E_FAIL;
}

HRESULT CindralRoot::InsertVersionRow() {
  HRESULT hr = StartTransaction();
  if (FAILED(hr)) return hr;
  Ombrath::PrCommand insert;
  hr = InitQuery(insert,
                 u"INSERT INTO TblCommonSchemaVersion (FldCommonSchemaMajorVersion, FldCommonSchemaMinorVersion, "
                 u"FldDBCreationLibraryVersion, FldVersion) VALUES (@MajorVersion, @MinorVersion, @LibraryVersion, "
                 u"@Version)");
  std::u16string version =
      Wide(std::to_string(schema::kMajorVersion) + "." + std::to_string(schema::kMinorVersion) + "R");
  if (SUCCEEDED(hr)) hr = insert.SetParam(u"@MajorVersion", Ombrath::SQLSafeType(schema::kMajorVersion));
  if (SUCCEEDED(hr)) hr = insert.SetParam(u"@MinorVersion", Ombrath::SQLSafeType(schema::kMinorVersion));
  if (SUCCEEDED(hr)) hr = insert.SetParam(u"@LibraryVersion", Ombrath::SQLSafeType(schema::kLibraryVersion));
  if (SUCCEEDED(hr)) hr = insert.SetParam(u"@Version", Ombrath::SQLSafeType(std::u16string_view(version)));
  if (SUCCEEDED(hr)) hr = ExecuteQuery(insert, u"");
  insert.Close();
  if (FAILED(hr)) {
    Abort();
    return hr;
  }
  return Commit();
}

// Builds a complete database at `path` (a fresh file nobody else knows).
HRESULT CindralRoot::Build(std::u16string_view path, std::u16string_view second, jet::Status* cause) {
  FirstFailure step(m_hr, *this);
  step(OmbrathRoot::Create(path, second));
  step(OmbrathRoot::Open(path, second));
  if (SUCCEEDED(step(StartTransaction()))) {
    Ombrath::PrCommand ddl;
    HRESULT created = S_OK;
    for (std::size_t t = 0; t < schema::kTableCount && SUCCEEDED(created); ++t)
      created = step(ExecuteQuery(ddl, Wide(schema::CreateTableText(static_cast<Table>(t)))));
    if (SUCCEEDED(created))
      step(Commit());
    else
      Abort();
  }
  step(RebuildTextColumns());
  step(InsertVersionRow());
  OmbrathRoot::Close();
  *cause = step.cause();
  return step.first();
}

LONG CindralRoot::Create(std::u16string_view path, std::u16string_view second) {
  m_hr = S_OK;
  SetLastFailure(jet::Code::kOk, "");
  try {
    CindralRoot::Close();
    // The old file stays until the new one is complete: it is replaced in one
    // rename, and never while any connection has it open or when it is
    // read-only. Through a symbolic link the file it names is replaced.
    jet::FileClaim claim;
    jet::Status claimed = claim.Acquire(Utf16ToUtf8(path));
    if (!claimed.ok() && claimed.code != jet::Code::kNotFound) {
      SetLastFailure(claimed.code, claimed.message);
      return E_FAIL;  // the word stays 0
    }
    std::string sibling;
    jet::Status made = claimed.ok() ? claim.MakeSiblingPath(&sibling) : claimed;
    if (!made.ok()) {
      SetLastFailure(made.code, made.code == jet::Code::kNotFound
                                    ? "cannot create " + Quoted(path) + ": its folder does not exist"
                                    : WhyNotCreated(path, made));
      m_hr = Ombrath::ToHResult(made, STG_E_FILENOTFOUND);
      return m_hr;
    }
    jet::Status cause;
    HRESULT first = Build(Wide(sibling), second, &cause);
    if (FAILED(first)) {
      claim.Abandon();
      SetLastFailure(cause.code, WhyNotCreated(path, cause));
      m_hr = first;
      return m_hr;
    }
    jet::Status installed = claim.Install();
    if (!installed.ok()) {
      SetLastFailure(installed.code, WhyNotCreated(path, installed));
      m_hr = E_FAIL;
      return m_hr;
    }
    Open(path, second);
  } catch (...) {
    if (SUCCEEDED(m_hr)) m_hr = E_UNEXPECTED;
    CindralRoot::Close();
  }
  return m_hr;
}

LONG CindralRoot::GetCindralVersion(LONG* major, LONG* minor) {
  m_hr = S_OK;
  if (!major) return E_POINTER;
  *major = schema::kMajorVersion;
  if (minor) *minor = schema::kMinorVersion;
  return m_hr;
}

PrTCommonSchemaCompatibility CindralRoot::CheckCompatibility(const LONG* major, const LONG* minor) {
  m_hr = S_OK;
  try {
    std::int32_t ma = 0, mi = 0;
    if (major) {
      ma = *major;
      mi = minor ? *minor : 0;
    } else if (minor) {
      ma = schema::kMajorVersion;
      mi = *minor;
    } else {
      if (CommonSchemaVersionRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr) != S_OK ||
          !HasColumn(Column::TblCommonSchemaVersion_FldCommonSchemaMajorVersion))
        return PrTSchemaOtherMajor;
      if (!HasColumn(Column::TblCommonSchemaVersion_FldCommonSchemaMinorVersion)) return PrTSchemaOtherMinor;
      CommonSchemaVersionRecord(PrTActionRead, &ma, &mi, nullptr, nullptr);
    }
    if (ma != schema::kMajorVersion) return PrTSchemaOtherMajor;
    return mi == schema::kMinorVersion ? PrTSchemaIdentical : PrTSchemaOtherMinor;
  } catch (...) {
    m_hr = E_UNEXPECTED;
    return static_cast<PrTCommonSchemaCompatibility>(0);
  }
}

LONG CindralRoot::Record(schema::Record record, PrTAction action, std::initializer_list<Arg> args) {
  try {
    const schema::RecordDef& def = schema::RecordAt(record);
    if (static_cast<unsigned>(action) > PrTActionMoveFirst) return m_hr = E_UNEXPECTED;
    if (def.table == Table::TblCommonSchemaVersion && (action == PrTActionUpdate || action == PrTActionInsert))
      return m_hr = E_UNEXPECTED;
    Ombrath::PrTable& table = tables_[schema::Index(def.table)];
    if (!table.IsOpen()) return action == PrTActionRead ? m_hr : (m_hr = E_UNEXPECTED);
    if (args.size() != def.params.size()) return m_hr = E_UNEXPECTED;

    switch (action) {
      case PrTActionMoveNext: return m_hr = table.MoveNext();
      case PrTActionMovePrev: return m_hr = table.MovePrev();
      case PrTActionMoveFirst: return m_hr = table.MoveFirst();
      default: break;
    }

    // A pointer must be of its column's kind (the generated methods make it
    // so); a mismatch is refused before anything is read or written.
    {
      auto arg = args.begin();
      for (Column c : def.params) {
        const Arg& a = *arg++;
        if (a.ptr && a.kind != kinds_[schema::Index(c)]) return m_hr = E_INVALIDARG;
      }
    }
    // The given pointers with the ordinals of their columns; a column an
    // older file lacks takes no part.
    auto each_given = [&](auto&& transfer) {
      auto arg = args.begin();
      for (Column c : def.params) {
        const Arg& a = *arg++;
        ULONG ordinal = ordinals_[schema::Index(c)];
        if (a.ptr && ordinal != 0 && a.kind == kinds_[schema::Index(c)]) transfer(a, ordinal);
      }
    };

    if (action == PrTActionRead) {
      each_given([&](const Arg& a, ULONG ordinal) {
        switch (a.kind) {
          case schema::Kind::kInt: table.GetValue(ordinal, static_cast<std::int32_t*>(a.ptr)); break;
          case schema::Kind::kBit: table.GetValue(ordinal, static_cast<bool*>(a.ptr)); break;
          case schema::Kind::kDate: table.GetValue(ordinal, static_cast<double*>(a.ptr)); break;
          case schema::Kind::kText: table.GetValue(ordinal, static_cast<const char16_t**>(a.ptr)); break;
        }
      });
      return m_hr;
    }

    table.SetRecordStatus(action == PrTActionUpdate ? Ombrath::DBSTATUS_S_IGNORE : Ombrath::DBSTATUS_S_DEFAULT);
    each_given([&](const Arg& a, ULONG ordinal) {
      switch (a.kind) {
        case schema::Kind::kInt: table.SetValue(ordinal, *static_cast<std::int32_t*>(a.ptr)); break;
        case schema::Kind::kBit: table.SetValue(ordinal, *static_cast<bool*>(a.ptr)); break;
        case schema::Kind::kDate: table.SetValue(ordinal, *static_cast<double*>(a.ptr)); break;
        case schema::Kind::kText: {
          const char16_t* text = *static_cast<const char16_t**>(a.ptr);
          // A null text pointer writes an empty text, as a null string reads.
          table.SetValue(ordinal, std::u16string_view(text ? text : u"", Utf16Length(text)));
          break;
        }
      }
    });
    return m_hr = action == PrTActionUpdate ? table.SetData() : table.InsertRow();
  } catch (...) {
    return m_hr = E_UNEXPECTED;
  }
}

std::int32_t CindralRoot::LastIndex(Column index) {
  try {
    const schema::ColumnDef& column = schema::ColumnAt(index);
    std::string text =
        std::string("SELECT MAX(") + column.name + ") AS MaxIndex FROM " + schema::TableAt(column.table).name;
    Ombrath::PrCommand command;  // closed on every path when it goes
    m_hr = OpenQuery(command, Wide(text), OpenModeReadOnly, CursorForwardOnly);
    if (FAILED(m_hr)) return 0;
    m_hr = command.Rowset().MoveFirst();
    if (m_hr != S_OK) {
      if (SUCCEEDED(m_hr)) m_hr = E_FAIL;  // a MAX always has one row
      return 0;
    }
    ULONG ordinal = 0;
    if (!command.Rowset().GetFieldHandler(u"MaxIndex", &ordinal)) {
      m_hr = E_FAIL;
      return 0;
    }
    std::int32_t value = 0;  // NULL, for an empty table, reads as 0
    command.Rowset().GetValue(ordinal, &value);
    return value;
  } catch (...) {
    m_hr = E_UNEXPECTED;
    return 0;
  }
}

// ---- the record methods: each passes its pointers in parameter order ----

#include "cindral_thunks.inc"

std::int32_t CindralRoot::GetLastActivitySummaryIndex() {
  return LastIndex(Column::TblActivitySummary_FldActivitySummaryIndex);
}
std::int32_t CindralRoot::GetLastEventActivityIndex() {
  return LastIndex(Column::TblEventActivity_FldEventActivityIndex);
}
std::int32_t CindralRoot::GetLastHelpFileIndex() { return LastIndex(Column::TblHelpFiles_FldHelpFileIndex); }
std::int32_t CindralRoot::GetLastEventObjectIndex() { return LastIndex(Column::TblEventObjects_FldEventObjectIndex); }
std::int32_t CindralRoot::GetLastEventIndex() { return LastIndex(Column::TblEvents_FldEventIndex); }
std::int32_t CindralRoot::GetLastModuleNameIndex() { return LastIndex(Column::TblModuleNames_FldModuleNameIndex); }
std::int32_t CindralRoot::GetLastModuleSectionIndex() {
  return LastIndex(Column::TblModuleSections_FldModuleSectionIndex);
}
std::int32_t CindralRoot::GetLastProcessIndex() { return LastIndex(Column::TblProcesses_FldProcessIndex); }
std::int32_t CindralRoot::GetLastRootFileIndex() { return LastIndex(Column::TblRootFiles_FldRootFileIndex); }
std::int32_t CindralRoot::GetLastSampleIndex() { return LastIndex(Column::TblSamples_FldSampleIndex); }
std::int32_t CindralRoot::GetLastSampleOverTimeIndex() {
  return LastIndex(Column::TblSamplesOverTime_FldSampleOverTimeIndex);
}
std::int32_t CindralRoot::GetLastThreadIndex() { return LastIndex(Column::TblThreads_FldThreadIndex); }

}  // namespace Cindral

extern "C" bool GetCindralVersion(LONG* major, LONG* minor) {
  Cindral::CindralRoot root;
  return root.GetCindralVersion(major, minor) == S_OK;
}
