// The legend.
#include "maltrove/presentations/legend.h"

#include <cstring>

#include "brevik/windows.h"
#include "classlib/module.h"
#include "maltrove/module.h"
#include "oleaut/com_error.h"
#include "oleaut/smart.h"
#include "side_grid.h"

namespace {

// These titles are markers, not text to show. KindOf compares a column's title with them exactly,
// and a match decides how the column's cells are written and how clicks on them are treated.
constexpr const char* kColourTitle = "Pr Color Format";
constexpr const char* kTickTitle = "Pr CheckBox Format";
constexpr const char* kSortTitle = "Pr SortInd Format";
constexpr DWORD kCaptionStyle = 0x56000044;

HRESULT Check(HRESULT hr) { return oleaut::ComCheck(hr, IID_IGridControl); }

// Converts a cell value to a number. What cannot be converted becomes 0, so such a tick-box cell
// counts as not ticked.
LONG AsLong(const VARIANT& v) {
  CComVariant n;
  if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return 0;
  return n.lVal;
}

}  // namespace

IMPLEMENT_DYNCREATE(PrViewLegend, CWnd)

BEGIN_MESSAGE_MAP(PrViewLegend, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(PrViewLegend, CWnd)
ON_EVENT(PrViewLegend, PrViewLegend::kGridId, hosted::kGridMouseUp, OnMouseUp, VTS_I2 VTS_I2 VTS_R4 VTS_R4)
END_EVENTSINK_MAP()

PrViewLegend::PrViewLegend() = default;

// Reset comes first because it clears the grid through grid_, which must still be held then.
PrViewLegend::~PrViewLegend() {
  Reset();
  for (auto& p : pictures_) p.Release();
  grid_.Release();
}

BOOL PrViewLegend::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext* context) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return CWnd::Create(className, windowName, style, rect, parent, id, context);
}

int PrViewLegend::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // A grid that cannot be created does not stop the window: grid_ stays null and the methods that
  // fill the legend check for it. A caption that cannot be created does fail the creation.
  if (!grid_ && gridSite_.CreateControl(CLSID_GridControl, "", WS_VISIBLE, CRect(0, 0, 300, 300), this, kGridId)) {
    if (IUnknown* control = gridSite_.GetControlUnknown())
      control->QueryInterface(IID_IGridControl, reinterpret_cast<void**>(&grid_));
    if (grid_) Check(grid_->Initialize());
  }
  if (!caption_.Create(kCaptionStyle, CRect(0, 0, 1, 1), this, kCaptionId)) return -1;
  CString text;
  text.LoadString(kCaptionText);
  caption_.SetClient(&gridSite_, true);
  caption_.m_bTrackFocus = false;
  caption_.SetCaption(text);
  caption_.SetImage(kLegendPicture);
  for (int i = 0; i < 3; ++i) {
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_ICON;
    desc.icon.hicon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kFirstIcon + static_cast<UINT>(i)));
    // FALSE leaves the icon outside the picture object's ownership, as icons from LoadIcon are
    // shared and must not be destroyed. An icon that is not found leaves its picture null.
    if (desc.icon.hicon)
      OleCreatePictureIndirect(&desc, IID_IPictureDisp, FALSE, reinterpret_cast<void**>(&pictures_[i]));
  }
  return 0;
}

void PrViewLegend::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Size messages can arrive before the grid's window exists; there is nothing to lay out yet.
  if (!gridSite_.m_hWnd) return;
  caption_.MoveWindow(0, 0, cx, kCaptionBarHeight);
  caption_.ShowWindow(SW_SHOW);
  // The grid gets what the caption leaves. In a window shorter than the caption the height is held
  // at 0 instead of going negative.
  gridSite_.MoveWindow(0, kCaptionBarHeight, cx, std::max(0, cy - kCaptionBarHeight));
}

void PrViewLegend::OnLButtonUp(UINT flags, CPoint point) { CWnd::OnLButtonUp(flags, point); }
void PrViewLegend::OnLButtonDblClk(UINT flags, CPoint point) { CWnd::OnLButtonDblClk(flags, point); }

// While the legend is off, SetSubject does not load content, so turning it on has to load it. The
// layout request goes out both ways, since the legend either needs room or gives it up.
void PrViewLegend::Enable(bool enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  if (enable) RefreshContent();
  RequestReLayout();
}

void PrViewLegend::RequestReLayout() {
  if (!target_ || !m_hWnd) return;
  // The header is a member because the message is posted: the receiver reads it after this method
  // has returned, when a local would be gone.
  relayout_ = NMHDR{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), SAMN_LEGENDRELAYOUT};
  ::PostMessageA(target_, WM_NOTIFY, relayout_.idFrom, reinterpret_cast<LPARAM>(&relayout_));
}

// Drops the target as well as the subject. SetSubject begins with this, so a target set before
// that call is lost and has to be set afterwards.
void PrViewLegend::Reset() {
  target_ = nullptr;
  subject_.Release();
  RemoveContent();
}

