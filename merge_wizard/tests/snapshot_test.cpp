// The merge options dialog drawn: Relaxed and Custom differ where the
// choices are enabled, and the Custom picture is kept as a PNG beside the
// build's binaries for review.
#include "fixture.h"
#include "gdi/render.h"

namespace pollard_test {
namespace {

TEST_F(Wizard, TheDialogDrawsItsChoicesDisabledOutsideCustom) {
  gdi::Image relaxed, custom;
  RECT client{};
  Run(nullptr, {Click(IDCANCEL)}, [&](HWND d) {
    GetWindowRect(d, &client);
    SetDlgItemTextA(d, 320, "Nightly runs");
    relaxed = gdi::RenderWindow(d);
    Play(d, {Click(323), Click(324)});
    custom = gdi::RenderWindow(d);
  });
  ASSERT_GT(custom.width, 0);
  EXPECT_EQ(custom.width, client.right - client.left);
  EXPECT_EQ(custom.height, GetSystemMetrics(SM_CYCAPTION) + client.bottom - client.top) << "the title bar above";
  ASSERT_EQ(relaxed.width, custom.width);
  ASSERT_EQ(relaxed.height, custom.height);
  EXPECT_NE(relaxed.pixels, custom.pixels) << "enabling the choices changes how they are drawn";
  const char* bin = std::getenv("PELORIN_BIN");
  ASSERT_NE(bin, nullptr);
  std::string error;
  const std::string path = std::string(bin) + "/../merge_options_dialog.png";
  ASSERT_TRUE(gdi::WritePng(custom, path, &error)) << error;
  auto back = gdi::ReadPng(path, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->pixels, custom.pixels);
}

}  // namespace
}  // namespace pollard_test
