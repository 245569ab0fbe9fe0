// The report workbook view and its document.
#include "sheetmill/excel9view.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "classlib_gdi/afxgdi.h"
#include "oleaut/bstr.h"
#include "oleaut/variant.h"
#include "sheetmill/report_folder.h"

namespace sheetmill {
namespace {
// Carries a report from a template to a saved file while showing it as a grid. The document reads
// the template, InitExcelApp copies it into the view's own workbook under a fresh handle, and
// sheet and cell writes then change that copy. Each successful change goes through Changed, which
// marks the workbook dirty and posts at most one pending save request. SaveWorkbook is the one
// place that writes the workbook out and clears the dirty mark. Writes, saves and painting first
// compare the public handle with the private one, so clearing the public handle stops all three
// from reaching the workbook.
std::atomic<int> g_lastColumn{static_cast<int>(kMaxColumns) - 1};
}  // namespace

// Both -1 and 16384 fall outside the sheet and give 16383, the default.
void SetLastColumn(int column) {
  g_lastColumn = column >= 0 && column < static_cast<int>(kMaxColumns) ? column : static_cast<int>(kMaxColumns) - 1;
}
int LastColumn() { return g_lastColumn; }
}  // namespace sheetmill

namespace {

// Handles of workbooks, unique in the process (0 is none).
std::atomic<DWORD> g_nextHandle{1};

// Grid geometry of OnDraw, in pixels.
constexpr int kColumnWidth = 96;
constexpr int kRowHeight = 20;
constexpr int kRowHeaderWidth = 44;
constexpr int kTabHeight = 24;
constexpr COLORREF kHeaderFill = RGB(0xEE, 0xEE, 0xEE);
constexpr COLORREF kGridLine = RGB(0xD4, 0xD4, 0xD4);
constexpr COLORREF kHeaderLine = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

void Line(CDC* dc, int x0, int y0, int x1, int y1) {
  dc->MoveTo(x0, y0);
  dc->LineTo(x1, y1);
}

}  // namespace

IMPLEMENT_DYNCREATE(Excel9Document, CDocument)

BOOL Excel9Document::OnOpenDocument(LPCTSTR path) {
  // Dropped before the path is checked, so a failed open leaves no earlier template for
  // InitExcelApp to pick up.
  m_Template.reset();
  if (!path || !*path) {
    std::fprintf(stderr, "sheetmill: no workbook template to open\n");
    return FALSE;
  }
  std::string error;
  m_Template = sheetmill::Workbook::Read(path, &error);
  if (!m_Template) {
    std::fprintf(stderr, "sheetmill: cannot open the template %s: %s\n", path, error.c_str());
    return FALSE;
  }
  SetTitle(path);
  return TRUE;
}

IMPLEMENT_DYNCREATE(Excel9View, CView)

BEGIN_MESSAGE_MAP(Excel9View, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(Excel9View::kSaveRequest, OnSaveRequest)
END_MESSAGE_MAP()

Excel9View::Excel9View() = default;
Excel9View::~Excel9View() = default;

BOOL Excel9View::PreCreateWindow(CREATESTRUCT& cs) { return CView::PreCreateWindow(cs); }

BOOL Excel9View::IsSelected(const CObject*) const { return FALSE; }

void Excel9View::OnInitialUpdate() { CView::OnInitialUpdate(); }

int Excel9View::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  // Made without a document: the view's workbook document is its own, and
  // goes with its last view.
  if (!m_pDocument) (new Excel9Document)->AddView(this);
  return 0;
}

// Saves directly, because a request posted to a window that is being destroyed would not be
// handled. It runs before the base class handler, while the view is still whole.
void Excel9View::OnDestroy() {
  if (m_bDirty) SaveWorkbook();
  CView::OnDestroy();
}

LRESULT Excel9View::OnSaveRequest(WPARAM, LPARAM) {
  // Cleared before the save, so a change made after this point can post a new request. If the save
  // fails the workbook stays dirty, and the next change or the window's destruction tries again.
  m_bSavePosted = false;
  if (m_bDirty) SaveWorkbook();
  return 0;
}

sheetmill::Workbook* Excel9View::Live() {
  // A cleared or foreign handle leaves no workbook.
  if (m_hWorkbook == 0 || m_hWorkbook != m_hBook) return nullptr;
  return m_pBook.get();
}

