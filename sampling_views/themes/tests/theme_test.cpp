// The theme base against recording requests: the request pass and its
// boxes, the two rowset groups, the column lists, and the computed columns
// of event columns whose events come from a real sampling database through
// the sampling queries.
#include "maltrove/themes/theme.h"

#include <gtest/gtest.h>

#include "../../tests/engine_doubles.h"
#include "com/runtime.h"
#include "fixtures.h"
#include "presentation_double.h"
#include "host/standin.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/datasource.h"
#include "brevik/presentation.h"
#include "classlib/wnd.h"
#include "maltrove/module.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "com/factory.h"
#include "maltrove/presentations/column_info.h"
#include "classlib/services.h"
#include "os/clipboard.h"
#include "oleaut/safearray.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace theme_test {
namespace {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::MemoryCell;

// A request whose execute answers a chosen HRESULT and rowset, recording
// what the theme asks of it.
class ExecRequest : public testing_engine::Request {
 public:
  // With the defaults a request succeeds but delivers no rowset, a case the theme must accept:
  // QueryRowset then answers true and the theme's rowset stays empty.
  HRESULT answer = S_OK;
  CComPtr<IRowset> rows;
  // While this is empty, GetColumnDataSource fails and the theme gets no computed columns. The
  // tests of computed columns set it to a source on a real sampling database.
  CComPtr<IPrDataSource1> columnSource;
  int executes = 0, progress = 0;
  bool meter_given = false;
  // The rows go out whatever the answer is, so a failing pass still delivers a rowset and a test
  // can see that the theme does not keep it. CopyTo gives the caller its own reference to the same
  // object, which is why tests can compare the theme's rowset with rows by address.
  HRESULT Execute(IUnknown** result) override {
    ++executes;
    *result = nullptr;
    if (rows) rows.CopyTo(reinterpret_cast<IRowset**>(result));
    return answer;
  }
  HRESULT SetProgress(LONG, LONG, LONG, BSTR, LONG, IPrProgressMeter* meter) override {
    ++progress;
    meter_given = meter != nullptr;
    return S_OK;
  }
  std::vector<std::string> calls;  // data objects, filters and sorts handed over, in order
  // Holding a reference here keeps the objects alive after the theme lets go of them, so a test
  // can still read the formats they carry.
  std::vector<CComPtr<IUnknown>> added;
  HRESULT AddDataObject(IUnknown* object) override {
    calls.push_back("add");
    added.emplace_back(object);
    return S_OK;
  }
  HRESULT RemoveDataObject(IUnknown*) override {
    calls.push_back("remove");
    return S_OK;
  }
  HRESULT AddFilters(IUnknown* filters) override {
    calls.push_back(filters ? "filters" : "no filters");
    return S_OK;
  }
  // The entry depends on whether the object answers IPrSorter, not on the type it was passed as.
  // This tells a sorter from a bare sort object in the recorded calls.
  HRESULT AddSort(IUnknown* sort) override {
    CComQIPtr<IPrSorter> sorter(sort);
    calls.push_back(sorter ? "sorter" : "sort object");
    return S_OK;
  }
  HRESULT GetColumnDataSource(IUnknown*, IPrDataSource1** source) override {
    *source = nullptr;
    return columnSource ? columnSource.CopyTo(source) : E_FAIL;
  }
};

CComPtr<ExecRequest> MakeRequest() {
  com::Object<ExecRequest>* r = nullptr;
  com::Object<ExecRequest>::CreateInstance(&r);
  return CComPtr<ExecRequest>(r);
}

// A theme whose two requests exist before it asks for them, so a test can set their answers and
// rows first. The getters store them in the base's own members on first use, as a real theme does
// with the requests it creates. The same two objects serve the theme for its whole life, so their
// counters and call lists add up over repeated passes until a test clears them.
class TestTheme : public PrSamTheme {
 public:
  CComPtr<ExecRequest> general = MakeRequest(), processor = MakeRequest();
  bool give_requests = true;
  int params = 0;
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override {
    if (!give_requests) return {};
    if (!m_pGeneralRequest) m_pGeneralRequest = general.p;
    return m_pGeneralRequest;
  }
  CComPtr<IPrVelmoraRequest2> GetProcessorVelmoraRequest() override {
    if (!give_requests) return {};
    if (!m_pProcessorRequest) m_pProcessorRequest = processor.p;
    return m_pProcessorRequest;
  }
  // Counts the calls and sends nothing, so a pass through QueryRowset leaves no parameters in the
  // request. The parameter tests call the setters of the base directly instead.
  void SetParams() override { ++params; }
  void UseDataSource(PrSamDataSource* source) { m_pDataSource = source; }
  void SetName(const char* name) { m_strThemeName = name; }
};

// Builds the column metadata that goes with a rowset, from pairs of a name and a flags value. The
// activities run parallel to the columns: {-1, 7, 9} leaves column 0 without an activity result
// and gives 7 to column 1 and 9 to column 2. A shorter list leaves the remaining columns without
// one.
CComPtr<IPrRowsetColumns> Metadata(const std::vector<std::pair<const char16_t*, ULONG>>& columns,
                                   const std::vector<LONG>& activities = {}) {
  CComPtr<IPrRowsetColumns> c;
  EXPECT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&c.p)),
            S_OK);
  // A failed EXPECT does not leave the function, so the loop checks the pointer itself and an
  // empty one is returned if the class could not be created.
  for (ULONG i = 0; c && i < columns.size(); ++i) {
    CComBSTR name(columns[i].first);
    // Text columns are declared VT_R8 here too. The actual cell types come from the rowset's own
    // column descriptions.
    c->AddNewColumn(name, VT_R8, i, columns[i].second);
    if (i < activities.size() && activities[i] >= 0) {
      CComPtr<IUnknown> item;
      c->Item(i, &item.p);
      CComQIPtr<IPrRowsetColumn> column(item.p);
      CComPtr<IPrActivityResult> result = testing_engine::MakeActivityResult("run", activities[i]);
      column->SetActivityResult(result);
    }
  }
  return c;
}

