// The theme base against a recording viewer window and fake presentations:
// its message map, its notifications, the view openers and the navigator's
// codes, "view as" and auxiliary views, the context menu, the source view,
// thread rename and module re-association, the Excel report, tuning advice,
// and a theme that the viewer deletes inside its own send.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "../../tests/engine_doubles.h"
#include "brevik/datasource.h"
#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "classlib/menu.h"
#include "classlib/wnd.h"
#include "com/factory.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "tuning_advice/tuning_advice.h"
#include "maltrove/data/settings.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "module_symbols/module_symbols.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "os/file_store.h"
#include "attached_theme.h"
#include "presentation_double.h"
#include "theme_doubles.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace theme_base_test {
namespace {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::MemoryCell;

// One notification as the viewer saw it (payload words copied).
struct Note {
  UINT code;
  HWND from;
  UINT_PTR id;
  // What a word holds depends on the code: a pointer, an index or a slot for an answer. The copy
  // keeps what the theme sent, not what the viewer wrote back.
  LONG_PTR word4, word5, word6;
};

// The sampling viewer: records every WM_NOTIFY and lets a test answer it.
class Viewer : public CWnd {
 public:
  // Grows in order of arrival until a test clears it, so tests that compare the whole list clear
  // it before the step they measure.
  std::vector<Note> notes;
  // May be empty. It gets the sender's own header, not a copy, so a value written into a word is
  // what the theme reads when the send returns.
  std::function<void(SAMNMHDR*)> answer;
  // Reads lParam as the long header without checking the code, so a plain NMHDR must not be sent
  // to this window as WM_NOTIFY. Other messages go on to CWnd.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* h = reinterpret_cast<SAMNMHDR*>(lParam);
      // Recorded before the answer runs, because the answer may overwrite the words or even delete
      // the sending theme.
      notes.push_back({h->hdr.code, h->hdr.hwndFrom, h->hdr.idFrom, h->word4, h->word5, h->word6});
      if (answer) answer(h);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // The codes alone, so that one comparison checks the order and the number of sends.
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const Note& n : notes) codes.push_back(n.code);
    return codes;
  }
};

using theme_doubles::Presentation;

// The other two presentation classes of the test configuration.
class ChartPresentation : public Presentation {
  // Adds nothing but a runtime class of its own, by which the view table and the context menu tell
  // it from the plain presentation.
  DECLARE_DYNCREATE(ChartPresentation)
};
IMPLEMENT_DYNCREATE(ChartPresentation, Presentation)
class SummaryPresentation : public Presentation {
  // Listed in the view table as an auxiliary view, so it belongs to the auxiliary commands and not
  // to "View As".
  DECLARE_DYNCREATE(SummaryPresentation)
};
IMPLEMENT_DYNCREATE(SummaryPresentation, Presentation)

// A module grid: answers its rows with levels itself.
class GridPresentation : public Presentation, public PrModuleGridSelection {
 public:
  // The array comes from new[] and passes to the caller, who must release it with delete[]. Each
  // pair is row then kind: {9, 1} is row 9 of kind 1.
  bool GetSelectedRowsWithLevels(int& count, ViewInfo*& rows) override {
    count = 3;
    rows = new ViewInfo[3]{{7, 0}, {8, 1}, {9, 1}};
    return true;
  }
};

// A request whose drill-down data object, rename and re-association are
// recorded.
class ViewRequest : public testing_engine::Request {
 public:
  // False makes the drill-down call fail, which sends the openers down the path where the theme
  // makes its own data object.
  bool giveDataObject = false;
  // Counts failed requests too, since it is raised before the flag is looked at.
  int drillAsks = 0;
  // Holds a reference to each object handed out, so they live at least as long as this request.
  std::vector<CComPtr<IUnknown>> made;
  // Flat list: each call appends four texts in the order process, thread, user, name.
  std::vector<std::string> renamed;
  // One entry per call, each with three texts: the names, the paths and the modes, joined by
  // commas.
  std::vector<std::vector<std::string>> reassociated;
  // Null makes GetDataSourceCollection fail, which is how a test without engine data sources runs.
  CComPtr<IPrDataSourceCollection1> sources;
  HRESULT CreateDrillDownDataObject(IUnknown** out) override {
    ++drillAsks;
    *out = nullptr;
    if (!giveDataObject) return E_FAIL;
    CComPtr<IPrDataObject> object;
    host::CreateDataObject(&object.p);
    // The list takes a reference of its own here; the one held by the local pointer is then
    // detached to the caller. Without the first, the list would hold an object that the caller may
    // already have freed.
    made.emplace_back(object.p);
    *out = object.Detach();
    return S_OK;
  }
  // Reads the strings during the call and keeps copies, so the caller remains free to release its
  // BSTRs.
  HRESULT RenameThread(BSTR process, BSTR thread, BSTR user, BSTR name) override {
    for (BSTR b : {process, thread, user, name}) renamed.push_back(CString(b).str());
    return S_OK;
  }
  // Turns each array into one text so a test can compare whole calls. Two modules give for example
  // "c.so,a.so", "/lib/,/bin/" and "32,32".
  HRESULT ReassociateModules(VARIANT names, VARIANT paths, VARIANT modes) override {
    std::vector<std::string> row;
    for (VARIANT* v : {&names, &paths, &modes}) {
      std::string joined;
      // A variant of another type, or an array that is null, leaves its text empty instead of
      // stopping the call, so the row still has three entries.
      if (v->vt == (VT_ARRAY | VT_BSTR) && v->parray) {
        // Walks the first dimension from index 0, which takes the lower bound to be 0.
        for (ULONG i = 0; i < v->parray->rgsabound[0].cElements; ++i) {
          BSTR b = nullptr;
          LONG index = static_cast<LONG>(i);
          // SafeArrayGetElement gives back a copy of the string, so each pass has to free it.
          SafeArrayGetElement(v->parray, &index, &b);
          joined += (i ? "," : "") + CString(b).str();
          SysFreeString(b);
        }
      }
      row.push_back(joined);
    }
    reassociated.push_back(row);
    return S_OK;
  }
  HRESULT GetDataSourceCollection(IPrDataSourceCollection1** out) override {
    *out = nullptr;
    // CopyTo adds a reference for the caller; the request keeps its own.
    return sources ? sources.CopyTo(out) : E_FAIL;
  }
};

// Puts a recording request and one fixed selected item where the base asks for its own, and opens
// the base's members to the tests. The rest of the behaviour is the base's.
class TestTheme : public PrSamTheme {
 public:
  // CreateInstance hands the object out as a raw pointer; wrapping it in the smart pointer at once
  // gives it an owner before the constructor body runs.
  CComPtr<com::Object<ViewRequest>> request = [] {
    com::Object<ViewRequest>* r = nullptr;
    com::Object<ViewRequest>::CreateInstance(&r);
    return CComPtr<com::Object<ViewRequest>>(r);
  }();
  // The item that PackSelectedItems adds. The tuning advice test replaces it with an unselected
  // one to keep it out of the scopes.
  PrSamItem packed{"packed", "77"};
  // Stores the request in the base's member on the first call, so base code that reads the member
  // later finds the same object.
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override {
    if (!m_pGeneralRequest) m_pGeneralRequest = request.p;
    return m_pGeneralRequest;
  }
  // Appends to the process level whatever the active view has selected. A last process named
  // "packed" is therefore proof that an opener asked the theme for its selection.
  bool PackSelectedItems(PrSamInfo* info) override {
    info->m_Processes.m_Processes.push_back(packed);
    return true;
  }
  // Both pointers are borrowed. The fixture passes nulls before it deletes the theme, so the theme
  // does not reach its source or configuration while it goes.
  void Use(SFDataSource* source, SFThemeConfig* config) {
    m_pDataSource = source;
    m_pThemeConfig = config;
  }
  // Sets the rows directly, without the work that SetThemeRowset does on a new rowset.
  void UseRowset(IRowset* rowset) { m_pGeneralRowset = rowset; }
};

// The position in this table is the theme index that the openers put in the create context: 0
// processes, 1 threads, 2 modules, 3 hotspots. Reordering it breaks the expected indices
// throughout.
SFRuntimeClass gThemes[] = {{RUNTIME_CLASS(PrSamProcessTheme), 1011, kSFSamplingTheme},
                            {RUNTIME_CLASS(PrSamThreadTheme), 1012, kSFSamplingTheme},
                            {RUNTIME_CLASS(PrSamModuleTheme), 1013, kSFSamplingTheme},
                            {RUNTIME_CLASS(PrSamFunctionTheme), 1014, kSFSamplingTheme}};
// The position is the presentation index behind the commands: "view as" 32786 plus position,
// auxiliary view 32802 plus position. The summary at position 2 is thus 32804.
SFRuntimeClass gViews[] = {{RUNTIME_CLASS(Presentation), 1008, kSFMainView},
                           {RUNTIME_CLASS(ChartPresentation), 1010, kSFMainView},
                           {RUNTIME_CLASS(SummaryPresentation), 1023, kSFAuxiliaryView}};

