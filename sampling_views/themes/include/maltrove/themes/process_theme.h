// The process theme: the first level of the drill-down. Its requests cover
// every process of the results (no named parameter): kind 0, and kind 9
// with per-processor columns. Each request is made once, on first use, and
// kept in the base's member before anything else asks for it, so the
// progress meter of the processor request's hand-over reaches that request
// and never recurses into the getter.
#pragma once

#include "maltrove/themes/theme.h"

inline constexpr UINT kStrRetrievingProcesses = 61474;

class PrSamProcessTheme : public PrSamTheme {
  DECLARE_DYNCREATE(PrSamProcessTheme)
 public:
  PrSamProcessTheme();

  // The first pass when the framework shows the theme; its requests and
  // rowsets go when it closes.
  bool OnInitalUpdate() override { return PrSamTheme::OnInitalUpdate() && QueryRowset(); }
  bool OnClose() override;
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override;
  bool DoRefresh() override;
  unsigned long GetRowIcon() override { return 1000; }
  bool GetCurrentViewType(tagNavigatorType* type) override;
  bool GetThemeF1HelpID(long* id) override;
  bool UpdateDataFormats() override;
  bool CanViewCPUInfo() override { return true; }
  CComPtr<IPrVelmoraRequest2> GetProcessorVelmoraRequest() override;
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override;
  int GetThemeMessage() override { return static_cast<int>(kStrRetrievingProcesses); }

  // The drill-down selection and view states (selection.cpp).
  bool QueryViewState(tagNavigatorType type, CCmdUI* ui) override;
  // The process level of `info`: the selected rows' processes; left as it
  // was (every process) when every displayed process is selected and no
  // filter hides any.
  bool PackSelectedItems(PrSamInfo* info) override;
  // The number of items the active presentation shows, or -1 without one.
  int GetNumOfDisplayItems();
  // A drill-down opens the threads of the selection ("Reuse Window" says
  // where); the selection pane's path of this view is every process.
  bool OnDrillDown(UINT flags, CPoint point) override;
  void GetSelectedPath(PrSamInfo* info, int& level) override;
  // Commands 32777 and 32785: the threads of the selection, and this view
  // again, in a new window.
  void OnOpenAsNewWindow() { OpenThreadView(false, false); }
  void OnNewWindow() { OpenProcessView(false); }

  DECLARE_MESSAGE_MAP()
};
