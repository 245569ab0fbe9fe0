// The control wrappers' members that build a record before their message,
// the bars' creation and update pass, and owner-draw dispatch.
#include <cstring>
#include <string>

#include "classlib/module.h"
#include "classlib_gdi/afxcmn.h"
#include "controls/models.h"

namespace {

// Creates a child control of `cls`; WS_CHILD is always added, as class-library
// controls are children.
BOOL CreateChild(CWnd* self, LPCTSTR cls, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return self->CreateEx(0, cls, "", style | WS_CHILD, rect, parent, id);
}

// Sends an image-list message and answers the list it replaced.
CImageList* SwapImageList(const CWnd* ctrl, UINT message, WPARAM kind, const CImageList* list) {
  // A null list is sent as a null handle, which leaves the control with no list of that kind.
  auto old = ctrl->SendMessage(message, kind, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  // The old handle is looked up in the map that CImageList::Attach fills, so the caller gets a
  // wrapper for the replaced list, not the bare handle.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(old));
}

}  // namespace

// Tooltips.

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A tooltip is a popup, not a child, so it does not go through CreateChild; the window passed as
  // parent becomes its owner.
  return CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, AfxGetSafeHwnd(parent), nullptr);
}

// Builds the pair (hwnd, uId) by which the control recognises a tool. Adding, deleting and
// updating all go through here, so the same wnd and id must be passed each time to reach the same
// tool. For a button B inside dialog D, id 0 gives hwnd D and uId B; for D itself with id 5 it
// gives hwnd D and uId 5.
void CToolTipCtrl::FillTool(TOOLINFO& ti, CWnd* wnd, UINT_PTR id) const {
  // Callers pass an uninitialised record, so it is cleared first; the rectangle and text stay zero
  // unless the caller fills them afterwards.
  ti = TOOLINFO{};
  ti.cbSize = sizeof ti;
  ti.hwnd = AfxGetSafeHwnd(wnd);
  if (id == 0) {
    // A tool over the whole window is named by the window itself.
    ti.uFlags = TTF_IDISHWND;
    // The window's handle must be copied to uId before the next line replaces hwnd with the
    // parent.
    ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
    // A window without a parent stands as its own container.
    ti.hwnd = ::GetParent(ti.hwnd) ? ::GetParent(ti.hwnd) : ti.hwnd;
  } else {
    ti.uId = id;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  TOOLINFO ti;
  FillTool(ti, wnd, id);
  // A given rectangle wins. Without one, a tool with an id covers the client area of wnd, while a
  // whole-window tool (id 0) keeps a zero rectangle, since the control takes its area from the
  // window.
  if (rect)
    ti.rect = *rect;
  else if (id != 0 && wnd)
    wnd->GetClientRect(&ti.rect);
  ti.lpszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR id) {
  CString text;
  text.LoadString(textId);
  // The string lives only until this function returns, so the control has to take its copy of the
  // text while it handles the message.
  return AddTool(wnd, static_cast<LPCTSTR>(text), rect, id);
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti;
  FillTool(ti, wnd, id);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti;
  FillTool(ti, wnd, id);
  ti.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

// Toolbars.

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CreateChild(this, TOOLBARCLASSNAME, style, rect, parent, id)) return FALSE;
  // The control has to know the size of TBBUTTON before any bitmap or button is added, so this
  // directly follows creation.
  SetButtonStructSize(sizeof(TBBUTTON));
  return TRUE;
}

int CToolBarCtrl::AddBitmap(int count, UINT id) {
  // With a module handle in the first field, the second is read as a bitmap resource id.
  TBADDBITMAP add{AfxGetResourceHandle(), id};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)));
}

int CToolBarCtrl::AddBitmap(int count, CBitmap* bitmap) {
  // A null module tells the control that the second field is a bitmap handle, not a resource id.
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr)};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)));
}

CToolTipCtrl* CToolBarCtrl::GetToolTips() const {
  return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS))));
}

