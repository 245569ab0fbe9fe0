// The sampling queries' databases and engine data source.
#include "fixtures.h"

#include <cstdio>

#include "base/text.h"
#include "cindral/cindral.h"
#include "host/dispatch_stub.h"
#include "jet_oledb/jet_oledb.h"
#include "oleaut/bstr.h"

namespace queries_test {

namespace {

// Runs the statements in order and stops at the first failure, returning its SQL and message. An
// empty string means success. Nothing is rolled back, so statements before the failing one keep
// their effect.
std::string Run(jet::Database& db, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) {
    const jet::Status s = db.Execute(sql);
    if (!s.ok()) return sql + ": " + s.message;
  }
  return {};
}

// One list of a data source: its rows handed out anew each time.
class EngineList : public com::ObjectRoot, public host::NoDispatch<IPrEngineList> {
 public:
  using Interfaces = com::InterfaceTable<EngineList, IPrEngineList, com::Via<IDispatch, IPrEngineList>>;
  ListRows rows;
  // Builds a new rowset on each call, so one reader's position does not affect the next.
  HRESULT GetRows(IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = pelorin::oledb::CreateMemoryRowset(rows.columns, rows.rows);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Slot7() override { return E_NOTIMPL; }
  HRESULT Slot8() override { return E_NOTIMPL; }
};

}  // namespace

// Creates a sampling database through CindralRoot and fills it with fixed rows. Returns an empty
// string on success, otherwise the error text. The flag affects the second activity only.
std::string WriteSamplingDatabase(const std::string& path, bool thread_ids_missing) {
  {
    // The block ends the root's life, after Close, before the same file is opened directly below.
    Cindral::CindralRoot root;
    if (root.Create(Utf8ToUtf16(path), u"") != S_OK) return "create: " + root.GetLastErrorText();
    root.Close();
  }
  jet::Database db;
  if (jet::Status s = db.Open(path); !s.ok()) return s.message;
  // Activity 1 has thread IDs in both variants, so with the flag set the database holds a mix: 1
  // for the first activity and 0 for the second.
  const std::string second_ids = thread_ids_missing ? "0" : "1";
  // The rows hold awkward cases on purpose. Event 4 names help file 9, which has no row; two event
  // names share the start "Clockticks"; module paths and names contain a double quote, an
  // apostrophe (doubled for SQL) and the column names FldName and FldPath as plain data. The
  // tables themselves must already exist, since only inserts are run.
  return Run(db, {
                     "INSERT INTO TblActivitySummary (FldActivitySummaryIndex, FldTotalSamples, FldThreadIDsAvailable) "
                     "VALUES (1, 1000, 1)",
                     "INSERT INTO TblActivitySummary (FldActivitySummaryIndex, FldTotalSamples, FldThreadIDsAvailable) "
                     "VALUES (2, 2500, " +
                         second_ids + ")",
                     "INSERT INTO TblHelpFiles (FldHelpFileIndex, FldHelpFileName) VALUES (1, 'events.hlp')",
                     "INSERT INTO TblHelpFiles (FldHelpFileIndex, FldHelpFileName) VALUES (2, 'more.hlp')",
                     "INSERT INTO TblEvents (FldEventIndex, FldSampleRate, FldEventName, FldHelpID, FldHelpFileIndex, "
                     "FldTotalSamples) VALUES (1, 10000, 'Clockticks', 11, 1, 3000)",
                     "INSERT INTO TblEvents (FldEventIndex, FldSampleRate, FldEventName, FldHelpID, FldHelpFileIndex, "
                     "FldTotalSamples) VALUES (2, 20000, 'Clockticks(unhalted)', 12, 1, 700)",
                     "INSERT INTO TblEvents (FldEventIndex, FldSampleRate, FldEventName, FldHelpID, FldHelpFileIndex, "
                     "FldTotalSamples) VALUES (3, 5000, 'Instructions Retired', 21, 2, 1500)",
                     "INSERT INTO TblEvents (FldEventIndex, FldSampleRate, FldEventName, FldHelpID, FldHelpFileIndex, "
                     "FldTotalSamples) VALUES (4, 100, 'Orphan', 31, 9, 5)",
                     "INSERT INTO TblModuleNames (FldModuleNameIndex, FldPath, FldName, FldModuleSymbolId) "
                     "VALUES (1, 'C:\\Windows\\', 'kernel.dll', 'Not available')",
                     "INSERT INTO TblModuleNames (FldModuleNameIndex, FldPath, FldName, FldModuleSymbolId) "
                     "VALUES (2, 'C:\\odd\\\"q\\', 'FldName', '')",
                     "INSERT INTO TblModuleNames (FldModuleNameIndex, FldPath, FldName, FldModuleSymbolId) "
                     "VALUES (3, 'C:\\apps\\', 'FldPath', '42')",
                     "INSERT INTO TblModuleNames (FldModuleNameIndex, FldPath, FldName, FldModuleSymbolId) "
                     "VALUES (4, 'C:\\apps\\', 'it''s.dll', '')",
                 });
}

// Builds the mark tables by hand in an empty database, with two data types sharing the same marks.
std::string WriteMarksDatabase(const std::string& path) {
  if (jet::Status s = jet::Database::CreateEmpty(path); !s.ok()) return s.message;
  jet::Database db;
  if (jet::Status s = db.Open(path); !s.ok()) return s.message;
  // The two types give different answers, so a query that forgets to filter by type is noticed.
  // Type 1 has 900 + 100 = 1000 samples and ends at mark 2, 4000 ms; type 2 has 5000 + 5000 + 7 =
  // 10007 and ends at mark 3, 9000 ms.
  return Run(db, {
                     "CREATE TABLE tblMarks (fldMarkIndex INT, fldElapsedTimeInMilliseconds INT)",
                     "CREATE TABLE tblDataMarks (fldMarkIndex INT, fldSampleCount INT, fldDataTypeIndex INT)",
                     "CREATE TABLE tblDataTypes (fldDataTypeIndex INT, fldClipboardFormatString CHAR(255))",
                     "INSERT INTO tblDataTypes VALUES (1, 'Corvane Pelorin Sampling Raw Data')",
                     "INSERT INTO tblDataTypes VALUES (2, 'Other Capture Data')",
                     "INSERT INTO tblMarks VALUES (1, 1000)",
                     "INSERT INTO tblMarks VALUES (2, 4000)",
                     "INSERT INTO tblMarks VALUES (3, 9000)",
                     "INSERT INTO tblDataMarks VALUES (1, 900, 1)",
                     "INSERT INTO tblDataMarks VALUES (2, 100, 1)",
                     "INSERT INTO tblDataMarks VALUES (1, 5000, 2)",
                     "INSERT INTO tblDataMarks VALUES (2, 5000, 2)",
                     "INSERT INTO tblDataMarks VALUES (3, 7, 2)",
                 });
}

// Both strings are pasted into the SQL as they are, so the values must match the columns in number
// and order, and text values must bring their own quotes. This lets a test choose which summary
// columns exist.
std::string WriteSummaryDatabase(const std::string& path, const std::string& columns, const std::string& values) {
  if (jet::Status s = jet::Database::CreateEmpty(path); !s.ok()) return s.message;
  jet::Database db;
  if (jet::Status s = db.Open(path); !s.ok()) return s.message;
  return Run(db, {"CREATE TABLE TblActivitySummary (" + columns + ")",
                  "INSERT INTO TblActivitySummary VALUES (" + values + ")"});
}

// The path and identity are stored even when opening fails; only the return value tells whether
// the database can be used.
bool DatabaseSource::Attach(const std::string& file, ULONG identity) {
  file_ = file;
  identity_ = identity;
  return db_.Open(file).ok();
}

// Hands out a new list object per call, filled from the rows stored under that number. The output
// is cleared first, so an unknown number gives E_INVALIDARG and a null list.
HRESULT DatabaseSource::OpenList(LONG number, IPrEngineList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  auto it = lists_.find(number);
  if (it == lists_.end()) return E_INVALIDARG;
  com::Object<EngineList>* l = nullptr;
  HRESULT hr = com::Object<EngineList>::CreateInstance(&l);
  if (FAILED(hr)) return hr;
  l->rows = it->second;
  // This reference is the one the caller receives and must release.
  l->AddRef();
  *list = l;
  return S_OK;
}

// Allocates a new string on each call, which the caller frees. The text is the path given to
// Attach.
HRESULT DatabaseSource::GetDatabaseText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = oleaut::AllocBstrUtf8(file_);
  return S_OK;
}
HRESULT DatabaseSource::GetName(BSTR* name) { return GetDatabaseText(name); }
// Not supported by this source; the output is still cleared so that a caller ignoring the result
// does not use a stale pointer.
HRESULT DatabaseSource::GetActivityResult(IUnknown** result) {
  if (result) *result = nullptr;
  return E_NOTIMPL;
}

