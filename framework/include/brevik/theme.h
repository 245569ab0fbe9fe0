// Themes and their configurations: SFRuntimeClass records that register a
// theme or presentation class with its display-name string id and type word,
// SFViewConfig and SFThemeConfig, the observer part SFObserver, and the
// theme base SFTheme with its presentation list, last active view and update
// lock.
//
// A theme belongs to its data source (which deletes it when its last
// presentation goes); presentations belong to their windows; the theme only
// lists them.
#pragma once

#include <vector>

#include "brevik/cmdtarget.h"
#include "host/interfaces.h"

class CWnd;
class CMenu;
class SFDataSource;

// Type bits of a registration record.
inline constexpr DWORD kSFMainView = 0x80000000u;
inline constexpr DWORD kSFAuxiliaryView = 0x40000000u;
inline constexpr DWORD kSFSamplingTheme = 0x20000000u;

struct SFRuntimeClass {
  CRuntimeClass* m_pClass;
  DWORD m_nResourceID;  // string id of the display name
  DWORD m_dwType;       // kSF* bits
};

class SFViewConfig {
 public:
  SFViewConfig() = default;
  explicit SFViewConfig(const SFRuntimeClass* record)
      : m_pClass(record->m_pClass), m_nResourceID(record->m_nResourceID), m_dwType(record->m_dwType) {}
  CRuntimeClass* GetRuntimeClass() const { return m_pClass; }
  DWORD GetResourceID() const { return m_nResourceID; }
  DWORD GetType() const { return m_dwType; }

  CRuntimeClass* m_pClass = nullptr;
  DWORD m_nResourceID = 0;
  DWORD m_dwType = 0;
};

class SFThemeConfig {
 public:
  // The first view configuration of that class, copied to out.
  bool GetViewConfigByCRuntimeClass(CRuntimeClass* cls, SFViewConfig& out) const;

  CRuntimeClass* m_pThemeClass = nullptr;
  DWORD m_nThemeResourceID = 0;
  CRuntimeClass* m_pDefaultPresentation = nullptr;
  std::vector<SFViewConfig> m_ViewConfigs;  // position = presentation index
};

template <class Subject>
class SFObserver {
 public:
  virtual ~SFObserver() = default;
  virtual bool OnAttach(Subject*) { return true; }
  virtual void OnUpdate(IPrDataObject*, LONG, CObject*) {}
  virtual bool DoUpdate(IPrDataObject*, LONG, CObject*) { return true; }
  virtual void OnDetach(Subject*) {}
  virtual int GetObjectType() = 0;
};

class SFTheme : public SFCmdTarget, public SFObserver<SFDataSource> {
  DECLARE_DYNAMIC(SFTheme)
 public:
  SFTheme() = default;
  ~SFTheme() override = default;

  static const UINT m_nPrViewInitNotify;  // 0xDFFE: a new presentation gets its theme
  static const UINT m_nPrViewSwapNotify;  // 0xDFFD: asks the viewer to show another presentation

  virtual void UpdateAllViews(CWnd* sender, LONG hint, CObject* object);
  // Called while a presentation window is being destroyed.
  virtual void RemoveView(CWnd* view);
  virtual CWnd** Find(CWnd** first, CWnd** last, int presentationIndex);
  virtual bool Create(IPrDataObject* dataObject) = 0;
  virtual bool OnInitalUpdate() = 0;
  virtual bool OnClose() { return true; }
  virtual void OnDestroy() {}
  virtual void Detach(CWnd* view);

  int GetObjectType() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  void Attach(CWnd* view) { m_Presentations.push_back(view); }
  void AutomaticCleanUp();
  void BeginUpdateLock() { m_bUpdateLock = true; }
  void EndUpdateLock(bool update, CWnd* sender, LONG hint, CObject* object);
  int FindPresentationID(CRuntimeClass* cls) const;
  CWnd* GetLastActiveView() const { return m_pLastActiveView; }
  void SetLastActiveView(CWnd* view);
  SFDataSource* GetSFDataSource() const { return m_pDataSource; }
  SFThemeConfig* GetSFThemeConfig() const { return m_pThemeConfig; }
  void InsertViewItems(CMenu*) {}
  bool RemovePresentation(CWnd* view);
  CWnd* SearchLivedPresentation(int presentationIndex);
  const std::vector<CWnd*>& GetPresentations() const { return m_Presentations; }

  DECLARE_MESSAGE_MAP()

 protected:
  friend class SFDataSource;
  CWnd* m_pLastActiveView = nullptr;
  SFDataSource* m_pDataSource = nullptr;
  SFThemeConfig* m_pThemeConfig = nullptr;
  std::vector<CWnd*> m_Presentations;
  bool m_bUpdateLock = false;
};