// Process name, then two event columns of counts.
CComPtr<IRowset> EventRows(IPrRowsetColumns* metadata) {
  std::vector<ColumnDesc> columns = {
      {u"ProcessName", DBTYPE_WSTR, 40}, {u"Clockticks", DBTYPE_R8}, {u"Instructions Retired", DBTYPE_R8}};
  // The columns add up to 30 and 20, the totals behind the expected percentages: 20 of 30 is 66.67
  // percent, 15 of 20 is 75. The zeros give cells whose count and share must come out as 0.
  std::vector<std::vector<MemoryCell>> rows = {
      {std::u16string(u"a"), 10.0, 0.0}, {std::u16string(u"b"), 20.0, 5.0}, {std::u16string(u"c"), 0.0, 15.0}};
  CComPtr<IRowset> r;
  // Assigning to the raw pointer takes over the reference that the creation returns, without
  // adding another. The metadata answers on the rowset under IID_IPrRowsetColumns, and its column
  // names and number may differ from those of the rowset, which several tests make use of.
  r.p = pelorin::oledb::CreateMemoryRowset(columns, rows, &IID_IPrRowsetColumns, metadata);
  return r;
}

class Themes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Metadata creates its object through COM, so the class has to be registered before a test
    // builds any rows.
    ASSERT_EQ(testkit::RegisterServerLibrary("liboutside_rowset_columns.so"), "");
    // Taking the records empties them, so boxes left by an earlier test are not counted in this
    // one.
    window::TakeMessageBoxRecords();
    ASSERT_EQ(host::CreateDataObject(&data_object_.p), S_OK);
  }
  // The data object is what allows a pass at all: without it QueryRowset answers false before it
  // asks for a request.
  void Attach(TestTheme& theme) { theme.Create(data_object_); }
  CComPtr<IPrDataObject> data_object_;
};

TEST_F(Themes, RequestPassAnswersAndBoxes) {
  struct Case {
    HRESULT hr;
    bool ok, rowset;
    const char* box;  // the start of the box text, or null for none
  } cases[] = {
      {S_OK, true, true, nullptr},
      {static_cast<HRESULT>(0x80320007), true, true, nullptr},  // a result with warnings
      {static_cast<HRESULT>(0x80320008), false, false, "The Pelorin(TM) Performance Analyzer cannot proceed"},
      {static_cast<HRESULT>(0x80320010), false, false, "Failed to create SDB."},
      {E_FAIL, false, false, "An error occurred during drill-down."},
  };
  // Each case gets a new theme, so a rowset or count from the case before cannot hide a wrong
  // result. Note that 0x80320007 has the failure bit set and still counts as success here: the
  // pass has to look at the value itself, as a plain FAILED test would reject it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    TestTheme theme;
    Attach(theme);
    theme.general->answer = c.hr;
    theme.general->rows = EventRows(Metadata({{u"ProcessName", 0}, {u"Clockticks", 0}, {u"I", 0}}));
    EXPECT_EQ(theme.QueryRowset(), c.ok);
    EXPECT_EQ(theme.general->executes, 1);
    EXPECT_EQ(theme.params, 1);
    EXPECT_EQ(static_cast<bool>(theme.GetThemeRowset()), c.rowset);
    const auto boxes = window::TakeMessageBoxRecords();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text.rfind(c.box, 0), 0u) << boxes[0].text;
      // The mask leaves the icon part of the box type, so the check does not depend on the
      // buttons.
      EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONSTOP);
      EXPECT_EQ(boxes[0].caption, "Pelorin(TM) Performance Analyzer - Sampling");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(Themes, NoDataObjectOrNoRequest) {
  TestTheme bare;
  EXPECT_FALSE(bare.QueryRowset());
  EXPECT_EQ(bare.general->executes, 0);
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty()) << "no data object: nothing asked, nothing shown";

  TestTheme without;
  Attach(without);
  without.give_requests = false;
  EXPECT_FALSE(without.QueryRowset());
  // The request is obtained before the parameters are set, so a theme without a request never
  // reaches SetParams. Unlike the missing data object, this case does show the general error box.
  EXPECT_EQ(without.params, 0);
  const auto boxes = window::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("An error occurred during drill-down.", 0), 0u);
}

// The display flag selects the request, the rowset and the virtual rowset together, and they must
// change as one. If one of them stayed behind, computed cells of one group would be shown beside
// rows of the other.
TEST_F(Themes, ProcessorToggleSwitchesEveryGroupAndRequeries) {
  TestTheme theme;
  Attach(theme);
  theme.general->rows = EventRows(Metadata({{u"ProcessName", 0}}));
  theme.processor->rows = EventRows(Metadata({{u"ProcessName", 0}}));
  ASSERT_TRUE(theme.QueryRowset());
  EXPECT_NE(theme.GetThemeVRS(), theme.GetProcessorVRS()) << "the general virtual rowset";
  theme.OnToggleCPUInfoState();
  EXPECT_TRUE(theme.IsDisplayProcessorInfo());
  EXPECT_EQ(theme.processor->executes, 1);
  EXPECT_EQ(theme.GetThemeVRS(), theme.GetProcessorVRS());
  EXPECT_EQ(theme.GetThemeRowset().p, theme.processor->rows.p);
  theme.OnToggleCPUInfoState();
  EXPECT_FALSE(theme.IsDisplayProcessorInfo());
  EXPECT_EQ(theme.general->executes, 2) << "each toggle asks again";
  EXPECT_EQ(theme.GetThemeRowset().p, theme.general->rows.p);
  EXPECT_NE(theme.GetThemeVRS(), theme.GetProcessorVRS());
}

