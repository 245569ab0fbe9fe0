// The column iterators over the registered column-metadata server: one
// five-position rowset against every class, hidden columns, no metadata,
// processor numbers, GetColumn and the event list of a column's data source.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/runtime.h"
#include "engine_doubles.h"
#include "maltrove/data/iterators.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"

namespace {

// Walks small hand-built column sets with each iterator class and compares the positions, names,
// titles and processor numbers met. Make creates the column metadata through COM, which is why
// SetUp registers the server library first, and fills it from Col rows. WalkOf then drives First,
// IsDone and Next on an iterator already bound with SetFor, and gathers a Walk. ListSource,
// RowsList and Theme play the engine side for the last test, where the row count of an event's
// list decides whether its column is shown.
struct Col {
  const char16_t* name;
  ULONG flags;
  ULONG second = 0;
  const char16_t* format = nullptr;
};

class Iterators : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    const std::string failure = testkit::RegisterServerLibrary("liboutside_rowset_columns.so");
    // An empty string means the registration worked. A fatal failure in SetUp keeps the test body
    // from running without the server.
    ASSERT_TRUE(failure.empty()) << failure;
  }
  CComPtr<IPrRowsetColumns> Make(const std::vector<Col>& cols) {
    CComPtr<IPrRowsetColumns> c;
    // EXPECT is used because googletest's ASSERT macros return without a value and so cannot
    // appear in a function that returns one.
    EXPECT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                               reinterpret_cast<void**>(&c.p)),
              S_OK);
    for (ULONG i = 0; i < cols.size(); ++i) {
      CComBSTR name(cols[i].name);
      c->AddNewColumn(name, VT_R8, i, cols[i].flags);
      CComPtr<IUnknown> item;
      // Adding takes just the name, type, position and flags, so the new column is fetched again
      // by its index to receive the rest.
      c->Item(i, &item);
      CComQIPtr<IPrRowsetColumn> column(item.get());
      // Zero and null mean the setter is not called, leaving the column's own defaults in place.
      if (cols[i].second) column->SetSecondFlags(cols[i].second);
      if (cols[i].format) column->SetNumberFormat(CComVariant(cols[i].format));
    }
    return c;
  }
  testkit::ScratchHome home_{"maltrove-iterators"};
};

struct Walk {
  std::vector<int> positions;
  std::vector<std::string> names, titles;
  std::vector<int> processors;
};

// Records a position at every step but a name, title and processor just where GetCurrentColumn
// succeeds. The name list can therefore be shorter than the position list, and equal indexes need
// not mean the same column.
Walk WalkOf(ColumnIterator& it) {
  Walk w;
  for (it.First(); !it.IsDone(); it.Next()) {
    w.positions.push_back(it.GetOffset());
    CString name, title;
    // No expected result contains -7, so an iterator that leaves the processor unset shows up in
    // the comparison.
    int processor = -7;
    if (it.GetCurrentColumn(name, title, &processor)) {
      w.names.push_back(name.str());
      w.titles.push_back(title.str());
      w.processors.push_back(processor);
    }
  }
  return w;
}

// 0 label, 1 event named after its event, 2 and 3 processors "0" and "1", 4 format.
const std::vector<Col> kFive = {
    {u"ProcessName", 0}, {u"Clockticks", 0x20}, {u"0", 0x20000}, {u"1", 0x20000}, {u"Size", 0x1000, 0, u"#,###"}};

