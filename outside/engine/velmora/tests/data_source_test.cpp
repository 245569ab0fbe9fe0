// Engine data sources over the sample fixture: the numbered lists, Jet
// statements through slot 20 (the symbol-id statements included), thread
// renames confined to the request's own results, filters and sorts.
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "classlib/services.h"
#include "database.h"
#include "com/object.h"
#include "fixture.h"
#include "host/dispatch_stub.h"
#include "jet/store.h"
#include "window/winuser.h"
#include "sample_fixture.h"

namespace velmora_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs requests and data sources over a sample database and compares what they return as rows of
// text. The fixture is built once and shared, so a test that writes works on a Copy. Over makes a
// request on one or more databases and Source takes a data source from it. List and Sql read
// rowsets from that source, while Execute runs the request itself. Many calls go through Slot with
// a position and a signature, which checks the method's place in the interface as well as its
// behaviour.
class DataSources : public ::testing::Test {
 protected:
  // The directory comes first because the fixture is made inside its path. TearDownTestSuite
  // deletes them in the reverse order.
  static void SetUpTestSuite() {
    dir_ = new testkit::ScratchDir("velmora-sources");
    fixture_ = new SampleFixture(MakeSampleFixture(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete fixture_;
    delete dir_;
  }
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with an empty
  // database path.
  void SetUp() override { ASSERT_FALSE(fixture_->database.empty()); }

  // A copy of the fixture's database of its own, so writes stay in the test.
  std::string Copy(const std::string& name) {
    const std::string to = dir_->path() + "/" + name + ".sdb";
    // Without overwrite_existing, copy_file reports an existing target as an error. With it, two
    // copies of the same name share one file, so each test needs names of its own.
    std::filesystem::copy_file(fixture_->database, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  // Adds one data object per path, in the order given. The checks are EXPECT because the ASSERT
  // macros return without a value and cannot stand in a function that returns one.
  static CComPtr<IPrVelmoraRequest2> Over(const std::vector<std::string>& databases, LONG kind = kKindThreads) {
    auto r = NewRequest();
    r->SetKind(kind);
    for (const auto& d : databases) EXPECT_EQ(r->AddDataObject(DatabaseObject({U16(d)}).p), S_OK);
    return r;
  }
  static CComPtr<IPrDataSource1> Source(IPrVelmoraRequest2* r, LONG i = 0) {
    CComPtr<IPrDataSourceCollection1> c;
    EXPECT_EQ(r->GetDataSourceCollection(&c.p), S_OK);
    CComPtr<IPrDataSource1> s;
    EXPECT_EQ(c->Item(i, &s.p), S_OK);
    return s;
  }
  // Two steps: slot 7 of the source opens the list by number, then slot 9 of the list gives its
  // rowset. If no list comes back the result is an empty table, so the caller's comparison fails
  // instead of a null pointer being used.
  static ReadTable List(IPrDataSource1* s, LONG number) {
    CComPtr<IPrEngineList> list;
    EXPECT_EQ((Slot<HRESULT (*)(IPrDataSource1*, LONG, IPrEngineList**)>(s, 7)(s, number, &list.p)), S_OK);
    if (!list) return {};
    CComPtr<IUnknown> rows;
    EXPECT_EQ((Slot<HRESULT (*)(IPrEngineList*, IUnknown**)>(list.p, 9)(list.p, &rows.p)), S_OK);
    return ReadWhole(rows.p);
  }
  // The text is freed whether or not the statement succeeds. A call that gives no rowset yields an
  // empty table, which lets callers pass a failing code as expect.
  static ReadTable Sql(IPrDataSource1* s, const std::u16string& text, HRESULT expect = S_OK) {
    BSTR b = oleaut::AllocBstr(text);
    CComPtr<IUnknown> rows;
    EXPECT_EQ((Slot<HRESULT (*)(IPrDataSource1*, BSTR, IUnknown**)>(s, 20)(s, b, &rows.p)), expect);
    SysFreeString(b);
    return rows ? ReadWhole(rows.p) : ReadTable{};
  }
  // Keeps only the named columns, in the order asked, and the rows in the order the request hands
  // them out. That order is part of what callers compare. No result object gives no rows, so an
  // expected failure pairs with an empty Rows.
  static Rows Execute(IPrVelmoraRequest2* r, const std::vector<std::string>& columns, HRESULT expect = S_OK) {
    CComPtr<IUnknown> result;
    EXPECT_EQ(r->Execute(&result.p), expect);
    if (!result) return {};
    const ReadTable t = ReadWhole(result.p);
    Rows out;
    for (size_t i = 0; i < t.rows.size(); ++i) {
      std::vector<std::string> row;
      for (const auto& c : columns) row.push_back(t.Cell(i, c));
      out.push_back(row);
    }
    return out;
  }
  // Static because the suite-level set-up is static and gtest makes a new object for each test.
  // Inline lets them be defined inside the class.
  static inline testkit::ScratchDir* dir_ = nullptr;
  static inline SampleFixture* fixture_ = nullptr;
};

TEST_F(DataSources, NumberedLists) {
  auto r = Over({fixture_->database});
  CComPtr<IPrDataSource1> s = Source(r.p);
  EXPECT_EQ(List(s.p, 18).rows, (Rows{{"0"}, {"1"}}));  // one row per processor
  const ReadTable summary = List(s.p, 21);
  ASSERT_EQ(summary.rows.size(), 1u);
  ASSERT_EQ(summary.names.size(), 16u);
  EXPECT_EQ(summary.types[3], DBTYPE_DATE);
  EXPECT_EQ(summary.Cell(0, "c3"), "29");  // total samples
  EXPECT_EQ(summary.Cell(0, "c5"), "2500");
  EXPECT_EQ(summary.Cell(0, "c9"), "0");
  EXPECT_EQ(summary.Cell(0, "c12"), "2");
  EXPECT_EQ(summary.Cell(0, "c13"), "fixture-host");
  EXPECT_EQ(summary.Cell(0, "c15"), "Linux");
  // Samples per privilege level. They agree with the finer rows of list 26 below: level 0 has 8 +
  // 1 = 9, level 3 has 11 + 6 + 1 + 2 = 20, and together they make the 29 of the summary.
  EXPECT_EQ(List(s.p, 24).rows, (Rows{{"0", "9"}, {"3", "20"}}));
  const ReadTable processor = List(s.p, 25);
  ASSERT_EQ(processor.rows.size(), 1u);
  EXPECT_EQ(processor.Cell(0, "p2"), "2400");
  // Cells are compared as decimal text, so 0x0673 is expected as "1651" and 1 << 25 in the next
  // check as "33554432".
  EXPECT_EQ(processor.Cell(0, "p4"), std::to_string(0x0673));
  EXPECT_EQ(processor.Cell(0, "p7"), std::to_string(1 << 25));
  // List 26 through the list interface: (event, privilege level, processor, samples).
  CComQIPtr<IPrEngineLists> lists(s.p);
  // Fatal, since the slot call below goes through this pointer.
  ASSERT_TRUE(lists);
  CComPtr<IPrEngineList> list;
  ASSERT_EQ((Slot<HRESULT (*)(IPrEngineLists*, LONG, IPrEngineList**)>(lists.p, 7)(lists.p, 26, &list.p)), S_OK);
  CComPtr<IUnknown> rows;
  ASSERT_EQ(list->GetRows(&rows.p), S_OK);
  EXPECT_EQ(ReadWhole(rows.p).rows, (Rows{{"Clockticks", "0", "0", "8"},
                                          {"Clockticks", "3", "0", "11"},
                                          {"Clockticks", "3", "1", "6"},
                                          {"Instructions Retired (Ring 3)", "0", "1", "1"},
                                          {"Instructions Retired (Ring 3)", "3", "0", "1"},
                                          {"Instructions Retired (Ring 3)", "3", "1", "2"}}));
  CComPtr<IPrEngineList> none;
  // A number that is refused must also leave the out pointer null.
  EXPECT_EQ(s->OpenList(19, &none.p), E_INVALIDARG);
  EXPECT_EQ(none.p, nullptr);
}

TEST_F(DataSources, StatementsInTheJetDialect) {
  auto r = Over({fixture_->database});
  CComPtr<IPrDataSource1> s = Source(r.p);
  // The uneven spaces and the closing semicolon belong to the input and must be accepted. A count
  // over no matching rows still gives one row, holding 0.
  EXPECT_EQ(Sql(s.p,
                u" SELECT Count(FldThreadIDsAvailable) AS NumOfMT  FROM TblActivitySummary WHERE "
                u"FldThreadIDsAvailable=0 ; ")
                .rows,
            (Rows{{"0"}}));
  const ReadTable events =
      Sql(s.p,
          u" SELECT TblEvents.FldEventName,  TblEvents.FldTotalSamples,  TblEvents.FldSampleRate,  "
          u"TblEvents.FldEventIndex,  TblHelpFiles.FldHelpFileName,  TblEvents.FldHelpID  FROM TblEvents INNER JOIN "
          u"TblHelpFiles ON TblEvents.FldHelpFileIndex  = TblHelpFiles.FldHelpFileIndex;  ");
  // Fatal, because the next checks index rows 0 and 1.
  ASSERT_EQ(events.rows.size(), 2u);
  EXPECT_EQ(events.rows[0][0], "Clockticks");
  EXPECT_EQ(events.rows[1][0], "Instructions Retired (Ring 3)");
  // Text that cannot be bound fails loudly; no rowset asked gives none.
  BSTR open = oleaut::AllocBstr(u"SELECT FldName FROM TblModuleNames WHERE FldName = \"open");
  CComPtr<IUnknown> rows;
  // The closing quote is missing. Only failure is required, not a particular code, and the out
  // pointer must stay null.
  EXPECT_TRUE(FAILED(s->ExecuteSql(open, &rows.p)));
  EXPECT_EQ(rows.p, nullptr);
  SysFreeString(open);
}

// The sample table read in stretches on connections of their own gives the
// rows one read gives, in table order: a table grown past a stretch's size
// with holes in its rowids (rows deleted), each row's count its rowid; a
// table of one row asked in more parts than rows; an empty table.
TEST_F(DataSources, SamplesReadInPartsAreTheRowsOfOneRead) {
  const std::string grown = Copy("grown"), single = Copy("single"), empty = Copy("empty");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(grown).ok());
    // Each pass inserts the table into itself and so doubles it; eleven passes multiply its rows
    // by 2048.
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(db.Execute("INSERT INTO TblSamples SELECT * FROM TblSamples").ok());
    // Writing the rowid into the count makes each row recognisable and its place checkable. The
    // remainder by 5 gives the processors 0 to 4 expected below.
    ASSERT_TRUE(db.Execute("UPDATE TblSamples SET FldTotalSamples = rowid, FldCPU = rowid % 5").ok());
    // Two kinds of hole: single rowids missing at every seventh place, and one run of 101 rowids
    // gone from 9000 to 9100.
    ASSERT_TRUE(db.Execute("DELETE FROM TblSamples WHERE rowid % 7 = 3 OR rowid BETWEEN 9000 AND 9100").ok());
    ASSERT_TRUE(db.Open(single).ok());
    // Keeps the row with the highest rowid, so the one row left need not sit at the start of the
    // rowid range.
    ASSERT_TRUE(db.Execute("DELETE FROM TblSamples WHERE rowid <> (SELECT max(rowid) FROM TblSamples)").ok());
    ASSERT_TRUE(db.Open(empty).ok());
    ASSERT_TRUE(db.Execute("DELETE FROM TblSamples").ok());
  }
  // Flattens a row into one vector, so that a single comparison covers all these fields and a
  // failure prints both rows whole.
  auto fields = [](const velmora::SampleRow& r) {
    return std::vector<double>{double(r.section),         double(r.module), double(r.process),   double(r.thread),
                               double(r.event),           double(r.rva),    double(r.code_mode), double(r.cpu),
                               double(r.privilege_level), r.count};
  };
  // The number beside each path is the least row count that keeps the case meaningful. If the
  // grown table came out small, the comparison would pass without proving much.
  for (const auto& [path, least] : {std::pair{grown, 10000}, std::pair{single, 1}, std::pair{empty, 0}}) {
    std::shared_ptr<const velmora::Snapshot> one;
    std::string error;
    // The last argument is the number of parts. One part gives the reference that the split loads
    // are compared with.
    ASSERT_EQ(velmora::LoadSnapshot(path, &one, &error, 1), S_OK) << error;
    ASSERT_GE(one->samples.size(), static_cast<size_t>(least)) << path;
    if (path == grown) {
      EXPECT_EQ(one->processors, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
      // Counts equal rowids in this file, so strictly rising counts mean table order with no row
      // twice.
      for (size_t i = 1; i < one->samples.size(); ++i)
        ASSERT_LT(one->samples[i - 1].count, one->samples[i].count) << "not in table order at " << i;
    }
    // Seven parts are more than the single row can fill, and the empty table has nothing to share
    // out. Zero is asked too and must give the same rows.
    for (int parts : {0, 2, 3, 4, 7}) {
      std::shared_ptr<const velmora::Snapshot> split;
      ASSERT_EQ(velmora::LoadSnapshot(path, &split, &error, parts), S_OK) << error;
      // Fatal, because the loop below indexes both vectors by the size of the reference.
      ASSERT_EQ(split->samples.size(), one->samples.size()) << path << " in " << parts;
      for (size_t i = 0; i < one->samples.size(); ++i)
        ASSERT_EQ(fields(split->samples[i]), fields(one->samples[i])) << path << " in " << parts << ", row " << i;
      EXPECT_EQ(split->processors, one->processors);
      EXPECT_EQ(split->modules.size(), one->modules.size());
    }
  }
  // A file whose sample table lacks a column fails whole, however read.
  const std::string bad = Copy("bad");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(bad).ok());
    ASSERT_TRUE(db.DropColumn("TblSamples", "FldCPU").ok());
  }
  // Both ways of reading must end alike: the database error code, no snapshot at all rather than a
  // partial one, and an error text that names the lost column.
  for (int parts : {1, 4}) {
    std::shared_ptr<const velmora::Snapshot> none;
    std::string error;
    EXPECT_EQ(velmora::LoadSnapshot(bad, &none, &error, parts), VELMORA_E_DATABASE);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(error.find("FldCPU"), std::string::npos) << error;
  }
}

// A file in write-ahead-log mode lets a writer commit while a load runs, and
// a connection opened later would read a later state: such a file's load
// holds one state of it however many parts are asked. Each of the writer's
// commits sets every sample count and every event's sample rate to a number
// of its own, so a load mixing two states shows two numbers.
TEST_F(DataSources, AWalFileWrittenDuringTheLoadReadsAsOneStateOfIt) {
  const std::string wal = Copy("wal");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(wal).ok());
    // Ten doublings multiply the rows by 1024, and the size check below makes sure of more than
    // 10000. With a small table a load could end before any commit falls inside it.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(db.Execute("INSERT INTO TblSamples SELECT * FROM TblSamples").ok());
  }
  const testkit::ProgramOutcome mode = testkit::RunPython(
      "import sqlite3, sys\n"
      "print(sqlite3.connect(sys.argv[1]).execute('PRAGMA journal_mode=WAL').fetchone()[0])\n",
      {wal});
  ASSERT_EQ(mode.status, 0);
  ASSERT_EQ(mode.output, "wal\n");
  std::shared_ptr<const velmora::Snapshot> one;
  std::string error;
  ASSERT_EQ(velmora::LoadSnapshot(wal, &one, &error, 1), S_OK) << error;
  ASSERT_GT(one->samples.size(), 10000u);

  std::atomic<bool> stop{false};
  std::atomic<int> commits{0};
  // The writer has a connection of its own and sets both tables to the same k inside one
  // transaction. Any state a reader can see therefore has sample counts and event rates that
  // agree. A failed round is rolled back and the next one uses a new k, so numbers may be skipped
  // but are not reused.
  std::thread writer([&] {
    jet::Database db;
    if (!db.Open(wal).ok()) return;
    for (int k = 1; !stop; ++k) {
      const std::string n = std::to_string(k);
      if (!db.Begin().ok()) continue;
      if (db.Execute("UPDATE TblSamples SET FldTotalSamples = " + n).ok() &&
          db.Execute("UPDATE TblEvents SET FldSampleRate = " + n).ok() && db.Commit().ok())
        ++commits;
      else if (db.InTransaction())
        db.Rollback();
    }
  });
  while (commits == 0) std::this_thread::yield();
  // The wait above is needed: before the first commit the file holds the fixture's own counts and
  // rates, which need not agree. From then on each state carries a single number.
  for (int load = 0; load < 25; ++load) {
    std::shared_ptr<const velmora::Snapshot> split;
    ASSERT_EQ(velmora::LoadSnapshot(wal, &split, &error, 4), S_OK) << error;
    ASSERT_EQ(split->samples.size(), one->samples.size());
    ASSERT_FALSE(split->events.empty());
    const double state = split->events.front().sample_rate;
    std::set<double> counts;
    for (const auto& r : split->samples) counts.insert(r.count);
    // The events tell which state was read. If k was 4 there and some samples came from the next
    // commit, the set would be {4, 5} and differ from {4}.
    ASSERT_EQ(counts, std::set<double>{state}) << "load " << load;
  }
  // Must come before the join, since the writer loops until it sees this flag.
  stop = true;
  writer.join();
  // A second commit shows that the file went on changing after the wait. With only one, the loads
  // might all have read a file at rest.
  EXPECT_GT(commits.load(), 1);
}