// Process, thread and module levels each with one item.
PrSamInfo* FullDescriptor() {
  // Allocated with new; the fixture hands it straight to PackSamUIInfo2IDO and does not delete it.
  auto* info = new PrSamInfo;
  // Differs from the name derived from the result file, /r/run.sdb, so a test can tell which of
  // the two an opener used.
  info->m_DBFiles = {"/r/own.sdb"};
  info->m_Processes.m_Processes = {PrSamItem("p", "1")};
  info->m_Threads.m_Processes = {PrSamItem("p", "1")};
  info->m_Threads.m_Threads = {PrSamItem("t", "11")};
  info->m_Modules.m_Processes = {PrSamItem("p", "1")};
  info->m_Modules.m_Modules = {PrSamItem("m", "21")};
  return info;
}

// Builds one complete theme for each test: viewer window, data source, configuration, descriptor,
// then the theme that uses them all. No presentation is active at the start, so that a test can
// also check the theme without one; Activate joins the chain from theme to viewer.
class ThemeBase : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the first CreateDataObject of the set-up.
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
    // Throws away boxes recorded by earlier tests, so that later counts are this test's own.
    window::TakeMessageBoxRecords();
    // The viewer needs a real window, since the notifications arrive through its window procedure.
    ASSERT_TRUE(viewer_.CreateEx(0, nullptr, "viewer", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
    // The data source of one result with the three themes registered.
    CComPtr<IPrDataObject> opened;
    ASSERT_EQ(host::CreateDataObject(&opened.p), S_OK);
    auto* files = new PrSamInfo;
    // The openers swap the extension: /r/run.tb5 becomes /r/run.sdb in the descriptors they send,
    // and the frame title shows the name as it stands here.
    files->m_ResultFiles = {"/r/run.tb5"};
    // Becomes the data source's selected event, which the hidden column test relies on.
    files->m_strSelectedEvent = "Clockticks";
    ASSERT_TRUE(PackSamUIInfo2IDO(opened, files));
    source_ = new PrSamDataSource;
    source_->OnOpenDataSource(opened);
    for (SFRuntimeClass& t : gThemes) {
      // Views and formats are passed by pointer, so each theme gets fresh vectors and nothing done
      // to them carries over to the next.
      std::vector<SFRuntimeClass> views(std::begin(gViews), std::end(gViews));
      std::vector<WORD> formats;
      ASSERT_TRUE(source_->AddTheme(&formats, &t, &views));
    }
    // Same order as gViews, so an index into the configuration and a position in the table mean
    // the same presentation.
    config_.m_ViewConfigs = {SFViewConfig(&gViews[0]), SFViewConfig(&gViews[1]), SFViewConfig(&gViews[2])};
    // The id of the first entry in gThemes. TestTheme has no entry of its own there.
    config_.m_nThemeResourceID = 1011;
    ASSERT_EQ(host::CreateDataObject(&data_object_.p), S_OK);
    ASSERT_TRUE(PackSamUIInfo2IDO(data_object_, FullDescriptor()));
    theme_ = new TestTheme;
    // Create takes the descriptor first; Use then puts in the source and the configuration,
    // overriding what the base holds for them.
    theme_->Create(data_object_);
    theme_->Use(source_, &config_);
    // The presentation leads to the viewer, but the theme does not know the presentation until a
    // test calls Activate.
    view_.viewer = &viewer_;
  }
  // Takes things down in the reverse order of use: the theme first, then the data source it points
  // to, then the window that received its sends.
  void TearDown() override {
    // Null after the test in which the viewer deletes the theme; without this check it would be
    // deleted twice.
    if (theme_) {
      theme_->SetLastActiveView(nullptr);
      theme_->Use(nullptr, nullptr);
      delete theme_;
    }
    delete source_;
    viewer_.DestroyWindow();
  }
  // From here on, the theme's notifications reach the viewer through this presentation. The theme
  // keeps a plain pointer, so a local presentation must be replaced or cleared before it goes out
  // of scope.
  void Activate(Presentation& view) { theme_->SetLastActiveView(&view); }

  Viewer viewer_;
  Presentation view_;
  PrSamDataSource* source_ = nullptr;
  SFThemeConfig config_;
  CComPtr<IPrDataObject> data_object_;
  // Owned by the fixture, unless a test passes it to the data source for removal and sets this to
  // null.
  TestTheme* theme_ = nullptr;
};

// The handler that a command or notification reaches, as the map stores it.
template <class Pmf>
AFX_PMSG Stored(Pmf pmf) {
  // Brings handlers of different signatures to the one type that the message map stores, so they
  // can be compared with the pointer that a lookup returns.
  return AfxPmsg(pmf);
}

TEST_F(ThemeBase, MessageMapRoutesEveryCommandAndTheCompletedNotifications) {
  using V = void (PrSamTheme::*)();
  using U = void (PrSamTheme::*)(UINT);
  // For the ranges, both ends are listed: 32786 to 32795 for "view as" and 32802 to 32807 for
  // auxiliary views. An end set wrong by one would therefore show.
  const struct {
    UINT id;
    AFX_PMSG handler;
  } commands[] = {
      {32778, Stored(static_cast<V>(&PrSamTheme::OnCompareActivityResult))},
      {32796, Stored(static_cast<V>(&PrSamTheme::OnToggleLegendTableState))},  // before the view-as range
      {32772, Stored(static_cast<V>(&PrSamTheme::OnCopy))},
      {32786, Stored(static_cast<U>(&PrSamTheme::OnViewAs))},
      {32795, Stored(static_cast<U>(&PrSamTheme::OnViewAs))},
      {32802, Stored(static_cast<U>(&PrSamTheme::OnAuxView))},
      {32807, Stored(static_cast<U>(&PrSamTheme::OnAuxView))},
      {32860, Stored(static_cast<V>(&PrSamTheme::DoRefreshHandler))},
      {57281, Stored(static_cast<V>(&PrSamTheme::OpenExcelReport))},
      {32801, Stored(static_cast<V>(&PrSamTheme::OpenExcelReport))},
      {32809, Stored(static_cast<V>(&PrSamTheme::OnRequestTARNAdvice))},
      {57252, Stored(static_cast<V>(&PrSamTheme::OnEditModuleResolution))},
      {32810, Stored(static_cast<V>(&PrSamTheme::OnSelectAllItems))},
      {57254, Stored(static_cast<V>(&PrSamTheme::OnSelectAllItems))},
      {57261, Stored(static_cast<V>(&PrSamTheme::OnF1Help))},
      {32837, Stored(static_cast<V>(&PrSamTheme::OnToggleCPUInfoState))},
      {61503, Stored(static_cast<V>(&PrSamTheme::OnToggleSumPane))},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.id);
    AFX_CMDHANDLERINFO info{};
    // With a handler info passed in, OnCmdMsg looks the entry up and fills the info without
    // calling the handler, so no command has any effect here.
    ASSERT_TRUE(theme_->OnCmdMsg(c.id, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, theme_);
    EXPECT_TRUE(info.pmf == c.handler);
  }
  AFX_CMDHANDLERINFO none{};
  // One past the last auxiliary command, 32807, and one before advice, 32809. It must find no
  // entry, or the range is too wide.
  EXPECT_FALSE(theme_->OnCmdMsg(32808, CN_COMMAND, nullptr, &none)) << "between the auxiliary range and advice";

  // The notification entries are keyed by the hidden window's control id, which is known at run
  // time and so cannot be written as a constant here.
  const UINT hidden = SFGenericCWnd::Instance()->GetCtrlID();
  const struct {
    UINT code;
    AFX_PMSG handler;
  } notes[] = {{SAMN_GETCURRENTSELECTION, Stored(&PrSamTheme::OnSamGetCurrentSelection)},
               {SAMN_SYNCSELECTION, Stored(&PrSamTheme::OnSyncSelection)}};
  for (const auto& n : notes) {
    SCOPED_TRACE(n.code);
    // OnCmdMsg expects the message in the high word and the notification code in the low word. The
    // cast keeps the low 16 bits of the code, so its upper bits do not spill into the message.
    const int code = static_cast<int>(MAKELONG(static_cast<WORD>(n.code), WM_NOTIFY));
    AFX_CMDHANDLERINFO info{};
    ASSERT_TRUE(theme_->OnCmdMsg(hidden, code, nullptr, &info)) << "completed when the library loaded";
    EXPECT_TRUE(info.pmf == n.handler);
    // The right code with the neighbouring control id must fail, which shows that the lookup
    // compares the sender as well as the code.
    EXPECT_FALSE(theme_->OnCmdMsg(hidden + 1, code, nullptr, &info)) << "another sender is ignored";
  }
}

