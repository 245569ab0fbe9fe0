// Export speed of the Excel report: N selected rows of an in-memory rowset
// with 16 visible columns (a label and 15 numbers) and 8 computed columns,
// written by the report view (every row reached by a restart and a skip, as
// the view does) into Sheetmill's workbook and saved as one xlsx package;
// beside it libxlsxwriter writes the same cells straight to a file in
// constant-memory mode (the peer: the library's fastest path). Rows per
// second are the items; peak_MB is the process's peak resident size after
// the run (the peer runs first, so its figure is its own).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/rowsets.h"
#include "brevik/brevik.h"
#include "classlib/app.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/packing.h"
#include "maltrove/excel_report/report_view.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace {

constexpr int kVisible = 16;
constexpr int kComputed = 8;

double Value(int row, int column) { return row * 1.5 + column; }

std::string Label(int row) { return "module_" + std::to_string(row % 977) + ".dll"; }

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The process's scratch home, servers and report folder.
struct Environment {
  Environment() {
    setenv("PELORIN_REPORT_DIR", (home.path() + "/reports").c_str(), 1);
    for (const char* server : {"libMaltroveAI.so", "liboutside_rowset_columns.so"})
      if (!testkit::RegisterServerLibrary(server).empty()) std::abort();
    host::RegisterDataObjectClass();
  }
  testkit::ScratchHome home{"excel-report-bench"};
};
Environment& Env() {
  static Environment e;
  return e;
}

// The report's rows: the rowset, its computed columns and the selection.
struct Report {
  explicit Report(int rows) {
    std::vector<bench::MetaColumn> columns;
    for (int c = 0; c < kVisible; ++c) {
      std::u16string name = c == 0 ? u"ModuleName" : u"Value " + std::u16string(1, static_cast<char16_t>(u'A' + c));
      columns.push_back({{name, c == 0 ? DBTYPE_WSTR : DBTYPE_R8, c == 0 ? DBLENGTH{64} : DBLENGTH{0}, 0}, VT_R8});
    }
    std::vector<std::vector<pelorin::oledb::MemoryCell>> data(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      auto& row = data[static_cast<std::size_t>(r)];
      const std::string label = Label(r);
      row.emplace_back(std::u16string(label.begin(), label.end()));
      for (int c = 1; c < kVisible; ++c) row.emplace_back(Value(r, c));
    }
    rowset = bench::MetadataRowset(columns, std::move(data));
    for (int j = 0; j < kComputed; ++j)
      computed.AddColumn(("Computed " + std::to_string(j)).c_str(), -1, 0, 1001 + 2 * j, 0, 0);
    for (int r = 0; r < rows; ++r)
      for (int j = 0; j < kComputed; ++j) computed.SetCellDouble(r, j, Value(r, kVisible + j));
    for (int r = 0; r < rows; ++r) selected.push_back(static_cast<DWORD>(r));
  }
  CComPtr<IRowset> rowset;
  Rowset computed;
  std::vector<DWORD> selected;
};

CComPtr<IPrDataObject> ReportObject(const Report& report) {
  GUID id = kExcelReportFactoryId;
  auto* info = new PrExcelReportInfo;
  info->SetRowset(report.rowset);
  info->SetSamRowset(&report.computed);
  info->SetSamSelectedRows(report.selected.data(), static_cast<int>(report.selected.size()));
  IUnknown* out = nullptr;
  CreateSamViewIDO(out, nullptr, new SFInfo(&id));
  CComQIPtr<IPrDataObject> object(out);
  out->Release();
  PackExcelReportInfo2IDO(object, info);
  return CComPtr<IPrDataObject>(object.p);
}

void BM_LibxlsxwriterConstantMemory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string path = Env().home.path() + "/peer.xlsx";
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    workbook_add_worksheet(book, "Sheet1");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Report 1");
    worksheet_activate(sheet);
    for (int c = 0; c < kVisible + kComputed; ++c)
      worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), ("Column " + std::to_string(c)).c_str(), nullptr);
    for (int r = 0; r < rows; ++r) {
      worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), 0, Label(r).c_str(), nullptr);
      for (int c = 1; c < kVisible + kComputed; ++c)
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), Value(r, c), nullptr);
    }
    workbook_close(book);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_ExcelReportView(benchmark::State& state) {
  Env();
  const int rows = static_cast<int>(state.range(0));
  Report report(rows);
  CComPtr<IPrDataObject> object = ReportObject(report);
  CWnd parent;
  parent.CreateEx(0, AfxRegisterWndClass(0), "Report", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 300), nullptr, 0);
  for (auto _ : state) {
    PrExcelTheme theme;
    theme.Create(object);
    theme.SetExcelThemeVRS(&report.computed);
    auto* view = new PrExcelReportView;
    view->Create(nullptr, "", WS_CHILD, CRect(0, 0, 600, 280), &parent, AFX_IDW_PANE_FIRST, nullptr);
    struct {
      NMHDR hdr;
      LPARAM theme;
    } n{{SFGenericCWnd::Instance()->GetHandle(), SFGenericCWnd::Instance()->GetCtrlID(), SFTheme::m_nPrViewInitNotify},
        reinterpret_cast<LPARAM>(&theme)};
    view->SendMessage(WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    view->SendMessage(WM_INITIALUPDATE);
    window::PumpUntilIdle();  // the save
    const std::string written = view->GetReportPath();
    view->DestroyWindow();
    state.PauseTiming();
    if (std::filesystem::file_size(written) < 1000) state.SkipWithError("no report was written");
    std::filesystem::remove(written);
    state.ResumeTiming();
  }
  parent.DestroyWindow();
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_LibxlsxwriterConstantMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ExcelReportView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