// The same test as in Live, for callers that only read. The two must stay in step, since writes go
// through Live while saving and painting come through here.
const sheetmill::Workbook* Excel9View::GetWorkbook() const {
  return m_hWorkbook != 0 && m_hWorkbook == m_hBook ? m_pBook.get() : nullptr;
}

void Excel9View::Changed() {
  m_bDirty = true;
  // A run of 500 writes with no message handled in between posts one request. If posting fails the
  // flag stays false and the next change tries again; without a window the change just stays dirty
  // until a save is called for.
  if (!m_bSavePosted && m_hWnd) m_bSavePosted = PostMessage(kSaveRequest) != FALSE;
  // The background need not be erased, as OnDraw fills the whole client area itself.
  if (m_hWnd) Invalidate(FALSE);
}

bool Excel9View::ClaimReportFile() {
  const std::filesystem::path folder = sheetmill::ReportFolder();
  std::error_code ec;
  // A failure here is not reported on its own: the open below then fails as well and ends the
  // search with a message.
  std::filesystem::create_directories(folder, ec);
  for (int n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? "Excel Report.xlsx" : "Excel Report (" + std::to_string(n) + ").xlsx";
    const std::string path = (folder / name).string();
    // O_EXCL makes the test for an existing file and its creation one step, so two processes
    // trying the same name cannot both succeed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      m_strReportPath = path;
      if (m_hWnd) SetWindowText(path.c_str());
      std::fprintf(stderr, "sheetmill: report workbook %s\n", path.c_str());
      return true;
    }
    // Only a taken name is worth another number; an error such as a missing folder or a denied
    // permission would come back for each name.
    if (errno != EEXIST) break;
  }
  std::fprintf(stderr, "sheetmill: no report file can be made in %s: %s\n", folder.c_str(), std::strerror(errno));
  return false;
}

// Works on a copy of the template, so later writes leave the document's workbook unchanged. A
// second call replaces the workbook and its handle but keeps the report file already claimed,
// which is then overwritten.
void Excel9View::InitExcelApp() {
  const Excel9Document* document = GetDocument();
  const sheetmill::Workbook* start = document ? document->GetWorkbook() : nullptr;
  m_pBook = std::make_unique<sheetmill::Workbook>(start ? *start : sheetmill::Workbook());
  m_hBook = m_hWorkbook = g_nextHandle++;
  // With no sheet to start from, -1 makes WriteCell refuse until CreateNewWorkSheet has added one.
  m_nCurrentSheet = m_pBook->SheetCount() > 0 ? m_pBook->active() : -1;
  if (m_strReportPath.empty()) ClaimReportFile();
  // The claimed file is a workbook from the start, never an empty file.
  SaveWorkbook();
}

bool Excel9View::CreateNewWorkSheet() {
  sheetmill::Workbook* book = Live();
  if (!book) return false;
  // A workbook that already has "Report 1" gets "Report 2".
  const int sheet = book->AddSheet(book->FreeSheetName("Report"));
  if (sheet < 0) return false;
  book->SetActive(sheet);
  m_nCurrentSheet = sheet;
  Changed();
  return true;
}

