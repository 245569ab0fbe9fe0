// The provider shell: property sets, sessions, commands, schema rowsets, and
// the server registered and opened by name as consumers open it.
#include <gtest/gtest.h>

#include <memory>

#include "base/text.h"
#include "com/runtime.h"
#include "description.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oledb/memory_rowset.h"
#include "oledb/reader.h"
#include "join_provider/row_store.h"
#include "provider.h"
#include "registry/registry.h"
#include "event_ratio/event_ratio.h"
#include "testkit/testkit.h"
#include "rowset_columns/rowset_columns.h"

// Exercises the provider through COM the way a consumer would: classes are found by ProgID, a data
// source is initialised, sessions and commands are made from it, and the resulting rowsets are
// read back row by row. A global environment has to register the provider and three neighbouring
// servers first, because the tests look classes up in that registry. Other tests build a join
// description directly, run it with the command text "0", and then examine the filters, column
// objects or named values of the joined rowset. Input tables are memory rowsets with literal
// cells, so every expected row can be worked out by hand.
extern "C" HRESULT DllRegisterServer();

namespace lattisk {
namespace {

// Every program of these tests registers the server in a registry of its own.
class RegisteredServer : public ::testing::Environment {
 public:
  // The scratch home has to exist before the first registration, so that the entries go into it
  // and not into a registry shared with other programs.
  void SetUp() override {
    home_ = std::make_unique<testkit::ScratchHome>("lattisk-test");
    ASSERT_FALSE(home_->path().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The pattern matcher and the column metadata are servers of their own,
    // beside this program.
    for (const char* server :
         {"liboutside_regex_matcher.so", "liboutside_rowset_columns.so", "liboutside_event_ratio.so"}) {
      // The helper reports failure as text, and an empty string means the library was registered.
      const std::string failure = testkit::RegisterServerLibrary(server);
      ASSERT_TRUE(failure.empty()) << failure;
    }
  }
  // Drops the home when the tests end; waiting for the environment's own destructor would put it
  // off until gtest destroys the object.
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<testkit::ScratchHome> home_;
};
// Runs during static initialisation, before main, so no custom main is needed. gtest takes
// ownership of the environment; the pointer is kept only to give the call a place and must not be
// deleted.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RegisteredServer);

// Returns the data source created but not initialised: callers must call Initialize before they
// ask for a session. EXPECT is used because ASSERT cannot leave a function that returns a value,
// so on failure the caller may receive null.
CComPtr<IDBInitialize> OpenProvider() {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Lattisk.Vavize.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Vavize);
  CComPtr<IDBInitialize> init;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDBInitialize, reinterpret_cast<void**>(&init.p)), S_OK);
  return init;
}

// A new join description; null when none could be made.
CComPtr<IPrJoinDescription> NewDescription() {
  CComPtr<IPrJoinDescription> d;
  // Made straight from the class, with no lookup in the registry and no join manager involved.
  EXPECT_EQ(com::Object<PrJoinDescription>::CreateInstance(IID_IPrJoinDescription, reinterpret_cast<void**>(&d.p)),
            S_OK);
  return d;
}

// Adds `table` to the description as "t0", its keys left to the join.
HRESULT AddTable(IPrJoinDescription* d, IRowset* table) {
  BSTR name = oleaut::AllocBstr(u"t0");
  // The result is held in a variable so that the name is freed on failure as well as on success.
  const HRESULT hr = d->AddTable(name, table, 0, nullptr);
  SysFreeString(name);
  return hr;
}

// The rowset of the description's join, as the command text "0" runs it.
HRESULT Join(IPrJoinDescription* d, CComPtr<IRowset>& joined) {
  IRowset* rowset = nullptr;
  const HRESULT hr = ExecuteJoin("0", d, &rowset);
  // Attach takes over the reference that ExecuteJoin handed out, without adding another. If the
  // join failed and left the pointer null, `joined` ends up empty.
  joined.Attach(rowset);
  return hr;
}

