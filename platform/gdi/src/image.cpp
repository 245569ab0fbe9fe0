// Images: PNG, BMP and ICO decoding, the per-module image resources, bitmap
// and icon loading, icon drawing, and masked image lists (draw, with overlay,
// selected, as mask).
//
// Decoders check every size and offset against the bytes they were given
// before reading, so a damaged file answers an error and never reads past
// its end. Images are at most 16384 pixels a side.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "base/text.h"
#include "internal.h"
#include "window/resources.h"

using namespace gdi::detail;

namespace {

// Limits the sides of decoded bitmaps and of image list cells. A full square of this size has
// 268435456 pixels, a count that still fits a 32-bit int.
constexpr int kMaxSide = 16384;

// Little-endian reads put together byte by byte, so the data needs no alignment. The top byte is
// widened to unsigned first, because shifting a byte of 0x80 or more by 24 would reach the sign
// bit of an int. Callers must have checked that the bytes exist.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Records the reason if the caller wants one. The decoders use it in a comma expression, so one
// statement both sets the error and returns nothing.
bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

// The reading position within bytes owned by the caller, handed to cairo as the closure. `at`
// never passes the end, so the subtraction in ReadChunk cannot wrap.
struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};
cairo_status_t ReadChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // Compares with what is left instead of adding to the position, which could overflow. A short
  // read is an error; nothing is partly copied.
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Takes over the surface and destroys it on both the failing and the successful path, so callers
// must not use it afterwards. Cairo reports a failed decode through the surface's status and not
// by a null pointer.
std::optional<gdi::Image> FromCairo(cairo_surface_t* s, std::string* error) {
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    Fail(error, "not a readable PNG image");
    cairo_surface_destroy(s);
    return std::nullopt;
  }
  cairo_surface_flush(s);
  gdi::Image img;
  img.width = cairo_image_surface_get_width(s);
  img.height = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  auto fmt = cairo_image_surface_get_format(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      // Without an alpha format the top byte is undefined, so such pixels are made opaque.
      if (fmt != CAIRO_FORMAT_ARGB32) v |= 0xFF000000;
      std::uint32_t a = v >> 24;
      // Fully opaque and fully transparent pixels need no division, and alpha 0 would divide by
      // zero. Adding half of alpha rounds to the nearest: alpha 128 with a stored 64 gives (16320
      // + 64) / 128 = 128. The minimum catches a channel larger than its alpha.
      if (a && a != 255) {
        // Undo cairo's premultiplication.
        auto un = [&](int sh) { return std::min<std::uint32_t>(255, (((v >> sh) & 0xFF) * 255 + a / 2) / a) << sh; };
        v = (a << 24) | un(16) | un(8) | un(0);
      }
      img.pixels[static_cast<std::size_t>(y) * img.width + x] = v;
    }
  cairo_surface_destroy(s);
  return img;
}

std::optional<gdi::Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
  // The reader can live on the stack because cairo pulls the whole stream before the call returns.
  PngReader r{bytes, 0};
  return FromCairo(cairo_image_surface_create_from_png_stream(ReadChunk, &r), error);
}

