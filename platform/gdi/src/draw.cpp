// Drawing on device contexts: brush fills, frames, lines with pens and the
// binary raster modes, shapes, the one ternary raster engine behind PatBlt,
// BitBlt and StretchBlt, 3-D edges and focus rectangles.
//
// Pixel-exact operations (fills, 1-pixel lines, blits) write the surface
// directly through the clip, so a test can compute which pixels change;
// only wide lines, ellipses and polygons go through cairo, without
// antialiasing. Cost: proportional to the pixels touched (blits: eight
// bitwise terms a pixel).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "internal.h"

namespace gdi::detail {

// Each bit of the table answers one combination of inputs: bit i is the result where pattern is
// bit 2 of i, source bit 1 and destination bit 0. The loop ORs one product term for each set bit,
// so all 24 colour bits are worked out at once. SRCCOPY carries table 0xCC, bits 2, 3, 6 and 7,
// which are the four combinations with the source set, and the terms add up to the source alone.
std::uint32_t Rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t table = (rop >> 16) & 0xFF;
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // The complemented inputs set the top byte as well, so it is cut off to keep surface pixels in
  // the form 0x00RRGGBB.
  return r & 0xFFFFFF;
}

// The source matters when some pair of table bits that differ only in the source bit disagree.
// Shifting by 2 lines up the entries with source 1 over those with source 0, and 0x33 keeps the
// latter positions. For SRCCOPY (0xCC) this compares 0x33 with 0, so a source is needed; for
// PATCOPY (0xF0) both sides are 0x30, so it is not.
bool RopUsesSource(DWORD rop) {
  std::uint32_t t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
// The same test for the pattern, whose two halves of the table are the high and low nibble.
// PATCOPY (0xF0) compares 0xF with 0 and needs a brush; DSTINVERT (0x55) compares 5 with 5 and
// does not.
bool RopUsesPattern(DWORD rop) {
  std::uint32_t t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

namespace {

// Tells whether a pixel of the repeating 8x8 hatch cell belongs to a hatch line. Masking with 7
// also folds negative coordinates correctly, -1 becoming 7, so the hatch runs on unbroken to the
// left of and above the brush origin.
bool HatchBit(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  bool h = y == 7, v = x == 7, f = x == y, b = x + y == 7;
  switch (hatch) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    case HS_DIAGCROSS: return f || b;
  }
  return false;
}

// The binary raster mode as a ternary table that ignores the source.
DWORD Rop2AsRop3(int rop2) {
  // The modes count from 1, so one less gives a four-entry truth table over pen and destination.
  // Each entry is then copied to both source values. R2_COPYPEN is 13: t is 12, bits 2 and 3,
  // which become table bits 4 to 7, or 0xF0, the same table as PATCOPY.
  std::uint32_t t = static_cast<std::uint32_t>(rop2 - 1) & 0xF;  // bit (P << 1 | D)
  std::uint32_t table = 0;
  for (int i = 0; i < 8; ++i)
    if (t & (1u << (((i >> 2) << 1) | (i & 1)))) table |= 1u << i;
  return table << 16;
}

// Writes one pen pixel through the clip and the current raster mode. The pen takes the pattern's
// place in Rop3 and the source is passed as 0, which is harmless because the table from Rop2AsRop3
// ignores it. The clip test must come before At, since the coordinates may lie anywhere.
void Plot(Dc& dc, const std::vector<RECT>& clip, int x, int y, std::uint32_t pen) {
  if (!InClip(clip, x, y)) return;
  std::uint32_t& d = dc.surface->At(x, y);
  d = dc.st.rop2 == R2_COPYPEN ? pen : Rop3(Rop2AsRop3(dc.st.rop2), pen, 0, d);
  // A monochrome surface holds just 0 and 0xFFFFFF; other code compares against these two values,
  // so anything nonzero becomes white.
  if (dc.surface->mono) d = d ? 0xFFFFFF : 0;
}

// Cosmetic pen dash patterns, in pixels on then off.
bool DashOn(int style, int step) {
  // `step` counts pixels from the start of the line, so a pattern is measured along the longer
  // axis and not by true length. PS_DASHDOT repeats every 24 pixels: 9 on, 6 off, 3 on, 6 off.
  // Styles not listed, PS_SOLID among them, are on throughout.
  switch (style) {
    case PS_DASH: return step % 24 < 18;
    case PS_DOT: return step % 6 < 3;
    case PS_DASHDOT: return step % 24 < 9 || (step % 24 >= 15 && step % 24 < 18);
    case PS_DASHDOTDOT:
      return step % 24 < 9 || (step % 24 >= 12 && step % 24 < 15) || (step % 24 >= 18 && step % 24 < 21);
  }
  return true;
}

// Strokes a run of points with a wide pen. The pen's dash style is not consulted, so a wide line
// is solid. Points must already be in surface coordinates, because no transform is set on the
// cairo context.
void StrokeCairo(Dc& dc, const Pen& pen, const std::vector<POINT>& surfacePts, bool closed) {
  cairo_surface_t* cs = dc.surface->Cairo();
  cairo_t* cr = cairo_create(cs);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  ApplyClip(cr, ClipRects(dc));
  std::uint32_t c = PixelFor(*dc.surface, pen.color, dc.st.bk);
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
  cairo_set_line_width(cr, pen.width);
  cairo_new_path(cr);
  for (std::size_t i = 0; i < surfacePts.size(); ++i) {
    // Cairo coordinates name pixel corners, so half a pixel is added to run the stroke through
    // pixel centres.
    double x = surfacePts[i].x + 0.5, y = surfacePts[i].y + 0.5;
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  if (closed) cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // Pixels are also read and written directly in the surface's memory, so cairo's pending drawing
  // has to be flushed before anyone else touches it. The surface reference taken from Cairo() is
  // then released.
  cairo_surface_flush(cs);
  cairo_surface_destroy(cs);
}

// A line from a to b (surface coordinates), b itself excluded.
void Line(Dc& dc, POINT a, POINT b) {
  Pen* pen = CurrentPen(dc);
  // A null pen, like a context without a surface, draws nothing here; callers such as LineTo still
  // go on and report success.
  if (!pen || pen->style == PS_NULL || !dc.surface) return;
  if (pen->width > 1) {
    StrokeCairo(dc, *pen, {a, b}, false);
    return;
  }
  auto clip = ClipRects(dc);
  std::uint32_t c = PixelFor(*dc.surface, pen->color, dc.st.bk);
  // The colour for the gaps of a dashed pen. It is used only when the background mode is OPAQUE;
  // otherwise the gap pixels stay as they are.
  std::uint32_t gap = PixelFor(*dc.surface, dc.st.bk, dc.st.bk);
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  // Bresenham's method with one error term for both axes; dy is kept negative so that the two
  // tests below are symmetric and all eight directions share the loop. From (0,0) to (3,1), dx is
  // 3, dy is -1 and err starts at 2, and the pixels drawn are (0,0), (1,0) and (2,1).
  int err = dx + dy;
  int x = a.x, y = a.y;
  // The test comes before the drawing, which is what leaves b out; a line whose ends coincide
  // draws nothing. `step` starts at 0 for each call, so dashes begin afresh on each segment of a
  // polyline.
  for (int step = 0; x != b.x || y != b.y; ++step) {
    if (DashOn(pen->style, step))
      Plot(dc, clip, x, y, c);
    else if (dc.st.bkMode == OPAQUE)
      Plot(dc, clip, x, y, gap);
    // The doubled error is taken once, before either axis changes it. Both tests may succeed in
    // one round, which is a diagonal step.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Sets the cairo source for filling a shape. For a solid brush the tile pointer comes back null;
// otherwise the caller owns the tile and must destroy it after the fill.
void SetSource(cairo_t* cr, const Dc& dc, const Brush& brush, cairo_surface_t** patternSurface) {
  *patternSurface = nullptr;
  if (brush.style == BS_SOLID) {
    std::uint32_t c = PixelFor(*dc.surface, brush.color, dc.st.bk);
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    return;
  }
  // Patterns and hatches: an 8x8 tile aligned as the pixel fills align it.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tile));
  int stride = cairo_image_surface_get_stride(tile) / 4;
  // The surface position of the brush origin. Sampling BrushPixel from there puts the brush's own
  // (0,0) into tile cell (0,0).
  POINT o{dc.origin.x + dc.st.brushOrg.x, dc.origin.y + dc.st.brushOrg.y};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      auto p = BrushPixel(dc, brush, x + o.x, y + o.y);
      // The tile has an alpha channel so that hatch gaps in transparent mode, which BrushPixel
      // answers with no value, stay fully transparent and leave the surface showing through.
      data[y * stride + x] = p ? (0xFF000000u | *p) : 0;
    }
  // The tile was written behind cairo's back, so it must be told before the tile is used as a
  // source.
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // A pattern matrix maps drawing space to pattern space, hence the minus signs: the surface point
  // o reads tile pixel (0,0), which matches the alignment of FillWithBrush.
  cairo_matrix_init_translate(&m, -o.x, -o.y);
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  *patternSurface = tile;
}

// Fills and outlines a cairo path built by `path` (surface coordinates).
template <class PathFn>
void Shape(Dc& dc, PathFn path) {
  // `path` is called up to twice, once for each of fill and outline, with an inset of 0 for the
  // fill and 0.5 for the stroke, so that a one-pixel pen is centred on pixels. The fill comes
  // first because the stroke straddles the edge and has to cover it.
  if (!dc.surface) return;
  cairo_surface_t* cs = dc.surface->Cairo();
  cairo_t* cr = cairo_create(cs);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  ApplyClip(cr, ClipRects(dc));
  if (Brush* b = CurrentBrush(dc); b && b->style != BS_NULL) {
    cairo_surface_t* tile;
    SetSource(cr, dc, *b, &tile);
    cairo_new_path(cr);
    path(cr, 0.0);
    cairo_fill(cr);
    // The tile can go only after the fill that reads from it; for a solid brush it is null.
    if (tile) cairo_surface_destroy(tile);
  }
  if (Pen* p = CurrentPen(dc); p && p->style != PS_NULL) {
    std::uint32_t c = PixelFor(*dc.surface, p->color, dc.st.bk);
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_set_line_width(cr, p->width);
    cairo_new_path(cr);
    path(cr, 0.5);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(cs);
  cairo_surface_destroy(cs);
}

}  // namespace

// Gives the brush's pixel at a surface position, or no value where nothing should be painted.
// `solid` makes hatch gaps take the background colour even in transparent mode; the raster engine
// asks for that because its formula needs a pattern value at each pixel.
std::optional<std::uint32_t> BrushPixel(const Dc& dc, const Brush& brush, int sx, int sy, bool solid) {
  const Surface& s = *dc.surface;
  // Positions are taken relative to the context's origin and the brush origin, so the pattern
  // moves along with a context whose origin is shifted.
  int px = sx - dc.origin.x - dc.st.brushOrg.x;
  int py = sy - dc.origin.y - dc.st.brushOrg.y;
  switch (brush.style) {
    case BS_SOLID: return PixelFor(s, brush.color, dc.st.bk);
    case BS_HATCHED:
      if (HatchBit(brush.hatch, px, py)) return PixelFor(s, brush.color, dc.st.bk);
      if (solid || dc.st.bkMode == OPAQUE) return PixelFor(s, dc.st.bk, dc.st.bk);
      return std::nullopt;
    case BS_PATTERN: {
      const Surface& p = *brush.pattern;
      // The remainder in C++ keeps the sign of the left operand, so the size is added and the
      // remainder taken again. With p.w 8 and px -1, -1 becomes 7, the last column of the pattern.
      int x = ((px % p.w) + p.w) % p.w, y = ((py % p.h) + p.h) % p.h;
      std::uint32_t v = p.px[static_cast<std::size_t>(y) * p.w + x];
      // A monochrome pattern takes the context's colours: 0 text, 1 background.
      if (p.mono && !s.mono) return ToPixel(v ? dc.st.bk : dc.st.text);
      // A colour pattern on a monochrome surface is reduced against the background colour; when
      // both sides are of the same kind the stored value is used as it is.
      if (!p.mono && s.mono) return PixelFor(s, ToColor(v), dc.st.bk);
      return v;
    }
  }
  return std::nullopt;
}

// Fills a logical rectangle, replacing pixels without regard to the pen raster mode. A null brush
// or missing surface is a quiet no-op, so callers need not test for either. The solid case has one
// value for the whole area and fills by rows; other brushes are asked pixel by pixel.
void FillWithBrush(Dc& dc, const RECT& logical, const Brush& brush) {
  if (!dc.surface || brush.style == BS_NULL) return;
  RECT r = ToSurface(dc, logical);
  if (brush.style == BS_SOLID) {
    std::uint32_t v = PixelFor(*dc.surface, brush.color, dc.st.bk);
    for (const RECT& c : Intersect(ClipRects(dc), {r}))
      for (int y = c.top; y < c.bottom; ++y) std::fill_n(&dc.surface->At(c.left, y), c.right - c.left, v);
    return;
  }
  for (const RECT& c : Intersect(ClipRects(dc), {r}))
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x)
        if (auto p = BrushPixel(dc, brush, x, y)) dc.surface->At(x, y) = *p;
}

}  // namespace gdi::detail

using namespace gdi::detail;

namespace {
Dc* DcOf(HDC h) { return Get<Dc>(h); }

// Brushes may be passed as a system colour index plus one.
Brush* BrushOf(HBRUSH b) {
  auto v = reinterpret_cast<std::uintptr_t>(b);
  // GetSysColorBrush takes the index itself, so the one that was added is taken off: the value 6,
  // COLOR_WINDOW + 1, looks up index 5. Values outside 1 to 31 are treated as real handles.
  if (v >= 1 && v <= 31) return Get<Brush>(GetSysColorBrush(static_cast<int>(v - 1)));
  return Get<Brush>(b);
}
}  // namespace

// Positions outside the clip answer CLR_INVALID, not just those outside the surface, and the test
// has to precede the read.
COLORREF GetPixel(HDC dc, int x, int y) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !d->surface) return CLR_INVALID;
  POINT p = ToSurface(*d, x, y);
  if (!InClip(ClipRects(*d), p.x, p.y)) return CLR_INVALID;
  return ToColor(d->surface->At(p.x, p.y));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !d->surface) return CLR_INVALID;
  POINT p = ToSurface(*d, x, y);
  if (!InClip(ClipRects(*d), p.x, p.y)) return CLR_INVALID;
  d->surface->At(p.x, p.y) = PixelFor(*d->surface, color, d->st.bk);
  // The answer is read back from the surface, so on a monochrome one the caller learns the colour
  // actually stored and not the one it asked for.
  return ToColor(d->surface->At(p.x, p.y));
}

