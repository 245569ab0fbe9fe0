// The provider's objects as consumers meet them: registration by name, the
// data source's initialisation, commands and their properties, and the
// rowsets' types, moves and restart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "base/text.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "consumer.h"
#include "fixtures.h"
#include "jet_oledb/jet_oledb.h"
#include "jet_testkit/scratch.h"
#include "oleaut/bstr.h"
#include "provider.h"
#include "registry/registry.h"

namespace jet_oledb_test {
namespace {

// Drives the provider through its COM interfaces as a client would, from finding its class to
// fetching rows. Each test has its own fixture object and a freshly written sampling database, so
// an update in one test never reaches another. The usual path is to open a data source, run a
// command text in its session, then compare result codes, error texts and rows; where a property,
// binding or position matters, the test makes the raw interface calls itself. Property values
// travel as VARIANTs, and one that holds text owns a string that the test must clear.
VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = oleaut::AllocBstr(text);
  return v;
}
// A VT_I4 value owns no memory, so unlike a text value it needs no VariantClear.
VARIANT Number(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

class Provider : public testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test's body, so no test runs on a
  // half-written database.
  void SetUp() override {
    sdb_ = dir_.File("result.sdb");
    ASSERT_EQ(WriteSamplingDatabase(sdb_), "");
  }
  jet_testkit::ScratchDir dir_;
  std::string sdb_;
};

// Goes full circle: the name gives a class id, the class id a library in the registry and a live
// object, and that object must answer with the same class id.
TEST_F(Provider, RegisteredUnderItsName) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(jet_oledb::kProviderName, &clsid), S_OK);
  EXPECT_EQ(clsid, jet_oledb::CLSID_JetOleDbProvider);
  std::string server;
  ASSERT_TRUE(
      com::ReadRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", nullptr, &server));
  // Only the file name is compared, as the directory depends on where the library lies.
  EXPECT_EQ(std::filesystem::path(server).filename(), "libpelorin_jet_oledb.so");
  CComPtr<IPersist> persist;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, reinterpret_cast<void**>(&persist.p)),
            S_OK);
  CLSID again{};
  EXPECT_EQ(persist->GetClassID(&again), S_OK);
  EXPECT_EQ(again, clsid);
}

// Each case must fail with its own code, give an error text and leave no session. The checks after
// the loop show that the refused opens also left the disk as it was.
TEST_F(Provider, OpensExistingDatabaseFilesOnly) {
  const std::string missing = dir_.File("missing.sdb");
  const std::string text = dir_.File("notes.sdb");
  jet_testkit::WriteFile(text, "these are not the pages of a database, only some words in a file\n");
  struct {
    const char* what;
    std::string file;
    std::vector<InitProperty> extra;
    HRESULT hr;
  } cases[] = {
      {"a missing file", missing, {}, static_cast<HRESULT>(0x80030002u)},
      {"a file of another kind", text, {}, E_FAIL},
      {"no file named", "", {}, E_FAIL},
      {"a user id", sdb_, {{DBPROP_AUTH_USERID, Text(u"Admin")}}, jet_oledb::DB_SEC_E_AUTH_FAILED},
      {"a password", sdb_, {{DBPROP_AUTH_PASSWORD, Text(u"secret")}}, jet_oledb::DB_SEC_E_AUTH_FAILED},
  };
  // The cases are taken by reference so that VariantClear frees the strings in the table itself.
  // The checks in the loop are not fatal, so the clearing is reached even when one of them fails.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o = Open(c.file, c.extra);
    EXPECT_EQ(o.hr, c.hr);
    EXPECT_FALSE(o.error.empty());
    EXPECT_FALSE(o.session);
    for (auto& p : c.extra) VariantClear(&p.value);
  }
  // Opening a missing file must not create an empty one in its place.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(jet_testkit::ReadFile(text), "these are not the pages of a database, only some words in a file\n");
}