TEST_F(DataSources, SymbolIdStatementsChangeOnlyTheirModule) {
  const std::string db_path = Copy("symbols");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(db_path).ok());
    jet::Statement st;
    // Module 3 lives in a folder with a quote; module 2 is named like a column.
    ASSERT_TRUE(db.Prepare("UPDATE TblModuleNames SET FldPath = ?1 WHERE FldModuleNameIndex = 3", &st).ok());
    // Binding passes the quote as data, so the path needs no escaping here. The statements below
    // have to write it doubled.
    ASSERT_TRUE(st.BindText(1, std::u16string(u"/odd\"dir/")).ok());
    ASSERT_TRUE(st.Run().ok());
    st.Finalize();
    ASSERT_TRUE(db.Execute("UPDATE TblModuleNames SET FldName = 'FldName' WHERE FldModuleNameIndex = 2").ok());
  }
  auto r = Over({db_path});
  CComPtr<IPrDataSource1> s = Source(r.p);
  // Inside a quoted text a doubled quote stands for one, so this looks for the path /odd"dir/. It
  // counts the module only once it has a real symbol id: 0 before the updates and 1 after.
  const std::u16string check =
      u"SELECT Count(FldModuleNameIndex) AS N FROM TblModuleNames WHERE FldPath = \"/odd\"\"dir/\" AND FldName = "
      u"\"stripped\" AND FldModuleSymbolID <> \"Not available\" AND FldModuleSymbolID <> \"\"";
  EXPECT_EQ(Sql(s.p, check).rows, (Rows{{"0"}}));
  BSTR update = oleaut::AllocBstr(
      u"UPDATE TblModuleNames SET FldModuleSymbolID = \"42\" WHERE FldName = \"stripped\" AND FldPath = "
      u"\"/odd\"\"dir/\"");
  // An update has no rows to give, so a null rowset pointer must be accepted.
  ASSERT_EQ(s->ExecuteSql(update, nullptr), S_OK);
  SysFreeString(update);
  // In SQLite a double-quoted word that matches a column name is read as that column. Passed on
  // unchanged, the condition would compare FldName with itself and hold for each named module, so
  // all of them would get "7".
  BSTR column = oleaut::AllocBstr(u"UPDATE TblModuleNames SET FldModuleSymbolID = \"7\" WHERE FldName = \"FldName\"");
  ASSERT_EQ(s->ExecuteSql(column, nullptr), S_OK);
  SysFreeString(column);
  EXPECT_EQ(Sql(s.p, check).rows, (Rows{{"1"}}));
  // Module 1 keeps its empty id, which shows that neither update reached beyond its own row. The
  // column is spelled FldModuleSymbolId here and FldModuleSymbolID in the updates, so names must
  // match without case.
  EXPECT_EQ(
      Sql(s.p, u"SELECT FldModuleNameIndex, FldModuleSymbolId FROM TblModuleNames ORDER BY FldModuleNameIndex").rows,
      (Rows{{"1", ""}, {"2", "7"}, {"3", "42"}}));
  // The hotspot rows read the new symbol ids.
  auto again = Over({db_path}, kKindRvaHotspots);
  const Rows ids = Execute(again.p, {"ModuleName", "ModuleID"});
  EXPECT_NE(std::find(ids.begin(), ids.end(), std::vector<std::string>{"stripped", "42"}), ids.end());
}

