// Images: BMP and ICO bytes built here by their published layouts, PNG round
// trips, damaged files refused, module image resources, icons, and masked
// image lists drawn normally, with an overlay and selected.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/render.h"
#include "gdi/wingdi.h"
#include "window/resources.h"

namespace {

void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, unsigned v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BITMAPINFOHEADER followed by the palette and rows (bottom-up unless the
// height is negative).
std::vector<std::uint8_t> Dib(int w, int h, int bpp, const std::vector<std::uint32_t>& palette,
                              const std::vector<std::vector<std::uint8_t>>& rowsTopDown) {
  std::vector<std::uint8_t> b;
  Put32(b, 40);
  Put32(b, static_cast<unsigned>(w));
  Put32(b, static_cast<unsigned>(h));
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(bpp));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, static_cast<unsigned>(palette.size()));
  Put32(b, 0);
  for (auto c : palette) Put32(b, c);
  int rows = static_cast<int>(rowsTopDown.size());
  for (int i = 0; i < rows; ++i) {
    const auto& row = rowsTopDown[h < 0 ? i : rows - 1 - i];
    std::vector<std::uint8_t> padded = row;
    while (padded.size() % 4) padded.push_back(0);
    b.insert(b.end(), padded.begin(), padded.end());
  }
  return b;
}

std::vector<std::uint8_t> Bmp(const std::vector<std::uint8_t>& dib, unsigned paletteBytes) {
  std::vector<std::uint8_t> b{'B', 'M'};
  Put32(b, static_cast<unsigned>(14 + dib.size()));
  Put32(b, 0);
  Put32(b, 14 + 40 + paletteBytes);
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

constexpr std::uint32_t kRedArgb = 0xFFFF0000, kGreenArgb = 0xFF00FF00, kBlueArgb = 0xFF0000FF;

TEST(Decode, BitmapsOfEachDepth) {
  // 24 bits, 2x2, bottom-up: rows stored B G R.
  auto bmp24 = Bmp(Dib(2, 2, 24, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}), 0);
  std::string error;
  auto img = gdi::DecodeImage(bmp24, 0, &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->Argb(0, 0), kRedArgb);
  EXPECT_EQ(img->Argb(1, 0), kGreenArgb);
  EXPECT_EQ(img->Argb(0, 1), kBlueArgb);
  EXPECT_EQ(img->Argb(1, 1), 0xFFFFFFFFu);

  // 4 bits with a palette, top-down (negative height), 3 pixels.
  auto bmp4 = Bmp(Dib(3, -1, 4, {0x000000, 0xFF0000, 0x00FF00}, {{0x12, 0x00}}), 12);
  img = gdi::DecodeImage(bmp4, 0, &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->Argb(0, 0), kRedArgb);
  EXPECT_EQ(img->Argb(1, 0), kGreenArgb);
  EXPECT_EQ(img->Argb(2, 0), 0xFF000000u);

  // 1 bit.
  auto bmp1 = Bmp(Dib(8, 1, 1, {0x000000, 0xFFFFFF}, {{0xA0}}), 8);
  img = gdi::DecodeImage(bmp1, 0, &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->Argb(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(img->Argb(1, 0), 0xFF000000u);
  EXPECT_EQ(img->Argb(2, 0), 0xFFFFFFFFu);
}

TEST(Decode, DamagedBytesAreRefused) {
  auto good = Bmp(Dib(2, 2, 24, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}), 0);
  std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {'B', 'M'},
      std::vector<std::uint8_t>(good.begin(), good.begin() + 30),  // header cut
      std::vector<std::uint8_t>(good.begin(), good.end() - 4),     // pixels cut
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0},         // PNG cut
      {0, 0, 1, 0, 5, 0},                                          // icon directory cut
      {'G', 'I', 'F', '8', '9', 'a'},
  };
  auto huge = good;
  huge[18] = 0xFF;  // width 0x000000FF... with the next bytes: far too wide
  huge[21] = 0x7F;
  bad.push_back(huge);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    std::string error;
    EXPECT_FALSE(gdi::DecodeImage(bad[i], 0, &error)) << "case " << i;
    EXPECT_FALSE(error.empty()) << "case " << i;
  }
}

