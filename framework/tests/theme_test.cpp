// View configurations, iterators, the last active view and the bit vector.
#include "fixtures.h"

namespace {

// Checks three independent pieces with small tables of cases: iterators over view configurations,
// the theme's memory of its last active view, and a growing bit vector. Configs turns a list of
// view type flags into configurations, and Walk collects the positions an iterator visits in them.
// The view tests depend on the order of the configurations, because a view is identified by its
// position there.
std::vector<SFViewConfig> Configs(const std::vector<DWORD>& types) {
  std::vector<SFViewConfig> v;
  for (DWORD t : types) {
    SFRuntimeClass r{RUNTIME_CLASS(TableView), 1, t};
    v.emplace_back(&r);
  }
  return v;
}

// Starts with First, so an iterator that has already finished can be walked again. It takes the
// iterator by reference and leaves it at its end, which the GetOffset check for -1 relies on.
template <class It>
std::vector<int> Walk(It& it) {
  std::vector<int> seen;
  for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.GetOffset());
  return seen;
}

TEST(ViewIterators, VisitMainOrAuxiliaryPositions) {
  const DWORD M = kSFMainView, A = kSFAuxiliaryView;
  struct Case {
    std::vector<DWORD> types;
    std::vector<int> main, aux;
  };
  // Types are tested as bit flags, so M | A is visited by both iterators and 0 by neither. Offsets
  // count in the full list: {0, 0, M} yields 2, not 0.
  const Case cases[] = {
      {{M, M, A}, {0, 1}, {2}},     {{}, {}, {}},         {{A, M | A, 0}, {1}, {0, 1}},
      {{kSFSamplingTheme}, {}, {}}, {{0, 0, M}, {2}, {}},
  };
  for (const Case& c : cases) {
    auto configs = Configs(c.types);
    SFMainViewIt main(&configs);
    SFAuxilaryViewIt aux(&configs);
    EXPECT_EQ(Walk(main), c.main);
    EXPECT_EQ(main.GetNumOfElement(), static_cast<int>(c.main.size()));
    EXPECT_EQ(Walk(aux), c.aux);
    EXPECT_EQ(aux.GetNumOfElement(), static_cast<int>(c.aux.size()));
    EXPECT_EQ(main.GetOffset(), -1);  // done
    SFMainViewIt copy(main);
    EXPECT_EQ(Walk(copy), c.main);
  }
  SFMainViewIt unbound;
  EXPECT_TRUE(unbound.IsDone());
}

TEST(ThemeConfig, LastActiveViewSkipsAuxiliaryViews) {
  // Deriving gives the test a way to set the theme's configuration directly.
  struct Probe : ThemeA {
    void Use(SFThemeConfig* c) { m_pThemeConfig = c; }
  };
  SFThemeConfig config;
  SFRuntimeClass table{RUNTIME_CLASS(TableView), 1, kSFMainView};
  SFRuntimeClass summary{RUNTIME_CLASS(SummaryPane), 2, kSFAuxiliaryView};
  config.m_ViewConfigs = {SFViewConfig(&table), SFViewConfig(&summary)};
  TableView t;
  SummaryPane s;
  ChartView unknown;
  Probe theme;
  theme.Use(&config);
  struct Step {
    CWnd* view;
    CWnd* lastAfter;
  };
  // The summary is configured as auxiliary, so it leaves the previous view in place, even when
  // that is null. A view without a configuration is still remembered, and null clears the memory.
  const Step steps[] = {{&t, &t}, {&s, &t}, {&unknown, &unknown}, {nullptr, nullptr}, {&s, nullptr}};
  for (const Step& st : steps) {
    theme.SetLastActiveView(st.view);
    EXPECT_EQ(theme.GetLastActiveView(), st.lastAfter);
  }
  // The id is the position in m_ViewConfigs, here 1, and not the resource id 2.
  EXPECT_EQ(theme.FindPresentationID(RUNTIME_CLASS(SummaryPane)), 1);
  EXPECT_EQ(theme.FindPresentationID(RUNTIME_CLASS(ChartView)), -1);
  SFViewConfig out;
  EXPECT_TRUE(config.GetViewConfigByCRuntimeClass(RUNTIME_CLASS(SummaryPane), out));
  EXPECT_EQ(out.GetResourceID(), 2u);
  EXPECT_FALSE(config.GetViewConfigByCRuntimeClass(RUNTIME_CLASS(ChartView), out));
}

TEST(BitVector, SizesAndBitsAcrossWordBoundaries) {
  struct Case {
    int n, value, words, capacity;
  };
  // Capacity grows in words of 32 bits: 33 bits need 2 words, so 64, and 70000 bits need 2188
  // words, so 70016.
  const Case cases[] = {{1, 0, 1, 32}, {32, 1, 1, 32}, {33, 0, 2, 64}, {40, 0, 2, 64}, {70000, 1, 2188, 70016}};
  for (const Case& c : cases) {
    SFBitVector v(c.n, c.value);
    EXPECT_EQ(v.GetWordCount(), c.words);
    EXPECT_EQ(v.GetSize(), c.capacity);
    EXPECT_EQ(v.GetNumOfElement(), c.n);
    // Comparing with an index reads that bit as 0 or 1. An index past the size reads 0, whatever
    // the default value.
    EXPECT_EQ(v == (c.n - 1), c.value);
    EXPECT_EQ(v == c.n, 0);
  }
  SFBitVector v(40, 0);
  for (int i : {0, 31, 32, 39}) v += i;
  // Setting a bit past the end grows the vector to index + 1, here 71.
  v += 70;
  EXPECT_EQ(v.GetNumOfElement(), 71);
  for (int i = 0; i < 71; ++i) EXPECT_EQ(v == i, (i == 0 || i == 31 || i == 32 || i == 39 || i == 70) ? 1 : 0) << i;
  // A bit inside the capacity but past the size is kept too.
  SFBitVector w(40, 0);
  w += 50;
  EXPECT_EQ(w == 50, 1);
  EXPECT_EQ(w.GetNumOfElement(), 51);
  w -= 50;
  EXPECT_EQ(w != 50, 1);
  // A negative index is ignored.
  w += -3;
  EXPECT_EQ(w.GetNumOfElement(), 51);
}

TEST(BitVector, GrowsPast65536BitsKeepingEveryBit) {
  SFBitVector v(65530, 1);
  v -= 3;
  v += 65535;
  v += 65536;
  v += 200000;
  EXPECT_EQ(v.GetNumOfElement(), 200001);
  EXPECT_GE(v.GetSize(), 200001);
  EXPECT_EQ(v == 3, 0);
  EXPECT_EQ(v == 65529, 1);
  EXPECT_EQ(v == 65536, 1);
  EXPECT_EQ(v == 131072, 1);  // grown bits take the default value 1
  EXPECT_EQ(v == 200000, 1);
  SFBitVector copy = v;
  EXPECT_EQ(copy == 3, 0);
  // Reset overwrites the bits, while Clear also drops the size to 0.
  copy.Reset(0);
  EXPECT_EQ(copy == 65529, 0);
  copy.Clear();
  EXPECT_EQ(copy.GetNumOfElement(), 0);
  EXPECT_EQ(copy == 0, 0);
  EXPECT_EQ(v == 3, 0);  // the original kept its own words
}

}  // namespace
