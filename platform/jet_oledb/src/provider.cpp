// The provider's data source, session and command objects.
#include "provider.h"

#include "base/text.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"

namespace jet_oledb {

using pelorin::oledb::PropertyStore;

namespace {

// The property sets by the names properties.def gives them.
constexpr GUID DBINIT = DBPROPSET_DBINIT, ROWSET = DBPROPSET_ROWSET;  // NOLINT
// Each JET_PROPERTY entry of properties.def expands to one row. The table holds the rows of both
// property sets, and Declared picks those of one set.
constexpr pelorin::oledb::PropertyRow kProperties[] = {
#define JET_PROPERTY(s, id, vt, flags, description, value) {s, id, vt, flags, description, value},
#include "properties.def"
#undef JET_PROPERTY
};

PropertyStore Declared(const GUID& wanted) { return pelorin::oledb::DeclareProperties(kProperties, {wanted}); }

// A property that is absent or holds no string reads as empty text, so callers test for empty
// only.
std::u16string TextProperty(const PropertyStore& store, DBPROPID id) {
  const VARIANT* v = store.Find(DBPROPSET_DBINIT, id);
  return v && v->vt == VT_BSTR ? std::u16string(oleaut::BstrView(v->bstrVal)) : std::u16string();
}

template <class T>
HRESULT Make(REFIID riid, IUnknown** out, IUnknown* owner, Connection db) {
  // The new object gets its owner and its own share of the connection. Those shares are what
  // Uninitialize counts.
  return pelorin::oledb::MakeChild<T>(riid, out, [&](T& made) { made.Attach(owner, std::move(db)); });
}

}  // namespace

PropertyStore RowsetProperties() { return Declared(DBPROPSET_ROWSET); }

// Hands the store's message to the caller as COM error information and returns the HRESULT that
// ResultOf maps the status to.
HRESULT Report(REFIID source, const jet::Status& status) {
  return oleaut::ReportError(source, Utf8ToUtf16(status.message), ResultOf(status), u"Jet OLE DB provider");
}

// ---- data source ----

std::span<const IID* const> JetDataSource::ErrorInfoInterfaces() {
  static const IID* const kList[] = {&IID_IDBInitialize, &IID_IDBCreateSession};
  return kList;
}

JetDataSource::JetDataSource() : properties_(Declared(DBPROPSET_DBINIT)) {}

// Reads the file name, account and mode from the properties, then opens the database. db_ is set
// only after a successful open, so a non-null db_ means initialized and a failed call can be
// repeated.
HRESULT JetDataSource::Initialize() {
  if (db_) return DB_E_ALREADYINITIALIZED;
  // Data Source wins; Location is read only when Data Source is empty.
  std::u16string file = TextProperty(properties_, DBPROP_INIT_DATASOURCE);
  if (file.empty()) file = TextProperty(properties_, DBPROP_INIT_LOCATION);
  // Worked out before the password is cleared below, since afterwards a password given alone would
  // go unnoticed.
  const bool account = !TextProperty(properties_, DBPROP_AUTH_USERID).empty() ||
                       !TextProperty(properties_, DBPROP_AUTH_PASSWORD).empty();
  // The password is not kept once it has been looked at.
  DBPROP clear{DBPROP_AUTH_PASSWORD, DBPROPOPTIONS_REQUIRED, 0, DBID{}, {}};
  VariantInit(&clear.vValue);
  DBPROPSET set{&clear, 1, DBPROPSET_DBINIT};
  // Runs before the early returns, so the password is cleared on the failing paths as well.
  properties_.Set(1, &set);
  if (account)
    return oleaut::ReportError(IID_IDBInitialize, u"the database files take no user id or password",
                               DB_SEC_E_AUTH_FAILED);
  if (file.empty())
    return oleaut::ReportError(IID_IDBInitialize, u"no database file is named (Data Source or Location)", E_FAIL);
  const VARIANT* mode = properties_.Find(DBPROPSET_DBINIT, DBPROP_INIT_MODE);
  // An unset or zero mode opens for reading and writing. DB_MODE_READ (1) lacks the write bit (2)
  // and opens read-only; DB_MODE_READWRITE (3) has it.
  const bool read_only = mode && mode->vt == VT_I4 && mode->lVal != 0 && !(mode->lVal & DB_MODE_WRITE);
  auto db = std::make_shared<jet::Database>();
  jet::Status s = db->Open(Utf16ToUtf8(file), read_only ? jet::OpenMode::kReadOnly : jet::OpenMode::kReadWrite);
  if (!s.ok()) return Report(IID_IDBInitialize, s);
  db_ = std::move(db);
  return S_OK;
}

HRESULT JetDataSource::Uninitialize() {
  // The data source holds one count itself, so more than one means that a child still shares the
  // connection. Without a connection the call succeeds and does nothing.
  if (db_ && db_.use_count() > 1) return DB_E_OBJECTOPEN;  // sessions or commands still use it
  db_.reset();
  return S_OK;
}

HRESULT JetDataSource::SetProperties(ULONG c, DBPROPSET s[]) {
  // Whether a connection is open goes along as a flag, because the rules for setting properties
  // depend on the initialized state.
  return pelorin::oledb::SetDataSourceProperties(properties_, db_ != nullptr, c, s);
}

HRESULT JetDataSource::CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) {
  const HRESULT hr = pelorin::oledb::BeginCreate(pUnkOuter, ppDBSession);
  if (hr != S_OK) return hr;
  if (!db_) return E_UNEXPECTED;
  // The cast chooses one interface, since a class with several COM interfaces has more than one
  // IUnknown base.
  return Make<JetSession>(riid, ppDBSession, static_cast<IDBInitialize*>(this), db_);
}