// A device-independent bitmap: the header at `p` (size n), pixels at `bits`.
// `icon` halves the height and reads the AND mask after the colours.
std::optional<gdi::Image> DecodeDib(std::span<const std::uint8_t> all, std::size_t header, std::size_t bitsAt,
                                    bool icon, std::string* error) {
  // The fixed 40 bytes must be present before any field is read; the header's own size is then
  // checked in turn, as it may be longer.
  if (header + 40 > all.size()) return Fail(error, "bitmap header is cut short"), std::nullopt;
  const std::uint8_t* h = all.data() + header;
  std::uint32_t hsize = Le32(h);
  if (hsize < 40 || header + hsize > all.size()) return Fail(error, "bitmap header is cut short"), std::nullopt;
  auto width = static_cast<std::int32_t>(Le32(h + 4));
  auto height = static_cast<std::int32_t>(Le32(h + 8));
  int bpp = Le16(h + 14);
  std::uint32_t compression = Le32(h + 16);
  std::uint32_t used = Le32(h + 32);
  if (compression != 0 && compression != 3) return Fail(error, "compressed bitmaps are not read"), std::nullopt;
  // A negative height marks rows stored from the top down; otherwise the first stored row is the
  // bottom one.
  bool topDown = height < 0;
  if (height < 0) height = -height;
  // An icon's header counts the colour rows and the mask rows together, so a 32x32 icon says 64.
  if (icon) height /= 2;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return Fail(error, "bitmap size out of range"), std::nullopt;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return Fail(error, "unsupported bitmap depth"), std::nullopt;
  // A colour count of 0 means the full palette for the depth, for example 16 entries at 4 bits.
  // Deeper formats have no palette to look up here.
  std::size_t palCount = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  // With compression 3 and the plain 40-byte header, three 4-byte channel masks sit between header
  // and palette and have to be stepped over.
  std::size_t palAt = header + hsize + (compression == 3 && hsize == 40 ? 12 : 0);
  if (palCount > 256 || palAt + palCount * 4 > all.size()) return Fail(error, "palette is cut short"), std::nullopt;
  // Zero means that the pixels follow the palette directly, which is how DecodeIco calls this; a
  // BMP file states its own offset.
  if (bitsAt == 0) bitsAt = palAt + palCount * 4;
  // Rows are padded to whole 4-byte units. Five pixels at 24 bits take 15 bytes and are stored in
  // 16. The mask is a one-bit image padded by the same rule.
  std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
  std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  std::size_t need = stride * height + (icon ? maskStride * height : 0);
  // The offset is tested first so that the subtraction cannot wrap. Once this passes, neither the
  // row loop nor the mask loop needs a check of its own.
  if (bitsAt > all.size() || all.size() - bitsAt < need) return Fail(error, "pixel data is cut short"), std::nullopt;
  const std::uint8_t* pal = all.data() + palAt;
  const std::uint8_t* bits = all.data() + bitsAt;
  gdi::Image img;
  img.width = width;
  img.height = height;
  img.pixels.resize(static_cast<std::size_t>(width) * height);
  bool anyAlpha = false;
  for (int row = 0; row < height; ++row) {
    int y = topDown ? row : height - 1 - row;
    const std::uint8_t* line = bits + stride * row;
    for (int x = 0; x < width; ++x) {
      std::uint32_t v;
      if (bpp <= 8) {
        int per = 8 / bpp;
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits there are 2 pixels a
        // byte, so x 1 is shifted by 0 and reads the low nibble.
        int idx = (line[x / per] >> ((per - 1 - x % per) * bpp)) & ((1 << bpp) - 1);
        // A short palette may not cover each index the depth allows; such pixels fall back to
        // entry 0 so the read stays inside the palette.
        if (static_cast<std::size_t>(idx) >= palCount) idx = 0;
        const std::uint8_t* c = pal + idx * 4;
        v = 0xFF000000u | (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) | c[0];
      } else if (bpp == 24) {
        const std::uint8_t* c = line + x * 3;
        v = 0xFF000000u | (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) | c[0];
      } else {
        // The top byte is kept for now: whether it is real alpha can be told only after the whole
        // image has been seen.
        v = Le32(line + x * 4);
        if (v >> 24) anyAlpha = true;
      }
      img.pixels[static_cast<std::size_t>(y) * width + x] = v;
    }
  }
  // In a plain bitmap the fourth byte is not taken as alpha, and an icon where it is 0 throughout
  // has none either, so both become opaque. Otherwise such pictures would be invisible.
  if (bpp == 32 && !(icon && anyAlpha))
    for (auto& v : img.pixels) v |= 0xFF000000;
  // The AND mask decides transparency only when the colours carry no alpha of their own. This must
  // follow the opaque pass, which would otherwise give the hidden pixels their alpha back.
  if (icon && !(bpp == 32 && anyAlpha)) {
    // The mask rows lie right behind the colour rows and run in the same vertical order; a set bit
    // makes the pixel fully transparent.
    const std::uint8_t* mask = bits + stride * height;
    for (int row = 0; row < height; ++row) {
      int y = topDown ? row : height - 1 - row;
      for (int x = 0; x < width; ++x)
        if ((mask[maskStride * row + x / 8] >> (7 - x % 8)) & 1)
          img.pixels[static_cast<std::size_t>(y) * width + x] = 0;
    }
  }
  return img;
}

