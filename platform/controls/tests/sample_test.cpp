// The sample dialog rendered from the command line by pelorin-snapshot and
// read back by an independent PNG reader (python3), with pixels probed where
// the tree, toolbar, header and status bar must be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/models.h"
#include "gdi/render.h"
#include "testkit/testkit.h"

namespace {

using testkit::Rgba;

TEST(Sample, RenderedFromTheCommandLine) {
  if (std::system("python3 -c 'import zlib' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const char* bin = std::getenv("PELORIN_BIN");
  const char* home = std::getenv("PELORIN_HOME");
  ASSERT_TRUE(bin && home);
  ASSERT_EQ(std::system((std::string("mkdir -p '") + home + "'").c_str()), 0);
  std::string png = std::string(home) + "/sample.png";
  std::string cmd =
      std::string("'") + bin + "/pelorin-snapshot' libpelorin_controls.so PelorinControlsSample '" + png + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Status bar along the bottom, tree below the header, header text row.
  auto lines = testkit::ProbePng(png, {"241,310", "150,200", "470,40", "200,5"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "480 320");
  EXPECT_EQ(lines[1], Rgba(GetSysColor(COLOR_BTNFACE)));  // status bar face
  EXPECT_EQ(lines[2], Rgba(GetSysColor(COLOR_WINDOW)));   // inside the tree
  EXPECT_EQ(lines[3], Rgba(GetSysColor(COLOR_BTNFACE)));  // header face
  EXPECT_EQ(lines[4], Rgba(GetSysColor(COLOR_BTNFACE)));  // toolbar face
  // A missing factory fails with a status, and writes nothing.
  std::string bad = std::string("'") + bin + "/pelorin-snapshot' libpelorin_controls.so NoSuchWindow '" + home +
                    "/x.png' 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_NE(std::system((std::string("test -e '") + home + "/x.png'").c_str()), 0);
}

TEST(Sample, ModelsOfTheSample) {
  HWND top = PelorinControlsSample();
  ASSERT_TRUE(IsWindow(top));
  HWND tree = GetDlgItem(top, 59648);
  const controls::TreeModel* t = controls::TreeOf(tree);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nodes.size(), 4u);
  EXPECT_EQ(t->Node(t->roots[0])->text, "Events");  // sorted
  EXPECT_EQ(controls::ToolbarOf(GetDlgItem(top, 59392))->buttons.size(), 5u);
  EXPECT_EQ(controls::HeaderOf(GetDlgItem(top, 9008))->items.size(), 3u);
  EXPECT_EQ(controls::StatusOf(GetDlgItem(top, 59393))->texts[0], "Ready");
  EXPECT_EQ(controls::ListViewOf(GetDlgItem(top, 1029))->items.size(), 2u);
  EXPECT_EQ(controls::TreeOf(top), nullptr);
  DestroyWindow(top);
}

}  // namespace