TEST_F(ThemeBase, SelectionPaneNotificationsAnswerInTheirWords) {
  const UINT hidden = SFGenericCWnd::Instance()->GetCtrlID();
  PrSamInfo info;
  info.m_Processes.m_Processes = {PrSamItem("p", "1")};
  SAMNMHDR get = maltrove::NotifyHeader(SAMN_GETCURRENTSELECTION);
  // The word carries the address of the descriptor, so the handler changes this very object and
  // the test can look at it afterwards.
  get.word4 = reinterpret_cast<LONG_PTR>(&info);
  // A starting value that the base does not answer, so the 0 expected below must have been written
  // by the handler.
  get.word5 = 9;
  LRESULT result = 0;
  // Without a handler info the lookup goes on to call the handler, which needs this pair: where to
  // put the result and which header to read.
  AFX_NOTIFY notify{&result, &get.hdr};
  ASSERT_TRUE(
      theme_->OnCmdMsg(hidden, static_cast<int>(MAKELONG(SAMN_GETCURRENTSELECTION, WM_NOTIFY)), &notify, nullptr));
  EXPECT_EQ(get.word5, 0) << "the base's level";
  EXPECT_TRUE(info.m_Processes.m_Processes.empty()) << "the base resets the descriptor";

  SAMNMHDR sync = maltrove::NotifyHeader(SAMN_SYNCSELECTION);
  sync.word5 = 3;
  // All low bits are set plus one bit above them. Clearing one byte turns 0x1FF into 0x100, while
  // writing the whole word would give 0.
  sync.word6 = 0x1FF;
  notify.pNMHDR = &sync.hdr;
  ASSERT_TRUE(theme_->OnCmdMsg(hidden, static_cast<int>(MAKELONG(SAMN_SYNCSELECTION, WM_NOTIFY)), &notify, nullptr));
  EXPECT_EQ(sync.word5, 0);
  EXPECT_EQ(sync.word6, 0x100) << "only the low byte says nothing was applied";
}

TEST_F(ThemeBase, SendersReachTheViewerThroughTheActivePresentation) {
  // Without an active presentation nothing is sent and answers keep their
  // first values.
  theme_->NotifyAddinUpdateUIInfo();
  // With nobody to ask, the answer slot keeps the value it had before the send, which reads as
  // hidden.
  EXPECT_FALSE(theme_->IsLegendTblVisible());
  EXPECT_EQ(theme_->GetActiveIPrChildFrame(), nullptr);
  EXPECT_TRUE(viewer_.notes.empty());

  Activate(view_);
  bool legend = false;
  viewer_.answer = [&](SAMNMHDR* h) {
    // Both answers carry 0x100, so a sender that tested the whole word would take the hidden
    // legend for a visible one.
    if (h->hdr.code == SAMN_ISLEGENDVISIBLE) h->word4 = legend ? 0x101 : 0x100;  // only the low byte counts
    if (h->hdr.code == SAMN_GETCHILDFRAME) h->word4 = 0x4321;
  };
  // Column and row updates first ask whether the legend is visible. Two calls on a hidden legend
  // therefore give two questions and no update.
  theme_->UpdateLegendCol(4);
  theme_->MakeLegendItemVisible(2);
  EXPECT_EQ(viewer_.Codes(), (std::vector<UINT>{SAMN_ISLEGENDVISIBLE, SAMN_ISLEGENDVISIBLE}))
      << "the legend is hidden: only asked";
  viewer_.notes.clear();

  legend = true;
  // Each sender with the code that it should send last and the value in its first word; 0 where it
  // has nothing to pass.
  const struct {
    std::function<void()> send;
    UINT code;
    LONG_PTR word4;
  } senders[] = {
      {[&] { theme_->NotifyAddinUpdateStatusBar(); }, SAMN_UPDATESTATUSBAR, 0},
      {[&] { theme_->NotifyAddinUpdateUIInfo(); }, SAMN_UPDATEUIINFO, 0},
      {[&] { theme_->UpdateToolBarState(); }, SAMN_UPDATETOOLBAR, 0},
      {[&] { theme_->OnToggleLegendTableState(); }, SAMN_TOGGLELEGEND, 0},
      {[&] { theme_->MakeLegendTblVisible(); }, SAMN_SHOWLEGEND, 0},
      {[&] { theme_->UpdateLegendTable(); }, SAMN_UPDATELEGEND, 0},
      {[&] { theme_->UpdateLegendCol(4); }, SAMN_UPDATELEGENDCOLUMN, 4},
      {[&] { theme_->MakeLegendItemVisible(2); }, SAMN_SHOWLEGENDROW, 2},
  };
  for (const auto& s : senders) {
    SCOPED_TRACE(s.code);
    viewer_.notes.clear();
    s.send();
    ASSERT_FALSE(viewer_.notes.empty());
    // The last note is the one to check, because the column and row senders put a visibility
    // question before it.
    const Note& n = viewer_.notes.back();
    EXPECT_EQ(n.code, s.code);
    // The sender named in the header is the hidden window and not the presentation, which matches
    // the control id that the message map listens for.
    EXPECT_EQ(n.from, SFGenericCWnd::Instance()->GetHandle());
    EXPECT_EQ(n.id, SFGenericCWnd::Instance()->GetCtrlID());
    EXPECT_EQ(n.word4, s.word4);
  }
  EXPECT_TRUE(theme_->IsLegendTblVisible());
  // An arbitrary number stands in for a frame pointer. It is compared and never followed.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(theme_->GetActiveIPrChildFrame()), 0x4321);

  CString caption;
  // The word points to the caption's characters. They are copied during the send, so the test does
  // not depend on how long the sender keeps them.
  viewer_.answer = [&](SAMNMHDR* h) { caption = reinterpret_cast<const char*>(h->word4); };
  theme_->SetFrameTitle();
  EXPECT_EQ(caption, "Sampling  - [/r/run.tb5]") << "no theme name, the first result file";
}

TEST_F(ThemeBase, RefreshAndProcessorToggleTellTheViewer) {
  Activate(view_);
  theme_->OnToggleCPUInfoState();
  // Looks at the last code and leaves open what the toggle sends before it.
  EXPECT_EQ(viewer_.Codes().back(), SAMN_UPDATEUIINFO);
  viewer_.notes.clear();
  theme_->OnChangeSelection();
  // Here the whole list must match: the status bar first, then the toolbar, and nothing else.
  EXPECT_EQ(viewer_.Codes(), (std::vector<UINT>{SAMN_UPDATESTATUSBAR, SAMN_UPDATETOOLBAR}));
}

// What one drill-down sent: the framework information and descriptor of
// the 57292 data object, and which signature formats it carries.
struct Sent {
  // The starting values are ones that no case expects, so a field that the viewer never filled in
  // fails its check.
  int themeIndex = -2;
  bool searchLive = false, createOnTheme = true, anySource = true;
  SFTheme* theme = nullptr;
  bool processes = false, threads = false, modules = false;
  std::vector<CString> dbFiles;
  // Taken from m_nReuseSecond: 0 when a live window may be reused, 1 when a new one is wanted. 9
  // means not filled in.
  DWORD newWindow = 9;
  bool packed = false;
  bool threadSignature = false, processSignature = false;
  CString modulePath;
};

