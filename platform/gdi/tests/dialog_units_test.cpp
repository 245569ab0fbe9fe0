// Dialog base units measured from the template's font by this layer, and a
// dialog whose longest label is drawn whole: the label's text, measured in
// the font it is drawn with, fits the control the template gives it, and the
// picture shows clear background at the control's right edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi/render.h"
#include "gdi/wingdi.h"
#include "window/resources.h"
#include "window/system.h"

namespace {

// A label as the built-in static draws one: its text in the default GUI font
// at the left of its client area, clipped to it, on the window colour.
LRESULT LabelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    char text[128] = {};
    GetWindowTextA(h, text, sizeof text);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextA(dc, text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

const char* LabelClass() {
  static bool once = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = LabelProc;
    wc.lpszClassName = "GdiTestLabel";
    return RegisterClassA(&wc) != 0;
  }();
  return once ? "GdiTestLabel" : nullptr;
}

INT_PTR QuietProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

SIZE ExtentInDefaultFont(const char* text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE s{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  SelectObject(dc, old);
  DeleteDC(dc);
  return s;
}

bool Ink(COLORREF c) { return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128; }

TEST(DialogUnits, MeasuredFromTheTemplatesFont) {
  // DejaVu Sans, the stand-in for the 8-point dialog faces, at 11 pixels:
  // 7 pixels a character and 14 a line. A larger face gives larger units.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(7, 14));
  window::DialogTemplate t;
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  const SIZE eight = window::DialogBaseUnitsOf(t);
  EXPECT_EQ(eight.cx, 7);
  EXPECT_EQ(eight.cy, 14);
  t.pointSize = 12;
  t.faceName = "Arial";
  const SIZE twelve = window::DialogBaseUnitsOf(t);
  EXPECT_GT(twelve.cx, eight.cx);
  EXPECT_GT(twelve.cy, eight.cy);
}

TEST(DialogUnits, TheLongestLabelIsDrawnWhole) {
  ASSERT_TRUE(LabelClass());
  // Laid out for a face of 6 x 13 units, as the merge options dialog is: its
  // longest label in a control of 100 dialog units.
  constexpr char kLabel[] = "Identify process instances by";
  window::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 120;
  t.cy = 30;
  t.caption = "Labels";
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  t.items.push_back({100, LabelClass(), kLabel, 8, 10, 100, 10, WS_VISIBLE, 0});
  HWND d = CreateDialogIndirectParamA(nullptr, &t, nullptr, QuietProc, 0);
  ASSERT_TRUE(d);
  HWND label = GetDlgItem(d, 100);
  RECT lr;
  GetClientRect(label, &lr);
  const SIZE text = ExtentInDefaultFont(kLabel);
  EXPECT_GT(text.cx, 100 * 6 / 4) << "the label is longer than the 6-pixel units allowed";
  EXPECT_LE(text.cx, lr.right) << "the label's text fits its control";

  gdi::Image picture = gdi::RenderWindow(d);
  ASSERT_GT(picture.width, 0);
  RECT wr;
  GetWindowRect(label, &wr);
  RECT dr;
  GetWindowRect(d, &dr);
  const int left = wr.left - dr.left, top = wr.top - dr.top + GetSystemMetrics(SM_CYCAPTION);
  auto column_has_ink = [&](int x) {
    for (int y = top; y < top + lr.bottom; ++y)
      if (Ink(picture.At(x, y))) return true;
    return false;
  };
  int last_ink = -1;
  for (int x = left; x < left + lr.right; ++x)
    if (column_has_ink(x)) last_ink = x;
  ASSERT_GE(last_ink, left) << "the label is drawn";
  // The text ends where its extent says, short of the control's edge: the
  // last letter is not cut.
  EXPECT_LT(last_ink, left + lr.right - 1);
  EXPECT_GE(last_ink, left + text.cx - 3);
  const char* bin = std::getenv("PELORIN_BIN");
  ASSERT_NE(bin, nullptr);
  std::string error;
  EXPECT_TRUE(gdi::WritePng(picture, std::string(bin) + "/../dialog_units_label.png", &error)) << error;
  DestroyWindow(d);
}

}  // namespace