TEST_F(Themes, ColumnListsCoverEveryColumnHiddenOnesIncluded) {
  TestTheme theme;
  Attach(theme);
  // A hidden id column first: the later columns keep their own entries.
  theme.general->rows = EventRows(
      Metadata({{u"*PelorinID0*", 0x80}, {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}}, {-1, 7, 9}));
  ASSERT_TRUE(theme.QueryRowset());
  struct Case {
    int index;
    long activity;
    short format;
  } cases[] = {{-1, -1, 255}, {0, -1, 0}, {1, 7, 0}, {2, 9, 0}, {3, -1, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(theme.GetActivityID(c.index), c.activity) << c.index;
    EXPECT_EQ(theme.GetDataFormatAt(c.index), c.format) << c.index;
  }
  // Positions count from 1, unlike the indexes above: Clockticks is at index 1 and position 2. A
  // name that is not found, or a theme without rows, gives -1.
  EXPECT_EQ(theme.FindColNamePosition("Clockticks"), 2);
  EXPECT_EQ(theme.FindColNamePosition("clockticks"), -1) << "names compare exactly";
  TestTheme none;
  EXPECT_EQ(none.FindColNamePosition("Clockticks"), -1);
}

TEST_F(Themes, CaptionsFollowTheResultTitleOrFirstFile) {
  TestTheme theme;
  theme.SetName("Processes");
  EXPECT_EQ(theme.GetCaption().str(), "Sampling Processes");
  PrSamDataSource source;
  theme.UseDataSource(&source);
  EXPECT_EQ(theme.GetCaption().str(), "Sampling Processes");
}

// A rowset whose moves fail after `good` fetches.
class FailingRows : public pelorin::oledb::MemoryRowsetImpl {
 public:
  int good = 2, calls = 0;
  HRESULT GetNextRows(HCHAPTER chapter, DBROWOFFSET offset, DBROWCOUNT count, DBCOUNTITEM* obtained,
                      HROW** rows) override {
    // The counter goes up before the comparison, so with good at 2 the first two calls deliver
    // rows and the third and later ones fail. A failing call leaves the caller's count and row
    // handles untouched.
    if (++calls > good) return E_FAIL;
    return MemoryRowsetImpl::GetNextRows(chapter, offset, count, obtained, rows);
  }
};

class ComputedColumns : public Themes {
 protected:
  void SetUp() override {
    Themes::SetUp();
    ASSERT_EQ(queries_test::WriteSamplingDatabase(file_), "");
    theme_.UseDataSource(&source_);
    Attach(theme_);
    // The events behind the column names are looked up in this database, which is where the sample
    // rates for the computed counts come from.
    theme_.general->columnSource = queries_test::MakeSource(file_, 5);
  }
  // The value starts at -1, which no count or share in these tests has, so a cell that was not
  // written cannot pass for a real 0.
  double Cell(int row, LONG id) {
    Rowset* vrs = theme_.GetThemeVRS();
    double v = -1;
    EXPECT_TRUE(vrs->GetCellAsDouble(row, vrs->FindColumnByID(id), v)) << row << " " << id;
    return v;
  }
  // The order of the members matters. The file path is built from the directory, so the directory
  // comes first. Destruction runs in reverse: the theme goes before the data source it points to,
  // and the directory is removed last.
  testkit::ScratchDir dir_{"computed"};
  std::string file_ = dir_.path() + "/run.sdb";
  PrSamDataSource source_;
  TestTheme theme_;
};

TEST_F(ComputedColumns, CountsAndPercentagesPerEventColumn) {
  theme_.general->rows =
      EventRows(Metadata({{u"ProcessName", 0}, {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}}, {-1, 3, 3}));
  ASSERT_TRUE(theme_.QueryRowset());
  Rowset* vrs = theme_.GetThemeVRS();
  ASSERT_EQ(vrs->GetColumnCount(), 4) << "a count and a percentage column per event column, count first";
  EXPECT_EQ(vrs->GetColumnAt(0).m_strTitle.str(), "Clockticks events");
  // The ids derive from the column's position in the rowset, counted from 1: 1001 + 2 x position
  // for the count and 1000 + 2 x position for the percentage. Clockticks at position 2 gives 1005
  // and 1004, Instructions Retired at position 3 gives 1007 and 1006.
  EXPECT_EQ(vrs->GetColumnAt(0).m_nColumnID, 1005);
  EXPECT_EQ(vrs->GetColumnAt(1).m_strTitle.str(), "Clockticks %");
  EXPECT_EQ(vrs->GetColumnAt(1).m_nColumnID, 1004);
  EXPECT_EQ(vrs->GetColumnAt(2).m_nColumnID, 1007);
  EXPECT_EQ(vrs->GetColumnAt(3).m_nColumnID, 1006);
  EXPECT_EQ(vrs->GetColumnAt(0).m_nActivityID, 3);
  // Counts: cell x the event's rate (Clockticks 10000, Instructions Retired
  // 5000); percentages: the cell's share of its column.
  struct Case {
    int row;
    LONG id;
    double value;
  } cases[] = {{0, 1005, 100000}, {1, 1005, 200000}, {2, 1005, 0},           {0, 1007, 0},
               {1, 1007, 25000},  {2, 1007, 75000},  {1, 1004, 2000.0 / 30}, {2, 1006, 75.0}};
  // Row 1 shows both rules: its 20 Clockticks samples times 10000 make 200000 events, while its 5
  // samples of the other event times 5000 make 25000. Row 0 has 10 of 30 in the first column, yet
  // the share checked there is that of row 1, 2000 / 30.
  for (const Case& c : cases) EXPECT_NEAR(Cell(c.row, c.id), c.value, 1e-9) << c.row << " " << c.id;
}

TEST_F(ComputedColumns, AnEventWithoutARecordGetsNoColumns) {
  // The metadata calls the third column Unknown although the rowset still names it Instructions
  // Retired, an event that the database has. That no columns appear for it shows that the event is
  // looked up by the metadata's name.
  theme_.general->rows = EventRows(Metadata({{u"ProcessName", 0}, {u"Clockticks", 0x20}, {u"Unknown", 0x20}}));
  ASSERT_TRUE(theme_.QueryRowset());
  EXPECT_EQ(theme_.GetThemeVRS()->GetColumnCount(), 2);
  // The second pass runs on the same theme, so a count of 0 also shows that the computed columns
  // are built anew for each pass and the two from the first one are gone.
  theme_.general->columnSource.Release();
  ASSERT_TRUE(theme_.QueryRowset());
  EXPECT_EQ(theme_.GetThemeVRS()->GetColumnCount(), 0) << "no data source for any column";
}

TEST_F(ComputedColumns, AFailingMoveEndsThePass) {
  auto* rows = pelorin::oledb::RowsetObject<FailingRows>::Create();
  ASSERT_TRUE(rows);
  CComPtr<IRowset> keep;
  // Attach takes over the reference from the creation without adding one. The raw pointer stays
  // usable below because keep, and later the request, hold the object.
  keep.Attach(static_cast<IRowset*>(rows));
  rows->SetColumns({{u"ProcessName", DBTYPE_WSTR, 40}, {u"Clockticks", DBTYPE_R8}});
  for (double v : {1.0, 2.0, 3.0, 4.0}) rows->AddRow({std::u16string(u"p"), v});
  CComPtr<IPrRowsetColumns> metadata = Metadata({{u"ProcessName", 0}, {u"Clockticks", 0x20}});
  rows->SetCompanion(IID_IPrRowsetColumns, metadata);
  theme_.general->rows = keep;
  // The failing fetch does not fail the query. The rows read before it keep their computed cells:
  // 1 x 10000 and 2 x 10000.
  ASSERT_TRUE(theme_.QueryRowset());  // returns: the pass does not spin on the failure
  EXPECT_NEAR(Cell(0, 1005), 10000, 1e-9);
  EXPECT_NEAR(Cell(1, 1005), 20000, 1e-9);
}

// Each parameter the request received: "name = value", arrays as [a,b] and
// pair arrays as [a/b,c/d].
std::string Dump(const testing_engine::Request& request) {
  std::string out;
  for (const testing_engine::Received& r : request.received) {
    out += r.name + " = ";
    const VARIANT& v = r.value;
    // Anything other than an array of strings is printed as a question mark, so a parameter sent
    // with another type shows up as a difference in the text.
    if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray) {
      out += "?\n";
      continue;
    }
    const UINT dims = SafeArrayGetDim(v.parray);
    // An empty array has an upper bound of -1, so the loop does not run and the output is [].
    // Starting at -1 gives the same output if the bound cannot be read.
    LONG hi = -1;
    SafeArrayGetUBound(v.parray, 1, &hi);
    out += "[";
    for (LONG i = 0; i <= hi; ++i) {
      if (i) out += ",";
      // A second dimension is taken to hold exactly two entries, the two halves of a pair. For a
      // one-dimensional array the inner loop runs once and the second index is not used.
      for (LONG j = 0; j < (dims == 2 ? 2 : 1); ++j) {
        LONG index[2] = {i, j};
        BSTR b = nullptr;
        SafeArrayGetElement(v.parray, index, &b);
        if (j) out += "/";
        // SafeArrayGetElement returns a copy of the string, which belongs to the caller and has to
        // be freed here.
        out += CString(b).str();
        SysFreeString(b);
      }
    }
    out += "]\n";
  }
  return out;
}