TEST_F(Iterators, TheFivePositionRowsetAgainstEveryClass) {
  auto columns = Make(kFive);
  using V = std::vector<int>;
  using S = std::vector<std::string>;

  EventColumnIterator events;
  events.SetFor(columns);
  Walk e = WalkOf(events);
  // The event at 1 is followed by two processor columns, which are included under its name and
  // told apart by their titles.
  EXPECT_EQ(e.positions, (V{1, 2, 3}));
  EXPECT_EQ(e.names, (S{"Clockticks", "Clockticks", "Clockticks"}));
  EXPECT_EQ(e.titles, (S{"", "Processor0", "Processor1"}));
  EXPECT_EQ(e.processors, (V{-1, 0, 1}));  // one number per included column
  // Included columns are counted apart from the total: three of the five positions belong to this
  // iterator.
  EXPECT_EQ(events.GetNumOfElement(), 3);
  EXPECT_EQ(events.GetTotalColumns(), 5);

  ProcessorColumnIterator processors;
  processors.SetFor(columns);
  Walk p = WalkOf(processors);
  EXPECT_EQ(p.positions, (V{2, 3}));
  EXPECT_EQ(p.names, (S{"Clockticks", "Clockticks"}));
  EXPECT_EQ(p.processors, (V{0, 1}));

  LabelColumnIterator labels;
  labels.SetFor(columns);
  Walk l = WalkOf(labels);
  // Processor columns pass as labels here; the event at 1 and the format column at 4 are left out.
  // GetCurrentColumn gives no names for this class.
  EXPECT_EQ(l.positions, (V{0, 2, 3}));
  EXPECT_TRUE(l.names.empty());
  EXPECT_EQ(labels.GetNumOfElement(), 3);

  DataColumnIterator data;
  data.SetFor(columns);
  Walk d = WalkOf(data);
  // Takes event and format columns but not processor columns, so 2 and 3 drop out.
  EXPECT_EQ(d.positions, (V{1, 4}));
  EXPECT_EQ(d.names, (S{"Clockticks", "Size"}));

  ColumnIterator all;
  all.SetFor(columns);
  EXPECT_EQ(WalkOf(all).positions, (V{0, 1, 2, 3, 4}));

  ValueColumnIterator values;
  values.SetFor(columns);
  // The positions match those of the data iterator because nothing is hidden; the next test
  // separates the two classes.
  EXPECT_EQ(WalkOf(values).positions, (V{1, 4}));

  FormattedColumnIterator formatted;
  formatted.SetFor(columns);
  formatted.First();
  EXPECT_EQ(formatted.GetOffset(), 4);
  CString format;
  formatted.GetCurrentFormat(format);
  EXPECT_EQ(format, "#,###");

  EventProcessorColumnIterator withoutTheme;
  withoutTheme.SetFor(columns);
  EXPECT_EQ(WalkOf(withoutTheme).positions, (V{2, 3, 4}));  // the event column needs the theme
}

TEST_F(Iterators, HiddenColumnsAreSkippedExceptByValueAndFormatIterators) {
  // The first three rows share bit 0x80, which hides them: 0xA0 is 0x20 plus 0x80, and 0x1080 is
  // 0x1000 plus 0x80. The second flags 0x8 on "Events" do not hide it.
  auto columns = Make({{u"*PelorinID0*", 0x80},
                       {u"Hidden event", 0xA0, 0x200},
                       {u"Hidden size", 0x1080},
                       {u"Events", 0x20, 0x8},
                       {u"Label", 0}});
  using V = std::vector<int>;
  ColumnIterator all;
  all.SetFor(columns);
  EXPECT_EQ(WalkOf(all).positions, (V{3, 4}));
  LabelColumnIterator labels;
  labels.SetFor(columns);
  EXPECT_EQ(WalkOf(labels).positions, (V{4}));
  EventColumnIterator events;
  events.SetFor(columns);
  EXPECT_EQ(WalkOf(events).positions, (V{3}));
  DataColumnIterator data;
  data.SetFor(columns);
  EXPECT_EQ(WalkOf(data).positions, (V{3}));
  ValueColumnIterator values;
  values.SetFor(columns);
  // Hidden columns 1 and 2 stay in, while 0 is out because it has neither the event bit 0x20 nor
  // the format bit 0x1000. The data iterator above finds just position 3 in the same rowset.
  EXPECT_EQ(WalkOf(values).positions, (V{1, 2, 3}));
  FormattedColumnIterator formatted;
  formatted.SetFor(columns);
  Walk f = WalkOf(formatted);
  EXPECT_EQ(f.positions, (V{2}));
  CString format;
  formatted.First();
  formatted.GetCurrentFormat(format);
  EXPECT_EQ(format, "#,###.##");  // no BSTR format given
  // A processor column after a hidden event takes the last visible event's name.
  auto after = Make({{u"Shown", 0x20}, {u"Secret", 0xA0}, {u"3", 0x20000}});
  EventColumnIterator e2;
  e2.SetFor(after);
  Walk w = WalkOf(e2);
  // "Secret" is skipped and does not become the current event, so column "3" is still reported
  // under "Shown".
  EXPECT_EQ(w.names, (std::vector<std::string>{"Shown", "Shown"}));
  EXPECT_EQ(w.titles.back(), "Processor3");
  EXPECT_EQ(w.processors, (V{-1, 3}));
}

