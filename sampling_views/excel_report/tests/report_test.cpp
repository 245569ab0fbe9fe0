// The Excel report through the framework: the factory's answers, the report
// view's presentation answers, its routing and life, the template, and the
// worksheets it writes, read back by python's zipfile and xml.etree and by
// LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brevik/presentation.h"
#include "classlib/app.h"
#include "fixtures.h"
#include "gdi/render.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "window/system.h"

namespace {

using excel_test::Col;
using excel_test::ExcelReportTest;
using pelorin::oledb::MemoryCell;

// 0 a label, 1 an event, 2 its counts on processor 0, 3 hidden, 4 a format
// column; the metadata lists a sixth column the rowset has no data for.
const std::vector<Col> kColumns = {{u"ProcessName"},
                                   {u"Clockticks", excel_test::kEvent, DBTYPE_R8},
                                   {u"0", excel_test::kProcessor, DBTYPE_R8},
                                   {u"Secret", excel_test::kHidden, DBTYPE_I4},
                                   {u"Size", excel_test::kFormat, DBTYPE_UI4}};

// Row i holds "proc" and i, 100i, 10i, the hidden -i and 1000 + i, in the order of kColumns. Row 3
// is proc3, 300, 30, -3, 1003. As the values differ from row to row, a swapped row or a shifted
// column shows in the dump.
std::vector<std::vector<MemoryCell>> SixRows() {
  std::vector<std::vector<MemoryCell>> rows;
  for (int i = 0; i < 6; ++i)
    rows.push_back({std::u16string(u"proc") + static_cast<char16_t>(u'0' + i), 100.0 * i, 10.0 * i, std::int32_t{-i},
                    std::uint32_t(1000 + i)});
  return rows;
}

// Two computed cells for each of the six rowset rows, 2r and 0.5r, so row 3 gives 6 and 1.5. They
// are indexed by rowset row, whatever the selection is.
std::unique_ptr<Rowset> Computed() {
  std::vector<std::vector<double>> rows;
  for (int r = 0; r < 6; ++r) rows.push_back({2.0 * r, 0.5 * r});
  return excel_test::MakeComputed({"Clockticks events", "Clockticks %"}, rows);
}

// Columns stay packed when one is hidden: "Secret" is absent and "Size" moves up to D. The
// "Unread" title in E appears only when the rowset is made with one extra metadata column, so
// tests that compare against this text pass 1 for it.
const char kHeader[] =
    "\tA1\ts\tProcessName\n\tB1\ts\tClockticks Samples\n\tC1\ts\tClockticks - Processor0\n\tD1\ts\tSize\n"
    "\tE1\ts\tUnread\n";
// Starts at F because the unread column keeps its place in E even though its cells stay empty.
const char kComputedHeader[] = "\tF1\ts\tClockticks events\n\tG1\ts\tClockticks %\n";

// The dumper's lines of one data row: label, event, processor, size, then
// (when `computed`) the computed cells from column F.
std::string RowLines(int sheetRow, int r, bool computed) {
  // The sheet row and the rowset row are separate arguments, as the selection decides which rowset
  // row lands where. RowLines(2, 3, true) expects proc3 in A2, 300 in B2, 30 in C2, 1003 in D2, 6
  // in F2 and 1.5 in G2. There is no line for E, whose value cannot be read.
  const std::string n = std::to_string(sheetRow);
  std::string lines = "\tA" + n + "\ts\tproc" + std::to_string(r) + "\n\tB" + n + "\tn\t" + std::to_string(100 * r) +
                      "\n\tC" + n + "\tn\t" + std::to_string(10 * r) + "\n\tD" + n + "\tn\t" +
                      std::to_string(1000 + r) + "\n";
  if (computed) {
    char half[16];
    // %g drops trailing zeros, giving "1.5" for row 3 and "1" for row 2, where std::to_string
    // would give six decimals.
    std::snprintf(half, sizeof half, "%g", 0.5 * r);
    lines += "\tF" + n + "\tn\t" + std::to_string(2 * r) + "\n\tG" + n + "\tn\t" + half + "\n";
  }
  return lines;
}

TEST_F(ExcelReportTest, FactoryAnswersAndRegistration) {
  GUID id = kExcelReportFactoryId;
  SFComponentFactory* factory = SFComponentRepository::Instance()->GetComponentFactory(&id);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetExtension(), ".xls");
  CString name = "Modules";
  CString empty;
  // The list starts with entries in it, so the checks below prove that the factory empties it and
  // does not merely leave it alone.
  std::vector<SFRuntimeClass> list(2);
  EXPECT_FALSE(factory->GetThemesConfig(list));
  EXPECT_TRUE(list.empty());
  list.resize(3);
  EXPECT_FALSE(factory->GetPresConfig(0, list));
  EXPECT_TRUE(list.empty());
  // Negative, zero and positive ids get the same answers, as this factory publishes no theme or
  // presentation configuration to look them up in.
  for (int i : {-1, 0, 1, 7}) {
    EXPECT_EQ(factory->GetThemeIDFromName(name), -1);
    EXPECT_EQ(factory->GetThemeIDFromName(empty), -1);
    EXPECT_EQ(factory->GetThemeNameFromID(i), "");
    EXPECT_EQ(factory->GetThemePropertyFromID(i), 0x20000000u);
    EXPECT_EQ(factory->GetPresIDFromName(i, name), -1);
    EXPECT_EQ(factory->GetPresNameFromID(i, i), "");
  }

