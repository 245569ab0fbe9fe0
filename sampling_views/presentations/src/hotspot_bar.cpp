// The "Group by:" bar.
#include "maltrove/presentations/hotspot_bar.h"

#include "brevik/windows.h"
#include "classlib/module.h"
#include "maltrove/module.h"

namespace {

// The bar's face is narrower than the caption strips': the label must fit
// the 52 pixels before the list, and DejaVu Sans is wider than the bitmap
// face the bar was drawn for.
inline constexpr int kBarFontHeight = 11;

// One line of the list: text and bitmap are resource ids, and mode is the value the parent
// receives when the line is chosen.
struct Entry {
  UINT text, bitmap;
  std::uint32_t mode;
};
// The row order is the order in the list, and OnCreate walks exactly four rows. Choosing the
// second line, for example, reports mode 3.
constexpr Entry kEntries[] = {{1024, 1053, 4}, {1025, 1054, 3}, {1027, 1055, 6}, {1026, 1056, 5}};

// The label, loaded once for the process.
const CString& GroupByLabel() {
  // The lambda limits the state switch to the loading of the string; the static keeps the result,
  // so later paints load nothing.
  static const CString label = [] {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    return AfxLoadString(kStrGroupBy);
  }();
  return label;
}

}  // namespace

IMPLEMENT_DYNCREATE(HotSpotToolBar, CWnd)

BEGIN_MESSAGE_MAP(HotSpotToolBar, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(kGroupByListId, OnSelChange)
END_MESSAGE_MAP()

int HotSpotToolBar::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  font_.CreateFont(kBarFontHeight, 0, 0, 0, 400, 0, 0, 0, 0, 4, 0, 2, 0, "MS Sans Serif");
  // For a combo box the rectangle's height includes the dropped list, hence a bottom of 400 in a
  // narrow bar.
  if (!list_.CreateEx(0, "ComboBox", "", 0x50A10013, CRect(60, 4, 258, 400), this, kGroupByListId)) return -1;
  list_.SendMessage(CB_SETEXTENDEDUI, TRUE);
  // The control does not copy the font, so font_ has to outlive its use by the list.
  list_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font_.m_hObject), TRUE);
  for (int i = 0; i < 4; ++i)
    list_.AddItem(i, AfxLoadString(kEntries[i].text), kEntries[i].bitmap, kEntries[i].mode, true);
  ResetSelection();
  return 0;
}

void HotSpotToolBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  dc.DrawEdge(&client, EDGE_ETCHED, BF_TOP | BF_RIGHT);
  CFont* old = dc.SelectObject(&font_);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);
  CRect label(client.left + 8, client.top + 7, client.left + 68, client.top + 27);
  dc.DrawText(GroupByLabel(), &label, DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
  dc.SelectObject(old);
}

void HotSpotToolBar::OnDestroy() {
  font_.DeleteObject();
  CWnd::OnDestroy();
}

// Turns three of the four entries on or off together and leaves the fourth alone. The current
// selection does not move.
void HotSpotToolBar::EnableSymbolModes(bool on) {
  if (on == symbolModes_) return;
  symbolModes_ = on;
  for (int entry : {kEntryFunction, kEntryClass, kEntrySource}) list_.EnableItem(entry, on);
}

// The position is remembered even before the list window exists. Setting the selection by message
// raises no CBN_SELCHANGE, so this does not notify the parent.
void HotSpotToolBar::SelectEntry(int position) {
  last_ = position;
  if (list_.GetSafeHwnd()) list_.SetCurSel(position);
}

void HotSpotToolBar::OnSelChange() {
  if (!notify_) return;
  const int position = list_.GetCurSel();
  SamImageComboBox::Record record;
  // A choice counts when it names an enabled entry other than the last one. Otherwise the list is
  // put back to last_, which is how a disabled entry, still clickable in a combo box, is refused.
  if (position >= 0 && list_.GetItemRecord(position, record) && record.enabled && position != last_) {
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    struct {
      NMHDR hdr;
      LPARAM mode;
    } n{{hidden->GetHandle(), hidden->GetCtrlID(), kSamnGroupByChanged}, static_cast<LPARAM>(record.data)};
    // Stored before the send, which runs the receiver at once: a SelectEntry call made from there
    // is not overwritten afterwards. The waiting send also lets n live on the stack.
    last_ = position;
    notify_->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&n));
  } else {
    list_.SetCurSel(last_);
  }
}
