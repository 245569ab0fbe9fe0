// The hotspot and module bar charts (see bar_chart.h).
#include <algorithm>

#include "maltrove/data/column_keys.h"
#include "maltrove/data/packing.h"
#include "maltrove/presentations/bar_chart.h"
#include "maltrove/presentations/image_combo.h"
#include "maltrove/themes/theme.h"
#include "oledb/reader.h"

// The "Group by:" strip above the hotspot chart: the label and the picture
// combo box with the four groupings (function, address, source file,
// class), their enabled flags and the chosen entry. A choice goes to the
// view as the group-by notification, which the view routes to its theme.
class HotSpotToolBarSite : public CWnd {
 public:
  static constexpr UINT kGroupByChanged = 57282;

  bool Make(CWnd* parent) {
    if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), "", WS_CHILD | WS_VISIBLE,
                  CRect(0, 0, 0, kGroupByBarHeight), parent, kGroupByBarId)) {
      return false;
    }
    m_Combo.Create(0x50A10013, CRect(60, 4, 258, 400), this, 0xE900);
    m_Combo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    const struct {
      const char* text;
      UINT bitmap;
      std::uint32_t mode;
    } entries[] = {{"Function", 1053, 4}, {"RVA", 1054, 3}, {"Source File", 1055, 6}, {"Class", 1056, 5}};
    int position = 0;
    for (const auto& e : entries) m_Combo.AddItem(position++, e.text, e.bitmap, e.mode, true);
    return true;
  }
  void SelectEntry(int entry) {
    m_nSelected = entry;
    m_Combo.SetCurSel(entry);
  }
  void ResetSelection() {
    m_nSelected = -1;
    SelectEntry(0);
  }
  void EnableSymbolModes(bool on) {
    if (m_nSymbols == (on ? 1 : 0)) return;
    m_nSymbols = on ? 1 : 0;
    for (int entry : {0, 3, 2}) m_Combo.EnableItem(entry, on);
  }
  void EnableSourceFileMode(bool on) { m_Combo.EnableItem(2, on); }
  void EnableClassMode(bool on) { m_Combo.EnableItem(3, on); }
  int GetSelected() const { return m_nSelected; }

  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      RECT client;
      ::GetClientRect(m_hWnd, &client);
      ::FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      ::DrawEdge(dc, &client, EDGE_ETCHED, BF_TOP | BF_RIGHT);
      RECT label{8, 7, 68, 27};
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, RGB(0, 0, 0));
      HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
      ::DrawTextA(dc, "Group by:", -1, &label, DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
      ::SelectObject(dc, old);
      ::EndPaint(m_hWnd, &ps);
      *result = 0;
      return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
      const int entry = m_Combo.GetCurSel();
      SamImageComboBox::Record record;
      if (entry != m_nSelected && m_Combo.GetItemRecord(entry, record) && record.enabled) {
        m_nSelected = entry;
        struct {
          NMHDR hdr;
          LPARAM mode;
        } notification{{m_hWnd, kGroupByBarId, kGroupByChanged}, static_cast<LPARAM>(record.data)};
        GetParent()->SendMessage(WM_NOTIFY, kGroupByBarId, reinterpret_cast<LPARAM>(&notification));
      } else {
        m_Combo.SetCurSel(m_nSelected);
      }
      *result = 0;
      return TRUE;
    }
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM) {
      if (ReflectChildNotify(message, wParam, lParam, result)) return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }

 private:
  SamImageComboBox m_Combo;
  int m_nSelected = -1;
  int m_nSymbols = -1;  // the symbol flag of the last call (-1 none yet)
};

IMPLEMENT_DYNCREATE(HotSpotBarChartList, PrBarChartList)

BEGIN_MESSAGE_MAP(HotSpotBarChartList, PrBarChartList)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

HotSpotBarChartList::HotSpotBarChartList() : m_pBar(std::make_unique<HotSpotToolBarSite>()) {}

HotSpotBarChartList::~HotSpotBarChartList() {
  if (m_pBar && m_pBar->GetSafeHwnd()) m_pBar->DestroyWindow();
}

int HotSpotBarChartList::EntryOfMode(int mode) {
  switch (mode) {
    case 3: return 1;
    case 4: return 0;
    case 5: return 3;
    case 6: return 2;
    default: return mode;
  }
}

CWnd* HotSpotBarChartList::GetGroupByBar() const { return m_pBar.get(); }
int HotSpotBarChartList::GetSelectedEntry() const { return m_pBar ? m_pBar->GetSelected() : -1; }

int HotSpotBarChartList::OnCreate(LPCREATESTRUCT cs) {
  if (PrBarChartList::OnCreate(cs) == -1) return -1;
  return m_pBar->Make(this) ? 0 : -1;
}

void HotSpotBarChartList::ApplyAvailability() {
  const Grouping g = GetGrouping();
  if (!g.hotspot || !m_pBar->GetSafeHwnd()) return;
  m_pBar->EnableSymbolModes(g.symbols);
  m_pBar->EnableSourceFileMode(g.sourceFiles);
  m_pBar->EnableClassMode(g.classes);
}

void HotSpotBarChartList::OnInitialUpdate() {
  const Grouping g = GetGrouping();
  if (g.hotspot && m_pBar->GetSafeHwnd()) {
    m_pBar->SelectEntry(EntryOfMode(g.mode));
    ApplyAvailability();
  }
  PrBarChartList::OnInitialUpdate();
}

void HotSpotBarChartList::UpdateView(CWnd* sender, LONG hint, CObject* object) {
  if (!(hint & static_cast<LONG>(0x80000000u))) return;
  if (!sender && m_pBar->GetSafeHwnd()) m_pBar->ResetSelection();
  const Grouping g = GetGrouping();
  if (g.hotspot && m_pBar->GetSafeHwnd()) m_pBar->SelectEntry(EntryOfMode(g.mode));
  PrBarChartList::UpdateView(sender, hint, object);
  ApplyAvailability();
  if (PrSamTheme* theme = GetTheme()) {
    theme->NotifyAddinUpdateUIInfo();
    theme->NotifyAddinUpdateStatusBar();
  }
}

void HotSpotBarChartList::GetChartRect(CRect& out) {
  GetClientRect(&out);
  out.top = kGroupByBarHeight;
}

CString HotSpotBarChartList::GetPresentationSection() {
  CString section = PrBarChartList::GetPresentationSection();
  const Grouping g = GetGrouping();
  if (g.hotspot) section += "-" + g.title;
  return section;
}

void HotSpotBarChartList::OnSize(UINT type, int cx, int cy) {
  Default();
  if (!m_pBar->GetSafeHwnd()) return;
  SetLastActive();
  m_pBar->MoveWindow(0, 0, cx, kGroupByBarHeight, TRUE);
  m_pBar->Invalidate();
  PrBarChartList::OnSize(type, cx, cy);
}

IMPLEMENT_DYNCREATE(ModuleBarChart, PrBarChartList)

void ModuleBarChart::GetRowContextText(const pelorin::oledb::RowsetReader& reader, CString& out) {
  out.Empty();
  PrSamTheme* theme = GetTheme();
  if (!theme) return;
  CString nameKey, pathKey;
  PrSamColumnKeys::Instance()->GetKey(1, nameKey);
  PrSamColumnKeys::Instance()->GetKey(2, pathKey);
  const int name = theme->FindColNamePosition(nameKey);
  const int path = theme->FindColNamePosition(pathKey);
  if (path > 0) out = maltrove::GetColumnText(reader, static_cast<DBORDINAL>(path));
  if (name > 0) out += maltrove::GetColumnText(reader, static_cast<DBORDINAL>(name));
}
