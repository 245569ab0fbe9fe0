// The report view: column stepping, cell writes by VARIANT type, report
// files (claimed once each, saved after each change and on destroy), the
// template document, and its picture.
#include "sheetmill/excel9view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "classlib/app.h"
#include "dump.h"
#include "gdi/render.h"
#include "oleaut/bstr.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace {

// Gives each test a scratch folder, a one-sheet template workbook and a visible parent window for
// the views. Members are built in declaration order, so the report setting already names the
// scratch folder before a view can be made, and it is put back before the scratch folder's object
// goes.
class Excel9ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    templatePath = dir.path() + "/template.xlsx";
    sheetmill::Workbook book;
    book.AddSheet("Sheet1");
    ASSERT_TRUE(book.Save(templatePath, nullptr));
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "Report", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CRect(0, 0, 560, 260), nullptr, 0));
  }
  void TearDown() override {
    // The limit is set through a free function and outlasts a view, so one lowered by a test would
    // otherwise reach the tests that step or write up to XFD.
    sheetmill::SetLastColumn(-1);
    // The views are children of this window and go with it, so no test deletes one. The handle is
    // null when SetUp stopped before making the window, since gtest still runs TearDown then.
    if (parent.m_hWnd) parent.DestroyWindow();
    window::PumpUntilIdle();
  }
  // A view window in the parent (it deletes itself with its window).
  Excel9View* NewView(bool open = true) {
    auto* view = new Excel9View;
    CRect client;
    parent.GetClientRect(&client);
    // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &parent, AFX_IDW_PANE_FIRST, nullptr));
    EXPECT_NE(view->GetDocument(), nullptr);
    // The template has to be open before InitExcelApp, which starts the report from it. With open
    // false the view has a document but neither a template nor a report file.
    if (open) {
      EXPECT_TRUE(view->GetDocument()->OnOpenDocument(templatePath.c_str()));
      view->InitExcelApp();
    }
    return view;
  }
  static bool Write(Excel9View* view, const char* address, CComVariant value) {
    // WriteCell takes both variants by pointer, so the address needs a named variant that lives
    // through the call.
    CComVariant a(address);
    return view->WriteCell(&a, &value);
  }
  std::string Report(int n = 1) const {
    // The first file carries no number: 1 gives "Excel Report.xlsx", 3 gives "Excel Report
    // (3).xlsx".
    return folder + (n == 1 ? "/Excel Report.xlsx" : "/Excel Report (" + std::to_string(n) + ").xlsx");
  }

  testkit::ScratchDir dir{"sheetmill-view"};
  std::string folder = dir.path() + "/reports";
  sheetmill_test::EnvVar reportDir{"PELORIN_REPORT_DIR", folder.c_str()};
  std::string templatePath;
  CWnd parent;
};

TEST_F(Excel9ViewTest, NextColStepsToTheLastColumnAndOnePast) {
  Excel9View* view = NewView(false);
  // The expected letters count on failure too: stepping from XFD is refused yet leaves XFE, while
  // XFE itself and malformed letters stay as they were.
  struct Case {
    const char* from;
    bool ok;
    const char* to;
  };
  const Case cases[] = {{"A", true, "B"},     {"Z", true, "AA"},     {"AZ", true, "BA"},     {"ZZ", true, "AAA"},
                        {"XFC", true, "XFD"}, {"XFD", false, "XFE"}, {"XFE", false, "XFE"},  {"", false, ""},
                        {"a", false, "a"},    {"A1", false, "A1"},   {"ABCD", false, "ABCD"}};
  for (const Case& c : cases) {
    CString letters = c.from;
    EXPECT_EQ(view->NextCol(letters), c.ok) << c.from;
    EXPECT_EQ(letters, c.to) << c.from;
  }
  // The limit is a zero-based index, so 3 is D. From C the first step reaches D and succeeds; the
  // second is refused and leaves E, one past the limit.
  sheetmill::SetLastColumn(3);  // D
  CString letters = "C";
  EXPECT_TRUE(view->NextCol(letters));
  EXPECT_FALSE(view->NextCol(letters));
  EXPECT_EQ(letters, "E");
}