// Reads back from HKEY_CLASSES_ROOT what registration wrote. The type in a row picks the check:
// text for REG_SZ, a number for REG_DWORD, and for 0 merely that the key can be opened.
TEST(Provider, RegistrationNamesTheProvider) {
  struct {
    const char* key;
    const char* value;  // null: the key's default value
    DWORD type;
    std::string text;
    DWORD number;
  } cases[] = {
      {"Lattisk.Vavize.1", nullptr, REG_SZ, "Vavize OLE DB Provider", 0},
      {"Lattisk.JoinManager.1", nullptr, REG_SZ, "JoinManager Class", 0},
      {"Lattisk.PrJoinDescription", "", REG_SZ, "PrJoinDescription Class", 0},
      {"CLSID\\{56FB232B-B77E-11D3-8F7F-006094EB385A}", "OLE DB Provider", REG_SZ, "Vavize OLE DB Provider", 0},
      {"CLSID\\{56FB232B-B77E-11D3-8F7F-006094EB385A}", "OLEDB_SERVICES", REG_DWORD, "", 0xFFFFFFFFu},
      {"CLSID\\{73E4B189-C0E9-11D3-8F80-006094EB385A}\\Programmable", nullptr, 0, "", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, c.key, 0, KEY_READ, &h), ERROR_SUCCESS);
    if (c.type) {
      // Zero-filled so that a short string ends in a terminator whatever the stored length is; the
      // comparison below reads up to the first zero byte.
      BYTE data[128] = {};
      // The size goes in as the buffer's capacity and comes out as the bytes stored, so it has to
      // start afresh for each case.
      DWORD type = 0, size = sizeof data;
      ASSERT_EQ(RegQueryValueEx(h, c.value, nullptr, &type, data, &size), ERROR_SUCCESS);
      EXPECT_EQ(type, c.type);
      if (c.type == REG_SZ)
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), c.text);
      else
        EXPECT_EQ(*reinterpret_cast<DWORD*>(data), c.number);
    }
    RegCloseKey(h);
  }
}

TEST(Provider, PropertyInformationListsTheThreeSets) {
  auto init = OpenProvider();
  ASSERT_TRUE(init);
  CComQIPtr<IDBProperties> props(init.p);
  ULONG count = 0;
  DBPROPINFOSET* sets = nullptr;
  OLECHAR* text = nullptr;
  // Asking for zero sets means all the sets the provider has, which is why the count is an output
  // to check.
  ASSERT_EQ(props->GetPropertyInfo(0, nullptr, &count, &sets, &text), S_OK);
  ASSERT_EQ(count, 3u);
  const GUID order[] = {DBPROPSET_DATASOURCEINFO, DBPROPSET_DBINIT, DBPROPSET_ROWSET};
  // Property counts in the same order as the GUIDs above. The rowset set has 21, so index 20 used
  // below is its last entry.
  const ULONG sizes[] = {8, 11, 21};
  for (ULONG i = 0; i < count; ++i) {
    EXPECT_EQ(sets[i].guidPropertySet, order[i]);
    EXPECT_EQ(sets[i].cPropertyInfos, sizes[i]);
  }
  EXPECT_EQ(std::u16string(sets[2].rgPropertyInfos[20].pwszDescription), u"Join Description IUnknown");
  EXPECT_EQ(sets[2].rgPropertyInfos[20].dwFlags, 0x640u);
  EXPECT_EQ(sets[1].rgPropertyInfos[8].vtType, VT_I2);  // Prompt
  // The inner arrays go first, since their pointers live in the outer array. The description
  // buffer can only be freed once the description text has been compared.
  for (ULONG i = 0; i < count; ++i) CoTaskMemFree(sets[i].rgPropertyInfos);
  CoTaskMemFree(sets);
  CoTaskMemFree(text);
}

