// The caption strip of the host's windows.
#include "host/caption.h"

#include "gdi/wingdi.h"

namespace host {

// Fills the top strip with the active-caption colour and draws the title over it, inset by 6 on
// each side; the DC gets its old font back afterwards.
void PaintCaptionStrip(HDC dc, int width, const char* title) {
  RECT strip{0, 0, width, kCaptionHeight};
  FillRect(dc, &strip, GetSysColorBrush(COLOR_ACTIVECAPTION));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT text{6, 0, width - 6, kCaptionHeight};
  DrawTextA(dc, title, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

}  // namespace host