// Handles are looked up after taking the lock and the pointers are used only while it is held, so
// another thread that takes it cannot remove the object in the middle of the fill.
int FillRect(HDC dc, LPCRECT rect, HBRUSH brush) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  Brush* b = BrushOf(brush);
  if (!d || !b || !rect) return 0;
  FillWithBrush(*d, *rect, *b);
  return 1;
}

int FrameRect(HDC dc, LPCRECT rect, HBRUSH brush) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  Brush* b = BrushOf(brush);
  if (!d || !b || !rect) return 0;
  const RECT& r = *rect;
  // An empty or inverted rectangle counts as success with nothing drawn.
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  FillWithBrush(*d, RECT{r.left, r.top, r.right, r.top + 1}, *b);
  FillWithBrush(*d, RECT{r.left, r.bottom - 1, r.right, r.bottom}, *b);
  // The side strips leave out the rows that the top and bottom strips have filled. For {0,0,4,3},
  // those fill rows 0 and 2, and the sides add only row 1.
  FillWithBrush(*d, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, *b);
  FillWithBrush(*d, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, *b);
  return 1;
}

// DSTINVERT uses neither source nor pattern, so this works whatever brush is selected. PatBlt does
// its own locking.
BOOL InvertRect(HDC dc, LPCRECT rect) {
  if (!rect) return FALSE;
  return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // The old position is handed out before it is overwritten. Positions are kept in logical
  // coordinates and converted only when a line is drawn, with the origin in force at that moment.
  if (old) *old = d->st.pos;
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  Line(*d, ToSurface(*d, d->st.pos.x, d->st.pos.y), ToSurface(*d, x, y));
  // Line leaves out the end pixel, yet the position moves onto it, so the next LineTo begins by
  // drawing it. Connected lines thus have no gap at the joint and do not hit it twice, which would
  // show in an XOR mode. The position moves even if the pen drew nothing.
  d->st.pos = POINT{x, y};
  return TRUE;
}

