// The computed-column store: the growth rule, reads inside and outside the
// ragged grid, saturating conversions, and the calculators against an
// independent python3 model on random inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "maltrove/data/rowset.h"
#include "testkit/testkit.h"

#ifndef MALTROVE_TEST_SOURCE_DIR
// Exercises a grid whose rows have separate cell counts, first through direct writes and reads,
// then through calculators that fill its columns. A calculator adds its column to the Rowset it is
// given, takes samples through Accumulate and completes its work in Finish, so percentages are
// read back with GetCellAsDouble after Finish. Expected numbers are worked by hand except in the
// last test, which sends random samples to calculator_model.py and compares both columns with its
// answer. The fallback here looks for that script in the working directory.
#define MALTROVE_TEST_SOURCE_DIR "."
#endif

namespace {

// The expected sizes follow (old size - 1) + step * k, with step 500 for rows and 8 for cells and
// the smallest k that puts the index inside. The - 1 makes the starting size matter: row 500 in a
// new store gives 499 + 500 = 999, and row 1500 needs k = 3, giving 1999, because k = 2 stops at
// 1499.
TEST(Rowset, GrowsByTheRuleOfFiveHundredRowsAndEightCells) {
  struct Case {
    int rowsBefore;  // -1: a new store; 0: after Reset
    int row, column;
    int rowsAfter, cellsAfter;
  };
  const Case cases[] = {
      {0, 0, 0, 499, 7},                          // from no rows: 499 rows, an empty row grows to 7 cells
      {0, 498, 6, 499, 7},  {0, 499, 0, 999, 7},  // row 499 is past 499 rows
      {-1, 0, 0, 500, 7},                         // a new store holds 500 rows
      {-1, 500, 0, 999, 7}, {-1, 1500, 0, 1999, 7}, {-1, 0, 7, 500, 15},  // column 7 of an empty row: (0 - 1) + 8 * 2
      {-1, 0, 15, 500, 23},
  };
  for (const Case& c : cases) {
    // A fresh store per case, since the result depends on the size before the write.
    Rowset r;
    if (c.rowsBefore == 0) r.Reset();
    r.SetCellInteger(c.row, c.column, 9);
    EXPECT_EQ(r.GetRowCount(), c.rowsAfter) << c.row << "," << c.column;
    EXPECT_EQ(r.GetCellCount(c.row), c.cellsAfter) << c.row << "," << c.column;
  }
  // 7 cells, then column 7: (7 - 1) + 8 * 1 = 14.
  Rowset r;
  r.SetCellInteger(0, 0, 1);
  ASSERT_EQ(r.GetCellCount(0), 7);
  // The double write goes one past the last cell and must extend the row; the reads below check
  // that the integer already in column 0 survives the move to 14 cells.
  r.SetCellDouble(0, 7, 2.5);
  EXPECT_EQ(r.GetCellCount(0), 14);
  double v = 0;
  EXPECT_TRUE(r.GetCellAsDouble(0, 7, v));
  EXPECT_EQ(v, 2.5);
  EXPECT_TRUE(r.GetCellAsDouble(0, 0, v));
  EXPECT_EQ(v, 1.0);
}

TEST(Rowset, AResetGridGrowsAgainWithoutItsOldCells) {
  Rowset r;
  r.SetCellDouble(1200, 3, 4.5);
  // Column 9 widens the row from 7 to 14 cells, so the 7 cells expected after Reset can't be a
  // leftover of this size.
  r.SetCellInteger(1200, 9, 8);
  ASSERT_EQ(r.GetRowCount(), 1499);
  r.Reset();
  EXPECT_EQ(r.GetRowCount(), 0);
  EXPECT_EQ(r.GetCellCount(1200), 0);
  double v = -1;
  EXPECT_FALSE(r.GetCellAsDouble(1200, 3, v));
  r.SetCellInteger(0, 0, 1);
  EXPECT_EQ(r.GetRowCount(), 499) << "the rule from no rows, whatever the grid held before";
  // From 499 rows one step gives 498 + 500 = 998, still short of row 1200, so two steps are taken:
  // 498 + 1000 = 1498. A new store reaches 1499 for the same row, as asserted above.
  r.SetCellInteger(1200, 0, 2);
  EXPECT_EQ(r.GetRowCount(), 1498);
  EXPECT_EQ(r.GetCellCount(1200), 7) << "the row starts empty again";
  // Column 3 lies within the 7 cells made by writing column 0, so the read succeeds although
  // nothing was written there since Reset.
  EXPECT_TRUE(r.GetCellAsDouble(1200, 3, v));
  EXPECT_EQ(v, 0.0) << "no old value comes back";
  VARIANT cell;
  VariantInit(&cell);
  EXPECT_TRUE(r.GetCellValue(1200, 3, cell));
  EXPECT_EQ(cell.vt, VT_R8) << "a count cell";
  EXPECT_EQ(cell.dblVal, 0.0);
}

TEST(Rowset, ReadsInsideAndOutsideTheRaggedGrid) {
  Rowset r;
  double v = -1;
  EXPECT_FALSE(r.GetCellAsDouble(0, 0, v));  // the row exists but has no cells
  // A failed read still sets its output: the -1 put in before the call is replaced by 0.0.
  EXPECT_EQ(v, 0.0);
  r.SetCellInteger(0, 0, 5);
  // Column 6 is the last of the 7 cells made by the write to column 0, so it reads as 0.0, while
  // column 7 is refused. Row 1 is among the store's 500 rows but has no cells, so it is refused
  // too.
  EXPECT_TRUE(r.GetCellAsDouble(0, 6, v));
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(r.GetCellAsDouble(0, 7, v));
  EXPECT_FALSE(r.GetCellAsDouble(1, 0, v));
  EXPECT_FALSE(r.GetCellAsDouble(-1, 0, v));
  EXPECT_FALSE(r.GetCellAsDouble(0, -1, v));

  VARIANT out;
  VariantInit(&out);
  EXPECT_TRUE(r.GetCellValue(0, 0, out));
  // The cell was written as an integer, yet it comes back as a double; code that switches on the
  // variant type must expect VT_R8 for counts as well.
  EXPECT_EQ(out.vt, VT_R8);
  EXPECT_EQ(out.dblVal, 5.0);
  EXPECT_TRUE(r.GetCellValue(0, 3, out));  // never written: a double 0.0
  EXPECT_EQ(out.vt, VT_R8);
  EXPECT_EQ(out.dblVal, 0.0);
  EXPECT_FALSE(r.GetCellValue(0, 8, out));
  // A failed read leaves an integer 0 in the variant, a different type from the double 0.0 of a
  // cell that exists but was never written.
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 0);
  r.SetCellDouble(0, 1, 12.5);
  EXPECT_TRUE(r.GetCellValue(0, 1, out));
  EXPECT_EQ(out.vt, VT_R8);
  EXPECT_EQ(out.dblVal, 12.5);
  VariantClear(&out);

