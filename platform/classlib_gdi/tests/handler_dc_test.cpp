// A module that uses the class library's CDC only through its inline members
// and draws with the drawing layer itself, so it calls nothing of this
// library: its handlers get their CDC all the same, because including the
// header links the library and installs its factory as the module loads.
#include <gtest/gtest.h>

#include "classlib_gdi/afxgdi.h"
#include "gdi/render.h"

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);

class Erased : public CWnd {
 public:
  BOOL OnEraseBkgnd(CDC* dc) {
    got = dc ? dc->GetSafeHdc() : nullptr;
    if (!got) return FALSE;
    RECT all{0, 0, 40, 30};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(got, &all, blue);
    DeleteObject(blue);
    return TRUE;
  }
  HDC got = nullptr;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Erased, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST(HandlerContexts, AModuleUsingOnlyInlineMembersGetsItsContexts) {
  Erased w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "erased", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr));
  gdi::Image picture = gdi::RenderWindow(w);
  EXPECT_NE(w.got, nullptr) << "the erase handler got no CDC";
  ASSERT_EQ(picture.width, 40);
  EXPECT_EQ(picture.At(20, 15), kBlue);
  w.DestroyWindow();
}

}  // namespace