  // A data source with one theme: the report format, record 1013, one main
  // presentation titled 1016.
  SFDataSource* source = nullptr;
  ASSERT_TRUE(factory->DoMakeDataSource(source));
  ASSERT_NE(dynamic_cast<PrExcelReportSrc*>(source), nullptr);
  EXPECT_EQ(source->GetDataSourceKey(), "Excel Report");
  EXPECT_TRUE(source->OnOpenDataSource(nullptr));
  EXPECT_TRUE(source->OnClose());
  EXPECT_TRUE(factory->DoMakeThemes(source));
  ASSERT_EQ(source->GetThemeConfigs().size(), 1u);
  const SFThemeConfig* config = source->GetThemeConfigs()[0];
  EXPECT_EQ(config->m_pThemeClass, RUNTIME_CLASS(PrExcelTheme));
  EXPECT_EQ(config->m_nThemeResourceID, 1013u);
  ASSERT_EQ(config->m_ViewConfigs.size(), 1u);
  EXPECT_EQ(config->m_ViewConfigs[0].GetRuntimeClass(), RUNTIME_CLASS(PrExcelReportView));
  EXPECT_EQ(config->m_ViewConfigs[0].GetResourceID(), 1016u);
  EXPECT_EQ(config->m_ViewConfigs[0].GetType(), 0x80000000u);
  // The source was made by calling the factory directly, so the test owns it and has to delete it.
  delete source;

  // The repository finds the factory by a report data object too.
  auto rowset = excel_test::MakeRowset(kColumns, SixRows());
  auto object = excel_test::ReportObject(rowset, nullptr, {0});
  // The lookup works because ReportObject packs the report factory's id into the object's SFInfo.
  EXPECT_EQ(SFComponentRepository::Instance()->GetComponentFactory(object.p), factory);
}

// Counts its living instances, so a test can tell whether a source that refuses to start is
// destroyed again. It needs a runtime class of its own because the factory creates sources from
// one.
class FailingSource : public PrExcelReportSrc {
  DECLARE_DYNCREATE(FailingSource)
 public:
  FailingSource() { ++alive; }
  ~FailingSource() override { --alive; }
  bool InitInstance() override { return false; }
  static int alive;
};
IMPLEMENT_DYNCREATE(FailingSource, PrExcelReportSrc)
int FailingSource::alive = 0;