// The meaning of the last texts depends on the list the item is put in. For a thread the fourth is
// sent as the user-defined text; for a module the fourth is its folder, with the closing
// backslash, and the fifth its section name.
PrSamItem Item(const char* name, const char* id, const char* fourth = "", const char* fifth = "",
               bool selected = true) {
  PrSamItem item(name, id);
  item.m_strFourth = fourth;
  item.m_strFifth = fifth;
  item.m_bSelected = selected;
  return item;
}

class Parameters : public Themes {
 protected:
  void SetUp() override {
    Themes::SetUp();
    Attach(theme_);
  }
  std::string Sent() { return Dump(*theme_.general); }
  TestTheme theme_;
  PrSamInfo info_;
};

TEST_F(Parameters, ProcessLevelOnlySelectedItemsInOrder) {
  // The unselected item in the middle must vanish from the index list and the name list alike,
  // otherwise the two would no longer match entry by entry.
  info_.m_Processes.m_Processes = {Item("a.exe", "1"), Item("b.exe", "2", "", "", false), Item("c.exe", "3")};
  EXPECT_TRUE(theme_.SetProcessParams2Velmora(&info_));
  EXPECT_EQ(Sent(),
            "Pelorin5 Process Indexes = [1,3]\n"
            "Pelorin5 Process Names = [a.exe,c.exe]\n"
            "Pr Process Indexes = [1,3]\n"
            "Pr Process Names = [a.exe,c.exe]\n");
  PrSamInfo empty;
  theme_.general->received.clear();
  EXPECT_FALSE(theme_.SetProcessParams2Velmora(&empty));
  EXPECT_FALSE(theme_.SetProcessParams2Velmora(nullptr));
  EXPECT_EQ(Sent(), "") << "nothing at the process level: the request covers the whole result";
}