// Runs the statement on the attached database and keeps a log of what was asked, which tests can
// read from statements.
HRESULT DatabaseSource::ExecuteSql(BSTR statement, IUnknown** rowset) {
  if (rowset) *rowset = nullptr;
  // Logged before it runs, so failed statements are recorded too; the error branch relies on
  // back() being this entry and appends " -> " and the message to it.
  statements.push_back(Utf16ToUtf8(oleaut::BstrView(statement)));
  IRowset* rows = nullptr;
  // A caller that passes no output gets the statement run without a rowset being requested, so
  // none is left to release.
  const jet::Status s = jet_oledb::ExecuteJet(db_, oleaut::BstrView(statement), rowset ? &rows : nullptr);
  if (!s.ok()) {
    statements.back() += " -> " + s.message;
    return jet_oledb::ResultOf(s);
  }
  if (rowset) *rowset = rows;
  return S_OK;
}

HRESULT DatabaseSource::GetIdentity(ULONG* identity) {
  if (!identity) return E_POINTER;
  *identity = identity_;
  return S_OK;
}

// Returns an attached source, or null if the object can't be created or the file can't be opened.
CComPtr<IPrDataSource1> MakeSource(const std::string& file, ULONG identity, DatabaseSource** impl) {
  com::Object<DatabaseSource>* s = nullptr;
  if (FAILED(com::Object<DatabaseSource>::CreateInstance(&s))) return {};
  // Takes a reference before Attach, so the early return on failure releases the object.
  CComPtr<IPrDataSource1> out(static_cast<IPrDataSource1*>(s));
  if (!s->Attach(file, identity)) return {};
  // A borrowed pointer for reading the concrete object, such as its statement log. It adds no
  // reference, is valid only while the source is held, and is left unwritten on failure.
  if (impl) *impl = s;
  return out;
}

}  // namespace queries_test
