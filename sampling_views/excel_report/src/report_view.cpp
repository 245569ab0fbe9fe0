// The Excel report's views: the framework-facing PrExcel9View and the writer
// PrExcelReportView.
#include "maltrove/excel_report/report_view.h"

#include <cstdio>

#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "oledb/reader.h"
#include "rowset_columns/rowset_columns.h"

// Writes the rows of the report theme into an Excel workbook, one worksheet per report. The base
// view learns its theme from a notification, which has to arrive before the initial update, or the
// first worksheet stays blank. The first display opens the template, starts the workbook and adds
// a worksheet; a later update with hint 1 adds another. In both cases DisplayRowset reads the
// theme and hands the same column iterator to WriteHeader and then WriteContent, so titles and
// cells share one column order. The computed rowset is dropped from the theme after each
// worksheet.
IMPLEMENT_DYNCREATE(PrExcel9View, Excel9View)
BEGIN_MESSAGE_MAP(PrExcel9View, Excel9View)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(PrExcel9View, Excel9View)
INTERFACE_PART(PrExcel9View, IID_ISAMPresentation, Presentation)
END_INTERFACE_MAP()
IMPLEMENT_INTERFACE_PART_UNKNOWN(PrExcel9View, Presentation)

IMPLEMENT_DYNCREATE(PrExcelReportView, PrExcel9View)
BEGIN_MESSAGE_MAP(PrExcelReportView, PrExcel9View)
END_MESSAGE_MAP()

BOOL PrExcel9View::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext* context) {
  return Excel9View::Create(className, windowName, style, rect, parent, id, context);
}

BOOL PrExcel9View::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // The view initialisation comes from the framework's hidden window only.
  if (hdr && hdr->code == SFTheme::m_nPrViewInitNotify && hdr->idFrom == SFGenericCWnd::Instance()->GetCtrlID()) {
    struct Notification {
      NMHDR hdr;
      LPARAM theme;
    };
    auto* theme = reinterpret_cast<SFTheme*>(reinterpret_cast<const Notification*>(hdr)->theme);
    // A theme that is not a PrSamTheme leaves the pointer null, yet the notification still counts
    // as handled.
    m_pTheme = dynamic_cast<PrSamTheme*>(theme);
    if (result) *result = 0;
    return TRUE;
  }
  return Excel9View::OnNotify(wParam, lParam, result);
}

