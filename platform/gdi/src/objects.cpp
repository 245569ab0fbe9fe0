// The object table and everything that only keeps state: pens, brushes,
// fonts, bitmaps, regions, memory contexts, selection, save and restore,
// coordinate origins, clipping, the system colours (a fixed table until
// SetSysColors changes it) and the fixed metrics.
//
// Handles start at 0x10000 and grow by one; a deleted handle is never issued
// again. Deleting an object that is selected into a context is refused, as
// the platform does, so no context ever points at a freed object.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <unordered_map>

#include "internal.h"
#include "window/system.h"

namespace gdi::detail {
namespace {

// The stock flag is data for callers: DeleteObject and the bitmap selection code test it, while
// Remove erases an entry whatever it says.
struct Entry {
  Object object;
  bool stock = false;
};
struct Table {
  // A node-based map, so an Object pointer from FindObject survives later insertions and rehashing
  // and dies only when its own entry is erased. Code that holds a context pointer while calling
  // Add relies on this.
  std::unordered_map<std::uintptr_t, Entry> objects;
  // No issued handle is null or a small number, so the region codes SelectObject returns through
  // the same type cannot be mistaken for one.
  std::uintptr_t next = 0x10000;
};
// Built on first use and never freed, so handles still resolve while static objects are being
// destroyed at exit.
Table& T() {
  static auto* t = new Table;
  return *t;
}

}  // namespace

// Recursion is required: CreateCompatibleBitmap, for one, holds the lock while CreateBitmap calls
// Add, which takes it again. Like the table, it is never destroyed.
std::recursive_mutex& Mutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// The buffer size is computed from the members w and h, which are declared before px and so are
// already clamped. A negative width or height gives an empty surface rather than a huge
// allocation.
Surface::Surface(int width, int height, bool monochrome)
    : w(std::max(width, 0)),
      h(std::max(height, 0)),
      mono(monochrome),
      px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

// No pixels are copied: cairo writes straight into px, so this Surface must outlive the result.
// The stride is w * 4 because RGB24 uses four bytes a pixel and rows have no padding. The caller
// owns the returned surface.
cairo_surface_t* Surface::Cairo() {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()), CAIRO_FORMAT_RGB24, w, h,
                                             w * 4);
}

// Takes the object by value and moves it into the table, so the table's copy is the one that
// counts from here on. The counter is read and advanced under the lock, so two threads cannot get
// the same handle.
void* Add(Object object, bool stock) {
  Lock lock(Mutex());
  std::uintptr_t h = T().next++;
  T().objects.emplace(h, Entry{std::move(object), stock});
  return reinterpret_cast<void*>(h);
}

// The lock taken here ends on return, but the pointer does not: a caller that uses the result must
// hold Mutex() itself, or another thread could remove the object meanwhile. Null and unknown
// handles give nullptr.
Object* FindObject(const void* handle) {
  Lock lock(Mutex());
  auto it = T().objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == T().objects.end() ? nullptr : &it->second.object;
}

bool IsStock(const void* handle) {
  Lock lock(Mutex());
  auto it = T().objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it != T().objects.end() && it->second.stock;
}

// Makes no check for stock or selected objects; callers decide that first. A bitmap's pixels
// outlive its entry while a context or other owner still shares the surface. An unknown handle is
// ignored.
void Remove(const void* handle) {
  Lock lock(Mutex());
  T().objects.erase(reinterpret_cast<std::uintptr_t>(handle));
}

// The top byte is ignored in both comparisons. With bk = 0x0000FF (red), colour 0x0000FF becomes
// white on a monochrome surface and 0x00FF00 becomes black; on a colour surface bk plays no part
// and red becomes 0xFF0000.
std::uint32_t PixelFor(const Surface& s, COLORREF c, COLORREF bk) {
  if (!s.mono) return ToPixel(c);
  return (c & 0xFFFFFF) == 0xFFFFFF || (c & 0xFFFFFF) == (bk & 0xFFFFFF) ? 0xFFFFFF : 0;
}

