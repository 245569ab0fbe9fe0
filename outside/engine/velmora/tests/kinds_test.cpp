// The rows of each kind over the sample fixture: names, types, flags, ids,
// processor columns, counts, order; parameters; restart and skip; the
// symbol answers.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "jet/store.h"
#include "rowset_columns/rowset_columns.h"
#include "sample_fixture.h"

namespace velmora_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs requests of each kind against one sample database and compares the rows, read back as text,
// with known counts. Request builds a request over that database, SetTexts adds restrictions,
// Execute runs it and reads the whole rowset, and Pick cuts out the columns to compare. The sample
// is built once and shared by the tests, so a test that has to change the database or a binary
// works on a copy in the same scratch directory.
class Kinds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::ScratchDir("velmora-kinds");
    fixture_ = new SampleFixture(MakeSampleFixture(dir_->path()));
  }
  // The fixture goes before the directory that its files were made in.
  static void TearDownTestSuite() {
    delete fixture_;
    delete dir_;
  }
  // A fatal failure here keeps the test body from running, so a sample that could not be built
  // shows up as this one message in each test.
  void SetUp() override { ASSERT_FALSE(fixture_->database.empty()); }

  // A request over the fixture's database with the kind, after `prepare`.
  CComPtr<IPrVelmoraRequest2> Request(LONG kind) {
    auto r = NewRequest();
    EXPECT_EQ(r->SetKind(kind), S_OK);
    // The data object is a temporary and is released at the end of this statement, so the request
    // has to keep for itself whatever Execute needs later.
    EXPECT_EQ(r->AddDataObject(DatabaseObject({U16(fixture_->database)}).p), S_OK);
    return r;
  }
  // Checks the answer first. When a failure is expected there is no rowset to read, and the caller
  // gets an empty table.
  static ReadTable Execute(IPrVelmoraRequest2* r, HRESULT expect = S_OK) {
    CComPtr<IUnknown> result;
    EXPECT_EQ(r->Execute(&result.p), expect);
    if (expect != S_OK) return {};
    CComQIPtr<IRowset> rowset(result.p);
    EXPECT_TRUE(rowset);
    return ReadWhole(rowset.p);
  }
  // The listed columns of every row.
  static Rows Pick(const ReadTable& t, const std::vector<std::string>& columns) {
    Rows out;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      std::vector<std::string> row;
      for (const auto& c : columns) row.push_back(t.Cell(r, c));
      out.push_back(row);
    }
    return out;
  }
  // The array and the name are both freed once the call returns; a later Execute works from what
  // the request took over during the call.
  static void SetTexts(IPrVelmoraRequest2* r, const char16_t* name, const std::vector<std::u16string>& texts) {
    VARIANT v = TextArray(texts);
    BSTR n = oleaut::AllocBstr(name);
    EXPECT_EQ(r->SetNamedParameter(n, v), S_OK);
    SysFreeString(n);
    VariantClear(&v);
  }
  static inline testkit::ScratchDir* dir_ = nullptr;
  static inline SampleFixture* fixture_ = nullptr;
};

// The sample's two event columns, in result order. Expected rows run from the highest to the
// lowest count of the first one.
const std::string kE0 = "Clockticks", kE1 = "Instructions Retired (Ring 3)";