TEST(Decode, IconWithMaskPicksTheNearestSize) {
  // Two entries: 2x2 and 4x4, 24 bits with AND masks (height doubled).
  auto entry = [](int n, std::uint8_t r) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < n; ++y) {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(3 * n), 0);  // blue, green, red
      for (int x = 0; x < n; ++x) row[static_cast<std::size_t>(3 * x + 2)] = r;
      rows.push_back(row);
    }
    // The AND mask rows follow the colour rows, both bottom-up; the last
    // one stored is the top row, whose first pixel is transparent.
    for (int y = 0; y < n; ++y)
      rows.insert(rows.begin(), std::vector<std::uint8_t>{static_cast<std::uint8_t>(y == n - 1 ? 0x80 : 0), 0, 0, 0});
    auto d = Dib(n, n * 2, 24, {}, rows);
    return d;
  };
  auto small = entry(2, 100), large = entry(4, 200);
  std::vector<std::uint8_t> ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 2);
  unsigned offset = 6 + 32;
  for (auto* e : {&small, &large}) {
    int n = e == &small ? 2 : 4;
    ico.insert(ico.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n), 0, 0});
    Put16(ico, 1);
    Put16(ico, 24);
    Put32(ico, static_cast<unsigned>(e->size()));
    Put32(ico, offset);
    offset += static_cast<unsigned>(e->size());
  }
  ico.insert(ico.end(), small.begin(), small.end());
  ico.insert(ico.end(), large.begin(), large.end());
  std::string error;
  auto img = gdi::DecodeImage(ico, 4, &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width, 4);
  EXPECT_EQ(img->Argb(0, 0) >> 24, 0u);  // masked
  EXPECT_EQ(img->Argb(1, 0), 0xFFC80000u);
  img = gdi::DecodeImage(ico, 2, &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width, 2);
  EXPECT_EQ(img->Argb(1, 1), 0xFF640000u);
}

std::string TempPath(const char* name) {
  const char* home = std::getenv("PELORIN_HOME");
  std::string dir = home ? home : "/tmp";
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << made.message();
  return dir + "/" + name;
}

TEST(Png, RoundTrip) {
  gdi::Image img{3, 2, {kRedArgb, kGreenArgb, kBlueArgb, 0xFF123456, 0xFFFFFFFF, 0xFF000000}};
  std::string path = TempPath("roundtrip.png"), error;
  ASSERT_TRUE(gdi::WritePng(img, path, &error)) << error;
  auto back = gdi::ReadPng(path, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->pixels, img.pixels);
  EXPECT_FALSE(gdi::WritePng(gdi::Image{}, path, &error));
  EXPECT_FALSE(gdi::WritePng(img, "/nonexistent-dir/x.png", &error));
  EXPECT_FALSE(error.empty());
}

HDC WhiteCanvas(int w, int h, HBITMAP* bm) {
  HDC dc = CreateCompatibleDC(nullptr);
  *bm = CreateBitmap(w, h, 1, 32, nullptr);
  SelectObject(dc, *bm);
  RECT r{0, 0, w, h};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return dc;
}

TEST(ImageList, MaskedStripDrawsWithOverlayAndSelection) {
  // A strip of three 2x2 images; magenta is the mask colour.
  const std::uint32_t M = 0xFFFF00FF, R = kRedArgb, G = kGreenArgb, B = kBlueArgb;
  gdi::Image strip{6, 2, {M, R, G, G, B, M, R, R, G, M, B, B}};
  HBITMAP bm = gdi::CreateBitmapFromImage(strip);
  HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR24, 3, 3);
  EXPECT_EQ(ImageList_AddMasked(list, bm, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  HBITMAP canvasBm;
  HDC dc = WhiteCanvas(10, 4, &canvasBm);
  ASSERT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));  // masked: destination kept
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  // Image 2 as overlay 1 over image 0: its pixels win where not masked.
  ASSERT_TRUE(ImageList_SetOverlayImage(list, 2, 1));
  ImageList_Draw(list, 0, dc, 4, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(GetPixel(dc, 4, 0), RGB(0, 0, 255));  // overlay pixel over a masked one
  EXPECT_EQ(GetPixel(dc, 5, 0), RGB(255, 0, 0));  // overlay masked there: the image shows
  // Selected: half-way to the highlight colour.
  ImageList_Draw(list, 1, dc, 8, 0, ILD_SELECTED);
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(GetPixel(dc, 8, 0), RGB(GetRValue(hl) / 2, (255 + GetGValue(hl)) / 2, GetBValue(hl) / 2));
  EXPECT_FALSE(ImageList_Draw(list, 3, dc, 0, 0, 0));
  ImageList_Destroy(list);
  EXPECT_FALSE(ImageList_Draw(list, 0, dc, 0, 0, 0));
  DeleteDC(dc);
  DeleteObject(canvasBm);
  DeleteObject(bm);
}

