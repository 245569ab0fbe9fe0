// The bar chart's model without windows: scaling, sorts, bar slots, the
// selection script, value and label texts, the visible range and bands, the
// tooltip's 80-character rule, the legend titles and the header widths;
// the figures are checked against python3 where it computes them itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "maltrove/presentations/bar_chart_model.h"
#include "oleaut/bstr.h"
#include "oleaut/smart.h"

namespace {

using chart_test::Python;

std::string Str(const CString& s) { return s.GetString(); }

// Rowset rows are numbered from 0 on each call, so a second call on the same model would repeat
// the numbers. The same array is passed for both value arguments. Rows made with an empty list
// carry a label and no values, which is enough for the label sorts and the selection.
void AddRows(BarChartModel& m, const std::vector<std::pair<const char*, std::vector<double>>>& rows) {
  int r = 0;
  for (const auto& [label, values] : rows) {
    m.AddRow(label, "", static_cast<int>(values.size()), values.data(), values.data(), r++);
  }
}

// Labels are joined by single spaces in the order m_Rows stands in now, so calling this after Sort
// shows the sorted order. The result can be read back only while no label contains a space itself.
std::string Labels(const BarChartModel& m) {
  std::string s;
  for (const BarRow& r : m.m_Rows) {
    if (!s.empty()) s += ' ';
    s += Str(m.LabelOf(r));
  }
  return s;
}

TEST(BarChartScaling, MaximumToScaleAgreesWithExactLogarithms) {
  struct Case {
    double maximum, scale;
  };
  // The scale is 100 divided by the smallest power of ten not below the maximum: 250 gives
  // 100/1000 = 0.1, 1000 is still its own power, and 1001 moves on to 100/10000 = 0.01. For 0.5
  // that power is 1, hence 100. Zero, negative and NaN maxima have no usable logarithm and get
  // 1.0.
  const Case cases[] = {{250, 0.1}, {1000, 0.1}, {1001, 0.01},
                        {1, 100},   {0.5, 100},  {0, 1.0},
                        {-3, 1.0},  {1e6, 1e-4}, {std::numeric_limits<double>::quiet_NaN(), 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    EXPECT_DOUBLE_EQ(barchart::ComputeScale(c.maximum), c.scale);
  }
  // The exponent for exact integers, from python's decimal logarithm.
  std::vector<long long> ints = {1, 9, 10, 11, 99, 100, 250, 999, 1000, 1001, 123456789};
  // Exact powers of ten are the edge of the ceiling: a logarithm a hair too large would lift the
  // exponent by one and make the scale ten times too small.
  for (int k = 4; k <= 15; ++k) ints.push_back(static_cast<long long>(std::pow(10.0, k)));
  std::string list, mine;
  for (long long v : ints) {
    list += std::to_string(v) + ",";
    const double scale = barchart::ComputeScale(static_cast<double>(v));
    // The scale is turned back into its exponent: 0.1 gives 100/0.1 = 1000 and so 3. Rounding
    // absorbs the error of dividing by an inexact decimal fraction.
    mine += std::to_string(static_cast<int>(std::lround(std::log10(100.0 / scale)))) + " ";
  }
  // Python's join leaves no space after the last number, so the trailing one has to go before the
  // texts are compared.
  mine.pop_back();
  EXPECT_EQ(Python("from decimal import Decimal, ROUND_CEILING\n"
                   "print(' '.join(str(int(Decimal(v).log10().to_integral_value(rounding=ROUND_CEILING)))"
                   " for v in [" +
                   list + "]))\n"),
            mine);
}

TEST(BarChartScaling, GroupsShareTheirRunsMaximum) {
  struct Case {
    const char* what;
    std::vector<int> groups;
    std::vector<double> maxima, merged, scales;
  };
  // Only neighbouring series of one group share a maximum. In the first case 40 rises to 700 and
  // both get 100/1000 = 0.1. In the second, group 0 stands on both sides of an ungrouped series
  // (-2), so 30 and 80 stay apart. There 9 and 2 have the exponent 1 and get 10, while 30 and 80
  // have 2 and get 1.
  const Case cases[] = {
      {"one group then another", {0, 0, 1}, {40, 700, 5}, {700, 700, 5}, {0.1, 0.1, 10}},
      {"an ungrouped series ends the walk", {0, -2, 0, 1}, {30, 9, 80, 2}, {30, 9, 80, 2}, {1, 10, 1, 10}},
      {"no groups: each by its own", {-2, -2, -2}, {250, 1001, 0}, {250, 1001, 0}, {0.1, 0.01, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarChartModel m;
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      m.AddSeries("e", nullptr, nullptr);
      m.m_Series[i].m_nGroup = c.groups[i];
      m.m_Series[i].m_dMaximum = c.maxima[i];
    }
    m.ApplyAutoScaling(true);
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(m.m_Series[i].m_dMaximum, c.merged[i]) << i;
      EXPECT_DOUBLE_EQ(m.m_Series[i].m_dScale, c.scales[i]) << i;
    }
    // Turning auto scaling off puts every series back to 1.0, including those that had just been
    // scaled.
    m.ApplyAutoScaling(false);
    for (const BarSeries& s : m.m_Series) EXPECT_EQ(s.m_dScale, 1.0);
  }
}

TEST(BarChartRows, MaximaScalesAndBarValuesMatchSqlite) {
  BarChartModel m;
  m.AddSeries("Clockticks", nullptr, nullptr);
  m.AddSeries("Misses", nullptr, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AddRows(m, {{"a", {120000, 3}}, {"b", {4500, nan}}, {"c", {98000, 77}}, {"d", {0, 12}}});
  EXPECT_EQ(m.m_Series[0].m_dMaximum, 120000);
  EXPECT_EQ(m.m_Series[1].m_dMaximum, 77) << "NaN leaves the maximum";
  m.ApplyAutoScaling(true);
  // ApplyAutoScaling settles one scale per series, and ApplyScales follows before bar values are
  // read. For 120000 the power is 1000000, so the scale is 0.0001 and the bar 12. For 77 it is
  // 100, so the scale is 1 and the bar stays 77.
  m.ApplyScales();
  EXPECT_DOUBLE_EQ(m.BarValueOf(m.m_Rows[0], 0), 12.0);
  EXPECT_DOUBLE_EQ(m.BarValueOf(m.m_Rows[2], 1), 77.0);
  // -1 means that the row has no place in the display yet.
  EXPECT_EQ(m.m_Rows[1].m_nDisplayIndex, -1);
  // With -1 as the label column the sort goes by the series in the second argument; the label
  // sorts pass 0 and -1 instead. The third argument asks for descending order, the fourth for
  // length before text.
  m.Sort(-1, 0, true, false);
  EXPECT_EQ(Labels(m), "a c b d");
  // NULL plays the part of NaN here, since SQL's max skips it, and 0.0001 is the scale found above
  // for the first series.
  EXPECT_EQ(Python("import sqlite3\n"
                   "c = sqlite3.connect(':memory:')\n"
                   "c.execute('create table r(l, a, b)')\n"
                   "c.executemany('insert into r values(?,?,?)', "
                   "[('a',120000,3),('b',4500,None),('c',98000,77),('d',0,12)])\n"
                   "print(*c.execute('select max(a), max(b) from r').fetchone())\n"
                   "print(' '.join(r[0] for r in c.execute('select l from r order by a * 0.0001 desc')))\n"),
            "120000 77\na c b d");
}

// Every comparison with NaN is false, so a plain less-than is no valid ordering for a sort once
// NaN is among the values. Reversing the order must not bring the NaN rows to the front either, so
// they need a rule of their own.
TEST(BarChartRows, NaNSortsAfterEveryNumberInBothOrders) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  BarChartModel m;
  m.AddSeries("e", nullptr, nullptr);
  std::vector<std::pair<const char*, std::vector<double>>> rows;
  const char* names[] = {"n0", "v5", "n1", "v1", "n2", "v9", "v3", "n3", "v7", "n4",
                         "v2", "n5", "v8", "v4", "n6", "v6", "n7", "v0", "n8", "n9"};
  for (const char* n : names) rows.push_back({n, {n[0] == 'n' ? nan : static_cast<double>(n[1] - '0')}});
  AddRows(m, rows);
  m.ApplyScales();
  for (bool descending : {true, false}) {
    m.Sort(-1, 0, descending, false);
    std::string order;
    // Only the first letter is collected, so the order of the NaN rows among themselves is left
    // open. The check on the front row covers the direction of the numbers.
    for (const BarRow& r : m.m_Rows) order += m.LabelOf(r)[0];
    EXPECT_EQ(order, "vvvvvvvvvvnnnnnnnnnn") << descending;
    EXPECT_EQ(Str(m.LabelOf(m.m_Rows.front())), descending ? "v9" : "v0");
  }
}

TEST(BarChartRows, LabelSortsAgreeWithPython) {
  struct Case {
    bool lengthFirst, descending;
  };
  const std::vector<std::pair<const char*, std::vector<double>>> rows = {
      {"1A00", {}},
      {"FF", {}},
      {"10000", {}},
      {"beta", {}},
      {"Alpha", {}},
      {"GAMMA", {}},
      {"delta2", {}},
      // Past the first eight characters: shared heads, then case and length decide.
      {"std::vector::size", {}},
      {"STD::VECTOR::push_back", {}},
      {"std::vector", {}},
      {"Std::Vectors", {}},
      {"std::vector::Size2", {}},
      {"std::vec", {}}};
  // This list must name the same labels as the rows above; a label added to one has to be added to
  // the other. No two are equal when case is ignored, so the result never depends on how ties are
  // kept.
  std::string pyLabels =
      "['1A00','FF','10000','beta','Alpha','GAMMA','delta2','std::vector::size','STD::VECTOR::push_back',"
      "'std::vector','Std::Vectors','std::vector::Size2','std::vec']";
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    BarChartModel m;
    AddRows(m, rows);
    m.Sort(0, -1, c.descending, c.lengthFirst);
    const std::string key = c.lengthFirst ? "key=lambda s: (len(s), s.lower())" : "key=str.lower";
    EXPECT_EQ(Labels(m), Python("print(' '.join(sorted(" + pyLabels + ", " + key +
                                ", reverse=" + (c.descending ? "True" : "False") + ")))\n"))
        << c.lengthFirst << c.descending;
  }
  // Comparing length first puts hexadecimal texts without leading zeros in numeric order: FF
  // (255), 1A00 (6656), 10000 (65536). Plain text order would put FF last.
  BarChartModel hex;
  AddRows(hex, {{"1A00", {}}, {"FF", {}}, {"10000", {}}});
  hex.Sort(0, -1, true, true);
  EXPECT_EQ(Labels(hex), "10000 1A00 FF");
  hex.Sort(0, -1, false, true);
  EXPECT_EQ(Labels(hex), "FF 1A00 10000");
}

TEST(BarChartRows, GroupsColourlessSeriesAndLabels) {
  BarChartModel m;
  EXPECT_EQ(m.NextGroupId("Clockticks"), 0);
  // Event names are matched without regard to case, so CLOCKTICKS joins group 0 of Clockticks,
  // while its display name keeps its own spelling. Misses opens group 1.
  m.AddProcessorSeries("Clockticks", nullptr, nullptr, "Processor 0", 0);
  m.AddProcessorSeries("CLOCKTICKS", nullptr, nullptr, "Processor 1", 1);
  m.AddProcessorSeries("Misses", nullptr, nullptr, "Processor 0", 0);
  EXPECT_EQ(m.m_Series[0].m_nGroup, 0);
  EXPECT_EQ(m.m_Series[1].m_nGroup, 0);
  EXPECT_EQ(m.m_Series[2].m_nGroup, 1);
  EXPECT_EQ(Str(m.m_Series[1].DisplayName()), "CLOCKTICKS - Processor 1");

  // An empty variant and an empty string differ: the first becomes the fallback text, the second
  // stays an empty label. Integers are written in hexadecimal, and a second label of "no" in any
  // mix of case, as nO here, is left off.
  CComVariant text(u"notepad.exe"), empty, number(static_cast<LONG>(0x1A2B)), no(u"nO"), section(u".text"),
      emptyText(u"");
  const CString unknown = "Unknown";
  EXPECT_EQ(Str(barchart::FormatRowLabel(text, nullptr, unknown)), "notepad.exe");
  EXPECT_EQ(Str(barchart::FormatRowLabel(emptyText, nullptr, unknown)), "");
  EXPECT_EQ(Str(barchart::FormatRowLabel(empty, nullptr, unknown)), "Unknown");
  EXPECT_EQ(Str(barchart::FormatRowLabel(number, nullptr, unknown)), "0x1A2B");
  EXPECT_EQ(Str(barchart::FormatRowLabel(text, &no, unknown)), "notepad.exe");
  EXPECT_EQ(Str(barchart::FormatRowLabel(text, &section, unknown)), "notepad.exe - .text");
  EXPECT_EQ(Python("print('0x%X' % 0x1A2B)\n"), "0x1A2B");

  CComVariant i2(static_cast<SHORT>(-7)), i4(static_cast<LONG>(100000)), r8(2.5), str(u"12");
  EXPECT_EQ(barchart::SampleValue(i2), -7);
  EXPECT_EQ(barchart::SampleValue(i4), 100000);
  EXPECT_EQ(barchart::SampleValue(r8), 2.5);
  // Text is not converted to a number: even "12" counts as 0.
  EXPECT_EQ(barchart::SampleValue(str), 0);
}

TEST(BarChartBinding, SlotsRowHeightAndPages) {
  struct Case {
    int slots, height;
  };
  for (const Case c : {Case{0, 30}, {2, 30}, {3, 50}, {5, 80}, {7, 100}, {11, 140}, {15, 180}, {19, 220}, {25, 220}}) {
    EXPECT_EQ(barchart::RowHeightForSlots(c.slots), c.height) << c.slots;
  }
  // Partial rows are not counted, 600/220 giving 2, but a window lower than one row still gets a
  // page of 1.
  EXPECT_EQ(barchart::RowsPerPage(600, 30), 20);
  EXPECT_EQ(barchart::RowsPerPage(600, 220), 2);
  EXPECT_EQ(barchart::RowsPerPage(100, 220), 1);

  struct Slots {
    const char* what;
    std::vector<int> groups;
    std::vector<bool> visible;
    int slots;
  };
  // A group takes one slot as long as one of its series is visible, whichever that is. Ungrouped
  // series take a slot each, and only while visible.
  const Slots cases[] = {
      {"two groups of two", {0, 0, 1, 1}, {true, true, true, true}, 2},
      {"a group's first series hidden still takes its slot", {0, 0, 1, 1}, {false, true, true, true}, 2},
      {"a whole group hidden", {0, 0, 1, 1}, {false, false, true, true}, 1},
      {"ungrouped series each", {-2, -2, -2}, {true, false, true}, 2},
      {"nothing visible", {0, 1}, {false, false}, 0},
  };
  for (const Slots& c : cases) {
    BarChartModel m;
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      m.AddSeries("e", nullptr, nullptr);
      m.m_Series[i].m_nGroup = c.groups[i];
      m.m_Series[i].m_bVisible = c.visible[i];
    }
    EXPECT_EQ(m.CountBarSlots(), c.slots) << c.what;
  }
}

