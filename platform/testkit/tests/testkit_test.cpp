// The child-process runner: output kept whole, input handed to the child's
// standard input while its output comes back, and a child that never reads
// its input.
#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

TEST(RunProgram, HandsTheInputToTheChildWhileItsOutputComesBack) {
  // Far more than a pipe holds either way: a runner that wrote all the
  // input before reading would wait on the child for ever.
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) input += "line " + std::to_string(i) + "\n";
  const testkit::ProgramOutcome echoed = testkit::RunProgram({"cat"}, testkit::StandardError::kShown, input);
  EXPECT_EQ(echoed.status, 0);
  EXPECT_EQ(echoed.output, input);

  // An empty input is an input that ends at once.
  const testkit::ProgramOutcome none = testkit::RunProgram({"wc", "-c"}, testkit::StandardError::kShown, "");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "0\n");

  // A child gone before reading: its status and output, and no signal here.
  const testkit::ProgramOutcome early =
      testkit::RunProgram({"sh", "-c", "echo gone; exit 3"}, testkit::StandardError::kShown, input);
  EXPECT_EQ(early.status, 3);
  EXPECT_EQ(early.output, "gone\n");
}

TEST(RunProgram, AnswersWhatTheChildWroteAndHowItEnded) {
  const testkit::ProgramOutcome both =
      testkit::RunProgram({"sh", "-c", "echo out; echo err >&2; exit 2"}, testkit::StandardError::kKept);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.output, "out\nerr\n");
  const testkit::ProgramOutcome dropped =
      testkit::RunProgram({"sh", "-c", "echo out; echo err >&2"}, testkit::StandardError::kDropped);
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.output, "out\n");
  EXPECT_EQ(testkit::RunProgram({"/no/such/program"}).status, -1);
  EXPECT_EQ(testkit::RunProgram({}).status, -1);
}

}  // namespace