TEST_F(Parameters, ThreadLevelWithAndWithoutThreadParameters) {
  // The process list and the thread list run in parallel: entry i of one belongs to entry i of the
  // other. That is why a.exe is listed twice, giving the pairs 1/10 and 1/11, and the process
  // parameters repeat it as well.
  info_.m_Threads.m_Processes = {Item("a.exe", "1"), Item("a.exe", "1")};
  info_.m_Threads.m_Threads = {Item("main", "10", "ui"), Item("work", "11", "")};
  EXPECT_TRUE(theme_.SetThreadParams2Velmora(&info_));
  EXPECT_EQ(Sent(),
            "Pelorin5 Process Thread Indexes = [1/10,1/11]\n"
            "Pelorin5 Process Thread Names = [a.exe/main,a.exe/work]\n"
            "Pr Process Indexes = [1,1]\n"
            "Pr Process Names = [a.exe,a.exe]\n"
            "Pr Thread Names = [main,work]\n"
            "Pr Thread User Defined = [ui,]\n");
  theme_.general->received.clear();
  theme_.SetSkippingThreadParameter(true);
  EXPECT_TRUE(theme_.SetThreadParams2Velmora(&info_));
  EXPECT_EQ(Sent(),
            "Pr Process Indexes = [1,1]\n"
            "Pr Process Names = [a.exe,a.exe]\n"
            "Pr Process Indexes = [1,1]\n"
            "Pr Process Names = [a.exe,a.exe]\n")
      << "threads ignored: the process parameters twice, no thread parameter";
}

TEST_F(Parameters, AThreadListShorterThanItsProcessListStopsThePairs) {
  info_.m_Threads.m_Processes = {Item("a.exe", "1"), Item("b.exe", "2")};
  info_.m_Threads.m_Threads = {Item("main", "10")};
  theme_.SetThreadParams2Velmora(&info_);
  // The second process has no thread beside it, so the pairs end after 1/10 instead of reading
  // past the shorter list. Only the first parameter is compared here.
  EXPECT_EQ(Sent().substr(0, Sent().find('\n')), "Pelorin5 Process Thread Indexes = [1/10]");
}

TEST_F(Parameters, ModuleRowKindsFilterTheLevelOnceAndForAll) {
  PrSamModuleObjects& m = info_.m_Modules;
  m.m_Processes = {Item("a.exe", "1"), Item("a.exe", "1"), Item("b.exe", "2")};
  m.m_Threads = {Item("main", "10")};
  m.m_Modules = {Item("k.dll", "7", "C:\\w\\", ".text"), Item("u.dll", "8", "C:\\w\\", ".data"),
                 Item("z.dll", "9", "D:\\", ".text")};
  // The kinds decide per row what is sent. The row of kind 1 contributes no module, so z.dll is
  // missing below while k.dll and u.dll stay, and of the three process entries a single one
  // remains.
  m.m_RowLevels = {2, 0, 1};
  EXPECT_TRUE(theme_.SetModuleParams2Velmora(&info_));
  const std::string first = Sent();
  EXPECT_EQ(first,
            "Pr Process Indexes = [1]\n"
            "Pr Process Names = [a.exe]\n"
            "Pr Thread Names = [main]\n"
            "Pr Thread User Defined = []\n"
            "Pr Module Indexes = [7,8]\n"
            "Pr Module Names = [k.dll,u.dll]\n"
            "Pr Module IDs = [7,8]\n"
            "Pr Module Pathes = [C:\\w\\,C:\\w\\]\n"
            "Pr Section Names = [.text,.data]\n"
            "Pelorin5 Module Indexes = [7,8]\n"
            "Module Full Path = [C:\\w\\k.dll,C:\\w\\u.dll]\n"
            "Pelorin5 Process Thread Indexes = [1/10]\n"
            "Pelorin5 Process Thread Names = [a.exe/main]\n"
            "Pelorin5 Module Indexes = [7,8]\n"
            "Module Names = [k.dll,u.dll]\n");
  // The filter shortens the lists in place and then clears the kinds. If they stayed, the next
  // pass would apply them again to lists that no longer line up with them and would drop further
  // rows.
  EXPECT_TRUE(m.m_RowLevels.empty());
  theme_.general->received.clear();
  theme_.SetModuleParams2Velmora(&info_);
  EXPECT_EQ(Sent(), first) << "a second pass sends the same parameters";
}

TEST_F(Parameters, NothingSelectedAndNoParameterObjects) {
  info_.m_Modules.m_Modules = {Item("k.dll", "7")};
  info_.m_Modules.m_RowLevels = {1};
  // Every 16-bit list is empty, so none of them is set; the answer is the
  // last pair's, which carry empty arrays.
  EXPECT_TRUE(theme_.SetModuleParams2Velmora(&info_));
  EXPECT_EQ(Sent(),
            "Pelorin5 Module Indexes = []\n"
            "Module Full Path = []\n"
            "Pelorin5 Module Indexes = []\n"
            "Module Names = []\n");
  theme_.general->received.clear();
  theme_.general->created = 0;
  // From here on the request hands out no parameter objects, and created counts how often one was
  // asked for.
  theme_.general->giveParameters = false;
  info_.m_Processes.m_Processes = {Item("a.exe", "1")};
  EXPECT_FALSE(theme_.SetProcessParams2Velmora(&info_));
  EXPECT_EQ(theme_.general->created, 3) << "the other settings are still tried; the names only after the indexes";
  EXPECT_EQ(Sent(), "");
}