void CToolCmdUI::Enable(BOOL on) {
  // Set before the toolbar is checked, so the call is on record even when there is no control to
  // send to.
  m_bEnableChanged = TRUE;
  // The state travels in the low word alone, so it is reduced to 1 or 0; a BOOL such as 0x10000
  // would otherwise arrive as 0 and disable the button.
  if (m_pOther) m_pOther->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELPARAM(on ? 1 : 0, 0));
}

// A button is either checked or not here: the indeterminate value 2 shows as checked, like 1.
void CToolCmdUI::SetCheck(int check) {
  if (m_pOther) m_pOther->SendMessage(TB_CHECKBUTTON, m_nID, MAKELPARAM(check ? 1 : 0, 0));
}

// Control bars with a dynamic layout and a delayed show or hide.

IMPLEMENT_DYNAMIC(CControlBarEx, CControlBar)

BEGIN_MESSAGE_MAP(CControlBarEx, CControlBar)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CSize CControlBarEx::CalcDynamicLayout(int, DWORD mode) {
  // The requested length is ignored, and of the mode only the stretch and horizontal bits count,
  // so by default a bar has the same size docked or floating.
  return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

// Records a wish to show or hide, which ApplyDelayedShow carries out later. Earlier wishes are
// dropped first, so the last call wins: on a visible bar, FALSE sets delayHide, and a following
// TRUE clears it and sets nothing, leaving the window untouched.
void CControlBarEx::DelayShow(BOOL show) {
  m_nStateFlags &= ~(delayHide | delayShow);
  // A bar without a window counts as hidden, so a request to show it is kept until there is a
  // window.
  const bool visible = m_hWnd && (GetStyle() & WS_VISIBLE);
  if (show && !visible)
    m_nStateFlags |= delayShow;
  else if (!show && visible)
    m_nStateFlags |= delayHide;
}

// Answers as if the pending request had already been carried out: a bar waiting to hide reports
// FALSE though still on screen, and one waiting to show reports TRUE.
BOOL CControlBarEx::IsVisible() const {
  if (m_nStateFlags & delayHide) return FALSE;
  return (m_nStateFlags & delayShow) || (m_hWnd && (GetStyle() & WS_VISIBLE));
}

BOOL CControlBarEx::ApplyDelayedShow() {
  // DelayShow clears both flags before setting one, so at most one is set here and a single
  // comparison below tells show from hide.
  const DWORD pending = m_nStateFlags & (delayHide | delayShow);
  // With no window yet the flags are left alone, so the request is not lost.
  if (!pending || !m_hWnd) return FALSE;
  // Cleared before SetWindowPos, whose messages can run other code; that code must not find the
  // same request still pending and apply it again.
  m_nStateFlags &= ~(delayHide | delayShow);
  SetWindowPos(nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   (pending == delayShow ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  return TRUE;
}

LRESULT CControlBarEx::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam) {
  // Runs first so that the base class handles the update with the window's visibility already
  // settled.
  ApplyDelayedShow();
  return CControlBar::OnIdleUpdateCmdUI(wParam, lParam);
}

IMPLEMENT_DYNAMIC(CToolBar, CControlBarEx)

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, TBSTYLE_FLAT, style, CRect(), id); }

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect borders, UINT id) {
  // The low word carries bar styles (alignment, borders), which share their
  // bits with the control's own styles, so it never reaches the window.
  m_dwStyle = style & 0xFFFF;
  // Style and borders are stored before the window is made, so code running from the creation
  // messages already finds them.
  m_rcBorders = borders;
  // For style 0x50002800 and ctrlStyle 0x0800, m_dwStyle keeps 0x2800 and the window gets
  // 0x50000800: high word from style, low word from ctrlStyle.
  DWORD windowStyle = (style & 0xFFFF0000u) | (ctrlStyle & 0xFFFF) | WS_CHILD;
  if (!CWnd::CreateEx(0, TOOLBARCLASSNAME, "", windowStyle, CRect(), parent, id)) return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  SetOwner(parent);
  return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(image.cx, image.cy));
  SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(button.cx, button.cy));
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  UpdateButtons(reinterpret_cast<CCmdTarget*>(target), disableIfNoHandler);
}

