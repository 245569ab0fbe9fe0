// PrJoinDescription and JoinManager.
#include "description.h"

#include "joined_rowset.h"

#include <string>

#include "base/text.h"
#include "com/factory.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oledb/provider.h"

namespace lattisk {

// Collects what a join needs: input rowsets with their key columns, sort keys, selected columns
// and a few caller-supplied variants. Tables come first, because the sort, selection and range
// methods find a table in that list and resolve a column number or name against its rowset.
// BuildRowset then runs the join through the provider, passing just the join number as command
// text. JoinManager creates the descriptions, and a join's number is its position in the manager's
// list.
PrJoinDescription::PrJoinDescription() {
  for (VARIANT* v : {&processor_names_, &convert_tables_, &convert_columns_, &source_ranges_}) VariantInit(v);
}
// The four variants own the copies made by CopyIn, so their strings and arrays are freed here.
PrJoinDescription::~PrJoinDescription() {
  for (VARIANT* v : {&processor_names_, &convert_tables_, &convert_columns_, &source_ranges_}) VariantClear(v);
}

namespace {

// A copy into `dst`; a failed copy leaves VT_ERROR carrying the failure code.
HRESULT CopyIn(VARIANT* dst, const VARIANT& src) {
  VariantClear(dst);
  const HRESULT hr = VariantCopy(dst, &src);
  if (FAILED(hr)) {
    // The target was cleared above, so overwriting its type loses no owned memory. A later getter
    // copies out this error value, not the previous contents.
    dst->vt = VT_ERROR;
    dst->scode = hr;
  }
  return hr;
}

HRESULT CopyOut(VARIANT* dst, const VARIANT& src) {
  if (!dst) return E_INVALIDARG;
  // The target is treated as uninitialised memory: whatever it held before is overwritten, not
  // freed.
  VariantInit(dst);
  return VariantCopy(dst, &src);
}

// The number of columns of a rowset; false when it gives no column information.
bool ColumnCount(IUnknown* rowset, DBORDINAL* count) {
  CComQIPtr<IColumnsInfo> info(rowset);
  DBCOLUMNINFO* cols = nullptr;
  OLECHAR* names = nullptr;
  if (!info || FAILED(info->GetColumnInfo(count, &cols, &names))) return false;
  // GetColumnInfo allocates both blocks for the caller, even though just the count is wanted here.
  CoTaskMemFree(cols);
  CoTaskMemFree(names);
  return true;
}

}  // namespace

// Turns a column number or name into a checked position and, when asked, its type. The number -1
// requests a lookup by name; any other number is used directly and must lie within the rowset.
// With three columns, 2 resolves, while 3 and -2 give E_INVALIDARG.
HRESULT PrJoinDescription::ResolveColumn(IRowset* rowset, LONG number, BSTR name, std::uint32_t* column, DBTYPE* type) {
  CComQIPtr<IColumnsInfo> info(rowset);
  if (!info) return E_INVALIDARG;
  DBORDINAL count = 0;
  DBCOLUMNINFO* cols = nullptr;
  OLECHAR* names = nullptr;
  if (FAILED(info->GetColumnInfo(&count, &cols, &names))) return E_INVALIDARG;
  HRESULT hr = E_INVALIDARG;
  LONG found = number;
  if (number == -1) {
    const std::string wanted = oleaut::BstrToUtf8(name);
    // The loop stops at the first match, so of two columns with the same name the lower position
    // wins. Column names are compared with case, and a null name matches nothing.
    for (DBORDINAL i = 0; i < count && found == -1; ++i)
      if (name && cols[i].pwszName && Utf16ToUtf8(cols[i].pwszName) == wanted) found = LONG(i);
  }
  if (found >= 0 && DBORDINAL(found) < count) {
    if (column) *column = std::uint32_t(found);
    if (type) *type = cols[found].wType;
    hr = S_OK;
  }
  // Success and failed lookup both pass through here, so the column information is freed either
  // way.
  CoTaskMemFree(cols);
  CoTaskMemFree(names);
  return hr;
}

// Answers a position in tables_, or -1. A given rowset decides alone: if it is not listed, the
// name is not tried.
int PrJoinDescription::FindTable(IUnknown* rowset, BSTR name) {
  if (rowset) {
    // Both sides are compared as IRowset pointers, since one COM object may answer a different
    // pointer for each interface.
    CComQIPtr<IRowset> wanted(rowset);
    for (std::size_t i = 0; i < tables_.size(); ++i)
      if (wanted && tables_[i].rowset.p == wanted.p) return int(i);
    return -1;
  }
  // Table names ignore case, unlike the column names in ResolveColumn.
  for (std::size_t i = 0; i < tables_.size(); ++i)
    if (EqualsNoCase(std::u16string_view(tables_[i].name), oleaut::BstrView(name))) return int(i);
  return -1;
}

// Adds a table with a single key column. Its position in tables_ becomes the table number that
// sort keys and GetTableEx use.
HRESULT PrJoinDescription::AddTable(BSTR TableName, IUnknown* pTableRowset, LONG JoinColumnNum, BSTR JoinColumnName) {
  if (!pTableRowset) return E_INVALIDARG;
  CComPtr<IRowset> rowset;
  HRESULT hr = pTableRowset->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&rowset.p));
  if (FAILED(hr)) return hr;
  if (JoinColumnNum < -1) return E_INVALIDARG;
  // The key is resolved before the entry is added, so a failed call leaves the table list
  // unchanged.
  std::uint32_t key;
  if (FAILED(ResolveColumn(rowset.p, JoinColumnNum, JoinColumnName, &key, nullptr))) return E_INVALIDARG;
  tables_.push_back({std::u16string(oleaut::BstrView(TableName)), rowset, {key}, {}});
  return S_OK;
}

