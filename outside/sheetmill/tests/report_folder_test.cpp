// The report folder's choice and the availability test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "dump.h"
#include "sheetmill/report_folder.h"
#include "testkit/testkit.h"

namespace {

TEST(ReportFolder, ChoosesTheSettingThenTheHome) {
  testkit::ScratchDir dir("sheetmill");
  {
    sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", (dir.path() + "/mine").c_str());
    EXPECT_EQ(sheetmill::ReportFolder(), dir.path() + "/mine");
  }
  sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", "");
  sheetmill_test::EnvVar home("PELORIN_HOME", dir.path().c_str());
  EXPECT_EQ(sheetmill::ReportFolder(), dir.path() + "/reports");
  sheetmill_test::EnvVar no_home("PELORIN_HOME", nullptr);
  sheetmill_test::EnvVar xdg("XDG_CONFIG_HOME", (dir.path() + "/cfg").c_str());
  EXPECT_EQ(sheetmill::ReportFolder(), dir.path() + "/cfg/pelorin/reports");
}

TEST(IsExcel9Exist, MakesAMissingFolderAndLeavesNothingInIt) {
  testkit::ScratchDir dir("sheetmill");
  const std::string folder = dir.path() + "/a/b/reports";
  sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", folder.c_str());
  EXPECT_TRUE(IsExcel9Exist());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(IsExcel9Exist());  // an existing folder
}

TEST(IsExcel9Exist, FalseWhenTheFolderCannotBeMadeOrWritten) {
  testkit::ScratchDir dir("sheetmill");
  testkit::WriteFileBytes(dir.path() + "/file", "x");
  {
    // Under a regular file: no folder can be made, even by root.
    sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", (dir.path() + "/file/reports").c_str());
    EXPECT_FALSE(IsExcel9Exist());
  }
  {
    // The name of a regular file itself is no folder.
    sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", (dir.path() + "/file").c_str());
    EXPECT_FALSE(IsExcel9Exist());
  }
  if (geteuid() != 0) {
    const std::string locked = dir.path() + "/locked";
    std::filesystem::create_directory(locked);
    chmod(locked.c_str(), 0555);
    sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", locked.c_str());
    EXPECT_FALSE(IsExcel9Exist());
    chmod(locked.c_str(), 0755);
  }
}

TEST(IsExcel9Exist, TheAnswerFollowsTheFolderAtOnce) {
  // The answer is kept between the tool bars' many asks, but not past a
  // change of the folder named or of the folder itself.
  testkit::ScratchDir dir("sheetmill");
  const std::string folder = dir.path() + "/reports", other = dir.path() + "/other";
  sheetmill_test::EnvVar report("PELORIN_REPORT_DIR", folder.c_str());
  EXPECT_TRUE(IsExcel9Exist());
  std::filesystem::remove(folder);
  testkit::WriteFileBytes(folder, "x");
  EXPECT_FALSE(IsExcel9Exist()) << "a file in the folder's place";
  {
    sheetmill_test::EnvVar elsewhere("PELORIN_REPORT_DIR", other.c_str());
    EXPECT_TRUE(IsExcel9Exist()) << "another folder is asked at once";
  }
  std::filesystem::remove(folder);
  EXPECT_TRUE(IsExcel9Exist()) << "made again";
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