void PrViewLegend::SetSubject(ISAMLegendSubject* subject) {
  Reset();
  subject_ = subject;
  if (enabled_) RefreshContent();
}

// The tick count, the column data and the grid's cells describe the same content and are cleared
// together.
void PrViewLegend::RemoveContent() {
  ticks_ = 0;
  columns_ = 0;
  columnIds_.clear();
  colours_.clear();
  if (grid_) Check(grid_->Clear());
}

PrViewLegend::Kind PrViewLegend::KindOf(const CString& title) {
  if (std::strcmp(title, kColourTitle) == 0) return kColour;
  if (std::strcmp(title, kTickTitle) == 0) return kTick;
  if (std::strcmp(title, kSortTitle) == 0) return kPicture;
  return kText;
}

// Rebuilds the whole legend from the subject. The old content goes first, so a subject that fails
// either query leaves an empty legend and not a stale one.
void PrViewLegend::RefreshContent() {
  if (!subject_) return;
  RemoveContent();
  std::vector<CString> titles, second;
  std::vector<LegendRow> rows;
  std::vector<LONG> keys, third;
  if (SUCCEEDED(subject_->GetLegendColumns(&titles, &second)) &&
      SUCCEEDED(subject_->GetLegendRows(&rows, &keys, &third))) {
    CreateColumns(titles);
    // Keys are used when there is exactly one for each row. With 4 rows and 3 keys, all four rows
    // get key 0 and can no longer be told apart by key.
    const bool keyed = keys.size() == rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) AddRow(rows[i], keyed ? keys[i] : 0, titles);
  }
  if (grid_) Check(grid_->Refresh(0));
}

void PrViewLegend::CreateColumns(const std::vector<CString>& titles) {
  if (!grid_) return;
  maltrove::presentations::PrepareSideGrid(grid_);
  Check(grid_->SetFrozen(-999, 0));
  columns_ = static_cast<int>(titles.size());
  columnIds_.clear();
  for (const CString& title : titles) {
    // Each column is inserted at the current column count, so after the existing ones. The index
    // is kept in columnIds_ because it need not equal the title's position: in a grid that already
    // has one column, title 0 lands at index 1.
    LONG index = 0;
    Check(grid_->ColumnCount(&index));
    const Kind kind = KindOf(title);
    // Marker titles are replaced by a blank heading.
    CComBSTR shown(kind == kText ? static_cast<const char*>(title) : "");
    Check(grid_->InsertColumn(index, shown));
    columnIds_.push_back(index);
    if (kind == kTick) Check(grid_->SetValueKind(index, hosted::kTickBox));
    if (kind == kPicture) Check(grid_->SetValueKind(index, hosted::kPicture));
  }
}

void PrViewLegend::AddRow(const LegendRow& cells, LONG key, const std::vector<CString>& titles) {
  if (!grid_) return;
  LONG count = 0;
  Check(grid_->RowCount(&count));
  // Rows are counted from 1 here, so the first row added to an empty grid is row 1.
  const LONG row = count + 1;
  for (std::size_t p = 0; p < cells.size() && p < columnIds_.size(); ++p) WriteCell(row, p, cells, titles);
  // The key travels as row data. RefreshColumn and MakeRowVisible find the row by it, and
  // SendClick reports it.
  Check(grid_->SetRowData(row, CComVariant(static_cast<int>(key))));
}

// Chooses one of three pictures by comparing text, trailing space included. "0 " gives the first,
// "1 " the second and "2 " the third; "10 " also gives the third, as its second character sorts
// after the space. Empty text sorts before "1 " and gives the second. pictures_ keeps the
// reference to the result.
IPictureDisp* PrViewLegend::PictureFor(const CString& text) const {
  if (std::strcmp(text, "0 ") == 0) return pictures_[0];
  if (std::strcmp(text, "1 ") > 0) return pictures_[2];
  return pictures_[1];
}

// Writes one cell in the manner its column's title asks for. The position is checked against
// columns and titles here; that the row has such a cell is up to the callers, and both test it.
void PrViewLegend::WriteCell(LONG row, std::size_t position, const LegendRow& cells,
                             const std::vector<CString>& titles) {
  if (position >= columnIds_.size() || position >= titles.size())
    oleaut::ThrowComError(DISP_E_BADINDEX, IID_IGridControl);
  const LONG column = columnIds_[position];
  const CString& text = cells[position];
  switch (KindOf(titles[position])) {
    case kColour: {
      sfColor::SFColor colour{text};
      // A colour cell shows its colour as the background, with blanks for text.
      Check(grid_->SetCell(row, column, CComVariant("  \t\t")));
      Check(grid_->SetRangeBackColor(row, row, column, column, static_cast<LONG>(colour.GetRGB())));
      colours_.push_back(colour);
      break;
    }
    case kTick: {
      // Exactly "1 " counts as ticked; other texts clear the box. ticks_ grows here, so a fresh
      // fill ends with the right count.
      const bool ticked = std::strcmp(text, "1 ") == 0;
      if (ticked) ++ticks_;
      Check(grid_->SetCell(row, column, CComVariant(static_cast<SHORT>(ticked ? 1 : 0))));
      break;
    }
    case kPicture: Check(grid_->SetCell(row, column, CComVariant(static_cast<IDispatch*>(PictureFor(text))))); break;
    case kText: Check(grid_->SetCell(row, column, CComVariant(static_cast<const char*>(text)))); break;
  }
  // The title's position is stored with the column, so that a click can be reported by position
  // and not by grid index.
  Check(grid_->SetColumnData(column, CComVariant(static_cast<int>(position))));
}