// Picks one picture from the directory, a 6-byte header followed by 16-byte entries, and decodes
// that one only. `want` is the preferred width, 0 meaning the largest.
std::optional<gdi::Image> DecodeIco(std::span<const std::uint8_t> b, int want, std::string* error) {
  if (b.size() < 6) return Fail(error, "icon directory is cut short"), std::nullopt;
  int count = Le16(b.data() + 4);
  if (count == 0 || b.size() < 6 + static_cast<std::size_t>(count) * 16)
    return Fail(error, "icon directory is cut short"), std::nullopt;
  int best = -1, bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = b.data() + 6 + i * 16;
    // The width is a single byte, so 256 is written as 0.
    int w = e[0] ? e[0] : 256;
    // Width counts a hundredfold and colour depth breaks ties. Asked for 32, an entry of 32 pixels
    // at 8 bits scores 8 and one of 48 pixels at 32 bits scores -1568, so the nearer size wins. On
    // equal scores the earlier entry stays.
    int score = want ? -std::abs(w - want) * 100 + Le16(e + 6) : w * 100 + Le16(e + 6);
    if (best < 0 || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  const std::uint8_t* e = b.data() + 6 + best * 16;
  std::uint32_t size = Le32(e + 8), offset = Le32(e + 12);
  // The offset is tested before the subtraction so it cannot wrap, and the minimum of 8 bytes
  // covers the two signature bytes read next.
  if (offset > b.size() || b.size() - offset < size || size < 8)
    return Fail(error, "icon image is cut short"), std::nullopt;
  auto data = b.subspan(offset, size);
  if (data[0] == 0x89 && data[1] == 'P') return DecodePng(data, error);
  // An embedded bitmap has no file header, so its own header starts at 0 and the pixel position is
  // left for DecodeDib to work out.
  return DecodeDib(data, 0, 0, true, error);
}

// The kind is part of the key, so a bitmap and an icon may share an id in one module. The
// comparison goes by instance, then id, then kind, giving the strict order std::map requires.
struct ResourceKey {
  HINSTANCE instance;
  UINT id;
  gdi::ImageKind kind;
  bool operator<(const ResourceKey& o) const {
    if (instance != o.instance) return instance < o.instance;
    return id != o.id ? id < o.id : kind < o.kind;
  }
};
// Made on first use and never freed, so it can still be used while other static objects are being
// destroyed. Callers hold the lock for as long as they use the map.
std::map<ResourceKey, gdi::Image>& Resources() {
  static auto* r = new std::map<ResourceKey, gdi::Image>;
  return *r;
}

// Module names compared as the window system compares them.
std::string ModuleKey(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string n = AsciiLower(name);
  for (std::string_view suffix : {".dll", ".so"})
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      n.resize(n.size() - suffix.size());
  if (n.size() > 3 && n.compare(0, 3, "lib") == 0) n.erase(0, 3);
  return n;
}
using NamedKey = std::tuple<std::string, UINT, gdi::ImageKind>;
// Images registered by module name instead of instance. Its keys must be passed through ModuleKey
// both when storing and when searching, or they will not meet.
std::map<NamedKey, gdi::Image>& NamedResources() {
  static auto* r = new std::map<NamedKey, gdi::Image>;
  return *r;
}

// The one lookup behind all the loading functions. It returns a copy, so the result stays valid
// after the lock is released, and no value if nothing matches.
std::optional<gdi::Image> FindResource(HINSTANCE instance, LPCSTR name, UINT type, int cx, UINT flags) {
  if (!name) return std::nullopt;
  // With this flag the name is a path and the registries are not asked. The preferred width is
  // passed on for icons alone.
  if (flags & LR_LOADFROMFILE) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return gdi::DecodeImage(bytes, type == IMAGE_ICON ? cx : 0, nullptr);
  }
  // Only numeric ids are registered, so a name that is a real string finds nothing.
  if (!IS_INTRESOURCE(name)) return std::nullopt;
  UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  // A resource of the asked kind first, then one registered for either kind.
  const gdi::ImageKind kinds[] = {type == IMAGE_BITMAP ? gdi::ImageKind::kBitmap : gdi::ImageKind::kIcon,
                                  gdi::ImageKind::kAny};
  Lock lock(Mutex());
  const auto* module = window::ModuleResourcesOf(instance);
  // The kind is the outer loop: a match of the exact kind by module name beats a kAny entry
  // registered for the instance itself. Within one kind the instance is tried first.
  for (gdi::ImageKind kind : kinds) {
    auto it = Resources().find(ResourceKey{instance, id, kind});
    if (it != Resources().end()) return it->second;
    if (module) {
      auto named = NamedResources().find({ModuleKey(module->name), id, kind});
      if (named != NamedResources().end()) return named->second;
    }
  }
  return std::nullopt;
}

