// A stand-in for the sampling viewer window, enough to run the theme windows
// as the viewer runs them: it creates the tool bar, the legend and the
// navigator, lays them out (tool bar on top, navigator at the left with the
// width it answers, the active presentation in the rest, and while the
// legend shows, the presentation above the legend in a two-row splitter: the
// presentation the area's height less the legend's, the legend the rest),
// re-lays them out on each navigator step and each legend re-layout request,
// forwards legend clicks to the active presentation, refreshes a legend
// column or scrolls to a legend row when a theme asks, answers whether the
// legend shows, and hands tool-bar commands back to the tool bar. Without a
// presentation an empty window stands in the presentation's place.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "classlib/wnd.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/presentations/sam_toolbar.h"
#include "maltrove/presentations/splitter.h"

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

  // The splitter over the presentation and the legend while the legend
  // shows (none otherwise).
  PrSplitterWnd* LegendSplitter() const { return legendSplit_.get(); }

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
  void OnDestroy();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  HWND PresentationArea() const;
  void PlaceLegend(const CRect& area);
  void RemoveLegendSplitter();

  CWnd blank_;  // the presentation's place when there is none
  std::unique_ptr<PrSplitterWnd> legendSplit_;
  HWND splitUpper_ = nullptr;  // the window above the legend, and its own id
  int splitUpperId_ = 0;
};