TEST_F(ThemeBase, ViewOpenersDescribeTheirTarget) {
  Activate(view_);
  // Needed for the thread case. Without thread support OpenThreadView(r, false) would go to theme
  // 2 instead of 1, as the end of this test shows.
  source_->SetMultipleThreadState(true);
  Sent got;
  int sends = 0;
  viewer_.answer = [&](SAMNMHDR* h) {
    // The openers may send other notifications as well; those are not counted, so the expected
    // single send refers to data objects alone.
    if (h->hdr.code != SAMN_OPENDATAOBJECT) return;
    ++sends;
    auto* object = reinterpret_cast<IPrDataObject*>(h->word4);
    SFInfo* info = GetBREVIKInfoFromIDO(object);
    PrSamInfo* d = GetSamUIInfoFromIDO(object);
    // A failed assertion here leaves the lambda and not the test. The fields then keep their
    // starting values and the checks after the call fail too.
    ASSERT_TRUE(info && d && info->GetCreateContext());
    got.themeIndex = info->GetCreateContext()->m_nThemeIndex;
    got.searchLive = info->GetCreateContext()->m_bSearchLive;
    got.createOnTheme = info->GetCreateContext()->m_bCreateOnTheme;
    got.anySource = info->GetCreateContext()->m_bAnySourceOfFactory;
    got.theme = info->m_pTheme;
    got.threads = !d->m_Threads.m_Threads.empty();
    got.modules = !d->m_Modules.m_Modules.empty();
    got.dbFiles = d->m_DBFiles;
    got.newWindow = d->m_nReuseSecond;
    // The packed item is appended, so it is looked for at the end of the process level, behind any
    // process that the opener kept.
    got.packed = !d->m_Processes.m_Processes.empty() && d->m_Processes.m_Processes.back().m_strFirst == "packed";
    LONG count = 0;
    object->HasFormat(PrSamCFFormat::Instance()->GetFormat(kFmtThreadView), &count);
    got.threadSignature = count > 0;
    object->HasFormat(PrSamCFFormat::Instance()->GetFormat(kFmtProcessView), &count);
    got.processSignature = count > 0;
  };
  // For each opener: the target's theme index, whether the thread and module levels stay filled,
  // whether the database file is derived from the result file, and whether the request's object is
  // signed as a thread view.
  const struct {
    const char* name;
    std::function<bool(bool)> open;
    int themeIndex;
    bool threads, modules, sourceFiles, threadSignature;
  } cases[] = {
      {"process", [&](bool r) { return theme_->OpenProcessView(r); }, 0, false, false, true, true},
      {"thread", [&](bool r) { return theme_->OpenThreadView(r, false); }, 1, false, false, true, true},
      {"thread to module", [&](bool r) { return theme_->OpenThreadView(r, true); }, 2, false, false, true, true},
      {"module", [&](bool r) { return theme_->OpenModuleView(r); }, 2, true, false, false, false},
  };
  // Both origins of the data object are tried, the engine's request and the theme itself, since
  // they differ in the signature they carry.
  for (bool fromRequest : {true, false}) {
    theme_->request->giveDataObject = fromRequest;
    for (const auto& c : cases) {
      for (bool reuse : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.name << (fromRequest ? " request" : " own") << " reuse " << reuse);
        // Reset for each call, or a send that did not happen could pass on the values of the one
        // before.
        got = Sent{};
        sends = 0;
        ASSERT_TRUE(c.open(reuse));
        ASSERT_EQ(sends, 1);
        EXPECT_EQ(got.themeIndex, c.themeIndex);
        EXPECT_EQ(got.searchLive, reuse);
        EXPECT_FALSE(got.createOnTheme);
        EXPECT_FALSE(got.anySource);
        EXPECT_EQ(got.theme, theme_);
        EXPECT_EQ(got.threads, c.threads);
        EXPECT_EQ(got.modules, c.modules);
        // The process and thread openers use the result file's name, /r/run.sdb. The module opener
        // keeps the descriptor's own /r/own.sdb.
        EXPECT_EQ(got.dbFiles, c.sourceFiles ? std::vector<CString>{"/r/run.sdb"} : std::vector<CString>{"/r/own.sdb"});
        // The descriptor must say the same as m_bSearchLive in the create context, with opposite
        // sense: reuse true gives 0, reuse false gives 1.
        EXPECT_EQ(got.newWindow, reuse ? 0u : 1u);
        EXPECT_TRUE(got.packed) << "the theme's own selection packed in";
        // A data object the request made carries the opener's signature;
        // one the theme made carries the process-view signature.
        EXPECT_EQ(got.threadSignature, fromRequest && c.threadSignature);
        EXPECT_EQ(got.processSignature, !fromRequest || !c.threadSignature);
      }
    }
  }
  // Without thread support the thread view opens the module view.
  source_->SetMultipleThreadState(false);
  got = Sent{};
  // The same call gave theme 1 while the data source had thread support; now it must give 2.
  ASSERT_TRUE(theme_->OpenThreadView(true, false));
  EXPECT_EQ(got.themeIndex, 2);
  EXPECT_TRUE(got.threads) << "as the module view: only the module level cleared";
  EXPECT_FALSE(got.modules);
}