// Nearest-pixel scaling without averaging: going from 16 to 32 wide, column 5 reads source column
// 2. A size that is zero, negative or unchanged gives back a plain copy, which also keeps zero out
// of the divisions.
gdi::Image Scale(const gdi::Image& img, int cx, int cy) {
  if ((cx == img.width && cy == img.height) || cx <= 0 || cy <= 0 || img.width == 0 || img.height == 0) return img;
  gdi::Image out;
  out.width = cx;
  out.height = cy;
  out.pixels.resize(static_cast<std::size_t>(cx) * cy);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x)
      out.pixels[static_cast<std::size_t>(y) * cx + x] = img.Argb(x * img.width / cx, y * img.height / cy);
  return out;
}

Dc* DcOf(HDC h) { return Get<Dc>(h); }

}  // namespace

namespace gdi {

// Answers positions outside the image with CLR_INVALID, as GetPixel does, so callers can probe
// freely.
COLORREF Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  return detail::ToColor(Argb(x, y));
}

// The format is told from the leading bytes and never from a file name. `want` matters only for
// icons, which may hold several sizes; PNG and BMP have one.
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, int want, std::string* error) {
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
    return DecodePng(bytes, error);
  if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
    std::uint32_t bitsAt = Le32(bytes.data() + 10);
    // An offset inside the 14-byte file header is refused. This also keeps 0 from reaching
    // DecodeDib, where it would mean "right after the palette".
    if (bitsAt < 14 || bitsAt > bytes.size()) return Fail(error, "bitmap pixel offset out of range"), std::nullopt;
    return DecodeDib(bytes, 14, bitsAt, false, error);
  }
  // Type 1 in the directory header is an icon; other types fall through to the error.
  if (bytes.size() >= 6 && Le16(bytes.data()) == 0 && Le16(bytes.data() + 2) == 1) return DecodeIco(bytes, want, error);
  Fail(error, "not a PNG, BMP or ICO image");
  return std::nullopt;
}

// Reads PNG only; a BMP or ICO file fails here although DecodeImage would accept it.
std::optional<Image> ReadPng(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open the file"), std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodePng(bytes, error);
}

bool RegisterImageResource(HINSTANCE instance, UINT id, std::span<const std::uint8_t> bytes, std::string* error,
                           ImageKind kind) {
  // Decoded before the lock is taken, so a slow picture does not hold up drawing in other threads.
  // The 0 makes an icon file give its widest picture.
  auto img = DecodeImage(bytes, 0, error);
  if (!img) return false;
  return RegisterImageResource(instance, id, *img, kind);
}

bool RegisterModuleImage(std::string_view module, UINT id, std::span<const std::uint8_t> bytes, std::string* error,
                         ImageKind kind) {
  auto img = DecodeImage(bytes, 0, error);
  if (!img) return false;
  Lock lock(Mutex());
  // Registering the same module, id and kind again replaces the earlier image. No instance is
  // needed, since FindResource compares names.
  NamedResources()[{ModuleKey(module), id, kind}] = std::move(*img);
  return true;
}