TEST_F(DataSources, RenameChangesOnlyTheRequestsOwnResults) {
  // Two copies of the same database, of which only the first is renamed in. The second is the
  // control.
  const std::string mine = Copy("rename-mine"), other = Copy("rename-other");
  auto r = Over({mine});
  BSTR process = oleaut::AllocBstr(u"APP"), thread = oleaut::AllocBstr(u"Thread 12"), user = oleaut::AllocBstr(u""),
       name = oleaut::AllocBstr(u"worker \"one\"; DROP TABLE TblThreads");
  EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, BSTR, BSTR, BSTR, BSTR)>(r.p, 56)(r.p, process, thread, user, name)),
            S_OK);
  // No thread of that name any more.
  EXPECT_EQ(r->RenameThread(process, thread, user, name), E_FAIL);
  SysFreeString(process);
  SysFreeString(thread);
  SysFreeString(user);
  SysFreeString(name);
  // A new request reads the new name, so the rename reached the file. The quotes and the statement
  // inside the name come back as plain text, and the row keeps its third place.
  EXPECT_EQ(Execute(Over({mine}).p, {"ThreadName"}),
            (Rows{{"Thread 11"}, {"Thread 21"}, {"worker \"one\"; DROP TABLE TblThreads"}}));
  EXPECT_EQ(Execute(Over({other}).p, {"ThreadName"}), (Rows{{"Thread 11"}, {"Thread 21"}, {"Thread 12"}}));
}