HRESULT JetDataSource::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_JetOleDbProvider;
  return S_OK;
}

// ---- session ----

std::span<const IID* const> JetSession::ErrorInfoInterfaces() {
  static const IID* const kList[] = {&IID_IOpenRowset, &IID_IDBCreateCommand};
  return kList;
}

HRESULT JetSession::OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID*, REFIID riid, ULONG cPropertySets,
                               DBPROPSET rgPropertySets[], IUnknown** ppRowset) {
  if (ppRowset) *ppRowset = nullptr;
  if (pUnkOuter) return DB_E_NOAGGREGATION;
  // Only a table given by a non-empty name is accepted. The index argument is ignored.
  if (!pTableID || pTableID->eKind != DBKIND_NAME || !pTableID->uName.pwszName || !*pTableID->uName.pwszName)
    return DB_E_NOTABLE;
  PropertyStore properties = RowsetProperties();
  // Set can succeed with a warning code, so the result is kept and returned at the end in place of
  // a plain S_OK.
  const HRESULT set = properties.Set(cPropertySets, rgPropertySets);
  if (FAILED(set)) return set;
  if (!ppRowset) return set;  // only the properties were to be checked
  // The table's name is an identifier of the store's own quoting, never Jet text.
  jet::Statement statement;
  jet::Status s =
      db_->Prepare("SELECT * FROM " + jet::QuoteIdentifier(Utf16ToUtf8(pTableID->uName.pwszName)), &statement);
  // Any failure to prepare counts as a missing table here, whatever its store code; failures while
  // running go through ResultOf instead.
  if (!s.ok()) return oleaut::ReportError(IID_IOpenRowset, Utf8ToUtf16(s.message), DB_E_NOTABLE);
  CComPtr<IRowset> rowset;
  s = RunToRowset(statement, &rowset.p);
  if (!s.ok()) return Report(IID_IOpenRowset, s);
  // The caller gets its own reference through riid, and the CComPtr drops the first one on return.
  const HRESULT qi = rowset->QueryInterface(riid, reinterpret_cast<void**>(ppRowset));
  return FAILED(qi) ? qi : set;
}

HRESULT JetSession::CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) {
  const HRESULT hr = pelorin::oledb::BeginCreate(pUnkOuter, ppCommand);
  if (hr != S_OK) return hr;
  // The command shares the session's connection, so its statements run in the same transaction as
  // the session's.
  return Make<JetCommand>(riid, ppCommand, static_cast<IOpenRowset*>(this), db_);
}

HRESULT JetSession::GetDataSource(REFIID riid, IUnknown** ppDataSource) {
  return pelorin::oledb::AnswerParent(data_source_, riid, ppDataSource);
}

// ---- command ----

std::span<const IID* const> JetCommand::ErrorInfoInterfaces() {
  static const IID* const kList[] = {&IID_ICommand, &IID_ICommandText, &IID_ICommandPrepare};
  return kList;
}

JetCommand::JetCommand() : properties_(RowsetProperties()) {}

HRESULT JetCommand::SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) {
  const HRESULT hr = text_.Set(rguidDialect, pwszCommand);
  // Drops the statement of the old text, or Execute would go on running it. A refused text leaves
  // the prepared statement in place.
  if (SUCCEEDED(hr)) statement_.Finalize();
  return hr;
}

HRESULT JetCommand::GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) {
  return text_.Get(pguidDialect, ppwszCommand);
}

HRESULT JetCommand::Prepare(ULONG) {
  if (text_.IsEmpty()) return DB_E_NOCOMMAND;
  // PrepareJet finalizes the old statement first, so a failure leaves the command unprepared and
  // the next Execute tries again.
  const jet::Status s = PrepareJet(*db_, text_.Text(), &statement_);
  return s.ok() ? S_OK : Report(IID_ICommandPrepare, s);
}

HRESULT JetCommand::Unprepare() {
  // The text stays, so a later Execute prepares it anew.
  statement_.Finalize();
  return S_OK;
}

// The statement stays prepared after the first run, and later calls run it again from its start
// until the text changes or Unprepare is called. The DBPARAMS argument is not read.
HRESULT JetCommand::Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS*, DBROWCOUNT* pcRowsAffected,
                            IUnknown** ppRowset) {
  if (ppRowset) *ppRowset = nullptr;
  if (pcRowsAffected) *pcRowsAffected = -1;  // DB_COUNTUNAVAILABLE
  if (pUnkOuter) return DB_E_NOAGGREGATION;
  if (text_.IsEmpty()) return DB_E_NOCOMMAND;
  if (!statement_.prepared()) {
    const jet::Status s = PrepareJet(*db_, text_.Text(), &statement_);
    if (!s.ok()) return Report(IID_ICommand, s);
  }
  // IID_NULL is how a consumer says that it wants no rowset. RunToRowset then gets null and runs
  // the statement without collecting rows.
  const bool wanted = ppRowset && riid != IID_NULL;
  CComPtr<IRowset> rowset;
  const jet::Status s = RunToRowset(statement_, wanted ? &rowset.p : nullptr);
  if (!s.ok()) return Report(IID_ICommand, s);
  if (!rowset) return S_OK;  // a statement without result columns answers no rowset
  return rowset->QueryInterface(riid, reinterpret_cast<void**>(ppRowset));
}

HRESULT JetCommand::GetDBSession(REFIID riid, IUnknown** ppSession) {
  return pelorin::oledb::AnswerParent(session_, riid, ppSession);
}

}  // namespace jet_oledb
