// The bar charts end to end over the bundled sample result with the real
// data engine: the process, thread and module charts over the themes'
// first rowsets, the hotspot chart reached by a drill-down from the module
// chart and regrouped through its "Group by:" bar, processor mode, and a
// second result dropped on a chart to compare, whose series a legend
// untick takes out of the row height again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../tests/sample_open.h"
#include "chart_fixture.h"
#include "classlib/droptarget.h"
#include "host/standin.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/packing.h"
#include "maltrove/datasource.h"
#include "maltrove/presentations/hotspot_bar.h"
#include "maltrove/sampling.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"

#ifndef MALTROVE_SAMPLE_DIR
#define MALTROVE_SAMPLE_DIR ""
#endif

namespace chart_test {
namespace {

namespace fs = std::filesystem;

constexpr int kKeyProcessName = 1, kKeyProcessPath = 2;

// A theme of class T on the running data source, as the framework attaches
// it; let go of the source before its charts close, so that the last
// chart's leaving does not make the source delete the theme.
template <class T>
class Attached : public T {
 public:
  explicit Attached(SFDataSource* source) { this->m_pDataSource = source; }
  ~Attached() override { Unhook(); }
  void Unhook() {
    this->SetLastActiveView(nullptr);
    this->m_pDataSource = nullptr;
  }
};

// Every rowset row's process path followed directly by its process name.
std::vector<std::string> ProcessPathsAndNames(PrSamTheme& theme) {
  CString pathKey, nameKey;
  PrSamColumnKeys::Instance()->GetKey(kKeyProcessPath, pathKey);
  PrSamColumnKeys::Instance()->GetKey(kKeyProcessName, nameKey);
  const int path = theme.FindColNamePosition(pathKey), name = theme.FindColNamePosition(nameKey);
  std::vector<std::string> out;
  pelorin::oledb::RowsetReader reader;
  if (path < 1 || name < 1 || FAILED(reader.Open(theme.GetThemeRowset())) || FAILED(reader.Restart())) return out;
  while (reader.Next() == S_OK) {
    out.push_back((maltrove::GetColumnText(reader, static_cast<DBORDINAL>(path)) +
                   maltrove::GetColumnText(reader, static_cast<DBORDINAL>(name)))
                      .str());
  }
  return out;
}

// Every rowset row's label: the cell of the theme's focus column and of its
// second label column, by the label rules. The process, thread and module
// rowsets have no column of the focus name; their rows are labelled with
// the item's name column.
std::vector<std::string> Labels(PrSamTheme& theme) {
  int label = theme.FindColNamePosition(theme.GetFocusColName());
  if (label < 1) {
    const std::map<std::string, int> nameKeys = {{"Process", 1}, {"Thread", 4}, {"Module", 7}};
    const auto key = nameKeys.find(theme.GetFocusColName().str());
    if (key == nameKeys.end()) return {};
    CString name;
    PrSamColumnKeys::Instance()->GetKey(key->second, name);
    label = theme.FindColNamePosition(name);
    if (label < 1) return {};
  }
  const CString subFocus = theme.GetSubFocusColName();
  const int second = subFocus.IsEmpty() ? -1 : theme.FindColNamePosition(subFocus);
  std::vector<std::string> texts;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(theme.GetThemeRowset())) || FAILED(reader.Restart())) return texts;
  while (reader.Next() == S_OK) {
    CComVariant text, extra;
    maltrove::GetColumnValue(reader, static_cast<DBORDINAL>(label), text, 0);
    if (second > 0) maltrove::GetColumnValue(reader, static_cast<DBORDINAL>(second), extra, 0);
    texts.push_back(barchart::FormatRowLabel(text, second > 0 ? &extra : nullptr, "Unknown").str());
  }
  return texts;
}

// The event columns of the theme's rowset (one series each).
int EventColumns(PrSamTheme& theme) {
  CComPtr<IRowset> rowset = theme.GetThemeRowset();
  CComQIPtr<IPrRowsetColumns> columns(rowset.p);
  DataColumnIterator it;
  if (!columns) return 0;
  it.SetFor(columns);
  int n = 0;
  for (it.First(); !it.IsDone(); it.Next()) ++n;
  return n;
}

std::multiset<std::string> Trimmed(const std::vector<std::string>& texts) {
  std::multiset<std::string> out;
  for (std::string t : texts) {
    t.erase(t.find_last_not_of(' ') + 1);
    out.insert(t);
  }
  return out;
}