TEST_F(Iterators, WithoutMetadataOneHundredPositionsAndNoNames) {
  CComPtr<IRowset> plain;
  // Attach takes over the reference that the creating call returns; an ordinary assignment would
  // add another and leak the rowset.
  plain.Attach(pelorin::oledb::CreateMemoryRowset({}, {}));
  for (ColumnIterator* it : std::vector<ColumnIterator*>{new EventColumnIterator, new ColumnIterator}) {
    it->SetFor(plain);
    // An unknown element count is -1, distinct from a known count of zero, while the total column
    // count is 0.
    EXPECT_EQ(it->GetNumOfElement(), -1);
    EXPECT_EQ(it->GetTotalColumns(), 0);
    Walk w = WalkOf(*it);
    // With no column count to stop at, the walk ends after positions 0 to 99.
    EXPECT_EQ(w.positions.size(), 100u);
    EXPECT_TRUE(w.names.empty());
    CString name, title;
    it->First();
    EXPECT_FALSE(it->GetCurrentColumn(name, title, nullptr));
    it->SetFor(nullptr);
    EXPECT_EQ(it->GetNumOfElement(), -1);
    delete it;
  }
  ColumnIterator unbound;
  // An iterator that was never bound is done at once, so a loop over it does not run.
  EXPECT_TRUE(unbound.IsDone());
  EXPECT_EQ(unbound.GetOffset(), -1);
  EXPECT_EQ(unbound.GetNumOfElement(), -1);
}

TEST_F(Iterators, GetColumnCountsIncludedPositionsFromZero) {
  auto columns = Make({{u"A", 0x20}, {u"Label", 0}, {u"B", 0x20}, {u"Size", 0x1000}});
  DataColumnIterator data;
  data.SetFor(columns);
  // The position is the column's place in the rowset, not its rank among the included ones: 2
  // finds "B", although the third data column is "Size". Past the end and below zero nothing is
  // found.
  const struct {
    int position;
    bool found;
    const char* name;
  } cases[] = {{0, true, "A"}, {2, true, "B"}, {3, true, "Size"}, {4, false, ""}, {-1, false, ""}};
  for (const auto& c : cases) {
    // Stale text proves that both outputs are cleared even when the lookup fails.
    CString name = "stale", title = "stale";
    EXPECT_EQ(data.GetColumn(c.position, name, title, nullptr), c.found) << c.position;
    EXPECT_EQ(name, c.name) << c.position;
    EXPECT_TRUE(title.IsEmpty());
  }
  // Binding again empties what the last binding recorded.
  auto other = Make({{u"Only", 0x20}});
  data.SetFor(other);
  CString name, title;
  // Position 2 was "B" under the previous binding, so finding it now would mean old entries had
  // survived.
  EXPECT_FALSE(data.GetColumn(2, name, title, nullptr));
  EXPECT_TRUE(data.GetColumn(0, name, title, nullptr));
  EXPECT_EQ(name, "Only");
}