TEST(Resources, BitmapsIconsAndListsByModuleAndId) {
  auto instance = reinterpret_cast<HINSTANCE>(0x7771);
  auto bmp = Bmp(Dib(4, 1, 24, {}, {{0, 0, 255, 255, 255, 255, 0, 0, 255, 255, 255, 255}}), 0);
  std::string error;
  ASSERT_TRUE(gdi::RegisterImageResource(instance, 138, bmp, &error)) << error;
  EXPECT_FALSE(gdi::RegisterImageResource(instance, 139, std::vector<std::uint8_t>{1, 2, 3}, &error));
  HBITMAP b = LoadBitmap(instance, MAKEINTRESOURCE(138));
  ASSERT_NE(b, nullptr);
  gdi::Image img = gdi::BitmapImage(b);
  EXPECT_EQ(img.Argb(0, 0), kRedArgb);
  EXPECT_EQ(img.Argb(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(LoadBitmap(instance, MAKEINTRESOURCE(139)), nullptr);
  EXPECT_EQ(LoadBitmap(reinterpret_cast<HINSTANCE>(0x7772), MAKEINTRESOURCE(138)), nullptr);
  HIMAGELIST list = ImageList_LoadBitmap(instance, MAKEINTRESOURCE(138), 2, 4, RGB(255, 255, 255));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  HICON icon = ImageList_GetIcon(list, 0, 0);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  gdi::Image mask = gdi::BitmapImage(info.hbmMask);
  EXPECT_EQ(mask.Argb(0, 0), 0xFF000000u);  // opaque
  EXPECT_EQ(mask.Argb(1, 0), 0xFFFFFFFFu);  // the white mask colour
  HBITMAP canvasBm;
  HDC dc = WhiteCanvas(4, 4, &canvasBm);
  SetPixel(dc, 1, 0, RGB(0, 255, 0));
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 2, 1, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  DeleteDC(dc);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(canvasBm), static_cast<HGDIOBJ>(b), static_cast<HGDIOBJ>(info.hbmMask),
                    static_cast<HGDIOBJ>(info.hbmColor)})
    DeleteObject(o);
  DestroyIcon(icon);
  ImageList_Destroy(list);
}

// Images embedded in this test program with pelorin_embed_images under the
// module "gdi_test_images": found once a module of that name exists.
TEST(Resources, EmbeddedImagesByModuleName) {
  HINSTANCE module = window::RegisterModuleScript("gdi_test_images.dll", "");
  HBITMAP b = LoadBitmap(module, MAKEINTRESOURCE(138));
  ASSERT_NE(b, nullptr);
  gdi::Image img = gdi::BitmapImage(b);
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.Argb(0, 0), kRedArgb);
  EXPECT_EQ(img.Argb(1, 0), 0xFFFFFFFFu);
  DeleteObject(b);
  EXPECT_EQ(LoadBitmap(module, MAKEINTRESOURCE(139)), nullptr);  // the damaged file was left out
  EXPECT_EQ(LoadBitmap(window::RegisterModuleScript("other_images", ""), MAKEINTRESOURCE(138)), nullptr);
}

// Bitmap 140 and icon 140 are two resources: each load finds its own kind,
// while an image embedded without a kind (138) answers for both.
TEST(Resources, ABitmapAndAnIconMayShareAnId) {
  HINSTANCE module = window::RegisterModuleScript("gdi_test_images.dll", "");
  HBITMAP b = LoadBitmap(module, MAKEINTRESOURCE(140));
  HICON i = LoadIcon(module, MAKEINTRESOURCE(140));
  ASSERT_NE(b, nullptr);
  ASSERT_NE(i, nullptr);
  gdi::Image bitmap = gdi::BitmapImage(b);
  gdi::Image icon = gdi::IconImage(i);
  EXPECT_EQ(bitmap.width, 2);
  EXPECT_EQ(bitmap.Argb(0, 0), kRedArgb);
  EXPECT_EQ(icon.width, 4);
  EXPECT_EQ(icon.Argb(0, 0), 0xFF0000FFu) << "the icon's own blue pixels";
  DeleteObject(b);
  DestroyIcon(i);
  HICON either = LoadIcon(module, MAKEINTRESOURCE(138));
  ASSERT_NE(either, nullptr) << "an image of no stated kind is found as an icon too";
  EXPECT_EQ(gdi::IconImage(either).Argb(0, 0), kRedArgb);
  DestroyIcon(either);
}

}  // namespace