bool RegisterImageResource(HINSTANCE instance, UINT id, const Image& image, ImageKind kind) {
  // The pixel count must match the size because later code indexes by row and column without
  // checking again.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return false;
  Lock lock(Mutex());
  Resources()[ResourceKey{instance, id, kind}] = image;
  return true;
}

HBITMAP CreateBitmapFromImage(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return nullptr;
  auto s = std::make_shared<Surface>(image.width, image.height, false);
  // Surfaces hold no alpha, so it is dropped here. A fully transparent pixel, stored as 0, turns
  // black in the bitmap.
  for (std::size_t i = 0; i < s->px.size(); ++i) s->px[i] = image.pixels[i] & 0xFFFFFF;
  return static_cast<HBITMAP>(Add(Bitmap{s, nullptr}));
}

// Unlike a bitmap, an icon keeps the image with its alpha, which DrawImage uses later to leave out
// or blend pixels.
HICON CreateIconFromImage(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return nullptr;
  return static_cast<HICON>(Add(Icon{image}));
}

// Hands out a copy, so the result outlives the icon. An unknown handle gives an empty image and
// not an error.
Image IconImage(HICON icon) {
  Lock lock(Mutex());
  auto* i = Get<Icon>(icon);
  return i ? i->image : Image{};
}

Image BitmapImage(HBITMAP bitmap) {
  Lock lock(Mutex());
  Image img;
  auto* b = Get<Bitmap>(bitmap);
  if (!b) return img;
  img.width = b->surface->w;
  img.height = b->surface->h;
  img.pixels.assign(b->surface->px.begin(), b->surface->px.end());
  // The surface has no alpha to report, so all pixels are marked opaque; left at 0 they would
  // count as transparent when drawn.
  for (auto& v : img.pixels) v |= 0xFF000000;
  return img;
}

}  // namespace gdi

namespace gdi::detail {

// The one place where images with alpha reach a surface; icons and image lists both end here. The
// image is first scaled to cx by cy, so the loops step over destination pixels one by one. Only
// the position is converted to surface coordinates.
void DrawImage(Dc& dc, const Image& src, int x, int y, int cx, int cy, bool blend50) {
  if (!dc.surface) return;
  Image img = Scale(src, cx, cy);
  auto clip = ClipRects(dc);
  POINT o = ToSurface(dc, x, y);
  std::uint32_t hl = ToPixel(GetSysColor(COLOR_HIGHLIGHT));
  for (int iy = 0; iy < img.height; ++iy)
    for (int ix = 0; ix < img.width; ++ix) {
      int px = o.x + ix, py = o.y + iy;
      if (!InClip(clip, px, py)) continue;
      std::uint32_t v = img.Argb(ix, iy);
      std::uint32_t a = v >> 24;
      if (!a) continue;
      if (blend50) {
        // The selected look: every pixel half-way to the highlight colour.
        auto mix = [&](int sh) { return (((v >> sh) & 0xFF) + ((hl >> sh) & 0xFF)) / 2 << sh; };
        v = (v & 0xFF000000) | mix(16) | mix(8) | mix(0);
      }
      std::uint32_t& d = dc.surface->At(px, py);
      if (a == 255) {
        d = v & 0xFFFFFF;
      } else {
        // The colours are not premultiplied, so each is weighted here: alpha 128 puts 255 over 0
        // as 128. All three channels are worked out before d is assigned, as each still reads the
        // old pixel.
        auto blend = [&](int sh) { return ((((v >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a)) / 255) << sh; };
        d = blend(16) | blend(8) | blend(0);
      }
      // On a monochrome surface only pure white stays white; any other result of the drawing
      // becomes black.
      if (dc.surface->mono) d = d == 0xFFFFFF ? 0xFFFFFF : 0;
    }
}

}  // namespace gdi::detail

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  auto img = FindResource(instance, name, IMAGE_BITMAP, 0, 0);
  return img ? gdi::CreateBitmapFromImage(*img) : nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  auto img = FindResource(instance, name, IMAGE_ICON, 32, 0);
  return img ? gdi::CreateIconFromImage(*img) : nullptr;
}

