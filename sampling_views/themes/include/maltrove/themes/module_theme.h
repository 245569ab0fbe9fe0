// The module theme: the modules of the selected threads. Its general
// request gets the theme's data object under the "Creating database" meter
// and only then its kind (13 for a console-platform result, else 2); the
// processor request gets kind 11 first. Its parameters are the thread
// selection, with the selected-process count kept for the module grid.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "maltrove/data/descriptor.h"
#include "maltrove/themes/theme.h"

// Text keys in descending byte order, letter case kept.
struct stringCompare {
  bool operator()(const CString& a, const CString& b) const { return std::strcmp(a.GetString(), b.GetString()) > 0; }
};
using ProcessThreadMap = std::map<CString, int, stringCompare>;

inline constexpr UINT kStrRetrievingModules = 61476;
inline constexpr UINT kStrCreatingDatabase = 61497;

class PrSamModuleTheme : public PrSamTheme {
  DECLARE_DYNCREATE(PrSamModuleTheme)
 public:
  PrSamModuleTheme();

  bool OnInitalUpdate() override { return PrSamTheme::OnInitalUpdate() && QueryRowset(); }
  bool OnClose() override;
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override;
  bool DoRefresh() override;
  unsigned long GetRowIcon() override { return 1002; }
  bool GetCurrentViewType(tagNavigatorType* type) override;
  // The process and thread counts of the descriptor the theme would hand on
  // (every item counts); modules stay -1.
  bool GetNumOfSelectedItems(long* processes, long* threads, long* modules) override;
  bool IsDefaultModuleView() override { return m_bDefaultModuleView; }
  // Re-associates the selected modules with their binaries; no refresh.
  void OnEditModuleResolution() override { ReassociateSelectedModules(); }
  bool GetThemeF1HelpID(long* id) override;
  bool CanViewCPUInfo() override { return true; }
  CComPtr<IPrVelmoraRequest2> GetProcessorVelmoraRequest() override;
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override;
  void SetParams() override;
  int GetThemeMessage() override { return static_cast<int>(kStrRetrievingModules); }
  CString GetSubFocusColName() override { return "SectionName"; }
  // The selected processes of the last SetParams (duplicates counted, as
  // the thread level lists one process entry per selected thread).
  int GetNSelectedProcesses() const { return m_nSelectedProcesses; }

  // The drill-down selection, view states, the selection pane's sync, the
  // per-thread rebuild of the module level and the lists offered to outside
  // callers (selection.cpp).
  bool QueryViewState(tagNavigatorType type, CCmdUI* ui) override;
  // The module level of `info` from the selected (row, level) pairs, then
  // one (process, thread, module) triple per selected thread of each
  // module's process; row levels kept only for level-0 rows alone.
  bool PackSelectedItems(PrSamInfo* info) override;
  bool RebuildModuleInfoByThreadInfo(PrSamInfo* info) const;
  bool BuildProcAndThreadMap(const PrSamThreadObjects& threads, ProcessThreadMap& map,
                             std::vector<PrSamItemList>& groups) const;
  bool RebuildModuleInfo(PrSamModuleObjects& modules, const ProcessThreadMap& map,
                         const std::vector<PrSamItemList>& groups) const;
  void CreateNewModuleEntries(PrSamModuleObjects& out, const PrSamItemList& threads, const PrSamItem& process,
                              const PrSamItem& module) const;
  bool GetSystemModules(std::vector<CString>& modules);
  bool GetSystemModules(ProcessThreadMap& modules);
  // Appends the request's engine data sources; false without a collection.
  bool GetAllDataSources(std::vector<CComPtr<IPrDataSource1>>& out);
  void OnSyncSelection(NMHDR* header, LRESULT* result);
  // A drill-down opens the hotspots of the selection ("Reuse Window" says
  // where); the selection pane's path of this view is the theme's
  // descriptor down to its threads (to its processes when threads are
  // left out).
  bool OnDrillDown(UINT flags, CPoint point) override;
  void GetSelectedPath(PrSamInfo* info, int& level) override;
  // Commands 32777 and 32785: the hotspots of the selection, and this view
  // again, in a new window.
  void OnOpenAsNewWindow() { OpenFunctionView(false); }
  void OnNewWindow() { OpenModuleView(false); }

  DECLARE_MESSAGE_MAP()

 private:
  int m_nSelectedProcesses = 0;
  bool m_bDefaultModuleView = false;
};
