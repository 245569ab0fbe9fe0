// What the table-view tests share: a recording theme (a sampling theme over
// a rowset made from a text fixture, with the table views' extra theme calls
// recorded), the registered grid and column-metadata servers, the
// framework's hidden window, and a captioned frame a view is shown in.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brevik/windows.h"
#include "classlib/menu.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "command_recording.h"
#include "fixture.h"  // the hosted controls' test helpers
#include "gdi/render.h"
#include "hosted_controls/grid.h"
#include "classlib/olectl.h"
#include "host/standin.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/module.h"
#include "maltrove/presentations/column_names.h"
#include "maltrove/presentations/table_views.h"
#include "maltrove/themes/theme.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"
#include "window/system.h"
#include "window_test_support.h"

namespace table_view_test {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::MemoryCell;

// The rows of the fixture: process, id, two event columns (samples).
inline constexpr const char* kFixtureRows =
    "explorer.exe|1204|120|40\n"
    "svchost.exe|884|75|310\n"
    "analyzer.exe|3320|990|15\n"
    "System|4|5|5\n"
    "notepad.exe|2988|0|60\n"
    "winlogon.exe|512|33|2\n";

struct FixtureRow {
  std::string process;
  std::int32_t id;
  double clockticks, instructions;
};

inline std::vector<FixtureRow> ParseFixture(const char* text = kFixtureRows) {
  std::vector<FixtureRow> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    FixtureRow r;
    std::istringstream fields(line);
    std::string id, a, b;
    std::getline(fields, r.process, '|');
    std::getline(fields, id, '|');
    std::getline(fields, a, '|');
    std::getline(fields, b, '|');
    r.id = std::stoi(id);
    r.clockticks = std::stod(a);
    r.instructions = std::stod(b);
    rows.push_back(r);
  }
  return rows;
}

// A rowset whose moves fail after `good` fetches.
class FailingRows : public pelorin::oledb::MemoryRowsetImpl {
 public:
  int good = 3, calls = 0;
  HRESULT GetNextRows(HCHAPTER chapter, DBROWOFFSET offset, DBROWCOUNT count, DBCOUNTITEM* obtained,
                      HROW** rows) override {
    if (++calls > good) return E_FAIL;
    return MemoryRowsetImpl::GetNextRows(chapter, offset, count, obtained, rows);
  }
};

// The sampling theme of the tests: its rowset is set directly, its data
// source names one result file (so its settings file is known), its
// virtual calls are recorded as texts ("drill 1", "selection", "state 3",
// "refresh", "navigate 3" for the view a navigator code opens), commands
// routed to it by id; a rename goes to `request`.
template <class Base>
class RecordingThemeOf : public NavigatorRecording<Base> {
 public:
  using NavigatorRecording<Base>::calls;
  using Base::m_ActivityIDs;
  using Base::m_pDataSource;
  using Base::m_pLastActiveView;
  using Base::m_pThemeConfig;
  RecordingThemeOf(const std::string& resultFile, DWORD themeTitle = 1011) {
    CComPtr<IPrDataObject> object;
    EXPECT_EQ(host::CreateDataObject(&object.p), S_OK);
    auto* info = new PrSamInfo;
    info->m_ResultFiles = {CString(resultFile.c_str())};
    EXPECT_TRUE(PackSamUIInfo2IDO(object, info));
    EXPECT_TRUE(source_.OnOpenDataSource(object));
    m_pDataSource = &source_;
    config_.m_nThemeResourceID = themeTitle;
    m_pThemeConfig = &config_;
    AddView(RUNTIME_CLASS(PrList), 1008);  // "Table"
  }
  ~RecordingThemeOf() override {
    m_pThemeConfig = nullptr;
    m_pDataSource = nullptr;
  }

  void AddView(CRuntimeClass* cls, DWORD resource) {
    SFViewConfig v;
    v.m_pClass = cls;
    v.m_nResourceID = resource;
    config_.m_ViewConfigs.push_back(v);
  }
  void SetActivityIds(std::vector<long> ids) { m_ActivityIDs = std::move(ids); }