  // Negative positions write nothing and grow nothing.
  r.SetCellInteger(-1, 0, 3);
  r.SetCellDouble(0, -5, 3.0);
  EXPECT_EQ(r.GetRowCount(), 500);
  EXPECT_EQ(r.GetCellCount(0), 7);

  r.AddColumn("a events", -1, 0, 1003, 10, 1.0);
  // With one column present, index 0 is the sole valid one: SetColumnKind answers false on either
  // side of it, whereas GetColumnAt throws.
  EXPECT_TRUE(r.SetColumnKind(0, 1));
  EXPECT_FALSE(r.SetColumnKind(1, 1));
  EXPECT_FALSE(r.SetColumnKind(-1, 1));
  EXPECT_EQ(r.FindColumnByID(1003), 0);
  EXPECT_EQ(r.FindColumnByID(1002), -1);
  EXPECT_THROW(r.GetColumnAt(1), std::out_of_range);

  // Reset drops the column descriptions along with the cells, so a column must be added again
  // before it can be found by its ID.
  r.Reset();
  EXPECT_EQ(r.FindColumnByID(1003), -1);
  EXPECT_FALSE(r.GetCellAsDouble(0, 0, v));
  EXPECT_EQ(r.GetColumnCount(), 0);
}

TEST(Rowset, ConversionsSaturateAndNaNGivesZero) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SaturateToInt64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(SaturateToInt64(-inf), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(SaturateToInt64(std::nan("")), 0);
  // Values in range are cut toward zero, not rounded: -2.9 gives -2 and 7.99 gives 7.
  EXPECT_EQ(SaturateToInt64(-2.9), -2);
  EXPECT_EQ(SaturateToUint32(5e9), 0xFFFFFFFFu);
  EXPECT_EQ(SaturateToUint32(-3.0), 0u);
  EXPECT_EQ(SaturateToUint32(std::nan("")), 0u);
  EXPECT_EQ(SaturateToUint32(7.99), 7u);

  Rowset r;
  EventCountCalculator count(&r, "e events", -1, 0, 1003, 1, 4, 0.0);
  count.SetFactor(4);
  count.Begin();
  // No Finish follows: a count is readable as soon as Accumulate has stored it. 1e300 is far
  // beyond 64 bits and must stop at the maximum.
  count.Accumulate(0, 1, 1e300);
  count.Accumulate(1, 1, std::nan(""));
  double v = 0;
  EXPECT_TRUE(r.GetCellAsDouble(0, 0, v));
  // The largest 64-bit integer has no exact double and rounds to 2^63, so the expected value goes
  // through the same conversion.
  EXPECT_EQ(v, static_cast<double>(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(r.GetCellAsDouble(1, 0, v));
  EXPECT_EQ(v, 0.0);
}

TEST(Calculators, TwoEventColumnsGiveCountAndPercentColumnsInPairs) {
  Rowset r;
  r.Reset();
  // The IDs come in pairs from the event number: 1001 + 2 * n for the count and 1000 + 2 * n for
  // the percentage, so event 2 gives 1005 and 1004, and event 5 gives 1011 and 1010.
  EventCountCalculator c1(&r, "A events", 3, 0, 1001 + 2 * 2, 2, 0, 30.0);
  EventPercentCalculator p1(&r, "A %", 3, 1, 1000 + 2 * 2, 2, 0, 30.0);
  EventCountCalculator c2(&r, "B events", -1, 0, 1001 + 2 * 5, 5, 10, 5.0);
  EventPercentCalculator p2(&r, "B %", -1, 1, 1000 + 2 * 5, 5, 10, 5.0);
  c1.SetFactor(1);  // rate 0 counts each sample once
  c2.SetFactor(10);
  ColumnCalculator* all[] = {&c1, &p1, &c2, &p2};
  for (auto* c : all) c->Begin();
  const double a[] = {10.0, 20.0, 0.0};
  for (int row = 0; row < 3; ++row)
    for (auto* c : all) {
      // Every calculator is offered the samples of both events, so each must ignore those whose
      // event number isn't its own; otherwise B's zeros would disturb A's cells.
      c->Accumulate(row, 2, a[row]);
      if (row < 2) c->Accumulate(row, 5, 0.0);  // total 0 for B
    }
  for (auto* c : all) c->Finish();

  ASSERT_EQ(r.GetColumnCount(), 4);
  EXPECT_EQ(r.GetColumnAt(0).m_nColumnID, 1005);
  EXPECT_EQ(r.GetColumnAt(1).m_nColumnID, 1004);
  EXPECT_EQ(r.GetColumnAt(2).m_nColumnID, 1011);
  EXPECT_EQ(r.GetColumnAt(3).m_nColumnID, 1010);
  EXPECT_EQ(r.GetColumnAt(0).m_nKind, 1);
  EXPECT_EQ(r.GetColumnAt(1).m_nKind, 2);
  EXPECT_EQ(r.GetColumnAt(1).m_nPercentage, 1);
  double v = 0;
  EXPECT_TRUE(r.GetCellAsDouble(1, 0, v));
  EXPECT_EQ(v, 20.0);
  EXPECT_TRUE(r.GetCellAsDouble(1, 1, v));
  // A's samples add up to 10 + 20 + 0 = 30, so row 1 holds 20 / 30 * 100, about 66.67.
  EXPECT_DOUBLE_EQ(v, 20.0 / 30.0 * 100.0);
  EXPECT_TRUE(r.GetCellAsDouble(2, 1, v));
  EXPECT_EQ(v, 0.0);
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(r.GetCellAsDouble(row, 3, v));
    EXPECT_EQ(v, 0.0);  // total 0 gives 0.0 everywhere
  }
  EXPECT_TRUE(r.GetCellAsDouble(2, 3, v));  // B's highest row was 1: a grown cell, never written
  EXPECT_EQ(v, 0.0);

  // A percentage calculator given nothing still writes row 0; a count writes nothing.
  Rowset empty;
  // Starting from no rows makes a write visible: the 499 rows and 7 cells checked below are what
  // one write to row 0 produces.
  empty.Reset();
  EventCountCalculator c(&empty, "C events", -1, 0, 1003, 1, 0, 0.0);
  EventPercentCalculator p(&empty, "C %", -1, 1, 1002, 1, 0, 0.0);
  c.Begin();
  p.Begin();
  c.Finish();
  p.Finish();
  EXPECT_TRUE(empty.GetCellAsDouble(0, 1, v));
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(empty.GetCellCount(0), 7);
  EXPECT_EQ(empty.GetRowCount(), 499);

  // The integer form: a 32-bit product, widened unsigned.
  EventCountCalculator wide(&empty, "D events", -1, 0, 1005, 2, 0, 0.0);
  wide.SetFactor(0x10000);
  // The cast picks the integer overload. 0x10000 * 0x10001 is 0x100010000, and keeping the low 32
  // bits leaves 0x10000, which is 65536.
  wide.Accumulate(0, 2, static_cast<LONG>(0x10001));
  EXPECT_TRUE(empty.GetCellAsDouble(0, wide.GetColumn(), v));
  EXPECT_EQ(v, 65536.0);
  EXPECT_EQ(FormatTwoPartLabel("Clockticks", "Processor0"), "Clockticks - Processor0");
}

TEST(Calculators, EqualAnIndependentModelOnRandomInputs) {
  const std::string script = std::string(MALTROVE_TEST_SOURCE_DIR) + "/calculator_model.py";
  // The fixed seed repeats the same engine sequence on every run, so a failure can be reproduced.
  std::mt19937 rng(20261227);
  std::uniform_real_distribution<double> value(0.0, 5000.0);
  std::uniform_int_distribution<int> rate(0, 3), rows(1, 700);
  std::ostringstream input;
  std::vector<std::pair<int, std::vector<double>>> columns;
  for (int k = 0; k < 6; ++k) {
    // Up to 700 rows, so a long column also crosses the growth step at row 499, where 499 rows
    // become 998.
    const int n = rows(rng);
    const int sampleRate = rate(rng) * 1000;
    std::vector<double> values(static_cast<std::size_t>(n));
    for (double& v : values) v = std::floor(value(rng) * 100.0) / 100.0;
    // The first column is all zeros, so the zero-total case is covered whatever the generator
    // yields.
    if (k == 0) std::fill(values.begin(), values.end(), 0.0);
    char head[64];
    std::snprintf(head, sizeof head, "%d 0", sampleRate);
    input << head;
    for (double v : values) {
      char buf[64];
      // Seventeen significant digits carry a double through text unchanged, which the exact
      // comparison of percentages below relies on.
      std::snprintf(buf, sizeof buf, " %.17g", v);
      input << buf;
    }
    input << "\n";
    columns.emplace_back(sampleRate, values);
  }
  const testkit::ProgramOutcome model =
      testkit::RunProgram({"python3", script}, testkit::StandardError::kDropped, input.str());
  if (model.status != 0 || model.output.empty()) GTEST_SKIP() << "python3 is not available";

  std::istringstream lines(model.output);
  for (const auto& [sampleRate, values] : columns) {
    Rowset r;
    r.Reset();
    EventCountCalculator count(&r, "events", -1, 0, 1003, 1, sampleRate, 0.0);
    EventPercentCalculator percent(&r, "%", -1, 1, 1002, 1, sampleRate, 0.0);
    // A rate of 0 counts samples singly, so the factor becomes 1; a factor of 0 would wipe out
    // every count.
    count.SetFactor(static_cast<DWORD>(sampleRate == 0 ? 1 : sampleRate));
    count.Begin();
    percent.Begin();
    for (std::size_t row = 0; row < values.size(); ++row) {
      count.Accumulate(static_cast<int>(row), 1, values[row]);
      percent.Accumulate(static_cast<int>(row), 1, values[row]);
    }
    count.Finish();
    percent.Finish();
    std::string line, word;
    // The model answers with two lines per column, counts then percents, in the order the columns
    // were sent. The leading word is checked so that a shift in the lines is noticed.
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream counts(line);
    counts >> word;
    ASSERT_EQ(word, "counts");
    for (std::size_t row = 0; row < values.size(); ++row) {
      long long expected = 0;
      counts >> expected;
      double v = 0;
      ASSERT_TRUE(r.GetCellAsDouble(static_cast<int>(row), 0, v));
      ASSERT_EQ(static_cast<long long>(v), expected) << "row " << row;
    }
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream percents(line);
    percents >> word;
    ASSERT_EQ(word, "percents");
    for (std::size_t row = 0; row < values.size(); ++row) {
      double expected = 0;
      percents >> expected;
      double v = 0;
      ASSERT_TRUE(r.GetCellAsDouble(static_cast<int>(row), 1, v));
      // Compared without tolerance, so a change in the order of the calculator's arithmetic can
      // fail here even when it is mathematically equal.
      ASSERT_EQ(v, expected) << "row " << row;
    }
  }
}

}  // namespace
