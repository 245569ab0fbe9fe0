// The group-by bar's picture combo box.
#include "maltrove/presentations/image_combo.h"

#include <algorithm>

#include "classlib/module.h"
#include "classlib_gdi/afxgdi.h"
#include "maltrove/module.h"
#include "maltrove/presentations/caption_bar.h"

namespace {

// The text starts past the 16-pixel picture, drawn or not.
inline constexpr int kTextIndent = 20;
// The text height of the control's font, measured once per process.
int gItemHeight = 0;

}  // namespace

// Selects the control's font for measuring and returns the object it replaced. Null means nothing
// was selected, as when the control uses the system font, and callers then have nothing to
// restore.
HGDIOBJ SamImageComboBox::SelectControlFont(CDC& dc) {
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  return font ? dc.SelectObject(font) : nullptr;
}

// The record goes to the end of records_ and its index is kept as the entry's item data. The third
// call stores 2 wherever its text lands in the list, so inserting entries before others does not
// break the link.
bool SamImageComboBox::AddItem(int position, const CString& text, UINT bitmapId, std::uint32_t data, bool enabled) {
  records_.push_back(Record{data, bitmapId, enabled, text});
  const int entry = InsertString(position, text);
  if (entry >= 0) SetItemData(entry, static_cast<DWORD_PTR>(records_.size() - 1));
  return true;
}

// Takes the index in records_, that is the order of adding, not the list position. The two agree
// when entries are added in list order, as the group-by bar does. Just the flag changes here; no
// repaint is requested.
void SamImageComboBox::EnableItem(int record, bool enabled) {
  if (record >= 0 && record < static_cast<int>(records_.size()))
    records_[static_cast<size_t>(record)].enabled = enabled;
}

// Copies the record behind a list entry. Missing item data and an index outside records_ both
// answer false and leave out untouched.
bool SamImageComboBox::GetItemRecord(int entry, Record& out) const {
  const auto index = static_cast<LONG_PTR>(GetItemData(entry));
  if (index == CB_ERR || index < 0 || index >= static_cast<LONG_PTR>(records_.size())) return false;
  out = records_[static_cast<size_t>(index)];
  return true;
}

void SamImageComboBox::MeasureItem(MEASUREITEMSTRUCT* item) {
  // Zero means not measured yet. The first control to ask sets the height for each later one,
  // whatever font that one has.
  if (!gItemHeight) {
    CClientDC dc(this);
    const HGDIOBJ old = SelectControlFont(dc);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    if (old) dc.SelectObject(old);
    gItemHeight = metrics.tmHeight;
  }
  item->itemHeight = static_cast<UINT>(gItemHeight);
}

// Each pair compares equal; the order comes from the positions given to InsertString, which does
// not sort.
int SamImageComboBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }

void SamImageComboBox::DrawItem(DRAWITEMSTRUCT* item) {
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return;
  Record record;
  // An item id of -1, seen as negative after the cast, means there is no entry to draw, as in an
  // empty list.
  if (static_cast<int>(item->itemID) < 0 || !GetItemRecord(static_cast<int>(item->itemID), record)) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  CRect rect(item->rcItem);
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const COLORREF oldText = dc->GetTextColor();
    const COLORREF oldBack = dc->GetBkColor();
    if (item->itemState & ODS_SELECTED) {
      dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
      dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    }
    // Comes after the highlight colours so that a disabled entry keeps grey text even while
    // selected; its background still shows the highlight.
    if (!record.enabled) dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    // The picture is a resource of this module, so its state must be current before LoadBitmap.
    AFX_MANAGE_STATE(maltrove::ModuleState());
    CBitmap picture;
    const bool loaded = record.bitmapId && picture.LoadBitmap(record.bitmapId);
    CRect textRect = rect;
    textRect.left += kTextIndent;
    // The opaque fill covers the text part alone; the 20 pixels on the left do not take the
    // highlight.
    dc->ExtTextOut(rect.left + kTextIndent, rect.top + 1, ETO_CLIPPED | ETO_OPAQUE, &textRect, record.text);
    dc->SetTextColor(oldText);
    if (loaded) DrawTransparentBitmap(dc, rect.left, rect.top, &picture, RGB(255, 255, 255));
    dc->SetBkColor(oldBack);
  }
  // DrawFocusRect inverts pixels, so drawing it a second time on a focus change removes the frame
  // again.
  if ((item->itemAction & ODA_FOCUS) || (item->itemState & ODS_FOCUS)) dc->DrawFocusRect(&rect);
}

BOOL SamImageComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) {
    OnDropDown();
    // FALSE reports the message as not handled, so the parent can still receive the drop-down
    // notice.
    return FALSE;
  }
  return COwnerDrawComboBox::OnChildNotify(message, wParam, lParam, result);
}

// Widens the dropped list to its longest text before it opens: 20 pixels for the picture, the text
// and 5 to spare. A text of 200 pixels asks for 225; a control already wider than that keeps its
// own client width.
void SamImageComboBox::OnDropDown() {
  CClientDC dc(this);
  const HGDIOBJ old = SelectControlFont(dc);
  int widest = 0;
  Record record;
  for (int i = 0; i < GetCount(); ++i)
    if (GetItemRecord(i, record)) widest = std::max(widest, static_cast<int>(dc.GetTextExtent(record.text).cx));
  if (old) dc.SelectObject(old);
  CRect client;
  GetClientRect(&client);
  SetDroppedWidth(static_cast<UINT>(std::max(kTextIndent + widest + 5, client.Width())));
}
