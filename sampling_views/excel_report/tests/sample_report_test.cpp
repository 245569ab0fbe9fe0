// The Excel report end to end: the bundled sample result opened through the
// framework, the thread or hotspot theme's first pass on the data engine, three rows
// selected in its presentation, the theme's report command, a viewer that
// opens each data object it is handed as the add-in does, and the workbook
// the report view writes, read back by LibreOffice (or, without it, by
// python's zipfile and xml.etree).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/sample_open.h"
#include "../../themes/tests/attached_theme.h"
#include "../../themes/tests/presentation_double.h"
#include "fixtures.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/module.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "oledb/reader.h"
#include "window/system.h"

#ifndef MALTROVE_SAMPLE_DIR
#define MALTROVE_SAMPLE_DIR ""
#endif

namespace {

using theme_doubles::Attached;
using theme_doubles::Viewer;

// The fields of one CSV line (LibreOffice quotes fields holding a comma).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

class SampleReport : public excel_test::ExcelReportTest {
 protected:
  void SetUp() override {
    ExcelReportTest::SetUp();
    for (const char* server : {"libvelmora.so", "liboutside_modulefileserver.so", "libpelorin_jet_oledb.so"})
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    CString profile = CString(home.path()) + "/";
    SetShellUserProfileDir(profile);
    const std::string runs = home.path() + "/runs";
    ASSERT_EQ(sample_open::CopySample(MALTROVE_SAMPLE_DIR, runs), "");
    ASSERT_TRUE(sample_open::StartSampling());
    source = sample_open::OpenSample(runs, result);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(viewer.CreateEx(0, nullptr, "viewer", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
    viewer.open = [this](IPrDataObject* object) { reports.push_back(Open(object)); };
    presentation.viewer = &viewer;
  }
  void TearDown() override {
    viewer.DestroyWindow();
    ExcelReportTest::TearDown();
  }

  CComPtr<IPrDataObject> result;
  SFDataSource* source = nullptr;
  Viewer viewer;
  theme_doubles::Presentation presentation;
  std::vector<CWnd*> reports;

  // The report of a theme of class T, whose rows are told apart by the
  // column of key `nameKey`.
  template <class T>
  void ReportOf(int nameKey);
};

template <class T>
void SampleReport::ReportOf(int nameKey) {
  auto asking = std::make_unique<Attached<T>>(source);
  T& threads = *asking;
  ASSERT_TRUE(threads.Create(result));
  ASSERT_TRUE(threads.OnInitalUpdate()) << "the engine's thread rows";
  ASSERT_NE(threads.GetThemeVRS(), nullptr);
  const Rowset copy = *threads.GetThemeVRS();  // the expected computed cells
  const Rowset* computed = &copy;
  ASSERT_GE(computed->GetColumnCount(), 2);

  // The thread name of every row, read from the theme's rowset.
  CString keyName;
  PrSamColumnKeys::Instance()->GetKey(nameKey, keyName);
  const int namePosition = threads.FindColNamePosition(keyName);
  ASSERT_GE(namePosition, 1);
  std::vector<std::string> names;
  {
    pelorin::oledb::RowsetReader reader;
    ASSERT_EQ(reader.Open(threads.GetThemeRowset()), S_OK);
    ASSERT_EQ(reader.Restart(), S_OK);
    while (reader.Next() == S_OK) names.push_back(maltrove::GetColumnText(reader, namePosition).str());
  }
  ASSERT_GE(names.size(), 3u);

  threads.SetLastActiveView(&presentation);
  presentation.selected = {2, 0, 1};
  threads.OpenExcelReport();
  ASSERT_EQ(viewer.opened, 1);
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_NE(dynamic_cast<PrExcelReportView*>(reports[0]), nullptr);
  // A second report, after the theme let its rows go: one more sheet.
  presentation.selected = {1};
  threads.OpenExcelReport();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], reports[0]);
  // The asking theme re-queries, then closes; the report still writes its
  // rows from what the data object it was sent holds.
  ASSERT_TRUE(threads.QueryRowset());
  const std::vector<std::string> names2 = names;
  asking.reset();
  auto* view = static_cast<PrExcel9View*>(reports[0]);
  ASSERT_NE(view->GetTheme(), nullptr);
  view->GetTheme()->UpdateAllViews(nullptr, 1, nullptr);
  window::PumpUntilIdle();
  const std::string dump = sheetmill_test::DumpWorkbook(Report());
  const std::size_t third = dump.find("sheet\tReport 3\tactive\n");
  ASSERT_NE(third, std::string::npos) << dump;
  EXPECT_NE(dump.find("\t" + names2[1] + "\n", third), std::string::npos) << dump.substr(third);
  EXPECT_EQ(dump.find("\tA3\t", third), std::string::npos) << "one row";