TEST(BarChartBinding, VisibleRangeAndBands) {
  struct Case {
    uint32_t v;
    int rows, first, count;
  };
  // The low 16 bits are the first row, and the count is the rows less the high 16 bits: 40 - 30 =
  // 10. If nothing remains, as with 40 - 40, the count falls back to all rows. First plus count
  // may therefore run past the last row, as in the last case.
  for (const Case c : {Case{0, 12, 0, 12},
                       {(30u << 16) | 10, 40, 10, 10},
                       {(40u << 16) | 3, 40, 3, 40},
                       {65535, 70000, 65535, 70000}}) {
    int first = 0, count = 0;
    barchart::DecodeVisibleRange(c.v, c.rows, &first, &count);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(count, c.count);
  }
  int first = 0, count = 0;
  // Row 69980 does not fit in 16 bits, so the wide form keeps each half in 32 bits. The count
  // follows the same rule: 70000 - 69980 = 20.
  barchart::DecodeVisibleRangeWide((uint64_t{69980} << 32) | 69980, 70000, &first, &count);
  EXPECT_EQ(first, 69980);
  EXPECT_EQ(count, 20);
  // Runs of consecutive indexes become pairs whose both ends are included, so a lone 7 becomes (7,
  // 7).
  const auto bands = barchart::MergeBands({2, 3, 4, 7, 9, 10});
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0], std::make_pair(2, 4));
  EXPECT_EQ(bands[1], std::make_pair(7, 7));
  EXPECT_EQ(bands[2], std::make_pair(9, 10));
}