BOOL PrExcel9View::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The view's own handlers come first, so a command mapped in both places is run by the view and
  // does not reach the theme.
  if (Excel9View::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pTheme ? m_pTheme->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

void PrExcel9View::OnDestroy() {
  Excel9View::OnDestroy();
  // The member is cleared before RemoveView because the theme may be gone when that call returns.
  // It also makes a second pass harmless to the theme: OnInitialUpdate calls this method directly,
  // and the window's real destruction comes through here again.
  if (PrSamTheme* theme = m_pTheme) {
    m_pTheme = nullptr;
    theme->RemoveView(this);  // may delete the theme
  }
}

// The caption is allocated for the caller, who frees it with SysFreeString. Without a theme the
// caller gets null and E_FAIL.
HRESULT PrExcel9View::XPresentation::GetCaption(BSTR* caption) {
  METHOD_PROLOGUE(PrExcel9View, Presentation)
  if (!caption) return E_POINTER;
  *caption = nullptr;
  if (!pThis->m_pTheme) return E_FAIL;
  *caption = oleaut::AllocBstrUtf8(pThis->m_pTheme->GetCaption().GetString());
  return S_OK;
}

HRESULT PrExcel9View::XPresentation::GetNumberOfSelectedRows(LONG* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}

HRESULT PrExcel9View::XPresentation::GetSelectedRows(LONG* count, LONG** rows) {
  if (count) *count = 0;
  if (rows) *rows = nullptr;
  // A positive value passes the SUCCEEDED test, so a caller has to look at the zero count and not
  // at the result alone.
  return 0x78;
}

HRESULT PrExcel9View::XPresentation::UpdateView(CWnd*, LONG hint, CObject* object) {
  METHOD_PROLOGUE(PrExcel9View, Presentation)
  pThis->OnUpdate(pThis->m_pTheme, hint, object);
  return S_OK;
}

HRESULT PrExcel9View::XPresentation::GetParentWindow(CWnd** parent) {
  if (parent) *parent = nullptr;
  return S_OK;
}

HRESULT PrExcel9View::XPresentation::NotifyActivated() {
  // The view's parent window is none, so nobody is told.
  CWnd* parent = nullptr;
  GetParentWindow(&parent);
  return S_OK;
}

HRESULT PrExcel9View::XPresentation::GetGridWindow(HWND* grid) {
  if (grid) *grid = nullptr;
  return E_NOTIMPL;
}

HRESULT PrExcel9View::XPresentation::GetHwnd(HWND* hwnd) {
  if (hwnd) *hwnd = nullptr;
  return E_NOTIMPL;
}

namespace {

CString LibraryString(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(id);
}

// The name of the column at a position of the rowset's metadata ("" when
// it cannot be read).
CString ColumnName(IPrRowsetColumns* columns, int position) {
  if (!columns) return CString();
  CComPtr<IUnknown> object;
  if (FAILED(columns->Item(static_cast<ULONG>(position), &object)) || !object) return CString();
  CComQIPtr<IPrRowsetColumn> column(object.p);
  CComBSTR name;
  if (!column || FAILED(column->GetName(&name))) return CString();
  return CString(static_cast<const OLECHAR*>(name.m_str));
}

// "%s%d" of the letters and the 1-based row, as the VARIANT text WriteCell takes.
CComVariant Address(const CString& letters, int row) {
  // Letters "C" and row 4 give "C4".
  CString text;
  text.Format("%s%d", letters.GetString(), row);
  return CComVariant(text.GetString());
}

}  // namespace

CString PrExcelReportView::GetTemplateFile() {
  // The two parts are joined without a separator, so GetTemplateFolder has to return a path that
  // ends in one.
  const CString path = GetTemplateFolder() + "template.xls";
  // A template already on disk is left as it is, including one the user has edited. The empty path
  // returned when writing fails makes OnOpenDocument fail in OnInitialUpdate.
  if (!IsFileExists(path.GetString()) && !WriteExcelTemplate(path)) return CString();
  return path;
}

void PrExcelReportView::StartWorksheet() {
  CreateNewWorkSheet();
  m_bLimitShown = false;
}

void PrExcelReportView::ColumnLimitReached() {
  if (m_bLimitShown) return;
  m_bLimitShown = true;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  AfxMessageBox(kStrExcelColumnLimit, MB_ICONINFORMATION, 0);
}

void PrExcelReportView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  m_hWorkbook = 0;
  Excel9Document* document = GetDocument();
  if (!document || !document->OnOpenDocument(GetTemplateFile().GetString())) {
    // Only the theme link and the base view's own state are torn down here; the window itself
    // stays until its owner destroys it. Returning now keeps InitExcelApp from starting a
    // workbook.
    OnDestroy();
    return;
  }
  GetFrameWnd();
  InitExcelApp();
  StartWorksheet();
  DisplayRowset();
  // Computed columns belong to one worksheet. A later hint 1 without a new data object therefore
  // writes the visible columns alone.
  if (PrExcelTheme* theme = ReportTheme()) theme->SetExcelThemeVRS(nullptr);
}

void PrExcelReportView::OnUpdate(SFTheme*, long hint, CObject*) {
  if (hint != 1) return;
  StartWorksheet();
  DisplayRowset();
  if (PrExcelTheme* theme = ReportTheme()) theme->SetExcelThemeVRS(nullptr);
}

void PrExcelReportView::DisplayRowset() {
  PrExcelTheme* theme = ReportTheme();
  if (!theme) return;
  // The smart pointer holds a reference to the rowset for as long as the worksheet is being
  // written.
  CComPtr<IRowset> rowset = theme->GetThemeRowset();
  m_ColumnIterator.SetFor(rowset);
  if (!rowset) return;
  WriteHeader(rowset, theme->GetExcelThemeVRS());
  WriteContent(rowset, theme->GetExcelThemeVRS());
}

