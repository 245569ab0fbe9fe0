// The main of every test program: sets PELORIN_HOME (a scratch folder for the
// program's per-user state) and PELORIN_BIN (where the build's programs and
// libraries are) unless the environment already gives them, and points the
// test framework's temporary folder (TEST_TMPDIR) beside the program's scratch
// folder, so runs of several builds or checkouts at once never share files;
// then runs the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  setenv("PELORIN_HOME", PELORIN_TEST_HOME, 0);
  setenv("PELORIN_BIN", PELORIN_TEST_BIN, 0);
  if (!std::getenv("TEST_TMPDIR")) {
    const std::filesystem::path temporary = PELORIN_TEST_HOME ".tmp";
    std::error_code ignored;
    std::filesystem::create_directories(temporary, ignored);
    setenv("TEST_TMPDIR", temporary.c_str(), 0);
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