class SampleCharts : public ChartFrame {
 protected:
  static void SetUpTestSuite() {
    ChartFrame::SetUpTestSuite();
    for (const char* server :
         {"libMaltroveAI.so", "libvelmora.so", "liboutside_modulefileserver.so", "libpelorin_jet_oledb.so"}) {
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    }
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
    CString profile = CString(home_->path()) + "/";
    SetShellUserProfileDir(profile);
    ASSERT_TRUE(sample_open::StartSampling());
  }
  void SetUp() override {
    runs_ = home_->path() + "/runs-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(sample_open::CopySample(MALTROVE_SAMPLE_DIR, runs_), "");
    fs::copy_file(fs::path(runs_) / "run.sdb", fs::path(runs_) / "other.sdb");
    source_ = sample_open::OpenSample(runs_, object_);
    ASSERT_NE(source_, nullptr);
  }
  void TearDown() override {
    // The charts go first: their closing still reaches their themes.
    for (auto& theme : themes_) theme.second();
    ChartFrame::TearDown();
  }

  // A theme of class T made from `object` and given its first rowset; the
  // fixture keeps it until the charts are gone.
  template <class T>
  Attached<T>* Theme(IPrDataObject* object) {
    auto theme = std::make_shared<Attached<T>>(source_);
    EXPECT_TRUE(theme->Create(object));
    EXPECT_TRUE(theme->OnInitalUpdate()) << "the engine's first rows";
    themes_.emplace_back(theme, [raw = theme.get()] { raw->Unhook(); });
    return theme.get();
  }
  // A chart of class View on the theme, in the frame, listed with the theme
  // so that the theme's updates reach it.
  template <class View = PrBarChartList>
  View* Chart(PrSamTheme* theme, const char* caption) {
    View* view = Open<View>(theme, caption);
    theme->Attach(view);
    return view;
  }
  // Closes the charts shown so far; their themes are done with.
  void CloseFrame() {
    for (auto& theme : themes_) theme.second();
    frame_.DestroyWindow();
    window::PumpUntilIdle(false);
  }

  // The chart's rows are the theme's rows with their labels; its series the
  // rowset's event columns; each bar the row's value scaled by its series'
  // power of ten; the sort by the first series ranks them; the chart holds
  // the bar values of the rows in view.
  void ExpectRowsOfTheme(PrBarChartList* view, PrSamTheme& theme, bool processors = false) {
    BarChartModel& m = view->Model();
    const std::vector<std::string> labels = Labels(theme);
    ASSERT_FALSE(labels.empty());
    ASSERT_EQ(m.m_Rows.size(), labels.size());
    std::vector<std::string> shown;
    for (const BarRow& r : m.m_Rows) shown.push_back(m.LabelOf(r).str());
    EXPECT_EQ(Trimmed(shown), Trimmed(labels));
    for (const BarRow& r : m.m_Rows) {
      EXPECT_EQ(Trimmed({m.LabelOf(r).str()}), Trimmed({labels[static_cast<std::size_t>(r.m_nRowsetRow)]}))
          << "a row keeps its rowset row";
    }
    if (!processors) {
      ASSERT_EQ(static_cast<int>(m.m_Series.size()), EventColumns(theme));
    }
    for (std::size_t s = 0; s < m.m_Series.size(); ++s) {
      const int k = static_cast<int>(s);
      // The largest value of the series, of its processor group in processor mode.
      double largest = 0;
      for (std::size_t g = 0; g < m.m_Series.size(); ++g) {
        if (g != s && (!processors || m.m_Series[g].m_nGroup != m.m_Series[s].m_nGroup)) continue;
        for (const BarRow& r : m.m_Rows) largest = std::max(largest, m.ValueOf(r, static_cast<int>(g)));
      }
      EXPECT_GT(largest, 0) << s;
      EXPECT_EQ(m.m_Series[s].m_dMaximum, largest) << s;
      EXPECT_DOUBLE_EQ(m.m_Series[s].m_dScale, barchart::ComputeScale(largest)) << s;
      for (const BarRow& r : m.m_Rows) EXPECT_DOUBLE_EQ(m.BarValueOf(r, k), m.ValueOf(r, k) * m.m_Series[s].m_dScale);
    }
    view->SortRows(view->GetBarColumn(), 0, true);
    for (std::size_t i = 1; i < m.m_Rows.size(); ++i) {
      EXPECT_GE(m.BarValueOf(m.m_Rows[i - 1], 0), m.BarValueOf(m.m_Rows[i], 0));
    }
    Paint();
    const hosted::BarListView chart = ChartView(view);
    ASSERT_EQ(chart.points, static_cast<int>(m.m_Rows.size()));
    ASSERT_GT(chart.shown, 0);
    for (int d = chart.first; d < chart.first + chart.shown; ++d) {
      const BarRow* row = m.RowAtDisplay(d);
      ASSERT_NE(row, nullptr) << "pushed: " << d;
      EXPECT_DOUBLE_EQ(chart.values[static_cast<std::size_t>(d)], m.BarValueOf(*row, 0)) << d;
    }
  }