// Asks for the state of each command button in turn. A handler answers by calling Enable or
// SetCheck on the CToolCmdUI, which sends the change back to this toolbar by command id.
void CToolBar::UpdateButtons(CCmdTarget* target, BOOL disableIfNoHandler) {
  int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    // A button that cannot be read is skipped, and the rest are still updated.
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b))) continue;
    // Separators stand for no command, so nobody is asked about them.
    if (b.fsStyle & BTNS_SEP) continue;
    // A fresh object for each button, so that m_bEnableChanged set for one does not carry over to
    // the next.
    CToolCmdUI ui;
    ui.m_pOther = this;
    ui.m_nID = static_cast<UINT>(b.idCommand);
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_nIndexMax = static_cast<UINT>(count);
    // The bar's own map first, as a reflected update of id 0.
    int reflected = static_cast<int>(MAKELONG(static_cast<WORD>(CN_UPDATE_COMMAND_UI), WM_COMMAND + WM_REFLECT_BASE));
    // When the bar's own map handles the update, the target is not asked and disableIfNoHandler
    // has no effect on this button.
    if (CWnd::OnCmdMsg(0, reflected, &ui, nullptr)) continue;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

// Status bars.

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  m_dwStyle = style & 0xFFFF;
  // CCS_BOTTOM is itself a low-word bit, so it is added after the caller's low word, which holds
  // bar styles, has been masked off.
  DWORD windowStyle = (style & 0xFFFF0000u) | WS_CHILD | CCS_BOTTOM;
  return CWnd::CreateEx(0, STATUSCLASSNAME, "", windowStyle, CRect(), parent, id);
}

CString CStatusBar::GetPaneText(int index) const {
  // The low word of the answer is the text length; the high word describes how the pane is drawn
  // and must be dropped.
  auto n = LOWORD(SendMessage(SB_GETTEXTLENGTHA, static_cast<WPARAM>(index)));
  // One more than the length, for the terminator: "Ready" reports 5 and needs 6 bytes.
  std::string buf(static_cast<std::size_t>(n) + 1, '\0');
  SendMessage(SB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  return CString(buf.c_str());
}

// Trees.

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateChild(this, WC_TREEVIEW, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  // The mask decides which of the fields below the control reads, so a value whose bit is missing
  // has no effect.
  ins.item.mask = mask;
  ins.item.pszText = const_cast<LPSTR>(text);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selectedImage;
  ins.item.state = state;
  ins.item.stateMask = stateMask;
  ins.item.lParam = lParam;
  return InsertItem(&ins);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Longer text is cut to what fits here, 1023 characters and the terminator.
  char buf[1024] = {};
  TVITEM tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buf;
  tv.cchTextMax = sizeof buf;
  if (!GetItem(&tv)) return CString();
  // Read through tv.pszText, not buf, because a tree control may point the field at its own text
  // instead of filling the buffer.
  return CString(tv.pszText ? tv.pszText : "");
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = const_cast<LPSTR>(text);
  return SetItem(&tv);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  // Zero means either that the item could not be read or that its stored value is zero.
  return GetItem(&tv) ? static_cast<DWORD_PTR>(tv.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  tv.lParam = static_cast<LPARAM>(data);
  return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tv.hItem = item;
  // On failure both output arguments keep their earlier values.
  if (!GetItem(&tv)) return FALSE;
  image = tv.iImage;
  selectedImage = tv.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEM tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tv.hItem = item;
  tv.iImage = image;
  tv.iSelectedImage = selectedImage;
  return SetItem(&tv);
}

// Only the bits in mask change. State 0 with mask TVIS_BOLD removes bold and leaves the other
// states as they were.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM tv{};
  tv.mask = TVIF_STATE | TVIF_HANDLE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  // The control reads the item from the rectangle it fills.
  std::memcpy(rect, &item, sizeof item);
  // When this returns FALSE the rectangle may still hold the bytes of the item handle, so callers
  // must check the result before using it.
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint p, UINT* flags) const {
  TVHITTESTINFO info{};
  info.pt = p;
  HTREEITEM item = HitTest(&info);
  // The flags are worth reading even when no item was hit, as they tell where the point fell.
  if (flags) *flags = info.flags;
  return item;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  return SwapImageList(this, TVM_SETIMAGELIST, static_cast<WPARAM>(kind), list);
}

// Headers.

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateChild(this, WC_HEADER, style, rect, parent, id);
}