// Subtracts the window origin, then adds the viewport origin and the context's place on the
// surface. With winOrg.x 10, vpOrg.x 5 and origin.x 100, logical x 30 lands on surface x 125.
POINT ToSurface(const Dc& dc, int x, int y) {
  return POINT{x - dc.st.winOrg.x + dc.st.vpOrg.x + dc.origin.x, y - dc.st.winOrg.y + dc.st.vpOrg.y + dc.origin.y};
}
// Mapping the two corners is enough because the mapping only shifts: width and height are kept,
// and an inverted rectangle stays inverted.
RECT ToSurface(const Dc& dc, const RECT& r) {
  POINT a = ToSurface(dc, r.left, r.top);
  POINT b = ToSurface(dc, r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

// Tests every pair, so the cost is the product of the two counts. If neither input overlaps
// itself, neither does the result.
std::vector<RECT> Intersect(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out;
  for (const RECT& x : a)
    for (const RECT& y : b) {
      RECT r{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
             std::min(x.bottom, y.bottom)};
      // Drops empty overlaps, including rectangles that merely touch: {0,0,10,10} and {10,0,20,10}
      // give left 10 and right 10.
      if (r.left < r.right && r.top < r.bottom) out.push_back(r);
    }
  return out;
}

// {0,0,10,10} minus {3,3,6,6} gives {0,0,10,3} above, {0,6,10,10} below, {0,3,3,6} left and
// {6,3,10,6} right. Order and identity of the rectangles are not kept, only the area.
std::vector<RECT> Subtract(const std::vector<RECT>& a, const RECT& b) {
  std::vector<RECT> out;
  for (const RECT& r : a) {
    RECT i{std::max(r.left, b.left), std::max(r.top, b.top), std::min(r.right, b.right), std::min(r.bottom, b.bottom)};
    // Without an overlap the rectangle is kept whole. An empty or inverted b also ends here, so
    // subtracting it changes nothing.
    if (i.left >= i.right || i.top >= i.bottom) {
      out.push_back(r);
      continue;
    }
    // Up to four bands around the hole: above, below, left, right.
    if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    // The side bands span just the height of the hole, since the bands above and below already
    // cover the full width. Using r.top and r.bottom here would make the pieces overlap at the
    // corners.
    if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  return out;
}

// Narrows in steps, all in surface coordinates: the whole surface, then the visible part for a
// window context, then the clip the program set. The result is computed afresh on each call, so it
// follows changes of clip, placement or bitmap.
std::vector<RECT> ClipRects(const Dc& dc) {
  // With no surface there is nowhere to draw, and an empty list means just that to callers.
  if (!dc.surface) return {};
  std::vector<RECT> clip{RECT{0, 0, dc.surface->w, dc.surface->h}};
  if (!dc.memory) clip = Intersect(clip, dc.visible);
  // An absent clip and an empty one differ: absent leaves the area alone, while an empty list
  // intersects to nothing and blocks all drawing. The stored rectangles are in device units, hence
  // the shift by origin.
  if (dc.st.clip) {
    std::vector<RECT> user;
    for (RECT r : *dc.st.clip)
      user.push_back(RECT{r.left + dc.origin.x, r.top + dc.origin.y, r.right + dc.origin.x, r.bottom + dc.origin.y});
    clip = Intersect(clip, user);
  }
  return clip;
}

// Right and bottom edges are outside: {0,0,10,10} holds (9,9) but not (10,10). An empty list
// contains no point.
bool InClip(const std::vector<RECT>& clip, int x, int y) {
  for (const RECT& r : clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Starting a new path keeps leftovers from earlier drawing out of the clip. cairo_clip intersects
// with the clip already set, so a wider area needs a cairo_save before and a cairo_restore after.
// With no rectangles the path is empty and everything is clipped away.
void ApplyClip(cairo_t* cr, const std::vector<RECT>& clip) {
  cairo_new_path(cr);
  for (const RECT& r : clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
}

// These three look the handle up on every call and give nullptr when it is no longer in the table,
// so callers must test the result.
Pen* CurrentPen(Dc& dc) { return Get<Pen>(dc.st.pen); }
Brush* CurrentBrush(Dc& dc) { return Get<Brush>(dc.st.brush); }
Font* CurrentFont(Dc& dc) { return Get<Font>(dc.st.font); }

}  // namespace gdi::detail

using namespace gdi::detail;

namespace {

struct SysColor {
  int index;
  COLORREF color;
};
// The definition file is expanded with a macro that keeps index and colour and drops the name.
// Each index must lie in 0 to 31, because Stock and SysColors use it to subscript 32-element
// arrays without a check.
constexpr SysColor kSysColors[] = {
#define SYSTEM_COLOR(name, index, r, g, b) {index, RGB(r, g, b)},
#include "gdi/syscolors.def"
#undef SYSTEM_COLOR
};
struct SysMetric {
  int index;
  int value;
};
// Built the same way as the colours, but searched by index rather than used as a subscript, so its
// indexes may be sparse and of any size.
constexpr SysMetric kSysMetrics[] = {
#define SYSTEM_METRIC(name, index, value) {index, value},
#include "gdi/sysmetrics.def"
#undef SYSTEM_METRIC
};

// The structure starts zeroed and the copy stops one byte short, so the face name stays terminated
// even when it is cut. A negative height asks for character height rather than cell height.
LOGFONTA MakeLogFont(int height, int weight, const char* face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return lf;
}

// Stock objects in index order (gaps hold nothing).
struct Stock {
  // Both arrays start as null, which is what unfilled indexes answer. Their sizes, 18 and 32, are
  // repeated as range checks in GetStockObject, GetSysColorBrush and SetSysColors; change them
  // together.
  void* objects[18] = {};
  void* sysBrushes[32] = {};
  // Runs once, inside the first StockObjects call. Nothing called from here may call StockObjects
  // again, since its static is still being initialised; GetSysColor is fine because it reads a
  // separate table.
  Stock() {
    auto brush = [](COLORREF c) { return Add(Brush{BS_SOLID, c, 0, nullptr}, true); };
    objects[WHITE_BRUSH] = brush(RGB(255, 255, 255));
    objects[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
    objects[GRAY_BRUSH] = brush(RGB(128, 128, 128));
    objects[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
    objects[BLACK_BRUSH] = brush(RGB(0, 0, 0));
    objects[NULL_BRUSH] = Add(Brush{BS_NULL, 0, 0, nullptr}, true);
    objects[WHITE_PEN] = Add(Pen{PS_SOLID, 1, RGB(255, 255, 255)}, true);
    objects[BLACK_PEN] = Add(Pen{PS_SOLID, 1, RGB(0, 0, 0)}, true);
    objects[NULL_PEN] = Add(Pen{PS_NULL, 1, 0}, true);
    objects[OEM_FIXED_FONT] = Add(Font{MakeLogFont(-12, FW_NORMAL, "Courier New")}, true);
    objects[ANSI_FIXED_FONT] = Add(Font{MakeLogFont(-12, FW_NORMAL, "Courier New")}, true);
    objects[ANSI_VAR_FONT] = Add(Font{MakeLogFont(-11, FW_NORMAL, "MS Sans Serif")}, true);
    objects[SYSTEM_FONT] = Add(Font{MakeLogFont(-13, FW_BOLD, "System")}, true);
    // These aliases reuse the same handle instead of adding a second object, so the two indexes
    // compare equal. They must come after the entries they copy.
    objects[DEVICE_DEFAULT_FONT] = objects[SYSTEM_FONT];
    objects[SYSTEM_FIXED_FONT] = objects[ANSI_FIXED_FONT];
    objects[DEFAULT_GUI_FONT] = Add(Font{MakeLogFont(-11, FW_NORMAL, "MS Sans Serif")}, true);
    objects[DEFAULT_PALETTE] = nullptr;
    // Takes the colour in use at this moment; from then on SetSysColors keeps the brushes in step.
    for (const auto& c : kSysColors) sysBrushes[c.index] = brush(GetSysColor(c.index));
  }
};
Stock& StockObjects() {
  static auto* s = new Stock;
  return *s;
}
// The 1x1 monochrome bitmap every new memory context starts with.
void* DefaultBitmap() {
  // Being stock, it is never marked as selected, so any number of memory contexts can hold it at
  // once and DeleteObject leaves it in place.
  static void* b = Add(Bitmap{std::make_shared<Surface>(1, 1, true), nullptr}, true);
  return b;
}

// Gives nullptr for a handle of another kind too, so a pen passed as a context is rejected like an
// unknown handle.
Dc* DcOf(HDC h) { return Get<Dc>(h); }

// The colours in use, by index; kNoColour for an index the table lacks.
// Read from any thread without the object lock.
constexpr DWORD kNoColour = 0xFFFFFFFF;
std::array<std::atomic<DWORD>, 32>& SysColors() {
  static auto* colours = [] {
    auto* a = new std::array<std::atomic<DWORD>, 32>;
    // Every slot is marked absent before the table's colours are laid over it, which leaves the
    // marker in the gaps. No real colour can equal the marker, as stored colours have a zero top
    // byte.
    for (auto& c : *a) c = kNoColour;
    for (const auto& c : kSysColors) (*a)[static_cast<std::size_t>(c.index)] = c.color;
    return a;
  }();
  return *colours;
}

}  // namespace

// An index out of range and one the table lacks both answer 0, which a caller cannot tell from
// black.
DWORD GetSysColor(int index) {
  if (index < 0 || index >= 32) return 0;
  // Relaxed order is enough because each colour stands alone: no other data is published through
  // it.
  const DWORD c = SysColors()[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
  return c == kNoColour ? 0 : c;
}

// Works in three stages: check all indexes, store colours and update brushes under the lock, then
// notify and repaint without it. A count of 0 passes the checks and still notifies and repaints.
BOOL SetSysColors(int count, const INT* indices, const COLORREF* colours) {
  if (count < 0 || (count > 0 && (!indices || !colours))) {
    window::SetLastError(window::kErrorInvalidParameter);
    return FALSE;
  }
  // All or nothing: an index the table does not hold refuses the call.
  for (int i = 0; i < count; ++i)
    if (indices[i] < 0 || indices[i] >= 32 || SysColors()[static_cast<std::size_t>(indices[i])].load() == kNoColour) {
      window::SetLastError(window::kErrorInvalidParameter);
      return FALSE;
    }
  {
    // This block ends before any window is told, because window procedures may run during the
    // notification and the lock must not be held then.
    Lock lock(Mutex());
    // Fetched before any colour is stored, so the brushes exist and each can be recoloured in the
    // loop below.
    Stock& stock = StockObjects();
    for (int i = 0; i < count; ++i) {
      // Clearing the top byte also keeps a caller's 0xFFFFFFFF from being stored as the absent
      // marker; it becomes white, 0x00FFFFFF.
      const COLORREF c = colours[i] & 0x00FFFFFF;
      SysColors()[static_cast<std::size_t>(indices[i])].store(c, std::memory_order_relaxed);
      // The system brushes keep their handles and take the new colour.
      if (auto* b = Get<Brush>(stock.sysBrushes[indices[i]])) b->color = c;
    }
  }
  // Every top-level window hears of it (the windows of other threads when
  // those threads next serve their messages), then everything is repainted.
  EnumWindows(
      [](HWND h, LPARAM) {
        SendNotifyMessageA(h, WM_SYSCOLORCHANGE, 0, 0);
        return TRUE;
      },
      0);
  // Captures nothing, so it converts to a plain WNDENUMPROC and can travel through the LPARAM of
  // the outer enumeration below.
  auto repaint = [](HWND h, LPARAM) {
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  };
  EnumWindows(
      [](HWND h, LPARAM l) {
        InvalidateRect(h, nullptr, TRUE);
        // The outer callback cannot capture either, so it gets the child callback back out of l.
        // Returning TRUE from both keeps the enumerations going to the end.
        EnumChildWindows(h, reinterpret_cast<WNDENUMPROC>(l), 0);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(static_cast<WNDENUMPROC>(repaint)));
  return TRUE;
}

// Null for an index out of range or absent from the table. The handle is shared and stock:
// DeleteObject on it reports success and leaves it alive.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 32) return nullptr;
  return static_cast<HBRUSH>(StockObjects().sysBrushes[index]);
}

// An unknown index gives 0, the same as a metric whose value is 0.
int GetSystemMetrics(int index) {
  for (const auto& m : kSysMetrics)
    if (m.index == index) return m.value;
  return 0;
}

// Null for gaps and for DEFAULT_PALETTE as well as for indexes out of range, so callers should
// test the result.
HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 18) return nullptr;
  return StockObjects().objects[index];
}

BOOL DeleteObject(HGDIOBJ object) {
  Lock lock(Mutex());
  Object* o = FindObject(object);
  // Contexts are refused here because they need DeleteDC, which also releases the selected bitmap.
  if (!o || std::holds_alternative<Dc>(*o)) return FALSE;
  // Reports success without removing anything, so a program may delete a stock handle it was given
  // without harming other users.
  if (IsStock(object)) return TRUE;
  // While selected, the bitmap's handle is still held in the context's state. Select another
  // bitmap in its place first, then delete.
  if (auto* b = std::get_if<Bitmap>(o); b && b->selectedInto) return FALSE;
  // Objects selected into a live context stay until they are deselected.
  // (Pens, brushes and fonts are looked up by handle on every use, so a
  // context holding a deleted one falls back to drawing nothing with it.)
  Remove(object);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  Lock lock(Mutex());
  Object* o = FindObject(object);
  if (!o) return 0;
  // Indexed by the position of the type in the Object variant: icons and image lists, at 5 and 6,
  // answer 0. Reordering the variant means reordering this list. Contexts are answered before the
  // lookup because they need the memory test.
  static constexpr DWORD kinds[] = {OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION, 0, 0, OBJ_DC};
  if (auto* dc = std::get_if<Dc>(o)) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  return kinds[o->index()];
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  Lock lock(Mutex());
  Object* o = FindObject(object);
  if (!o) return 0;
  // Shared protocol for all kinds: a null buffer asks for the size, a buffer that is too small
  // gets nothing and 0, and a larger one has just the structure's bytes written.
  auto give = [&](const auto& value) -> int {
    int n = static_cast<int>(sizeof value);
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, &value, sizeof value);
    return n;
  };
  if (auto* b = std::get_if<Bitmap>(o)) {
    // Row bytes follow the layout GetBitmapBits gives: 17 monochrome pixels take ((17+15)/16)*2 =
    // 4 bytes, 17 colour pixels take 68. A bitmap made from 24-bit data reports 32, the depth it
    // is stored at. The bits pointer is null, so pixels have to be fetched separately.
    BITMAP bm{0,
              b->surface->w,
              b->surface->h,
              b->surface->mono ? ((b->surface->w + 15) / 16) * 2 : b->surface->w * 4,
              1,
              static_cast<WORD>(b->surface->mono ? 1 : 32),
              nullptr};
    return give(bm);
  }
  // A LOGPEN carries its width in the x of a POINT; y is left 0.
  if (auto* p = std::get_if<Pen>(o)) return give(LOGPEN{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color});
  if (auto* b = std::get_if<Brush>(o)) return give(LOGBRUSH{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)});
  if (auto* f = std::get_if<Font>(o)) return give(f->lf);
  return 0;
}

// Widths of 0 and below become 1, so a stored pen is at least one pixel wide. An unknown style
// gives no pen.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  return static_cast<HPEN>(Add(Pen{style, std::max(width, 1), color & 0xFFFFFF}));
}
HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}
HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(Add(Brush{BS_SOLID, color & 0xFFFFFF, 0, nullptr}));
}
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return static_cast<HBRUSH>(Add(Brush{BS_HATCHED, color & 0xFFFFFF, hatch, nullptr}));
}
// The brush gets its own copy of the pixels, so drawing on the bitmap or deleting it later does
// not change the brush. An empty bitmap is refused, having no pixel to repeat.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Lock lock(Mutex());
  auto* b = Get<Bitmap>(bitmap);
  if (!b || b->surface->w == 0 || b->surface->h == 0) return nullptr;
  return static_cast<HBRUSH>(Add(Brush{BS_PATTERN, 0, 0, std::make_shared<Surface>(*b->surface)}));
}
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    // Hands out the shared stock brush rather than a new object; deleting it has no effect.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    // For this style lbHatch carries a bitmap handle instead of a hatch number.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
  }
  return nullptr;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  // The three style flags are reduced to 0 or 1, so a caller's 256 still counts as set instead of
  // being cut to a zero byte.
  LOGFONTA lf{height,
              width,
              escapement,
              orientation,
              weight,
              static_cast<BYTE>(italic != 0),
              static_cast<BYTE>(underline != 0),
              static_cast<BYTE>(strikeOut != 0),
              static_cast<BYTE>(charSet),
              static_cast<BYTE>(outPrecision),
              static_cast<BYTE>(clipPrecision),
              static_cast<BYTE>(quality),
              static_cast<BYTE>(pitchAndFamily),
              {}};
  if (face) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return CreateFontIndirectA(&lf);
}
HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  Font f{*font};
  // The caller's name may fill the whole array without a terminator. Ending the copy here keeps
  // later string reads inside it.
  f.lf.lfFaceName[sizeof f.lf.lfFaceName - 1] = '\0';
  return static_cast<HFONT>(Add(f));
}