TEST(Provider, SessionsCommandsAndSchemas) {
  auto init = OpenProvider();
  CComQIPtr<IDBCreateSession> creator(init.p);
  CComPtr<IUnknown> session;
  // A session is refused until Initialize has run; the request after it must succeed.
  EXPECT_EQ(creator->CreateSession(nullptr, IID_IUnknown, &session.p), E_UNEXPECTED);  // not initialised
  ASSERT_EQ(init->Initialize(), S_OK);
  ASSERT_EQ(creator->CreateSession(nullptr, IID_IDBSchemaRowset, &session.p), S_OK);
  // The session was returned through an IUnknown pointer, so the typed interface is obtained by a
  // query and not by a cast.
  CComQIPtr<IDBSchemaRowset> schemas(session.p);
  ULONG n = 0;
  GUID* guids = nullptr;
  ULONG* support = nullptr;
  // The two arrays come from the task allocator and belong to the caller, who frees both after the
  // comparisons.
  ASSERT_EQ(schemas->GetSchemas(&n, &guids, &support), S_OK);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(guids[0], DBSCHEMA_TABLES);
  EXPECT_EQ(guids[1], DBSCHEMA_COLUMNS);
  EXPECT_EQ(guids[2], DBSCHEMA_PROVIDER_TYPES);
  CoTaskMemFree(guids);
  CoTaskMemFree(support);
  struct {
    GUID schema;
    std::size_t columns;
    const char* first;
  } cases[] = {{DBSCHEMA_TABLES, 9, "TABLE_CATALOG"},
               {DBSCHEMA_COLUMNS, 28, "TABLE_CATALOG"},
               {DBSCHEMA_PROVIDER_TYPES, 21, "TYPE_NAME"}};
  for (auto& c : cases) {
    CComPtr<IUnknown> rowset;
    ASSERT_EQ(schemas->GetRowset(nullptr, c.schema, 0, nullptr, IID_IRowset, 0, nullptr, &rowset.p), S_OK);
    pelorin::oledb::RowsetReader reader;
    ASSERT_EQ(reader.Open(rowset.p), S_OK);
    EXPECT_EQ(reader.Columns().size(), c.columns);
    EXPECT_EQ(reader.Columns()[0].name, c.first);
    // The very first Next reports the end: the schema rowsets have their full set of columns but
    // no rows.
    EXPECT_EQ(reader.Next(), DB_S_ENDOFROWSET);
  }
  CComPtr<IUnknown> none;
  // A well-formed GUID that is not one of the three schemas must be refused.
  EXPECT_EQ(schemas->GetRowset(nullptr, CLSID_Vavize, 0, nullptr, IID_IRowset, 0, nullptr, &none.p), E_INVALIDARG);

  // A table name opens the join it names, as a command text would.
  CComPtr<IJoinManager> manager;
  ASSERT_EQ(GetJoinManager(&manager.p), S_OK);
  CComPtr<IUnknown> unk;
  ASSERT_EQ(manager->CreateNewJoin(&unk.p), S_OK);
  CComQIPtr<IPrJoinDescription> d(unk.p);
  CComPtr<IRowset> t0;
  t0.Attach(pelorin::oledb::CreateMemoryRowset({{u"k", DBTYPE_I4, 4}, {u"v", DBTYPE_I4, 4}}, {{1, 10}, {2, 20}}));
  ASSERT_EQ(AddTable(d, t0), S_OK);
  LONG number = 0;
  // The join's number is read back and not assumed, because the text below has to name exactly
  // this join. With number 3 it becomes "Select 0 From Table 0 In_Join_Number 3", which picks k
  // and leaves out v.
  d->get_JoinNumber(&number);
  std::u16string text = u"Select 0 From Table 0 In_Join_Number " + Utf8ToUtf16(std::to_string(number));
  DBID table;
  table.eKind = DBKIND_NAME;
  // The identifier only borrows the characters, so `text` must stay alive and unchanged until
  // OpenRowset returns.
  table.uName.pwszName = text.data();
  CComQIPtr<IOpenRowset> open(session.p);
  CComPtr<IUnknown> opened;
  ASSERT_EQ(open->OpenRowset(nullptr, &table, nullptr, IID_IRowset, 0, nullptr, &opened.p), S_OK);
  {
    pelorin::oledb::RowsetReader reader;
    ASSERT_EQ(reader.Open(opened.p), S_OK);
    ASSERT_EQ(reader.Columns().size(), 1u);  // the selection keeps column 0 only
    EXPECT_EQ(reader.Columns()[0].name, "k");
  }
  DBID bad;
  // Only the kind is set. A table can be named by text alone, so this identifier has to be turned
  // down by its kind, before its name, which holds nothing, is of use.
  bad.eKind = DBKIND_GUID;
  CComPtr<IUnknown> none2;
  EXPECT_EQ(open->OpenRowset(nullptr, &bad, nullptr, IID_IRowset, 0, nullptr, &none2.p), DB_E_NOTABLE);

  CComQIPtr<IDBCreateCommand> commands(session.p);
  CComPtr<ICommandText> command;
  ASSERT_EQ(commands->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&command.p)), S_OK);
  CComPtr<IUnknown> rowset;
  // A new command has no text yet, and executing it must say so instead of opening some default
  // join.
  EXPECT_EQ(command->Execute(nullptr, IID_IRowset, nullptr, nullptr, &rowset.p), DB_E_NOCOMMAND);
}

