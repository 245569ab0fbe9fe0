// The header control: items, layout and rectangles; clicks; divider tracking
// and item dragging with the notifications in order, each refusal stopping
// the change; and the picture of an item with its image on the right.
#include <gtest/gtest.h>

#include "controls/commctrl.h"
#include "controls/models.h"
#include "gdi/render.h"
#include "recorder.h"

namespace {

using testing_support::Recorder;

// Builds a header with three items of 100 pixels each, so the dividers sit at x = 100, 200 and 300
// and the last 100 pixels of the 400 are empty. The coordinates in the tests below rest on these
// numbers. The extra bits are added to the window style, which is how one test turns on item
// dragging.
HWND MakeHeader(Recorder& parent, DWORD extra = 0) {
  HWND h = CreateWindowExA(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_FULLDRAG | extra, 0, 0, 400, 20,
                           parent.hwnd(), reinterpret_cast<HMENU>(9008), nullptr, nullptr);
  const char* names[] = {"Module", "Samples", "Percent"};
  for (int i = 0; i < 3; ++i) {
    HDITEMA it{};
    it.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    it.pszText = const_cast<char*>(names[i]);
    it.cxy = 100;
    it.fmt = HDF_STRING;
    // Items are inserted at 0, 1 and 2 in turn, so the index that comes back has to equal the one
    // asked for.
    EXPECT_EQ(SendMessageA(h, HDM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it)), i);
  }
  return h;
}

// Packs a client point the way mouse messages carry it, x in the low word and y in the high word.
// The casts keep one coordinate from spilling into the other.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

TEST(Header, ItemsRectanglesAndLayout) {
  Recorder parent;
  HWND h = MakeHeader(parent);
  EXPECT_EQ(SendMessageA(h, HDM_GETITEMCOUNT, 0, 0), 3);
  char buf[32];
  HDITEMA it{};
  it.mask = HDI_TEXT | HDI_WIDTH | HDI_ORDER;
  // The caller supplies the buffer and its size. The item's text is written there, while width and
  // order come back in the record itself.
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  ASSERT_TRUE(SendMessageA(h, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&it)));
  EXPECT_STREQ(buf, "Samples");
  EXPECT_EQ(it.cxy, 100);
  EXPECT_EQ(it.iOrder, 1);
  RECT r{};
  ASSERT_TRUE(SendMessageA(h, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
  // Two items of 100 pixels lie before item 2, so it spans 200 to 300.
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.right, 300);
  RECT area{0, 0, 500, 300};
  WINDOWPOS pos{};
  // The layout record points at both structures and the answer is written through them: the
  // header's own place goes into pos, and area is cut down to what remains.
  HDLAYOUT layout{&area, &pos};
  ASSERT_TRUE(SendMessageA(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_EQ(pos.cx, 500);
  EXPECT_GE(pos.cy, 19);
  EXPECT_EQ(area.top, pos.cy);  // the rest is below the header
  // Only indexes 0 to 2 exist, so 7 has to fail.
  EXPECT_FALSE(SendMessageA(h, HDM_GETITEMA, 7, reinterpret_cast<LPARAM>(&it)));
  EXPECT_TRUE(SendMessageA(h, HDM_DELETEITEM, 0, 0));
  // Deleting item 0 moves the others down by one, so the former item 1 is now first.
  EXPECT_EQ(controls::HeaderOf(h)->items[0].text, "Samples");
}

TEST(Header, ClickTellsTheItem) {
  Recorder parent;
  HWND h = MakeHeader(parent);
  int clicked = -1;
  // The notification record is read inside the callback, while the send that carries it is still
  // running. Only the item index is kept.
  parent.onEvent = [&](testing_support::Event&, LPARAM l) { clicked = reinterpret_cast<NMHEADERA*>(l)->iItem; };
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, At(150, 10));
  SendMessageA(h, WM_LBUTTONUP, 0, At(150, 10));
  // The list has to match exactly, so the press and the release together produce one notification
  // and nothing besides.
  ASSERT_EQ(parent.Codes(), std::vector<UINT>{HDN_ITEMCLICKA});
  EXPECT_EQ(parent.events[0].id, 9008u);
  EXPECT_EQ(clicked, 1);
  // Released elsewhere: no click.
  parent.Clear();
  // The press is in item 1 (100 to 200) and the release in item 2 (200 to 300).
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, At(150, 10));
  SendMessageA(h, WM_LBUTTONUP, 0, At(250, 10));
  EXPECT_TRUE(parent.events.empty());
}