// Accepts depths 1, 24 and 32, but stores every pixel in 32 bits; just the mono flag records a
// 1-bit bitmap. A zero width or height is allowed and gives an empty surface. Without bits the
// bitmap starts black.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32 && bitsPerPixel != 24))
    return nullptr;
  // The product is taken in 64 bits, since 65536 x 65536 would overflow an int. The limit of
  // 67,108,864 pixels is 256 MiB of storage; 8192 x 8192 just fits.
  if (static_cast<long long>(width) * height > (1LL << 26)) return nullptr;
  auto s = std::make_shared<Surface>(width, height, bitsPerPixel == 1);
  if (bits) {
    const auto* p = static_cast<const std::uint8_t*>(bits);
    if (bitsPerPixel == 1) {
      // Rows are padded to 16 bits, so 17 pixels use 4 bytes. The leftmost pixel is the highest
      // bit: x = 10 is read from byte 1, shifted right by 5.
      std::size_t stride = static_cast<std::size_t>((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s->At(x, y) = (p[y * stride + x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
    } else if (bitsPerPixel == 24) {
      // Rounds the row up to an even number of bytes: 3 pixels are 9 bytes and take 10, while 2
      // pixels are 6 and stay 6.
      std::size_t stride = (static_cast<std::size_t>(width) * 3 + 1) & ~std::size_t{1};
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Source bytes run blue, green, red, the reverse of how they read in 0x00RRGGBB.
          const auto* q = p + y * stride + x * 3;
          s->At(x, y) = (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
        }
    } else {
      // Rows of 32-bit pixels have no padding, so one copy does; the caller must supply width *
      // height * 4 bytes.
      std::memcpy(s->px.data(), bits, s->px.size() * 4);
      // Clears the fourth byte, which may hold alpha, to keep the 0x00RRGGBB form that pixel
      // comparisons count on.
      for (auto& v : s->px) v &= 0xFFFFFF;
    }
  }
  return static_cast<HBITMAP>(Add(Bitmap{s, nullptr}));
}

// A null context stands for the screen and gives a colour bitmap; a non-null handle that is no
// context fails. A fresh memory context still holds its 1x1 monochrome bitmap, so asking it yields
// a monochrome one: pass the window's context to get colour.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d && dc) return nullptr;
  // A memory context is as deep as its bitmap; the screen is colour.
  bool mono = d && d->memory && d->surface && d->surface->mono;
  return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

// Builds the full layout first and then copies as much as fits, so a short buffer gets a leading
// part and the return value tells how many bytes. A null buffer gives 0, not the size.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID out) {
  Lock lock(Mutex());
  auto* b = Get<Bitmap>(bitmap);
  if (!b || !out || size < 0) return 0;
  const Surface& sf = *b->surface;
  // The layout CreateBitmap takes: monochrome rows of bits padded to 16,
  // colour rows of 32-bit pixels.
  std::vector<std::uint8_t> bytes;
  if (sf.mono) {
    std::size_t stride = static_cast<std::size_t>((sf.w + 15) / 16) * 2;
    // Zero filling matters: the loop only sets bits for non-black pixels, and the padding bits at
    // the end of each row stay 0.
    bytes.assign(stride * static_cast<std::size_t>(sf.h), 0);
    for (int y = 0; y < sf.h; ++y)
      for (int x = 0; x < sf.w; ++x)
        if (sf.px[static_cast<std::size_t>(y) * sf.w + x])
          bytes[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  } else {
    bytes.resize(sf.px.size() * 4);
    std::memcpy(bytes.data(), sf.px.data(), bytes.size());
  }
  LONG n = std::min<LONG>(size, static_cast<LONG>(bytes.size()));
  std::memcpy(out, bytes.data(), static_cast<std::size_t>(n));
  return n;
}

// Corners may come in any order. An empty rectangle still gives a valid handle, to a region with
// no rectangles, which serves as a destination for CombineRgn.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Region r;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left < right && top < bottom) r.rects.push_back(RECT{left, top, right, bottom});
  return static_cast<HRGN>(Add(r));
}
HRGN CreateRectRgnIndirect(LPCRECT rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

namespace {
// Counts the stored rectangles, not the shape. Joining {0,0,10,10} and {10,0,20,10} leaves two
// entries and so reports COMPLEXREGION, although together they form one rectangle.
int Complexity(const Region& r) {
  if (r.rects.empty()) return NULLREGION;
  return r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// Cuts b out of a before appending it, so the list stays free of overlaps: {0,0,10,10} with
// {5,0,15,10} becomes {0,0,5,10} and {5,0,15,10}.
std::vector<RECT> Union(std::vector<RECT> a, const std::vector<RECT>& b) {
  for (const RECT& r : b) a = Subtract(a, r);
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Each pass works on what the previous one left, so the number of pieces can grow with every
// rectangle of b.
std::vector<RECT> Minus(std::vector<RECT> a, const std::vector<RECT>& b) {
  for (const RECT& r : b) a = Subtract(a, r);
  return a;
}
}  // namespace

// The destination must already exist, and may be the same region as a or b: the result is built in
// a separate list and moved in at the end. An unknown mode leaves the destination as it was.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  Lock lock(Mutex());
  auto* d = Get<Region>(dest);
  auto* ra = Get<Region>(a);
  // A copy ignores b, so a stands in for it and a null b passes the check below.
  auto* rb = mode == RGN_COPY ? ra : Get<Region>(b);
  if (!d || !ra || !rb) return ERROR;
  std::vector<RECT> out;
  switch (mode) {
    case RGN_AND: out = Intersect(ra->rects, rb->rects); break;
    case RGN_OR: out = Union(ra->rects, rb->rects); break;
    case RGN_DIFF: out = Minus(ra->rects, rb->rects); break;
    // The two differences share no area, so joining them gives exactly what lies in one region but
    // not in both.
    case RGN_XOR: out = Union(Minus(ra->rects, rb->rects), Minus(rb->rects, ra->rects)); break;
    case RGN_COPY: out = ra->rects; break;
    default: return ERROR;
  }
  d->rects = std::move(out);
  return Complexity(*d);
}

// Changes the region behind an existing handle. Contexts that already took it as their clip keep
// their own copy of the old rectangles.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  Lock lock(Mutex());
  auto* r = Get<Region>(region);
  if (!r) return FALSE;
  r->rects.clear();
  if (left < right && top < bottom) r->rects.push_back(RECT{left, top, right, bottom});
  return TRUE;
}

namespace {
// An empty list gives an all-zero rectangle; otherwise the smallest one that encloses every entry.
RECT Bounds(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT{};
  RECT b = rects[0];
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}
}  // namespace

int GetRgnBox(HRGN region, LPRECT box) {
  Lock lock(Mutex());
  auto* r = Get<Region>(region);
  if (!r || !box) return ERROR;
  *box = Bounds(r->rects);
  return Complexity(*r);
}
BOOL PtInRegion(HRGN region, int x, int y) {
  Lock lock(Mutex());
  auto* r = Get<Region>(region);
  return r && InClip(r->rects, x, y);
}
// Works for an empty region too, which stays empty and reports NULLREGION.
int OffsetRgn(HRGN region, int dx, int dy) {
  Lock lock(Mutex());
  auto* r = Get<Region>(region);
  if (!r) return ERROR;
  for (RECT& q : r->rects) OffsetRect(&q, dx, dy);
  return Complexity(*r);
}

namespace {
// The state holds handles, not pointers, to the stock objects. A window context leaves here
// without a surface, and NewWindowDc has to place it before it can draw.
Dc NewDc(bool memory) {
  Dc dc;
  dc.memory = memory;
  dc.st.pen = GetStockObject(BLACK_PEN);
  dc.st.brush = GetStockObject(WHITE_BRUSH);
  dc.st.font = GetStockObject(SYSTEM_FONT);
  if (memory) {
    // Handle and surface are set together: st.bitmap names the bitmap and dc.surface is where
    // drawing goes. Every later change of bitmap must keep the two in step.
    dc.st.bitmap = DefaultBitmap();
    dc.surface = Get<Bitmap>(dc.st.bitmap)->surface;
  }
  return dc;
}
}  // namespace

// The given context is only checked for validity. None of its attributes, clip or origins pass to
// the new one, which starts with the defaults.
HDC CreateCompatibleDC(HDC dc) {
  Lock lock(Mutex());
  if (dc && !DcOf(dc)) return nullptr;
  return static_cast<HDC>(Add(NewDc(true)));
}

namespace gdi::detail {
HDC NewWindowDc(HWND hwnd) {
  Lock lock(Mutex());
  Dc dc = NewDc(false);
  dc.hwnd = hwnd;
  // Placement comes before Add, so a window that cannot be placed leaves no handle behind in the
  // table.
  if (!PlaceWindowDc(dc, hwnd)) return nullptr;
  return static_cast<HDC>(Add(std::move(dc)));
}
void FreeDc(HDC dc) {
  Lock lock(Mutex());
  if (auto* d = DcOf(dc)) {
    // Frees the bitmap to be deleted or selected elsewhere. This must precede Remove, after which
    // d is dangling. Window contexts have no bitmap handle, so the lookup finds nothing.
    if (auto* b = Get<Bitmap>(d->st.bitmap)) b->selectedInto = nullptr;
    Remove(dc);
  }
}
}  // namespace gdi::detail

BOOL DeleteDC(HDC dc) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  FreeDc(dc);
  return TRUE;
}

// Memory contexts have no window and give null, as an invalid handle does.
HWND WindowFromDC(HDC dc) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  return d ? d->hwnd : nullptr;
}

// The kind of object decides which slot is replaced, and the old handle comes back so the caller
// can put it back later. Null means nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  Object* o = FindObject(object);
  if (!d || !o) return nullptr;
  auto swap = [](HGDIOBJ& slot, HGDIOBJ value) {
    HGDIOBJ old = slot;
    slot = value;
    return old;
  };
  if (std::holds_alternative<Pen>(*o)) return swap(d->st.pen, object);
  if (std::holds_alternative<Brush>(*o)) return swap(d->st.brush, object);
  if (std::holds_alternative<Font>(*o)) return swap(d->st.font, object);
  if (auto* b = std::get_if<Bitmap>(o)) {
    if (!d->memory) return nullptr;
    // Selecting the bitmap again into the context that already holds it is allowed; any other
    // holder refuses it.
    if (b->selectedInto && b->selectedInto != dc) return nullptr;
    // The old mark is cleared before the new one is set. In the reverse order, reselecting the
    // same bitmap would end with it unmarked and open to deletion.
    if (auto* old = Get<Bitmap>(d->st.bitmap)) old->selectedInto = nullptr;
    if (!IsStock(object)) b->selectedInto = dc;
    d->surface = b->surface;
    return swap(d->st.bitmap, object);
  }
  if (auto* r = std::get_if<Region>(o)) {
    // The rectangles are copied as they are, in device units, so the region can be changed or
    // deleted afterwards. What comes back is a complexity code, not a handle to select again.
    d->st.clip = r->rects;
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(Complexity(*r)));
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return nullptr;
  switch (kind) {
    case OBJ_PEN: return d->st.pen;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_FONT: return d->st.font;
    case OBJ_BITMAP: return d->st.bitmap;
  }
  return nullptr;
}

