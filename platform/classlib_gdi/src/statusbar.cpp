// Status bars by indicator: panes, their widths and styles, tool tips and
// the idle update of their texts.
#include <algorithm>

#include "classlib_gdi/afxcmn.h"

namespace {

// The gap the control leaves between parts, and the room around a text.
constexpr int kPartGap = 2;
// UpdateParts adds this to a fixed pane's width, so Pane::width holds the text extent alone: a 40
// pixel text gets a 46 pixel part.
constexpr int kTextMargin = 6;

// The command state of one pane, as the idle update hands it to a target.
class CStatusCmdUI : public CCmdUI {
 public:
  // Setting m_bEnableChanged records that a handler decided the state, so the
  // disable-if-no-handler default does not override it. Only the SBPS_DISABLED bit changes.
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
    bar->SetPaneStyle(static_cast<int>(m_nIndex), on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
  }
  // A checked pane is shown popped out; every nonzero check value counts as checked.
  void SetCheck(int check) override {
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
    bar->SetPaneStyle(static_cast<int>(m_nIndex), check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
  }
  void SetText(LPCTSTR text) override {
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    // The update pass runs again and again at idle time, so an unchanged text is not written,
    // which would repaint the pane for nothing. A null text counts as empty.
    if (bar->GetPaneText(static_cast<int>(m_nIndex)) != CString(text ? text : ""))
      bar->SetPaneText(static_cast<int>(m_nIndex), text ? text : "");
  }
};

}  // namespace

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

CStatusBar::~CStatusBar() {
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
}

BOOL CStatusBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id) {
  // The low word of `style` holds the bar's own flags, which share bits with the control's styles.
  // They are kept here, and the low word of ctrlStyle takes their place in the window style.
  m_dwStyle = style & 0xFFFF;
  const DWORD windowStyle = (style & 0xFFFF0000u) | WS_CHILD | CCS_BOTTOM | (ctrlStyle & 0xFFFF);
  if (!CWnd::CreateEx(0, STATUSCLASSNAME, "", windowStyle, CRect(), parent, id)) return FALSE;
  if (ctrlStyle & SBT_TOOLTIPS) m_ToolTip.Create(this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (!m_hWnd || count < 1 || count > 255 || !ids) return FALSE;
  // Tools are numbered pane index plus one. They go before the panes are replaced, because
  // UpdateParts visits just the current panes and would leave the extra tools of a longer old set
  // behind.
  for (UINT_PTR i = 0; i < m_Panes.size(); ++i)
    if (m_ToolTip.m_hWnd) m_ToolTip.DelTool(this, i + 1);
  m_Panes.assign(static_cast<std::size_t>(count), Pane{});
  CClientDC dc(this);
  CFont* font = CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  for (int i = 0; i < count; ++i) {
    Pane& p = m_Panes[static_cast<std::size_t>(i)];
    p.id = ids[i];
    CString text;
    if (p.id != ID_SEPARATOR) text.LoadString(p.id);
    // A separator starts with no width of its own, so it takes only the margin until it is made to
    // stretch or SetPaneInfo widens it.
    p.width = p.id == ID_SEPARATOR ? 0 : dc.GetTextExtent(text).cx;
    m_Panes[static_cast<std::size_t>(i)].style = SBPS_NORMAL;
    // The control needs its parts before a text can be put into one of them.
    UpdateParts();
    SetPaneText(i, text);
  }
  if (old) dc.SelectObject(old);
  UpdateParts();
  return TRUE;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_Panes[static_cast<std::size_t>(index)].id : ID_SEPARATOR;
}

int CStatusBar::CommandToIndex(UINT id) const {
  // With duplicate ids the lowest index wins.
  for (int i = 0; i < GetCount(); ++i)
    if (m_Panes[static_cast<std::size_t>(i)].id == id) return i;
  return -1;
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  if (index < 0 || index >= GetCount()) {
    id = ID_SEPARATOR;
    style = 0;
    width = 0;
    return;
  }
  const Pane& p = m_Panes[static_cast<std::size_t>(index)];
  id = p.id;
  style = p.style;
  width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= GetCount()) return;
  Pane& p = m_Panes[static_cast<std::size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = std::max(0, width);
  UpdateParts();
}

UINT CStatusBar::GetPaneStyle(int index) const {
  return index >= 0 && index < GetCount() ? m_Panes[static_cast<std::size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
  if (index < 0 || index >= GetCount()) return;
  Pane& p = m_Panes[static_cast<std::size_t>(index)];
  // The idle update sets styles on each pass; without this test each pass would lay out all the
  // parts again.
  if (p.style == style) return;
  p.style = style;
  UpdateParts();
}

void CStatusBar::SetTipText(int index, LPCTSTR text) {
  if (!m_ToolTip.m_hWnd || index < 0 || index >= GetCount()) return;
  m_Panes[static_cast<std::size_t>(index)].tip = text ? text : "";
  UpdateParts();
}

CString CStatusBar::GetTipText(int index) const {
  return index >= 0 && index < GetCount() ? m_Panes[static_cast<std::size_t>(index)].tip : CString();
}

// Lays out the control's parts from m_Panes, then sends each text again with its border style and
// rebuilds the tip tools over the new rectangles. Called after every change to widths, styles,
// tips or the bar's size.
void CStatusBar::UpdateParts() {
  if (!m_hWnd || m_Panes.empty()) return;
  CRect client;
  GetClientRect(&client);
  // Fixed panes take their widths; the stretching ones share what is left.
  int fixed = 0;
  int stretching = 0;
  for (const Pane& p : m_Panes) {
    if (p.style & SBPS_STRETCH)
      ++stretching;
    else
      fixed += p.width + kTextMargin + kPartGap;
  }
  // In a client 300 wide, a stretching pane and a fixed one of width 40 give fixed = 48 and spare
  // = 300 - 48 - 2 = 250, so the right edges are 250 and 298. In a bar too narrow for its fixed
  // panes the stretching ones shrink to zero.
  const int spare = std::max(0, client.Width() - fixed - stretching * kPartGap);
  std::vector<int> rights;
  int right = 0;
  for (std::size_t i = 0; i < m_Panes.size(); ++i) {
    const Pane& p = m_Panes[i];
    const int width = (p.style & SBPS_STRETCH) ? spare / std::max(1, stretching) : p.width + kTextMargin;
    right += width;
    rights.push_back(right);
    right += kPartGap;
  }
  SetParts(static_cast<int>(rights.size()), rights.data());
  for (std::size_t i = 0; i < m_Panes.size(); ++i) {
    const UINT style = m_Panes[i].style;
    // The control takes the border kind together with the text, which is why the current text is
    // read and written back. No borders wins over popped out.
    const WPARAM kind = (style & SBPS_NOBORDERS) ? SBT_NOBORDERS : (style & SBPS_POPOUT) ? SBT_POPOUT : 0;
    SetPaneText(static_cast<int>(i), GetPaneText(static_cast<int>(i)), kind);
  }
  if (!m_ToolTip.m_hWnd) return;
  for (std::size_t i = 0; i < m_Panes.size(); ++i) {
    const UINT_PTR toolId = i + 1;
    // Removing the tool first avoids a duplicate and lets the new one take the pane's moved
    // rectangle; a pane whose tip was cleared ends up with no tool.
    m_ToolTip.DelTool(this, toolId);
    if (m_Panes[i].tip.IsEmpty()) continue;
    CRect pane;
    GetRect(static_cast<int>(i), &pane);
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    // The tip control watches the bar's mouse messages itself, so the bar need not relay them.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = m_hWnd;
    ti.uId = toolId;
    ti.rect = pane;
    ti.lpszText = const_cast<LPSTR>(static_cast<LPCTSTR>(m_Panes[i].tip));
    m_ToolTip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

void CStatusBar::OnSize(UINT, int, int) {
  // The control handles the new size first, so that UpdateParts measures the client area it
  // settled on.
  Default();
  UpdateParts();
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) { UpdatePanes(target, disableIfNoHandler); }

void CStatusBar::UpdatePanes(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (!target) return;
  CStatusCmdUI state;
  state.m_pOther = this;
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = m_Panes[static_cast<std::size_t>(i)].id;
    // A separator stands for no command, so no handler is asked and its text and style stay as
    // they were set.
    if (state.m_nID == ID_SEPARATOR) continue;
    state.DoUpdate(target, disableIfNoHandler);
  }
}