  bool OnDrillDown(UINT flags, CPoint) override {
    calls.push_back("drill " + std::to_string(flags));
    return true;
  }
  void OnChangeSelection() override { calls.push_back("selection"); }
  // Recorded as "menu"; a menu of one popup with one entry when menuGiven.
  bool GetContextMenu(CMenu* menu, CRuntimeClass*) override {
    calls.push_back("menu");
    if (!menuGiven) return false;
    menu->CreateMenu();
    CMenu sub;
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING, 32785, "&Open");
    menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "popup");
    return true;
  }
  bool menuGiven = false;
  // The test owns the theme: a closed view only leaves its list.
  void RemoveView(CWnd* view) override {
    this->Detach(view);
    if (m_pLastActiveView == view) m_pLastActiveView = nullptr;
  }
  bool DoRefresh() override {
    calls.push_back("refresh");
    return true;
  }
  CComPtr<IPrVelmoraRequest2> GetVelmoraRequest() override { return request ? request : Base::GetVelmoraRequest(); }
  // A dropped result: recorded as "compare", the object kept.
  bool OnCompareActivityResult(IUnknown* object) override {
    calls.push_back("compare");
    compared = object;
    return true;
  }

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) override {
    if (nCode == static_cast<int>(CN_COMMAND) && !pExtra && !info) {
      commands.push_back(nID);
      return TRUE;
    }
    return Base::OnCmdMsg(nID, nCode, pExtra, info);
  }

  std::vector<UINT> commands;
  CComPtr<IPrVelmoraRequest2> request;
  CComPtr<IUnknown> compared;

 private:
  PrSamDataSource source_;
  SFThemeConfig config_;
};
using RecordingTheme = RecordingThemeOf<PrSamTheme>;

// The presentations' parent, standing in for the viewer: it records the
// notifications it gets and answers that the legend is shown.
class RecordingFrame : public CWnd {
 public:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* header = reinterpret_cast<SAMNMHDR*>(lParam);
    codes.push_back(header->hdr.code);
    if (header->hdr.code == kSamnGroupByChanged) modes.push_back(header->word4);  // a payload word follows
    if (header->hdr.code == SAMN_ISLEGENDVISIBLE) {
      header->word4 = 1;
      return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
  }
  std::vector<UINT> codes;
  std::vector<LONG_PTR> modes;
};

// Column metadata: ProcessName, PID, and two event columns.
inline CComPtr<IPrRowsetColumns> FixtureMetadata(const std::vector<std::pair<const char16_t*, ULONG>>& columns) {
  CComPtr<IPrRowsetColumns> c;
  EXPECT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&c.p)),
            S_OK);
  for (ULONG i = 0; c && i < columns.size(); ++i) {
    CComBSTR name(columns[i].first);
    c->AddNewColumn(name, VT_R8, i, columns[i].second);
  }
  return c;
}

inline std::vector<ColumnDesc> FixtureColumns() {
  return {{u"ProcessName", DBTYPE_WSTR, 40},
          {u"PID", DBTYPE_I4},
          {u"Clockticks", DBTYPE_R8},
          {u"Instructions Retired", DBTYPE_R8}};
}

inline std::vector<std::vector<MemoryCell>> FixtureCells(const std::vector<FixtureRow>& rows) {
  std::vector<std::vector<MemoryCell>> cells;
  for (const FixtureRow& r : rows) {
    std::u16string name(r.process.begin(), r.process.end());
    cells.push_back({name, r.id, r.clockticks, r.instructions});
  }
  return cells;
}

using windows_test::Python;

// A key's value in an INI file as python3's configparser reads it ("<none>"
// when the file has no such key).
inline std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
  return Python(
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1])\n"
      "print(c.get(sys.argv[2], sys.argv[3], fallback='<none>'))\n",
      {file, section, key});
}

// Pixels of a PNG by the independent reader, as the control tests read them.
using controls_test::Probe;
using controls_test::Rgba;