// An engine data source whose list 18 has a given number of rows (-1: the
// list cannot be opened).
class ListSource : public com::ObjectRoot, public IPrDataSource1, public IPrEngineLists {
 public:
  using Interfaces =
      com::InterfaceTable<ListSource, IPrDataSource1, IPrEngineLists, com::Via<IDispatch, IPrDataSource1>>;
  MALTROVE_TEST_DISPATCH
  // clang-format off
  MALTROVE_TEST_PAD(10) MALTROVE_TEST_PAD(11) MALTROVE_TEST_PAD(12) MALTROVE_TEST_PAD(13) MALTROVE_TEST_PAD(14)
  MALTROVE_TEST_PAD(15) MALTROVE_TEST_PAD(16) MALTROVE_TEST_PAD(18) MALTROVE_TEST_PAD(19)
      // clang-format on
      HRESULT GetDatabaseText(BSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetActivityResult(IUnknown**) override { return E_NOTIMPL; }
  HRESULT ExecuteSql(BSTR, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetIdentity(ULONG* id) override {
    *id = 1;
    return S_OK;
  }
  // Defined after RowsList, because it creates one and needs the complete type.
  HRESULT OpenList(LONG number, IPrEngineList** list) override;
  int rows = 1;
  // Numbers of the lists asked for, in call order, so a test can check both which list was opened
  // and how often.
  std::vector<LONG> opened;
};

class RowsList : public com::ObjectRoot, public IPrEngineList {
 public:
  using Interfaces = com::InterfaceTable<RowsList, IPrEngineList, com::Via<IDispatch, IPrEngineList>>;
  MALTROVE_TEST_DISPATCH
  // clang-format off
  MALTROVE_TEST_PAD(7) MALTROVE_TEST_PAD(8)
      // clang-format on
      HRESULT GetRows(IUnknown** out) override {
    // Makes as many one-cell rows as requested, each holding 1. The row count is what matters to
    // the test; zero gives a rowset that still has its column.
    std::vector<std::vector<pelorin::oledb::MemoryCell>> cells(static_cast<std::size_t>(rows), {std::int32_t(1)});
    *out = pelorin::oledb::CreateMemoryRowset({{u"c", DBTYPE_I4, 4, 0}}, cells);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  int rows = 0;
};

HRESULT ListSource::OpenList(LONG number, IPrEngineList** list) {
  // Noted before the failure check, so an attempt that fails is recorded as well.
  opened.push_back(number);
  *list = nullptr;
  if (rows < 0) return E_FAIL;
  com::Object<RowsList>* l = nullptr;
  com::Object<RowsList>::CreateInstance(&l);
  l->rows = rows;
  // This reference goes to the caller through the output pointer.
  l->AddRef();
  *list = l;
  return S_OK;
}

// A theme that gives each event column (by name) its data source.
class Theme : public PrSamColumnSources {
 public:
  // Finds the source by the column's name. An object that is not a column, a failed name call or
  // an unknown name gives false with a null output; on success the caller receives a reference to
  // release.
  bool GetIDataSourceFromICol(IUnknown* column, IPrDataSource1** out) override {
    *out = nullptr;
    CComQIPtr<IPrRowsetColumn> c(column);
    CComBSTR name;
    if (!c || FAILED(c->GetName(&name))) return false;
    auto it = sources.find(name.Utf8());
    if (it == sources.end()) return false;
    *out = it->second;
    (*out)->AddRef();
    return true;
  }
  // Plain pointers without references, so whoever fills the map must keep the sources alive while
  // the theme is in use.
  std::map<std::string, IPrDataSource1*> sources;
};

TEST_F(Iterators, EventProcessorIteratorShowsAnEventWhoseListHasOneRow) {
  auto columns = Make({{u"Label", 0},
                       {u"One", 0x20},
                       {u"Two", 0x20},
                       {u"NoList", 0x20},
                       {u"Empty", 0x20},
                       {u"Unknown", 0x20},
                       {u"2", 0x20000},
                       {u"Size", 0x1000}});
  auto make = [](int rows) {
    com::Object<ListSource>* s = nullptr;
    com::Object<ListSource>::CreateInstance(&s);
    s->rows = rows;
    // Keeps the concrete type instead of the interface, so the test can read opened afterwards.
    return CComPtr<com::Object<ListSource>>(s);
  };
  // Declared before the theme, these pointers are destroyed after it and so outlast its borrowed
  // entries.
  auto one = make(1), two = make(2), noList = make(-1), empty = make(0);
  Theme theme;
  theme.sources = {{"One", one.get()}, {"Two", two.get()}, {"NoList", noList.get()}, {"Empty", empty.get()}};
  EventProcessorColumnIterator it;
  // The iterator needs the theme to find an event's data source; without one, the first test shows
  // event columns left out.
  it.SetTheme(&theme);
  it.SetFor(columns);
  Walk w = WalkOf(it);
  // One row, or a list that cannot be opened or has none, counts as one.
  EXPECT_EQ(w.positions, (std::vector<int>{1, 3, 4, 6, 7}));
  // The processor column takes the last event met, shown or not.
  EXPECT_EQ(w.names, (std::vector<std::string>{"One", "NoList", "Empty", "Unknown", "Size"}));
  // Entry 3 is the column at position 6, named "2". "Unknown" at 5 has no source in the theme and
  // is not shown, yet it was the last event met and lends its name; "Two" at 2 is dropped because
  // its list has two rows.
  EXPECT_EQ(w.titles[3], "Processor2");
  EXPECT_EQ(w.processors, (std::vector<int>{-1, -1, -1, 2, -1}));
  // List 18 was opened once over binding and the whole walk, so the row count is not fetched again
  // at each step.
  EXPECT_EQ(one->opened, (std::vector<LONG>{18}));
}

}  // namespace
