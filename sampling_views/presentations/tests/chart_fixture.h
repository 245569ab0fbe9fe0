// What the bar-chart view tests share: a recording theme over an in-memory
// rowset with event columns, a captioned frame holding a chart view of a real
// size, the framework's view-init notification, the chart's state read back,
// and pictures read by the independent PNG reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "brevik/windows.h"
#include "command_recording.h"
#include "fixture.h"  // the hosted controls' test helpers
#include "com/runtime.h"
#include "gdi/render.h"
#include "hosted_controls/bar_list.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/presentations/bar_chart.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/themes/theme.h"
#include "oleaut/bstr.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"
#include "window/system.h"
#include "window_test_support.h"

namespace chart_test {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::MemoryCell;

// One rowset row: its label and one count per event column.
struct Row {
  std::u16string label;
  std::vector<double> counts;
};

// The metadata of the rowset: every column's name and flags.
inline CComPtr<IPrRowsetColumns> Metadata(const std::vector<std::pair<std::u16string, ULONG>>& columns) {
  CComPtr<IPrRowsetColumns> c;
  EXPECT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&c.p)),
            S_OK);
  for (ULONG i = 0; c && i < columns.size(); ++i) {
    CComBSTR name(columns[i].first.c_str());
    c->AddNewColumn(name, VT_R8, i, columns[i].second);
  }
  return c;
}

// A rowset of a label column (`labelName`) and the event columns `events`
// (with processor columns "0", "1" after each event when `processors`).
inline CComPtr<IRowset> EventRowset(const std::u16string& labelName, const std::vector<std::u16string>& events,
                                    const std::vector<Row>& rows, int processors = 0) {
  std::vector<ColumnDesc> columns = {{labelName, DBTYPE_WSTR, 80}};
  std::vector<std::pair<std::u16string, ULONG>> meta = {{labelName, 0}};
  for (const auto& e : events) {
    columns.push_back({e, DBTYPE_R8});
    meta.push_back({e, kColumnEvent});
    for (int p = 0; p < processors; ++p) {
      const std::u16string number(1, static_cast<char16_t>(u'0' + p));
      columns.push_back({number, DBTYPE_R8});
      meta.push_back({number, kColumnProcessor});
    }
  }
  std::vector<std::vector<MemoryCell>> cells;
  for (const Row& r : rows) {
    std::vector<MemoryCell> line = {r.label};
    std::size_t k = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      line.emplace_back(k < r.counts.size() ? r.counts[k] : 0.0);
      ++k;
      for (int p = 0; p < processors; ++p, ++k) line.emplace_back(k < r.counts.size() ? r.counts[k] : 0.0);
    }
    cells.push_back(std::move(line));
  }
  CComPtr<IPrRowsetColumns> metadata = Metadata(meta);
  CComPtr<IRowset> rowset;
  rowset.p = pelorin::oledb::CreateMemoryRowset(columns, cells, &IID_IPrRowsetColumns, metadata);
  return rowset;
}

// The viewer's side of the theme's notifications: a captioned frame that
// records the legend and add-in notifications it gets (the legend shown).
class RecordingViewer : public CWnd {
 public:
  std::vector<std::string>* calls = nullptr;
  std::vector<CComPtr<IPrDataObject>> opened;  // the data objects a drill-down hands over
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == SAMN_OPENDATAOBJECT) {
      opened.emplace_back(reinterpret_cast<IPrDataObject*>(reinterpret_cast<SAMNMHDR*>(lParam)->word4));
      *result = 0;
      return TRUE;
    }
    if (message == WM_NOTIFY && calls) {
      auto* n = reinterpret_cast<SAMNMHDR*>(lParam);
      switch (n->hdr.code) {
        case SAMN_ISLEGENDVISIBLE: n->word4 = 1; break;
        case SAMN_UPDATELEGENDCOLUMN: calls->push_back("legend column " + std::to_string(n->word4)); break;
        case SAMN_SHOWLEGENDROW: calls->push_back("legend row " + std::to_string(n->word4)); break;
        case SAMN_UPDATEUIINFO: calls->push_back("ui info"); break;
        case SAMN_UPDATESTATUSBAR: calls->push_back("status bar"); break;
        case SAMN_SHOWLEGEND: calls->push_back("show legend"); break;
        default: break;
      }
      *result = 0;
      return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
};

// A sampling theme that records what the chart asks of it.
class RecordingTheme : public NavigatorRecording<PrSamTheme>, public PrChartThemeLink {
 public:
  CString ini;  // the result INI file ("" none)
  bool hotspot = false;
  int groupBy = 4;
  CString groupTitle = "Function";
  bool menuGiven = true;
  CComPtr<IUnknown> compared;

  explicit RecordingTheme(const char* focus) { m_strFocusColName = focus; }
  void SetSortApplied(bool on) { m_bSortApplied = on; }
  void SetFocusColumn(const char* name) { m_strFocusColName = name; }

