// The hotspot theme: the code locations of the selected modules that
// collected samples, grouped by function (the first grouping), relative
// virtual address, class or source file. The grouping is the request kind.
// One engine rowset is kept per grouping, so switching back to a class or
// source-file grouping asks nothing again (the function grouping always
// asks again); each grouping has its own computed columns.
//
// Zoom in narrows the finer grouping to the selected functions, classes or
// files (named request parameters of the newest step only); zoom out steps
// back. Compared results are kept and handed to every request made later.
// A grouping the engine has nothing for falls back to the RVA grouping and
// clears the matching symbol flag, so the presentations stop offering it.
//
// Behaviour chosen here: every pass that releases everything (a refresh, a
// sync, the processor toggle) also empties the zoom stack, so it starts
// unzoomed at the function grouping; a refresh keeps the compare-mode flag
// while compared results are kept. A zoom in sets the new mode before it
// changes the grouping; choosing the RVA grouping asks for the RVA rows at
// most once and shows at most one box; a failed compare takes its result
// back out of the request; the two integers of a packed hotspot start at -1
// on every row.
#pragma once

#include <array>
#include <vector>

#include "maltrove/data/descriptor.h"
#include "maltrove/themes/theme.h"

// The engine's groupings (request kinds).
enum GroupByMode : int {
  kGroupByRVA = 3,
  kGroupByFunction = 4,
  kGroupByClass = 5,
  kGroupBySourceFile = 6,
  kGroupByLocation = 7,  // RVA with symbol information, kept as the RVA grouping
};

inline constexpr UINT kStrRetrievingHotspots = 61477;
inline constexpr UINT kStrMultipleSourceItems = 61488;
inline constexpr UINT kCmdZoomIn = 32838;
inline constexpr UINT kCmdZoomOut = 32839;

// One zoom-in step: the names zoomed into (only the list of the grouping
// zoomed from is filled) and the grouping before the step.
struct ZoomEntry {
  PrSamItemList m_Classes;
  PrSamItemList m_Functions;
  PrSamItemList m_SourceFiles;
  int m_nMode = kGroupByFunction;
};

class PrSamFunctionTheme : public PrSamTheme {
  DECLARE_DYNCREATE(PrSamFunctionTheme)
 public:
  PrSamFunctionTheme();

  bool OnInitalUpdate() override;
  bool OnClose() override;
  void OnDestroy() override;
  bool DoRefresh() override;
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override;
  bool QueryRowset() override;
  void RemoveAll() override;
  CComPtr<IRowset> GetThemeRowset() override;
  Rowset* GetThemeVRS() override;
  CString GetFocusColName() override;
  bool CanZoomIn() override;
  bool CanZoomOut() override { return !m_ZoomStack.empty(); }
  bool CanOpenItemAsNewWindow() override { return false; }
  bool OnCompareActivityResult(IUnknown* other) override;
  bool UpdateDataFormats() override;
  bool CanViewCPUInfo() override { return true; }
  void SetParams() override;
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override;
  CComPtr<IPrVelmoraRequest2> GetProcessorVelmoraRequest() override;
  // The fourth level of `info`: each selected hotspot crossed with every
  // (process, module) entry of the module level.
  bool PackSelectedItems(PrSamInfo* info) override;
  unsigned long GetRowIcon() override { return 1004; }
  bool GetThemeF1HelpID(long* id) override;
  bool GetCurrentViewType(tagNavigatorType* type) override;
  bool QueryViewState(tagNavigatorType type, CCmdUI* ui) override;
  int GetThemeMessage() override { return static_cast<int>(kStrRetrievingHotspots); }
  // The source view of the one selected hotspot (a box for several).
  bool OnDrillDown(UINT flags, CPoint point) override;
  // Re-associates the selected modules and, when that succeeds, asks again.
  void OnEditModuleResolution() override;
  // "Open in New Window" is greyed: a hotspot opens no next theme.
  bool OnUpdateContextMenuState(CMenu* menu) override;
  // Module, thread and process counts of the descriptor handed on.
  bool GetNumOfSelectedItems(long* processes, long* threads, long* modules) override;
  void GetSelectedPath(PrSamInfo* info, int& level) override;

  GroupByMode GetGroupByMode() const { return m_nMode; }
  CString GetGroupByTitle();
  bool IsSymbolAvailable() const { return m_bFunctionSymbols; }
  bool IsSourceSymbolAvailable() const { return m_bSourceSymbols; }
  bool IsClassSymbolAvailable() const { return m_bClassSymbols; }
  void ChangeGroupBy(GroupByMode mode, LRESULT* result);
  void OpenFunctionRowset(bool reset);
  void OpenLocationRowset(bool reset);
  void OpenClassRowset(bool reset);
  void OpenSourceFileRowset(bool reset);
  // Forgets every cached grouping when `reset`; keeps the rowset as the
  // current grouping's; then the base's.
  bool SetThemeRowset(IRowset* rowset, bool reset);
  using PrSamTheme::SetThemeRowset;
  bool UpdateSymbolIDs(IPrDataSource1* source, PrSamInfo* info);
  bool UpdateSymbolID4AllDataSrc(PrSamInfo* info);

  // Commands and notifications (public for the message map's callers).
  void OnNewWindow() { OpenFunctionView(false); }
  void OpenDefaultRowset();
  HRESULT QueryRowset(GroupByMode mode, bool reset);
  bool AddNavigationObject(IPrVelmoraRequest2* request, IUnknown* dataObject);
  void SetZoomInParams2Velmora();
  void OnZoomIn();
  void OnZoomOut();
  void OnGroupByChanged(NMHDR* header, LRESULT* result);
  void OnSyncSelection(NMHDR* header, LRESULT* result);
  bool CheckIfColumnNotEmpty(int key);

  const std::vector<ZoomEntry>& GetZoomStack() const { return m_ZoomStack; }
  std::size_t GetComparedCount() const { return m_Compared.size(); }

  DECLARE_MESSAGE_MAP()

 private:
  // The cached rowset and computed columns of a grouping (3 to 6), or null.
  CComPtr<IRowset>* Slot(int mode);
  Rowset* VirtualRowset(int mode);
  void ReleaseCachedRowsets();
  // A grouping other than function: the cached rowset, or a query kept in
  // its slot on S_OK.
  void OpenCachedRowset(int mode, bool reset);
  CComPtr<IPrVelmoraRequest2> NewRequest(CComPtr<IPrVelmoraRequest2>& slot);
  // The rowset the base currently shows.
  CComPtr<IRowset> BaseRowset() { return PrSamTheme::GetThemeRowset(); }

  GroupByMode m_nMode = kGroupByFunction;
  std::array<CComPtr<IRowset>, 4> m_Cached;  // RVA (location), function, class, source file
  std::array<Rowset, 4> m_VRS;
  std::vector<CComPtr<IUnknown>> m_Compared;
  bool m_bFunctionSymbols = true;
  bool m_bSourceSymbols = true;
  bool m_bClassSymbols = true;
  std::vector<ZoomEntry> m_ZoomStack;
  // Set while the RVA grouping is being chosen: the fallback of a failed
  // location query already asked for the RVA rows, or a box was shown.
  bool m_bFallbackRan = false;
  bool m_bBoxShown = false;
};
