// SFDataSource: theme registration, the presentation-creation path and the
// clean-up chain.
#include "brevik/datasource.h"

#include <cstdarg>

#include "brevik/component.h"
#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "classlib/module.h"
#include "create_window.h"

// Creates themes and their presentation windows on request and tears them down again. Registration
// appends a config whose position in m_ThemeConfigs is the theme index used throughout. The
// QueryPresentation overloads resolve theme and presentation indexes, hand back a live window
// where allowed, and otherwise go through CreatePresentation, which makes the theme, then the
// view, then its window. m_Observers holds the live themes; once it is empty, AutomaticCleanUp may
// have the running table delete the data source, unless m_nMaking shows that a creation is still
// in progress.
IMPLEMENT_DYNAMIC(SFDataSource, SFCmdTarget)
BEGIN_MESSAGE_MAP(SFDataSource, SFCmdTarget)
END_MESSAGE_MAP()

namespace {

// Keeps automatic clean-up of the data source off while a creation step is
// on its stack: a failing step must not delete the object it runs in.
class MakingScope {
 public:
  // A counter rather than a flag, because the scopes nest: QueryPresentation by index,
  // CreatePresentation and CreateTheme raise it to 3, and clean-up stays off until the outermost
  // scope brings it back to 0.
  explicit MakingScope(int& depth) : depth_(depth) { ++depth_; }
  ~MakingScope() { --depth_; }
  MakingScope(const MakingScope&) = delete;
  MakingScope& operator=(const MakingScope&) = delete;

 private:
  int& depth_;
};

// A live presentation handed out again: activated, then updated with no
// sender (the presentations act on the hint only when the object names them).
void ActivateAndUpdate(CWnd* wnd, LONG hint, CObject* object) {
  // The query hands out a counted reference, which Release gives back. A window that does not
  // answer the interface is left untouched.
  if (ISAMPresentation* p = brevik::QueryPresentationInterface(wnd)) {
    p->Activate();
    p->UpdateView(nullptr, hint, object);
    p->Release();
  }
}

}  // namespace

SFDataSource::~SFDataSource() {
  // Themes go first, since they point at their configs and RemoveTheme still uses m_Hooks. The
  // loops below then free the configs and whatever hooks remain.
  CloseDataSource();
  for (SFThemeConfig* c : m_ThemeConfigs) delete c;
  m_ThemeConfigs.clear();
  for (auto& [hwnd, hook] : m_Hooks) delete hook;
  m_Hooks.clear();
}

BOOL SFDataSource::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (SFCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return SFComponentRepository::Instance()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

bool SFDataSource::AddTheme(std::vector<WORD>* formats, SFRuntimeClass* theme,
                            std::vector<SFRuntimeClass>* presentations) {
  if (!theme) return false;
  auto* config = new SFThemeConfig;
  config->m_pThemeClass = theme->m_pClass;
  config->m_nThemeResourceID = theme->m_nResourceID;
  if (presentations)
    for (const SFRuntimeClass& p : *presentations) config->m_ViewConfigs.emplace_back(&p);
  // The first theme registered is the default until SetDefaultTheme changes it.
  if (!m_pDefaultTheme) m_pDefaultTheme = theme->m_pClass;
  // Taken before push_back, so it equals the position the new config is about to get.
  const int index = static_cast<int>(m_ThemeConfigs.size());
  m_ThemeConfigs.push_back(config);
  // If theme 0 registers format 7 and theme 1 registers 7 and 9, format 7 keeps index 0 and 9 gets
  // index 1.
  if (formats)
    for (WORD f : *formats) m_FormatTable.emplace(f, index);  // the first theme of a format keeps it
  return true;
}

// count must equal the number of SFRuntimeClass pointers passed, as va_arg cannot check it. Null
// pointers are skipped and later ones move down: A, null, B gives A index 0 and B index 1.
bool SFDataSource::AddTheme(std::vector<WORD>* formats, SFRuntimeClass* theme, int count, ...) {
  std::vector<SFRuntimeClass> presentations;
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) {
    const SFRuntimeClass* p = va_arg(args, const SFRuntimeClass*);
    if (p) presentations.push_back(*p);
  }
  va_end(args);
  return AddTheme(formats, theme, &presentations);
}

