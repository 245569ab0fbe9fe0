// Vavize: the data source, session and command objects, their property
// sets, the schema rowsets and the execute path into the join.
#include "provider.h"

#include "base/text.h"
#include "com/persist.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "joined_rowset.h"
#include "oledb/memory_rowset.h"

namespace lattisk {

using pelorin::oledb::PropertyStore;

using pelorin::oledb::DB_E_NOAGGREGATION;

namespace {

// The sets and the null default by the names provider_properties.def gives them.
constexpr pelorin::oledb::NullUnknown NULL_UNKNOWN = pelorin::oledb::kNullUnknown;    // NOLINT
constexpr GUID DATASOURCEINFO = DBPROPSET_DATASOURCEINFO, DBINIT = DBPROPSET_DBINIT,  // NOLINT
    SESSION = DBPROPSET_SESSION, ROWSET = DBPROPSET_ROWSET;                           // NOLINT
// Each PROVIDER_PROPERTY line of the .def file expands to one row here. Its entries use the short
// names above, so those must stay visible at this point.
constexpr pelorin::oledb::PropertyRow kProperties[] = {
#define PROVIDER_PROPERTY(s, id, vt, flags, description, value) {s, id, vt, flags, description, value},
#include "provider_properties.def"
#undef PROVIDER_PROPERTY
};

PropertyStore Declared(std::initializer_list<GUID> wanted) {
  return pelorin::oledb::DeclareProperties(kProperties, wanted);
}

}  // namespace

// The data source declares the rowset set beside its own two. Sessions get just the session set,
// while commands and OpenRowset start from the rowset set alone.
PropertyStore DataSourceProperties() {
  return Declared({DBPROPSET_DATASOURCEINFO, DBPROPSET_DBINIT, DBPROPSET_ROWSET});
}
PropertyStore SessionProperties() { return Declared({DBPROPSET_SESSION}); }
PropertyStore RowsetProperties() { return Declared({DBPROPSET_ROWSET}); }
// Forwards under the name joined_rowset.h declares. JoinedRowset::GetProperties calls it when the
// rowset has no property store yet.
PropertyStore RowsetPropertiesDeclared() { return RowsetProperties(); }

// ---- data source ----

HRESULT VavizeDataSource::Initialize() {
  // The flag set here also gates CreateSession and is passed to SetProperties. A second call fails
  // until Uninitialize clears it.
  if (initialized_) return DB_E_ALREADYINITIALIZED;
  initialized_ = true;
  return S_OK;
}

// Clears just the flag, so property values stay for the next Initialize. It succeeds even if the
// data source was never initialized.
HRESULT VavizeDataSource::Uninitialize() {
  initialized_ = false;
  return S_OK;
}

HRESULT VavizeDataSource::GetPropertyInfo(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPINFOSET** out,
                                          OLECHAR** text) {
  return properties_.Info(c, s, n, out, text);
}

// Initialisation properties are taken before Initialize only; the data
// source information is read-only.
HRESULT VavizeDataSource::SetProperties(ULONG c, DBPROPSET s[]) {
  return pelorin::oledb::SetDataSourceProperties(properties_, initialized_, c, s);
}

HRESULT VavizeDataSource::CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) {
  // Anything but S_OK ends the call, so a problem with the arguments is reported ahead of
  // E_UNEXPECTED for an uninitialized source.
  const HRESULT hr = pelorin::oledb::BeginCreate(pUnkOuter, ppDBSession);
  if (hr != S_OK) return hr;
  if (!initialized_) return E_UNEXPECTED;
  // The session keeps this pointer in a CComPtr, so the data source lives at least as long as its
  // sessions. The cast picks one base interface, because a plain conversion to IUnknown would be
  // ambiguous with several COM bases.
  return pelorin::oledb::MakeChild<VavizeSession>(
      riid, ppDBSession, [this](VavizeSession& session) { session.SetDataSource(static_cast<IDBInitialize*>(this)); });
}

HRESULT VavizeDataSource::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_Vavize;
  return S_OK;
}