// The password reaches the data source and the login is refused; reading the property back must
// then give an empty text, so a failed Initialize drops the password too.
TEST_F(Provider, PasswordIsNotKeptAfterInitialize) {
  VARIANT password = Text(u"secret");
  Opened o = Open(sdb_, {{DBPROP_AUTH_PASSWORD, password}});
  VariantClear(&password);
  ASSERT_EQ(o.hr, jet_oledb::DB_SEC_E_AUTH_FAILED);
  CComQIPtr<IDBProperties> properties(o.source.p);
  DBPROPID id = DBPROP_AUTH_PASSWORD;
  // Asks for this one property, which is why the answer can be read at the first place of the
  // first set.
  DBPROPIDSET ask{&id, 1, DBPROPSET_DBINIT};
  ULONG n = 0;
  DBPROPSET* sets = nullptr;
  ASSERT_EQ(properties->GetProperties(1, &ask, &n, &sets), S_OK);
  EXPECT_EQ(oleaut::BstrView(sets[0].rgProperties[0].vValue.bstrVal), u"");
  // The sets were allocated for the caller, who has to free them along with the values inside.
  pelorin::oledb::FreePropertySets(n, sets);
}

// Creates the data source by hand and gives the path through DBPROP_INIT_LOCATION. Once Initialize
// has succeeded, both a second Initialize and a change of properties are refused.
TEST_F(Provider, LocationNamesTheFileToo) {
  CComPtr<IDBInitialize> source;
  ASSERT_EQ(CoCreateInstance(jet_oledb::CLSID_JetOleDbProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDBInitialize,
                             reinterpret_cast<void**>(&source.p)),
            S_OK);
  DBPROP p{};
  p.dwPropertyID = jet_oledb::DBPROP_INIT_LOCATION;
  p.vValue = Text(Utf8ToUtf16(sdb_).c_str());
  DBPROPSET set{&p, 1, DBPROPSET_DBINIT};
  CComQIPtr<IDBProperties> properties(source.p);
  ASSERT_EQ(properties->SetProperties(1, &set), S_OK);
  // Cleared before Initialize on purpose: the data source must have kept its own copy of the path.
  // The last SetProperties therefore passes an emptied value, and its expected code concerns the
  // state of the source, not the value.
  VariantClear(&p.vValue);
  EXPECT_EQ(source->Initialize(), S_OK);
  EXPECT_EQ(source->Initialize(), DB_E_ALREADYINITIALIZED);
  EXPECT_EQ(properties->SetProperties(1, &set), DB_E_ALREADYINITIALIZED);
}

TEST_F(Provider, ReadModeRefusesWrites) {
  Opened o = Open(sdb_, {{DBPROP_INIT_MODE, Number(1)}});  // DB_MODE_READ
  ASSERT_EQ(o.hr, S_OK) << o.error;
  Ran update = RunCommand(o.session, u"UPDATE TblModuleNames SET FldModuleSymbolId = \"9\"");
  EXPECT_EQ(update.hr, static_cast<HRESULT>(0x80040E09u)) << update.error;  // DB_SEC_E_PERMISSIONDENIED
  EXPECT_FALSE(update.error.empty());
  // No module has the symbol id "9" to begin with, so a count of 0 proves that the refused update
  // changed nothing. It also shows that the session still reads after the refusal.
  Ran read = RunCommand(o.session, u"SELECT Count(*) FROM TblModuleNames WHERE FldModuleSymbolId = \"9\"");
  ASSERT_EQ(read.hr, S_OK);
  EXPECT_EQ(RowsText(read.rowset), "0\n");
}

// A live session keeps its data source initialised: Uninitialize is refused until the last
// reference to the session is gone.
TEST_F(Provider, DataSourceStaysWhileItsSessionsLive) {
  Opened o = Open(sdb_);
  ASSERT_EQ(o.hr, S_OK);
  EXPECT_EQ(o.source->Uninitialize(), jet_oledb::DB_E_OBJECTOPEN);
  CComQIPtr<IGetDataSource> get(o.session.p);
  CComPtr<IDBInitialize> back;
  ASSERT_EQ(get->GetDataSource(IID_IDBInitialize, reinterpret_cast<IUnknown**>(&back.p)), S_OK);
  EXPECT_EQ(back.p, o.source.p);
  // `get` is a second reference to the session, so releasing `o.session` alone would leave it
  // alive and the next Uninitialize would fail. `back` refers to the data source and may stay.
  get.Release();
  o.session.Release();
  EXPECT_EQ(o.source->Uninitialize(), S_OK);
  // The object outlives its initialised state: it can still be asked for interfaces, but it no
  // longer creates sessions.
  CComQIPtr<IDBCreateSession> creator(o.source.p);
  CComPtr<IUnknown> session;
  EXPECT_EQ(creator->CreateSession(nullptr, IID_IOpenRowset, &session.p), E_UNEXPECTED);
}