TEST(Header, DividerTrackingAndItsRefusals) {
  struct Case {
    const char* name;
    UINT refuse;  // the code answered 1
    std::vector<UINT> codes;
    int width;
  };
  const Case cases[] = {
      {"accepted", 0, {HDN_BEGINTRACKA, HDN_TRACKA, HDN_ENDTRACKA, HDN_ITEMCHANGINGA, HDN_ITEMCHANGEDA}, 150},
      {"begin refused", HDN_BEGINTRACKA, {HDN_BEGINTRACKA}, 100},
      {"change refused", HDN_ITEMCHANGINGA, {HDN_BEGINTRACKA, HDN_TRACKA, HDN_ENDTRACKA, HDN_ITEMCHANGINGA}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder parent;
    HWND h = MakeHeader(parent);
    // A refusal of 0 stands for none, so no answer is set and the recorder's default applies. A
    // nonzero code is answered with 1, which refuses that step.
    if (c.refuse) parent.answers[c.refuse] = 1;
    // Grabbing the divider at x = 100 resizes item 0, whose right edge it is. Moving 50 pixels to
    // the right gives 100 + 50 = 150, the width in the accepted case.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 10));  // the first divider
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, At(150, 10));
    SendMessageA(h, WM_LBUTTONUP, 0, At(150, 10));
    EXPECT_EQ(parent.Codes(), c.codes);
    // Full drag shows the width while tracking; a refused change puts the
    // width back.
    EXPECT_EQ(controls::HeaderOf(h)->items[0].width, c.width);
    // A value of -1 means no divider is held. It is checked in every case, so a refusal may not
    // leave the header tracking.
    EXPECT_EQ(controls::HeaderOf(h)->tracking, -1);
  }
}

TEST(Header, DraggingAnItemAndItsRefusals) {
  struct Case {
    const char* name;
    UINT refuse;
    std::vector<UINT> codes;
    std::vector<int> order;
  };
  // The order lists item indexes from left to right. Dropping item 0 on the last place therefore
  // gives 1, 2, 0, and a refusal at either end leaves 0, 1, 2.
  const Case cases[] = {
      {"accepted", 0, {HDN_BEGINDRAG, HDN_ENDDRAG}, {1, 2, 0}},
      {"begin refused", HDN_BEGINDRAG, {HDN_BEGINDRAG}, {0, 1, 2}},
      {"end refused", HDN_ENDDRAG, {HDN_BEGINDRAG, HDN_ENDDRAG}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder parent;
    HWND h = MakeHeader(parent, HDS_DRAGDROP);
    if (c.refuse) parent.answers[c.refuse] = 1;
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 10));
    // The press at x = 50 is in the middle of item 0, away from its divider, so it starts a drag
    // and not a resize. The move to x = 250 ends in the middle of item 2.
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, At(250, 10));
    SendMessageA(h, WM_LBUTTONUP, 0, At(250, 10));
    EXPECT_EQ(parent.Codes(), c.codes);
    EXPECT_EQ(controls::HeaderOf(h)->order, c.order);
    int order[3];
    // The order is read a second time through the public message, so the model and what a caller
    // sees have to agree. The count passed must fit the array.
    ASSERT_TRUE(SendMessageA(h, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    EXPECT_EQ(std::vector<int>(order, order + 3), c.order);
  }
}

TEST(Header, ImageOnTheRightIsDrawnThere) {
  Recorder parent;
  HWND h = MakeHeader(parent);
  gdi::Image red{16, 16, std::vector<std::uint32_t>(256, 0xFFFF0000)};
  HBITMAP bm = gdi::CreateBitmapFromImage(red);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 1, 1);
  ImageList_Add(list, bm, nullptr);
  // ImageList_Add copies the pixels, so the bitmap can go at once.
  DeleteObject(bm);
  SendMessageA(h, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
  HDITEMA it{};
  // Only format and image are named in the mask, so the text and the width of 100 stay as they
  // were.
  it.mask = HDI_FORMAT | HDI_IMAGE;
  it.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  it.iImage = 0;
  SendMessageA(h, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  gdi::Image img = gdi::RenderWindow(parent.hwnd());
  // Item 0 spans 0..100; the image sits 6 pixels in from its right edge.
  EXPECT_EQ(img.At(100 - 6 - 8, 10), RGB(255, 0, 0));
  // This is where the image's centre would be if it were drawn on the left, 6 pixels in plus half
  // of its 16.
  EXPECT_NE(img.At(6 + 8, 10), RGB(255, 0, 0));
  // Item 1 was given no image and shows the plain face colour near its top edge.
  EXPECT_EQ(img.At(150, 3), GetSysColor(COLOR_BTNFACE));
  ImageList_Destroy(list);
}

}  // namespace