// An icon is scaled to the size asked for, where a zero side keeps the picture's own length. Types
// other than bitmap and icon end in null even if something was found.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  auto img = FindResource(instance, name, type, cx, flags);
  if (!img) return nullptr;
  if (type == IMAGE_BITMAP) return gdi::CreateBitmapFromImage(*img);
  if (type == IMAGE_ICON) return gdi::CreateIconFromImage(Scale(*img, cx ? cx : img->width, cy ? cy : img->height));
  return nullptr;
}

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  Lock lock(Mutex());
  auto* color = Get<Bitmap>(info->hbmColor);
  auto* mask = Get<Bitmap>(info->hbmMask);
  // The mask is required because it supplies the transparency, and without a colour bitmap it
  // supplies the picture as well.
  if (!mask) return nullptr;
  gdi::Image img;
  img.width = mask->surface->w;
  // With no colour bitmap the mask holds two pictures one above the other, so a 32x64 mask makes a
  // 32x32 icon: the upper half tells what is transparent, the lower half gives black or white.
  img.height = color ? color->surface->h : mask->surface->h / 2;
  // Both bitmaps are read at the same positions, so the mask must be as wide as the colours and at
  // least as high.
  if (color && (color->surface->w != img.width || color->surface->h > mask->surface->h)) return nullptr;
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      bool transparent = mask->surface->At(x, y) != 0;
      std::uint32_t c = color ? color->surface->At(x, y) : mask->surface->At(x, y + img.height);
      img.pixels[static_cast<std::size_t>(y) * img.width + x] = transparent ? 0 : (0xFF000000u | c);
    }
  return static_cast<HICON>(Add(Icon{img}));
}

// Splits the icon into a colour and a mask bitmap that CreateIconIndirect can put together again.
// Both are new objects that the caller has to delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  Lock lock(Mutex());
  auto* i = Get<Icon>(icon);
  if (!i || !info) return FALSE;
  auto color = std::make_shared<Surface>(i->image.width, i->image.height, false);
  auto mask = std::make_shared<Surface>(i->image.width, i->image.height, true);
  for (std::size_t k = 0; k < color->px.size(); ++k) {
    // The mask has one bit a pixel, so partial alpha cannot be kept: anything not fully
    // transparent counts as opaque. The hot spot reported is the middle of the picture.
    bool opaque = (i->image.pixels[k] >> 24) != 0;
    color->px[k] = opaque ? (i->image.pixels[k] & 0xFFFFFF) : 0;
    mask->px[k] = opaque ? 0 : 0xFFFFFF;
  }
  *info = ICONINFO{TRUE, static_cast<DWORD>(i->image.width / 2), static_cast<DWORD>(i->image.height / 2),
                   static_cast<HBITMAP>(Add(Bitmap{mask, nullptr})), static_cast<HBITMAP>(Add(Bitmap{color, nullptr}))};
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  Lock lock(Mutex());
  // The handle must resolve to an icon before it is removed, so a stale handle answers FALSE.
  if (!Get<Icon>(icon)) return FALSE;
  Remove(icon);
  return TRUE;
}

// The copy has its own handle and has to be destroyed separately; destroying the original does not
// affect it.
HICON CopyIcon(HICON icon) {
  Lock lock(Mutex());
  auto* i = Get<Icon>(icon);
  return i ? static_cast<HICON>(Add(Icon{i->image})) : nullptr;
}