// Draws the segments one after another and leaves the current position alone. As with LineTo, the
// very last point is not drawn.
BOOL Polyline(HDC dc, const POINT* points, int count) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !points || count < 2) return FALSE;
  for (int i = 1; i < count; ++i)
    Line(*d, ToSurface(*d, points[i - 1].x, points[i - 1].y), ToSurface(*d, points[i].x, points[i].y));
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // Corners may come in any order; the code below counts on left and top being the smaller ones,
  // with right and bottom exclusive.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  Pen* pen = CurrentPen(*d);
  bool outline = pen && pen->style != PS_NULL;
  if (Brush* b = CurrentBrush(*d)) {
    // Without a pen the platform fills one pixel less on the right and bottom.
    RECT inner = outline ? RECT{left + 1, top + 1, right - 1, bottom - 1} : RECT{left, top, right - 1, bottom - 1};
    // With a pen the fill stops short of the outline: a rectangle from 0 to 10 fills pixels 1 to 8
    // and outlines 0 and 9. The fill must come before the outline, since a wide pen reaches
    // inwards over it.
    FillWithBrush(*d, inner, *b);
  }
  if (outline) {
    if (pen->width > 1) {
      POINT a = ToSurface(*d, left, top), c = ToSurface(*d, right - 1, bottom - 1);
      // One closed path lets cairo join all four corners of a wide outline; separate strokes would
      // leave the corners notched.
      StrokeCairo(*d, *pen, {a, POINT{c.x, a.y}, c, POINT{a.x, c.y}}, true);
    } else {
      POINT a = ToSurface(*d, left, top), c = ToSurface(*d, right - 1, bottom - 1);
      // The four lines run round in one direction, each leaving out its end point, so a corner is
      // drawn by the line that starts there.
      Line(*d, a, POINT{c.x, a.y});
      Line(*d, POINT{c.x, a.y}, c);
      Line(*d, c, POINT{a.x, c.y});
      Line(*d, POINT{a.x, c.y}, a);
    }
  }
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // The bounds are converted once; the lambda then sees only surface coordinates.
  RECT r = ToSurface(*d, RECT{left, top, right, bottom});
  Shape(*d, [&](cairo_t* cr, double inset) {
    double w = r.right - r.left - 2 * inset, h = r.bottom - r.top - 2 * inset;
    // Returning without a path makes the following fill or stroke a no-op, and it keeps zero out
    // of the scale, which cairo would treat as an error.
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, r.left + inset + w / 2, r.top + inset + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The scale is undone while the path is kept, so the pen that strokes it later has an even
    // width and is not stretched with the ellipse.
    cairo_restore(cr);
  });
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !points || count < 2) return FALSE;
  std::vector<POINT> pts;
  // Points are converted up front because the path is built twice, for fill and for outline.
  for (int i = 0; i < count; ++i) pts.push_back(ToSurface(*d, points[i].x, points[i].y));
  Shape(*d, [&](cairo_t* cr, double inset) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (i == 0)
        cairo_move_to(cr, pts[i].x + inset, pts[i].y + inset);
      else
        cairo_line_to(cr, pts[i].x + inset, pts[i].y + inset);
    }
    cairo_close_path(cr);
  });
  return TRUE;
}

