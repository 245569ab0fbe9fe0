// The module theme: the modules of the selected threads. Its general
// request gets the theme's data object under the "Creating database" meter
// and only then its kind (13 for a console-platform result, else 2); the
// processor request gets kind 11 first. Its parameters are the thread
// selection, with the selected-process count kept for the module grid.
#pragma once

#include "maltrove/themes/theme.h"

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

  DECLARE_MESSAGE_MAP()

 private:
  int m_nSelectedProcesses = 0;
  bool m_bDefaultModuleView = false;
};