bool SFDataSource::SetDefaultTheme(CRuntimeClass* theme) {
  // With fewer than two themes there is nothing to choose, so false comes back even for the one
  // registered theme.
  if (m_ThemeConfigs.size() < 2 || FindThemeID(theme) < 0) return false;
  m_pDefaultTheme = theme;
  return true;
}

bool SFDataSource::SetDefaultPresentation(CRuntimeClass* theme, CRuntimeClass* presentation) {
  const int index = FindThemeID(theme);
  if (index < 0) return false;
  SFThemeConfig* config = m_ThemeConfigs[static_cast<std::size_t>(index)];
  if (config->m_ViewConfigs.size() < 2) return false;
  // Only receives the lookup's result; what counts is that the presentation belongs to this theme.
  SFViewConfig found;
  if (!config->GetViewConfigByCRuntimeClass(presentation, found)) return false;
  config->m_pDefaultPresentation = presentation;
  return true;
}

int SFDataSource::FindThemeID(CRuntimeClass* theme) const {
  for (std::size_t i = 0; i < m_ThemeConfigs.size(); ++i)
    if (m_ThemeConfigs[i]->m_pThemeClass == theme) return static_cast<int>(i);
  return -1;
}

// Index 0 is also the answer for a null object or when no registered format is present, so it does
// not prove a match.
int SFDataSource::GetTheme(IPrDataObject* dataObject) {
  if (!dataObject) return 0;
  for (const auto& [format, index] : m_FormatTable) {
    LONG count = 0;
    if (SUCCEEDED(dataObject->HasFormat(format, &count)) && count > 0) return index;
  }
  return 0;
}

SFTheme* SFDataSource::SearchLivedTheme(int themeIndex) {
  for (SFTheme* t : m_Observers)
    if (t->GetObjectType() == themeIndex) return t;
  return nullptr;
}

CWnd* SFDataSource::SearchLivedPresentation(int themeIndex, int presentationIndex) {
  for (SFTheme* t : m_Observers) {
    if (t->GetObjectType() != themeIndex) continue;
    // Several live themes can share an index, so a theme without the wanted presentation does not
    // end the search.
    if (CWnd* w = t->SearchLivedPresentation(presentationIndex)) return w;
  }
  return nullptr;
}

CWnd* SFDataSource::QueryPresentation(SFCreateContext* context, bool create, IPrDataObject* dataObject, SFInfo*) {
  if (!context) return nullptr;
  MakingScope making(m_nMaking);
  const int p = context->PresentationIndex();
  if (context->m_bSearchLive) {
    // A theme named in the context limits the search to that theme; otherwise all live themes with
    // the index are tried.
    CWnd* found = context->m_pTheme ? context->m_pTheme->SearchLivedPresentation(p)
                                    : SearchLivedPresentation(context->m_nThemeIndex, p);
    if (found) {
      ActivateAndUpdate(found, 0x20000000, found);
      return found;
    }
  }
  if (!create) return nullptr;
  if (context->m_bCreateOnTheme && context->m_pTheme) {
    SFTheme* theme = context->m_pTheme;
    // The theme must be one of ours and alive.
    if (std::find(m_Observers.begin(), m_Observers.end(), theme) == m_Observers.end()) return nullptr;
    return CreatePresentation(theme->GetSFThemeConfig(), theme, p);
  }
  // Passes true because the context has already settled the live search: either it found nothing
  // or it was not wanted. With false, a live window could come back against the context's wish.
  return QueryPresentation(context->m_nThemeIndex, p, true, dataObject);
}

CWnd* SFDataSource::QueryPresentation(IPrDataObject* dataObject, int presentationIndex, bool flag) {
  AFX_MANAGE_STATE(BrevikModuleState());
  SFInfo* info = GetBREVIKInfoFromIDO(dataObject);
  if (info && info->m_pCreateContext) {
    // Written into the context carried by the data object, so the new index stays there for later
    // readers.
    info->m_pCreateContext->m_nPresentationIndex = presentationIndex;
    // The flag differs by path. Here false means that nothing is created, while in the index
    // overload below false means a live window is tried first and creation follows if there is
    // none.
    return QueryPresentation(info->m_pCreateContext, flag, dataObject, nullptr);
  }
  return QueryPresentation(GetTheme(dataObject), presentationIndex, flag, dataObject);
}