// The zero sizes make DrawIconEx use the icon's own width and height.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  auto* i = Get<Icon>(icon);
  if (!d || !i) return FALSE;
  // A copy, because the flags below rewrite pixels and the stored icon must not change.
  gdi::Image img = i->image;
  // DI_NORMAL is the two bits DI_MASK and DI_IMAGE together. The mask alone draws black for the
  // shape and white around it; the image alone makes each pixel opaque, so hidden ones show their
  // stored colour. With both, alpha decides.
  if ((flags & DI_NORMAL) == DI_MASK)
    for (auto& v : img.pixels) v = (v >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
  else if ((flags & DI_NORMAL) == DI_IMAGE)
    for (auto& v : img.pixels) v |= 0xFF000000u;
  DrawImage(*d, img, x, y, cx ? cx : img.width, cy ? cy : img.height, false);
  return TRUE;
}

// Image lists.

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int grow) {
  // The cell size is fixed for the life of the list and sizes each picture added later, so it is
  // checked here.
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return nullptr;
  ImageList l;
  l.cx = cx;
  l.cy = cy;
  l.flags = flags;
  l.grow = std::max(grow, 1);
  return static_cast<HIMAGELIST>(Add(l));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  Lock lock(Mutex());
  if (!Get<ImageList>(list)) return FALSE;
  Remove(list);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  if (!l) return FALSE;
  // Growing adds fully transparent cells that ImageList_ReplaceIcon can fill in later; shrinking
  // drops pictures from the end.
  gdi::Image blank{l->cx, l->cy, std::vector<std::uint32_t>(static_cast<std::size_t>(l->cx) * l->cy, 0)};
  l->images.resize(count, blank);
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

namespace {
// Cuts a strip into images of the list's width; `transparent` tells which
// source pixels the mask hides.
template <class Transparent>
int AddStrip(ImageList& l, const Surface& s, Transparent transparent) {
  if (s.w < l.cx || s.h < l.cy) return -1;
  int first = static_cast<int>(l.images.size());
  // A remainder narrower than a cell is ignored: a strip 50 wide with cells of 16 gives three
  // pictures, and the last two columns are unused. Rows below the cell height are ignored too.
  for (int k = 0; k + l.cx <= s.w; k += l.cx) {
    gdi::Image img{l.cx, l.cy, std::vector<std::uint32_t>(static_cast<std::size_t>(l.cx) * l.cy)};
    for (int y = 0; y < l.cy; ++y)
      for (int x = 0; x < l.cx; ++x) {
        std::uint32_t v = s.px[static_cast<std::size_t>(y) * s.w + k + x];
        bool hide = (l.flags & ILC_MASK) && transparent(k + x, y, v);
        img.pixels[static_cast<std::size_t>(y) * l.cx + x] = hide ? 0 : (0xFF000000u | v);
      }
    l.images.push_back(std::move(img));
  }
  return first;
}
}  // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  auto* b = Get<Bitmap>(image);
  if (!l || !b) return -1;
  auto* m = Get<Bitmap>(mask);
  const Surface& s = *b->surface;
  return AddStrip(*l, s, [&](int x, int y, std::uint32_t) {
    // With no mask, or beyond the edge of a smaller one, pixels are opaque. A set mask pixel
    // hides, the same sense as in CreateIconIndirect.
    return m && x < m->surface->w && y < m->surface->h && m->surface->At(x, y) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  auto* b = Get<Bitmap>(image);
  if (!l || !b) return -1;
  // The colour is turned into the surface's pixel form once, and then only exact matches are
  // hidden; a near shade stays visible.
  std::uint32_t key = ToPixel(mask);
  return AddStrip(*l, *b->surface, [&](int, int, std::uint32_t v) { return v == key; });
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  auto* i = Get<Icon>(icon);
  if (!l || !i) return -1;
  // Stored pictures always have the cell size, so an icon of another size is scaled on the way in.
  gdi::Image img = Scale(i->image, l->cx, l->cy);
  // A negative index appends. Otherwise the slot must exist already; the call does not grow the
  // list.
  if (index < 0) {
    l->images.push_back(std::move(img));
    return static_cast<int>(l->images.size()) - 1;
  }
  if (static_cast<std::size_t>(index) >= l->images.size()) return -1;
  l->images[static_cast<std::size_t>(index)] = std::move(img);
  return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  if (!l) return FALSE;
  // A negative index empties the list. Removing a single picture moves those behind it down by
  // one, so indices held by the caller change.
  if (index < 0) {
    l->images.clear();
    return TRUE;
  }
  if (static_cast<std::size_t>(index) >= l->images.size()) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  // Slot 0 is refused because an overlay number of 0 in the drawing style means none; the style
  // has four bits for it, hence the limit of 15.
  if (!l || overlay < 1 || overlay > 15 || image < 0 || static_cast<std::size_t>(image) >= l->images.size())
    return FALSE;
  l->overlays[overlay] = image;
  return TRUE;
}

// Returns the previous colour, or CLR_NONE for an unknown list. The colour takes effect at the
// next draw that asks for the default background.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  if (!l) return CLR_NONE;
  return std::exchange(l->bk, color);
}
COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  return l ? l->bk : CLR_NONE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF,
                      UINT style) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  Dc* d = DcOf(dc);
  if (!l || !d || index < 0 || static_cast<std::size_t>(index) >= l->images.size()) return FALSE;
  // A zero size means the cell size of the list; other values scale the picture while drawing.
  int cx = dx ? dx : l->cx, cy = dy ? dy : l->cy;
  gdi::Image img = l->images[static_cast<std::size_t>(index)];
  // The mask is drawn by itself, black for the shape and white around it, with no background,
  // selection or overlay.
  if (style & ILD_MASK) {
    for (auto& v : img.pixels) v = (v >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
    DrawImage(*d, img, x, y, cx, cy, false);
    return TRUE;
  }
  // Without ILD_TRANSPARENT the masked area takes the background colour.
  COLORREF back = bk == CLR_DEFAULT ? l->bk : bk;
  // The background goes down before the picture so that transparent and partly transparent pixels
  // show it. CLR_NONE leaves the surface as it is.
  if (!(style & ILD_TRANSPARENT) && back != CLR_NONE) {
    Brush b{BS_SOLID, back, 0, nullptr};
    FillWithBrush(*d, RECT{x, y, x + cx, y + cy}, b);
  }
  DrawImage(*d, img, x, y, cx, cy, (style & ILD_SELECTED) != 0);
  // The overlay number sits in bits 8 to 11 of the style, so 0x0300 selects overlay 3. Its picture
  // index is checked again here because the list may have shrunk since the overlay was set. It is
  // drawn last and without the highlight mix, so it stays clear on a selected picture.
  int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
  if (overlay > 0 && l->overlays[overlay] >= 0 && static_cast<std::size_t>(l->overlays[overlay]) < l->images.size())
    DrawImage(*d, l->images[static_cast<std::size_t>(l->overlays[overlay])], x, y, cx, cy, false);
  return TRUE;
}

