// The sample dialog rendered from the command line by pelorin-snapshot and
// read back by an independent PNG reader (python3), with pixels probed where
// the tree, toolbar, header and status bar must be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/models.h"
#include "gdi/render.h"
#include "testkit/testkit.h"

namespace {

using testkit::Rgba;

TEST(Sample, RenderedFromTheCommandLine) {
  if (testkit::RunPython("import zlib", {}, testkit::StandardError::kDropped).status != 0)
    GTEST_SKIP() << "python3 is not installed";
  const char* bin = std::getenv("PELORIN_BIN");
  const char* home = std::getenv("PELORIN_HOME");
  ASSERT_TRUE(bin && home);
  std::error_code made;
  std::filesystem::create_directories(home, made);
  ASSERT_TRUE(std::filesystem::is_directory(home)) << made.message();
  const std::string snapshot = std::string(bin) + "/pelorin-snapshot";
  std::string png = std::string(home) + "/sample.png";
  ASSERT_EQ(testkit::RunProgram({snapshot, "libpelorin_controls.so", "PelorinControlsSample", png}).status, 0);
  // Status bar along the bottom, tree below the header, header text row.
  auto lines = testkit::ProbePng(png, {"241,310", "150,200", "470,40", "200,5"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "480 320");
  EXPECT_EQ(lines[1], Rgba(GetSysColor(COLOR_BTNFACE)));  // status bar face
  EXPECT_EQ(lines[2], Rgba(GetSysColor(COLOR_WINDOW)));   // inside the tree
  EXPECT_EQ(lines[3], Rgba(GetSysColor(COLOR_BTNFACE)));  // header face
  EXPECT_EQ(lines[4], Rgba(GetSysColor(COLOR_BTNFACE)));  // toolbar face
  // A missing factory fails with a status, and writes nothing.
  const std::string bad = std::string(home) + "/x.png";
  EXPECT_NE(
      testkit::RunProgram({snapshot, "libpelorin_controls.so", "NoSuchWindow", bad}, testkit::StandardError::kDropped)
          .status,
      0);
  EXPECT_FALSE(std::filesystem::exists(bad));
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