TEST_F(Kinds, ProcessesWithTheirColumnMetadata) {
  auto r = Request(kKindProcesses);
  CComPtr<IUnknown> result;
  ASSERT_EQ(r->Execute(&result.p), S_OK);
  const ReadTable t = ReadWhole(result.p);
  EXPECT_EQ(t.names, (std::vector<std::string>{"*PelorinID0*", "ProcessName", "ProcessID", "ProcessPath", kE0, kE1}));
  EXPECT_EQ(t.types, (std::vector<DBTYPE>{DBTYPE_I4, DBTYPE_WSTR, DBTYPE_I4, DBTYPE_WSTR, DBTYPE_R8, DBTYPE_R8}));
  const std::string bin = dir_->path() + "/bin/";
  // The counts are sums over the process's threads: app has 11 + 6 = 17 clockticks and 1 + 2 = 3
  // instructions, as the thread rows show.
  EXPECT_EQ(t.rows, (Rows{{"1", "app", "100", bin, "17", "3"}, {"2", "db", "200", "/usr/bin/", "8", "1"}}));
  // The metadata: flags, the source of the event columns, their activity result.
  CComQIPtr<IPrRowsetColumns> columns(result.p);
  ASSERT_TRUE(columns);
  ULONG count = 0;
  ASSERT_EQ(columns->Count(&count), S_OK);
  ASSERT_EQ(count, 6u);
  const ULONG flags[] = {0x80, 0, 0, 0, 0x20, 0x20};
  for (ULONG i = 0; i < count; ++i) {
    CComPtr<IUnknown> unk;
    ASSERT_EQ(columns->Item(i, &unk.p), S_OK);
    CComQIPtr<IPrRowsetColumn> c(unk.p);
    ULONG f = 0;
    ASSERT_EQ(c->GetFlags(&f), S_OK);
    EXPECT_EQ(f, flags[i]) << i;
    // Only the two event columns, at index 4 and 5, are asked for a source and an activity result;
    // the four before them are the id and the labels.
    if (i < 4) continue;
    CComPtr<IPrDataSource1> source;
    // Called by position: slot 22 takes a column and answers the data source that its counts came
    // from.
    ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown*, IPrDataSource1**)>(r.p, 22)(r.p, c.p, &source.p)),
              S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(source->GetName(&name), S_OK);
    EXPECT_EQ(Text(name), U16(fixture_->database));
    CComPtr<IUnknown> ar;
    ASSERT_EQ(c->GetActivityResult(&ar.p), S_OK);
    CComQIPtr<IPrActivityResult> activity(ar.p);
    LONG number = 0;
    ULONG identity = 0;
    ASSERT_TRUE(activity);
    activity->GetNumber(&number);
    source->GetIdentity(&identity);
    // The activity result's number equals the identity of the source, which ties both answers to
    // the same result.
    EXPECT_EQ(static_cast<ULONG>(number), identity);
  }
  // A label column has no data source.
  CComPtr<IUnknown> label;
  ASSERT_EQ(columns->Item(1, &label.p), S_OK);
  CComPtr<IPrDataSource1> none;
  EXPECT_EQ(r->GetColumnDataSource(label.p, &none.p), E_FAIL);
}

TEST_F(Kinds, ProcessorColumnsFollowTheirEvent) {
  auto r = Request(kKindProcessorProcesses);
  const ReadTable t = Execute(r.p);
  // Each event total is followed by one column per processor, named by its number. The names "0"
  // and "1" therefore occur twice, and the cells below are compared by position instead of by
  // name.
  EXPECT_EQ(t.names, (std::vector<std::string>{"*PelorinID0*", "ProcessName", "ProcessID", "ProcessPath", kE0, "0", "1",
                                               kE1, "0", "1"}));
  EXPECT_EQ(Pick(t, {"ProcessName"}), (Rows{{"app"}, {"db"}}));
  // The first four cells are the id and the labels. After them each total equals the sum of its
  // processors: 17 = 11 + 6 and 3 = 1 + 2.
  EXPECT_EQ(std::vector<std::string>(t.rows[0].begin() + 4, t.rows[0].end()),
            (std::vector<std::string>{"17", "11", "6", "3", "1", "2"}));
  EXPECT_EQ(std::vector<std::string>(t.rows[1].begin() + 4, t.rows[1].end()),
            (std::vector<std::string>{"8", "8", "0", "1", "0", "1"}));
  // Slot 58: -1 adds them to any kind; n keeps processor n alone.
  auto every = Request(kKindFunctions);
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, LONG)>(every.p, 58)(every.p, -1)), S_OK);
  // Column has to answer the first of the two columns named "1": the order is the event, "0", "1",
  // which puts it two places after the event.
  EXPECT_EQ(Execute(every.p).Column("1"), Execute(every.p).Column(kE0) + 2);
  auto one = Request(kKindProcesses);
  ASSERT_EQ(one->SetProcessor(1), S_OK);
  // The event columns now hold processor 1's share alone. The db row stays although its clockticks
  // drop to 0, because it still has one retired instruction there.
  EXPECT_EQ(Pick(Execute(one.p), {"ProcessName", kE0, kE1}), (Rows{{"app", "6", "2"}, {"db", "0", "1"}}));
}