HRESULT PrJoinDescription::AddSortColumn(LONG ColumnNumber, BSTR ColumnName, IUnknown* pRowset, BSTR TableName,
                                         LONG SortAscending) {
  const int t = FindTable(pRowset, TableName);
  if (t < 0) return E_INVALIDARG;
  JoinSortKey key;
  // The column type is stored with the key, so GetSortKeyByIndex can answer it without asking the
  // rowset again.
  if (FAILED(ResolveColumn(tables_[t].rowset.p, ColumnNumber, ColumnName, &key.column, &key.type))) return E_INVALIDARG;
  key.table = std::uint32_t(t);
  key.ascending = SortAscending;
  // Keys stay in the order of the calls, which is also the index order of GetSortKeyByIndex.
  sort_keys_.push_back(key);
  need_sorting_ = 1;
  return S_OK;
}

HRESULT PrJoinDescription::SetJoinType(BSTR JoinType) {
  static constexpr std::u16string_view kNames[] = {u"Inner", u"Outer", u"Left",         u"Distribute",
                                                   u"RBA",   u"CPU",   u"LeftAggregate"};
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (EqualsNoCase(oleaut::BstrView(JoinType), kNames[i])) {
      // The type number is the position in kNames plus one: Inner is 1 and LeftAggregate is 7.
      // Reordering the names would therefore change the numbers. An unknown name keeps the earlier
      // type.
      join_type_ = ULONG(i + 1);
      return S_OK;
    }
  return E_INVALIDARG;
}

// The table is found by name alone; the rowset argument is ignored.
HRESULT PrJoinDescription::SelectColumn(LONG ColumnNumber, BSTR ColumnName, IUnknown*, BSTR TableName) {
  const int t = FindTable(nullptr, TableName);
  if (t < 0) return E_INVALIDARG;
  std::uint32_t column;
  if (FAILED(ResolveColumn(tables_[t].rowset.p, ColumnNumber, ColumnName, &column, nullptr))) return E_INVALIDARG;
  auto& flags = tables_[t].selection;
  // The flags are created at the first selection, one per column and all zero. An empty vector
  // thus marks a table from which no column has been selected.
  if (flags.empty()) {
    DBORDINAL count = 0;
    if (!ColumnCount(tables_[t].rowset.p, &count)) return E_INVALIDARG;
    flags.assign(count, 0);
  }
  // The column was checked against a separate GetColumnInfo call, so the index is checked again
  // against the flags actually allocated.
  if (column < flags.size()) flags[column] = 1;
  return S_OK;
}