TEST(BarChartSelection, ClickShiftAndControlScripts) {
  struct Step {
    int d;
    bool shift, control;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> selection;
    int anchor;
  };
  // Rows a..f carry rowset rows 10..15 at display indexes 0..5.
  const Case cases[] = {
      {"a click selects one and anchors", {{2, false, false}}, {12}, 2},
      {"shift-click extends from the anchor downward", {{4, false, false}, {1, true, false}}, {14, 13, 12, 11}, 4},
      {"shift-click upward", {{1, false, false}, {3, true, false}}, {11, 12, 13}, 1},
      {"control adds and removes", {{1, false, false}, {4, false, true}, {1, false, true}}, {14}, 1},
      {"a click on no row changes nothing", {{3, false, false}, {9, false, false}}, {13}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarChartModel m;
    AddRows(m, {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}, {"f", {}}});
    for (int i = 0; i < 6; ++i) {
      m.m_Rows[i].m_nRowsetRow = 10 + i;
      m.m_Rows[i].m_nDisplayIndex = i;
    }
    for (const Step& s : c.steps) m.ClickRow(s.d, s.shift, s.control);
    EXPECT_EQ(m.m_Selection, c.selection);
    EXPECT_EQ(m.m_nAnchor, c.anchor);
  }
  // A shift-click on an empty selection takes only that row and keeps the
  // anchor; the next one selects the range.
  BarChartModel m;
  AddRows(m, {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}});
  for (int i = 0; i < 4; ++i) m.m_Rows[i].m_nDisplayIndex = i;
  m.m_nAnchor = 1;
  m.ClickRow(3, true, false);
  EXPECT_EQ(m.m_Selection, std::vector<int>({3}));
  EXPECT_EQ(m.m_nAnchor, 1);
  m.ClickRow(0, true, false);
  EXPECT_EQ(m.m_Selection, std::vector<int>({1, 0}));
  EXPECT_TRUE(m.IsRowSelected(0));
  EXPECT_FALSE(m.IsRowSelected(3));
  // Sorting resets the display indexes, and clicks find their row by these, so a click fails until
  // the rows are given new ones.
  m.Sort(0, -1, true, false);
  EXPECT_FALSE(m.ClickRow(2, false, false)) << "no row carries a display index after a sort";
  // This works without display indexes: it takes the row that now stands first, which after the
  // descending sort is d with rowset row 3, and anchors at 0.
  m.SelectFirstRow();
  EXPECT_EQ(m.m_nAnchor, 0);
  EXPECT_EQ(m.m_Selection, std::vector<int>({m.m_Rows[0].m_nRowsetRow}));
  m.SelectAllRows();
  // All rows are listed by ascending rowset row, although they now stand in the order d, c, b, a.
  EXPECT_EQ(m.m_Selection, std::vector<int>({0, 1, 2, 3}));
}