// Shows which source wins when the command has both a text and a join description property, and
// that clearing the property brings the text back into play.
TEST(Provider, TheJoinDescriptionPropertyChoosesTheJoin) {
  CComPtr<IPrJoinDescription> d = NewDescription();
  ASSERT_TRUE(d);
  CComPtr<IRowset> t0;
  t0.Attach(pelorin::oledb::CreateMemoryRowset({{u"k", DBTYPE_I4, 4}}, {{1}, {2}, {3}}));
  ASSERT_EQ(AddTable(d, t0), S_OK);

  auto init = OpenProvider();
  ASSERT_EQ(init->Initialize(), S_OK);
  CComQIPtr<IDBCreateSession> creator(init.p);
  CComPtr<IDBCreateCommand> session;
  ASSERT_EQ(creator->CreateSession(nullptr, IID_IDBCreateCommand, reinterpret_cast<IUnknown**>(&session.p)), S_OK);
  CComPtr<ICommandText> command;
  ASSERT_EQ(session->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&command.p)), S_OK);
  CComQIPtr<ICommandProperties> props(command.p);
  DBPROP p{};
  p.dwPropertyID = kPropJoinDescription;
  VariantInit(&p.vValue);
  p.vValue.vt = VT_UNKNOWN;
  // The variant borrows the description without adding a reference. It must therefore not be
  // cleared here, or the reference owned by `d` would be released twice.
  p.vValue.punkVal = d.p;
  DBPROPSET set{&p, 1, DBPROPSET_ROWSET};
  ASSERT_EQ(props->SetProperties(1, &set), S_OK);
  // The number in the text names no join: the property supplies it.
  ASSERT_EQ(command->SetCommandText(DBGUID_DBSQL, u"999999"), S_OK);
  CComPtr<IUnknown> rowset;
  ASSERT_EQ(command->Execute(nullptr, IID_IRowset, nullptr, nullptr, &rowset.p), S_OK);
  pelorin::oledb::RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset.p), S_OK);
  int rows = 0;
  while (reader.Next() == S_OK) ++rows;
  // The table's three rows arrive although the text names an unknown join, so the property must
  // have been used.
  EXPECT_EQ(rows, 3);
  // The rowset carries the command's properties and knows its command.
  CComQIPtr<IRowsetInfo> info(rowset.p);
  ASSERT_TRUE(info);
  DBPROPID id = kPropJoinDescription;
  DBPROPIDSET want{&id, 1, DBPROPSET_ROWSET};
  ULONG n = 0;
  DBPROPSET* got = nullptr;
  ASSERT_EQ(info->GetProperties(1, &want, &n, &got), S_OK);
  EXPECT_EQ(got[0].rgProperties[0].vValue.vt, VT_UNKNOWN);
  // COM identity holds only between IUnknown pointers obtained by a query, so the description is
  // queried before it is compared with the stored pointer.
  CComQIPtr<IUnknown> same(d.p);
  EXPECT_EQ(got[0].rgProperties[0].vValue.punkVal, same.p);
  // Freed only after the comparison, which reads a pointer stored inside the sets.
  pelorin::oledb::FreePropertySets(n, got);
  CComPtr<IUnknown> spec;
  ASSERT_EQ(info->GetSpecification(IID_ICommandText, &spec.p), S_OK);
  // Both pointers were asked for as ICommandText, so comparing the raw addresses is meaningful
  // even though `spec` is declared as IUnknown.
  EXPECT_EQ(static_cast<void*>(spec.p), static_cast<void*>(command.p));
  // Without it the text is looked up in the manager, where 999999 is unknown.
  p.vValue.punkVal = nullptr;
  // `set` still points at `p`, so the changed value is sent without rebuilding the set. The type
  // stays VT_UNKNOWN; a null pointer of that type is what clears the description.
  ASSERT_EQ(props->SetProperties(1, &set), S_OK);
  CComPtr<IUnknown> missing;
  EXPECT_EQ(command->Execute(nullptr, IID_IRowset, nullptr, nullptr, &missing.p), E_INVALIDARG);
}