TEST_F(Kinds, ThreadsCarryTheirProcess) {
  const ReadTable t = Execute(Request(kKindThreads).p);
  // A thread row carries two ids: its own comes first, and the id of its process stands before the
  // process labels.
  EXPECT_EQ(t.names, (std::vector<std::string>{"*PelorinID0*", "ThreadName", "ThreadID", "ThreadUserDefined",
                                               "*PelorinID1*", "ProcessName", "ProcessID", "ProcessPath", kE0, kE1}));
  EXPECT_EQ(t.types[8], DBTYPE_R8);
  // Sorting by clockticks (11, 8, 6) puts the thread ids in the order 1, 3, 2, so the ids cannot
  // be taken for row numbers.
  EXPECT_EQ(Pick(t, {"*PelorinID0*", "ThreadName", "ThreadID", "*PelorinID1*", "ProcessName", kE0, kE1}),
            (Rows{{"1", "Thread 11", "11", "1", "app", "11", "1"},
                  {"3", "Thread 21", "21", "2", "db", "8", "1"},
                  {"2", "Thread 12", "12", "1", "app", "6", "2"}}));
}

TEST_F(Kinds, ModulesPerSectionWithFolders) {
  // Both kinds have to give the same columns and rows.
  for (LONG kind : {kKindModules, kKindConsoleModules}) {
    const ReadTable t = Execute(Request(kind).p);
    EXPECT_EQ(t.names, (std::vector<std::string>{"*PelorinID0*", "ModuleName", "SectionName", "ModulePath",
                                                 "ResolvedModulePath", "CodeMode", "*PelorinID1*", "ProcessName",
                                                 "ProcessID", "ProcessPath", kE0, kE1}));
    const std::string bin = dir_->path() + "/bin/";
    // A module has one row for each process that ran it, so libmissing.so appears twice under the
    // same id 2. The rows add up to the process totals: app has 15 + 2 = 17 clockticks, db has 6 +
    // 2 = 8.
    EXPECT_EQ(Pick(t, {"*PelorinID0*", "ModuleName", "ModulePath", "ResolvedModulePath", "ProcessName", kE0, kE1}),
              (Rows{{"1", "app", bin, bin + "app", "app", "15", "3"},
                    {"2", "libmissing.so", "/nowhere/lib/", "/nowhere/lib/libmissing.so", "db", "6", "1"},
                    {"2", "libmissing.so", "/nowhere/lib/", "/nowhere/lib/libmissing.so", "app", "2", "0"},
                    {"3", "stripped", bin, bin + "stripped", "db", "2", "0"}}));
    EXPECT_EQ(t.Cell(0, "SectionName"), ".text");
    EXPECT_EQ(t.Cell(0, "CodeMode"), "1");
  }
}