TEST(BarChartSelection, SelectedDisplayIndexesOfARange) {
  BarChartModel m;
  AddRows(m, {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}, {"f", {}}});
  for (int i = 0; i < 6; ++i) {
    m.m_Rows[i].m_nRowsetRow = 10 + i;
    m.m_Rows[i].m_nDisplayIndex = i < 5 ? i : -1;  // the last row not pushed since a sort
  }
  // Rowset rows 14, 11 and 12 stand at display indexes 4, 1 and 2 and come back in ascending
  // order. Row 15 is selected too, but has no display index and is left out.
  m.m_Selection = {14, 11, 15, 12};
  EXPECT_EQ(m.SelectedDisplayIndexes(1, 5), std::vector<int>({1, 2, 4}));
  EXPECT_EQ(m.SelectedDisplayIndexes(-3, 99), std::vector<int>({1, 2, 4})) << "the range is kept to the rows";
  EXPECT_TRUE(m.SelectedDisplayIndexes(3, 3).empty());
  m.m_Selection = {10, 11, 12, 13, 14, 15};
  EXPECT_EQ(m.SelectedDisplayIndexes(0, 5), std::vector<int>({0, 1, 2, 3, 4}));
  m.m_Selection.clear();
  EXPECT_TRUE(m.SelectedDisplayIndexes(0, 5).empty());
}

