// Fixtures of the Excel report's tests: a scratch home with the report
// folder in it, the registered sampling object and column-metadata servers,
// the report component started, in-memory rowsets with column metadata, the
// report data object an asking theme sends, and a viewer that opens it as
// the add-in does (a running report source takes a later one through its
// update).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brevik/brevik.h"
#include "com/ptr.h"
#include "dump.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/excel_report/excel_report.h"
#include "maltrove/excel_report/report_view.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"

namespace excel_test {

// One column of a fixture rowset: its metadata and its data type.
struct Col {
  const char16_t* name;
  ULONG flags = 0;
  DBTYPE type = DBTYPE_WSTR;
};

// Flag words of the fixtures.
inline constexpr ULONG kEvent = 0x20;
inline constexpr ULONG kProcessor = 0x20000;
inline constexpr ULONG kHidden = 0x80;
inline constexpr ULONG kFormat = 0x1000;

// A rowset of the columns and rows whose metadata (IPrRowsetColumns) lists
// the columns plus `extraMetadata` more, which the rowset has no data for.
CComPtr<IRowset> MakeRowset(const std::vector<Col>& columns, std::vector<std::vector<pelorin::oledb::MemoryCell>> rows,
                            int extraMetadata = 0);

// A computed-column rowset: titles, and per row the values of each column.
std::unique_ptr<Rowset> MakeComputed(const std::vector<const char*>& titles,
                                     const std::vector<std::vector<double>>& rows);

// The data object a theme sends for a report of these rows.
CComPtr<IPrDataObject> ReportObject(IRowset* rowset, const Rowset* computed, const std::vector<DWORD>& rows);

class ExcelReportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens a data object as the viewer does; the presentation, or null.
  CWnd* Open(IPrDataObject* dataObject);
  // The running report data source, or null.
  SFDataSource* RunningReport();
  std::string Report(int n = 1) const {
    return folder + (n == 1 ? "/Excel Report.xlsx" : "/Excel Report (" + std::to_string(n) + ").xlsx");
  }

  testkit::ScratchHome home{"maltrove-excel"};
  std::string folder = home.path() + "/reports";
  sheetmill_test::EnvVar reportDir{"PELORIN_REPORT_DIR", folder.c_str()};
};

}  // namespace excel_test