class FailingFab : public PrExcelReportFab {
 public:
  using PrExcelReportFab::PrExcelReportFab;

 protected:
  // DoMakeDataSource asks this virtual method for the class, so overriding it is enough to run the
  // factory's real code on the failing source.
  CRuntimeClass* GetDataSourceClass() const override { return RUNTIME_CLASS(FailingSource); }
};

TEST_F(ExcelReportTest, ADataSourceThatFailsToStartIsDeleted) {
  GUID id = kExcelReportFactoryId;
  FailingFab fab(nullptr, ".xls", &id);
  // A pointer that is not null beforehand: finding null afterwards shows that the factory reset it
  // on failure.
  SFDataSource* out = reinterpret_cast<SFDataSource*>(1);
  EXPECT_FALSE(fab.DoMakeDataSource(out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(FailingSource::alive, 0);
}

TEST_F(ExcelReportTest, WritesTheHeaderAndTheSelectedRowsInTheirOrder) {
  auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
  auto computed = Computed();
  // The selection goes back from row 3 to row 0 and then on to row 5, so the writer cannot get by
  // with reading the rowset forward once.
  CWnd* view = Open(excel_test::ReportObject(rowset, computed.get(), {3, 0, 5}));
  ASSERT_NE(dynamic_cast<PrExcelReportView*>(view), nullptr);
  EXPECT_EQ(static_cast<Excel9View*>(static_cast<PrExcelReportView*>(view))->GetReportPath(), Report());
  // Rowset rows 3, 0 and 5 land in sheet rows 2, 3 and 4. Sheet1 comes from the template and stays
  // blank; the report goes to a worksheet added after it.
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()), "sheet\tSheet1\nsheet\tReport 1\tactive\n" + std::string(kHeader) +
                                                        kComputedHeader + RowLines(2, 3, true) + RowLines(3, 0, true) +
                                                        RowLines(4, 5, true));
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
  // The computed rowset was used for this worksheet only.
  auto* theme = dynamic_cast<PrExcelTheme*>(static_cast<PrExcel9View*>(view)->GetTheme());
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->GetExcelThemeVRS(), nullptr);
}

TEST_F(ExcelReportTest, EdgesOfTheSelection) {
  struct Case {
    const char* what;
    std::vector<DWORD> rows;
    std::string body;
  };
  // In the second case row 1 is written, row 99 does not exist among the six, and row 2 is left
  // out although it could be read.
  const Case cases[] = {
      {"no selected row: the header only", {}, ""},
      {"a row past the end stops the export", {1, 99, 2}, RowLines(2, 1, false)},
      {"row 0 alone", {0}, RowLines(2, 0, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the folder lets each case write under the plain report name again, so the dump
    // cannot pick up the file of the case before.
    std::filesystem::remove_all(folder);
    auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
    CWnd* view = Open(excel_test::ReportObject(rowset, nullptr, c.rows));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()),
              "sheet\tSheet1\nsheet\tReport 1\tactive\n" + std::string(kHeader) + c.body);
    // The running report source goes with its last view. Without this, the next Open would reach
    // the same source as an update and add a worksheet instead of starting a new workbook.
    view->DestroyWindow();
  }
}