// Host filter and sorter doubles.
struct FilterItem {
  std::u16string column, op;
  // Copying a FilterItem copies this VARIANT bit by bit, with any string pointer in it. Just one
  // holder may clear it, and that is the Filters object that ends up with the items.
  VARIANT value;
  bool negated;
};

// Hands out its items by index, as the request reads them. It owns their values and clears them
// when it is destroyed.
class Filters : public com::ObjectRoot, public host::NoDispatch<IPrFilters> {
 public:
  using Interfaces = com::InterfaceTable<Filters, IPrFilters, com::Via<IDispatch, IPrFilters>>;
  std::vector<FilterItem> items;
  ~Filters() {
    for (auto& i : items) VariantClear(&i.value);
  }
  HRESULT Count(LONG* n) override {
    *n = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT Item(LONG i, BSTR* column, BSTR* op, VARIANT* value, VARIANT_BOOL* negated) override {
    // The index is not checked; callers must stay below Count, as the loop in ApplyFilters does.
    const FilterItem& f = items[static_cast<size_t>(i)];
    *column = oleaut::AllocBstr(f.column);
    *op = oleaut::AllocBstr(f.op);
    VariantInit(value);
    // Duplicates a string value, because the caller clears what it receives while this object
    // still keeps its own.
    VariantCopy(value, &f.value);
    *negated = f.negated ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

class Sorter : public com::ObjectRoot, public host::NoDispatch<IPrSorter> {
 public:
  using Interfaces = com::InterfaceTable<Sorter, IPrSorter, com::Via<IDispatch, IPrSorter>>;
  std::vector<std::pair<std::u16string, bool>> keys;
  // The double is its own sort object. The reference added here belongs to the caller, whose smart
  // pointer releases it.
  HRESULT GetSortObject(IUnknown** sort) override {
    *sort = static_cast<IPrSorter*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT KeyCount(LONG* n) override {
    *n = static_cast<LONG>(keys.size());
    return S_OK;
  }
  // True in a pair means descending. As in Filters, the index must be below the count.
  HRESULT Key(LONG i, BSTR* column, VARIANT_BOOL* descending) override {
    *column = oleaut::AllocBstr(keys[static_cast<size_t>(i)].first);
    *descending = keys[static_cast<size_t>(i)].second ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

VARIANT Number(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}
// Allocates a string that someone has to free. In these tests the value goes into a FilterItem,
// and the Filters destructor clears it.
VARIANT Word(std::u16string_view t) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = oleaut::AllocBstr(t);
  return v;
}

// Runs a table of cases, each on a request of its own, so that filters and keys do not carry over
// from one case to the next.
TEST_F(DataSources, FiltersAndSorts) {
  struct Case {
    const char* what;
    std::vector<FilterItem> items;
    std::vector<std::pair<std::u16string, bool>> keys;
    Rows expect;  // ThreadName
    // Cases that expect an error leave expect empty, because Execute returns no rows when no
    // result object comes back.
    HRESULT answer = S_OK;
  };
  std::vector<Case> cases;
  cases.push_back({"greater than", {{u"Clockticks", u">", Number(6), false}}, {}, {{"Thread 11"}, {"Thread 21"}}});
  // Thread 12 is absent from the case above and present here, so its count is exactly 6. Together
  // the two cases tell > from >=.
  cases.push_back({"items AND",
                   {{u"Clockticks", u">=", Number(6), false}, {u"ProcessName", u"=", Word(u"APP"), false}},
                   {},
                   {{"Thread 11"}, {"Thread 12"}}});
  // Thread 11 and Thread 12 contain the text once case is ignored; negation leaves the one that
  // does not.
  cases.push_back(
      {"contains without case, negated", {{u"ThreadName", u"contains", Word(u"THREAD 1"), true}}, {}, {{"Thread 21"}}});
  // ThreadID is a number column, so the text "12" has to be converted before it is compared.
  cases.push_back(
      {"a number given as text", {{u"ThreadID", u"<>", Word(u"12"), false}}, {}, {{"Thread 11"}, {"Thread 21"}}});
  // The first key, descending, puts Thread 21 ahead. The other two tie on the process name, and
  // the second key then orders them 11, 12.
  cases.push_back({"sort keys in order",
                   {},
                   {{u"ProcessName", true}, {u"ThreadID", false}},
                   {{"Thread 21"}, {"Thread 11"}, {"Thread 12"}}});
  // Thread 12 comes before Thread 11 although the default order has it later, so the sort really
  // acted on the filtered rows.
  cases.push_back({"a filter and a sort",
                   {{u"ProcessName", u"=", Word(u"app"), false}},
                   {{u"Clockticks", false}},
                   {{"Thread 12"}, {"Thread 11"}}});
  // In these error cases adding the filters or the sort still succeeds. The bad name, operator or
  // type is reported by Execute, once there is a table to check it against.
  cases.push_back({"unknown column", {{u"Nothing", u"=", Number(1), false}}, {}, {}, E_INVALIDARG});
  cases.push_back({"unknown operator", {{u"ThreadID", u"like", Number(1), false}}, {}, {}, E_INVALIDARG});
  cases.push_back({"contains on a number", {{u"ThreadID", u"contains", Number(1), false}}, {}, {}, E_INVALIDARG});
  cases.push_back({"sort by no column", {}, {{u"Nothing", false}}, {}, E_INVALIDARG});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Over({fixture_->database});
    com::Object<Filters>* f = nullptr;
    com::Object<Sorter>* s = nullptr;
    ASSERT_EQ(com::Object<Filters>::CreateInstance(&f), S_OK);
    ASSERT_EQ(com::Object<Sorter>::CreateInstance(&s), S_OK);
    CComPtr<IPrFilters> filters(f);
    CComPtr<IPrSorter> sorter(s);
    // Moved rather than copied, so that just one object holds the values to clear. The keys hold
    // no VARIANT and can simply be copied.
    f->items = std::move(c.items);
    s->keys = c.keys;
    // Added even when the case has no items, so an empty collection must let all rows through. An
    // empty sorter must likewise keep the default order.
    ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown*)>(r.p, 36)(r.p, filters.p)), S_OK);
    CComPtr<IUnknown> sort;
    ASSERT_EQ(sorter->GetSortObject(&sort.p), S_OK);
    ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown*)>(r.p, 34)(r.p, sort.p)), S_OK);
    EXPECT_EQ(Execute(r.p, {"ThreadName"}, c.answer), c.expect);
  }
  // Objects that are neither are refused.
  auto r = Over({fixture_->database});
  EXPECT_EQ(r->AddSort(static_cast<IPrVelmoraRequest2*>(r.p)), E_NOINTERFACE);
  EXPECT_EQ(r->AddFilters(static_cast<IPrVelmoraRequest2*>(r.p)), E_NOINTERFACE);
}

}  // namespace
}  // namespace velmora_test

