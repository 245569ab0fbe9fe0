// The hotspot and module bar charts (see bar_chart.h).
#include <algorithm>

#include "maltrove/data/column_keys.h"
#include "maltrove/data/packing.h"
#include "maltrove/presentations/bar_chart.h"
#include "maltrove/presentations/hotspot_bar.h"
#include "maltrove/presentations/table_views.h"
#include "maltrove/themes/theme.h"
#include "oledb/reader.h"

// Puts a group-by toolbar on top of the shared bar chart and keeps its choice in step with the
// current grouping; a second chart only adds its own row context text. The bar's window is made in
// OnCreate, gets its first selection in OnInitialUpdate, and is selected again from the grouping
// in UpdateView. Code that touches the bar checks its window handle first, since messages can
// arrive before it exists.
IMPLEMENT_DYNCREATE(HotSpotBarChartList, PrBarChartList)

BEGIN_MESSAGE_MAP(HotSpotBarChartList, PrBarChartList)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

HotSpotBarChartList::HotSpotBarChartList() : m_pBar(std::make_unique<HotSpotToolBar>()) {}

HotSpotBarChartList::~HotSpotBarChartList() {
  // The window goes while its C++ object is still alive; the member itself is freed only after
  // this body.
  if (m_pBar && m_pBar->GetSafeHwnd()) m_pBar->DestroyWindow();
}

int HotSpotBarChartList::EntryOfMode(int mode) { return GroupByEntryOfMode(mode); }

HotSpotToolBar* HotSpotBarChartList::GetGroupByBar() const { return m_pBar.get(); }
int HotSpotBarChartList::GetSelectedEntry() const { return m_pBar ? m_pBar->GetSelectedEntry() : -1; }

int HotSpotBarChartList::OnCreate(LPCREATESTRUCT cs) {
  if (PrBarChartList::OnCreate(cs) == -1) return -1;
  // The bar's choice comes back to this view, which routes it to its theme.
  if (!m_pBar->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, HotSpotToolBar::GetHeight()), this,
                      kGroupByBarId)) {
    return -1;
  }
  m_pBar->SetNotifyWnd(this);
  return 0;
}

// The bar's modes follow what the grouping offers. Without a hotspot grouping the bar keeps its
// present state.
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
  // Only hints with the top bit set are handled; the rest never reach the base class.
  if (!(hint & static_cast<LONG>(0x80000000u))) return;
  // With no sender, the bar's old choice is dropped before the grouping's mode is selected below.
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
  // The chart starts below the bar, so this height must match the one OnSize gives the bar.
  out.top = HotSpotToolBar::GetHeight();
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
  m_pBar->MoveWindow(0, 0, cx, HotSpotToolBar::GetHeight(), TRUE);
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
  // The path comes first and the name is appended with no separator. A position of zero or less
  // leaves that part out.
  if (path > 0) out = maltrove::GetColumnText(reader, static_cast<DBORDINAL>(path));
  if (name > 0) out += maltrove::GetColumnText(reader, static_cast<DBORDINAL>(name));
}