TEST_F(Kinds, RvaHotspotsAndFunctions) {
  const FunctionRva& a = fixture_->rva;
  // A hotspot's display name is its address as eight hex digits, while the RVA column reads back
  // as decimal: 0x1100 gives "0x00001100" and "4352".
  auto hex = [](std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return std::string(b);
  };
  const ReadTable rva = Execute(Request(kKindRvaHotspots).p);
  EXPECT_EQ(rva.types[rva.Column("RVA")], DBTYPE_UI4);
  EXPECT_EQ(rva.types[rva.Column("Size")], DBTYPE_UI4);
  // One row per sampled address and module. An address with no clockticks still gets its row when
  // the second event was counted there, as at helper + 2.
  EXPECT_EQ(Pick(rva, {"DisplayName", "RVA", "ModuleName", kE0, kE1}),
            (Rows{{hex(0x1100), "4352", "libmissing.so", "8", "0"},
                  {hex(a.start + 4), std::to_string(a.start + 4), "app", "7", "0"},
                  {hex(a.quux + 8), std::to_string(a.quux + 8), "app", "4", "0"},
                  {hex(a.bar + 0x10), std::to_string(a.bar + 0x10), "app", "3", "1"},
                  {hex(a.start + 0x10), std::to_string(a.start + 0x10), "stripped", "2", "0"},
                  {hex(a.outside), std::to_string(a.outside), "app", "1", "0"},
                  {hex(a.helper + 2), std::to_string(a.helper + 2), "app", "0", "2"},
                  {hex(0x1200), "4608", "libmissing.so", "0", "1"}}));

  const ReadTable f = Execute(Request(kKindFunctions).p);
  EXPECT_EQ(f.names,
            (std::vector<std::string>{"*PelorinID0*", "DisplayName", "RVA", "Size", "Segment", "Offset", "Class",
                                      "File Name", "ModuleName", "ModulePath", "ModuleID", "CodeMode", kE0, kE1}));
  // Addresses are gathered into the function whose range holds them: bar + 0x10 lies within the 64
  // bytes of Foo::bar(). Addresses without a function are gathered per module, so 0x1100 and
  // 0x1200 of libmissing.so become one "[unknown]" row with 8 and 1, separate from those of
  // stripped and app.
  EXPECT_EQ(Pick(f, {"DisplayName", "RVA", "Size", "ModuleName", kE0, kE1}),
            (Rows{{"[unknown]", "0", "0", "libmissing.so", "8", "1"},
                  {"_start", std::to_string(a.start), "32", "app", "7", "0"},
                  {"ns::Baz::quux(int)", std::to_string(a.quux), "48", "app", "4", "0"},
                  {"Foo::bar()", std::to_string(a.bar), "64", "app", "3", "1"},
                  {"[unknown]", "0", "0", "stripped", "2", "0"},
                  {"[unknown]", "0", "0", "app", "1", "0"},
                  {"helper", std::to_string(a.helper), "16", "app", "0", "2"}}));
  EXPECT_EQ(f.Cell(1, "Offset"), "0");  // _start opens its segment
  // A function row names its own class and source file, empty for none, so
  // the rows tell whether grouping by class or by file has anything to group.
  EXPECT_EQ(Pick(f, {"DisplayName", "Class", "File Name"}), (Rows{{"[unknown]", "", ""},
                                                                  {"_start", "", "baz.cpp"},
                                                                  {"ns::Baz::quux(int)", "ns::Baz", "baz.cpp"},
                                                                  {"Foo::bar()", "Foo", "app.c"},
                                                                  {"[unknown]", "", ""},
                                                                  {"[unknown]", "", ""},
                                                                  {"helper", "", "baz.cpp"}}));
}

// Module 2 is libmissing.so, whose file cannot be found, and module 3 is stripped, whose file has
// no functions. Asked for alone, they make the symbol kinds fail with an error that tells the two
// apart, whereas a request over all modules shows them as "[unknown]" rows. Hotspots by address
// need no symbols, so they succeed for module 2.
TEST_F(Kinds, SymbolAnswersForModulesWithoutThem) {
  struct Case {
    std::u16string module;
    LONG kind;
    HRESULT answer;
  };
  for (const Case& c :
       {Case{u"2", kKindFunctions, VELMORA_E_NOMODULEFILE}, Case{u"3", kKindFunctions, VELMORA_E_NOFUNCTIONS},
        Case{u"3", kKindLocations, VELMORA_E_NOFUNCTIONS}, Case{u"2", kKindClasses, VELMORA_E_NOMODULEFILE},
        Case{u"2", kKindSourceFiles, VELMORA_E_NOMODULEFILE}, Case{u"2", kKindRvaHotspots, S_OK}}) {
    auto r = Request(c.kind);
    // The index is padded with blanks on the left, which the request has to accept.
    SetTexts(r.p, u"Pr Module Indexes", {u"   " + c.module});
    CComPtr<IUnknown> result;
    EXPECT_EQ(r->Execute(&result.p), c.answer) << int(c.kind);
  }
}

