// The Excel report's fixtures.
#include "fixtures.h"

#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/packing.h"
#include "window/system.h"

namespace excel_test {

CComPtr<IRowset> MakeRowset(const std::vector<Col>& columns, std::vector<std::vector<pelorin::oledb::MemoryCell>> rows,
                            int extraMetadata) {
  CComPtr<IPrRowsetColumns> metadata;
  EXPECT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&metadata.p)),
            S_OK);
  std::vector<pelorin::oledb::ColumnDesc> descs;
  ULONG position = 0;
  for (const Col& c : columns) {
    CComBSTR name(c.name);
    metadata->AddNewColumn(name, VT_R8, position++, c.flags);
    descs.push_back({c.name, c.type, c.type == DBTYPE_WSTR ? DBLENGTH{64} : DBLENGTH{0}, 0});
  }
  for (int i = 0; i < extraMetadata; ++i) {
    CComBSTR name(u"Unread");
    metadata->AddNewColumn(name, VT_R8, position++, 0);
  }
  CComPtr<IRowset> rowset;
  rowset.p = pelorin::oledb::CreateMemoryRowset(std::move(descs), std::move(rows), &IID_IPrRowsetColumns, metadata);
  return rowset;
}

std::unique_ptr<Rowset> MakeComputed(const std::vector<const char*>& titles,
                                     const std::vector<std::vector<double>>& rows) {
  auto computed = std::make_unique<Rowset>();
  for (std::size_t j = 0; j < titles.size(); ++j)
    computed->AddColumn(titles[j], -1, 0, static_cast<LONG>(1001 + 2 * j), 0, 0.0);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t j = 0; j < rows[r].size(); ++j)
      computed->SetCellDouble(static_cast<int>(r), static_cast<int>(j), rows[r][j]);
  return computed;
}

CComPtr<IPrDataObject> ReportObject(IRowset* rowset, const Rowset* computed, const std::vector<DWORD>& rows) {
  // As a theme's report command makes it: the report factory's id, a create
  // context that reuses a live view and any running report source.
  GUID id = kExcelReportFactoryId;
  auto* sfinfo = new SFInfo(&id);
  sfinfo->SetCreateContext(new SFCreateContext(0, 0, true, false, true, nullptr));
  auto* report = new PrExcelReportInfo;
  report->SetRowset(rowset);
  report->SetSamRowset(computed);
  report->SetSamSelectedRows(rows.data(), static_cast<int>(rows.size()));
  IUnknown* out = nullptr;
  EXPECT_TRUE(CreateSamViewIDO(out, nullptr, sfinfo));
  CComQIPtr<IPrDataObject> object(out);
  if (out) out->Release();
  EXPECT_TRUE(object && PackExcelReportInfo2IDO(object, report));
  return CComPtr<IPrDataObject>(object.p);
}

void ExcelReportTest::SetUp() {
  ASSERT_FALSE(home.path().empty());
  for (const char* server : {"libMaltroveAI.so", "liboutside_rowset_columns.so"})
    ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
  ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
  window::TakeMessageBoxRecords();
  // Kept for the process, as the add-in keeps it: the factory names it.
  static PrExcelReport component;
  ASSERT_TRUE(component.InitInstance());
}

void ExcelReportTest::TearDown() {
  // As the library's exit: the hidden window (and the presentations in it)
  // first, then the repository.
  SFGenericCWnd::Cleanup();
  SFComponentRepository::CleanUp();
  window::PumpUntilIdle();
  sheetmill::SetLastColumn(-1);
}

SFDataSource* ExcelReportTest::RunningReport() {
  GUID id = kExcelReportFactoryId;
  return SFComponentRepository::Instance()->m_RunningTable.SearchDataSource(&id);
}

CWnd* ExcelReportTest::Open(IPrDataObject* dataObject) {
  SFDataSource* running = RunningReport();
  SFDataSource* source = SFComponentRepository::Instance()->GetSFDataSource(dataObject);
  if (!source) return nullptr;
  // A running source takes the new data object through its themes' update.
  if (source == running) source->Notify(dataObject, 0, nullptr);
  SFInfo* info = GetBREVIKInfoFromIDO(dataObject);
  CWnd* view = source->QueryPresentation(info ? info->GetCreateContext() : nullptr, true, dataObject, info);
  window::PumpUntilIdle();  // the posted save
  return view;
}

}  // namespace excel_test