// Takes one command through its states in order: no text, a refused dialect, a text, properties,
// repeated runs, and at last a statement that has no rows to give.
TEST_F(Provider, CommandsTakeTheDefaultDialectAndTheReadOnlyProperties) {
  Opened o = Open(sdb_);
  ASSERT_EQ(o.hr, S_OK);
  CComQIPtr<IDBCreateCommand> creator(o.session.p);
  CComPtr<ICommandText> command;
  ASSERT_EQ(creator->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&command.p)), S_OK);
  CComPtr<IRowset> rowset;
  EXPECT_EQ(command->Execute(nullptr, IID_IRowset, nullptr, nullptr, reinterpret_cast<IUnknown**>(&rowset.p)),
            DB_E_NOCOMMAND);
  const GUID other = MakeGuid("{C8B522D7-5CF3-11CE-ADE5-00AA0044773D}");
  EXPECT_EQ(command->SetCommandText(other, u"SELECT 1"), DB_E_DIALECTNOTSUPPORTED);
  ASSERT_EQ(command->SetCommandText(DBGUID_DEFAULT, u"SELECT FldName FROM TblModuleNames"), S_OK);

  CComQIPtr<ICommandProperties> properties(command.p);
  struct {
    DBPROPID id;
    bool value;
    DBPROPSTATUS status;
  } cases[] = {
      {jet_oledb::DBPROP_QUICKRESTART, true, DBPROPSTATUS_OK},
      {jet_oledb::DBPROP_IRowsetChange, false, DBPROPSTATUS_OK},
      {jet_oledb::DBPROP_CANFETCHBACKWARDS, true, DBPROPSTATUS_OK},
      {jet_oledb::DBPROP_CANHOLDROWS, true, DBPROPSTATUS_OK},
      {jet_oledb::DBPROP_CANSCROLLBACKWARDS, true, DBPROPSTATUS_OK},
      {jet_oledb::DBPROP_IRowsetChange, true, DBPROPSTATUS_NOTSETTABLE},  // rowsets never change rows
      {0x82, true, DBPROPSTATUS_NOTSUPPORTED},                            // IRowsetLocate
  };
  // Each property is sent in a set of its own, so the code of the call depends on it alone. The
  // provider writes the status into `p` through the set's pointer, which is why it is read from
  // there afterwards.
  for (const auto& c : cases) {
    DBPROP p{};
    p.dwPropertyID = c.id;
    p.vValue.vt = VT_BOOL;
    p.vValue.boolVal = c.value ? VARIANT_TRUE : VARIANT_FALSE;
    DBPROPSET set{&p, 1, DBPROPSET_ROWSET};
    EXPECT_EQ(properties->SetProperties(1, &set), c.status == DBPROPSTATUS_OK ? S_OK : DB_E_ERRORSOCCURRED) << c.id;
    EXPECT_EQ(p.dwStatus, c.status) << c.id;
  }
  // Executed without Prepare, and again: the same rows each time.
  for (int run = 0; run < 2; ++run) {
    // Execute writes a raw pointer over `rowset.p`, so the rowset of the run before has to be
    // released first or it would leak.
    rowset.Release();
    ASSERT_EQ(command->Execute(nullptr, IID_IRowset, nullptr, nullptr, reinterpret_cast<IUnknown**>(&rowset.p)), S_OK);
    EXPECT_EQ(RowsText(rowset), "kernel.dll\nFldName\nFldPath\nit's.dll\n");
  }
  // A statement without result columns answers no rowset.
  ASSERT_EQ(command->SetCommandText(DBGUID_DEFAULT, u"UPDATE TblModuleNames SET FldGlobal = 0"), S_OK);
  // Without this the variable could still hold the rowset of the last run, and the check for null
  // below would tell nothing about this Execute.
  rowset.Release();
  EXPECT_EQ(command->Execute(nullptr, IID_IRowset, nullptr, nullptr, reinterpret_cast<IUnknown**>(&rowset.p)), S_OK);
  EXPECT_FALSE(rowset);
}