// Each case gets a fresh request, applies its parameters in order and compares the rows left over.
// A restriction cuts the counts as well as the rows: zooming into Foo::bar() leaves Thread 11 with
// 3 of its 11 clockticks.
TEST_F(Kinds, ParametersNarrowTheRows) {
  struct Case {
    const char* what;
    std::function<void(IPrVelmoraRequest2*)> set;
    LONG kind;
    Rows expect;  // ThreadName or ProcessName, first event
  };
  const std::vector<Case> cases = {
      {"padded process ids",
       [](IPrVelmoraRequest2* r) { SetTexts(r, u"Pr Process Indexes", {u"         2"}); },
       kKindThreads,
       {{"Thread 21", "8"}}},
      {"ids that do not parse fall back to names",
       [](IPrVelmoraRequest2* r) {
         // An empty text holds no index. It neither matches nothing nor fails the request; the
         // names set next decide instead.
         SetTexts(r, u"Pr Process Indexes", {u""});
         // Names match without regard to case: "APP" finds the process app.
         SetTexts(r, u"Pr Process Names", {u"APP"});
       },
       kKindThreads,
       {{"Thread 11", "11"}, {"Thread 12", "6"}}},
      {"no elements restrict nothing",
       [](IPrVelmoraRequest2* r) { SetTexts(r, u"Pelorin5 Process Indexes", {}); },
       kKindProcesses,
       {{"app", "17"}, {"db", "8"}}},
      {"the last value of a name wins",
       [](IPrVelmoraRequest2* r) {
         // This value must be replaced, not added to: if both stayed in force, app would be listed
         // beside db.
         SetTexts(r, u"Pr Process Indexes", {u"1"});
         SetTexts(r, u"Pr Process Indexes", {u"2"});
       },
       kKindProcesses,
       {{"db", "8"}}},
      {"unknown names are ignored",
       [](IPrVelmoraRequest2* r) { SetTexts(r, u"Pr Nothing", {u"1"}); },
       kKindProcesses,
       {{"app", "17"}, {"db", "8"}}},
      {"thread names",
       [](IPrVelmoraRequest2* r) {
         // Values under one name widen each other: a thread matching either text is kept, and the
         // rows are still sorted by count, not by the order given here.
         SetTexts(r, u"Pr Thread Names", {u"Thread 12", u"Thread 21"});
       },
       kKindThreads,
       {{"Thread 21", "8"}, {"Thread 12", "6"}}},
      {"module names AND processes",
       [](IPrVelmoraRequest2* r) {
         // Different names narrow each other. Of the 8 clockticks in libmissing.so, db's 6 fall
         // away and app's 2 remain, all from Thread 12, whose full count is 6.
         SetTexts(r, u"Pr Module Names", {u"libmissing.so"});
         SetTexts(r, u"Pr Process Names", {u"app"});
       },
       kKindThreads,
       {{"Thread 12", "2"}}},
      {"zoom into one function",
       [](IPrVelmoraRequest2* r) { SetTexts(r, u"DEFunctionSelected", {u"Foo::bar()"}); },
       kKindThreads,
       {{"Thread 11", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Request(c.kind);
    c.set(r.p);
    // The cases use only these two kinds, so one of the two label columns fits each of them.
    const std::string label = c.kind == kKindThreads ? "ThreadName" : "ProcessName";
    EXPECT_EQ(Pick(Execute(r.p), {label, kE0}), c.expect);
  }
}

TEST_F(Kinds, PairArraysRestrictProcessThreadPairs) {
  // (process 1, thread 2) and (process 2, thread 3), by index and by name.
  for (const char16_t* name : {u"Pelorin5 Process Thread Indexes", u"Pelorin5 Process Thread Names"}) {
    // The ending of the parameter name tells which form the cells take: index texts, one of them
    // padded, or the names of the same processes and threads.
    const bool ids = std::u16string_view(name).ends_with(u"Indexes");
    // Two pairs by two columns, both counted from 0.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    const std::u16string cells[2][2] = {{ids ? u" 1" : u"app", ids ? u"2" : u"Thread 12"},
                                        {ids ? u"2" : u"db", ids ? u"3" : u"Thread 21"}};
    for (LONG i = 0; i < 2; ++i)
      for (LONG j = 0; j < 2; ++j) {
        // The first index picks the pair, the second its side: 0 for the process, 1 for the
        // thread.
        LONG at[2] = {i, j};
        BSTR b = oleaut::AllocBstr(cells[i][j]);
        // The array stores its own copy of the string, so b is still ours to free.
        SafeArrayPutElement(v.parray, at, b);
        SysFreeString(b);
      }
    auto req = Request(kKindThreads);
    BSTR n = oleaut::AllocBstr(name);
    ASSERT_EQ(req->SetNamedParameter(n, v), S_OK);
    SysFreeString(n);
    VariantClear(&v);
    // Thread 11 is left out although its process app is named in a pair, so the thread half of the
    // pair has to count as well.
    EXPECT_EQ(Pick(Execute(req.p), {"ThreadName"}), (Rows{{"Thread 21"}, {"Thread 12"}}));
  }
}

TEST_F(Kinds, TooManySelectedItems) {
  auto r = Request(kKindThreads);
  // One element above the limit of 65536. All the texts are equal, so the limit applies to the
  // elements as given, not to the distinct names among them.
  SetTexts(r.p, u"Pr Process Names", std::vector<std::u16string>(65537, u"app"));
  Execute(r.p, VELMORA_E_TOOMANYITEMS);
  auto ok = Request(kKindThreads);
  SetTexts(ok.p, u"Pr Process Names", std::vector<std::u16string>(65536, u"app"));
  // Exactly at the limit the request runs, and the repeated name still gives app's two threads
  // once each.
  EXPECT_EQ(Execute(ok.p).rows.size(), 2u);
}

TEST_F(Kinds, RestartAndSkipReachEveryRowAndTheEnd) {
  CComPtr<IUnknown> result;
  // The request is a temporary and is gone after this statement; the result has to stay readable
  // without it.
  ASSERT_EQ(Request(kKindRvaHotspots)->Execute(&result.p), S_OK);
  const ReadTable whole = ReadWhole(result.p);
  CComQIPtr<IRowset> rowset(result.p);
  ASSERT_TRUE(rowset);
  const size_t n = whole.rows.size();
  // Row 0 tests the restart alone, and row n, one past the last, has to meet the end. With the
  // sample's 8 addresses, row 8 restarts, fetches the first row, skips 7 and finds nothing.
  for (size_t row = 0; row <= n; ++row) {
    // The themes' walk: first row, then skip r - 1 and fetch the next.
    ASSERT_EQ(rowset->RestartPosition(0), S_OK);
    DBCOUNTITEM got = 0;
    HROW handles[1];
    // A non-null pointer makes GetNextRows fill this array instead of allocating one that would
    // have to be freed.
    HROW* p = handles;
    HRESULT hr = rowset->GetNextRows(0, 0, 1, &got, &p);
    ASSERT_EQ(hr, S_OK);
    // Released before the next fetch, since a rowset may refuse to fetch while rows are still
    // held, and the same array is filled again.
    rowset->ReleaseRows(got, handles, nullptr, nullptr, nullptr);
    if (row == 0) continue;
    hr = rowset->GetNextRows(0, static_cast<DBROWOFFSET>(row - 1), 1, &got, &p);
    EXPECT_EQ(hr, row < n ? S_OK : DB_S_ENDOFROWSET) << row;
    EXPECT_EQ(got, row < n ? 1u : 0u);
    // At the end no handle was returned, and the array still holds the one already released.
    if (got) rowset->ReleaseRows(got, handles, nullptr, nullptr, nullptr);
  }
}

TEST_F(Kinds, RepeatedExecuteAfterMoreIsAdded) {
  auto r = Request(kKindProcesses);
  EXPECT_EQ(Execute(r.p).rows.size(), 2u);
  // Set after the first Execute: the request stays open to changes, and the next Execute takes
  // them into account.
  SetTexts(r.p, u"Pr Process Names", {u"db"});
  EXPECT_EQ(Pick(Execute(r.p), {"ProcessName"}), (Rows{{"db"}}));
  // The same result once more: a compare layout of two sources.
  ASSERT_EQ(r->AddDataObject(DatabaseObject({U16(fixture_->database)}).p), S_OK);
  const ReadTable t = Execute(r.p);
  // The second source adds its own id, ProcessID and event columns; the process name and path are
  // not repeated.
  EXPECT_EQ(t.names, (std::vector<std::string>{"*PelorinID0*", "ProcessName", "ProcessID", "ProcessPath", kE0, kE1,
                                               "*PelorinID0*", "ProcessID", kE0, kE1}));
  // The earlier restriction to db applies to both sources, and the matching process is joined into
  // one row, with equal halves because both are the same database.
  EXPECT_EQ(t.rows, (Rows{{"2", "db", "200", "/usr/bin/", "8", "1", "2", "200", "8", "1"}}));
}

}  // namespace
}  // namespace velmora_test

