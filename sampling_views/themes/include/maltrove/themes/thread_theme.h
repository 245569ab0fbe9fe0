// The thread theme: the threads of the selected processes. Its requests
// (kind 1, and 10 with per-processor columns) are made once without a
// progress meter and get the descriptor's process selection as parameters.
#pragma once

#include "maltrove/themes/theme.h"
#include "oledb/reader.h"

inline constexpr UINT kStrRetrievingThreads = 61475;

class PrSamThreadTheme : public PrSamTheme {
  DECLARE_DYNCREATE(PrSamThreadTheme)
 public:
  PrSamThreadTheme();

  bool OnInitalUpdate() override { return PrSamTheme::OnInitalUpdate() && QueryRowset(); }
  bool OnClose() override;
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override;
  bool DoRefresh() override;
  unsigned long GetRowIcon() override { return 1003; }
  bool GetCurrentViewType(tagNavigatorType* type) override;
  // The process count of the descriptor the theme would hand on (every item
  // counts); threads and modules stay -1.
  bool GetNumOfSelectedItems(long* processes, long* threads, long* modules) override;
  bool GetThemeF1HelpID(long* id) override;
  bool UpdateDataFormats() override;
  bool CanViewCPUInfo() override { return true; }
  CComPtr<IPrVelmoraRequest2> GetProcessorVelmoraRequest() override;
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override;
  void SetParams() override;
  int GetThemeMessage() override { return static_cast<int>(kStrRetrievingThreads); }

  // The drill-down selection, view states and the selection pane's sync
  // (selection.cpp).
  bool QueryViewState(tagNavigatorType type, CCmdUI* ui) override;
  // The thread level of `info`: per selected row its process, its thread and
  // the name of the data source it counts from, the three lists emptied
  // first and kept parallel.
  bool PackSelectedItems(PrSamInfo* info) override;
  // The name of the data source of the first event column with samples in
  // the reader's row (empty and false for none).
  bool GetDataSourceForSelectedThread(const pelorin::oledb::RowsetReader& reader, CString& name);
  void OnSyncSelection(NMHDR* header, LRESULT* result);
  // A drill-down opens the modules of the selection ("Reuse Window" says
  // where); the selection pane's path of this view is the theme's
  // descriptor down to its processes.
  bool OnDrillDown(UINT flags, CPoint point) override;
  void GetSelectedPath(PrSamInfo* info, int& level) override;
  // Commands 32777 and 32785: the modules of the selection, and this view
  // again, in a new window.
  void OnOpenAsNewWindow() { OpenModuleView(false); }
  void OnNewWindow() { OpenThreadView(false, false); }

  DECLARE_MESSAGE_MAP()
};