HRESULT PrJoinDescription::SetRBAParams(LONG ColumnNumber, BSTR ColumnName, IUnknown*, BSTR TableName, LONG) {
  // The range column must belong to the first table, so both an unknown name (-1) and a later
  // table are refused.
  if (FindTable(nullptr, TableName) != 0) return E_INVALIDARG;
  std::uint32_t column;
  if (FAILED(ResolveColumn(tables_[0].rowset.p, ColumnNumber, ColumnName, &column, nullptr))) return E_INVALIDARG;
  range_column_ = column;
  return S_OK;
}

// Adds a table with any number of keys, taken from the column objects when the variant is empty
// and otherwise from a one-dimensional array of column numbers. The entry is appended after all
// checks, so a failure adds nothing.
HRESULT PrJoinDescription::AddTableEx(BSTR TableName, IUnknown* pRowset, VARIANT KeysSafeArray) {
  if (!pRowset) return E_INVALIDARG;
  CComPtr<IRowset> rowset;
  if (FAILED(pRowset->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&rowset.p)))) return E_INVALIDARG;
  if (KeysSafeArray.vt == VT_EMPTY) {
    // The keys are the columns whose column objects carry the key flag.
    DBORDINAL count = 0;
    if (!ColumnCount(rowset.p, &count)) return E_INVALIDARG;
    std::vector<CComPtr<IPrRowsetColumn>> objects;
    const HRESULT hr = ReadColumnObjects(rowset.p, count, objects);
    // S_FALSE is a success code that the FAILED test below would let through, so it is tested
    // first.
    if (hr == S_FALSE) return E_INVALIDARG;
    if (FAILED(hr)) return E_FAIL;
    std::vector<std::uint32_t> keys;
    for (std::size_t c = 0; c < objects.size(); ++c) {
      LONG key = 0;
      // A column whose IsKey call fails is treated as not being a key.
      if (SUCCEEDED(objects[c]->IsKey(1, &key)) && key) keys.push_back(std::uint32_t(c));
    }
    tables_.push_back({std::u16string(oleaut::BstrView(TableName)), rowset, std::move(keys), {}});
    return S_OK;
  }
  // Both accepted element types are four bytes wide, which matches the LONG that
  // SafeArrayGetElement writes into below.
  if (KeysSafeArray.vt != (VT_ARRAY | VT_I4) && KeysSafeArray.vt != (VT_ARRAY | VT_UI4)) return E_INVALIDARG;
  SAFEARRAY* sa = KeysSafeArray.parray;
  LONG lo = 0, hi = -1;
  if (!sa || SafeArrayGetDim(sa) != 1 || FAILED(SafeArrayGetLBound(sa, 1, &lo)) ||
      FAILED(SafeArrayGetUBound(sa, 1, &hi)))
    return E_INVALIDARG;
  DBORDINAL count = 0;
  if (!ColumnCount(rowset.p, &count)) return E_INVALIDARG;
  std::vector<std::uint32_t> keys;
  // The array's own bounds are used, so it need not start at 0. An empty array has an upper bound
  // one below the lower, and the table then gets no keys.
  for (LONG i = lo; i <= hi; ++i) {
    LONG k = 0;
    if (FAILED(SafeArrayGetElement(sa, &i, &k))) return E_INVALIDARG;
    // An unsigned element above the LONG range reads as negative, for example 0xFFFFFFFF as -1,
    // and is refused here too.
    if (k < 0 || DBORDINAL(k) >= count) return E_FAIL;
    keys.push_back(std::uint32_t(k));
  }
  tables_.push_back({std::u16string(oleaut::BstrView(TableName)), rowset, std::move(keys), {}});
  return S_OK;
}