TEST_F(ExcelReportTest, TheLastColumnStopsEveryRowWithOneBox) {
  // The index counts from 0, so 3 makes D the last column. TearDown puts the limit back with -1,
  // since the setting outlives the test.
  sheetmill::SetLastColumn(3);  // D
  std::vector<Col> six = kColumns;
  // With "Secret" shown, the visible columns would run from A to F. The limit cuts them after
  // "Secret" in D, leaving out "Size" and "Unread".
  six[3].flags = 0;  // six visible columns with the unread one
  std::vector<DWORD> rows;
  std::vector<std::vector<MemoryCell>> data;
  // Fifty rows and the header make 51 runs of cells that hit the limit on one worksheet, against
  // the single box expected below.
  for (int r = 0; r < 50; ++r) {
    rows.push_back(static_cast<DWORD>(r));
    data.push_back({std::u16string(u"p"), 1.0 * r, 2.0, std::int32_t{3}, std::uint32_t(4)});
  }
  auto rowset = excel_test::MakeRowset(six, data, 1);
  // Computed columns are supplied on purpose: if the letters stayed at D when a run stops, the
  // first computed cell would replace the visible one there.
  auto computed = Computed();
  ASSERT_NE(Open(excel_test::ReportObject(rowset, computed.get(), rows)), nullptr);
  const auto boxes = window::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Excel maximum column limit exceeded");
  // The mask keeps the icon bits of the message box type and ignores its button bits.
  EXPECT_EQ(boxes[0].type & 0xF0u, static_cast<unsigned>(MB_ICONINFORMATION));
  const std::string dump = sheetmill_test::DumpWorkbook(Report());
  // Every row ends at D with its own visible cell: no computed cell took it.
  EXPECT_EQ(dump.find("\tE"), std::string::npos);
  EXPECT_NE(dump.find("\tD1\ts\tSecret\n"), std::string::npos);
  // Sheet rows 2 to 51 are the fifty data rows, and 3 is the value each has in "Secret".
  for (int row = 2; row <= 51; ++row)
    EXPECT_NE(dump.find("\tD" + std::to_string(row) + "\tn\t3\n"), std::string::npos) << row;
}

TEST_F(ExcelReportTest, AnUpdateWithHintOneAddsAWorksheet) {
  auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
  auto computed = Computed();
  CWnd* view = Open(excel_test::ReportObject(rowset, computed.get(), {1}));
  ASSERT_NE(view, nullptr);
  auto* theme = dynamic_cast<PrExcelTheme*>(static_cast<PrExcel9View*>(view)->GetTheme());
  ASSERT_NE(theme, nullptr);
  // Other hints write nothing; hint 1 without a computed rowset installed
  // again writes the visible columns only.
  theme->UpdateAllViews(nullptr, 0x20000000, nullptr);
  // The first worksheet has used up the computed rowset, so Report 2 below ends at column E, while
  // its row is still rowset row 1.
  theme->UpdateAllViews(nullptr, 1, nullptr);
  window::PumpUntilIdle();
  // A second report: the running source takes it through the update.
  ASSERT_EQ(Open(excel_test::ReportObject(rowset, computed.get(), {4})), view);
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()), "sheet\tSheet1\nsheet\tReport 1\n" + std::string(kHeader) +
                                                        kComputedHeader + RowLines(2, 1, true) + "sheet\tReport 2\n" +
                                                        kHeader + RowLines(2, 1, false) + "sheet\tReport 3\tactive\n" +
                                                        kHeader + kComputedHeader + RowLines(2, 4, true));
  // A data object without a report payload is refused and writes nothing.
  IUnknown* out = nullptr;
  GUID id = kExcelReportFactoryId;
  // This object names the report factory but carries no PrExcelReportInfo, so Install finds
  // nothing to unpack.
  ASSERT_TRUE(CreateSamViewIDO(out, nullptr, new SFInfo(&id)));
  CComQIPtr<IPrDataObject> plain(out);
  out->Release();
  // Install fails before UpdateAllViews is reached, so no view hears of the refused object and
  // there is no fourth worksheet.
  EXPECT_FALSE(theme->DoUpdate(plain, 0, nullptr));
  window::PumpUntilIdle();
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()).find("Report 4"), std::string::npos);
  PrExcelTheme lone;
  // Create goes through the same Install as an update, so it refuses the same object.
  EXPECT_FALSE(lone.Create(plain));
}