// ---- session ----

HRESULT VavizeSession::OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID*, REFIID riid, ULONG cPropertySets,
                                  DBPROPSET rgPropertySets[], IUnknown** ppRowset) {
  if (ppRowset) *ppRowset = nullptr;
  if (pUnkOuter) return DB_E_NOAGGREGATION;
  // The table name carries the join text, so only an ID of kind DBKIND_NAME with a non-null string
  // is accepted.
  if (!pTableID || pTableID->eKind != DBKIND_NAME || !pTableID->uName.pwszName) return DB_E_NOTABLE;
  // Starts from the declared defaults on every call; nothing is taken from the session's own
  // properties.
  PropertyStore properties = RowsetProperties();
  const HRESULT set = properties.Set(cPropertySets, rgPropertySets);
  // DB_E_ERRORSOCCURRED does not stop the open, which goes on with the store as Set left it. Other
  // failures end it.
  if (FAILED(set) && set != DB_E_ERRORSOCCURRED) return set;
  if (!ppRowset) return S_OK;  // only the properties were to be checked
  return ExecuteWithProperties(pTableID->uName.pwszName, properties, static_cast<IOpenRowset*>(this), riid, ppRowset);
}

HRESULT VavizeSession::CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) {
  const HRESULT hr = pelorin::oledb::BeginCreate(pUnkOuter, ppCommand);
  if (hr != S_OK) return hr;
  return pelorin::oledb::MakeChild<VavizeCommand>(
      riid, ppCommand, [this](VavizeCommand& command) { command.SetSession(static_cast<IOpenRowset*>(this)); });
}

HRESULT VavizeSession::GetDataSource(REFIID riid, IUnknown** ppDataSource) {
  return pelorin::oledb::AnswerParent(data_source_, riid, ppDataSource);
}

namespace {

struct SchemaColumn {
  const GUID* schema;
  const char16_t* name;
  DBTYPE type;
  DBLENGTH size;
};
const GUID kTables = DBSCHEMA_TABLES, kColumns = DBSCHEMA_COLUMNS, kProviderTypes = DBSCHEMA_PROVIDER_TYPES;
// The macro pastes a schema name into an identifier that the defines below map to a GUID constant:
// TABLES becomes kTABLES_, then kTables, and the row stores its address.
const SchemaColumn kSchemaColumns[] = {
#define SCHEMA_COLUMN(schema, name, type, size) {&k##schema##_, name, type, size},
#define kTABLES_ kTables
#define kCOLUMNS_ kColumns
#define kPROVIDER_TYPES_ kProviderTypes
#include "schema_columns.def"
#undef SCHEMA_COLUMN
};
// GetSchemas reports this list in this order, while GetRowset goes by kSchemaColumns. Keep the two
// in step: a schema listed here without columns would be advertised and then refused with
// E_INVALIDARG.
const GUID* const kSchemas[] = {&kTables, &kColumns, &kProviderTypes};

}  // namespace

// Builds the column layout of the requested schema and passes no row data. Restrictions and
// properties are ignored. A GUID that matches no column row gives E_INVALIDARG.
HRESULT VavizeSession::GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG, const VARIANT[], REFIID riid, ULONG,
                                 DBPROPSET[], IUnknown** ppRowset) {
  if (!ppRowset) return E_INVALIDARG;
  *ppRowset = nullptr;
  if (pUnkOuter) return DB_E_NOAGGREGATION;
  std::vector<pelorin::oledb::ColumnDesc> cols;
  for (const SchemaColumn& c : kSchemaColumns)
    if (*c.schema == rguidSchema) cols.push_back({c.name, c.type, c.size, 0});
  if (cols.empty()) return E_INVALIDARG;
  CComPtr<IRowset> rowset;
  // Attach takes over the new object's reference without adding one. The QueryInterface below adds
  // the caller's, so if it fails the rowset is released on return.
  rowset.Attach(pelorin::oledb::CreateMemoryRowset(std::move(cols), {}));
  if (!rowset) return E_OUTOFMEMORY;
  return rowset->QueryInterface(riid, reinterpret_cast<void**>(ppRowset));
}