namespace velmora_test {
namespace {

TEST_F(Kinds, RawResultsStandForTheirDatabase) {
  CComPtr<IPrDataObject> raw;
  ASSERT_EQ(host::CreateDataObject(&raw.p), S_OK);
  PutTexts(raw.p, RawFormat(), {U16(fixture_->raw)});
  // No kind is set on this request, yet the rows read below are process rows, so that is what a
  // new request gives.
  auto r = NewRequest();
  ASSERT_EQ(r->AddDataObject(raw.p), S_OK);
  CComPtr<IPrDataSource1> source = [&] {
    CComPtr<IPrDataSourceCollection1> c;
    // The lambda returns a value, and the ASSERT macros work only in functions returning void,
    // hence EXPECT here.
    EXPECT_EQ(r->GetDataSourceCollection(&c.p), S_OK);
    CComPtr<IPrDataSource1> s;
    EXPECT_EQ(c->Item(0, &s.p), S_OK);
    return s;
  }();
  BSTR name = nullptr;
  ASSERT_EQ(source->GetName(&name), S_OK);
  // The source goes by the path of the database, not by that of the raw file it was added with.
  EXPECT_EQ(Text(name), U16(fixture_->database));
  EXPECT_EQ(Pick(Execute(r.p), {"ProcessName", kE0}), (Rows{{"app", "17"}, {"db", "8"}}));
  // A damaged raw file builds nothing and answers the database error.
  const std::string bad = dir_->path() + "/bad.tb5";
  testkit::WriteFileBytes(bad, "not a raw result at all");
  CComPtr<IPrDataObject> damaged;
  ASSERT_EQ(host::CreateDataObject(&damaged.p), S_OK);
  // Given as a single string instead of an array, a form the request has to take as well.
  PutText(damaged.p, RawFormat(), U16(bad));
  auto other = NewRequest();
  // Adding the damaged file succeeds; the error comes only with Execute.
  ASSERT_EQ(other->AddDataObject(damaged.p), S_OK);
  Execute(other.p, VELMORA_E_DATABASE);
  // The database would be named after the raw file with its extension changed, and a failed build
  // must not leave one behind.
  EXPECT_FALSE(std::filesystem::exists(dir_->path() + "/bad.sdb"));
}

}  // namespace
}  // namespace velmora_test