// Covers an unclosed literal, both forms of parameter, a quoted word in a comment and an unknown
// column. Each must be refused by Prepare, with an error text, before anything is run.
TEST_F(Provider, UnconvertedTextFailsAtPrepare) {
  Opened o = Open(sdb_);
  ASSERT_EQ(o.hr, S_OK);
  for (std::u16string text :
       {u"SELECT FldName FROM TblModuleNames WHERE FldName = \"kernel.dll",
        u"SELECT FldName FROM TblModuleNames WHERE FldName = ?", u"SELECT FldName FROM TblModuleNames -- \"comment\"",
        u"SELECT FldName FROM TblModuleNames WHERE FldName = :name", u"SELECT FldNoSuchColumn FROM TblModuleNames"}) {
    Ran r = RunCommand(o.session, text);
    EXPECT_EQ(r.prepared, DB_E_ERRORSINCOMMAND) << Utf16ToUtf8(text);
    EXPECT_FALSE(r.error.empty()) << Utf16ToUtf8(text);
  }
}

// Every column type the rowsets give, with their sizes and flags.
TEST_F(Provider, RowsetColumnTypes) {
  Opened o = Open(sdb_);
  ASSERT_EQ(o.hr, S_OK);
  // The filter keeps one summary, so the cross join with four modules gives four rows and each
  // group holds a single one: N is 1 and Last is the module's own name. Half is the sample total
  // times 0.5, as in 900 to 450.0.
  Ran r = RunCommand(o.session,
                     u"SELECT m.FldModuleNameIndex, m.FldOffsetsAreRVA, m.FldName, s.FldStartTime, s.FldComment, "
                     u"m.FldTotalSamples * 0.5 AS Half, 3000000000 AS Big, Count(*) AS N, Max(m.FldName) AS Last "
                     u"FROM TblModuleNames AS m, TblActivitySummary AS s WHERE s.FldActivitySummaryIndex = 1 "
                     u"GROUP BY m.FldModuleNameIndex, m.FldOffsetsAreRVA, m.FldName, s.FldStartTime, s.FldComment, "
                     u"m.FldTotalSamples ORDER BY m.FldModuleNameIndex");
  ASSERT_EQ(r.hr, S_OK) << r.error;
  CComQIPtr<IColumnsInfo> info(r.rowset.p);
  DBORDINAL n = 0;
  DBCOLUMNINFO* cols = nullptr;
  OLECHAR* names = nullptr;
  ASSERT_EQ(info->GetColumnInfo(&n, &cols, &names), S_OK);
  // Big is 3000000000, above the signed 32-bit limit of 2147483647 but within the unsigned one,
  // hence DBTYPE_UI4. The sizes of FldComment and Last match the longest text in this result: 9
  // for "first run" and 10 for "kernel.dll".
  struct {
    const char16_t* name;
    DBTYPE type;
    DBLENGTH size;
    DBCOLUMNFLAGS flags;
  } expected[] = {
      {u"FldModuleNameIndex", DBTYPE_I4, 4, 0x50},
      {u"FldOffsetsAreRVA", DBTYPE_BOOL, 2, 0x50},
      {u"FldName", DBTYPE_WSTR, 255, 0x40},
      {u"FldStartTime", DBTYPE_DATE, 8, 0x50},
      {u"FldComment", DBTYPE_WSTR, 9, 0xC0},
      {u"Half", DBTYPE_R8, 8, 0x50},
      {u"Big", DBTYPE_UI4, 4, 0x50},
      {u"N", DBTYPE_I4, 4, 0x50},
      {u"Last", DBTYPE_WSTR, 10, 0xC0},
  };
  // Fatal, because the loop below indexes `expected` up to `n` and would run past its end if there
  // were more columns.
  ASSERT_EQ(n, std::size(expected));
  for (DBORDINAL i = 0; i < n; ++i) {
    SCOPED_TRACE(Utf16ToUtf8(expected[i].name));
    EXPECT_EQ(std::u16string(cols[i].pwszName), expected[i].name);
    EXPECT_EQ(cols[i].wType, expected[i].type);
    EXPECT_EQ(cols[i].ulColumnSize, expected[i].size);
    EXPECT_EQ(cols[i].dwFlags, expected[i].flags);
    EXPECT_EQ(cols[i].iOrdinal, i + 1);
  }
  // The column names point into the second block, so both are freed only after the loop has read
  // them.
  CoTaskMemFree(cols);
  CoTaskMemFree(names);
  EXPECT_EQ(RowsText(r.rowset),
            "1|1|kernel.dll|45290.5|first run|450.0|3000000000|1|kernel.dll\n"
            "2|1|FldName|45290.5|first run|40.0|3000000000|1|FldName\n"
            "3|1|FldPath|45290.5|first run|35.0|3000000000|1|FldPath\n"
            "4|1|it's.dll|45290.5|first run|30.0|3000000000|1|it's.dll\n");
}