namespace velmora_test {
namespace {

TEST_F(DataSources, ReassociationStoresTheChosenBinary) {
  const std::string db_path = Copy("reassociate");
  auto r = Over({db_path}, kKindFunctions);
  std::vector<std::string> asked;
  std::string answer = fixture_->app;  // the stripped module's code is the app's
  // Stands in for the file dialog: it notes the name asked for and answers with the current text
  // of answer, an empty one meaning cancel. It captures locals by reference, so it has to be
  // removed before this test returns.
  classlib::SetFileDialogScript([&](const classlib::FileDialogRequest& q) {
    asked.push_back(q.fileName);
    return classlib::FileDialogAnswer{answer.empty() ? IDCANCEL : IDOK, answer};
  });
  const std::string bin = dir_->path() + "/bin/";
  // Three parallel arrays with one entry per module. The mode is a number given as text, padded
  // with spaces on the left.
  VARIANT names = TextArray({u"stripped"}), paths = TextArray({U16(bin)}), modes = TextArray({u"         1"});
  EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, VARIANT, VARIANT, VARIANT)>(r.p, 54)(r.p, names, paths, modes)),
            S_OK);
  // One module was named, so the dialog must have come up exactly once, and for that module.
  EXPECT_EQ(asked, std::vector<std::string>{"stripped"});
  EXPECT_EQ(Sql(Source(r.p).p, u"SELECT FldBinaryPath FROM TblModuleNames WHERE FldName = \"stripped\"").rows,
            (Rows{{fixture_->app}}));
  // The module's rows now come from the chosen binary's symbols.
  const Rows rows = Execute(r.p, {"DisplayName", "ModuleName"});
  EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"_start", "stripped"}), rows.end());
  // A cancelled dialog stores nothing; no rows read, nothing asked.
  answer.clear();
  // The script reads answer by reference, so clearing it above turns the next dialog into a
  // cancelled one.
  VARIANT other = TextArray({u"libmissing.so"}), folders = TextArray({u"/nowhere/lib/"});
  EXPECT_EQ(r->ReassociateModules(other, folders, modes), S_FALSE);
  VARIANT empty;
  VariantInit(&empty);
  // Forgets the earlier requests, so the check below shows that empty arguments bring up no dialog
  // at all.
  asked.clear();
  EXPECT_EQ(r->ReassociateModules(empty, empty, empty), S_FALSE);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Sql(Source(r.p).p, u"SELECT FldBinaryPath FROM TblModuleNames WHERE FldModuleNameIndex = 2").rows,
            (Rows{{""}}));
  classlib::SetFileDialogScript(nullptr);
  // The VARIANT named empty is left out because it was only initialised and holds nothing to free.
  for (VARIANT* v : {&names, &paths, &modes, &other, &folders}) VariantClear(v);
}

}  // namespace
}  // namespace velmora_test