// Rewrites one column in place, without clearing the grid. Rows are matched by key and not by
// order, so it needs keys from the subject.
void PrViewLegend::RefreshColumn(int position) {
  if (!subject_ || !grid_) return;
  std::vector<CString> titles, second;
  std::vector<LegendRow> rows;
  std::vector<LONG> keys, third;
  if (SUCCEEDED(subject_->GetLegendColumns(&titles, &second)) &&
      SUCCEEDED(subject_->GetLegendRows(&rows, &keys, &third)) && !keys.empty()) {
    for (std::size_t i = 0; i < rows.size() && i < keys.size(); ++i) {
      LONG row = 0;
      Check(grid_->FindRowByData(CComVariant(static_cast<int>(keys[i])), &row));
      // The grid has no row with this key, so there is nothing to update.
      if (row <= 0) continue;
      // A row whose length differs from the columns built last no longer fits the grid and is left
      // alone.
      if (static_cast<int>(rows[i].size()) == columns_ && position >= 0 && position < static_cast<int>(rows[i].size()))
        WriteCell(row, static_cast<std::size_t>(position), rows[i], titles);
    }
    // The tick count is what the tick-box cells now hold.
    LONG count = 0;
    Check(grid_->RowCount(&count));
    // WriteCell has raised the count again for boxes that were already counted, so it is rebuilt
    // from the cells themselves.
    ticks_ = 0;
    for (std::size_t p = 0; p < columnIds_.size() && p < titles.size(); ++p) {
      if (KindOf(titles[p]) != kTick) continue;
      for (LONG r = 1; r <= count; ++r) {
        CComVariant value;
        Check(grid_->GetCell(r, columnIds_[p], &value));
        ticks_ += AsLong(value) > 0 ? 1 : 0;
      }
    }
  }
  Check(grid_->Refresh(0));
}

void PrViewLegend::MakeRowVisible(LONG key) {
  if (!grid_) return;
  LONG row = 0;
  Check(grid_->FindRowByData(CComVariant(static_cast<int>(key)), &row));
  Check(grid_->EnsureRowVisible(row));
}

// Handles the left button alone and ignores events with a coordinate of -1. The cell comes from
// the grid's own hit information, not from x and y. Clicks on text and colour cells have no
// effect.
BOOL PrViewLegend::OnMouseUp(short button, short, float x, float y) {
  if (!(button & 1) || x == -1.0f || y == -1.0f || !grid_) return TRUE;
  LONG row = 0, column = 0, onCell = 0;
  Check(grid_->GetHitInfo(&row, &column, &onCell));
  if (!onCell) return TRUE;
  LONG kind = 0;
  Check(grid_->GetValueKind(column, &kind));
  if (kind == hosted::kTickBox)
    TickBoxClick(row, column);
  else if (kind == hosted::kPicture)
    PictureClick(row, column);
  return TRUE;
}

void PrViewLegend::TickBoxClick(LONG row, LONG column) {
  if (row <= 0) return;
  CComVariant value;
  Check(grid_->GetCell(row, column, &value));
  const LONG state = AsLong(value) > 0 ? 0 : 1;
  if (ticks_ <= 1 && state == 0) return;  // the last ticked box stays ticked
  // With two boxes ticked, clearing one brings the count to 1; a click on the other then returns
  // above, before the cell or the count changes.
  ticks_ += state ? 1 : -1;
  Check(grid_->SetCell(row, column, CComVariant(static_cast<SHORT>(state))));
  // Sent last, so a receiver that looks at the legend finds the new tick already in the cell.
  SendClick(row, column, state);
}

// The picture itself is not changed here. The click goes out with state 0.
void PrViewLegend::PictureClick(LONG row, LONG column) {
  if (row <= 0) return;
  SendClick(row, column, 0);
}

// Reports a click as the row's key, the column's title position and the new tick state. The header
// may live on the stack because the send waits for the receiver.
void PrViewLegend::SendClick(LONG row, LONG column, LONG state) {
  if (!target_) return;
  CComVariant key, position;
  Check(grid_->GetRowData(row, &key));
  Check(grid_->GetColumnData(column, &position));
  SAMNMHDR click = maltrove::NotifyHeader(SAMN_LEGENDCLICK);
  click.word4 = AsLong(key);
  click.word5 = AsLong(position);
  click.word6 = state;
  ::SendMessageA(target_, WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}
