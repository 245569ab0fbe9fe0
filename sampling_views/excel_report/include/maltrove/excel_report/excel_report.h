// The Excel report: a framework component of its own beside the sampling
// component. PrExcelReport registers PrExcelReportFab (extension ".xls",
// factory id kExcelReportFactoryId), which makes the data source
// PrExcelReportSrc (key "Excel Report": every report shares one running
// source), one theme PrExcelTheme and its one presentation PrExcelReportView
// (excel_report/report_view.h).
//
// A theme asks for a report by sending a host data object that carries a
// PrExcelReportInfo (the rowset, its own copy of the computed-column Rowset
// and of the selected row numbers). PrExcelTheme installs that payload on
// creation and on each update, and keeps a reference to the data object it
// came in until the next update or the theme's end, so the rows it writes
// never depend on the asking theme, which may re-query or close meanwhile.
// A data object without a report payload is refused: Create answers false
// and such an update changes and writes nothing.
//
// The add-in makes the component, calls InitInstance when it connects and
// deletes it when it goes. Everything runs on the user-interface thread.
#pragma once

#include <vector>

#include "base/guid.h"
#include "brevik/component.h"
#include "com/ptr.h"
#include "maltrove/datasource.h"
#include "maltrove/themes/theme.h"

// {00000005-0000-1111-0000-00000000888C}
inline constexpr GUID kExcelReportFactoryId = MakeGuid("{00000005-0000-1111-0000-00000000888C}");

// String-table ids of the report.
inline constexpr UINT kStrExcelReportPresentation = 1016;  // "Excel Report"
inline constexpr UINT kStrExcelReportCaption = 1022;       // "Excel Report"
inline constexpr UINT kStrExcelThemeRecord = 1013;         // the theme record's id, as registered
inline constexpr UINT kStrEventSamples = 61495;            // "%s Samples"
inline constexpr UINT kStrExcelColumnLimit = 61500;        // "Excel maximum column limit exceeded"

class PrExcelReport : public SFComponent {
  DECLARE_DYNAMIC(PrExcelReport)
 public:
  PrExcelReport() = default;
  ~PrExcelReport() override = default;
  bool InitInstance() override;
  bool ExitInstance() override { return SFComponent::ExitInstance(); }
  DECLARE_MESSAGE_MAP()
};

class PrExcelReportFab : public SFComponentFactory {
 public:
  PrExcelReportFab(SFComponent* owner, CString extension, GUID* factoryId)
      : SFComponentFactory(owner, extension, factoryId) {}
  PrExcelReportFab(const PrExcelReportFab&) = default;
  PrExcelReportFab& operator=(const PrExcelReportFab&) = default;
  ~PrExcelReportFab() override = default;

  bool DoMakeDataSource(SFDataSource*& out) override;
  bool DoMakeThemes(SFDataSource* dataSource) override;
  // The factory offers no theme or presentation by name or id.
  bool GetThemesConfig(std::vector<SFRuntimeClass>& themes) override;
  int GetThemeIDFromName(CString&) override { return -1; }
  CString GetThemeNameFromID(int) override { return CString(); }
  unsigned long GetThemePropertyFromID(int) override { return kSFSamplingTheme; }
  bool GetPresConfig(int theme, std::vector<SFRuntimeClass>& presentations) override;
  int GetPresIDFromName(int, CString&) override { return -1; }
  CString GetPresNameFromID(int, int) override { return CString(); }

 protected:
  // The class the factory makes its data sources of.
  virtual CRuntimeClass* GetDataSourceClass() const;
};

class PrExcelReportSrc : public PrSamDataSource {
  DECLARE_DYNCREATE(PrExcelReportSrc)
 public:
  // Nothing is read: a report has no result files, settings or summaries.
  bool OnOpenDataSource(IPrDataObject*) override { return true; }
  bool OnClose() override { return true; }
  void OnDestroy() override {}
  CString GetDataSourceKey() override { return "Excel Report"; }
  DECLARE_MESSAGE_MAP()
};

class PrExcelTheme : public PrSamTheme {
  DECLARE_DYNCREATE(PrExcelTheme)
 public:
  PrExcelTheme() = default;
  ~PrExcelTheme() override;

  bool Create(IPrDataObject* dataObject) override;
  bool OnInitalUpdate() override;
  CString GetCaption() override;
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override;

  // The computed-column rowset of the payload being written (null once the
  // report view has written it).
  void SetExcelThemeVRS(Rowset* rowset) { m_pReportRowset = rowset; }
  Rowset* GetExcelThemeVRS() const { return m_pReportRowset; }
  // The payload's row numbers, in the order they are written.
  const DWORD* GetReportRows() const { return m_pSelectedRows; }
  int GetNReportRows() const { return m_nSelectedRows; }
  // The data object whose payload is installed (for tests of its life).
  CComPtr<IPrDataObject> GetReportDataObject() const { return m_pReportIDO; }

  DECLARE_MESSAGE_MAP()

 private:
  // Installs the payload of `dataObject`; false when it carries none.
  bool Install(IPrDataObject* dataObject);

  Rowset* m_pReportRowset = nullptr;       // the payload's, or null
  const DWORD* m_pSelectedRows = nullptr;  // the payload's
  int m_nSelectedRows = 0;
  CComPtr<IPrDataObject> m_pReportIDO;  // owns the payload above
};
