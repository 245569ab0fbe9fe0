// Version answers, the compatibility table and the plain export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fixture.h"
#include "testkit/testkit.h"

namespace cindral_test {
namespace {

// Checks which version the library reports and how it judges another one. The number comes through
// the root's method, which answers with a result code, and through a plain function, which answers
// true or false; the symbol list of the loaded library shows that function's name. Compatibility
// is judged from the version passed in or, when none is given, from the row stored in the open
// database.
TEST(Version, MemberAndPlainFunction) {
  CindralRoot root;
  // A value no version has, so a variable the call leaves alone can be recognised.
  LONG major = -5, minor = -5;
  EXPECT_EQ(root.GetCindralVersion(&major, nullptr), S_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(root.GetCindralVersion(&major, &minor), S_OK);
  EXPECT_EQ(minor, 22);
  minor = -5;
  EXPECT_EQ(root.GetCindralVersion(nullptr, &minor), E_POINTER);
  EXPECT_EQ(minor, -5);
  // The E_POINTER just returned is not recorded in the root's result word.
  EXPECT_EQ(root.GetLastResult(), S_OK);
  EXPECT_TRUE(FAILED(root.GetCindralVersion(nullptr, nullptr))) << "the answer keeps its sign through the export";

  major = 0;
  EXPECT_TRUE(::GetCindralVersion(&major, nullptr));
  EXPECT_EQ(major, 1);
  EXPECT_FALSE(::GetCindralVersion(nullptr, &minor));
}

TEST(Version, PlainFunctionIsExportedUndecorated) {
  // The library file that this program loaded the function from.
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::GetCindralVersion), &info), 0);
  const testkit::ProgramOutcome r =
      testkit::RunProgram({"nm", "-D", "--defined-only", info.dli_fname}, testkit::StandardError::kKept);
  ASSERT_EQ(r.status, 0) << r.output;
  // The space, the T for a global code symbol and the line end pin the whole name, so a C++
  // mangled one would not match.
  EXPECT_NE(r.output.find(" T GetCindralVersion\n"), std::string::npos);
}

TEST(Compatibility, ByTheGivenVersion) {
  struct Case {
    const LONG* major;
    const LONG* minor;
    Cindral::PrTCommonSchemaCompatibility expected;
  };
  const LONG one = 1, two = 2, l21 = 21, l22 = 22;
  // A missing major counts as the library's own, so 22 alone is identical. A missing minor does
  // not, so 1 alone is another minor.
  const Case cases[] = {
      {&one, &l22, Cindral::PrTSchemaIdentical},     {&one, &l21, Cindral::PrTSchemaOtherMinor},
      {&two, &l22, Cindral::PrTSchemaOtherMajor},    {nullptr, &l22, Cindral::PrTSchemaIdentical},
      {&one, nullptr, Cindral::PrTSchemaOtherMinor}, {nullptr, &l21, Cindral::PrTSchemaOtherMinor},
  };
  CindralRoot closed;
  for (const Case& c : cases) {
    EXPECT_EQ(closed.CheckCompatibility(c.major, c.minor), c.expected)
        << (c.major ? *c.major : -1) << "." << (c.minor ? *c.minor : -1);
  }
  // Without a version and without a database, no row can be reached.
  EXPECT_EQ(closed.CheckCompatibility(nullptr, nullptr), Cindral::PrTSchemaOtherMajor);
}

TEST_F(FreshDatabase, CompatibilityOfTheStoredVersion) {
  EXPECT_EQ(root_.CheckCompatibility(nullptr, nullptr), Cindral::PrTSchemaIdentical);
  root_.Close();
  struct Case {
    const char* sql;
    Cindral::PrTCommonSchemaCompatibility expected;
  };
  // The edits add up in one file: in the second case the minor is still 21, and the differing
  // major decides.
  const Case cases[] = {
      {"UPDATE TblCommonSchemaVersion SET FldCommonSchemaMinorVersion = 21", Cindral::PrTSchemaOtherMinor},
      {"UPDATE TblCommonSchemaVersion SET FldCommonSchemaMajorVersion = 2", Cindral::PrTSchemaOtherMajor},
      {"DELETE FROM TblCommonSchemaVersion", Cindral::PrTSchemaOtherMajor},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(jet_testkit::Sqlite3(path_, c.sql).status, 0);
    // Lives for one case only, so the file is reopened after each edit.
    CindralRoot root;
    ASSERT_EQ(root.Open(W(path_), u""), S_OK);
    EXPECT_EQ(root.CheckCompatibility(nullptr, nullptr), c.expected) << c.sql;
  }
}

}  // namespace
}  // namespace cindral_test