HRESULT VavizeSession::GetSchemas(ULONG* pcSchemas, GUID** prgSchemas, ULONG** prgRestrictionSupport) {
  if (!pcSchemas || !prgSchemas) return E_INVALIDARG;
  *pcSchemas = 0;
  *prgSchemas = nullptr;
  if (prgRestrictionSupport) *prgRestrictionSupport = nullptr;
  // Allocated with the COM task allocator because the caller frees the arrays. The outputs are
  // assigned only after every allocation has succeeded.
  auto* guids = static_cast<GUID*>(CoTaskMemAlloc(sizeof kSchemas / sizeof kSchemas[0] * sizeof(GUID)));
  if (!guids) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < std::size(kSchemas); ++i) guids[i] = *kSchemas[i];
  if (prgRestrictionSupport) {
    auto* support = static_cast<ULONG*>(CoTaskMemAlloc(std::size(kSchemas) * sizeof(ULONG)));
    if (!support) {
      // The GUID array has not been handed out yet, so it must be freed here or it would leak.
      CoTaskMemFree(guids);
      return E_OUTOFMEMORY;
    }
    // Zero for each schema says that no restriction is supported, which matches GetRowset ignoring
    // them.
    for (std::size_t i = 0; i < std::size(kSchemas); ++i) support[i] = 0;
    *prgRestrictionSupport = support;
  }
  *pcSchemas = ULONG(std::size(kSchemas));
  *prgSchemas = guids;
  return S_OK;
}

// ---- command ----

HRESULT VavizeCommand::Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS*, DBROWCOUNT* pcRowsAffected,
                               IUnknown** ppRowset) {
  if (ppRowset) *ppRowset = nullptr;
  if (pcRowsAffected) *pcRowsAffected = -1;
  if (pUnkOuter) return DB_E_NOAGGREGATION;
  // Checked before the output pointer, so a command without text answers DB_E_NOCOMMAND even when
  // ppRowset is null.
  if (text_.IsEmpty()) return DB_E_NOCOMMAND;
  if (!ppRowset) return E_INVALIDARG;
  return ExecuteWithProperties(text_.Text(), properties_, static_cast<ICommandText*>(this), riid, ppRowset);
}

HRESULT VavizeCommand::GetDBSession(REFIID riid, IUnknown** ppSession) {
  return pelorin::oledb::AnswerParent(session_, riid, ppSession);
}

HRESULT VavizeCommand::GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) {
  return text_.Get(pguidDialect, ppwszCommand);
}

HRESULT VavizeCommand::SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) {
  return text_.Set(rguidDialect, pwszCommand);
}

// Shared end of OpenRowset and Execute. The output pointer is written unconditionally, so both
// callers rule out null first.
HRESULT ExecuteWithProperties(std::u16string_view text, const PropertyStore& properties, IUnknown* origin, REFIID riid,
                              IUnknown** rowset) {
  *rowset = nullptr;
  IUnknown* description = nullptr;
  const VARIANT* v = properties.Find(DBPROPSET_ROWSET, kPropJoinDescription);
  // The description is borrowed from the property store, with no reference added; the caller's
  // store outlives this call. It stays null if the property is absent, holds another type or holds
  // a null pointer.
  if (v && v->vt == VT_UNKNOWN && v->punkVal) description = v->punkVal;
  IRowset* joined = nullptr;
  HRESULT hr = ExecuteJoinFrom(Utf16ToUtf8(text), description, &properties, origin, &joined);
  if (FAILED(hr)) return hr;
  const HRESULT qi = joined->QueryInterface(riid, reinterpret_cast<void**>(rowset));
  // Drops the creation reference whether or not the query worked, leaving the caller's interface
  // as the one handed out.
  joined->Release();
  // A success code other than S_OK from the join is passed on rather than flattened by the query's
  // result.
  return FAILED(qi) ? qi : hr;
}

}  // namespace lattisk