  std::string runs_;
  CComPtr<IPrDataObject> object_;
  PrSamDataSource* source_ = nullptr;
  std::vector<std::pair<std::shared_ptr<PrSamTheme>, std::function<void()>>> themes_;
};

TEST_F(SampleCharts, EachThemesChartShowsItsRowsRankedAndScaled) {
  auto processes = Theme<PrSamProcessTheme>(object_);
  auto* view = Chart(processes, "Processes - Horizontal Bar Chart");
  ExpectRowsOfTheme(view, *processes);
  view->ClickRow(0);
  Paint();
  const std::string png = Snapshot("bar_chart_sample_processes.png");
  // The first ranked row's first bar, in its series' colour, from the left of the plot.
  const RECT bar = hosted::BarRect(view->GetChart(), 0, 0);
  ASSERT_LT(bar.left, bar.right);
  const POINT mid =
      InPicture(frame_, view->GetChartHost()->m_hWnd, POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2});
  const auto px = Probe(png, {mid});
  ASSERT_EQ(px.size(), 2u);
  EXPECT_EQ(px[1], Rgba(view->Model().m_Series[0].m_Color.GetRGB() & 0xFFFFFF));

  // Threads and modules of the same result, each in a chart of its own.
  CloseFrame();
  auto threads = Theme<PrSamThreadTheme>(object_);
  view = Chart(threads, "Threads - Horizontal Bar Chart");
  ExpectRowsOfTheme(view, *threads);
  Paint();
  Snapshot("bar_chart_sample_threads.png");
  CloseFrame();
  auto modules = Theme<PrSamModuleTheme>(object_);
  auto* moduleView = Chart<ModuleBarChart>(modules, "Modules - Horizontal Bar Chart");
  ExpectRowsOfTheme(moduleView, *modules);
  // Each module row's context text: its process path followed by the process name.
  const std::vector<std::string> contexts = ProcessPathsAndNames(*modules);
  ASSERT_EQ(contexts.size(), moduleView->Model().m_Rows.size());
  for (const BarRow& r : moduleView->Model().m_Rows) {
    EXPECT_EQ(moduleView->Model().ContextOf(r).str(), contexts[static_cast<std::size_t>(r.m_nRowsetRow)]);
  }
  Paint();
  Snapshot("bar_chart_sample_modules.png");
}

TEST_F(SampleCharts, HotspotChartFromTheModuleChartRegroupsThroughItsBar) {
  auto modules = Theme<PrSamModuleTheme>(object_);
  auto* moduleView = Chart<ModuleBarChart>(modules, "Modules - Horizontal Bar Chart");
  ASSERT_FALSE(moduleView->Model().m_Selection.empty()) << "the first row is selected on opening";
  // The drill-down to the hotspots of the selected module, as the viewer gets it.
  ASSERT_TRUE(modules->OpenFunctionView(true));
  ASSERT_FALSE(frame_.opened.empty());
  CComPtr<IPrDataObject> toHotspots = frame_.opened.back();
  CloseFrame();

  auto hotspots = Theme<PrSamFunctionTheme>(toHotspots);
  auto* view = Chart<HotSpotBarChartList>(hotspots, "Hotspots - Horizontal Bar Chart");
  const GroupByMode first = hotspots->GetGroupByMode();
  ASSERT_TRUE(first == kGroupByFunction || first == kGroupByRVA) << first;
  EXPECT_EQ(view->GetSelectedEntry(), HotSpotBarChartList::EntryOfMode(first));
  const int rows = static_cast<int>(view->Model().m_Rows.size());
  ASSERT_GT(rows, 0);
  EXPECT_EQ(std::string(view->GetPresentationSection().GetString()),
            std::string(view->PrBarChartList::GetPresentationSection().GetString()) + "-" +
                hotspots->GetGroupByTitle().GetString());
  HotSpotToolBar* bar = view->GetGroupByBar();
  if (first == kGroupByFunction) {
    // The user picks the address grouping: the theme regroups and the chart shows its rows.
    window::input::ChooseListItem(bar->List().m_hWnd, kEntryAddress);
    window::PumpUntilIdle(false);
    EXPECT_EQ(hotspots->GetGroupByMode(), kGroupByRVA);
    EXPECT_EQ(view->GetSelectedEntry(), kEntryAddress);
    EXPECT_GE(static_cast<int>(view->Model().m_Rows.size()), rows) << "a function has one address or more";
    EXPECT_TRUE(
        std::string(view->GetPresentationSection().GetString()).ends_with(hotspots->GetGroupByTitle().GetString()));
  } else {
    SamImageComboBox::Record record;
    ASSERT_TRUE(bar->List().GetItemRecord(kEntryFunction, record));
    EXPECT_FALSE(record.enabled) << "no function symbols for the module";
  }
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  Snapshot("bar_chart_sample_hotspots.png");
}