TEST_F(ExcelReportTest, TheReportOutlivesWhatTheAskingThemeHeld) {
  // The asking theme's rowset and computed columns go (it re-queried and
  // closed) before the report is written: the payload's own copies serve.
  CComPtr<IPrDataObject> object;
  {
    auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
    auto computed = Computed();
    // The object is declared outside the block, so it survives while the local rowset pointer and
    // the computed columns are released at the closing brace.
    object = excel_test::ReportObject(rowset, computed.get(), {2});
  }
  CWnd* view = Open(object);
  // With the test's own reference gone, the hint 1 write further down depends on the one the theme
  // keeps.
  object.Release();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()),
            "sheet\tSheet1\nsheet\tReport 1\tactive\n" + std::string(kHeader) + kComputedHeader + RowLines(2, 2, true));
  // The theme keeps the data object until its next update: a hint-1 write
  // later still reads the rows.
  auto* theme = dynamic_cast<PrExcelTheme*>(static_cast<PrExcel9View*>(view)->GetTheme());
  ASSERT_NE(theme, nullptr);
  EXPECT_TRUE(theme->GetReportDataObject());
  // No new data object comes with this update. The rows are read again through the kept payload,
  // and without computed columns, which the first worksheet used up.
  theme->UpdateAllViews(nullptr, 1, nullptr);
  window::PumpUntilIdle();
  EXPECT_NE(sheetmill_test::DumpWorkbook(Report()).find("sheet\tReport 2\tactive\n" + std::string(kHeader) +
                                                        RowLines(2, 2, false)),
            std::string::npos);
}