TEST(BarChartTexts, FormatBarValueAgreesWithPython) {
  // Whole numbers get thousands separators, others three decimals and no separators, so
  // -1234567.25 becomes -1234567.250. The value 1e20 is beyond a 64-bit integer, so it cannot be
  // formatted by way of one.
  const double values[] = {1234567, 999, 0, 12.5, -123, -123456, -1234567.25, 1000, 123456789012345.0, 1e20};
  std::string mine, list;
  for (double v : values) {
    mine += Str(barchart::FormatBarValue(v)) + "|";
    char buf[64];
    // Seventeen significant digits are enough for Python to read back exactly the same double.
    std::snprintf(buf, sizeof buf, "%.17g,", v);
    list += buf;
  }
  EXPECT_EQ(mine, Python("out = ''\n"
                         "for v in [" +
                         list +
                         "]:\n"
                         "    out += (f'{int(v):,}' if v == int(v) else '%.3f' % v) + '|'\n"
                         "print(out)\n"));
  EXPECT_EQ(Str(barchart::FormatBarValue(-123456)), "-123,456");
  // NaN and the infinities are checked apart from the list above, because Python's int() raises an
  // error on them.
  EXPECT_EQ(Str(barchart::FormatBarValue(std::numeric_limits<double>::quiet_NaN())), "---");
  EXPECT_EQ(Str(barchart::FormatBarValue(std::numeric_limits<double>::infinity())), "---");
  EXPECT_EQ(Str(barchart::FormatBarValue(-std::numeric_limits<double>::infinity())), "---");
  EXPECT_EQ(Str(barchart::FormatBarValue(1e20)), "100,000,000,000,000,000,000");
  EXPECT_EQ(Python("print('%12.11fx' % 1.0)\n"), "1.00000000000x");
}