CWnd* SFDataSource::QueryPresentation(IPrDataObject* dataObject, CString& presentationName, bool flag) {
  // An empty name selects presentation 0 and passes true, whatever flag the caller gave.
  if (presentationName.IsEmpty()) return QueryPresentation(dataObject, 0, true);
  SFInfo* info = GetBREVIKInfoFromIDO(dataObject);
  SFComponentFactory* factory = SFComponentRepository::Instance()->GetComponentFactory(dataObject);
  if (!info || !factory) return nullptr;
  const int theme = info->m_pCreateContext ? info->m_pCreateContext->m_nThemeIndex : 0;
  return QueryPresentation(dataObject, factory->GetPresIDFromName(theme, presentationName), flag);
}

CWnd* SFDataSource::QueryPresentation(int themeIndex, int presentationIndex, bool bNew, IPrDataObject* dataObject) {
  MakingScope making(m_nMaking);
  if (!bNew) {
    if (CWnd* found = SearchLivedPresentation(themeIndex, presentationIndex)) {
      ActivateAndUpdate(found, 0, nullptr);
      return found;
    }
  }
  return CreatePresentation(dataObject, themeIndex, presentationIndex);
}

CWnd* SFDataSource::CreatePresentation(IPrDataObject* dataObject, int themeIndex, int presentationIndex) {
  if (themeIndex < 0 || themeIndex >= static_cast<int>(m_ThemeConfigs.size())) return nullptr;
  MakingScope making(m_nMaking);
  SFThemeConfig* config = m_ThemeConfigs[static_cast<std::size_t>(themeIndex)];
  SFTheme* theme = CreateTheme(dataObject, config);
  if (!theme) return nullptr;
  CWnd* presentation = CreatePresentation(config, theme, presentationIndex);
  // A theme made only for this presentation does not outlive its failure.
  if (!presentation && theme->GetPresentations().empty()) DiscardTheme(theme);
  return presentation;
}

SFTheme* SFDataSource::CreateTheme(IPrDataObject* dataObject, SFThemeConfig* config) {
  if (!config || !config->m_pThemeClass) return nullptr;
  MakingScope making(m_nMaking);
  CObject* object = config->m_pThemeClass->CreateObject();
  auto* theme = dynamic_cast<SFTheme*>(object);
  if (!theme) {
    delete object;
    return nullptr;
  }
  // Attached and given both pointers before Create runs, so the theme's own start-up code can
  // reach its data source and config. If either step fails, DiscardTheme undoes this and deletes
  // the theme.
  Attach(theme);
  theme->m_pDataSource = this;
  theme->m_pThemeConfig = config;
  if (theme->Create(dataObject) && theme->OnInitalUpdate()) return theme;
  DiscardTheme(theme);
  return nullptr;
}

CWnd* SFDataSource::CreatePresentation(SFThemeConfig* config, SFTheme* theme, int presentationIndex) {
  if (!config || !theme || presentationIndex < 0 || presentationIndex >= static_cast<int>(config->m_ViewConfigs.size()))
    return nullptr;
  CRuntimeClass* cls = config->m_ViewConfigs[static_cast<std::size_t>(presentationIndex)].GetRuntimeClass();
  if (!cls) return nullptr;
  CObject* object = cls->CreateObject();
  auto* view = dynamic_cast<CWnd*>(object);
  if (!view) {
    delete object;
    return nullptr;
  }
  // Joined before its window is made, so code running during creation already finds the view in
  // its theme.
  theme->Attach(view);
  const bool deletesItself = brevik::detail::DeletesItselfWithWindow(view);
  // The window starts as a child of the generic window, and its control id encodes the
  // presentation: index 2 becomes AFX_IDW_PANE_FIRST + 2.
  const auto outcome = brevik::detail::CreateObservedWindow(
      view, WS_EX_CLIENTEDGE, nullptr, nullptr, 0x52000000u, 0, 0, 100, 100, SFGenericCWnd::Instance()->GetHandle(),
      AFX_IDW_PANE_FIRST + static_cast<UINT>(presentationIndex), nullptr);
  if (!outcome.created) {
    // Detach by pointer only: the object may be gone with its window.
    theme->Detach(view);
    brevik::detail::DisposeAfterFailure(view, outcome, deletesItself);
    return nullptr;
  }
  HookPresentation(view->GetSafeHwnd());
  // Comes before WM_INITIALUPDATE so the view has been told its theme by the time its first update
  // runs.
  InitalizePrCWnd(theme, view);
  view->SendMessage(WM_INITIALUPDATE);
  return view;
}

