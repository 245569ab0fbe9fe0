// The caption strip and the transparent-bitmap drawing.
#include "maltrove/presentations/caption_bar.h"

#include "classlib/module.h"
#include "maltrove/module.h"

namespace {

// Draws a caption strip whose colours show whether the keyboard focus is inside a client window,
// and passes activation and help on to that client. SetClient chooses the window; SetActive and
// UpdateActiveState store the state, redraw at once and move the focus, while OnPaint works the
// state out again from the current focus. The strips share one picture list, filled when a strip
// is created. A separate function draws a bitmap with one colour replaced by the target's
// background colour.
inline constexpr UINT kHelpCommand = 57670;
// Pixels of this colour in the picture bitmap become transparent in the image list.
inline constexpr COLORREF kPictureMask = RGB(0, 128, 128);

// Shared by every strip of the process; made with the first strip.
CImageList& Pictures() {
  static CImageList list;
  return list;
}

void RegisterStripClass() {
  WNDCLASSA existing;
  // Registering the same class name again would fail, so an existing class is kept.
  if (GetClassInfoA(nullptr, kSamCaptionBarClass, &existing)) return;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kSamCaptionBarClass;
  RegisterClassA(&wc);
}

}  // namespace

BEGIN_MESSAGE_MAP(SamCaptionBar, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChangeMessage)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_COMMAND(kHelpCommand, OnHelp)
END_MESSAGE_MAP()

BOOL SamCaptionBar::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  RegisterStripClass();
  // The border style is removed because DrawCaption draws its own frame.
  return CWnd::Create(className ? className : kSamCaptionBarClass, windowName, style & ~WS_BORDER, rect, parent, id,
                      context);
}

int SamCaptionBar::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // Makes this module's state current, so that the bitmap resource is looked up there.
  AFX_MANAGE_STATE(maltrove::ModuleState());
  if (!Pictures().GetSafeHandle()) {
    Pictures().Create(kCaptionPicturesBitmap, 16, 1, kPictureMask);
    if (Pictures().GetSafeHandle()) Pictures().SetBkColor(CLR_NONE);
  }
  // The face is a raster face whose smallest cell is 13 pixels high: a
  // request for 7 is given that size. The drawing layer scales every face,
  // so the strip asks for the size the face gives.
  font_.CreateFont(kSamBarFontHeight, 0, 0, 0, 400, 0, 0, 0, 0, 4, 0, 2, 0, "MS Sans Serif");
  return 0;
}

void SamCaptionBar::SetClient(CWnd* client, bool repaint) {
  if (client_ && client == client_) return;
  const bool both = client_ && client;
  // Starting from inactive lets UpdateActiveState see a change if the focus is already in the new
  // client. That check runs only when one client replaces another.
  active_ = false;
  client_ = client;
  if (both && repaint) UpdateActiveState();
}

// True for the client itself and for its child windows at any depth. With focus tracking off the
// strip counts as inactive.
bool SamCaptionBar::FocusInClient() const {
  if (!client_ || !m_bTrackFocus) return false;
  HWND focus = ::GetFocus();
  return focus && (focus == client_->m_hWnd || ::IsChild(client_->m_hWnd, focus));
}

// Sets the state without asking where the focus is, and repaints even if nothing changed.
void SamCaptionBar::SetActive(bool active) {
  if (!client_) return;
  active_ = active;
  RepaintNow(active);
  if (active) client_->SetFocus();
}

void SamCaptionBar::UpdateActiveState() {
  if (!client_) return;
  const bool active = FocusInClient();
  // An unchanged state ends here, so repeated calls neither redraw nor move the focus again.
  if (active == active_) return;
  active_ = active;
  RepaintNow(active);
  if (active) client_->SetFocus();
}

// Draws straight to the window through a client DC, without waiting for a paint message.
void SamCaptionBar::RepaintNow(bool active) {
  if (!m_hWnd) return;
  CClientDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  DrawCaption(&dc, caption_, client, active);
}

