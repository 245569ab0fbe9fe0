// Pictures out of the drawing layer: a window tree painted into one image and
// written as PNG, pixel access for tests, image decoding (PNG, BMP, ICO) and
// the per-module image resources that LoadBitmap and LoadIcon find (a
// library embeds its image files with pelorin_embed_images, cmake/Images.cmake).
//
// RenderWindow paints the window and its visible descendants, parents before
// children and children from the bottom of the z-order up, each into the
// top-level window's backing surface through its own window context: the
// class background, WM_ERASEBKGND, WM_NCPAINT and WM_PAINT, then the border
// the window's style asks for. A top-level window whose style has WS_CAPTION
// is pictured with its title bar (SM_CYCAPTION rows, the window text) above
// the client area, since the window system keeps no non-client area of its
// own. Cost: one full repaint of the subtree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/wingdi.h"

namespace gdi {

// Pixels row by row, 0xAARRGGBB (alpha 0xFF where opaque).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t Argb(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // The pixel as a COLORREF (alpha dropped); CLR_INVALID outside.
  COLORREF At(int x, int y) const;
};

// Paints `hwnd` and its descendants and answers the picture of the window's
// rectangle, below its title bar when it has one. An invalid or hidden
// window answers an empty image.
Image RenderWindow(HWND hwnd);
// Writes a picture as PNG; false with `error` set on failure.
bool WritePng(const Image& image, const std::string& path, std::string* error);
// RenderWindow + WritePng.
bool SnapshotWindow(HWND hwnd, const std::string& path, std::string* error);

// The pixels of a bitmap (monochrome as black and white).
Image BitmapImage(HBITMAP bitmap);

// Decodes PNG, BMP (1, 4, 8, 24 or 32 bits, either row order) or ICO (the
// entry nearest to `want` pixels wide, 0 for the largest) bytes. Damaged bytes
// answer nothing and set `error`.
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, int want, std::string* error);
std::optional<Image> ReadPng(const std::string& path, std::string* error);

// Image resources of a module, found by LoadBitmap, LoadIcon, LoadImage and
// ImageList_LoadImage under that instance and id. Bytes are PNG, BMP or ICO;
// false (and nothing registered) when they cannot be decoded. Bitmaps and
// icons are separate resources: bitmap 7 and icon 7 may both exist and
// differ. A resource of kind kAny answers for either kind where no resource
// of the asked kind has that id.
enum class ImageKind { kAny, kBitmap, kIcon };
bool RegisterImageResource(HINSTANCE instance, UINT id, std::span<const std::uint8_t> bytes, std::string* error,
                           ImageKind kind = ImageKind::kAny);
bool RegisterImageResource(HINSTANCE instance, UINT id, const Image& image, ImageKind kind = ImageKind::kAny);
// The same by module name (as the window system names modules: case-blind,
// without path, "lib" prefix or ".dll"/".so" suffix), for images embedded in
// a library before its module is registered; found under any instance whose
// module has that name.
bool RegisterModuleImage(std::string_view module, UINT id, std::span<const std::uint8_t> bytes, std::string* error,
                         ImageKind kind = ImageKind::kAny);

// Bitmaps and icons from pictures, for code that builds its images, and the
// picture of an icon (empty for a bad handle).
HBITMAP CreateBitmapFromImage(const Image& image);
HICON CreateIconFromImage(const Image& image);
Image IconImage(HICON icon);

}  // namespace gdi