namespace {

// The raster engine: each destination pixel in the clip whose source pixel
// exists becomes Rop3(pattern, source, destination). Negative sizes mirror.
BOOL Blt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  Lock lock(Mutex());
  Dc* d = DcOf(dest);
  if (!d || !d->surface) return FALSE;
  bool useSrc = RopUsesSource(rop);
  // The source context is looked up only if the raster operation reads it, so callers may pass
  // null for operations such as PATCOPY or DSTINVERT.
  Dc* s = useSrc ? DcOf(src) : nullptr;
  if (useSrc && (!s || !s->surface)) return FALSE;
  // The flips toggle, so a negative size on both destination and source cancels out. BitBlt relies
  // on this: it passes the same width for both, and a negative one moves the area without
  // mirroring it.
  bool flipX = false, flipY = false;
  if (w < 0) {
    x += w;
    w = -w;
    flipX = !flipX;
  }
  if (h < 0) {
    y += h;
    h = -h;
    flipY = !flipY;
  }
  if (sw < 0) {
    sx += sw;
    sw = -sw;
    flipX = !flipX;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
    flipY = !flipY;
  }
  // An empty destination is a success. Returning here also keeps zero out of the divisions by w
  // and h further down.
  if (w == 0 || h == 0) return TRUE;
  Brush* brush = RopUsesPattern(rop) ? CurrentBrush(*d) : nullptr;
  if (RopUsesPattern(rop) && !brush) return FALSE;
  RECT target = ToSurface(*d, RECT{x, y, x + w, y + h});
  // Stays at (0,0) without a source; it is then never used, because the loop tests ss first.
  POINT so = s ? ToSurface(*s, sx, sy) : POINT{};
  Surface& ds = *d->surface;
  // The quick path needs an exact one-to-one copy between surfaces of the same kind, as rows are
  // then moved without converting a pixel.
  if (rop == SRCCOPY && s && s->surface->mono == ds.mono && !flipX && !flipY && sw == w && sh == h) {
    // A straight copy: whole rows of the part that exists in the source.
    Surface& ss = *s->surface;
    // The source's full extent shifted into destination coordinates, so an ordinary intersection
    // trims whatever lies outside it. With target.left 10, so.x -3 and a source 20 wide, it spans
    // 13 to 33, and columns 10 to 12 are left unchanged.
    RECT have{target.left + (0 - so.x), target.top + (0 - so.y), target.left + (ss.w - so.x),
              target.top + (ss.h - so.y)};
    for (const RECT& c : Intersect(ClipRects(*d), {
                                                      target,
                                                  }))
      for (const RECT& q : Intersect({c}, {have})) {
        int rows = q.bottom - q.top, cols = q.right - q.left;
        auto row = [&](int i) {
          int py = q.top + i;
          // Within one surface a row may overlap itself when the copy moves sideways, which
          // memmove allows and memcpy does not.
          std::memmove(&ds.At(q.left, py), &ss.At(so.x + q.left - target.left, so.y + py - target.top),
                       static_cast<std::size_t>(cols) * 4);
        };
        // Copying down within one surface goes bottom up, so no row is
        // overwritten before it is read.
        if (&ss == &ds && so.y < target.top)
          for (int i = rows - 1; i >= 0; --i) row(i);
        else
          for (int i = 0; i < rows; ++i) row(i);
      }
    return TRUE;
  }
  // Copying within one surface reads from a snapshot, so overlap is safe.
  std::vector<std::uint32_t> copy;
  const Surface* ss = s ? s->surface.get() : nullptr;
  if (ss == &ds) copy.assign(ds.px.begin(), ds.px.end());
  // An empty `copy` means source and destination are different surfaces, so the source can be read
  // in place.
  auto srcPixel = [&](int px, int py) {
    return copy.empty() ? ss->px[static_cast<std::size_t>(py) * ss->w + px]
                        : copy[static_cast<std::size_t>(py) * ss->w + px];
  };
  // A colour source drawn onto a monochrome surface turns white where it equals the source
  // context's background colour and black elsewhere. The other way round, 0 takes the
  // destination's text colour and 1 its background colour.
  std::uint32_t srcBk = s ? ToPixel(s->st.bk) : 0;
  std::uint32_t monoZero = ToPixel(d->st.text), monoOne = ToPixel(d->st.bk);
  for (const RECT& c : Intersect(ClipRects(*d), {target})) {
    for (int py = c.top; py < c.bottom; ++py) {
      int iy = py - target.top;
      for (int px = c.left; px < c.right; ++px) {
        int ix = px - target.left;
        std::uint32_t sv = 0;
        if (ss) {
          int ox = flipX ? w - 1 - ix : ix, oy = flipY ? h - 1 - iy : iy;
          // Nearest-pixel sampling by integer division, widened so that the product cannot
          // overflow. Stretching sw 2 to w 4 maps columns 0 to 3 to source columns 0, 0, 1, 1;
          // mirrored, they read 1, 1, 0, 0.
          int qx = so.x + static_cast<int>(static_cast<long long>(ox) * sw / w);
          int qy = so.y + static_cast<int>(static_cast<long long>(oy) * sh / h);
          // A destination pixel without a source pixel keeps its value; it is not blackened.
          if (qx < 0 || qy < 0 || qx >= ss->w || qy >= ss->h) continue;
          sv = srcPixel(qx, qy);
          if (ss->mono && !ds.mono)
            sv = sv ? monoOne : monoZero;
          else if (!ss->mono && ds.mono)
            sv = sv == srcBk ? 0xFFFFFF : 0;
        }
        // A null brush has no value to give and counts as 0, black, in the formula.
        std::uint32_t pv = brush ? BrushPixel(*d, *brush, px, py, true).value_or(0) : 0;
        std::uint32_t& dv = ds.At(px, py);
        dv = Rop3(rop, pv, sv, dv);
        if (ds.mono) dv = dv == 0xFFFFFF ? 0xFFFFFF : (dv ? 0xFFFFFF : 0);
      }
    }
  }
  return TRUE;
}

}  // namespace