// Saves the selections, colours, modes, origins and clip. The surface, its origin and the visible
// area belong to the context and are not saved. The result is the new level, counted from 1.
int SaveDC(HDC dc) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  d->saved.push_back(d->st);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  int n = static_cast<int>(d->saved.size());
  // With three states saved, -1 means level 3 and -2 means level 2. Zero falls below 1 and is
  // refused by the next line.
  int level = saved < 0 ? n + 1 + saved : saved;  // -1 is the latest
  if (level < 1 || level > n) return FALSE;
  // Copied out first, because the resize below destroys that entry. Restoring level 2 of 3 drops
  // levels 2 and 3 and leaves one state saved.
  DcState st = d->saved[static_cast<std::size_t>(level - 1)];
  d->saved.resize(static_cast<std::size_t>(level - 1));
  // When the bitmap was changed since the save, the mark moves from the current one to the saved
  // one and the surface follows, as in SelectObject.
  if (st.bitmap != d->st.bitmap && d->memory) {
    auto* b = Get<Bitmap>(st.bitmap);
    if (!b) return FALSE;
    if (auto* old = Get<Bitmap>(d->st.bitmap)) old->selectedInto = nullptr;
    if (!IsStock(st.bitmap)) b->selectedInto = dc;
    d->surface = b->surface;
  }
  d->st = std::move(st);
  return TRUE;
}