CImageList* CHeaderCtrl::SetImageList(CImageList* list) { return SwapImageList(this, HDM_SETIMAGELIST, 0, list); }

// List views.

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateChild(this, WC_LISTVIEW, style, rect, parent, id);
}

// A width or subItem of -1 means "not given": its mask bit stays off and the control does not read
// the field. A width of 0 is a real width and is sent.
int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int subItem) {
  LVCOLUMN c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPSTR>(heading);
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int index, LPCTSTR text, int image) {
  LVITEM item{};
  // A negative image leaves LVIF_IMAGE out, so the value put in iImage below is not read.
  item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
  item.iItem = index;
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCTSTR text) {
  LVITEM item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<LPSTR>(text);
  // For this message the row goes in wParam and only the subitem is taken from the record, so
  // iItem and mask stay zero.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int subItem) const {
  // Zero-filled so that a failed message yields an empty string; the text is read from here
  // without checking the result.
  char buf[1024] = {};
  LVITEM item{};
  item.iSubItem = subItem;
  item.pszText = buf;
  item.cchTextMax = sizeof buf;
  SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return CString(buf);
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // As with the tree, zero is both the answer for a failed read and a possible stored value.
  return SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEM item{};
  item.state = state;
  item.stateMask = mask;
  // The message itself implies the state field, so no mask of fields is set; stateMask alone
  // limits which bits change.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The message takes its choice of part (whole row, icon or label) from the left field, which it
  // then overwrites with the answer.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(CPoint p, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = p;
  int item = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return item;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
  return SwapImageList(this, LVM_SETIMAGELIST, static_cast<WPARAM>(kind), list);
}

// Tabs.

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateChild(this, WC_TABCONTROL, style, rect, parent, id);
}

BOOL CTabCtrl::InsertItem(int index, LPCTSTR text, int image) {
  TCITEM item{};
  // As in the list view, a negative image means the tab has none.
  item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0);
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  return InsertItem(index, &item);
}

CImageList* CTabCtrl::SetImageList(CImageList* list) { return SwapImageList(this, TCM_SETIMAGELIST, 0, list); }

// Owner-drawn combo boxes.

BOOL COwnerDrawComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The return value says whether the message was dealt with here, while *result carries the reply
  // to its sender; messages other than these three go to the base class.
  switch (message) {
    case WM_DRAWITEM:
      DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      if (result) *result = TRUE;
      return TRUE;
    case WM_MEASUREITEM:
      MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      if (result) *result = TRUE;
      return TRUE;
    case WM_COMPAREITEM: {
      // This reply is a sort order (negative, zero or positive), not a success flag, so it is
      // passed on unchanged.
      int r = CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
      if (result) *result = r;
      return TRUE;
    }
    default: return CComboBox::OnChildNotify(message, wParam, lParam, result);
  }
}

// Splitters.

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
  // Handed over as the creation parameter; it is a local, so the control must read the row and
  // column counts during creation.
  SPLITTERCREATE create{rows, columns};
  CRect r;
  // Given a parent, the splitter starts out covering its whole client area.
  if (parent) parent->GetClientRect(&r);
  // For a child window the menu argument carries the control id, hence the cast.
  return CWnd::CreateEx(0, WC_SPLITTER, "", style | WS_CHILD, r.left, r.top, r.Width(), r.Height(),
                        AfxGetSafeHwnd(parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), &create);
}

int CSplitterWnd::GetRowCount() const {
  // The wrapper keeps no count of its own; it reads the control's model, and answers 0 when the
  // window has none.
  const controls::SplitterModel* m = controls::SplitterOf(m_hWnd);
  return m ? m->rows : 0;
}

int CSplitterWnd::GetColumnCount() const {
  const controls::SplitterModel* m = controls::SplitterOf(m_hWnd);
  return m ? m->columns : 0;
}