// Checks the target first, then resolves the value, stores it by its type, and calls Changed only
// if the workbook accepted it, so a refused write causes neither a save nor a repaint. The address
// must be a plain BSTR; "C5" becomes column 2, row 4.
bool Excel9View::WriteCell(CComVariant* address, CComVariant* value) {
  sheetmill::Workbook* book = Live();
  if (!book || m_nCurrentSheet < 0 || !address || !value || address->vt != VT_BSTR) return false;
  std::uint32_t row = 0, column = 0;
  if (!sheetmill::ParseAddress(oleaut::BstrToUtf8(address->bstrVal), row, column)) return false;
  // ParseAddress knows only the sheet's full size. With the last column set to 2, "D1" parses to
  // column 3 and is refused here.
  if (static_cast<int>(column) > sheetmill::LastColumn()) return false;

  CComVariant direct;
  const VARIANT* v = value;
  // A by-reference value is copied out first, so the switch sees a plain type. The copy is
  // declared outside this block because v points to it until the switch ends.
  if (value->vt & VT_BYREF) {
    if (FAILED(VariantCopyInd(&direct, value))) return false;
    v = &direct;
  }
  bool ok = false;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL: ok = book->Clear(m_nCurrentSheet, row, column); break;
    case VT_R8: ok = book->SetNumber(m_nCurrentSheet, row, column, v->dblVal); break;
    case VT_R4: ok = book->SetNumber(m_nCurrentSheet, row, column, v->fltVal); break;
    case VT_I4:
    case VT_INT: ok = book->SetNumber(m_nCurrentSheet, row, column, v->lVal); break;
    case VT_UI4:
    case VT_UINT: ok = book->SetNumber(m_nCurrentSheet, row, column, v->ulVal); break;
    case VT_I2: ok = book->SetNumber(m_nCurrentSheet, row, column, v->iVal); break;
    case VT_BSTR: ok = book->SetText(m_nCurrentSheet, row, column, oleaut::BstrToUtf8(v->bstrVal)); break;
    case VT_BOOL: ok = book->SetBoolean(m_nCurrentSheet, row, column, v->boolVal != VARIANT_FALSE); break;
    case VT_DATE: ok = book->SetDate(m_nCurrentSheet, row, column, v->date); break;
    case VT_ERROR: ok = book->SetError(m_nCurrentSheet, row, column); break;
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_I8:
    case VT_UI8:
    case VT_CY: {
      // Once converted it holds a plain double, so there is nothing to free. A 64-bit integer
      // beyond 2^53 may be rounded, as a double cannot hold each of them exactly.
      VARIANT r;
      VariantInit(&r);
      if (FAILED(VariantChangeType(&r, v, 0, VT_R8))) return false;
      ok = book->SetNumber(m_nCurrentSheet, row, column, r.dblVal);
      break;
    }
    default: {
      CComVariant text;
      if (FAILED(VariantChangeType(&text, v, 0, VT_BSTR))) return false;
      ok = book->SetText(m_nCurrentSheet, row, column, oleaut::BstrToUtf8(text.bstrVal));
      break;
    }
  }
  if (ok) Changed();
  return ok;
}

// Moves the letters on even when it answers false at the limit. With the last column set to 2, "B"
// becomes "C" and answers true, "C" becomes "D" and answers false, and a further call leaves "D"
// alone.
bool Excel9View::NextCol(CString& letters) {
  const int column = sheetmill::ColumnIndex(letters.GetString());
  if (column < 0 || column > sheetmill::LastColumn()) return false;
  letters = sheetmill::ColumnLetters(static_cast<std::uint32_t>(column) + 1).c_str();
  return column < sheetmill::LastColumn();
}

bool Excel9View::SaveWorkbook() {
  const sheetmill::Workbook* book = GetWorkbook();
  if (!book || m_strReportPath.empty()) return false;
  std::string error;
  if (!book->Save(m_strReportPath, &error)) {
    std::fprintf(stderr, "sheetmill: the report %s was not saved: %s\n", m_strReportPath.c_str(), error.c_str());
    return false;
  }
  // Reached only after a successful write; a failed one keeps the mark so that the changes are not
  // forgotten.
  m_bDirty = false;
  return true;
}