namespace velmora_test {
namespace {

TEST_F(Kinds, ClassesAndSourceFiles) {
  // "[no class]" gathers functions that have a name but no class: _start and helper give 7 + 0 = 7
  // and 0 + 2 = 2. "[unknown]" is for addresses without any function. The source files below add
  // up the same way: baz.cpp has 7 + 4 + 0 = 11 clockticks from _start, quux and helper.
  EXPECT_EQ(Pick(Execute(Request(kKindClasses).p), {"Class", "ModuleName", kE0, kE1}),
            (Rows{{"[unknown]", "libmissing.so", "8", "1"},
                  {"[no class]", "app", "7", "2"},
                  {"ns::Baz", "app", "4", "0"},
                  {"Foo", "app", "3", "1"},
                  {"[unknown]", "stripped", "2", "0"},
                  {"[unknown]", "app", "1", "0"}}));
  // A file entry names the source of the functions after it.
  EXPECT_EQ(Pick(Execute(Request(kKindSourceFiles).p), {"File Name", "ModuleName", kE0, kE1}),
            (Rows{{"baz.cpp", "app", "11", "2"},
                  {"[unknown]", "libmissing.so", "8", "1"},
                  {"app.c", "app", "3", "1"},
                  {"[unknown]", "stripped", "2", "0"},
                  {"[unknown]", "app", "1", "0"}}));
  // Locations name the function and the offset into it.
  const ReadTable locations = Execute(Request(kKindLocations).p);
  // Without a function there is nothing to measure an offset from, so the plain address serves as
  // the name. The file name stays empty here, although the class reads "[unknown]".
  EXPECT_EQ(Pick(locations, {"DisplayName", "Class", "File Name", kE0}).front(),
            (std::vector<std::string>{"0x00001100", "[unknown]", "", "8"}));
  // The sample at _start + 4 becomes a name and a hex offset. The class reads "[no class]" here,
  // where a function row leaves it empty.
  EXPECT_EQ(Pick(locations, {"DisplayName", "Class", "File Name", kE0})[1],
            (std::vector<std::string>{"_start+0x4", "[no class]", "baz.cpp", "7"}));
}

TEST_F(Kinds, ChosenBinaryWithoutFileEntries) {
  // The module's chosen binary (FldBinaryPath) wins over its folder and name;
  // this one has functions but no file entries.
  const std::string plain = dir_->path() + "/plain";
  // Dropping the symbols app.c and baz.cpp removes the file entries and keeps the functions. The
  // quotes hold paths with blanks together.
  ASSERT_EQ(std::system(("objcopy -N app.c -N baz.cpp '" + fixture_->app + "' '" + plain + "'").c_str()), 0);
  const std::string copy = dir_->path() + "/plain.sdb";
  // The update below goes into a copy, because the other tests read the shared database.
  std::filesystem::copy_file(fixture_->database, copy, std::filesystem::copy_options::overwrite_existing);
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(copy).ok());
    jet::Statement st;
    // Module 1 is app, the one module of the sample that has function names.
    ASSERT_TRUE(db.Prepare("UPDATE TblModuleNames SET FldBinaryPath = ?1 WHERE FldModuleNameIndex = 1", &st).ok());
    ASSERT_TRUE(st.BindText(1, std::string_view(plain)).ok());
    ASSERT_TRUE(st.Run().ok());
  }
  auto r = NewRequest();
  ASSERT_EQ(r->SetKind(kKindSourceFiles), S_OK);
  ASSERT_EQ(r->AddDataObject(DatabaseObject({U16(copy)}).p), S_OK);
  // Restricted to this module, the request has to answer with an error of its own instead of
  // gathering everything under "[unknown]".
  SetTexts(r.p, u"Pr Module Indexes", {u"1"});
  Execute(r.p, VELMORA_E_NOSOURCES);
  // Changing the kind keeps the database and the module restriction. Functions still work, which
  // shows that only the file entries are gone.
  ASSERT_EQ(r->SetKind(kKindFunctions), S_OK);
  EXPECT_EQ(Execute(r.p).Cell(0, "ModuleName"), "app");
}

}  // namespace
}  // namespace velmora_test