TEST_F(ThemeBase, NavigatorCodesOpenTheirViews) {
  Activate(view_);
  source_->SetMultipleThreadState(true);
  std::vector<int> opened;
  viewer_.answer = [&](SAMNMHDR* h) {
    if (h->hdr.code == SAMN_OPENDATAOBJECT)
      opened.push_back(
          GetBREVIKInfoFromIDO(reinterpret_cast<IPrDataObject*>(h->word4))->GetCreateContext()->m_nThemeIndex);
  };
  // For codes 2 to 5 the theme index is the code less two, so 5 opens theme 3. Codes 6 and 7 open
  // nothing here.
  const struct {
    unsigned long code;
    std::vector<int> themes;
    bool box;
  } cases[] = {
      {2, {0}, false}, {3, {1}, false}, {4, {2}, false},
      {5, {3}, false}, {6, {}, false},  // no row selected: no source view
      {7, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    opened.clear();
    // No result to check: the effect is seen in what the viewer received.
    theme_->OnNavigate(c.code);
    EXPECT_EQ(opened, c.themes);
    // Taking the records also empties them, so a box from one code cannot count against the next.
    EXPECT_EQ(window::TakeMessageBoxRecords().empty(), !c.box);
  }
}

TEST_F(ThemeBase, ViewAsAndAuxiliaryViewsSendTheirFrameworkInformation) {
  Activate(view_);  // presentation 0
  int index = -9;
  bool onTheme = false;
  viewer_.answer = [&](SAMNMHDR* h) {
    // The place of the framework information depends on the code: the first word for a
    // presentation swap, the second for the auxiliary views.
    auto* info = reinterpret_cast<SFInfo*>(h->hdr.code == SFTheme::m_nPrViewSwapNotify ? h->word4 : h->word5);
    // A notification without a create context leaves the last values as they are.
    if (!info || !info->GetCreateContext()) return;
    index = info->GetCreateContext()->m_nPresentationIndex;
    // The theme must be named in the context itself, because the new presentation is to be made on
    // this theme and not on a new one.
    onTheme = info->GetCreateContext()->m_bCreateOnTheme && info->GetCreateContext()->m_pTheme == theme_;
  };
  // 32786 is position 0, the presentation that is active, so there is nothing to swap.
  theme_->OnViewAs(32786);
  EXPECT_TRUE(viewer_.notes.empty()) << "the presentation already shown";
  theme_->OnViewAs(32787);
  ASSERT_EQ(viewer_.Codes(), std::vector<UINT>{SFTheme::m_nPrViewSwapNotify});
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(onTheme);

  viewer_.notes.clear();
  // 32804 less 32802 is position 2. Nothing of that class is attached yet, so the viewer is asked
  // to open one.
  theme_->OnAuxView(32804);  // the summary, position 2
  SummaryPresentation summary;
  // Once attached, the summary counts as live, and the same request becomes SAMN_SHOWAUXVIEW
  // instead of SAMN_OPENAUXVIEW.
  theme_->Attach(&summary);
  theme_->OpenAuxView(2);
  EXPECT_EQ(viewer_.Codes(), (std::vector<UINT>{SAMN_OPENAUXVIEW, SAMN_SHOWAUXVIEW})) << "the second finds it live";
  EXPECT_EQ(index, 2);
  // The search is by title and returns the position in the configuration. A main presentation
  // gives -1 although it has a position too.
  EXPECT_EQ(theme_->FindAuxViewID("Selection Summary"), 2);
  EXPECT_EQ(theme_->FindAuxViewID("Table"), -1) << "a main presentation";
  EXPECT_FALSE(theme_->IsSummaryViewVisible());
  // The summary is a local object, so the theme must let go of it before it is destroyed.
  theme_->Detach(&summary);
}

TEST_F(ThemeBase, ContextMenuCompletesTheSharedMenu) {
  CMenu menu;
  EXPECT_FALSE(theme_->GetContextMenu(&menu, RUNTIME_CLASS(ChartPresentation))) << "no active presentation";
  menu.DestroyMenu();

  Activate(view_);
  SummaryPresentation summary;
  // Attached so that the summary counts as live, which is what sets the check mark on its entry.
  theme_->Attach(&summary);
  testkit::ScratchDir scratch("theme-base-reports");
  const std::string folder = scratch.path();
  auto menuFor = [&](const std::string& reports) {
    // Set before each menu is built, because the state of the Excel entry depends on the folder at
    // that moment.
    setenv("PELORIN_REPORT_DIR", reports.c_str(), 1);
    auto m = std::make_unique<CMenu>();
    EXPECT_TRUE(theme_->GetContextMenu(m.get(), RUNTIME_CLASS(ChartPresentation)));
    return m;
  };
  std::unique_ptr<CMenu> with = menuFor(folder);
  // The loaded menu is a bar whose first pop-up is the context menu; the entries are looked up in
  // that one.
  CMenu* working = with->GetSubMenu(0);
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working->GetMenuState(32801, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
  EXPECT_EQ(working->GetMenuState(32804, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED))
      << "the live summary's entry, before the Excel entry";
  CString text;
  working->GetMenuString(32804, text, MF_BYCOMMAND);
  EXPECT_EQ(text, "Selection Summary");
  // GetMenuState answers -1 for an entry that does not exist, so this checks presence and not
  // state.
  EXPECT_NE(working->GetMenuState(Presentation::kOwnMenuEntry, MF_BYCOMMAND), static_cast<UINT>(-1))
      << "the presentation's own entry";
  // "View As" became a pop-up of the main presentations, the asking one checked.
  CMenu* viewAs = nullptr;
  // A pop-up entry has no command id to look up by, so the entries are walked by position and
  // compared by label.
  for (UINT i = 0; i < working->GetMenuItemCount(); ++i) {
    CString label;
    working->GetMenuString(i, label, MF_BYPOSITION);
    if (label == "&View As") viewAs = working->GetSubMenu(static_cast<int>(i));
  }
  ASSERT_NE(viewAs, nullptr);
  // Two of the three configured views: the summary is auxiliary and stays out of this pop-up.
  ASSERT_EQ(viewAs->GetMenuItemCount(), 2u);
  // The active presentation is position 0, yet the check mark goes to position 1, because the menu
  // was asked for on behalf of the chart class.
  EXPECT_EQ(viewAs->GetMenuState(32786, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(viewAs->GetMenuState(32787, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));

  // A report folder that cannot be made: the Excel entry is greyed.
  std::unique_ptr<CMenu> without = menuFor("/proc/version/reports");
  EXPECT_NE(without->GetSubMenu(0)->GetMenuState(32801, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // The variable belongs to the process and would otherwise reach the tests that run after this
  // one.
  unsetenv("PELORIN_REPORT_DIR");
  theme_->Detach(&summary);
}

TEST_F(ThemeBase, CopySelectAllAndHelpGoWhereTheyShould) {
  auto record = std::make_shared<host::ShellRecord>();
  CComPtr<IPrShell> shell;
  ASSERT_EQ(host::CreateShell(record, &shell.p), S_OK);
  ::SetShell(shell);
  TestTheme fresh;  // takes the shell on first use
  // No add-in is loaded yet, so the copy must stop before it reaches the shell's copy request.
  fresh.OnCopy();
  EXPECT_EQ(record->copyRequests, 0) << "the utilities add-in is not loaded";
  record->loaded.insert(u"Pelorin.Analyzer.Utils.1");
  fresh.OnCopy();
  EXPECT_EQ(record->copyRequests, 1);
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 32772, "&Copy");
  // The shell now answers that nothing can be copied, which has to grey the entry even though the
  // add-in is loaded.
  record->copyFlags = 0;
  fresh.UpdateCopyAvailable(&menu);
  EXPECT_NE(menu.GetMenuState(32772, MF_BYCOMMAND) & MF_GRAYED, 0u);
  ::SetShell(nullptr);

  Activate(view_);
  theme_->OnSelectAllItems();
  EXPECT_EQ(view_.selectAll, 1);
  std::string file;
  LONG_PTR id = -1;
  viewer_.answer = [&](SAMNMHDR* h) {
    // The word holds the address of a BSTR variable and not the string itself, so it takes one
    // more step to read the name.
    file = CString(*reinterpret_cast<BSTR*>(h->word4)).str();
    id = h->word5;
  };
  theme_->OnF1Help();
  EXPECT_EQ(file, "Sampling.chm");
  // The test starts from -1, so 0 is what the sender put in the word.
  EXPECT_EQ(id, 0) << "the base writes no id";
}

// Module rows: path, name, id, RVA and code mode.
CComPtr<IRowset> ModuleRows() {
  // The cells below follow this order, so a column added here needs a value at the same place in
  // each row.
  std::vector<ColumnDesc> columns = {{u"ModulePath", DBTYPE_WSTR, 40},  {u"ModuleName", DBTYPE_WSTR, 40},
                                     {u"ModuleID", DBTYPE_WSTR, 10},    {u"RVA", DBTYPE_WSTR, 12},
                                     {u"CodeMode", DBTYPE_WSTR, 8},     {u"ProcessName", DBTYPE_WSTR, 20},
                                     {u"ThreadName", DBTYPE_WSTR, 20},  {u"ThreadUserDefined", DBTYPE_WSTR, 20},
                                     {u"*PelorinID0*", DBTYPE_WSTR, 8}, {u"ThreadID", DBTYPE_WSTR, 8}};
  // Path, name and address vary; the other cells are the same in each row, so they cannot show
  // which row was read.
  auto row = [](const char16_t* path, const char16_t* name, const char16_t* rva) {
    return std::vector<MemoryCell>{std::u16string(path),    std::u16string(name),  std::u16string(u"5"),
                                   std::u16string(rva),     std::u16string(u"32"), std::u16string(u"app"),
                                   std::u16string(u"main"), std::u16string(u"ui"), std::u16string(u"8"),
                                   std::u16string(u"101")};
  };
  CComPtr<IRowset> r;
  // Row 0 has blanks before its address, to be trimmed. Row 1 has no path, which stands for a
  // binary that cannot be located. Row 2 is an ordinary one.
  r.p = pelorin::oledb::CreateMemoryRowset(
      columns, {row(u"/bin/", u"a.so", u"   0x10"), row(u"", u"b.so", u"0x20"), row(u"/lib/", u"c.so", u"0x30")});
  return r;
}

TEST_F(ThemeBase, TheHotspotViewNamesTheFirstSelectedModule) {
  Activate(view_);
  theme_->UseRowset(ModuleRows());
  theme_->request->giveDataObject = true;
  std::vector<std::string> paths;
  viewer_.answer = [&](SAMNMHDR* h) {
    if (h->hdr.code != SAMN_OPENDATAOBJECT) return;
    CComVariant v;
    CComBSTR name(u"Module Full Path");
    reinterpret_cast<IPrDataObject*>(h->word4)->GetDataByName(name, &v);
    paths.push_back(v.vt == VT_BSTR ? CString(v.bstrVal).str() : "none");
  };
  // The order of selection counts and not the row order. Row 2 comes first here, so /lib/ and c.so
  // are joined to /lib/c.so.
  view_.selected = {2, 0};
  EXPECT_TRUE(theme_->OpenFunctionView(true));
  EXPECT_EQ(paths, std::vector<std::string>{"/lib/c.so"}) << "path and name joined, the first selected row";
  view_.selected.clear();
  EXPECT_FALSE(theme_->OpenFunctionView(true)) << "no module: nothing opened";
  // The count is still one, so the refused call sent nothing.
  EXPECT_EQ(paths.size(), 1u);
}

TEST_F(ThemeBase, SourceViewTakesExactlyOneRowWithItsBinary) {
  Activate(view_);
  theme_->UseRowset(ModuleRows());
  theme_->request->giveDataObject = true;
  std::map<std::string, std::string> values;
  int sends = 0;
  viewer_.answer = [&](SAMNMHDR* h) {
    if (h->hdr.code != SAMN_OPENDATAOBJECT) return;
    ++sends;
    auto* object = reinterpret_cast<IPrDataObject*>(h->word4);
    // All four values should be texts. The module list is read apart from them, because only its
    // presence is checked.
    for (const char* name : {"Targeted To Source View", "Module Symbol Id", "Module Full Path", "TargetAddressRVA"}) {
      CComVariant v;
      CComBSTR bstr(name);
      // A missing value and one of another type both become "?", which differs from a value that
      // is present but empty.
      values[name] = SUCCEEDED(object->GetDataByName(bstr, &v)) && v.vt == VT_BSTR ? CString(v.bstrVal).str() : "?";
    }
    CComVariant modules;
    CComBSTR pr(u"Pr Module Names");
    values["Pr Module Names"] = SUCCEEDED(object->GetDataByName(pr, &modules)) ? "set" : "missing";
  };
  // The result and the number of sends are separate on purpose: a row without a binary returns
  // true with a box and sends nothing, while several rows return false with a box.
  const struct {
    std::vector<LONG> rows;
    bool ok;
    int sends;
    const char* box;
  } cases[] = {
      {{}, false, 0, nullptr},
      {{0}, true, 1, nullptr},
      {{1}, true, 0, "Cannot locate the binary file"},
      {{0, 2}, false, 0, "You cannot drill down to the source view for multiple items."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.size());
    view_.selected = c.rows;
    sends = 0;
    values.clear();
    EXPECT_EQ(theme_->OpenSourceView(), c.ok);
    EXPECT_EQ(sends, c.sends);
    const auto boxes = window::TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      // rfind from position 0 finds the text at the very start or not at all, so this compares the
      // beginning of the message and lets the rest vary.
      EXPECT_EQ(boxes[0].text.rfind(c.box, 0), 0u) << boxes[0].text;
    }
  }
  // The loop clears the values and ends on a refused case, so row 0 is opened again to have
  // something to read.
  view_.selected = {0};
  theme_->OpenSourceView();
  EXPECT_EQ(values["TargetAddressRVA"], "0x10") << "leading blanks removed";
  // The path column alone, unlike the hotspot view, which joins path and name.
  EXPECT_EQ(values["Module Full Path"], "/bin/");
  EXPECT_EQ(values["Module Symbol Id"], "5");
  EXPECT_EQ(values["Targeted To Source View"], "");
  EXPECT_EQ(values["Pr Module Names"], "set");
  // Two views were opened, the second case of the table and the one just above, at two requests
  // each: 4. The refused cases must not have asked at all.
  EXPECT_EQ(theme_->request->drillAsks, 4) << "asked twice per opened view, the first one let go";

  // The engine makes none: the theme makes its own data object.
  theme_->request->giveDataObject = false;
  sends = 0;
  EXPECT_TRUE(theme_->OpenSourceView());
  // Unlike the other openers, this one does not fall back to a data object that the theme makes
  // itself; it still returns true.
  EXPECT_EQ(sends, 0) << "a request that cannot make one at all stops the source view";
}

TEST_F(ThemeBase, RenameAndReassociationHandTheRowTexts) {
  Activate(view_);
  theme_->UseRowset(ModuleRows());
  CString name("renamed");
  EXPECT_TRUE(theme_->UpdateThreadName(1, &name));
  // Process, thread and user name are read from row 1 of the rowset; the last text is the new name
  // as passed in.
  EXPECT_EQ(theme_->request->renamed, (std::vector<std::string>{"app", "main", "ui", "renamed"}));
  EXPECT_FALSE(theme_->UpdateThreadName(7, &name)) << "a row past the end";

  // Row 9 lies beyond the three rows. The walk ends there, so row 1 is left out although it
  // exists.
  view_.selected = {2, 0, 9, 1};  // the walk stops at row 9, keeping rows 2 and 0
  EXPECT_EQ(theme_->ReassociateSelectedModules(), S_OK);
  ASSERT_EQ(theme_->request->reassociated.size(), 1u);
  // The three lists run in step: entry 0 of each belongs to c.so, entry 1 to a.so, in the order of
  // selection.
  EXPECT_EQ(theme_->request->reassociated[0], (std::vector<std::string>{"c.so,a.so", "/lib/,/bin/", "32,32"}));
}

TEST_F(ThemeBase, ExcelReportCarriesItsOwnCopyOfTheRows) {
  Activate(view_);
  theme_->UseRowset(ModuleRows());
  view_.selected = {2, 0};
  PrExcelReportInfo* report = nullptr;
  GUID factory{};
  viewer_.answer = [&](SAMNMHDR* h) {
    auto* object = reinterpret_cast<IPrDataObject*>(h->word4);
    // The information is read inside the send, while the data object that holds it is sure to
    // exist.
    report = GetExcelReportInfoFromIDO(object);
    if (SFInfo* info = GetBREVIKInfoFromIDO(object)) factory = info->m_FactoryID;
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->GetNSelectedRows(), 2);
    EXPECT_EQ(report->GetSelectedRows()[0], 2u);
    // The report carries rows of its own to read from, besides the list of selected row numbers.
    EXPECT_TRUE(report->GetRowset());
  };
  theme_->OpenExcelReport();
  // Only tells whether the viewer was reached. The object may be gone by now, so the pointer must
  // not be followed.
  EXPECT_NE(report, nullptr);
  EXPECT_EQ(factory, MakeGuid("{00000005-0000-1111-0000-00000000888C}"));
}

TEST_F(ThemeBase, AThemeDeletedInsideItsOwnSendIsNotTouchedAfterIt) {
  // The viewer reuses the window: the theme's last presentation closes and
  // the data source removes, and deletes, the theme while 57292 is sent.
  source_->Attach(theme_);
  // The presentation is attached as well as activated, since the answer takes it off again as the
  // viewer would on closing.
  theme_->Attach(&view_);
  Activate(view_);
  viewer_.answer = [&](SAMNMHDR* h) {
    // Does nothing once the theme is gone, so a further send could not remove it twice.
    if (h->hdr.code != SAMN_OPENDATAOBJECT || !theme_) return;
    theme_->Detach(&view_);
    theme_->SetLastActiveView(nullptr);
    // Keeps the address for the removal and clears the member first, so TearDown sees that the
    // fixture no longer owns the theme.
    TestTheme* going = theme_;
    theme_ = nullptr;
    source_->SetAutomaticCleanUp(false);
    source_->RemoveTheme(going);
  };
  // theme_ turns null during the call, so the call is made through a copy. After it, neither
  // pointer may be used to reach the object.
  TestTheme* theme = theme_;
  theme->request->giveDataObject = true;
  // The result must come from values that the opener holds itself, as its own members are gone
  // when the send returns.
  EXPECT_TRUE(theme->OpenModuleView(true));  // under the sanitizer: no use after free
  EXPECT_EQ(theme_, nullptr);
}

TEST_F(ThemeBase, SettingsSectionAndModuleGridRows) {
  EXPECT_EQ(theme_->GetINISection(), "") << "no active view yet";
  Activate(view_);
  EXPECT_EQ(theme_->GetINISection(), "Processes-General");

  GridPresentation grid;
  // This presentation also offers the row selection interface, which the theme finds on whichever
  // view is active.
  theme_->SetLastActiveView(&grid);
  int count = 0;
  ViewInfo* rows = nullptr;
  ASSERT_TRUE(theme_->GetSelectedRowsFromModuleGridView(count, rows));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(rows[0].m_nKind, 0);
  // The rows come back as the grid gave them, without the theme's sorting or dropping any.
  EXPECT_EQ(rows[2].m_nRow, 9);
  // The theme passes the grid's array straight on, so releasing it falls to this caller.
  delete[] rows;
  // The grid is a local object and would be gone by the time TearDown runs.
  theme_->SetLastActiveView(nullptr);
}

// A tuning-advice context that records every scope as one line.
class AdviceContext : public com::ObjectRoot, public ITuningAdviceContext {
 public:
  using Interfaces = com::InterfaceTable<AdviceContext, ITuningAdviceContext>;
  std::vector<std::string> scopes;
  HRESULT AddScope(IUnknown* result, BSTR file, BSTR processPath, BSTR processName, BSTR moduleText, BSTR moduleName,
                   BSTR threadName, BSTR threadUser, LONG start, LONG end, BSTR modulePath, LONG processId,
                   LONG moduleId, LONG threadId) override {
    // Shows whether an activity result came with the scope, and not which one: "R" if present, "-"
    // if null.
    std::string line = result ? "R" : "-";
    for (BSTR b : {file, processPath, processName, moduleText, moduleName, threadName, threadUser})
      line += "|" + CString(b).str();
    // One text per scope: the mark, seven strings, start, end, module path, then the process,
    // module and thread ids. Fields are divided by bars and an absent number shows as -1.
    line += "|" + std::to_string(start) + "|" + std::to_string(end) + "|" + CString(modulePath).str() + "|" +
            std::to_string(processId) + "|" + std::to_string(moduleId) + "|" + std::to_string(threadId);
    scopes.push_back(line);
    return S_OK;
  }
};

// A failed creation gives a null pointer and not an exception, so callers assert on the result
// before using it.
template <class T>
CComPtr<com::Object<T>> Make() {
  com::Object<T>* object = nullptr;
  com::Object<T>::CreateInstance(&object);
  return CComPtr<com::Object<T>>(object);
}

TEST_F(ThemeBase, TuningAdviceScopesOfTheDeepestLevel) {
  CComPtr<com::Object<testing_engine::Collection>> sources = Make<testing_engine::Collection>();
  ASSERT_TRUE(sources);
  // Supplies the file name for levels that name no data source of their own, as in the cases that
  // expect /r/run.sdb.
  sources->items.push_back(testing_engine::MakeDataSource("/r/run.sdb", 1));
  theme_->request->sources = sources.p;

  PrSamItem process("app", "12");
  // The fourth text has a different use at each level: the path of a process, the user's name of a
  // thread, the folder of a module.
  process.m_strFourth = "/bin/app";
  PrSamItem thread("main", "101");
  thread.m_strFourth = "ui";
  PrSamItem module("a.so", "5");
  module.m_strThird = "/res/a.so";
  module.m_strFourth = "/lib/";
  PrSamItem hotspot("f", "");
  // Start and size, where the scope wants start and end: 0x100 is 256, and 0x20 more makes 288.
  hotspot.m_nFirst = 0x100;
  hotspot.m_nSecond = 0x20;
  PrSamItem unselected("skip", "3");
  // Stands for an item that is in the descriptor but not chosen; a scope with "skip" in it would
  // show that the flag was ignored.
  unselected.m_bSelected = false;

  // Each case fills one level and gives the exact scopes expected from it, including those that
  // must not appear.
  const struct {
    const char* name;
    std::function<void(PrSamInfo&)> fill;
    std::vector<std::string> scopes;
  } cases[] = {
      {"processes",
       [&](PrSamInfo& d) {
         // Two processes give one scope, because the second is not selected. Ids stay at -1 on
         // this level.
         d.m_Processes.m_Processes = {process, unselected};
       },
       {"-|/r/run.sdb|/bin/app|app|||||-1|-1||-1|-1|-1"}},
      {"threads",
       [&](PrSamInfo& d) {
         d.m_Threads.m_Processes = {process, process};
         d.m_Threads.m_Threads = {thread, thread};
         // Entry 0 takes its file from this list. Entry 1 lies past its end and gets an empty file
         // name, while the rest of its scope stays whole.
         d.m_Threads.m_DataSourceNames = {"/r/own.sdb"};  // shorter than the list
       },
       {"-|/r/own.sdb|/bin/app|app|||main|ui|-1|-1||-1|-1|-1", "-||/bin/app|app|||main|ui|-1|-1||-1|-1|-1"}},
      {"modules",
       [&](PrSamInfo& d) {
         // The lists belong together by index. The unselected process at index 1 therefore drops
         // the whole second entry, although its thread and module are selected.
         d.m_Modules.m_Processes = {process, unselected};
         d.m_Modules.m_Threads = {thread, thread};
         d.m_Modules.m_Modules = {module, module};
       },
       {"-|/r/run.sdb|/bin/app|app|/res/a.so|a.so|main|ui|-1|-1|/lib/|12|5|101"}},
      {"hotspots",
       [&](PrSamInfo& d) {
         // This level is given no threads, so the thread texts stay empty and the thread id is -1.
         d.m_Functions.m_Processes = {process};
         d.m_Functions.m_Modules = {module};
         d.m_Functions.m_Hotspots = {hotspot};
       },
       {"-|/r/run.sdb|/bin/app|app|/res/a.so|a.so|||256|288|/lib/|12|5|-1"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new descriptor for each case, put in place of the one before in the same data object,
    // which the theme reads again on each call.
    PrSamInfo* d = new PrSamInfo;
    k.fill(*d);
    ASSERT_TRUE(PackSamUIInfo2IDO(data_object_, d));
    CComPtr<com::Object<AdviceContext>> context = Make<AdviceContext>();
    ASSERT_TRUE(context);
    // The theme is given a bare IUnknown and has to ask it for the context interface itself.
    CComPtr<IUnknown> hold(static_cast<ITuningAdviceContext*>(context.p));
    theme_->packed = PrSamItem();  // the theme adds nothing of its own here
    // Unselected, so that packing the theme's own selection adds no scope to the process case.
    theme_->packed.m_bSelected = false;
    EXPECT_TRUE(theme_->InitalizeTARNContext(hold));
    EXPECT_EQ(context->scopes, k.scopes);
  }
  // Nothing selected at any level: no scope, and nothing is sent.
  ASSERT_TRUE(PackSamUIInfo2IDO(data_object_, new PrSamInfo));
  // A second context, so the refusal is not judged on one that already holds scopes.
  CComPtr<com::Object<AdviceContext>> empty = Make<AdviceContext>();
  ASSERT_TRUE(empty);
  CComPtr<IUnknown> hold(static_cast<ITuningAdviceContext*>(empty.p));
  EXPECT_FALSE(theme_->InitalizeTARNContext(hold));
}

// An engine data source whose activity result exists.
class ResultSource : public testing_engine::DataSource {
 public:
  // Detach passes the local pointer's reference to the caller; otherwise the result would be
  // released at the end of this call.
  HRESULT GetActivityResult(IUnknown** result) override {
    CComPtr<IPrActivityResult> r = testing_engine::MakeActivityResult("run", 4);
    *result = r.Detach();
    return S_OK;
  }
};

TEST_F(ThemeBase, TuningAdviceReachesTheHostInANewDataObject) {
  CComPtr<com::Object<testing_engine::Collection>> sources = Make<testing_engine::Collection>();
  CComPtr<com::Object<ResultSource>> first = Make<ResultSource>();
  ASSERT_TRUE(sources && first);
  // Placed first in the collection, since the scopes carry the result of the first data source.
  sources->items.emplace_back(first.p);
  theme_->request->sources = sources.p;
  Activate(view_);
  std::vector<std::u16string> names;
  std::string dummy;
  viewer_.answer = [&](SAMNMHDR* h) {
    // The checks below apply to the data object alone; other notifications sent on the way have no
    // such values.
    if (h->hdr.code != SAMN_OPENDATAOBJECT) return;
    auto* object = reinterpret_cast<IPrDataObject*>(h->word4);
    CComVariant text, context;
    CComBSTR assistant(u"Corvane Pelorin Tuning Assistant"), sample(u"Corvane Pelorin TA Tarn Sample");
    ASSERT_EQ(object->GetDataByName(assistant, &text), S_OK);
    dummy = CString(text.bstrVal).str();
    ASSERT_EQ(object->GetDataByName(sample, &context), S_OK);
    ASSERT_EQ(context.vt, VT_UNKNOWN);
    // The context is the theme's own this time and not the recording one, so its scopes are read
    // back through the reading interface.
    CComQIPtr<ITuningAdviceScopes> scopes(context.punkVal);
    ASSERT_TRUE(scopes);
    LONG count = 0;
    scopes->ScopeCount(&count);
    for (LONG i = 0; i < count; ++i) {
      TuningScope scope;
      scopes->GetScope(i, &scope);
      EXPECT_TRUE(scope.activityResult) << "the first engine data source's result";
      // Copied out during the send, so the names can be compared after the context has been
      // released.
      names.push_back(scope.processName);
    }
  };
  theme_->OnRequestTARNAdvice();  // the theme's descriptor: process "p" and the packed "packed"
  EXPECT_EQ(dummy, "Dummy");
  // The descriptor has process, thread and module levels filled. Just the module level is used, so
  // "packed", which was added at the process level, must not appear.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"p"})) << "one scope of the deepest level, the module level";
}

TEST_F(ThemeBase, SymbolIdOfAModuleFileByName) {
  testkit::ScratchDir scratch("theme-base-symbols");
  const std::string file = scratch.path() + "/check.bin";
  // These nine digits are the usual check input for CRC-32, whose known result is the value
  // expected below.
  ASSERT_TRUE(pelorin::os::ReplaceFile(file, "123456789"));
  CString name(file.c_str());
  PrModuleID id{};
  ASSERT_TRUE(theme_->GetSymbolIDFromModuleName(&name, id));
  EXPECT_EQ(id.symbolId, 0xCBF43926u) << "the CRC-32 of the file's bytes";
  CString missing((scratch.path() + "/none.bin").c_str());
  // A file that cannot be read must give false, so a caller never takes an old id for this file's.
  EXPECT_FALSE(theme_->GetSymbolIDFromModuleName(&missing, id));
}

TEST_F(ThemeBase, EngineDataSourcesOfTheRequest) {
  // No request: no count, not several, no console result.
  class NoRequest : public TestTheme {
   public:
    // An empty pointer, as when the theme has no request to ask; the methods under test must cope
    // without following it.
    CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override { return {}; }
  } none;
  // -1 sets "cannot tell" apart from an empty collection, and it must not count as more than one.
  EXPECT_EQ(none.GetNumOfDataSource(), -1);
  EXPECT_FALSE(none.IsMoreThanOneDS());
  EXPECT_FALSE(none.IsResultFromXBox());
  // Starts as a value that is not null and not valid, so the check below proves that the method
  // cleared it before it failed.
  IPrDataSource1* out = reinterpret_cast<IPrDataSource1*>(1);
  EXPECT_FALSE(none.GetIDataSourceFromICol(nullptr, &out));
  EXPECT_EQ(out, nullptr);

  // A collection of no data sources: no console result.
  CComPtr<com::Object<testing_engine::Collection>> empty = Make<testing_engine::Collection>();
  theme_->request->sources = empty.p;
  // A collection exists here, but with no first entry to ask.
  EXPECT_FALSE(theme_->IsResultFromXBox());
}

// A sampling theme of class T on the fixture's data source, as the
// framework attaches it.
template <class T>
using OnSource = theme_doubles::Attached<T>;

TEST_F(ThemeBase, DerivedThemesDrillDownAndOpenNewWindows) {
  // The setting is stored under the user profile folder, so a scratch one keeps the test off the
  // user's real settings.
  testkit::ScratchDir settings("theme-base-drill");  // the "Reuse Window" setting
  CString profile = CString(settings.path()) + "/";
  SetShellUserProfileDir(profile);
  theme_doubles::ScriptedEngine engine;  // the derived themes' requests
  source_->SetMultipleThreadState(true);
  // Each data object sent: the target theme's index and whether it reuses a
  // live window (the create context and the descriptor must agree).
  std::vector<std::pair<int, bool>> opened;
  viewer_.answer = [&](SAMNMHDR* h) {
    if (h->hdr.code != SAMN_OPENDATAOBJECT) return;
    auto* object = reinterpret_cast<IPrDataObject*>(h->word4);
    SFInfo* info = GetBREVIKInfoFromIDO(object);
    PrSamInfo* d = GetSamUIInfoFromIDO(object);
    ASSERT_TRUE(info && info->GetCreateContext() && d);
    const bool reuse = info->GetCreateContext()->m_bSearchLive;
    // Checked on each send, for the drill-downs as well as the commands: the two places that say
    // "reuse" must not disagree.
    EXPECT_EQ(d->m_nReuseSecond, reuse ? 0u : 1u);
    opened.emplace_back(info->GetCreateContext()->m_nThemeIndex, reuse);
  };
  // The four real themes share the fixture's data source, where their classes and indices are
  // registered.
  OnSource<PrSamProcessTheme> processes(source_);
  OnSource<PrSamThreadTheme> threads(source_);
  OnSource<PrSamModuleTheme> modules(source_);
  OnSource<PrSamFunctionTheme> hotspots(source_);
  using Opened = std::vector<std::pair<int, bool>>;
  // Theme indices: 0 processes, 1 threads, 2 modules, 3 hotspots.
  const struct {
    const char* name;
    PrSamTheme* theme;
    // -9 marks the hotspot theme, which is the deepest level and has no next one.
    int drill;       // the next level, for a drill-down and command 32777
    int self;        // command 32785
    bool openAsNew;  // whether the theme answers 32777
  } cases[] = {
      {"processes", &processes, 1, 0, true},
      {"threads", &threads, 2, 1, true},
      {"modules", &modules, 3, 2, true},
      {"hotspots", &hotspots, -9, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.theme->Create(data_object_));
    c.theme->SetLastActiveView(&view_);
    if (c.drill >= 0) {
      for (bool reuse : {true, false}) {
        // Written before the drill-down, which reads the setting to decide on reuse. The loop ends
        // with false stored.
        SerializeReuseExistingWindowState(reuse, true);
        opened.clear();
        EXPECT_TRUE(c.theme->OnDrillDown(1, CPoint(0, 0)));
        // A process drill-down, for instance, must give exactly {1, true} and then {1, false}.
        EXPECT_EQ(opened, (Opened{{c.drill, reuse}})) << "reuse " << reuse;
      }
    }
    opened.clear();
    // The hotspot theme must leave the command unanswered. The comparison turns the BOOL into a
    // bool for the check.
    EXPECT_EQ(c.theme->OnCmdMsg(ID_SAM_OPEN_NEXT_NEW_WINDOW, CN_COMMAND, nullptr, nullptr) != FALSE, c.openAsNew);
    EXPECT_TRUE(c.theme->OnCmdMsg(ID_SAM_OPEN_THIS_NEW_WINDOW, CN_COMMAND, nullptr, nullptr));
    // Both commands ask for a new window regardless of the setting: processes give {1, false} for
    // the next level and {0, false} for their own.
    EXPECT_EQ(opened, c.openAsNew ? (Opened{{c.drill, false}, {c.self, false}}) : (Opened{{c.self, false}}))
        << "a new window each";
  }
  // The thread and module themes' notification entry follows the commands.
  const int sync = static_cast<int>(MAKELONG(SAMN_SYNCSELECTION, WM_NOTIFY));
  for (PrSamTheme* theme : {static_cast<PrSamTheme*>(&threads), static_cast<PrSamTheme*>(&modules)}) {
    AFX_CMDHANDLERINFO info{};
    // With the info passed in this is a lookup alone, so it shows that the entry is found behind
    // the derived theme's own commands without running it.
    EXPECT_TRUE(theme->OnCmdMsg(SFGenericCWnd::Instance()->GetCtrlID(), sync, nullptr, &info));
    EXPECT_EQ(info.pTarget, theme);
  }
}

TEST_F(ThemeBase, DerivedThemesSelectedPaths) {
  testkit::ScratchDir settings("theme-base-path");  // "Thread Display Option"
  CString profile = CString(settings.path()) + "/";
  SetShellUserProfileDir(profile);
  PrSamProcessTheme processes;
  PrSamThreadTheme threads;
  PrSamModuleTheme modules;
  // The descriptor the selection pane hands in, holding older levels.
  auto stale = [] {
    PrSamInfo info;
    info.m_DBFiles = {"/r/stale.sdb"};
    info.m_Processes.m_Processes = {PrSamItem("old", "9")};
    info.m_Modules.m_Modules = {PrSamItem("old.so", "9")};
    info.m_Functions.m_Hotspots = {PrSamItem("f", "")};
    return info;
  };
  // The level, then the item counts: processes, the thread level's
  // processes and threads, the module level's modules, hotspots.
  const struct {
    const char* name;
    PrSamTheme* theme;
    int option;  // "Thread Display Option"
    int level;
    std::vector<std::size_t> counts;
    const char* dbFile;
  } cases[] = {
      {"processes", &processes, 1, 0, {0, 0, 0, 0, 0}, nullptr},
      {"threads", &threads, 1, 3, {1, 0, 0, 0, 0}, "/r/own.sdb"},
      {"modules", &modules, 1, 4, {1, 1, 1, 0, 0}, "/r/own.sdb"},
      {"modules, threads left out", &modules, 2, 4, {1, 1, 0, 0, 0}, "/r/own.sdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.theme->Create(data_object_));
    // A local copy, because the table is constant and the function takes a variable that it can
    // also read a setting into.
    int option = c.option;
    SerializeThreadOption(option, true);
    PrSamInfo path = stale();
    int level = -9;
    c.theme->GetSelectedPath(&path, level);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(std::vector<std::size_t>({path.m_Processes.m_Processes.size(), path.m_Threads.m_Processes.size(),
                                        path.m_Threads.m_Threads.size(), path.m_Modules.m_Modules.size(),
                                        path.m_Functions.m_Hotspots.size()}),
              c.counts);
    // Without a path above it, the process theme leaves no file either; the others give the file
    // of their own descriptor.
    EXPECT_EQ(path.m_DBFiles, c.dbFile ? std::vector<CString>{c.dbFile} : std::vector<CString>{})
        << "the theme's own descriptor, not the stale one";
    level = -9;
    c.theme->GetSelectedPath(nullptr, level);
    // The level is left alone as well, so a caller without a descriptor must not rely on it.
    EXPECT_EQ(level, -9) << "no descriptor: nothing answered";
  }
}

TEST_F(ThemeBase, DerivedThemesCountWhatTheyHandOn) {
  PrSamThreadTheme threads;
  PrSamModuleTheme modules;
  threads.Create(data_object_);
  modules.Create(data_object_);
  long p = 0, t = 0, m = 0;
  ASSERT_TRUE(threads.GetNumOfSelectedItems(&p, &t, &m));
  // A theme counts the levels above its own and gives -1 for its own level and below: threads
  // count processes, modules count processes and threads.
  EXPECT_EQ(std::vector<long>({p, t, m}), std::vector<long>({1, -1, -1}));
  ASSERT_TRUE(modules.GetNumOfSelectedItems(&p, &t, &m));
  EXPECT_EQ(std::vector<long>({p, t, m}), std::vector<long>({1, 1, -1}));
  tagNavigatorType type{};
  PrSamProcessTheme processes;
  // The types are the same numbers as the navigator's codes: 2 processes, 3 threads, 4 modules.
  for (auto [theme, want] : {std::pair<PrSamTheme*, int>{&processes, 2}, {&threads, 3}, {&modules, 4}}) {
    ASSERT_TRUE(theme->GetCurrentViewType(&type));
    EXPECT_EQ(type, want);
  }
}

TEST_F(ThemeBase, TheSelectedEventPassLeavesHiddenColumnsHidden) {
  // The metadata object comes from a separate library, which must be registered before it can be
  // created; an empty text means that this worked.
  ASSERT_EQ(testkit::RegisterServerLibrary("liboutside_rowset_columns.so"), "");
  CComPtr<IPrRowsetColumns> metadata;
  ASSERT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&metadata.p)),
            S_OK);
  // The third column has the others' 0x20 plus 0x80, which makes 0xA0. That difference is what the
  // pass must not wipe out.
  const std::pair<const char16_t*, ULONG> names[] = {
      {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}, {u"Cache Misses", 0xA0}};
  std::vector<ColumnDesc> columns;
  for (ULONG i = 0; i < 3; ++i) {
    CComBSTR name(names[i].first);
    // Metadata and rowset columns are filled in the same order, so the index i names the same
    // column in both.
    metadata->AddNewColumn(name, VT_R8, i, names[i].second);
    columns.push_back({names[i].first, DBTYPE_R8});
  }
  CComPtr<IRowset> rows;
  // The rowset is given the metadata together with its interface id, so that the theme can get it
  // by asking the rowset.
  rows.p = pelorin::oledb::CreateMemoryRowset(columns, {{1.0, 2.0, 3.0}}, &IID_IPrRowsetColumns, metadata);
  ASSERT_EQ(source_->GetSelectedEvent(), "Clockticks");
  // Used here in place of UseRowset, because the pass over the selected event runs when a rowset
  // is set this way.
  theme_->SetThemeRowset(rows);
  for (ULONG i = 0; i < 3; ++i) {
    CComPtr<IUnknown> item;
    // Read from the metadata object itself, which the theme changes through the rowset if it
    // changes it at all.
    metadata->Item(i, &item.p);
    CComQIPtr<IPrRowsetColumn> column(item.p);
    ULONG flags = 0;
    column->GetFlags(&flags);
    EXPECT_EQ(flags, names[i].second) << i;
  }
}

}  // namespace
}  // namespace theme_base_test