// A sorter of the host's data-view library whose sort object is `object`.
class Sorter : public com::ObjectRoot, public IPrSorter {
 public:
  using Interfaces = com::InterfaceTable<Sorter, IPrSorter, com::Via<IDispatch, IPrSorter>>;
  MALTROVE_TEST_DISPATCH
  CComPtr<IUnknown> object;
  // A sorter without a sort object still answers S_OK with a null pointer, so the caller has to
  // check the pointer and not just the result.
  HRESULT GetSortObject(IUnknown** sort) override {
    *sort = nullptr;
    return object ? object.CopyTo(sort) : S_OK;
  }
  HRESULT KeyCount(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT Key(LONG, BSTR*, VARIANT_BOOL*) override { return E_INVALIDARG; }
};

CComPtr<IPrSorter> MakeSorter(IUnknown* object) {
  com::Object<Sorter>* s = nullptr;
  com::Object<Sorter>::CreateInstance(&s);
  CComPtr<IPrSorter> out(static_cast<IPrSorter*>(s));
  s->object = object;
  return out;
}

// The fixture runs one successful pass first, because the compare tests need an existing rowset to
// keep. The calls are cleared afterwards, so a test sees what its own actions caused.
class CompareFilterSort : public Themes {
 protected:
  void SetUp() override {
    Themes::SetUp();
    Attach(theme_);
    theme_.general->rows = EventRows(Metadata({{u"ProcessName", 0}, {u"Clockticks", 0x20}}));
    ASSERT_TRUE(theme_.QueryRowset());
    theme_.general->calls.clear();
  }
  // The file texts the compared data object carries under a format.
  static std::string Texts(IUnknown* object, const char* format) {
    // Registering a format name again returns the same id, so the name is enough to find what the
    // theme stored. If the object lacks the format the variant stays empty and the answer is
    // "none"; "list" stands for an array of strings whose content is not looked at.
    CComQIPtr<IPrDataObject> data(object);
    CComVariant v;
    data->GetData(static_cast<WORD>(RegisterClipboardFormat(format)), &v);
    if (v.vt == VT_BSTR) return "text " + CString(v.bstrVal).str();
    if (v.vt == (VT_ARRAY | VT_BSTR)) return "list";
    return "none";
  }
  TestTheme theme_;
};

TEST_F(CompareFilterSort, CompareHandsTheFileByItsExtension) {
  struct Case {
    const char* file;
    const char* raw;
    const char* database;
  } cases[] = {{"D:\\r\\b.tb3", "list", "none"},
               {"D:\\r\\b.TB3", "list", "none"},
               {"D:\\r\\b.tb5", "none", "text D:\\r\\b.tb5"},
               {"D:\\r\\b.sdb", "none", "text D:\\r\\b.sdb"}};
  // The cases run on one theme, so the later ones also show that a theme already in compare mode
  // accepts another result. The extension is matched without regard to case, and a file goes out
  // under one of the two formats, not both.
  for (const Case& c : cases) {
    theme_.general->added.clear();
    CString file(c.file);
    EXPECT_TRUE(theme_.CompareWithAR(&file)) << c.file;
    ASSERT_EQ(theme_.general->added.size(), 1u);
    EXPECT_EQ(Texts(theme_.general->added[0], "Corvane Pelorin Sampling Raw Data"), c.raw) << c.file;
    EXPECT_EQ(Texts(theme_.general->added[0], "Corvane Pelorin Sampling DB Data"), c.database) << c.file;
    EXPECT_TRUE(theme_.IsCompareMode());
  }
  CString none;
  EXPECT_FALSE(theme_.CompareWithAR(&none));
  EXPECT_FALSE(theme_.CompareWithAR(nullptr));
  TestTheme without;
  without.give_requests = false;
  CString file("b.sdb");
  EXPECT_FALSE(without.CompareWithAR(&file)) << "no request: nothing is asked";
}

TEST_F(CompareFilterSort, TheCompareCommandAsksForTheFile) {
  // Cancel comes first: the dialog is shown all the same, but nothing may be added to the request.
  for (int answer : {IDCANCEL, IDOK}) {
    theme_.general->added.clear();
    classlib::SetFileDialogScript([answer](const classlib::FileDialogRequest&) {
      return classlib::FileDialogAnswer{answer, "D:\\r\\other.sdb"};
    });
    theme_.OnCompareActivityResult();
    const auto asked = classlib::TakeFileDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].flags, 0x801808u);
    EXPECT_EQ(asked[0].fileName, "*.sdb");
    EXPECT_EQ(asked[0].filter, "Sampling DataBase (*.sdb)|*.sdb|Sampling data (*.tb3)|*.tb3|All Files (*.*)|*.*||");
    EXPECT_EQ(theme_.general->added.size(), answer == IDOK ? 1u : 0u);
  }
  // The script is global and would otherwise answer the file dialogs of later tests.
  classlib::SetFileDialogScript(nullptr);
}

TEST_F(CompareFilterSort, AFailedCompareTakesItsResultBackAndKeepsTheRowset) {
  // Holding a reference keeps the old rowset alive, so its address cannot be reused by a new one
  // and the comparison below is reliable.
  CComPtr<IRowset> before = theme_.GetThemeRowset();
  // A result with warnings is good enough for a normal pass but not for a compare: 0x80320007 is
  // treated here like E_FAIL. In both cases the added data object is removed again, so the next
  // pass would not include it.
  for (HRESULT hr : {E_FAIL, static_cast<HRESULT>(0x80320007)}) {
    theme_.general->calls.clear();
    theme_.general->answer = hr;
    CString file("b.sdb");
    EXPECT_FALSE(theme_.CompareWithAR(&file));
    EXPECT_EQ(theme_.general->calls, (std::vector<std::string>{"add", "remove"}));
    EXPECT_FALSE(theme_.IsCompareMode());
    EXPECT_EQ(theme_.GetThemeRowset().p, before.p);
  }
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty()) << "a compare fails silently";
}

