// Window device contexts and pictures of window trees.
//
// Every top-level window owns a backing surface the size of its rectangle;
// a context for any window of that tree draws on it, offset to the window's
// client origin and confined to the part of the window its ancestors leave
// visible (BeginPaint narrows that to the update rectangle). The layer plugs
// itself into the window system's paint hook when the library loads.
// RenderWindow repaints a tree and copies the backing surface out.
#include <algorithm>
#include <map>

#include "base/text.h"
#include "internal.h"
#include "window/system.h"

using namespace gdi::detail;

namespace {

constexpr UINT kWmNcPaint = 0x0085;

std::map<HWND, std::shared_ptr<Surface>>& Backing() {
  static auto* m = new std::map<HWND, std::shared_ptr<Surface>>;
  return *m;
}

std::shared_ptr<Surface> ScreenSurface() {
  static auto s = std::make_shared<Surface>(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), false);
  return s;
}

// Pictures stop at this size on a side: a window sized past it is drawn
// clipped rather than exhausting memory.
constexpr int kMaxSide = 16384;

std::shared_ptr<Surface> BackingFor(HWND root, int w, int h) {
  w = std::clamp(w, 0, kMaxSide);
  h = std::clamp(h, 0, kMaxSide);
  auto& m = Backing();
  for (auto it = m.begin(); it != m.end();) it = IsWindow(it->first) ? std::next(it) : m.erase(it);
  auto& s = m[root];
  if (!s || s->w != w || s->h != h) {
    auto fresh = std::make_shared<Surface>(w, h, false);
    if (s)
      for (int y = 0; y < std::min(h, s->h); ++y)
        for (int x = 0; x < std::min(w, s->w); ++x) fresh->At(x, y) = s->At(x, y);
    s = fresh;
  }
  return s;
}

class Provider : public window::PaintDeviceProvider {
 public:
  HDC Acquire(HWND hwnd, const RECT& paintRect) override {
    Lock lock(Mutex());
    HDC dc = NewWindowDc(hwnd);
    if (Dc* d = Get<Dc>(dc)) {
      RECT r = paintRect;
      OffsetRect(&r, d->origin.x, d->origin.y);
      d->visible = Intersect(d->visible, {r});
    }
    return dc;
  }
  void Release(HWND, HDC dc) override { FreeDc(dc); }
};

[[maybe_unused]] const bool kInstalled = [] {
  window::SetPaintDeviceProvider(std::make_shared<Provider>());
  return true;
}();

}  // namespace

namespace gdi::detail {

bool PlaceWindowDc(Dc& dc, HWND hwnd) {
  if (!hwnd) {
    dc.surface = ScreenSurface();
    dc.origin = POINT{};
    dc.visible = {RECT{0, 0, dc.surface->w, dc.surface->h}};
    return true;
  }
  if (!IsWindow(hwnd)) return false;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) root = hwnd;
  RECT rr;
  GetWindowRect(root, &rr);
  dc.surface = BackingFor(root, rr.right - rr.left, rr.bottom - rr.top);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  dc.origin = POINT{o.x - rr.left, o.y - rr.top};
  std::vector<RECT> vis{RECT{0, 0, dc.surface->w, dc.surface->h}};
  for (HWND w = hwnd; w && w != root; w = GetParent(w)) {
    if (!(GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE)) {
      vis.clear();
      break;
    }
    RECT wr;
    GetWindowRect(w, &wr);
    OffsetRect(&wr, -rr.left, -rr.top);
    vis = Intersect(vis, {wr});
  }
  dc.visible = vis;
  return true;
}

}  // namespace gdi::detail

HDC GetDC(HWND hwnd) { return NewWindowDc(hwnd); }
HDC GetWindowDC(HWND hwnd) { return NewWindowDc(hwnd); }

int ReleaseDC(HWND, HDC dc) {
  Lock lock(Mutex());
  Dc* d = Get<Dc>(dc);
  if (!d || d->memory) return 0;
  FreeDc(dc);
  return 1;
}

namespace {

// What the class's background brush would paint on erase.
void EraseClassBackground(HWND h) {
  char name[256] = {};
  GetClassNameA(h, name, sizeof name);
  WNDCLASSA wc{};
  HBRUSH brush = nullptr;
  if (GetClassInfoA(nullptr, name, &wc)) brush = wc.hbrBackground;
  if (!brush && EqualsNoCase(name, "#32770")) brush = GetSysColorBrush(COLOR_BTNFACE);
  if (!brush) return;
  HDC dc = GetDC(h);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, brush);
  ReleaseDC(h, dc);
}