// With the names a.dll, B.dll and ab.exe under keys 1 to 3, "^a" keeps 1 and 3, its negation keeps
// 2, and "\.dll$" keeps 1 and 2.
TEST(Provider, PatternFiltersUseTheOutsideMatcher) {
  CComPtr<IPrJoinDescription> d = NewDescription();
  ASSERT_TRUE(d);
  CComPtr<IRowset> t0;
  t0.Attach(pelorin::oledb::CreateMemoryRowset(
      {{u"k", DBTYPE_I4, 4}, {u"module", DBTYPE_WSTR, 16}},
      {{1, std::u16string(u"a.dll")}, {2, std::u16string(u"B.dll")}, {3, std::u16string(u"ab.exe")}}));
  ASSERT_EQ(AddTable(d, t0), S_OK);
  CComPtr<IRowset> owned;
  ASSERT_EQ(Join(d, owned), S_OK);
  IRowset* rowset = owned.p;
  CComQIPtr<IPostJoinOperations> post(rowset);
  struct {
    const char16_t* pattern;
    LONG negate;
    HRESULT hr;
    std::vector<std::int32_t> keys;
  } cases[] = {
      {u"^a", 0, S_OK, {1, 3}},
      {u"\\.dll$", 0, S_OK, {1, 2}},
      {u"^a", 1, S_OK, {2}},
      {u"(", 0, E_FAIL, {}},  // the matcher refuses the pattern
  };
  for (auto& c : cases) {
    // The cases share one rowset, so the filter of the previous case has to go before the next is
    // added.
    post->ResetFilters();
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BSTR;
    ref.bstrVal = oleaut::AllocBstr(c.pattern);
    EXPECT_EQ(post->AddSimpleFilter(1, OP_REG_EXP, ref, c.negate, OP_NOOP), c.hr);
    VariantClear(&ref);
    // A refused pattern added no filter, so there is no view to rebuild or read.
    if (FAILED(c.hr)) continue;
    ASSERT_EQ(post->RebuildRowset(), S_OK);
    // The previous case's reader ran this same rowset to its end; without the restart the next one
    // would begin there.
    rowset->RestartPosition(DB_NULL_HCHAPTER);
    pelorin::oledb::RowsetReader reader;
    ASSERT_EQ(reader.Open(rowset), S_OK);
    std::vector<std::int32_t> keys;
    while (reader.Next() == S_OK) keys.push_back(*static_cast<const std::int32_t*>(reader.Value(0)));
    // Three units stay inside each pattern that gets this far: "^a" is two letters and its
    // terminator. The single "(" has already left the loop.
    EXPECT_EQ(keys, c.keys) << std::string(c.pattern, c.pattern + 3);
  }
}

// An input rowset with a column collection: (name, type, flags, key) per column.
struct ColumnSpec {
  std::u16string name;
  DBTYPE type;
  ULONG flags;
  bool key;
};
// Describes the columns twice, as column objects in a collection and as the memory rowset's own
// layout. Both are filled in the same loop so that position i means the same column in each.
CComPtr<IRowset> WithColumnObjects(std::vector<ColumnSpec> spec,
                                   std::vector<std::vector<pelorin::oledb::MemoryCell>> rows) {
  CComPtr<IPrRowsetColumns> collection;
  EXPECT_EQ(CoCreateInstance(CLSID_PrRowsetColumns, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&collection.p)),
            S_OK);
  std::vector<pelorin::oledb::ColumnDesc> cols;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    BSTR name = oleaut::AllocBstr(spec[i].name);
    collection->AddNewColumn(name, spec[i].type, ULONG(i), spec[i].flags);
    SysFreeString(name);
    CComPtr<IUnknown> item;
    collection->Item(ULONG(i), &item.p);
    // AddNewColumn has no argument for the key mark, so the new object is fetched back by its
    // position and marked afterwards.
    CComQIPtr<IPrRowsetColumn>(item.p)->SetKey(spec[i].key ? 1 : 0);
    // The width is 8 for DBTYPE_R8 and 4 for anything else, so specs passed here should use only
    // R8 and four-byte types.
    cols.push_back({spec[i].name, spec[i].type, spec[i].type == DBTYPE_R8 ? 8u : 4u, 0});
  }
  CComPtr<IRowset> r;
  r.Attach(pelorin::oledb::CreateMemoryRowset(std::move(cols), std::move(rows), &IID_IPrRowsetColumns, collection.p));
  return r;
}

