// A stand-in for the sampling viewer window, enough to run the theme windows
// as the viewer runs them: it creates the tool bar, the legend and the
// navigator, lays them out (tool bar on top, navigator at the left with the
// width it answers, the legend at the bottom with its height, the active
// presentation in the rest), re-lays them out on each navigator step and
// each legend re-layout request, forwards legend clicks to the active
// presentation and hands tool-bar commands back to the tool bar.
#pragma once

#include <functional>
#include <vector>

#include "classlib/wnd.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/presentations/sam_toolbar.h"

class TestViewer : public CWnd {
 public:
  static constexpr UINT kToolBarId = 59392;
  static constexpr UINT kNavigatorId = 1987;
  static constexpr UINT kLegendId = 59737;

  // A top-level frame with a caption; the navigator and the legend too
  // when asked.
  bool Make(const char* title, int width, int height, bool navigator = false, bool legend = false);
  void Layout();
  // The navigator's answer to the width question (0 without one).
  int AskNavigatorWidth();

  SamToolBar toolBar;
  SamNavgator* navigator = nullptr;
  PrViewLegend* legend = nullptr;  // owned; its window goes with the viewer's
  // Legend clicks as they arrive (before they go on to the presentation).
  std::function<void(const SAMNMHDR&)> onLegendClick;
  std::vector<NMHDR> relayoutHeaders;
  // The window the presentation area holds (none: left empty).
  HWND presentation = nullptr;
  // Every re-layout, with the navigator width it used.
  int layouts = 0;
  std::vector<int> navigatorWidths;
  std::vector<UINT> notifications;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnSize(UINT type, int cx, int cy);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()
};
