// Private state of the drawing layer: the object table (every GDI object and
// device context behind a small handle), surfaces, and the helpers the
// drawing, text and image code share. One recursive lock guards the table; it
// is never held while a window procedure runs.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "gdi/render.h"
#include "gdi/wingdi.h"

namespace gdi::detail {

// Memory that comes zeroed from calloc, so value-initialising it writes
// nothing: a large block is fresh zero pages from the system, touched only
// where it is drawn (a screen-sized surface that is never drawn on costs no
// page). Only for buffers that keep the size they are made with: growing one
// in place would leave the new elements unset.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n ? n : 1, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <class U>
  void construct(U*) noexcept {}  // already zero
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// Pixels 0x00RRGGBB, laid out as cairo's RGB24 so cairo can draw on them.
struct Surface {
  int w = 0;
  int h = 0;
  bool mono = false;                                              // 1 bit deep: only 0x000000 and 0xFFFFFF
  std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> px;  // black; never resized
  Surface(int width, int height, bool monochrome);
  std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
  // A cairo surface over the pixels (flush it and drop it before touching
  // the pixels directly again).
  cairo_surface_t* Cairo();
};

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct Brush {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Surface> pattern;  // BS_PATTERN: copied at creation
};
struct Font {
  LOGFONTA lf{};
};
struct Bitmap {
  std::shared_ptr<Surface> surface;
  HDC selectedInto = nullptr;  // a bitmap is selected into one memory context at a time
};
struct Region {
  std::vector<RECT> rects;  // union of non-empty rectangles
};
struct Icon {
  Image image;  // 0xAARRGGBB, alpha 0 where the mask is set
};
struct ImageList {
  int cx = 16;
  int cy = 16;
  UINT flags = 0;
  int grow = 4;
  std::vector<Image> images;
  COLORREF bk = CLR_NONE;
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct DcState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
  COLORREF text = 0x000000;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT align = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
  int stretchMode = COLORONECOLOR;
  POINT pos{};
  POINT vpOrg{};
  POINT winOrg{};
  POINT brushOrg{};
  std::optional<std::vector<RECT>> clip;  // device units of the context; none = whole
};

struct Dc {
  bool memory = false;
  HWND hwnd = nullptr;
  std::shared_ptr<Surface> surface;  // a window's backing surface, or the selected bitmap's
  POINT origin{};                    // where device (0,0) lies on the surface
  std::vector<RECT> visible;         // surface coordinates a window context may touch
  DcState st;
  std::vector<DcState> saved;
};

using Object = std::variant<Pen, Brush, Font, Bitmap, Region, Icon, ImageList, Dc>;

std::recursive_mutex& Mutex();
using Lock = std::lock_guard<std::recursive_mutex>;

// Issues a handle for a new object; stock objects are never deleted.
void* Add(Object object, bool stock = false);
Object* FindObject(const void* handle);
bool IsStock(const void* handle);
void Remove(const void* handle);
template <class T>
T* Get(const void* handle) {
  Object* o = FindObject(handle);
  return o ? std::get_if<T>(o) : nullptr;
}

inline std::uint32_t ToPixel(COLORREF c) {
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline COLORREF ToColor(std::uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}
// The pixel a colour becomes on a surface (monochrome: white only for the
// background colour `bk` or pure white, else black).
std::uint32_t PixelFor(const Surface& s, COLORREF c, COLORREF bk);

// Logical to surface coordinates.
POINT ToSurface(const Dc& dc, int x, int y);
RECT ToSurface(const Dc& dc, const RECT& r);
// The rectangles of the surface a context may draw on now, clipped to the
// surface.
std::vector<RECT> ClipRects(const Dc& dc);
bool InClip(const std::vector<RECT>& clip, int x, int y);
// Intersection of two rectangle unions; rectangle difference.
std::vector<RECT> Intersect(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> Subtract(const std::vector<RECT>& a, const RECT& b);
// Clips cairo to the context's clip rectangles.
void ApplyClip(cairo_t* cr, const std::vector<RECT>& clip);

// The brush's pixel at a surface point; none where a hatch is transparent
// (raster operations ask with `solid`, and get the background colour there).
std::optional<std::uint32_t> BrushPixel(const Dc& dc, const Brush& brush, int sx, int sy, bool solid = false);
Pen* CurrentPen(Dc& dc);
Brush* CurrentBrush(Dc& dc);
Font* CurrentFont(Dc& dc);

// The ternary raster operation over three pixels (bitwise per channel bit).
std::uint32_t Rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d);
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);

// Fills a logical rectangle with a brush through the clip (the brush's
// colour, pattern or hatch).
void FillWithBrush(Dc& dc, const RECT& logical, const Brush& brush);

// Window contexts: the backing surface and placement of a window's client.
bool PlaceWindowDc(Dc& dc, HWND hwnd);
HDC NewWindowDc(HWND hwnd);
void FreeDc(HDC dc);

// Alpha-blends an ARGB image onto a context at a logical point, scaled to
// cx x cy; `blend50` mixes the highlight colour in as a selection does.
void DrawImage(Dc& dc, const Image& image, int x, int y, int cx, int cy, bool blend50);

}  // namespace gdi::detail