TEST(Provider, ColumnObjectsGiveKeysEventsAndTheJoinedMetadata) {
  auto t0 = WithColumnObjects(
      {{u"k", DBTYPE_I4, 0, true}, {u"cpu", DBTYPE_I4, 0, false}, {u"Clockticks", DBTYPE_R8, 0x28, false}},
      {{7, 0, 3.0}, {7, 1, 5.0}, {8, 0, 1.0}});
  CComPtr<IPrJoinDescription> d = NewDescription();
  ASSERT_TRUE(d);
  VARIANT empty;
  VariantInit(&empty);
  BSTR name = oleaut::AllocBstr(u"t0");
  ASSERT_EQ(d->AddTableEx(name, t0.p, empty), S_OK);  // keys from the key flags
  SysFreeString(name);
  VARIANT keys;
  CComPtr<IUnknown> back;
  ASSERT_EQ(d->GetTableEx(0, &back.p, &keys), S_OK);
  LONG i = 0;
  // Starts at a value that is not the expected one, so that a failed element read cannot pass for
  // key column 0.
  ULONG key = 9;
  SafeArrayGetElement(keys.parray, &i, &key);
  EXPECT_EQ(key, 0u);
  VariantClear(&keys);
  BSTR cpu = oleaut::AllocBstr(u"CPU");
  ASSERT_EQ(d->SetJoinType(cpu), S_OK);
  SysFreeString(cpu);
  VARIANT names;
  VariantInit(&names);
  names.vt = VT_ARRAY | VT_BSTR;
  names.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  for (LONG p = 0; p < 2; ++p) {
    BSTR n = oleaut::AllocBstr(p ? u"cpu1" : u"cpu0");
    SafeArrayPutElement(names.parray, &p, n);
    // SafeArrayPutElement stores a copy of the string, so this one is still ours to free.
    SysFreeString(n);
  }
  ASSERT_EQ(d->SetCpuParams(1, names), S_OK);
  VariantClear(&names);

  CComPtr<IRowset> owned;
  ASSERT_EQ(Join(d, owned), S_OK);
  IRowset* rowset = owned.p;
  pelorin::oledb::RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset), S_OK);
  std::vector<std::string> names_seen;
  for (auto& c : reader.Columns()) names_seen.push_back(c.name);
  // The cpu column is gone from the output: its values are spread over cpu0 and cpu1, which follow
  // the total.
  EXPECT_EQ(names_seen, (std::vector<std::string>{"k", "Clockticks", "cpu0", "cpu1"}));
  std::vector<std::vector<double>> rows;
  while (reader.Next() == S_OK) {
    // Column 0 is a 32-bit integer and the other three are doubles. Each must be read through its
    // own type; the key is then widened so that a row fits one vector.
    std::vector<double> r{double(*static_cast<const std::int32_t*>(reader.Value(0)))};
    for (std::size_t c = 1; c < 4; ++c) r.push_back(*static_cast<const double*>(reader.Value(c)));
    rows.push_back(r);
  }
  // Key 7 has 3 on cpu 0 and 5 on cpu 1, giving a total of 8. Key 8 has a row for cpu 0 only, so
  // its total is 1 and cpu1 is 0, not null.
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{{7, 8, 3, 5}, {8, 1, 1, 0}}));

  // The joined rowset hands out its column metadata, one object per column.
  CComPtr<IPrRowsetColumns> meta;
  ASSERT_EQ(rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&meta.p)), S_OK);
  ULONG count = 0;
  meta->Count(&count);
  ASSERT_EQ(count, 4u);
  struct {
    const char16_t* name;
    ULONG flags;
    USHORT type;
  } expected[] = {{u"k", 0, DBTYPE_I4},
                  {u"Clockticks", 0x28, DBTYPE_R8},
                  {u"cpu0", 0x20008, DBTYPE_R8},
                  {u"cpu1", 0x20008, DBTYPE_R8}};
  for (ULONG p = 0; p < count; ++p) {
    CComPtr<IUnknown> item;
    ASSERT_EQ(meta->Item(p, &item.p), S_OK);
    CComQIPtr<IPrRowsetColumn> c(item.p);
    BSTR got = nullptr;
    // Position starts at 99, outside the range 0 to 3, so a getter that leaves it untouched is
    // noticed.
    ULONG flags = 0, position = 99;
    USHORT type = 0;
    c->GetName(&got);
    c->GetFlags(&flags);
    c->GetType(&type);
    c->GetPosition(&position);
    EXPECT_EQ(oleaut::BstrView(got), expected[p].name);
    EXPECT_EQ(flags, expected[p].flags);
    EXPECT_EQ(type, expected[p].type);
    EXPECT_EQ(position, p);
    SysFreeString(got);
  }
}