void SamCaptionBar::DrawCaption(CDC* dc, const CString& text, CRect rect, bool active) {
  CBrush border(GetSysColor(COLOR_ACTIVEBORDER));
  dc->FrameRect(&rect, &border);
  rect.DeflateRect(1, 1);
  dc->FillSolidRect(&rect, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  // Without text the picture is left out as well.
  if (text.IsEmpty()) return;
  CFont* oldFont = dc->SelectObject(&font_);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->SetTextColor(GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  // The picture covers x from 2 to 17. After the deflate rect.left is 1 in a client rectangle, so
  // the text starts at 22, clear of it.
  dc->TextOut(rect.left + 21, rect.top + 2, text);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
  // The old font goes back because font_ must not stay selected in a DC that outlives this call.
  dc->SelectObject(oldFont);
  if (Pictures().GetSafeHandle()) Pictures().Draw(dc, image_, CPoint(2, 2), ILD_TRANSPARENT);
}

void SamCaptionBar::OnPaint() {
  CRect update;
  if (!GetUpdateRect(m_hWnd, &update, FALSE)) return;
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (!client_) {
    dc.FillSolidRect(&client, GetSysColor(COLOR_APPWORKSPACE));
    return;
  }
  const bool active = FocusInClient();
  DrawCaption(&dc, caption_, client, active);
  if (active) client_->SetFocus();
}

void SamCaptionBar::OnSetFocus(CWnd*) { PostMessage(WM_PAINT); }
void SamCaptionBar::OnKillFocus(CWnd*) { PostMessage(WM_PAINT); }

void SamCaptionBar::OnLButtonUp(UINT flags, CPoint point) {
  CWnd::OnLButtonUp(flags, point);
  if (client_) client_->SetActiveWindow();
}

void SamCaptionBar::OnLButtonDblClk(UINT, CPoint) {}
LRESULT SamCaptionBar::OnSysColorChangeMessage(WPARAM, LPARAM) { return 0; }

LRESULT SamCaptionBar::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  CPoint cursor;
  ::GetCursorPos(&cursor);
  CRect window;
  GetWindowRect(&window);
  // Sets the arrow during idle updates while the pointer is over the strip.
  if (window.PtInRect(cursor)) ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return 0;
}

void SamCaptionBar::OnHelp() {
  if (client_) client_->PostMessage(WM_COMMAND, kHelpCommand, 0);
}

// The bitmap must not be selected into another DC during the call. A null argument or an
// unreadable bitmap draws nothing.
void DrawTransparentBitmap(CDC* dc, int x, int y, CBitmap* bitmap, COLORREF transparent) {
  BITMAP info{};
  if (!dc || !bitmap || !bitmap->GetBitmap(&info)) return;
  const int w = info.bmWidth, h = info.bmHeight;
  CDC source, maskDc, work;
  source.CreateCompatibleDC(dc);
  maskDc.CreateCompatibleDC(dc);
  work.CreateCompatibleDC(dc);
  CBitmap mask, workBitmap;
  mask.CreateBitmap(w, h, 1, 1, nullptr);
  workBitmap.CreateCompatibleBitmap(dc, w, h);
  CBitmap* oldSource = source.SelectObject(bitmap);
  CBitmap* oldMask = maskDc.SelectObject(&mask);
  CBitmap* oldWork = work.SelectObject(&workBitmap);
  // The mask: white where the bitmap has the transparent colour.
  source.SetBkColor(transparent);
  maskDc.BitBlt(0, 0, w, h, &source, 0, 0, SRCCOPY);
  work.BitBlt(0, 0, w, h, &source, 0, 0, SRCCOPY);
  // Masked pixels take the brush (the destination's background colour).
  CBrush brush(dc->GetBkColor());
  CBrush* oldBrush = work.SelectObject(&brush);
  // A one-bit source is drawn with 0 as the text colour and 1 as the background colour. Black and
  // white therefore turn the mask into all-zero and all-one pixels for the raster operation.
  work.SetTextColor(RGB(0, 0, 0));
  work.SetBkColor(RGB(255, 255, 255));
  work.BitBlt(0, 0, w, h, &maskDc, 0, 0, 0xE20746);
  dc->BitBlt(x, y, w, h, &work, 0, 0, SRCCOPY);
  // Everything is deselected before the local bitmaps and DCs are destroyed, which also releases
  // the caller's bitmap.
  work.SelectObject(oldBrush);
  work.SelectObject(oldWork);
  maskDc.SelectObject(oldMask);
  source.SelectObject(oldSource);
}