// Apart from the depth, the answers do not depend on the context: a memory context also reports
// the screen's size and 96 dots per inch.
int GetDeviceCaps(HDC dc, int index) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return d->surface && d->surface->mono ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800;  // bitblt, bitmaps over 64k, stretchblt
  }
  return 0;
}

// Generates a setter and getter pair for a field that accepts any value. `bad` is returned for an
// invalid context; it lies outside the normal values, so callers can tell it from a real old one.
#define DC_SETTER(fn, getter, type, field, bad) \
  type fn(HDC dc, type value) {                 \
    Lock lock(Mutex());                         \
    Dc* d = DcOf(dc);                           \
    if (!d) return bad;                         \
    type old = d->st.field;                     \
    d->st.field = value;                        \
    return old;                                 \
  }                                             \
  type getter(HDC dc) {                         \
    Lock lock(Mutex());                         \
    Dc* d = DcOf(dc);                           \
    return d ? d->st.field : bad;               \
  }
DC_SETTER(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
DC_SETTER(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
DC_SETTER(SetTextAlign, GetTextAlign, UINT, align, 0xFFFFFFFF)
#undef DC_SETTER

namespace {
// Replaces one field of the context's state when `ok`; answers the old value
// (0 for a bad context or value).
template <class T>
T Exchange(HDC dc, T DcState::*field, T value, bool ok) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !ok) return T{};
  // A refused value leaves the field untouched and answers 0, which is not a valid background,
  // drawing or mapping mode, so it marks failure clearly.
  return std::exchange(d->st.*field, value);
}
template <class T>
T Read(HDC dc, T DcState::*field) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  return d ? d->st.*field : T{};
}
}  // namespace