void PrExcelReportView::WriteHeader(IRowset* rowset, Rowset* computed) {
  CComPtr<IPrRowsetColumns> columns;
  if (rowset) rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&columns.p));
  EventColumnIterator events;
  events.SetFor(columns);
  ProcessorColumnIterator processors;
  processors.SetFor(columns);
  const CString samples = LibraryString(kStrEventSamples);

  CString letters = m_strFirstCol;
  for (m_ColumnIterator.First(); !m_ColumnIterator.IsDone(); m_ColumnIterator.Next()) {
    const int p = m_ColumnIterator.GetOffset();
    CString title = ColumnName(columns, p);
    // Format writes into title while reading its argument, so the argument has to be a separate
    // copy of the old text.
    if (events.GetIncluded() == p) title.Format(samples.GetString(), CString(title).GetString());
    CString name, processorTitle;
    // Tested after the event case, so for a column that matches both, the two-part label replaces
    // the "Samples" title.
    if ((processors.GetIncluded() == p) && processors.GetColumn(p, name, processorTitle, nullptr))
      title = FormatTwoPartLabel(name, processorTitle);
    CComVariant address = Address(letters, 1);
    CComVariant value(title.GetString());
    WriteCell(&address, &value);
    if (!NextCol(letters)) {
      ColumnLimitReached();
      break;
    }
  }
  if (!computed) return;
  for (int j = 0; j < computed->GetColumnCount(); ++j) {
    CComVariant address = Address(letters, 1);
    CComVariant value(computed->GetColumnAt(j).m_strTitle.GetString());
    WriteCell(&address, &value);
    // The computed titles carry on from the letters where the visible ones ended: after five
    // visible columns the first one goes to F1.
    if (!NextCol(letters)) {
      ColumnLimitReached();
      break;
    }
  }
}

void PrExcelReportView::WriteContent(IRowset* rowset, Rowset* computed) {
  PrExcelTheme* theme = ReportTheme();
  if (!theme || !rowset) return;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(rowset))) return;
  const DWORD* rows = theme->GetReportRows();
  const int count = theme->GetNReportRows();
  for (int n = 0; n < count && rows; ++n) {
    const DWORD r = rows[n];
    // The first row, then on by r - 1 rows to row r.
    if (FAILED(reader.Restart())) return;
    // Every row is reached from the start of the rowset, which lets the selection be in any order
    // or go backwards. For r = 3, the first Next reads row 0, then Next(2) passes rows 1 and 2 and
    // reads row 3. For r = 0 the second call is left out, as r - 1 would wrap around.
    HRESULT hr = reader.Next();
    if (hr == S_OK && r > 0) hr = reader.Next(static_cast<DBROWOFFSET>(r) - 1);
    // Compared with S_OK and not tested with FAILED, because OLE DB reports the end of a rowset
    // with a success code.
    if (hr != S_OK) return;
    const int sheetRow = n + 2;
    CString letters = m_strFirstCol;
    for (m_ColumnIterator.First(); !m_ColumnIterator.IsDone(); m_ColumnIterator.Next()) {
      CComVariant value;
      // The iterator counts columns from 0 and the reader's ordinals from 1. When a value cannot
      // be read, the letters below still move on, so the following cells stay under their own
      // titles.
      if (maltrove::GetColumnValue(reader, static_cast<DBORDINAL>(m_ColumnIterator.GetOffset()) + 1, value, 0)) {
        CComVariant address = Address(letters, sheetRow);
        WriteCell(&address, &value);
      }
      if (!NextCol(letters)) {
        ColumnLimitReached();
        break;
      }
    }
    if (!computed) continue;
    for (int j = 0; j < computed->GetColumnCount(); ++j) {
      CComVariant value;
      // Indexed by the rowset row r, not by the position n in the selection: if row 3 is selected
      // first, sheet row 2 takes computed row 3.
      computed->GetCellValue(static_cast<int>(r), j, value);
      CComVariant address = Address(letters, sheetRow);
      WriteCell(&address, &value);
      // No box is needed here, since WriteHeader has already walked the same columns on this
      // worksheet and met the same limit.
      if (!NextCol(letters)) break;
    }
  }
}
