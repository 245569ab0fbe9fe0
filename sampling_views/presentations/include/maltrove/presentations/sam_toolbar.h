// The sampling viewer's tool bar: fifteen buttons (open, drill down, CPU
// info, zoom, restore, summary, legend, Excel, help and the five level
// buttons with their texts). It knows nothing of the commands: the active
// presentation's ISAMHeaderSubject enables and presses the buttons in the
// command-update pass, and a pressed button's command goes to the owner (the
// viewer), which hands it back to OnToolBarCommand.
#pragma once

#include <array>

#include "classlib_gdi/afxcmn.h"
#include "com/ptr.h"
#include "maltrove/presentations/subjects.h"

class SamToolBar : public CToolBar {
  DECLARE_DYNCREATE(SamToolBar)
 public:
  static constexpr int kButtonCount = 15;
  static constexpr UINT kFirstCommand = 32835;
  static constexpr UINT kLastCommand = 32849;
  static constexpr UINT kFirstLevelCommand = 32845;
  static constexpr UINT kToolTipOffset = 28614;
  static constexpr UINT kBitmap = 138;
  static constexpr int kFixedHeight = 30;
  static constexpr int kDynamicHeight = 20;
  // Window style of the toolbar control: child, visible, border, tool tips,
  // flat, list.
  static constexpr DWORD kWindowStyle = 0x50801900;

  SamToolBar() = default;
  ~SamToolBar() override;

  bool Create(CWnd* parent, UINT id);
  void SetupToolBarContent(CWnd* owner);
  void SetSubject(ISAMHeaderSubject* subject);
  ISAMHeaderSubject* GetSubject() const { return subject_; }
  void RefreshContent();
  void OnToolBarCommand(UINT id);
  // 0 without a live window, else the client height.
  int GetHeight() const;
  void SetNotifyTarget(HWND target) { notifyTarget_ = target; }
  HWND GetNotifyTarget() const { return notifyTarget_; }

  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  // The descriptions handed to the control (separators not included).
  const std::array<TBBUTTON, kButtonCount>& Buttons() const { return buttons_; }
  // The tooltip text of a command: its string, cut to 79 characters.
  static CString ToolTipText(UINT id);

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnUpdateToolBar(CCmdUI* ui);
  BOOL OnNeedTextA(UINT id, NMHDR* hdr, LRESULT* result);
  BOOL OnNeedTextW(UINT id, NMHDR* hdr, LRESULT* result);
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetButtonSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetBitmapSize(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  LRESULT PassSizeRequest(UINT message, LPARAM lParam, CSize* stored);

  int buttonCount_ = 0;
  std::array<TBBUTTON, kButtonCount> buttons_{};
  CComPtr<ISAMHeaderSubject> subject_;
  HWND notifyTarget_ = nullptr;
  CSize buttonSize_{0, 0};
  CSize imageSize_{0, 0};
};