// Restart, skip and backwards fetches, and the end of the rows exactly there.
TEST_F(Provider, RowsetMovesAndRestart) {
  Opened o = Open(sdb_);
  ASSERT_EQ(o.hr, S_OK);
  Ran r = RunCommand(o.session, u"SELECT FldModuleNameIndex FROM TblModuleNames ORDER BY FldModuleNameIndex");
  ASSERT_EQ(r.hr, S_OK);
  CComQIPtr<IAccessor> accessor(r.rowset.p);
  // Binds the value alone at offset 0, without status or length, so GetData can write straight
  // into a 32-bit integer. The column itself is DBTYPE_I4, so the provider converts on the way.
  DBBINDING b{};
  b.iOrdinal = 1;
  b.dwPart = DBPART_VALUE;
  b.wType = DBTYPE_UI4;
  b.cbMaxLen = 4;
  HACCESSOR h = 0;
  ASSERT_EQ(accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 4, &h, nullptr), S_OK);
  IRowset* rows = r.rowset;
  // (offset, count) → (answer, indexes read)
  struct Move {
    // Rows passed over before reading, counted from the current position: after row 1 has been
    // read, an offset of 1 skips row 2 and reads row 3. An offset of 4 from the start skips every
    // row and leaves none to read.
    DBROWOFFSET offset;
    // A negative count reads backwards, and the rows come in the order they are met: -2 from the
    // end gives 4, then 3.
    DBROWCOUNT count;
    // The end is reported only when fewer rows come than were asked for. Asking for 2 with one
    // left gives row 4 and DB_S_ENDOFROWSET; asking for exactly 4 from the start gives S_OK, and
    // the next fetch reports the end.
    HRESULT hr;
    std::vector<std::uint32_t> got;
    // When false, the move starts where the entry before it stopped, so the order of the table is
    // part of the test and entries can't be moved freely.
    bool restart_first;
  } moves[] = {
      {0, 1, S_OK, {1}, true},
      {1, 1, S_OK, {3}, false},  // skip one
      {0, 2, DB_S_ENDOFROWSET, {4}, false},
      {0, 1, DB_S_ENDOFROWSET, {}, false},
      {0, -2, S_OK, {4, 3}, false},  // backwards from the end
      {0, 4, S_OK, {1, 2, 3, 4}, true},
      {0, 1, DB_S_ENDOFROWSET, {}, false},
      {3, 1, S_OK, {4}, true},
      {4, 1, DB_S_ENDOFROWSET, {}, true},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.offset) + "," + std::to_string(m.count));
    if (m.restart_first) {
      ASSERT_EQ(rows->RestartPosition(DB_NULL_HCHAPTER), S_OK);
    }
    // A null pointer asks the provider to allocate the array of handles. That array is freed with
    // CoTaskMemFree, which is separate from releasing the rows and harmless when the pointer is
    // still null.
    HROW* handles = nullptr;
    DBCOUNTITEM got = 0;
    EXPECT_EQ(rows->GetNextRows(DB_NULL_HCHAPTER, m.offset, m.count, &got, &handles), m.hr);
    std::vector<std::uint32_t> values;
    for (DBCOUNTITEM i = 0; i < got; ++i) {
      std::uint32_t v = 0;
      EXPECT_EQ(rows->GetData(handles[i], h, &v), S_OK);
      values.push_back(v);
    }
    EXPECT_EQ(values, m.got);
    // Rows are given back before the next move, since OLE DB allows a rowset to refuse a fetch or
    // a restart while earlier rows are still held.
    if (got) rows->ReleaseRows(got, handles, nullptr, nullptr, nullptr);
    CoTaskMemFree(handles);
  }
  accessor->ReleaseAccessor(h, nullptr);
}

}  // namespace
}  // namespace jet_oledb_test
