// Running a bound Jet statement into a rowset, and store failures as HRESULTs.
#include "com/object.h"
#include "jet_oledb/jet_oledb.h"
#include "rowset.h"

namespace jet_oledb {

// The caller's pointer is cleared before the first check, so every failure leaves it null.
jet::Status RunToRowset(jet::Statement& statement, IRowset** rowset) {
  if (rowset) *rowset = nullptr;
  if (!statement.prepared()) return {jet::Code::kMisuse, "the statement is not prepared"};
  // A statement that was already stepped or run starts again at its first row.
  statement.Reset();
  // A query whose rowset nobody wants still runs, so its errors are reported.
  if (statement.ColumnCount() == 0 || !rowset) return statement.Run();
  com::Object<JetRowset>* made = nullptr;
  if (FAILED(com::Object<JetRowset>::CreateInstance(&made))) return {jet::Code::kFailed, "out of memory"};
  // This reference passes to the caller on success. When Load fails, Release gives it up together
  // with the rows read so far.
  made->AddRef();
  jet::Status s = made->Load(statement);
  if (!s.ok()) {
    made->Release();
    return s;
  }
  *rowset = static_cast<IRowset*>(made);
  return s;
}

jet::Status ExecuteJet(jet::Database& db, std::u16string_view jet_text, IRowset** rowset) {
  if (rowset) *rowset = nullptr;
  jet::Statement statement;
  jet::Status s = PrepareJet(db, jet_text, &statement);
  if (!s.ok()) return s;
  // The local statement may end here because Load has already read the rows into the rowset.
  return RunToRowset(statement, rowset);
}

HRESULT ResultOf(const jet::Status& status) {
  // Codes without a case, such as kNotADatabase and kFailed, answer E_FAIL. The casts are there
  // because these values exceed the range of a signed HRESULT.
  switch (status.code) {
    case jet::Code::kOk: return S_OK;
    case jet::Code::kSyntax: return DB_E_ERRORSINCOMMAND;
    case jet::Code::kNotFound: return static_cast<HRESULT>(0x80030002u);      // STG_E_FILENOTFOUND
    case jet::Code::kAccessDenied: return static_cast<HRESULT>(0x80030005u);  // STG_E_ACCESSDENIED
    case jet::Code::kReadOnly: return static_cast<HRESULT>(0x80040E09u);      // DB_SEC_E_PERMISSIONDENIED
    case jet::Code::kBusy:
    case jet::Code::kInUse: return static_cast<HRESULT>(0x80030020u);  // STG_E_SHAREVIOLATION
    case jet::Code::kTooLong: return DB_E_ERRORSOCCURRED;
    case jet::Code::kMisuse: return E_UNEXPECTED;
    default: return E_FAIL;
  }
}

}  // namespace jet_oledb