TEST(BarChartTexts, ChartTooltipEightyCharacterRule) {
  const CString value = "6,000";
  // The second line is 10 characters of name, 10 spaces and 5 of value, 25 in all. A label of 75
  // would make 75 + 1 + 25 = 101, so the label goes. A name of 70 makes 85 even without a label,
  // so only the value is left.
  EXPECT_EQ(Str(barchart::ChartTooltipText("notepad.exe", "Clockticks", value)),
            "notepad.exe\nClockticks          6,000");
  const CString longLabel(std::string(75, 'L').c_str());
  EXPECT_EQ(Str(barchart::ChartTooltipText(longLabel, "Clockticks", value)), "Clockticks          6,000");
  const CString longName(std::string(70, 'N').c_str());
  EXPECT_EQ(Str(barchart::ChartTooltipText("x", longName, value)), "6,000");
  // Exactly 80 characters stays whole.
  const CString label80(std::string(80 - 1 - 25, 'L').c_str());
  EXPECT_EQ(barchart::ChartTooltipText(label80, "Clockticks", value).GetLength(), 80);
}

TEST(BarChartTexts, LegendTitlesAndHeaderWidths) {
  EXPECT_EQ(barchart::LegendColumns(false, false).size(), 20u);
  const auto all = barchart::LegendColumns(true, true);
  ASSERT_EQ(all.size(), 22u);
  // These positions are those with both flags on, which add two titles to the basic twenty.
  EXPECT_EQ(Str(all[4]), "Processor Number");
  EXPECT_EQ(Str(all[18]), "Path");
  EXPECT_EQ(Str(all[21]), "Comment");

  // A saved width is kept only from 140 upwards; anything smaller is raised to 140.
  for (auto [saved, width] : {std::pair{100, 140}, {140, 140}, {141, 141}, {1, 140}}) {
    EXPECT_EQ(barchart::LabelColumnWidth(saved), width) << saved;
  }
  std::vector<int> widths = {200, 140};
  // The last column takes what the first leaves of the total: 600 - 200 = 400. The widths are
  // changed in place, so the next call starts from 200 and 400; its flag brings the first column
  // to 0 and leaves all 600 to the other.
  barchart::AdjustHeaderWidths(widths, false, 600, 1);
  EXPECT_EQ(widths, std::vector<int>({200, 400}));
  barchart::AdjustHeaderWidths(widths, true, 600, 1);
  EXPECT_EQ(widths, std::vector<int>({0, 600}));
}

}  // namespace