namespace velmora_test {
namespace {

TEST_F(Kinds, RepeatedExecuteSeesAChangedBinary) {
  // A module binary of its own, so the fixture's stays as it is.
  const std::string folder = dir_->path() + "/swap";
  std::filesystem::create_directories(folder);
  const std::string binary = folder + "/app";
  std::filesystem::copy_file(fixture_->app, binary);
  const std::string copy = dir_->path() + "/swap.sdb";
  std::filesystem::copy_file(fixture_->database, copy, std::filesystem::copy_options::overwrite_existing);
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(copy).ok());
    jet::Statement st;
    // Points module 1 at the copy in the swap folder, so that stripping it later affects only this
    // database.
    ASSERT_TRUE(db.Prepare("UPDATE TblModuleNames SET FldBinaryPath = ?1 WHERE FldModuleNameIndex = 1", &st).ok());
    ASSERT_TRUE(st.BindText(1, std::string_view(binary)).ok());
    ASSERT_TRUE(st.Run().ok());
  }
  auto r = NewRequest();
  ASSERT_EQ(r->SetKind(kKindFunctions), S_OK);
  ASSERT_EQ(r->AddDataObject(DatabaseObject({U16(copy)}).p), S_OK);
  SetTexts(r.p, u"Pr Module Indexes", {u"1"});
  // This first run has to read the symbols, or the second could not show that they are read again.
  EXPECT_EQ(Execute(r.p).Cell(0, "DisplayName"), "_start");
  // The binary loses its symbols: the same request answers so.
  ASSERT_EQ(std::system(("strip '" + binary + "'").c_str()), 0);
  // Names kept from the first Execute would give _start again. The binary is looked at anew, and
  // module 1 now answers as the stripped module 3 does.
  Execute(r.p, VELMORA_E_NOFUNCTIONS);
}

}  // namespace
}  // namespace velmora_test
