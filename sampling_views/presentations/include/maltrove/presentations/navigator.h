// The navigator side bar of the sampling viewer: a 20-pixel strip of
// sideways tabs, one per navigator service, and a panel area beside it in
// which the current service shows its panel. A click on a tab opens the bar
// to 240 pixels in four steps and shows the panel; another click, or the
// panel's Cancel (command 57258), closes it again.
//
// The bar never places itself: it keeps its wanted width, answers the
// viewer's width question and asks the viewer to re-lay out at each step.
// Each expand or shrink runs in a short-lived worker thread that drives the
// user-interface thread by synchronous notifications, sleeping 38 ms between
// steps on the window system's clock.
//
// The animation block is shared by the bar and its workers (each holds a
// counted reference), so a worker still running when the bar's window goes
// finds the block valid: destruction sets its cancelled flag and the worker
// checks the flag and the bar's handle before each send and stops. The
// ready, expanded and cancelled flags are one atomic word; a worker claims
// the block with one compare-exchange.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "brevik/presentation.h"
#include "classlib/thread.h"
#include "classlib/view.h"
#include "classlib_gdi/afxgdi.h"

class SamNavgator;
class SamSelection;

// The selection pane's Cancel: the command that makes the bar shrink.
inline constexpr UINT kNavigatorCancel = 57258;

// A navigator service: a tab in the strip and a panel.
class SamNavService {
 public:
  virtual ~SamNavService() = default;
  virtual bool RefreshContent() = 0;
  virtual bool RemoveAll() = 0;
  // Draws the tab from the top of `area` and moves the area's top below it.
  virtual bool DoPaint(SamNavgator* bar, CDC* dc, CRect& area, bool hot) = 0;
  virtual bool GetToolTip(CString& text) = 0;
  virtual bool HitTest(CPoint point) const = 0;
  virtual CWnd* GetPanel(HWND subject) = 0;
  virtual CRect GetRect() const = 0;
  virtual void SetRect(const CRect& rect) = 0;
  virtual bool IsEnabled() const = 0;
};

// "Selected Items": the selection pane of the active presentation.
class SamCurrentSelection : public SamNavService {
 public:
  static constexpr UINT kPanelId = 1989;
  static constexpr DWORD kPanelStyle = 0x52000000;  // child, visible, clip children

  SamCurrentSelection();
  SamCurrentSelection(const SamCurrentSelection&) = default;
  SamCurrentSelection& operator=(const SamCurrentSelection&) = default;
  bool RefreshContent() override;
  bool RemoveAll() override;
  bool DoPaint(SamNavgator* bar, CDC* dc, CRect& area, bool hot) override;
  bool GetToolTip(CString&) override { return true; }
  bool HitTest(CPoint point) const override { return rect_.PtInRect(point) != FALSE; }
  CWnd* GetPanel(HWND subject) override;
  CRect GetRect() const override { return rect_; }
  void SetRect(const CRect& rect) override { rect_ = rect; }
  bool IsEnabled() const override { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  SamSelection* GetSelectionPane() const { return panel_; }

 private:
  CString title_;
  SamSelection* panel_ = nullptr;  // a child window of the bar once shown
  CRect rect_;
  bool enabled_ = true;
};

class SamNavgator : public CView {
  DECLARE_DYNCREATE(SamNavgator)
 public:
  static constexpr int kStripWidth = 20;
  static constexpr int kExpandedWidth = 240;
  static constexpr int kStep = 60;
  static constexpr DWORD kStepSleepMs = 38;

  // The state word of the animation block.
  static constexpr unsigned kReady = 1;
  static constexpr unsigned kExpanded = 2;
  static constexpr unsigned kCancelled = 4;
  struct Animation {
    std::atomic<HWND> bar{nullptr};
    std::atomic<HWND> parent{nullptr};
    std::atomic<unsigned> state{kReady};
  };

  SamNavgator();
  ~SamNavgator() override;

  void SetSubject(ISAMPresentation* presentation);
  void RefreshContent();
  // Measures (when `width` is given: the text's extent along the strip into
  // *width, its height into *height) or draws a tab text turned to read
  // bottom to top; mode 0 disabled, 1 hot, 2 plain.
  void DrawSidewayText(CDC* dc, const CRect& rect, const CString& text, int mode, int* width, int* height);
  void ChangeDisplayPanel(int index);
  void Expand();
  void Shrink();

  int GetWidth() const { return width_; }
  int GetHotTab() const { return hot_; }
  int GetCurrentService() const { return current_; }
  CWnd* GetPanel() const { return panel_; }
  HWND GetSubjectWindow() const { return subject_; }
  const std::vector<std::unique_ptr<SamNavService>>& Services() const { return services_; }
  unsigned AnimationState() const { return animation_->state.load(); }
  std::shared_ptr<Animation> AnimationBlock() const { return animation_; }

  // The notifications from the viewer and from the workers (completed in
  // the message map when the library loads).
  void OnGetWidth(NMHDR* hdr, LRESULT* result);
  void OnExpand(NMHDR* hdr, LRESULT* result);
  void OnShrink(NMHDR* hdr, LRESULT* result);

  // The worker procedures (the argument: a new counted reference to the
  // block, which the procedure releases).
  static UINT ExpandProc(LPVOID block);
  static UINT ShrinkProc(LPVOID block);

 protected:
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  LRESULT OnMouseLeave(WPARAM, LPARAM);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  int TabAt(CPoint point) const;
  void DoToggleTab();
  void StartWorker(AFX_THREADPROC proc);
  void InvalidateTab(int index);

  int width_ = kStripWidth;
  std::shared_ptr<Animation> animation_;
  int hot_ = -1;
  CFont font_;
  std::vector<std::unique_ptr<SamNavService>> services_;
  int current_ = -1;
  CWnd* panel_ = nullptr;
  HWND subject_ = nullptr;
};