TEST_F(CompareFilterSort, FiltersAndSortsWithTheirFailures) {
  CComPtr<IPrSorter> sorter = MakeSorter(MakeSorter(nullptr));  // its sort object answers IPrSorter
  EXPECT_TRUE(theme_.SetISorter(0, sorter));
  EXPECT_TRUE(theme_.IsDataSortApplied());
  EXPECT_EQ(theme_.general->calls, (std::vector<std::string>{"sorter"}));
  IPrSorter* kept = nullptr;
  ASSERT_TRUE(theme_.GetISorter(0, &kept));
  EXPECT_EQ(kept, sorter.p);
  // GetISorter hands out a reference of its own, which the caller has to release.
  kept->Release();
  EXPECT_FALSE(theme_.SetISorter(0, nullptr));

  // An address that is never followed. It shows that GetIFilters leaves the output alone when no
  // filters are set, so a caller cannot rely on getting null and must check the answer.
  IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_FALSE(theme_.GetIFilters(0, &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1));

  theme_.general->answer = E_FAIL;
  // The sorter itself is accepted, so the answer is true although the query that follows fails.
  // The failure is visible in the warning box alone, while ApplyFilters reports it through its
  // return value.
  EXPECT_TRUE(theme_.SetISorter(0, sorter));
  auto boxes = window::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failure to apply requested filter");
  EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONEXCLAMATION);
  EXPECT_FALSE(theme_.ApplyFilters(false));
  EXPECT_EQ(window::TakeMessageBoxRecords().size(), 1u);
}

TEST_F(CompareFilterSort, ASortObjectWithoutTheSorterInterfaceReachesOnlyTheProcessorRequest) {
  CComPtr<IUnknown> plain(static_cast<IUnknown*>(static_cast<IPrDataObject*>(nullptr)));
  CComPtr<IPrDataObject> object;
  ASSERT_EQ(host::CreateDataObject(&object.p), S_OK);
  // The request is created on first use, so it is asked for here to give the sort object somewhere
  // to go.
  theme_.GetProcessorVelmoraRequest();
  // The answer reflects the general request: a data object has no IPrSorter and is not passed to
  // it, so the result is false even though the processor request did receive the object.
  EXPECT_FALSE(theme_.AddSortObject(object));
  EXPECT_TRUE(theme_.general->calls.empty());
  EXPECT_EQ(theme_.processor->calls, (std::vector<std::string>{"sort object"}));
  EXPECT_TRUE(theme_.AddSortObject(MakeSorter(nullptr)));
  EXPECT_EQ(theme_.general->calls, (std::vector<std::string>{"sorter"}));
}

TEST_F(CompareFilterSort, ColumnInformationOfTheVisibleColumns) {
  CComPtr<IUnknown> made;
  ASSERT_TRUE(theme_.GetAllColumnsInfo(0, &made.p));
  CComQIPtr<IPrColumnInfoCollection> collection(made.p);
  ASSERT_TRUE(collection);
  LONG count = 0;
  collection->get_Count(&count);
  // The metadata lists two columns while the rowset has three, so the collection follows the
  // metadata. Item counts from 0 but the position it reports counts from 1, hence item 1 at
  // position 2.
  ASSERT_EQ(count, 2);
  CComPtr<IPrColumnInfo> second;
  ASSERT_EQ(collection->Item(1, &second.p), S_OK);
  CComBSTR name;
  LONG type = 0, position = 0;
  second->get_Name(&name);
  second->get_DataType(&type);
  second->get_Position(&position);
  EXPECT_EQ(name.Utf8(), "Clockticks");
  EXPECT_EQ(type, DBTYPE_R8);
  EXPECT_EQ(position, 2);
  TestTheme empty;
  EXPECT_FALSE(empty.GetAllColumnsInfo(0, &made.p));
}

// Requests the engine's class makes while a test runs: every call, in order,
// across all of them ("<n>: call").
std::vector<std::string>& Log() {
  // The theme creates its requests through COM, out of the test's reach, so they write to one
  // shared list. This also keeps the order of calls across different requests.
  static std::vector<std::string> log;
  return log;
}
int& Made() {
  static int made = 0;
  return made;
}

// Each call is logged before it is passed on, so the entry is there even when the answer is a
// failure. The number in front is the order of creation, starting at 1 once the fixture has reset
// the counter.
class LoggedRequest : public ExecRequest {
 public:
  LoggedRequest() : id_(++Made()) { Log().push_back(std::to_string(id_) + ": made"); }
  HRESULT SetKind(LONG kind) override {
    Log().push_back(std::to_string(id_) + ": kind " + std::to_string(kind));
    return S_OK;
  }
  HRESULT AddDataObject(IUnknown* object) override {
    Log().push_back(std::to_string(id_) + ": data object");
    return ExecRequest::AddDataObject(object);
  }
  HRESULT SetProgress(LONG low, LONG high, LONG reserved, BSTR text, LONG step, IPrProgressMeter* meter) override {
    Log().push_back(std::to_string(id_) + ": meter " + CString(text).str());
    return ExecRequest::SetProgress(low, high, reserved, text, step, meter);
  }
  HRESULT Execute(IUnknown** result) override {
    Log().push_back(std::to_string(id_) + ": execute");
    return ExecRequest::Execute(result);
  }

 private:
  int id_;
};

