// Pictures over icons and bitmaps: handle, type, size, drawing and ownership.
#include <gtest/gtest.h>

#include "classlib_gdi/picture.h"
#include "com/ptr.h"
#include "gdi/render.h"

namespace {

gdi::Image Solid(int w, int h, std::uint32_t argb) {
  gdi::Image img;
  img.width = w;
  img.height = h;
  // The width is widened before the multiplication, so the product is computed in size_t and not
  // in int.
  img.pixels.assign(static_cast<std::size_t>(w) * h, argb);
  return img;
}

TEST(Picture, AnIconPictureAnswersItsHandleSizeAndDrawsTheIcon) {
  // Alpha 0xFF makes every pixel opaque green, the colour GetPixel must find after Render.
  HICON icon = gdi::CreateIconFromImage(Solid(16, 16, 0xFF00FF00u));
  ASSERT_NE(icon, nullptr);
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_ICON;
  desc.icon.hicon = icon;
  CComPtr<IPictureDisp> disp;
  // TRUE hands the icon over to the picture, so the test never destroys it itself.
  ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&disp)), S_OK);
  CComQIPtr<IPicture> picture(disp.get());
  ASSERT_TRUE(picture) << "one object answers both interfaces";
  SHORT type = 0;
  EXPECT_EQ(PictureHandle(disp, &type), icon);
  EXPECT_EQ(type, PICTYPE_ICON);
  OLE_XSIZE_HIMETRIC w = 0;
  EXPECT_EQ(picture->get_Width(&w), S_OK);
  // 16 * 2540 / 96 = 423.3, which comes out as 423.
  EXPECT_EQ(w, 423) << "16 pixels at 96 per inch in hundredths of a millimetre";
  DWORD attributes = 0;
  picture->get_Attributes(&attributes);
  EXPECT_EQ(attributes, PICTURE_TRANSPARENT);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the green.
  HBITMAP surface = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, surface);
  RECT all{0, 0, 32, 32};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The target covers pixels 8 to 23 both ways, so (10, 10) lies inside it and (2, 2) keeps the
  // white background. The icon is square, so w serves as the source height too.
  EXPECT_EQ(picture->Render(dc, 8, 8, 16, 16, 0, 0, w, w, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);

  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(disp->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  // The handle travels as a 32-bit LONG and is widened to pointer size for the comparison.
  EXPECT_EQ(reinterpret_cast<HICON>(static_cast<UINT_PTR>(value.lVal)), icon);
}

TEST(Picture, DescriptionsItCannotHoldAreRefused) {
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_METAFILE;
  // Starts non-null so that the null check below proves the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, FALSE, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, FALSE, nullptr), E_POINTER);
  CComPtr<IPicture> empty;
  // With a valid out pointer, a null description is no error: it yields an empty picture.
  ASSERT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, FALSE, reinterpret_cast<void**>(&empty)), S_OK);
  // A start value other than PICTYPE_NONE shows that get_Type really writes its result.
  SHORT type = -5;
  empty->get_Type(&type);
  EXPECT_EQ(type, PICTYPE_NONE);
  EXPECT_EQ(PictureHandle(nullptr), nullptr);
}

}  // namespace
