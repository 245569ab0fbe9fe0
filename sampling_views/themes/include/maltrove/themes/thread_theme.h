// The thread theme: the threads of the selected processes. Its requests
// (kind 1, and 10 with per-processor columns) are made once without a
// progress meter and get the descriptor's process selection as parameters.
#pragma once

#include "maltrove/themes/theme.h"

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

  DECLARE_MESSAGE_MAP()
};
