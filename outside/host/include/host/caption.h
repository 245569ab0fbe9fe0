// The caption strip across the top of the host's own windows (its child
// frames, the options dialog): kCaptionHeight pixels of the active caption's
// colour, the title in the dialog font 6 pixels in from either side, left
// aligned, vertically centred and cut short with an ellipsis. Drawn inside a
// WM_PAINT, on the paint's device context, which it leaves as it found it
// but for the background mode and the text colour.
#pragma once

#include "window/winuser.h"

namespace host {

inline constexpr int kCaptionHeight = 22;

// Paints the strip across a client area `width` pixels wide.
void PaintCaptionStrip(HDC dc, int width, const char* title);

}  // namespace host
