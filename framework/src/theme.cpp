// SFTheme, its configuration records and the view-configuration iterators.
#include "brevik/theme.h"

#include <algorithm>

#include "brevik/datasource.h"
#include "brevik/iterator.h"
#include "brevik/presentation.h"
#include "classlib/wnd.h"
#include "create_window.h"

// A non-null result carries a reference from the interface query, so the caller must call Release
// on it.
ISAMPresentation* brevik::QueryPresentationInterface(CWnd* wnd) {
  if (!wnd) return nullptr;
  ISAMPresentation* p = nullptr;
  if (FAILED(wnd->ExternalQueryInterface(&IID_ISAMPresentation, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

// Matches the exact class, and the first match wins. When nothing matches, out is left untouched,
// so check the result before reading it.
bool SFThemeConfig::GetViewConfigByCRuntimeClass(CRuntimeClass* cls, SFViewConfig& out) const {
  for (const SFViewConfig& v : m_ViewConfigs) {
    if (v.GetRuntimeClass() == cls) {
      out = v;
      return true;
    }
  }
  return false;
}

IMPLEMENT_DYNAMIC(SFTheme, SFCmdTarget)
BEGIN_MESSAGE_MAP(SFTheme, SFCmdTarget)
END_MESSAGE_MAP()

const UINT SFTheme::m_nPrViewInitNotify = 0xDFFE;
const UINT SFTheme::m_nPrViewSwapNotify = 0xDFFD;

BOOL SFTheme::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The theme's own handlers come first; the data source sees a command only when they leave it
  // unhandled.
  if (SFCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDataSource ? m_pDataSource->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

int SFTheme::GetObjectType() { return m_pDataSource ? m_pDataSource->FindThemeID(GetRuntimeClass()) : -1; }

void SFTheme::UpdateAllViews(CWnd*, LONG hint, CObject* object) {
  // A copy: an update may close a presentation.
  std::vector<CWnd*> views = m_Presentations;
  for (CWnd* v : views) {
    // The pointer is looked up in the live list before it is dereferenced, since an earlier update
    // in this loop may have removed and deleted that view. The sender is not skipped: it gets the
    // update too.
    if (!v || std::find(m_Presentations.begin(), m_Presentations.end(), v) == m_Presentations.end()) continue;
    if (!::IsWindow(v->GetSafeHwnd())) continue;
    if (ISAMPresentation* p = brevik::QueryPresentationInterface(v)) {
      p->UpdateView(v, hint, object);
      p->Release();
    }
  }
}

void SFTheme::EndUpdateLock(bool update, CWnd* sender, LONG hint, CObject* object) {
  if (!m_bUpdateLock) return;
  // The lock is cleared before the update, so a nested EndUpdateLock made from a view returns at
  // once. Without a lock the call does nothing, even with update set.
  m_bUpdateLock = false;
  if (update) UpdateAllViews(sender, hint, object);
}

// Takes the view off the theme's books without destroying it. The view must still be alive here,
// as its window handle is needed for the unhooking.
void SFTheme::RemoveView(CWnd* view) {
  Detach(view);
  if (m_pLastActiveView == view) m_pLastActiveView = nullptr;
  if (m_pDataSource && view) m_pDataSource->UnHookPresentation(view->GetSafeHwnd());
  AutomaticCleanUp();  // may delete this theme: nothing after it
}

// The range is inclusive: last points at the final element, not past it. The index refers to the
// configuration list, whose class is then searched for among the views.
CWnd** SFTheme::Find(CWnd** first, CWnd** last, int presentationIndex) {
  if (!first || !last || !m_pThemeConfig || presentationIndex < 0 ||
      presentationIndex >= static_cast<int>(m_pThemeConfig->m_ViewConfigs.size()))
    return nullptr;
  CRuntimeClass* cls = m_pThemeConfig->m_ViewConfigs[static_cast<std::size_t>(presentationIndex)].GetRuntimeClass();
  for (CWnd** it = first; it <= last; ++it)
    if (*it && (*it)->GetRuntimeClass() == cls) return it;
  return nullptr;
}

void SFTheme::Detach(CWnd* view) {
  auto it = std::find(m_Presentations.begin(), m_Presentations.end(), view);
  if (it != m_Presentations.end()) m_Presentations.erase(it);
}

// A theme lives as long as it has presentations. RemovePresentation does not make this call
// itself, so taking out the last view that way does not directly end the theme.
void SFTheme::AutomaticCleanUp() {
  if (m_Presentations.empty() && m_pDataSource) m_pDataSource->RemoveTheme(this);
}

int SFTheme::FindPresentationID(CRuntimeClass* cls) const {
  if (!m_pThemeConfig) return -1;
  const auto& v = m_pThemeConfig->m_ViewConfigs;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].GetRuntimeClass() == cls) return static_cast<int>(i);
  return -1;
}

void SFTheme::SetLastActiveView(CWnd* view) {
  if (view && m_pThemeConfig) {
    SFViewConfig config;
    // Auxiliary views do not take over the record, so the previous view stays the last active one.
    // A view without a configuration is recorded, and null clears the record.
    if (m_pThemeConfig->GetViewConfigByCRuntimeClass(view->GetRuntimeClass(), config) &&
        (config.GetType() & kSFAuxiliaryView))
      return;
  }
  m_pLastActiveView = view;
}

bool SFTheme::RemovePresentation(CWnd* view) {
  if (!view) return false;
  const bool listed = std::find(m_Presentations.begin(), m_Presentations.end(), view) != m_Presentations.end();
  // The view leaves the list before it is destroyed, so code that runs during the destruction no
  // longer finds it there.
  Detach(view);
  if (m_pLastActiveView == view) m_pLastActiveView = nullptr;
  // A view this theme does not list is not deleted, though the last-active record has been cleared
  // if it pointed to it.
  if (!listed) return false;
  // The object goes once: a view with a live window is destroyed with it
  // (and deletes itself when its class does so); otherwise it is deleted here.
  if (::IsWindow(view->GetSafeHwnd()) && brevik::detail::DeletesItselfWithWindow(view)) {
    view->DestroyWindow();
  } else {
    delete view;
  }
  return true;
}

CWnd* SFTheme::SearchLivedPresentation(int presentationIndex) {
  if (m_Presentations.empty()) return nullptr;
  // Find wants the address of the last element, hence the - 1. The check for an empty list above
  // keeps that address from falling before the start.
  CWnd** found = Find(m_Presentations.data(), m_Presentations.data() + m_Presentations.size() - 1, presentationIndex);
  return found ? *found : nullptr;
}

void SFMainViewIt::MarkByType(std::vector<SFViewConfig>* configs, DWORD bit) {
  const int n = configs ? static_cast<int>(configs->size()) : 0;
  m_Marks.Clear();
  m_nCount = n;
  if (n == 0) return;
  // All entries start out marked, and those lacking the bit are taken out. With main, auxiliary,
  // main and kSFMainView the count goes from 3 to 2, and the iteration visits offsets 0 and 2.
  m_Marks.Init(n, 1);
  for (int i = 0; i < n; ++i) {
    if (!((*configs)[static_cast<std::size_t>(i)].GetType() & bit)) {
      m_Marks -= i;
      --m_nCount;
    }
  }
}

void SFMainViewIt::ValidateRowset(std::vector<SFViewConfig>* configs) { MarkByType(configs, kSFMainView); }
void SFAuxilaryViewIt::ValidateRowset(std::vector<SFViewConfig>* configs) { MarkByType(configs, kSFAuxiliaryView); }

// Position 0 may belong to an unmarked configuration, so call First before reading an offset.
void SFMainViewIt::SetFor(std::vector<SFViewConfig>* configs) {
  m_nPosition = 0;
  m_nCount = 0;
  ValidateRowset(configs);
}

void SFMainViewIt::Advance() {
  while (!IsDone() && (m_Marks == m_nPosition) == 0) ++m_nPosition;
}

void SFMainViewIt::First() {
  m_nPosition = 0;
  Advance();
}

void SFMainViewIt::Next() {
  // Steps off the current entry first; Advance stays where it is when the position is already
  // marked.
  ++m_nPosition;
  Advance();
}

bool SFMainViewIt::IsDone() const { return m_nPosition < 0 || m_nPosition >= m_Marks.GetNumOfElement(); }

// The offset indexes the whole configuration list, not just the marked entries.
int SFMainViewIt::GetOffset() { return IsDone() ? -1 : m_nPosition; }