TEST_F(ExcelReportTest, PresentationAnswersAndDestroy) {
  auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
  CWnd* view = Open(excel_test::ReportObject(rowset, nullptr, {0}));
  ASSERT_NE(view, nullptr);
  // The query hands out a reference, which the Release after the last answer gives back.
  ISAMPresentation* p = brevik::QueryPresentationInterface(view);
  ASSERT_NE(p, nullptr);
  BSTR caption = nullptr;
  EXPECT_EQ(p->GetCaption(&caption), S_OK);
  EXPECT_EQ(oleaut::BstrToUtf8(caption), "Excel Report");
  SysFreeString(caption);
  EXPECT_EQ(p->Activate(), S_OK);
  // The output variables are filled with values other than the expected ones before each call, so
  // a method that returned without touching them would fail the check.
  LONG count = 9;
  EXPECT_EQ(p->GetNumberOfSelectedRows(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0);
  LONG* rows = reinterpret_cast<LONG*>(1);
  count = 9;
  // The result is compared with the exact number because it is neither S_OK nor a failure code.
  EXPECT_EQ(p->GetSelectedRows(&count, &rows), 0x78);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(p->Slot7(nullptr), E_FAIL);
  CWnd* parent = view;
  EXPECT_EQ(p->GetParentWindow(&parent), S_OK);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(p->NotifyActivated(), S_OK);
  EXPECT_EQ(p->ExpandContextMenu(nullptr), E_NOTIMPL);
  HWND hwnd = reinterpret_cast<HWND>(5);
  EXPECT_EQ(p->GetGridWindow(&hwnd), E_NOTIMPL);
  EXPECT_EQ(hwnd, nullptr);
  BSTR a = nullptr, b = nullptr, c = nullptr;
  EXPECT_EQ(p->GetINIInfo(&a, &b, &c), E_NOTIMPL);
  EXPECT_EQ(p->SelectAll(), E_NOTIMPL);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(p->GetAllColumnsInfo(0, &unknown), E_NOTIMPL);
  EXPECT_EQ(p->SetIFilters(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(p->GetIFilters(0, &unknown), E_NOTIMPL);
  hwnd = reinterpret_cast<HWND>(5);
  EXPECT_EQ(p->GetHwnd(&hwnd), E_NOTIMPL);
  EXPECT_EQ(hwnd, nullptr);
  p->Release();

  // Destroying the window detaches the view: the theme and the report's
  // data source go with their last view, and the file holds the report.
  ASSERT_NE(RunningReport(), nullptr);
  // Destroying the window runs PrExcel9View::OnDestroy, which takes the view off its theme; the
  // chain from there ends with the source leaving the running table.
  view->DestroyWindow();
  EXPECT_EQ(RunningReport(), nullptr);
  EXPECT_NE(sheetmill_test::DumpWorkbook(Report()).find("sheet\tReport 1\tactive\n"), std::string::npos);
}

// A theme with a command of its own, and a report view with another.
class RoutingTheme : public PrExcelTheme {
  DECLARE_DYNCREATE(RoutingTheme)
 public:
  // Each handler leaves its name in the log, so a test can see which side got a command. 40002 is
  // mapped here alone; 40001 is mapped in the test view too.
  void OnThemeCommand() { log += "theme "; }
  void OnShared() { log += "theme-shared "; }
  std::string log;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RoutingTheme, PrExcelTheme)
BEGIN_MESSAGE_MAP(RoutingTheme, PrExcelTheme)
ON_COMMAND(40002, OnThemeCommand)
ON_COMMAND(40001, OnShared)
END_MESSAGE_MAP()

// A report view whose template folder the test chooses, with a command.
class TestReportView : public PrExcelReportView {
  DECLARE_DYNCREATE(TestReportView)
 public:
  void OnViewCommand() { ++viewCommands; }
  // Static, so the fixture can choose the folder before a view exists and a test can change it
  // between views.
  static CString folder;
  int viewCommands = 0;
  DECLARE_MESSAGE_MAP()

 protected:
  CString GetTemplateFolder() override { return folder; }
};
IMPLEMENT_DYNCREATE(TestReportView, PrExcelReportView)
BEGIN_MESSAGE_MAP(TestReportView, PrExcelReportView)
ON_COMMAND(40001, OnViewCommand)
END_MESSAGE_MAP()
CString TestReportView::folder;

// Builds the view by hand in a real parent window, with no data source or factory involved. Tests
// can then decide which theme the view gets, when it gets it, and when the initial update runs.
class ViewTest : public ExcelReportTest {
 protected:
  void SetUp() override {
    ExcelReportTest::SetUp();
    // The trailing slash is required, because the view appends the file name directly to the
    // folder.
    templates = home.path() + "/library/";
    std::filesystem::create_directories(templates);
    TestReportView::folder = templates.c_str();
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "Report", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CRect(0, 0, 640, 300), nullptr, 0));
  }
  void TearDown() override {
    // The parent goes first, taking any view still in it along, while the framework's hidden
    // window and repository, which the base TearDown cleans up, still exist.
    if (parent.m_hWnd) parent.DestroyWindow();
    ExcelReportTest::TearDown();
  }
  // A view window in the parent, not yet updated.
  TestReportView* NewView() {
    auto* view = new TestReportView;
    CRect client;
    parent.GetClientRect(&client);
    EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &parent, AFX_IDW_PANE_FIRST, nullptr));
    return view;
  }
  // The framework's view initialisation, from `id`.
  static void Initialise(CWnd* view, SFTheme* theme, UINT id) {
    // The layout has to match the Notification struct in PrExcel9View::OnNotify: the header, then
    // the theme pointer as an LPARAM. The id is a parameter so that a test can also pose as a
    // wrong sender.
    struct {
      NMHDR hdr;
      LPARAM theme;
    } n{{SFGenericCWnd::Instance()->GetHandle(), id, SFTheme::m_nPrViewInitNotify}, reinterpret_cast<LPARAM>(theme)};
    view->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&n));
  }
  std::string templates;
  CWnd parent;
};

