// The Excel report component, its factory, its data source and its theme.
#include "maltrove/excel_report/excel_report.h"

#include "brevik/datasource.h"
#include "com/runtime.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/excel_report/report_view.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"

// Connects the sampling framework to the Excel writer. The factory registered at start-up makes a
// data source and gives it one theme with one main view, both named by static class records. The
// theme unpacks a report data object in Install, which serves its first creation and each later
// update alike. After a successful update it sends its views hint 1, which PrExcelReportView
// answers with one more worksheet.
IMPLEMENT_DYNAMIC(PrExcelReport, SFComponent)
BEGIN_MESSAGE_MAP(PrExcelReport, SFComponent)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(PrExcelReportSrc, PrSamDataSource)
BEGIN_MESSAGE_MAP(PrExcelReportSrc, PrSamDataSource)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(PrExcelTheme, PrSamTheme)
BEGIN_MESSAGE_MAP(PrExcelTheme, PrSamTheme)
END_MESSAGE_MAP()

namespace {

// The module state is switched for the length of the call, so the string id is looked up in this
// library's resources and not in those of the host program.
CString LibraryString(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(id);
}

}  // namespace

bool PrExcelReport::InitInstance() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the answer is not looked at
  if (!SFComponent::InitInstance()) return false;
  GUID id = kExcelReportFactoryId;
  AddFactory(new PrExcelReportFab(this, ".xls", &id));
  return true;
}

CRuntimeClass* PrExcelReportFab::GetDataSourceClass() const { return RUNTIME_CLASS(PrExcelReportSrc); }

bool PrExcelReportFab::DoMakeDataSource(SFDataSource*& out) {
  return maltrove::MakeDataSource(GetDataSourceClass(), out);
}

bool PrExcelReportFab::DoMakeThemes(SFDataSource* dataSource) {
  if (!dataSource) return false;
  // The records live as long as the registration: static, as the class
  // records they name.
  static SFRuntimeClass theme{RUNTIME_CLASS(PrExcelTheme), kStrExcelThemeRecord, 0};
  static SFRuntimeClass view{RUNTIME_CLASS(PrExcelReportView), kStrExcelReportPresentation, kSFMainView};
  std::vector<WORD> formats = {PrSamCFFormat::Instance()->GetFormat(kFmtExcelReport)};
  std::vector<SFRuntimeClass> presentations = {view};
  dataSource->AddTheme(&formats, &theme, &presentations);
  return true;
}

bool PrExcelReportFab::GetThemesConfig(std::vector<SFRuntimeClass>& themes) {
  // The list is emptied even though the answer is false, so entries the caller left in it do not
  // pass for an answer.
  themes.clear();
  return false;
}

bool PrExcelReportFab::GetPresConfig(int, std::vector<SFRuntimeClass>& presentations) {
  presentations.clear();
  return false;
}

PrExcelTheme::~PrExcelTheme() { m_pReportRowset = nullptr; }

bool PrExcelTheme::Install(IPrDataObject* dataObject) {
  PrExcelReportInfo* info = dataObject ? GetExcelReportInfoFromIDO(dataObject) : nullptr;
  // Nothing has been assigned yet at this point: a refused data object leaves the previous report
  // in place, and DoUpdate then tells no view.
  if (!info) return false;
  // The reference comes first: it keeps the payload whose parts follow.
  CComPtr<IPrDataObject> keep(dataObject);
  SetThemeRowset(info->GetRowset());
  m_pReportRowset = info->GetSamRowset();
  m_pSelectedRows = info->GetSelectedRows();
  m_nSelectedRows = info->GetNSelectedRows();
  // Stored last, once the rowset and row pointers above have moved from the earlier payload to
  // this one.
  m_pReportIDO = keep;
  return true;
}

bool PrExcelTheme::Create(IPrDataObject* dataObject) { return Install(dataObject); }

bool PrExcelTheme::OnInitalUpdate() {
  m_strThemeName = LibraryString(kStrExcelReportCaption);
  return true;
}

CString PrExcelTheme::GetCaption() { return LibraryString(kStrExcelReportCaption); }

bool PrExcelTheme::DoUpdate(IPrDataObject* dataObject, LONG, CObject*) {
  if (!Install(dataObject)) return false;
  UpdateAllViews(nullptr, 1, nullptr);
  return true;
}