void DrawFrame(HWND h) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
  if (!(style & WS_BORDER) && !(ex & (WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME))) return;
  HDC dc = GetDC(h);
  RECT r;
  GetClientRect(h, &r);
  if (ex & WS_EX_DLGMODALFRAME) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_CLIENTEDGE)
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  else if (style & WS_BORDER)
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  ReleaseDC(h, dc);
}

void PaintTree(HWND h, bool root) {
  if (!root && !(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE)) return;
  EraseClassBackground(h);
  InvalidateRect(h, nullptr, TRUE);
  SendMessageA(h, kWmNcPaint, 1, 0);
  SendMessageA(h, WM_PAINT, 0, 0);
  DrawFrame(h);
  std::vector<HWND> kids;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) PaintTree(*it, false);
}

// The title bar a top-level window with a caption shows above its client
// area (the window system keeps no non-client area of its own): the active
// caption colour, SM_CYCAPTION rows high, the window text in bold caption
// text from the left edge. Empty for child windows and windows without a
// caption.
gdi::Image CaptionBar(HWND h) {
  gdi::Image bar;
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  if ((style & WS_CAPTION) != WS_CAPTION || (style & WS_CHILD)) return bar;
  RECT client;
  GetClientRect(h, &client);
  int w = std::clamp<int>(client.right, 0, kMaxSide), ch = GetSystemMetrics(SM_CYCAPTION);
  if (w <= 0) return bar;
  int n = GetWindowTextLengthA(h);
  std::string title(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(h, title.data(), n + 1);
  title.resize(static_cast<std::size_t>(n));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(w, ch, 1, 32, nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT r{0, 0, w, ch};
  FillRect(dc, &r, GetSysColorBrush(COLOR_ACTIVECAPTION));
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  RECT t{4, 0, w - 4, ch};
  DrawTextA(dc, title.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  bar = gdi::BitmapImage(bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return bar;
}

}  // namespace

namespace gdi {

Image RenderWindow(HWND hwnd) {
  Image img;
  if (!IsWindow(hwnd)) return img;
  PaintTree(hwnd, true);
  Image caption = CaptionBar(hwnd);
  HDC dc = GetDC(hwnd);
  Lock lock(Mutex());
  Dc* d = Get<Dc>(dc);
  if (!d) return img;
  RECT r;
  GetClientRect(hwnd, &r);
  img.width = std::clamp<int>(r.right, 0, kMaxSide);
  img.height = std::clamp<int>(r.bottom, 0, kMaxSide);
  img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0xFF000000u);
  // Row by row, the part of each row that lies on the surface.
  const Surface& from = *d->surface;
  const int x0 = std::max(0, -d->origin.x), x1 = std::min(img.width, from.w - d->origin.x);
  for (int y = 0; y < img.height; ++y) {
    const int sy = y + d->origin.y;
    if (sy < 0 || sy >= from.h || x0 >= x1) continue;
    const std::uint32_t* in = &from.px[static_cast<std::size_t>(sy) * from.w];
    std::uint32_t* out = &img.pixels[static_cast<std::size_t>(y) * img.width];
    for (int x = x0; x < x1; ++x) out[x] = 0xFF000000u | in[x + d->origin.x];
  }
  FreeDc(dc);
  if (caption.width == img.width && caption.height > 0) {
    caption.pixels.insert(caption.pixels.end(), img.pixels.begin(), img.pixels.end());
    caption.height += img.height;
    return caption;
  }
  return img;
}

bool WritePng(const Image& image, const std::string& path, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    if (error) *error = "the picture is empty";
    return false;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  auto* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t v = image.Argb(x, y), a = v >> 24;
      auto pre = [&](int sh) { return ((((v >> sh) & 0xFF) * a + 127) / 255) << sh; };
      reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = (a << 24) | pre(16) | pre(8) | pre(0);
    }
  cairo_surface_mark_dirty(s);
  cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) {
    if (error) *error = std::string("cannot write the PNG file: ") + cairo_status_to_string(st);
    return false;
  }
  return true;
}

bool SnapshotWindow(HWND hwnd, const std::string& path, std::string* error) {
  if (!IsWindow(hwnd)) {
    if (error) *error = "not a window";
    return false;
  }
  return WritePng(RenderWindow(hwnd), path, error);
}

}  // namespace gdi