// Paints from back to front: background, header bands, grid lines, header lines and labels, cells,
// then the tab strip. The order matters where these overlap. Without a workbook or a current sheet
// the empty grid is still drawn.
void Excel9View::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, kWhite);
  CFont* oldFont = dc->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(kInk);

  const sheetmill::Workbook* book = GetWorkbook();
  const sheetmill::Sheet* sheet =
      book && m_nCurrentSheet >= 0 && m_nCurrentSheet < book->SheetCount() ? &book->sheet(m_nCurrentSheet) : nullptr;
  // The tabs take the bottom 24 pixels, but the grid never ends above the header row: a client 400
  // high gives 376, one 30 high gives 20.
  const int gridBottom = std::max<int>(client.top + kRowHeight, client.bottom - kTabHeight);
  // Rounds up so that a partly visible column is drawn too: a width of 500 leaves 456 pixels, or
  // 4.75 columns, and gives 5. The row count below works the same way.
  const int columns = std::max(1, (client.Width() - kRowHeaderWidth + kColumnWidth - 1) / kColumnWidth);
  const int rows = std::max(1, (gridBottom - client.top - kRowHeight + kRowHeight - 1) / kRowHeight);

  // Headers.
  dc->FillSolidRect(client.left, client.top, client.Width(), kRowHeight, kHeaderFill);
  dc->FillSolidRect(client.left, client.top, kRowHeaderWidth, gridBottom - client.top, kHeaderFill);
  CPen gridPen(PS_SOLID, 1, kGridLine);
  CPen headerPen(PS_SOLID, 1, kHeaderLine);
  CPen* oldPen = dc->SelectObject(&gridPen);
  for (int c = 0; c < columns; ++c) {
    const int x = client.left + kRowHeaderWidth + c * kColumnWidth;
    Line(dc, x + kColumnWidth, client.top + kRowHeight, x + kColumnWidth, gridBottom);
  }
  for (int r = 0; r < rows; ++r) {
    const int y = client.top + kRowHeight + (r + 1) * kRowHeight;
    Line(dc, client.left + kRowHeaderWidth, y, client.right, y);
  }
  // Drawn after the grid, so the darker lines cover the ends of the grid lines that meet them.
  dc->SelectObject(&headerPen);
  Line(dc, client.left, client.top + kRowHeight, client.right, client.top + kRowHeight);
  Line(dc, client.left + kRowHeaderWidth, client.top, client.left + kRowHeaderWidth, gridBottom);
  for (int c = 0; c < columns; ++c) {
    const int x = client.left + kRowHeaderWidth + c * kColumnWidth;
    Line(dc, x + kColumnWidth, client.top, x + kColumnWidth, client.top + kRowHeight);
    CRect box(x, client.top, x + kColumnWidth, client.top + kRowHeight);
    const std::string letters = sheetmill::ColumnLetters(static_cast<std::uint32_t>(c));
    dc->DrawText(letters.c_str(), static_cast<int>(letters.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  for (int r = 0; r < rows; ++r) {
    const int y = client.top + kRowHeight + r * kRowHeight;
    Line(dc, client.left, y + kRowHeight, client.left + kRowHeaderWidth, y + kRowHeight);
    CRect box(client.left, y, client.left + kRowHeaderWidth - 4, y + kRowHeight);
    const std::string number = std::to_string(r + 1);
    dc->DrawText(number.c_str(), static_cast<int>(number.size()), &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }

  // Cells: texts left, everything else right, each clipped to its box.
  if (sheet) {
    for (const sheetmill::Row& row : sheet->rows()) {
      // Rows are sorted by number, so the first one below the visible area ends the search; the
      // same holds for the columns within a row.
      if (row.row >= static_cast<std::uint32_t>(rows)) break;
      const int y = client.top + kRowHeight + static_cast<int>(row.row) * kRowHeight;
      for (const sheetmill::Cell& cell : row.cells) {
        if (cell.column >= static_cast<std::uint32_t>(columns)) break;
        const int x = client.left + kRowHeaderWidth + static_cast<int>(cell.column) * kColumnWidth;
        CRect box(x + 4, y + 1, x + kColumnWidth - 4, y + kRowHeight);
        const std::string text = book->DisplayText(cell);
        const UINT align = cell.kind == sheetmill::CellKind::Text ? DT_LEFT : DT_RIGHT;
        // DT_NOPREFIX draws an ampersand in the text as it is instead of underlining the next
        // character.
        dc->DrawText(text.c_str(), static_cast<int>(text.size()), &box,
                     align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      }
    }
  }

  // Sheet tabs.
  dc->FillSolidRect(client.left, gridBottom, client.Width(), client.bottom - gridBottom, kHeaderFill);
  Line(dc, client.left, gridBottom, client.right, gridBottom);
  int x = client.left + 8;
  for (int s = 0; book && s < book->SheetCount(); ++s) {
    const std::string& name = book->sheet(s).name();
    CSize size = dc->GetTextExtent(name.c_str(), static_cast<int>(name.size()));
    // Each tab is 20 pixels wider than its name, with a gap of 2 after it: a name 50 wide spans 8
    // to 78, and the next tab starts at 80.
    CRect tab(x, gridBottom, x + size.cx + 20, client.bottom - 3);
    // The fill also covers the strip's top line under the current tab, so the tab looks joined to
    // the grid.
    if (s == m_nCurrentSheet) dc->FillSolidRect(&tab, kWhite);
    Line(dc, tab.left, tab.top, tab.left, tab.bottom);
    Line(dc, tab.left, tab.bottom, tab.right, tab.bottom);
    Line(dc, tab.right, tab.bottom, tab.right, tab.top);
    dc->DrawText(name.c_str(), static_cast<int>(name.size()), &tab,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    x = tab.right + 2;
  }
  // The pens made above are destroyed on return, so they must be out of the device context by
  // then.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}