int SetBkMode(HDC dc, int mode) { return Exchange(dc, &DcState::bkMode, mode, mode == TRANSPARENT || mode == OPAQUE); }
int GetBkMode(HDC dc) { return Read(dc, &DcState::bkMode); }
int SetROP2(HDC dc, int mode) { return Exchange(dc, &DcState::rop2, mode, mode >= 1 && mode <= 16); }
// Only the pixel mapping is drawn; other modes are refused rather than drawn
// at the wrong scale.
int SetMapMode(HDC dc, int mode) { return Exchange(dc, &DcState::mapMode, mode, mode == MM_TEXT); }
int GetMapMode(HDC dc) { return Read(dc, &DcState::mapMode); }
int SetStretchBltMode(HDC dc, int mode) { return Exchange(dc, &DcState::stretchMode, mode, true); }

namespace {
// Sets one of the state's points, or moves it when `offset` is true. The previous value is handed
// out before the change; `old` may be null.
BOOL SetPoint(HDC dc, POINT DcState::*field, int x, int y, LPPOINT old, bool offset) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  POINT& p = d->st.*field;
  if (old) *old = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}
BOOL GetPoint(HDC dc, POINT DcState::*field, LPPOINT out) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !out) return FALSE;
  *out = d->st.*field;
  return TRUE;
}
}  // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetPoint(dc, &DcState::vpOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC dc, LPPOINT out) { return GetPoint(dc, &DcState::vpOrg, out); }
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetPoint(dc, &DcState::winOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC dc, LPPOINT out) { return GetPoint(dc, &DcState::winOrg, out); }
// Adds to the present origin, so repeated calls accumulate: from 5, two offsets of 10 give 25.
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
  return SetPoint(dc, &DcState::vpOrg, dx, dy, old, true);
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetPoint(dc, &DcState::brushOrg, x, y, old, false); }
BOOL GetCurrentPositionEx(HDC dc, LPPOINT out) { return GetPoint(dc, &DcState::pos, out); }