  const std::vector<std::vector<int>> sheets = {{2, 0, 1}, {1}};
  std::vector<std::string> csv;
  testkit::ScratchDir scratch("maltrove-excel-sample");
  const bool libreOffice = sheetmill_test::HaveLibreOffice();
  if (libreOffice) {
    auto all = sheetmill_test::LibreOfficeSheets(Report(), scratch.path());
    ASSERT_EQ(all.size(), 4u);  // "Report 1" to "Report 3", "Sheet1", by file name
    for (int s = 0; s < 2; ++s) {
      const std::string title = "-Report " + std::to_string(s + 1) + ".csv\n";
      ASSERT_EQ(all[static_cast<std::size_t>(s)].substr(0, title.size()), title);
      csv.push_back(all[static_cast<std::size_t>(s)].substr(title.size()));
    }
  } else {
    GTEST_SKIP() << "LibreOffice is not installed";
  }

  for (std::size_t s = 0; s < sheets.size(); ++s) {
    SCOPED_TRACE("Report " + std::to_string(s + 1));
    const std::vector<std::string> lines = Lines(csv[s]);
    ASSERT_EQ(lines.size(), sheets[s].size() + 1);
    const std::vector<std::string> header = Fields(lines[0]);
    const int count = computed->GetColumnCount();
    ASSERT_GT(header.size(), static_cast<std::size_t>(count));
    // The computed columns close the header, in their order.
    for (int j = 0; j < count; ++j)
      EXPECT_EQ(header[header.size() - static_cast<std::size_t>(count) + static_cast<std::size_t>(j)],
                computed->GetColumnAt(j).m_strTitle.str());
    int nameField = -1;
    for (std::size_t f = 0; f < header.size(); ++f)
      if (header[f] == keyName.str()) nameField = static_cast<int>(f);
    ASSERT_GE(nameField, 0) << lines[0];
    for (std::size_t n = 0; n < sheets[s].size(); ++n) {
      const int row = sheets[s][n];
      const std::vector<std::string> fields = Fields(lines[n + 1]);
      ASSERT_EQ(fields.size(), header.size()) << lines[n + 1];
      EXPECT_EQ(fields[static_cast<std::size_t>(nameField)], names[static_cast<std::size_t>(row)]);
      for (int j = 0; j < count; ++j) {
        double expected = 0;
        computed->GetCellAsDouble(row, j, expected);
        const std::string& got = fields[header.size() - static_cast<std::size_t>(count) + static_cast<std::size_t>(j)];
        EXPECT_NEAR(std::strtod(got.c_str(), nullptr), expected, 1e-9 * (1 + std::fabs(expected))) << got;
      }
    }
  }
}

TEST_F(SampleReport, TheSelectedThreadsLandInAWorksheet) { ReportOf<PrSamThreadTheme>(4); }      // "ThreadName"
TEST_F(SampleReport, TheSelectedHotspotsLandInAWorksheet) { ReportOf<PrSamFunctionTheme>(14); }  // "RVA"

}  // namespace
