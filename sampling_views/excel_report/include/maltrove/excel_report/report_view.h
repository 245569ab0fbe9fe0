// The Excel report's presentation. PrExcel9View is the framework-facing view
// over Sheetmill's Excel9View: the theme pointer (from the framework's view
// initialisation notification), ISAMPresentation in its interface map, and
// command routing to the theme. PrExcelReportView is the writer: on its
// first display it works out the workbook template (the library folder's
// "template.xls", written from the built-in workbook when missing), opens
// it, starts the workbook and writes one worksheet; each update with hint 1
// writes one more.
//
// A worksheet: row 1 the header (the visible columns' names, event columns
// as "%s Samples", processor columns as "<event> - <title>", then the
// computed columns' names), then from row 2 one row per selected row, in the
// payload's order, its visible cells then its computed cells. A row that
// cannot be reached ends the export with the rows written so far; a cell
// that cannot be read stays empty. At the sheet's last column a run of
// cells stops; the first such stop of a worksheet shows box 61500, later
// ones are silent, and the letters left one past the end keep the computed
// cells of that row from overwriting its last visible cell.
//
// A template that cannot be worked out or opened (not a readable workbook)
// detaches the view from its theme and writes nothing.
#pragma once

#include "brevik/presentation.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/settings.h"
#include "maltrove/excel_report/excel_report.h"
#include "oledb/rowset.h"
#include "sheetmill/excel9view.h"

class PrExcel9View : public Excel9View {
  DECLARE_DYNCREATE(PrExcel9View)
 public:
  PrExcel9View() = default;
  ~PrExcel9View() override = default;

  // Added virtual operations.
  virtual CString GetTemplateFile() { return CString(); }
  virtual void OnUpdate(SFTheme* theme, long hint, CObject* object) {
    (void)theme;
    (void)hint;
    (void)object;
  }

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnDestroy();

  PrSamTheme* GetTheme() const { return m_pTheme; }

  BEGIN_INTERFACE_PART(Presentation, ISAMPresentation)
  HRESULT GetCaption(BSTR* caption) override;
  HRESULT Activate() override { return S_OK; }
  HRESULT GetNumberOfSelectedRows(LONG* count) override;
  HRESULT GetSelectedRows(LONG* count, LONG** rows) override;
  HRESULT Slot7(void*) override { return E_FAIL; }
  HRESULT UpdateView(CWnd* sender, LONG hint, CObject* object) override;
  HRESULT GetParentWindow(CWnd** parent) override;
  HRESULT NotifyActivated() override;
  HRESULT ExpandContextMenu(CMenu*) override { return E_NOTIMPL; }
  HRESULT GetGridWindow(HWND* grid) override;
  HRESULT GetINIInfo(BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT SelectAll() override { return E_NOTIMPL; }
  HRESULT GetAllColumnsInfo(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetIFilters(LONG, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetIFilters(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetHwnd(HWND* hwnd) override;
  END_INTERFACE_PART(Presentation)
  DECLARE_INTERFACE_MAP()
  DECLARE_MESSAGE_MAP()

 protected:
  PrSamTheme* m_pTheme = nullptr;  // set by the view initialisation, emptied on destroy
};

class PrExcelReportView : public PrExcel9View {
  DECLARE_DYNCREATE(PrExcelReportView)
 public:
  PrExcelReportView() = default;
  ~PrExcelReportView() override = default;

  void OnInitialUpdate() override;
  CString GetTemplateFile() override;
  void OnUpdate(SFTheme* theme, long hint, CObject* object) override;

  void DisplayRowset();
  void WriteHeader(IRowset* rowset, Rowset* computed);
  void WriteContent(IRowset* rowset, Rowset* computed);

  DECLARE_MESSAGE_MAP()

 protected:
  // The folder of the template: the library's own.
  virtual CString GetTemplateFolder() { return GetLibraryFolder(); }

 private:
  PrExcelTheme* ReportTheme() const { return dynamic_cast<PrExcelTheme*>(m_pTheme); }
  // A new worksheet; box 61500 may show once on it.
  void StartWorksheet();
  // Box 61500, once per worksheet.
  void ColumnLimitReached();

  ColumnIterator m_ColumnIterator;  // every column that is not hidden
  CString m_strFirstCol = "A";      // where every row starts
  bool m_bLimitShown = false;       // box 61500 shown on the current worksheet
};