void SFDataSource::InitalizePrCWnd(SFTheme* theme, CWnd* presentation) {
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  // NMHDR must stay the first member: the receiver reads the header through LPARAM, checks the
  // code and only then reads the theme. The struct lives on this stack, so it has to be sent, not
  // posted, and its address must not be kept.
  struct {
    NMHDR hdr;
    LPARAM theme;
  } notification{{hidden->GetHandle(), hidden->GetCtrlID(), SFTheme::m_nPrViewInitNotify},
                 reinterpret_cast<LPARAM>(theme)};
  presentation->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&notification));
  theme->SetLastActiveView(presentation);
}

void SFDataSource::HookPresentation(HWND window) {
  // A window gets one hook; attaching again would overwrite the map entry and lose the first one.
  if (!window || m_Hooks.count(window)) return;
  auto* hook = new SFPresentationHook;
  hook->AttachHook(window);
  m_Hooks[window] = hook;
}

void SFDataSource::UnHookPresentation(HWND window) {
  auto it = m_Hooks.find(window);
  if (it == m_Hooks.end()) return;
  SFPresentationHook* hook = it->second;
  // The entry goes before the hook is deleted, so the map never holds a dead pointer.
  m_Hooks.erase(it);
  delete hook;
}

bool SFDataSource::RemoveTheme(SFTheme* theme) {
  if (!theme) return false;
  // Both notifications come while the theme is still attached and its windows still exist.
  theme->OnClose();
  theme->OnDestroy();
  // Takes the theme out of m_Observers, which is what lets the loop in CloseDataSource end.
  Detach(theme);
  // Presentations cannot outlive their theme (they keep its pointer): the
  // windows still showing it close now, and their closing no longer reaches
  // back into the theme's clean-up.
  std::vector<CWnd*> views = theme->m_Presentations;
  theme->m_pDataSource = nullptr;
  for (CWnd* view : views) {
    // The handle is read and unhooked before DestroyWindow, because a view may delete itself along
    // with its window.
    HWND window = view->GetSafeHwnd();
    UnHookPresentation(window);
    if (::IsWindow(window)) view->DestroyWindow();
  }
  theme->m_Presentations.clear();
  delete theme;
  // May delete this data source, so no member can be touched after it.
  AutomaticCleanUp();
  return true;
}

void SFDataSource::DiscardTheme(SFTheme* theme) {
  // Holds the count up so that removing the last theme cannot delete the data source while the
  // failed creation is still returning through it.
  MakingScope making(m_nMaking);
  RemoveTheme(theme);
}

void SFDataSource::AutomaticCleanUp() {
  if (!m_bAutoCleanUp || m_nMaking > 0 || !m_Observers.empty()) return;
  // Reads the pointer directly, since Instance() would create a new repository if this runs after
  // the old one is gone.
  SFComponentRepository* repository = SFComponentRepository::m_pInstance;
  // Closes and deletes this object if the table lists it, and does nothing otherwise.
  if (repository) repository->m_RunningTable.RemoveDataSource(this);
}

void SFDataSource::CloseDataSource() {
  const bool was = m_bAutoCleanUp;
  // Switched off so that removing the last theme cannot delete this object while the loop still
  // reads m_Observers.
  m_bAutoCleanUp = false;
  while (!m_Observers.empty()) RemoveTheme(m_Observers.front());
  m_bAutoCleanUp = was;
}