// Uses the cell size and the list's own background colour.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  Lock lock(Mutex());
  auto* l = Get<ImageList>(list);
  if (!l || index < 0 || static_cast<std::size_t>(index) >= l->images.size()) return nullptr;
  // The picture is wrapped in a new icon with its transparency, and the caller has to destroy it.
  return static_cast<HICON>(Add(Icon{l->images[static_cast<std::size_t>(index)]}));
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags) {
  auto img = FindResource(instance, name, type, cx, flags);
  if (!img || cx <= 0) return nullptr;
  // The whole height of the picture is one cell high, and cx says where to cut it. CLR_NONE asks
  // for no transparency, so the list is then made without a mask.
  HIMAGELIST list = ImageList_Create(cx, img->height, mask == CLR_NONE ? 0 : ILC_MASK, 0, grow);
  HBITMAP bm = gdi::CreateBitmapFromImage(*img);
  if (mask == CLR_DEFAULT) {
    // The default mask colour is the picture's top-left pixel.
    mask = gdi::detail::ToColor(img->pixels[0]);
  }
  if (mask == CLR_NONE)
    ImageList_Add(list, bm, nullptr);
  else
    ImageList_AddMasked(list, bm, mask);
  // The bitmap only carried the pixels to AddStrip, which copies them into the list, so it is no
  // longer needed.
  DeleteObject(bm);
  return list;
}