// Answers a table's rowset and its keys as a zero-based array of VT_UI4. The caller owns both and
// must release the one and clear the other.
HRESULT PrJoinDescription::GetTableEx(LONG TableNum, IUnknown** pUnk, VARIANT* KeysSafeArray) {
  if (!pUnk || !KeysSafeArray) return E_POINTER;
  *pUnk = nullptr;
  if (TableNum < 0 || std::size_t(TableNum) >= tables_.size()) return E_INVALIDARG;
  const JoinTableEntry& t = tables_[std::size_t(TableNum)];
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI4, 0, ULONG(t.keys.size()));
  if (!sa) return E_OUTOFMEMORY;
  for (LONG i = 0; i < LONG(t.keys.size()); ++i) {
    ULONG k = t.keys[std::size_t(i)];
    SafeArrayPutElement(sa, &i, &k);
  }
  // The variant is initialised, not cleared, so the caller must not pass one that still owns data.
  VariantInit(KeysSafeArray);
  KeysSafeArray->vt = VT_ARRAY | VT_UI4;
  KeysSafeArray->parray = sa;
  t.rowset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pUnk));
  return S_OK;
}

// Each output pointer may be null when the caller does not need that value.
HRESULT PrJoinDescription::GetSortKeyByIndex(LONG nIndex, LONG* nTable, LONG* nColumn, USHORT* ColType,
                                             LONG* bIsAscending) {
  if (nIndex < 0 || std::size_t(nIndex) >= sort_keys_.size()) return E_INVALIDARG;
  const JoinSortKey& k = sort_keys_[std::size_t(nIndex)];
  if (nTable) *nTable = LONG(k.table);
  if (nColumn) *nColumn = LONG(k.column);
  if (ColType) *ColType = k.type;
  if (bIsAscending) *bIsAscending = k.ascending;
  return S_OK;
}

namespace {

DBPROP Prop(DBPROPID id, VARIANT value) {
  DBPROP p{};
  p.dwPropertyID = id;
  p.dwOptions = DBPROPOPTIONS_REQUIRED;
  // This is a plain structure copy, so the property takes over any string the variant owns.
  // BuildRowset clears it after use.
  p.vValue = value;
  return p;
}
VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT Text(std::u16string_view t) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = oleaut::AllocBstr(t);
  return v;
}
VARIANT Int(VARTYPE vt, LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // The number must go into the member that the type tag names, because a reader of VT_I2 looks at
  // iVal.
  if (vt == VT_I2)
    v.iVal = SHORT(n);
  else
    v.lVal = n;
  return v;
}

}  // namespace