// The view of a theme in a captioned frame; the view owns itself (it is
// deleted with its window).
class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testkit::RegisterServerLibrary("liboutside_controls.so"), "");
    ASSERT_EQ(testkit::RegisterServerLibrary("liboutside_rowset_columns.so"), "");
    ASSERT_EQ(testkit::RegisterServerLibrary("libMaltroveAI.so"), "");  // holds the data objects' descriptors
    SFGenericCWnd::Instance()->Initalize();
    theme_ = std::make_unique<RecordingTheme>(home_.path() + "/run.tb5");
    // The per-result file starts as a copy of the general one; the tests
    // start from no saved layout or sort.
    const CString file(ini_.c_str());
    CString profile = CString(home_.path()) + "/";
    SetShellUserProfileDir(profile);
    ASSERT_TRUE(RestoreDefaultINI(GetGeneralINIFile()));
    ASSERT_TRUE(CreateARINIFile(file));
    for (const char* name : {"Processes-Table", "Modules-Table", "Hotspots-Table-Function", "Hotspots-Table-RVA"}) {
      const CString section(name);
      ColumnNameList none;
      SerializeColumnNameList(file, section, kColumnOrderKey, none, true);
      SerializeColumnNameList(file, section, kHiddenColumnsKey, none, true);
      int position = 0;
      SerializeLastSortCol(&file, &section, position, true);
    }
    rows_ = ParseFixture();
  }
  void TearDown() override {
    CloseView();
    frame_.DestroyWindow();
    window::PumpUntilIdle(false);
    theme_.reset();
    SFGenericCWnd::Cleanup();
  }

  // The fixture's rowset with its metadata (events 2 and 3), set on the
  // theme with a computed count column for each event column.
  void UseFixtureRowset(IRowset* rowset = nullptr) {
    CComPtr<IRowset> r;
    if (rowset) {
      r = rowset;
    } else {
      r.p = pelorin::oledb::CreateMemoryRowset(
          FixtureColumns(), FixtureCells(rows_), &IID_IPrRowsetColumns,
          FixtureMetadata({{u"ProcessName", 0}, {u"PID", 0}, {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}}));
    }
    theme_->SetThemeRowset(r);
    Rowset* vrs = theme_->GetThemeVRS();
    vrs->Reset();
    const int count = vrs->AddColumn("Clockticks events", -1, 0, 1007, 10000, 0);
    vrs->SetColumnKind(count, 1);
    const int percent = vrs->AddColumn("Clockticks %", -1, 1, 1006, 10000, 1223);
    vrs->SetColumnKind(percent, 2);
    for (size_t i = 0; i < rows_.size(); ++i) {
      vrs->SetCellDouble(static_cast<int>(i), count, rows_[i].clockticks * 10000);
      vrs->SetCellDouble(static_cast<int>(i), percent, rows_[i].clockticks * 100 / 1223);
    }
  }

  // The view-init notification as the framework sends it, from `from`
  // (the hidden window unless given).
  static void SendViewInit(CWnd* view, SFTheme* theme, HWND from = nullptr) {
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    struct {
      NMHDR hdr;
      LPARAM theme;
    } n{{from ? from : hidden->GetHandle(), hidden->GetCtrlID(), SFTheme::m_nPrViewInitNotify},
        reinterpret_cast<LPARAM>(theme)};
    view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&n));
  }
  // The item count the view answers (-7 when it does not take the notification).
  static LPARAM ItemCount(CWnd* view, HWND from = nullptr) {
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    struct {
      NMHDR hdr;
      LPARAM count;
    } n{{from ? from : hidden->GetHandle(), hidden->GetCtrlID(), kSamnGetItemCount}, -7};
    view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&n));
    return n.count;
  }

  // Opens `view` (of a class registered on the theme) in the frame.
  template <class View = PrList>
  View* OpenView(const char* caption = "Processes - Table", int width = 760, int height = 300,
                 SFTheme* theme = nullptr) {
    if (!frame_.GetSafeHwnd()) {
      EXPECT_TRUE(frame_.CreateEx(0, nullptr, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                                  nullptr));
    }
    auto* view = new View;
    CRect client;
    frame_.GetClientRect(&client);
    EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &frame_, AFX_IDW_PANE_FIRST, nullptr));
    SFTheme* shown = theme ? theme : theme_.get();
    SendViewInit(view, shown);
    shown->Attach(view);
    view->SendMessage(WM_INITIALUPDATE);
    windows_test::FitView(view, frame_);
    view_ = view;
    return view;
  }
  void CloseView() { windows_test::CloseShownView(view_); }

  hosted::GridView Grid() {
    hosted::GridView g{};
    EXPECT_TRUE(hosted::ReadGrid(view_->GetGrid(), &g));
    return g;
  }
  std::string Cell(LONG row, LONG column) {
    CComBSTR t;
    EXPECT_EQ(view_->GetGrid()->GetCellText(row, column, &t.m_str), S_OK);
    return t.m_str ? CString(t.m_str).str() : std::string();
  }
  std::string Title(LONG column) {
    CComBSTR t;
    view_->GetGrid()->GetColumnTitle(column, &t.m_str);
    return t.m_str ? CString(t.m_str).str() : std::string();
  }
  // Column ids in display order, hidden ones too.
  std::vector<std::string> TitlesInOrder() {
    std::vector<std::string> out;
    for (int id : Grid().order) out.push_back(Title(id));
    return out;
  }
  LONG RowData(LONG row) {
    CComVariant v;
    view_->GetGrid()->GetRowData(row, &v);
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  std::vector<LONG> SelectedData() {
    std::vector<LONG> out;
    const hosted::GridView g = Grid();
    for (size_t r = 0; r < g.selected.size(); ++r)
      if (g.selected[r]) out.push_back(RowData(static_cast<LONG>(r + 1)));
    return out;
  }
  std::string Snapshot(const std::string& name) {
    const std::string path = testkit::ProgramFolder() + "/../" + name;
    std::string error;
    EXPECT_TRUE(gdi::SnapshotWindow(frame_.m_hWnd, path, &error)) << error;
    return path;
  }
  CString Section() { return CString("Processes-Table"); }

  testkit::ScratchHome home_{"table_views"};
  std::string ini_ = home_.path() + "/run_1.ini";  // the settings file of run.tb5
  std::unique_ptr<RecordingTheme> theme_;
  std::vector<FixtureRow> rows_;
  RecordingFrame frame_;
  PrList* view_ = nullptr;
};

}  // namespace table_view_test