// Reverses the origin part of ToSurface and leaves dc.origin out, since device units start at the
// context's own corner. With winOrg.x 10 and vpOrg.x 5, device 25 becomes logical 30. A null array
// is accepted when count is 0.
BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || (!points && count)) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x += d->st.winOrg.x - d->st.vpOrg.x;
    points[i].y += d->st.winOrg.y - d->st.vpOrg.y;
  }
  return TRUE;
}
// The exact inverse of DPtoLP: with the same origins, logical 30 goes back to device 25.
BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || (!points && count)) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x -= d->st.winOrg.x - d->st.vpOrg.x;
    points[i].y -= d->st.winOrg.y - d->st.vpOrg.y;
  }
  return TRUE;
}

namespace {
// Judges the area that can really be drawn on, after surface and visibility are applied. A
// one-rectangle clip lying wholly off the surface therefore reports NULLREGION.
int ClipComplexity(const Dc& d) {
  auto clip = ClipRects(d);
  if (clip.empty()) return NULLREGION;
  return clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// The context's current clip in its own device units.
std::vector<RECT> DeviceClip(const Dc& d) {
  if (d.st.clip) return *d.st.clip;
  // Stands for no clip, so the set operations have an area to cut from. The bound of 268,435,456
  // is far beyond any surface, yet leaves room to add an origin without overflowing 32 bits.
  return {RECT{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28}};
}
}  // namespace

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return ERROR;
  if (!region) {
    // A null region has a meaning just for RGN_COPY, where it removes the clip; selecting an empty
    // region instead blocks all drawing.
    if (mode != RGN_COPY) return ERROR;
    d->st.clip.reset();
    return ClipComplexity(*d);
  }
  auto* r = Get<Region>(region);
  if (!r) return ERROR;
  // Taken as a copy before the switch, because the cases overwrite the clip it comes from. Region
  // coordinates are device units and are not moved by the window or viewport origin.
  std::vector<RECT> cur = DeviceClip(*d);
  switch (mode) {
    case RGN_COPY: d->st.clip = r->rects; break;
    case RGN_AND: d->st.clip = Intersect(cur, r->rects); break;
    case RGN_OR: d->st.clip = Union(cur, r->rects); break;
    case RGN_DIFF: d->st.clip = Minus(cur, r->rects); break;
    case RGN_XOR: d->st.clip = Union(Minus(cur, r->rects), Minus(r->rects, cur)); break;
    default: return ERROR;
  }
  return ClipComplexity(*d);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return ERROR;
  // The rectangle arrives in logical units but the clip is kept in device units, so it goes to the
  // surface and back by the context's origin. With vpOrg.x 5 and origin.x 100, left 10 becomes 115
  // and then 15.
  RECT r = ToSurface(*d, RECT{left, top, right, bottom});
  OffsetRect(&r, -d->origin.x, -d->origin.y);
  d->st.clip = Intersect(DeviceClip(*d), {r});
  return ClipComplexity(*d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return ERROR;
  RECT r = ToSurface(*d, RECT{left, top, right, bottom});
  OffsetRect(&r, -d->origin.x, -d->origin.y);
  d->st.clip = Subtract(DeviceClip(*d), r);
  return ClipComplexity(*d);
}

int GetClipBox(HDC dc, LPRECT box) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !box) return ERROR;
  auto clip = ClipRects(*d);
  RECT b = Bounds(clip);
  // An empty clip keeps its all-zero box; shifting it would report a meaningless position.
  if (!clip.empty()) {
    // Back to logical units.
    POINT o = ToSurface(*d, 0, 0);
    // The surface position of logical (0,0) is the sum of all the shifts, so subtracting it undoes
    // the mapping in one step.
    OffsetRect(&b, -o.x, -o.y);
  }
  *box = b;
  return ClipComplexity(*d);
}

BOOL PtVisible(HDC dc, int x, int y) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // Clip rectangles are in surface coordinates, so the point is mapped there before the test.
  POINT p = ToSurface(*d, x, y);
  return InClip(ClipRects(*d), p.x, p.y);
}

// Multiplies and divides with a 64-bit intermediate: 10 * 96 / 72 is (960 + 36) / 72 = 13. Failure
// answers -1, which is also a possible true result, for instance of -1 * 1 / 1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long v = static_cast<long long>(number) * numerator;
  // Rounds half away from zero, as the platform does.
  long long q = (std::llabs(v) + std::llabs(static_cast<long long>(denominator)) / 2) /
                std::llabs(static_cast<long long>(denominator));
  // Rounding was done on magnitudes, and the sign is put back here when exactly one side is
  // negative: -7 * 1 / 2 gives (7 + 1) / 2 = 4, then -4.
  if ((v < 0) != (denominator < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