// There is no source context here, so operations that need one are refused at once.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (RopUsesSource(rop)) return FALSE;
  {
    // Filling with the brush (the erase of every toolbar and view) goes by
    // whole rows.
    Lock lock(Mutex());
    Dc* d = DcOf(dc);
    Brush* b = d ? CurrentBrush(*d) : nullptr;
    if (rop == PATCOPY && b && b->style == BS_SOLID) {
      // The edge has to move before the sign is dropped: x 10 with width -4 becomes x 6 with width
      // 4.
      if (width < 0) x += width, width = -width;
      if (height < 0) y += height, height = -height;
      FillWithBrush(*d, RECT{x, y, x + width, y + height}, *b);
      return TRUE;
    }
  }
  return Blt(dc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

// Passing the destination size as the source size makes the scale one to one.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  return Blt(dest, x, y, width, height, src, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  // With a source width of 0, each destination column would read the same source column, so an
  // empty source is refused. Operations that ignore the source do not care about its size.
  if (RopUsesSource(rop) && (sw == 0 || sh == 0)) return FALSE;
  return Blt(dest, x, y, width, height, src, sx, sy, sw, sh, rop);
}

namespace {
// Paints with a brush built on the stack, so no handle is created and the brush selected in the
// context is left alone.
void Side(Dc& dc, const RECT& r, COLORREF c) {
  Brush b{BS_SOLID, c, 0, nullptr};
  FillWithBrush(dc, r, b);
}
}  // namespace

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !rect) return FALSE;
  RECT r = *rect;
  // Outer ring, then inner ring: (top-left colour, bottom-right colour).
  struct Ring {
    // The colours are system colour indices, resolved by GetSysColor only when the ring is drawn.
    bool on;
    int tl, br;
  } rings[2];
  if (flags & BF_MONO) {
    // The low two bits of `edge` ask for the outer ring and the next two for the inner one; raised
    // or sunken makes no difference in the mono and flat looks.
    rings[0] = {(edge & 3) != 0, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME};
    rings[1] = {(edge & 12) != 0, COLOR_WINDOW, COLOR_WINDOW};
  } else if (flags & BF_FLAT) {
    rings[0] = {(edge & 3) != 0, COLOR_BTNSHADOW, COLOR_BTNSHADOW};
    rings[1] = {(edge & 12) != 0, COLOR_BTNFACE, COLOR_BTNFACE};
  } else {
    // If both raised and sunken are given for a ring, raised wins. The sunken outer ring swaps
    // light and shadow, so the top and left are dark.
    rings[0] = (edge & BDR_RAISEDOUTER)   ? Ring{true, COLOR_3DLIGHT, COLOR_3DDKSHADOW}
               : (edge & BDR_SUNKENOUTER) ? Ring{true, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}
                                          : Ring{false, 0, 0};
    rings[1] = (edge & BDR_RAISEDINNER)   ? Ring{true, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}
               : (edge & BDR_SUNKENINNER) ? Ring{true, COLOR_3DDKSHADOW, COLOR_3DLIGHT}
                                          : Ring{false, 0, 0};
  }
  for (const Ring& ring : rings) {
    if (!ring.on) continue;
    COLORREF tl = GetSysColor(ring.tl), br = GetSysColor(ring.br);
    // The bottom and right strips come last, so where they meet the top and left ones the corner
    // pixels take the bottom-right colour.
    if (flags & BF_TOP) Side(*d, RECT{r.left, r.top, r.right, r.top + 1}, tl);
    if (flags & BF_LEFT) Side(*d, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
    if (flags & BF_BOTTOM) Side(*d, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) Side(*d, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    // The rectangle shrinks only on the sides that were drawn, and only after all four, so that
    // the strips of one ring share the same corners. Two full rings turn {0,0,10,10} into
    // {2,2,8,8}.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  }
  // By now r is what the rings left over, so the middle does not paint over them. The same
  // rectangle is handed back for BF_ADJUST; without that flag the caller's rectangle is unchanged.
  if (flags & BF_MIDDLE) Side(*d, r, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, LPCRECT rect) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !rect || !d->surface) return FALSE;
  // Every other pixel of the border is inverted, so drawing twice erases it.
  RECT r = ToSurface(*d, *rect);
  auto clip = ClipRects(*d);
  auto flip = [&](int x, int y) {
    if (InClip(clip, x, y)) d->surface->At(x, y) ^= 0xFFFFFF;
  };
  for (int x = r.left; x < r.right; x += 2) {
    flip(x, r.top);
    // In a rectangle one pixel high the top and bottom rows are the same, and flipping a pixel
    // twice would undo it. The test for the right column guards a width of one likewise.
    if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
  }
  // Starts two below the top because the top-left corner has been flipped already, and stops
  // before the bottom row, which the first loop handled.
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
    flip(r.left, y);
    if (r.right - 1 > r.left) flip(r.right - 1, y);
  }
  return TRUE;
}
