// The caption strip above a pane (the legend, the selection summary): an
// 18-pixel strip with a small picture and a title in the system caption
// colours. It can follow the keyboard focus of the window below it (its
// client): while that window or one of its children has the focus the strip
// shows the active colours. The owner creates, places and fills it; the
// strip never places itself or its client.
//
// Also here: DrawTransparentBitmap, which draws a bitmap with one colour
// showing the destination's background colour.
#pragma once

#include "classlib/cstring.h"
#include "classlib/wnd.h"
#include "classlib_gdi/afxgdi.h"

// The strip's window class, registered with the first strip.
inline constexpr const char* kSamCaptionBarClass = "MaltroveCaptionBar";
// Bitmap of this library holding the strips' pictures, 16 pixels each:
// the selection summary (0) and the legend (1), teal transparent.
inline constexpr UINT kCaptionPicturesBitmap = 1051;
inline constexpr int kSummaryPicture = 0;
inline constexpr int kLegendPicture = 1;
inline constexpr int kCaptionBarHeight = 18;
// The strips' and bars' small "MS Sans Serif" font: its height in pixels.
inline constexpr int kSamBarFontHeight = 13;

class SamCaptionBar : public CWnd {
 public:
  SamCaptionBar() = default;
  // As the base window's creation, under the strip's own class and without
  // the border style.
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return Create(kSamCaptionBarClass, "", style, rect, parent, id);
  }

  void SetClient(CWnd* client, bool repaint);
  CWnd* GetClient() const { return client_; }
  void SetCaption(const CString& text) { caption_ = text; }
  void SetImage(int index) { image_ = index; }
  // Focus tracking; on at first (the legend switches it off).
  bool m_bTrackFocus = true;
  void SetActive(bool active);
  void UpdateActiveState();
  bool IsActive() const { return active_; }

  // Frames the rectangle, fills it with the caption colour of the state and
  // writes the caption and its picture.
  void DrawCaption(CDC* dc, const CString& text, CRect rect, bool active);

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnPaint();
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  LRESULT OnSysColorChangeMessage(WPARAM, LPARAM);
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  void OnHelp();
  DECLARE_MESSAGE_MAP()

 private:
  bool FocusInClient() const;
  void RepaintNow(bool active);

  CFont font_;
  CWnd* client_ = nullptr;
  bool active_ = false;
  CString caption_;
  int image_ = 0;
};

// Draws `bitmap` at (x, y); its pixels of `transparent` show the device
// context's current background colour.
void DrawTransparentBitmap(CDC* dc, int x, int y, CBitmap* bitmap, COLORREF transparent);