TEST_F(ViewTest, TheThemeComesOnlyFromTheFrameworksNotification) {
  TestReportView* view = NewView();
  RoutingTheme theme;
  // One more than the hidden window's control id: the code and the theme are right and the sender
  // alone is wrong, so the view has to ignore it.
  Initialise(view, &theme, SFGenericCWnd::Instance()->GetCtrlID() + 1);
  EXPECT_EQ(view->GetTheme(), nullptr);
  Initialise(view, &theme, SFGenericCWnd::Instance()->GetCtrlID());
  EXPECT_EQ(view->GetTheme(), &theme);

  // Routing: the view's own map first, then the theme's.
  EXPECT_TRUE(view->OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(view->viewCommands, 1);
  EXPECT_EQ(theme.log, "");
  EXPECT_TRUE(view->OnCmdMsg(40002, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(theme.log, "theme ");
  EXPECT_FALSE(view->OnCmdMsg(40003, CN_COMMAND, nullptr, nullptr));

  // Destroy: detached from the theme.
  theme.Attach(view);
  view->DestroyWindow();
  EXPECT_TRUE(theme.GetPresentations().empty());
}

TEST_F(ViewTest, AMissingTemplateIsWrittenFromTheBuiltInWorkbook) {
  TestReportView* view = NewView();
  // The view has no theme here. OnInitialUpdate still gets the template and adds a worksheet, but
  // DisplayRowset returns at once, which is why Report 1 is expected without cells.
  view->SendMessage(WM_INITIALUPDATE);
  const auto bytes = FindTemplateResource(kExcelWorkbookTemplate);
  EXPECT_EQ(testkit::ReadFileBytes(templates + "template.xls"),
            std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  window::PumpUntilIdle();
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()), "sheet\tSheet1\nsheet\tReport 1\tactive\n");
}

TEST_F(ViewTest, APresentTemplateIsKeptAndStartsTheWorkbook) {
  sheetmill::Workbook mine;
  mine.AddSheet("Cover");
  mine.SetText(0, 0, 0, "Quarterly profile");
  ASSERT_TRUE(mine.Save(templates + "template.xls", nullptr));
  // The bytes are taken before the view runs and compared afterwards, which shows that the
  // template was neither replaced by the built-in one nor saved over by the report.
  const std::string before = testkit::ReadFileBytes(templates + "template.xls");
  TestReportView* view = NewView();
  view->SendMessage(WM_INITIALUPDATE);
  window::PumpUntilIdle();
  EXPECT_EQ(testkit::ReadFileBytes(templates + "template.xls"), before);
  // The template's own sheet and text come first in the report, and the new worksheet is added
  // behind them.
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()),
            "sheet\tCover\n\tA1\ts\tQuarterly profile\nsheet\tReport 1\tactive\n");
}