// Opens the provider on itself as any consumer does and executes this
// description's number; every failure is answered.
HRESULT PrJoinDescription::BuildRowset(IUnknown** ppRowset) {
  if (!ppRowset) return E_POINTER;
  *ppRowset = nullptr;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(u"Lattisk.Vavize.1", &clsid);
  if (FAILED(hr)) return hr;
  CComPtr<IDBInitialize> init;
  if (FAILED(hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDBInitialize, reinterpret_cast<void**>(&init.p))))
    return hr;
  CComQIPtr<IDBProperties> props(init.p);
  if (!props) return E_NOINTERFACE;
  const BuildRowsetLogin login = GetBuildRowsetLogin();
  DBPROP list[] = {
      Prop(DBPROP_AUTH_CACHE_AUTHINFO, Bool(true)), Prop(DBPROP_AUTH_ENCRYPT_PASSWORD, Bool(false)),
      Prop(DBPROP_AUTH_MASK_PASSWORD, Bool(false)), Prop(DBPROP_AUTH_PASSWORD, Text(login.password)),
      Prop(DBPROP_AUTH_USERID, Text(login.user)),   Prop(DBPROP_INIT_DATASOURCE, Text(u"")),
      Prop(DBPROP_INIT_MODE, Int(VT_I4, 16)),       Prop(DBPROP_INIT_PROMPT, Int(VT_I2, 4)),
      Prop(DBPROP_INIT_PROVIDERSTRING, Text(u"")),  Prop(DBPROP_INIT_LCID, Int(VT_I4, 1033)),
  };
  // The set points at the local list and does not copy it, so the list must live until
  // SetProperties returns.
  DBPROPSET set{list, ULONG(std::size(list)), DBPROPSET_DBINIT};
  hr = props->SetProperties(1, &set);
  // The strings are freed before the result is tested, so the early return below does not leak
  // them.
  for (DBPROP& p : list) VariantClear(&p.vValue);
  // Properties this provider does not declare come back as a partial success.
  if (FAILED(hr) && hr != DB_E_ERRORSOCCURRED) return hr;
  // Initialize comes after SetProperties because the data source connects with the properties set
  // by then.
  if (FAILED(hr = init->Initialize())) return hr;
  CComQIPtr<IDBCreateSession> creator(init.p);
  if (!creator) return E_NOINTERFACE;
  CComPtr<IDBCreateCommand> session;
  if (FAILED(hr = creator->CreateSession(nullptr, IID_IDBCreateCommand, reinterpret_cast<IUnknown**>(&session.p))))
    return hr;
  CComPtr<ICommandText> command;
  if (FAILED(hr = session->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&command.p))))
    return hr;
  // The command is the bare number, such as "3", a form that ParseCommandText accepts without the
  // Select keyword.
  const std::u16string text = Utf8ToUtf16(std::to_string(join_number_));
  if (FAILED(hr = command->SetCommandText(DBGUID_DBSQL, text.c_str()))) return hr;
  // The result stays in a smart pointer until Execute succeeds, so on failure the caller's pointer
  // remains null.
  CComPtr<IUnknown> rowset;
  if (FAILED(hr = command->Execute(nullptr, IID_IRowset, nullptr, nullptr, &rowset.p))) return hr;
  *ppRowset = rowset.Detach();
  return S_OK;
}

namespace {
// One login is shared by all descriptions in the process; it is created on first use.
BuildRowsetLogin& LoginSetting() {
  static BuildRowsetLogin login;
  return login;
}
}  // namespace

// Answers a copy, so a BuildRowset already under way keeps its login when the setting is replaced.
BuildRowsetLogin GetBuildRowsetLogin() { return LoginSetting(); }
void SetBuildRowsetLogin(BuildRowsetLogin login) { LoginSetting() = std::move(login); }

// Works on the first table without naming it, so at least one table must have been added before.
HRESULT PrJoinDescription::SetRBAParamsEx(LONG RangeColumnNum, BSTR RangeColumnName, LONG MapKeyColumnNum,
                                          BSTR MapKeyColumnName) {
  if (tables_.empty()) return E_INVALIDARG;
  std::uint32_t range;
  if (FAILED(ResolveColumn(tables_[0].rowset.p, RangeColumnNum, RangeColumnName, &range, nullptr))) return E_INVALIDARG;
  range_column_ = range;
  // With neither a number nor a name there is no map key column to resolve, and 255 is stored in
  // its place.
  if (MapKeyColumnNum == -1 && oleaut::BstrView(MapKeyColumnName).empty()) {
    map_key_column_ = 255;
    return S_OK;
  }
  std::uint32_t map;
  if (FAILED(ResolveColumn(tables_[0].rowset.p, MapKeyColumnNum, MapKeyColumnName, &map, nullptr))) return E_INVALIDARG;
  map_key_column_ = map;
  return S_OK;
}

HRESULT PrJoinDescription::GetRBAInfo(ULONG* RangeColumn, ULONG* MapColumn) {
  if (RangeColumn) *RangeColumn = range_column_;
  if (MapColumn) *MapColumn = map_key_column_;
  return S_OK;
}

