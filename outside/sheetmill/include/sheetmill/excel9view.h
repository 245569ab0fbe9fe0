// Excel9View: a class-library view that hosts one report workbook, and its
// document Excel9Document, whose open operation reads the workbook template.
//
// A view is made without a document by the framework, so the view makes its
// own Excel9Document when its window is created. The report flow is:
// OnOpenDocument(template) on the view's document (false for anything but a
// readable workbook package: see sheetmill/workbook.h), InitExcelApp (the
// template's sheets start the workbook, a report file is claimed and written
// at once), then CreateNewWorkSheet and WriteCell for each worksheet.
//
// Report files: the view claims the first name no file has yet in the
// report folder (sheetmill/report_folder.h): "Excel Report.xlsx", then
// "Excel Report (2).xlsx", ...; the claim is an exclusive create, so two
// views or two processes never share a file. It rewrites only that file:
// the first change after a save posts kSaveRequest to the view's own window,
// so the whole export that made the change is saved in one write once it
// has returned; destroying the window saves what is left. A failed save
// keeps the previous file and is reported on standard error. The view's
// window text is the report's path, and the path is printed on standard
// error when the file is claimed.
//
// Cells: WriteCell takes an address "<letters><row>" (rows from 1) and a
// VARIANT: numbers (every integer and real type, currency, decimal) become
// numbers, BSTR text (cut at 32,767 characters), BOOL a boolean, DATE a
// date-time cell, ERROR the #N/A error, EMPTY and NULL clear the cell;
// other types are converted to text when they can be. An address past the
// last column (XFD, or the lower limit SetLastColumn sets) or past row
// 1,048,576, or a write without a workbook, answers false.
//
// NextCol steps A, B, ..., Z, AA, ... and answers false at the last column,
// leaving the letters one past it, where every write is refused; empty or
// malformed letters answer false and stay as they are.
//
// OnDraw paints the current sheet's top-left cells as a plain grid with
// column letters and row numbers, and the sheet names as tabs below it.
// Everything runs on the thread of the view's window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "classlib/view.h"
#include "oleaut/smart.h"
#include "sheetmill/workbook.h"

class CDC;

namespace sheetmill {
// The last column NextCol and WriteCell reach, 0-based (kMaxColumns - 1 by
// default); for tests of the end of the sheet. Values outside the sheet
// restore the default.
void SetLastColumn(int column);
int LastColumn();
}  // namespace sheetmill

class Excel9Document : public CDocument {
  DECLARE_DYNCREATE(Excel9Document)
 public:
  // Reads the workbook at path; false (and the reason on standard error)
  // for an empty path or anything but a readable workbook package.
  virtual BOOL OnOpenDocument(LPCTSTR path);
  // The workbook the last successful open read, or null.
  const sheetmill::Workbook* GetWorkbook() const { return m_Template ? &*m_Template : nullptr; }

 private:
  std::optional<sheetmill::Workbook> m_Template;
};

class Excel9View : public CView {
  DECLARE_DYNCREATE(Excel9View)
 public:
  // Posted to the view's own window by the first change after a save.
  static constexpr UINT kSaveRequest = WM_APP + 0x5E1;

  Excel9View();
  ~Excel9View() override;

  // The workbook handle: 0 while there is none. A caller that clears it
  // drops the workbook; InitExcelApp starts a new one.
  DWORD m_hWorkbook = 0;

  void OnDraw(CDC* dc) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  virtual BOOL IsSelected(const CObject* object) const;
  void OnInitialUpdate() override;

  Excel9Document* GetDocument() const { return dynamic_cast<Excel9Document*>(m_pDocument); }
  CFrameWnd* GetFrameWnd() const { return GetParentFrame(); }
  void InitExcelApp();
  bool CreateNewWorkSheet();
  bool WriteCell(CComVariant* address, CComVariant* value);
  bool NextCol(CString& letters);

  // The report file ("" until one is claimed, or when none could be).
  const std::string& GetReportPath() const { return m_strReportPath; }
  // The live workbook, or null while the handle is 0.
  const sheetmill::Workbook* GetWorkbook() const;
  int GetCurrentSheet() const { return m_nCurrentSheet; }
  // Writes the workbook now; false when there is none or the write failed.
  bool SaveWorkbook();

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  LRESULT OnSaveRequest(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  sheetmill::Workbook* Live();
  void Changed();
  bool ClaimReportFile();

  std::unique_ptr<sheetmill::Workbook> m_pBook;
  DWORD m_hBook = 0;         // the handle m_pBook was started under
  int m_nCurrentSheet = -1;  // the sheet WriteCell writes to
  std::string m_strReportPath;
  bool m_bDirty = false;       // changed since the last save
  bool m_bSavePosted = false;  // a kSaveRequest is on its way
};
