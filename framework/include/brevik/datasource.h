// SFDataSource: the document of one opened result. It keeps the theme
// configurations its factory registered (position = theme index), the
// format table that picks a theme for a data object, the live themes (its
// subject part), the hooks of its presentation windows, and makes themes and
// presentations on request (QueryPresentation).
//
// Ownership: the running table owns data sources, a data source owns its
// themes and configurations, windows own their presentations. When the last
// presentation of a theme goes the theme is removed; when the last theme
// goes and automatic clean-up is on, the running table deletes the data
// source. A failure while a presentation is being made never deletes the
// data source (its caller still holds it): the failed theme is removed and
// the data source stays in the running table. A theme removed while
// presentations still show it closes their windows first.
#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include "brevik/payload.h"
#include "brevik/theme.h"

class SFComponent;
class SFPresentationHook;
class CWnd;

template <class Observer, class Subject>
class SFSubject {
 public:
  virtual ~SFSubject() {
    while (!m_Observers.empty()) Detach(m_Observers.front());
  }
  virtual void Attach(Observer* observer) { m_Observers.push_back(observer); }
  virtual void Detach(Observer* observer) {
    for (auto it = m_Observers.begin(); it != m_Observers.end(); ++it) {
      if (*it == observer) {
        m_Observers.erase(it);
        observer->OnDetach(static_cast<Subject*>(this));
        return;
      }
    }
  }
  // Hands the update to every observer (a copy of the list, so an observer
  // may detach itself).
  virtual void Notify(IPrDataObject* dataObject, LONG hint, CObject* object) {
    std::vector<Observer*> observers = m_Observers;
    for (Observer* o : observers) o->DoUpdate(dataObject, hint, object);
  }
  virtual void BeginNotifyLock() { m_bNotifyLock = true; }
  virtual void EndNotifyLock(bool notify, IPrDataObject* dataObject) {
    if (!m_bNotifyLock) return;
    m_bNotifyLock = false;
    if (notify) Notify(dataObject, 0, nullptr);
  }

 protected:
  std::vector<Observer*> m_Observers;
  bool m_bNotifyLock = false;
};

class SFDataSource : public SFCmdTarget, public SFSubject<SFTheme, SFDataSource> {
  DECLARE_DYNAMIC(SFDataSource)
 public:
  SFDataSource() = default;
  ~SFDataSource() override;

  virtual bool InitInstance() { return true; }
  virtual bool OnOpenDataSource(IPrDataObject*) { return true; }
  virtual bool OnClose() { return true; }
  virtual void OnDestroy() {}
  virtual CString GetDataSourceKey() = 0;

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  // Registration.
  bool AddTheme(std::vector<WORD>* formats, SFRuntimeClass* theme, std::vector<SFRuntimeClass>* presentations);
  bool AddTheme(std::vector<WORD>* formats, SFRuntimeClass* theme, int count, ...);
  bool SetDefaultTheme(CRuntimeClass* theme);
  bool SetDefaultPresentation(CRuntimeClass* theme, CRuntimeClass* presentation);
  int FindThemeID(CRuntimeClass* theme) const;
  CRuntimeClass* GetDefaultTheme() const { return m_pDefaultTheme; }
  const std::vector<SFThemeConfig*>& GetThemeConfigs() const { return m_ThemeConfigs; }

  // Live themes and presentations.
  SFTheme* GetFirstLivedTheme() const { return m_Observers.empty() ? nullptr : m_Observers.front(); }
  SFTheme* SearchLivedTheme(int themeIndex);
  const std::vector<SFTheme*>& GetLivedThemes() const { return m_Observers; }
  CWnd* QueryPresentation(SFCreateContext* context, bool create, IPrDataObject* dataObject, SFInfo* info);
  CWnd* QueryPresentation(IPrDataObject* dataObject, int presentationIndex, bool flag);
  CWnd* QueryPresentation(IPrDataObject* dataObject, CString& presentationName, bool flag);
  void HookPresentation(HWND window);
  void UnHookPresentation(HWND window);
  bool IsHooked(HWND window) const { return m_Hooks.count(window) != 0; }

  // Life.
  bool RemoveTheme(SFTheme* theme);
  void GetFactoryCLSID(GUID& out) const { out = m_FactoryID; }
  SFComponent* GetSFComponent() const { return m_pComponent; }
  bool GetAutomaticCleanUp() const { return m_bAutoCleanUp; }
  void SetAutomaticCleanUp(bool on) { m_bAutoCleanUp = on; }

  DECLARE_MESSAGE_MAP()

 protected:
  friend class SFComponentRepository;
  friend class SFTheme;
  int GetTheme(IPrDataObject* dataObject);
  CWnd* SearchLivedPresentation(int themeIndex, int presentationIndex);
  CWnd* QueryPresentation(int themeIndex, int presentationIndex, bool bNew, IPrDataObject* dataObject);
  SFTheme* CreateTheme(IPrDataObject* dataObject, SFThemeConfig* config);
  CWnd* CreatePresentation(SFThemeConfig* config, SFTheme* theme, int presentationIndex);
  CWnd* CreatePresentation(IPrDataObject* dataObject, int themeIndex, int presentationIndex);
  void InitalizePrCWnd(SFTheme* theme, CWnd* presentation);
  void AutomaticCleanUp();
  void CloseDataSource();
  void SetFactoryCLSID(const GUID& id) { m_FactoryID = id; }
  // Removes a theme that failed while being made, keeping this data source.
  void DiscardTheme(SFTheme* theme);

  SFComponent* m_pComponent = nullptr;
  std::vector<SFThemeConfig*> m_ThemeConfigs;
  std::map<WORD, int> m_FormatTable;
  CRuntimeClass* m_pDefaultTheme = nullptr;
  std::unordered_map<HWND, SFPresentationHook*> m_Hooks;
  bool m_bAutoCleanUp = true;
  GUID m_FactoryID{};
  int m_nMaking = 0;  // creation steps on the stack: no automatic clean-up meanwhile
};