// Follows a ratio column from the request to the returned cookie. The rows give 2/4 = 0.5, 3/0
// which has no value, and 8/8 = 1.
TEST(Provider, RatioColumnsFromTheOutsideManager) {
  auto t0 = WithColumnObjects(
      {{u"k", DBTYPE_I4, 0, true}, {u"Clockticks", DBTYPE_R8, 0x28, false}, {u"Instructions", DBTYPE_R8, 0x28, false}},
      {{1, 4.0, 2.0}, {2, 0.0, 3.0}, {3, 8.0, 8.0}});
  CComPtr<IPrJoinDescription> d = NewDescription();
  ASSERT_TRUE(d);
  ASSERT_EQ(AddTable(d, t0), S_OK);
  ASSERT_EQ(d->CalculateRatios(1, 0), S_OK);
  CComPtr<IRowset> owned;
  ASSERT_EQ(Join(d, owned), S_OK);
  IRowset* rowset = owned.p;
  {
    // The reader is confined to this block so that it is gone before the rowset is released below;
    // the cookie check depends on the rowset really ending there.
    pelorin::oledb::RowsetReader reader;
    ASSERT_EQ(reader.Open(rowset), S_OK);
    ASSERT_EQ(reader.Columns().size(), 4u);
    EXPECT_EQ(reader.Columns()[3].name, "Instructions per Clockticks");
    EXPECT_EQ(reader.Columns()[3].type, DBTYPE_VARIANT);
    std::vector<std::string> ratios;
    while (reader.Next() == S_OK) {
      const auto* v = static_cast<const VARIANT*>(reader.Value(3));
      // The status is checked first because the variant's number means nothing in a null cell.
      // std::to_string prints six decimals, hence "0.500000".
      ratios.push_back(reader.Status(3) == DBSTATUS_S_ISNULL ? "empty" : std::to_string(v->dblVal));
    }
    EXPECT_EQ(ratios, (std::vector<std::string>{"0.500000", "empty", "1.000000"}));
  }
  CComQIPtr<IPrNamedValues> named(rowset);
  VARIANT v;
  VariantInit(&v);
  BSTR cookie_name = oleaut::AllocBstr(u"EventRatioCookie"), evaluator_name = oleaut::AllocBstr(u"CustomEvaluator");
  ASSERT_EQ(named->GetValue(cookie_name, &v), S_OK);
  ASSERT_EQ(v.vt, VT_UI4);
  const ULONG cookie = v.ulVal;
  EXPECT_NE(cookie, 0xFFFFFFFFu);
  // The variant can be reused without clearing because the cookie it held is a plain number that
  // owns nothing.
  ASSERT_EQ(named->GetValue(evaluator_name, &v), S_OK);
  EXPECT_EQ(v.vt, VT_UNKNOWN);
  // Drops the evaluator reference held by the variant, so that it does not outlast the rowset.
  VariantClear(&v);
  SysFreeString(cookie_name);
  SysFreeString(evaluator_name);
  // Releasing the rowset gives the cookie back: it cannot be given back again.
  named.Release();
  // Both pointers refer to the same rowset, so it can end only after the second release.
  owned.Release();
  CComPtr<IEventRatioObjectsMgr> manager;
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Keswin.EventRatioObjectsMgr", &clsid), S_OK);
  ASSERT_EQ(
      CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IEventRatioObjectsMgr, reinterpret_cast<void**>(&manager.p)),
      S_OK);
  EXPECT_EQ(manager->ReleaseCookie(cookie), E_INVALIDARG);
}

}  // namespace
}  // namespace lattisk