  bool GetIDataSourceFromICol(IUnknown*, IPrDataSource1** out) override {
    *out = nullptr;
    return true;  // every event column counts, without a data source of its own
  }
  bool OnCompareActivityResult(IUnknown* dataObject) override {
    compared = dataObject;
    calls.push_back("compare");
    return true;
  }
  void OnChangeSelection() override { calls.push_back("selection"); }
  bool OnDrillDown(UINT, CPoint) override {
    calls.push_back("drill");
    return true;
  }
  bool GetContextMenu(CMenu* menu, CRuntimeClass*) override {
    calls.push_back("menu");
    if (!menuGiven) return false;
    menu->CreatePopupMenu();
    CMenu sub;
    sub.CreatePopupMenu();
    menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "popup");
    return true;
  }
  // The hotspot bar's choice, routed by the view to its theme; commands the
  // view re-sends, recorded as "command <id>".
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
    if (code == static_cast<int>(CN_COMMAND) && !extra && !info && id >= 32700) {
      calls.push_back("command " + std::to_string(id));
      return TRUE;
    }
    if (HIWORD(code) == WM_NOTIFY && LOWORD(code) == SAMN_GROUPBYCHANGED && extra && !info) {
      const auto* n = reinterpret_cast<const SAMNMHDR*>(static_cast<AFX_NOTIFY*>(extra)->pNMHDR);
      calls.push_back("group by " + std::to_string(n->word4));
      return TRUE;
    }
    return PrSamTheme::OnCmdMsg(id, code, extra, info);
  }
  CString GetARININame() override { return ini; }
  bool IsHotspotTheme() override { return hotspot; }
  int GetGroupByMode() override { return groupBy; }
  CString GetGroupByTitle() override { return groupTitle; }
  bool IsSymbolAvailable() override { return true; }
  bool IsSourceSymbolAvailable() override { return false; }
  bool IsClassSymbolAvailable() override { return true; }

  bool Called(const std::string& what) const {
    for (const auto& c : calls) {
      if (c == what) return true;
    }
    return false;
  }
};

// A frame with a caption and a chart view filling its client area.
class ChartFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new testkit::ScratchHome("maltrove-chart");
    for (const char* server : {"liboutside_controls.so", "liboutside_rowset_columns.so"}) {
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    }
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void TearDown() override {
    if (frame_.GetSafeHwnd()) frame_.DestroyWindow();
    window::PumpUntilIdle(false);
  }

  // Makes the frame and a view of `cls` on `theme`, then its initial update.
  template <class View = PrBarChartList>
  View* Open(PrSamTheme* theme, const char* caption = "Processes - Horizontal Bar Chart", int width = 820,
             int height = 560, CRuntimeClass* cls = nullptr) {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    auto* recording = dynamic_cast<RecordingTheme*>(theme);
    frame_.calls = recording ? &recording->calls : nullptr;
    if (!frame_.GetSafeHwnd()) {
      EXPECT_TRUE(frame_.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), caption,
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr));
    }
    CRect client;
    frame_.GetClientRect(&client);
    CRuntimeClass* runtime = cls ? cls : View::GetThisClass();
    auto* view = static_cast<View*>(runtime->CreateObject());
    EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &frame_, AFX_IDW_PANE_FIRST, nullptr));
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    struct {
      NMHDR hdr;
      LPARAM theme;
    } init{{hidden->GetHandle(), hidden->GetCtrlID(), SFTheme::m_nPrViewInitNotify},
           reinterpret_cast<LPARAM>(static_cast<SFTheme*>(theme))};
    view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&init));
    view->SendMessage(WM_INITIALUPDATE);
    window::PumpUntilIdle(false);
    Paint();
    return view;
  }
  // Paints the whole frame once, so the chart reports its range.
  void Paint() {
    gdi::RenderWindow(frame_.m_hWnd);
    window::PumpUntilIdle(false);
  }
  std::string Snapshot(const std::string& name) {
    const std::string path = testkit::ProgramFolder() + "/../" + name;
    std::string error;
    EXPECT_TRUE(gdi::SnapshotWindow(frame_.m_hWnd, path, &error)) << error;
    return path;
  }
  static hosted::BarListView ChartView(PrBarChartList* view) {
    hosted::BarListView v;
    if (view->GetChart()) {
      EXPECT_TRUE(hosted::ReadBarList(view->GetChart(), &v));
    }
    return v;
  }
  // The frame picture's pixel of a point in `wnd`'s client coordinates.
  static POINT InPicture(CWnd& frame, HWND wnd, POINT p) {
    ::ClientToScreen(wnd, &p);
    ::ScreenToClient(frame.m_hWnd, &p);
    return POINT{p.x, p.y + GetSystemMetrics(SM_CYCAPTION)};
  }
  // Sends a header notification as the header control would.
  static LRESULT HeaderNotify(PrBarChartList* view, UINT code, int item, HDITEM* pitem = nullptr) {
    NMHEADER n{};
    n.hdr.hwndFrom = view->GetHeader()->m_hWnd;
    n.hdr.idFrom = kChartHeaderId;
    n.hdr.code = code;
    n.iItem = item;
    n.pitem = pitem;
    return view->SendMessage(WM_NOTIFY, kChartHeaderId, reinterpret_cast<LPARAM>(&n));
  }
  // A notification from the hidden window with payload words.
  static LRESULT HiddenNotify(PrBarChartList* view, UINT code, std::vector<LPARAM> words, HWND from = nullptr) {
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    std::vector<LPARAM> block(3 + words.size());
    NMHDR* hdr = reinterpret_cast<NMHDR*>(block.data());
    hdr->hwndFrom = from ? from : hidden->GetHandle();
    hdr->idFrom = hidden->GetCtrlID();
    hdr->code = code;
    for (std::size_t i = 0; i < words.size(); ++i) block[3 + i] = words[i];
    const LRESULT r = view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(block.data()));
    if (!words.empty()) words[0] = block[3];
    return r;
  }
  static int HeaderWidth(PrBarChartList* view, int item) {
    HDITEM h{};
    h.mask = HDI_WIDTH;
    view->GetHeader()->GetItem(item, &h);
    return h.cxy;
  }

  static testkit::ScratchHome* home_;
  RecordingViewer frame_;
};
inline testkit::ScratchHome* ChartFrame::home_ = nullptr;

// Pictures are read by the hosted controls' independent PNG reader.
using controls_test::Probe;
using controls_test::Rgba;

using windows_test::Python;

}  // namespace chart_test