// Registers the logging class under the id of the engine's request, so the real themes create it
// without knowing. One registration has to serve several requests in a test, which is why it is
// made for multiple use. The shell is global and provides the progress meters, recorded for the
// tests.
class ProcessTheme : public Themes {
 protected:
  void SetUp() override {
    Themes::SetUp();
    Log().clear();
    Made() = 0;
    IClassFactory* factory = com::ClassFactory<LoggedRequest>::Make();
    ASSERT_EQ(
        CoRegisterClassObject(CLSID_PrVelmoraRequest, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
        S_OK);
    // The registration holds its own reference to the factory, so the local one is given back.
    factory->Release();
    CComPtr<IPrShell> shell;
    ASSERT_EQ(host::CreateShell(record_, &shell.p), S_OK);
    ::SetShell(shell);
  }
  void TearDown() override {
    // Without this the class would stay registered after the test, and later requests in the
    // process could still be created from it.
    CoRevokeClassObject(cookie_);
    ::SetShell(nullptr);
  }
  DWORD cookie_ = 0;
  std::shared_ptr<host::ShellRecord> record_ = std::make_shared<host::ShellRecord>();
};

TEST_F(ProcessTheme, RequestsAreMadeOnceInTheirOrder) {
  PrSamProcessTheme theme;
  theme.Create(data_object_);
  EXPECT_EQ(theme.GetCaption().str(), "Sampling Processes");
  EXPECT_EQ(theme.GetFocusColName().str(), "Process");
  EXPECT_TRUE(theme.QueryRowset()) << "S_OK without a rowset";
  EXPECT_FALSE(theme.GetThemeRowset());
  theme.EnableDisplayProcessorInfo(true);
  // The second pass needs the other request, which is created at this point and not together with
  // the general one. The log shows this: nothing of request 2 appears before request 1 has been
  // executed.
  theme.QueryRowset();
  EXPECT_EQ(Log(), (std::vector<std::string>{"1: made", "1: kind 0", "1: data object",          // general, no meter
                                             "1: meter Retrieving Process data", "1: execute",  // the pass
                                             "2: made", "2: kind 9",                            // processor request
                                             "2: meter Retrieving Process data",
                                             "2: data object",  // hand-over under the meter
                                             "2: meter Retrieving Process data", "2: execute"}));
  ASSERT_EQ(record_->meters.size(), 3u);
  EXPECT_EQ(record_->meters[0].title, u"Creating Request");
  EXPECT_TRUE(record_->meters[2].ended);
  long id = 0;
  EXPECT_TRUE(theme.GetThemeF1HelpID(&id));
  EXPECT_EQ(id, 3500);
  EXPECT_TRUE(theme.CanViewCPUInfo());
}

TEST_F(ProcessTheme, ThreadAndModuleRequestsInTheirOrder) {
  {
    PrSamThreadTheme threads;
    threads.Create(data_object_);
    EXPECT_EQ(threads.GetCaption().str(), "Sampling Threads");
    threads.GetGeneralVelmoraRequest();
    threads.GetProcessorVelmoraRequest();
    // The repeated call leaves no trace in the log, which proves that the request is kept and
    // neither made nor given the data object twice.
    threads.GetGeneralVelmoraRequest();  // made once
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"1: made", "1: kind 1", "1: data object", "2: made", "2: kind 10",
                                             "2: data object"}))
      << "no meter for the thread theme";
  Log().clear();
  Made() = 0;
  {
    PrSamModuleTheme modules;
    modules.Create(data_object_);
    EXPECT_EQ(modules.GetCaption().str(), "Sampling Modules");
    // Even with the processor display on, the general request gets its own kind, 2, and the
    // processor request gets 11. The choice of kind must not depend on what is currently
    // displayed.
    modules.EnableDisplayProcessorInfo(true);  // the general request still asks itself for its kind
    modules.GetGeneralVelmoraRequest();
    modules.GetProcessorVelmoraRequest();
    long id = 0;
    modules.GetThemeF1HelpID(&id);
    EXPECT_EQ(id, 3502);
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"1: made", "1: meter Creating database", "1: data object", "1: kind 2",
                                             "2: made", "2: kind 11", "2: data object"}))
      << "the module theme's data object under its meter before its kind";
}

using FakePresentation = theme_doubles::Presentation;

TEST(SelectedRows, FromTheActivePresentation) {
  TestTheme theme;
  // Both outputs start with junk, so the checks show that a failing call sets them to 0 and null.
  // A caller may therefore delete the array without looking at the answer.
  int count = 9;
  ULONG* rows = reinterpret_cast<ULONG*>(1);
  EXPECT_EQ(theme.GetNumberOfSelectedRow(), -1) << "no active presentation";
  EXPECT_FALSE(theme.GetSelectedRows(count, rows));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rows, nullptr);

  FakePresentation view;
  view.selected = {3, 5};
  theme.SetLastActiveView(&view);
  EXPECT_EQ(theme.GetNumberOfSelectedRow(), 2);
  ASSERT_TRUE(theme.GetSelectedRows(count, rows));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rows[1], 5u);
  // The theme allocates the array with new[] and leaves it to the caller, as it does with the view
  // information below.
  delete[] rows;
  ViewInfo* info = nullptr;
  ASSERT_TRUE(theme.GetSelectedRowsFromModuleGridView(count, info));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(info[0].m_nRow, 3);
  EXPECT_EQ(info[0].m_nKind, 2);
  EXPECT_EQ(info[1].m_nRow, 5);
  delete[] info;
  view.answers = false;
  EXPECT_EQ(theme.GetNumberOfSelectedRow(), -1) << "a presentation that does not answer";
  // The presentation is declared after the theme and destroyed before it, so the pointer is
  // cleared while both still exist.
  theme.SetLastActiveView(nullptr);
}

}  // namespace
}  // namespace theme_test
