// The main of every test program: sets PELORIN_HOME (a scratch folder for the
// program's per-user state) and PELORIN_BIN (where the build's programs and
// libraries are) unless the environment already gives them, then runs the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("PELORIN_HOME", PELORIN_TEST_HOME, 0);
  setenv("PELORIN_BIN", PELORIN_TEST_BIN, 0);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