TEST_F(ViewTest, ATemplateThatCannotBeHadOrOpenedTearsTheViewDown) {
  testkit::WriteFileBytes(home.path() + "/plain", "a file");
  struct Case {
    const char* what;
    std::string folder;
    const char* content;  // written as the template, when not null
  };
  // The first case fails in GetTemplateFile: no folder can exist below a regular file, so the
  // template cannot be written and the path is empty. In the other two the file exists, so the
  // path is returned and the failure comes when the document is opened.
  const Case cases[] = {
      {"a folder under a regular file", home.path() + "/plain/library/", nullptr},
      {"a damaged template", templates, "PK\x03\x04 cut short"},
      {"a foreign template", templates, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 an old binary workbook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestReportView::folder = c.folder.c_str();
    if (c.content) testkit::WriteFileBytes(c.folder + "template.xls", c.content);
    TestReportView* view = NewView();
    EXPECT_EQ(view->GetTemplateFile(), c.content ? CString((c.folder + "template.xls").c_str()) : CString());
    RoutingTheme theme;
    theme.Attach(view);
    // The theme is both attached and announced to the view, so the checks below can see each side
    // let go of the other.
    Initialise(view, &theme, SFGenericCWnd::Instance()->GetCtrlID());
    view->SendMessage(WM_INITIALUPDATE);
    EXPECT_EQ(view->GetTheme(), nullptr);
    EXPECT_TRUE(theme.GetPresentations().empty());
    EXPECT_EQ(view->GetWorkbook(), nullptr);
    window::PumpUntilIdle();
    // The failed update leaves the window alive, so the test still has to destroy it. OnDestroy
    // then runs a second time and finds no theme.
    view->DestroyWindow();
    // A missing report folder and an empty one both count as nothing written.
    EXPECT_FALSE(std::filesystem::exists(folder) && !std::filesystem::is_empty(folder));
  }
}

TEST_F(ViewTest, PaintsTheReport) {
  auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
  auto computed = Computed();
  auto object = excel_test::ReportObject(rowset, computed.get(), {3, 0, 5, 1});
  TestReportView* view = NewView();
  PrExcelTheme theme;
  // The order matters: the theme must hold the payload and the view must know the theme before
  // WM_INITIALUPDATE, because that message writes the worksheet.
  ASSERT_TRUE(theme.Create(object));
  theme.Attach(view);
  Initialise(view, &theme, SFGenericCWnd::Instance()->GetCtrlID());
  view->SendMessage(WM_INITIALUPDATE);
  window::PumpUntilIdle();
  const gdi::Image image = gdi::RenderWindow(parent.m_hWnd);
  ASSERT_GT(image.width, 0);
  std::string error;
  ASSERT_TRUE(gdi::WritePng(image, testkit::ProgramFolder() + "/../excel_report_view.png", &error)) << error;
  // Text in the header cell of B and in the current sheet's tab.
  const int top = GetSystemMetrics(SM_CYCAPTION);
  bool ink = false;
  // Looks for one pure black pixel in a strip 86 wide and 16 high, set below the caption by its
  // system height. The coordinates depend on the view's column widths and row heights, so a layout
  // change moves the strip.
  for (int x = 144; x < 230 && !ink; ++x)
    for (int y = top + 22; y < top + 38 && !ink; ++y) ink = image.At(x, y) == RGB(0, 0, 0);
  EXPECT_TRUE(ink);
  view->DestroyWindow();
}

TEST_F(ExcelReportTest, LibreOfficeReadsTheReportAsWritten) {
  // The conversion needs an installed program, so its absence skips the test and does not fail it.
  if (!sheetmill_test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  auto rowset = excel_test::MakeRowset(kColumns, SixRows(), 1);
  auto computed = Computed();
  CWnd* view = Open(excel_test::ReportObject(rowset, computed.get(), {3, 0}));
  ASSERT_NE(view, nullptr);
  // The second data object reaches the running source and adds a worksheet to the same workbook,
  // so one file covers both reports.
  ASSERT_EQ(Open(excel_test::ReportObject(rowset, computed.get(), {5})), view);
  // The view is closed before the file is handed to the other program.
  view->DestroyWindow();
  testkit::ScratchDir scratch("maltrove-excel-lo");
  const auto sheets = sheetmill_test::LibreOfficeSheets(Report(), scratch.path());
  ASSERT_EQ(sheets.size(), 3u);
  const std::string header =
      "ProcessName,Clockticks Samples,Clockticks - Processor0,Size,Unread,Clockticks events,Clockticks %\n";
  // The two commas after 1003 are the unread column: its cell is empty but keeps its place, so 6
  // and 1.5 stay under the computed titles.
  EXPECT_EQ(sheets[0], "-Report 1.csv\n" + header + "proc3,300,30,1003,,6,1.5\nproc0,0,0,1000,,0,0\n");
  EXPECT_EQ(sheets[1], "-Report 2.csv\n" + header + "proc5,500,50,1005,,10,2.5\n");
  // The template's blank sheet comes last in this list, although it is the first sheet in the
  // workbook.
  EXPECT_EQ(sheets[2], "-Sheet1.csv\n\n");
}

}  // namespace