TEST_F(Excel9ViewTest, CellsTakeTheTypeOfTheirValue) {
  Excel9View* view = NewView();
  ASSERT_TRUE(view->CreateNewWorkSheet());
  CComVariant date;
  // DATE is a plain double in C++, so the constructor would make a VT_R8; only the type set by
  // hand marks the value as a date.
  date.vt = VT_DATE;
  date.date = 45000.25;
  CComVariant error(static_cast<int>(0x80004005), VT_ERROR);
  CComVariant null;
  null.vt = VT_NULL;
  CComVariant shortInt;
  shortInt.vt = VT_I2;
  shortInt.iVal = -7;
  CComVariant real4;
  real4.vt = VT_R4;
  real4.fltVal = 0.5f;
  CComVariant unsigned4;
  unsigned4.vt = VT_UI4;
  // Above the signed 32-bit maximum of 2147483647; read as signed it would come out as -294967296.
  unsigned4.ulVal = 4000000000u;
  // 2 to the power 40 is 1099511627776, past 32 bits but still exact in a double.
  CComVariant big(static_cast<LONGLONG>(1) << 40);
  EXPECT_TRUE(Write(view, "A1", CComVariant("text")));
  EXPECT_TRUE(Write(view, "B1", CComVariant(12.75)));
  EXPECT_TRUE(Write(view, "C1", shortInt));
  EXPECT_TRUE(Write(view, "D1", real4));
  EXPECT_TRUE(Write(view, "E1", unsigned4));
  EXPECT_TRUE(Write(view, "F1", big));
  EXPECT_TRUE(Write(view, "A2", CComVariant(true)));
  EXPECT_TRUE(Write(view, "B2", date));
  EXPECT_TRUE(Write(view, "C2", error));
  EXPECT_TRUE(Write(view, "D2", CComVariant(5)));
  EXPECT_TRUE(Write(view, "D2", null));           // clears the cell
  EXPECT_TRUE(Write(view, "E2", CComVariant()));  // nothing
  // Refused: past the sheet, a malformed address, an address that is no text.
  EXPECT_FALSE(Write(view, "XFE1", CComVariant(1)));
  // Row 1048576 is the last one, so this is the first row outside the sheet.
  EXPECT_FALSE(Write(view, "A1048577", CComVariant(1)));
  EXPECT_FALSE(Write(view, "1A", CComVariant(1)));
  CComVariant number(3);
  CComVariant value(1);
  EXPECT_FALSE(view->WriteCell(&number, &value));
  // Writes only leave a save pending; the file has the cells once the message queue has run.
  window::PumpUntilIdle();
  // D2 and E2 are missing from the lines: the null removed the 5, and the empty variant made no
  // cell though its write succeeded. The error shows as #N/A whatever its code.
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report()),
            "sheet\tSheet1\n"
            "sheet\tReport 1\tactive\n"
            "\tA1\ts\ttext\n\tB1\tn\t12.75\n\tC1\tn\t-7\n\tD1\tn\t0.5\n\tE1\tn\t4000000000\n\tF1\tn\t1099511627776\n"
            "\tA2\tb\t1\n\tB2\td\t45000.25\n\tC2\te\t#N/A\n");
}

TEST_F(Excel9ViewTest, EachViewClaimsAFileOfItsOwnAndSavesAfterEachExport) {
  std::filesystem::create_directories(folder);
  // Takes the second name before any view exists, so the second view has to pass over it to number
  // 3 and leave its bytes alone.
  testkit::WriteFileBytes(Report(2), "someone else's");
  Excel9View* first = NewView();
  Excel9View* second = NewView();
  EXPECT_EQ(first->GetReportPath(), Report(1));
  EXPECT_EQ(second->GetReportPath(), Report(3));
  EXPECT_EQ(testkit::ReadFileBytes(Report(2)), "someone else's");
  CString title;
  first->GetWindowText(title);
  EXPECT_EQ(title, Report(1).c_str());
  // The claimed file is a workbook at once: the template's sheet.
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report(3)), "sheet\tSheet1\tactive\n");

  first->CreateNewWorkSheet();
  Write(first, "A1", CComVariant(1));
  Write(first, "A2", CComVariant(2));
  // Not yet written: the save waits for the export to return.
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report(1)), "sheet\tSheet1\tactive\n");
  window::PumpUntilIdle();
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report(1)),
            "sheet\tSheet1\nsheet\tReport 1\tactive\n\tA1\tn\t1\n\tA2\tn\t2\n");
  // A change not yet saved is saved when the window goes.
  first->CreateNewWorkSheet();
  Write(first, "B1", CComVariant("last"));
  // Saves without the queue being run. The view deletes itself here, so first must not be used
  // afterwards.
  first->DestroyWindow();
  EXPECT_EQ(sheetmill_test::DumpWorkbook(Report(1)),
            "sheet\tSheet1\nsheet\tReport 1\n\tA1\tn\t1\n\tA2\tn\t2\nsheet\tReport 2\tactive\n\tB1\ts\tlast\n");
  // Only the claimed files, no temporary one left.
  EXPECT_EQ(sheetmill_test::Entries(folder),
            (std::vector<std::string>{"Excel Report (2).xlsx", "Excel Report (3).xlsx", "Excel Report.xlsx"}));
}