HRESULT PrJoinDescription::GetDistributeRangeColumn(ULONG* nColumn, VARIANT* ExInfo) {
  if (nColumn) *nColumn = distribute_column_;
  // No extra information is supplied; the variant is set to empty so that the caller can clear it
  // normally.
  if (ExInfo) VariantInit(ExInfo);
  return S_OK;
}

HRESULT PrJoinDescription::SetCpuParams(ULONG CpuCol, VARIANT Val) {
  processor_column_ = CpuCol;
  CopyIn(&processor_names_, Val);
  return S_OK;
}

HRESULT PrJoinDescription::GetCpuParams(ULONG* pCpuCol, VARIANT* pVal) {
  if (pCpuCol) *pCpuCol = processor_column_;
  // CopyOut refuses a null pointer, but here null just means that the caller does not want the
  // names.
  if (pVal) return CopyOut(pVal, processor_names_);
  return S_OK;
}

// Both variants are stored as given, with no check of their type or of the tables and columns they
// name.
HRESULT PrJoinDescription::ConvertColumnsToVariants(VARIANT varsaTables, VARIANT varsaColumns) {
  HRESULT hr = CopyIn(&convert_tables_, varsaTables);
  if (FAILED(hr)) return hr;
  return CopyIn(&convert_columns_, varsaColumns);
}

HRESULT PrJoinDescription::getColumnsToConvert(VARIANT* varsaTables, VARIANT* varsaColumns) {
  // Unlike in GetCpuParams, both outputs are required, and neither is written when one is missing.
  if (!varsaTables || !varsaColumns) return E_INVALIDARG;
  HRESULT hr = CopyOut(varsaTables, convert_tables_);
  if (FAILED(hr)) return hr;
  return CopyOut(varsaColumns, convert_columns_);
}

HRESULT PrJoinDescription::SetSourceRanges(VARIANT v) { return CopyIn(&source_ranges_, v); }
// The caller receives its own copy and must clear it.
HRESULT PrJoinDescription::GetSourceRanges(VARIANT* v) { return CopyOut(v, source_ranges_); }

// ---- JoinManager ----

HRESULT JoinManager::CreateNewJoin(IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  CComPtr<IPrJoinDescription> d;
  if (FAILED(com::Object<PrJoinDescription>::CreateInstance(IID_IPrJoinDescription, reinterpret_cast<void**>(&d.p))) ||
      !d)
    return E_FAIL;
  // The size before the append is the index the new join will get, so the first join is number 0.
  last_ = LONG(joins_.size());
  // The description must know its own number, because BuildRowset sends it as the command text.
  d->put_JoinNumber(last_);
  joins_.push_back(d);
  return d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
}

// Releasing a join frees the manager's hold on its description (and with it
// the input rowsets once the consumer lets go); the number stays taken.
HRESULT JoinManager::ReleaseJoin(LONG JoinNum) {
  if (JoinNum < 0 || std::size_t(JoinNum) >= joins_.size()) return E_INVALIDARG;
  // The slot is emptied, not erased, since erasing would shift later joins: after join 0 is
  // released, joins 1 and 2 keep their numbers. Releasing the same join twice is harmless.
  joins_[std::size_t(JoinNum)].Release();
  return S_OK;
}

HRESULT JoinManager::GetJoinDescription(LONG JoinNum, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  // A released join leaves a null slot and is answered like a number that was never given out.
  if (JoinNum < 0 || std::size_t(JoinNum) >= joins_.size() || !joins_[std::size_t(JoinNum)]) return E_INVALIDARG;
  // The pointer answered is the IPrJoinDescription interface, although the parameter is typed
  // IUnknown.
  return joins_[std::size_t(JoinNum)]->QueryInterface(IID_IPrJoinDescription, reinterpret_cast<void**>(ppUnk));
}

HRESULT GetJoinManager(IJoinManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = com::SingletonClassFactory<JoinManager>::Make();
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IJoinManager, reinterpret_cast<void**>(out));
  // The factory is needed for this one call, so its reference is dropped whether or not the
  // manager was obtained.
  factory->Release();
  return hr;
}

}  // namespace lattisk