TEST_F(SampleCharts, ProcessorModeGroupsEachEventsProcessors) {
  auto processes = Theme<PrSamProcessTheme>(object_);
  auto* view = Chart(processes, "Processes - Horizontal Bar Chart");
  const int events = static_cast<int>(view->Model().m_Series.size());
  ASSERT_GE(events, 1);
  processes->OnToggleCPUInfoState();  // the theme's own toggle: a new rowset for every chart
  ASSERT_TRUE(processes->IsDisplayProcessorInfo());
  const BarChartModel& m = view->Model();
  ASSERT_GT(static_cast<int>(m.m_Series.size()), events) << "a series per event and processor";
  std::set<int> groups;
  for (const BarSeries& s : m.m_Series) {
    EXPECT_GE(s.m_nGroup, 0);
    EXPECT_FALSE(s.m_strSubName.IsEmpty()) << "the processor's title";
    groups.insert(s.m_nGroup);
  }
  EXPECT_EQ(static_cast<int>(groups.size()), events) << "one group per event";
  EXPECT_EQ(m.CountBarSlots(), events);
  EXPECT_EQ(view->GetRowHeight(), barchart::RowHeightForSlots(events));
  ExpectRowsOfTheme(view, *processes, true);
  // Within a group every series but the first continues its bar.
  const hosted::BarListView chart = ChartView(view);
  for (std::size_t s = 1; s < m.m_Series.size(); ++s) {
    EXPECT_EQ(chart.seriesView[s].grouped, m.m_Series[s].m_nGroup == m.m_Series[s - 1].m_nGroup) << s;
  }
  Paint();
  Snapshot("bar_chart_sample_processors.png");
}

TEST_F(SampleCharts, ADroppedSecondResultIsComparedAndALegendUntickLowersTheRows) {
  auto processes = Theme<PrSamProcessTheme>(object_);
  auto* view = Chart(processes, "Processes - Horizontal Bar Chart");
  const std::size_t series = view->Model().m_Series.size();
  ASSERT_GE(series, 2u);
  // The second result as the host hands it over in a drag, dropped on the chart.
  CComPtr<IPrDataObject> other;
  ASSERT_EQ(host::CreateDataObject(&other.p), S_OK);
  ASSERT_TRUE(maltrove::PutDatabaseText(CString(runs_ + "/other.sdb"), other));
  CComQIPtr<IDataObject> dragged(other.p);
  ASSERT_TRUE(dragged);
  POINT at{300, 200};
  ::ClientToScreen(view->m_hWnd, &at);
  EXPECT_EQ(classlib::DragOverWindow(dragged, at, 0), DROPEFFECT_MOVE) << "the engine takes the result";
  window::PumpUntilIdle(false);
  EXPECT_TRUE(processes->IsCompareMode());
  BarChartModel& m = view->Model();
  ASSERT_EQ(m.m_Series.size(), 2 * series) << "each event of both results";
  const int slots = m.CountBarSlots();
  EXPECT_EQ(view->GetRowHeight(), barchart::RowHeightForSlots(slots));
  EXPECT_GT(view->GetRowHeight(), barchart::RowHeightForSlots(static_cast<int>(series)));
  Paint();
  Snapshot("bar_chart_sample_compared.png");

  // The legend's tick boxes of the second result's series, unticked.
  std::vector<CString> titles;
  ASSERT_TRUE(view->GetLegendColumns(&titles));
  const auto tick = std::find(titles.begin(), titles.end(), CString(barchart::kCheckBoxFormat)) - titles.begin();
  for (std::size_t s = series; s < 2 * series; ++s) {
    HiddenNotify(view, kSamnLegendClick, {static_cast<LPARAM>(s), static_cast<LPARAM>(tick), 0});
  }
  EXPECT_EQ(m.CountBarSlots(), static_cast<int>(series));
  EXPECT_EQ(view->GetRowHeight(), barchart::RowHeightForSlots(static_cast<int>(series))) << "lower rows again";
  const hosted::BarListView chart = ChartView(view);
  for (std::size_t s = 0; s < 2 * series; ++s) EXPECT_EQ(chart.seriesView[s].visible, s < series) << s;
}

}  // namespace
}  // namespace chart_test