TEST_F(Excel9ViewTest, AClearedHandleLeavesNoWorkbook) {
  Excel9View* view = NewView();
  view->CreateNewWorkSheet();
  // Zero stands for no workbook: GetWorkbook gives null, and new sheets and writes are refused
  // until InitExcelApp runs again.
  view->m_hWorkbook = 0;
  EXPECT_EQ(view->GetWorkbook(), nullptr);
  EXPECT_FALSE(view->CreateNewWorkSheet());
  EXPECT_FALSE(Write(view, "A1", CComVariant(1)));
  view->InitExcelApp();  // a new workbook from the template, in the same file
  // The view keeps the file it claimed, so starting again does not move on to "Excel Report
  // (2).xlsx".
  EXPECT_EQ(view->GetReportPath(), Report(1));
  EXPECT_TRUE(view->CreateNewWorkSheet());
  EXPECT_TRUE(Write(view, "A1", CComVariant(1)));
}

TEST_F(Excel9ViewTest, TheTemplateMustBeAReadableWorkbook) {
  Excel9View* view = NewView(false);
  testkit::WriteFileBytes(dir.path() + "/foreign.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest");
  EXPECT_FALSE(view->GetDocument()->OnOpenDocument((dir.path() + "/foreign.xls").c_str()));
  EXPECT_FALSE(view->GetDocument()->OnOpenDocument((dir.path() + "/missing.xls").c_str()));
  EXPECT_FALSE(view->GetDocument()->OnOpenDocument(""));
  EXPECT_EQ(view->GetDocument()->GetWorkbook(), nullptr);
  // InitExcelApp was not called, and trying to open a template claims no report file by itself.
  EXPECT_FALSE(std::filesystem::exists(folder + "/Excel Report.xlsx"));
}

TEST_F(Excel9ViewTest, WritesStopAtALoweredLastColumn) {
  sheetmill::SetLastColumn(3);
  Excel9View* view = NewView();
  view->CreateNewWorkSheet();
  EXPECT_TRUE(Write(view, "D1", CComVariant(1)));
  EXPECT_FALSE(Write(view, "E1", CComVariant(1)));
}

TEST_F(Excel9ViewTest, PaintsTheSheetAsAGrid) {
  Excel9View* view = NewView();
  view->CreateNewWorkSheet();
  const char* header[] = {"Process", "Clockticks Samples", "Instructions Samples", "Share"};
  const char* cells[] = {"A", "B", "C", "D"};
  for (int c = 0; c < 4; ++c) Write(view, (std::string(cells[c]) + "1").c_str(), CComVariant(header[c]));
  const char* names[] = {"vlc.exe", "explorer.exe", "System"};
  for (int r = 0; r < 3; ++r) {
    const std::string row = std::to_string(r + 2);
    Write(view, ("A" + row).c_str(), CComVariant(names[r]));
    Write(view, ("B" + row).c_str(), CComVariant(12500.0 / (r + 1)));
    Write(view, ("C" + row).c_str(), CComVariant(9000 - 1000 * r));
    Write(view, ("D" + row).c_str(), CComVariant(r == 0));
  }
  window::PumpUntilIdle();
  // The picture covers the whole parent with its title bar, so every height below is offset by the
  // caption's.
  const gdi::Image image = gdi::RenderWindow(parent.m_hWnd);
  ASSERT_GT(image.width, 0);
  std::string error;
  ASSERT_TRUE(gdi::WritePng(image, testkit::ProgramFolder() + "/../excel9view_grid.png", &error)) << error;
  // Below the title bar: the header band grey, cells white, grid lines
  // between them, the current sheet's tab white on the grey strip.
  const int top = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(image.At(300, top + 4), RGB(0xEE, 0xEE, 0xEE));
  EXPECT_EQ(image.At(8, top + 110), RGB(0xEE, 0xEE, 0xEE));
  // This point and the next share a height and differ only in x: 100 falls inside a cell, 140 on
  // the line between two columns.
  EXPECT_EQ(image.At(100, top + 150), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(image.At(44 + 96, top + 150), RGB(0xD4, 0xD4, 0xD4));
  CRect client;
  view->GetClientRect(&client);
  // The view's client height plus the caption gives its lower edge in the picture; 12 pixels above
  // that lies the tab strip.
  EXPECT_EQ(image.At(300, top + client.bottom - 12), RGB(0xEE, 0xEE, 0xEE));
}

}  // namespace
