// The colour broker: slots dealt from the palette in turn, shared by handles
// of one name, remembered for a name that comes back, and the invariants
// kept over a long random sequence.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "brevik/color.h"

namespace {

using sfColor::kPalette;
using sfColor::SFColor;
using sfColor::SFColorBroker;

class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override { SFColorBroker::Destroy(); }
  void TearDown() override {
    handles.clear();
    SFColorBroker::Destroy();
  }
  SFColorBroker* B() { return SFColorBroker::Instance(); }
  int SlotOf(const SFColor& c) {
    for (int i = 0; i < sfColor::kPaletteSize; ++i)
      if (kPalette[i] == c.GetRGB()) return i;
    return -1;
  }
  // Per slot, the use counts of its assignments add up to the slot counter;
  // every name has one assignment.
  void CheckInvariants() {
    int sums[sfColor::kPaletteSize] = {};
    std::map<std::string, int> names;
    for (const auto& a : B()->GetAssignments()) {
      sums[a.m_nSlot] += a.m_nUseCount;
      EXPECT_EQ(++names[a.m_strName.str()], 1) << a.m_strName.str();
    }
    for (int s = 0; s < sfColor::kPaletteSize; ++s) EXPECT_EQ(sums[s], B()->GetSlotUseCount(s)) << s;
  }
  std::vector<std::unique_ptr<SFColor>> handles;
};

TEST_F(ColorTest, FreshBrokerDealsSlotsOneToSixteenThenZeroThenSharesFromOne) {
  const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 1, 2};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    handles.push_back(std::make_unique<SFColor>(CString("name") + CString(std::to_string(i))));
    EXPECT_EQ(SlotOf(*handles.back()), expected[i]) << i;
  }
  EXPECT_EQ(handles[0]->GetRGB(), 0xFF9999u);
  EXPECT_EQ(handles[1]->GetRGB(), 0x663399u);
  EXPECT_EQ(handles[2]->GetRGB(), 0x00FFFFu);
  EXPECT_EQ(handles[16]->GetRGB(), 0xFFFF80u);
  EXPECT_EQ(B()->GetSlotUseCount(1), 2);
  EXPECT_EQ(B()->GetSlotUseCount(2), 2);
  CheckInvariants();
}

TEST_F(ColorTest, ScriptedSequencesGiveTheRememberedSlotBack) {
  // Each step: +name takes a handle, -name drops the newest handle of it;
  // the number is the slot the step's handle shows (-1 for drops).
  struct Step {
    char op;
    const char* name;
    int slot;
  };
  struct Script {
    const char* what;
    std::vector<Step> steps;
  };
  const Script scripts[] = {
      {"two handles share", {{'+', "A", 1}, {'+', "A", 1}, {'-', "A", -1}, {'+', "B", 2}}},
      {"comes back to its slot", {{'+', "A", 1}, {'-', "A", -1}, {'+', "A", 1}}},
      {"case matters", {{'+', "A", 1}, {'+', "a", 2}}},
      {"ring remembers five",
       {{'+', "n1", 1},
        {'+', "n2", 2},
        {'+', "n3", 3},
        {'+', "n4", 4},
        {'+', "n5", 5},
        {'+', "n6", 6},
        {'-', "n1", -1},
        {'-', "n2", -1},
        {'-', "n3", -1},
        {'-', "n4", -1},
        {'-', "n5", -1},
        {'-', "n6", -1},
        {'+', "n1", 7},
        {'+', "n6", 6}}},
      // A live name still remembered in the ring: the live assignment is
      // shared, never a second one.
      {"one name, one assignment",
       {{'+', "A", 1}, {'-', "A", -1}, {'+', "A", 1}, {'+', "A", 1}, {'-', "A", -1}, {'+', "X", 2}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.what);
    handles.clear();
    SFColorBroker::Destroy();
    std::map<std::string, std::vector<std::unique_ptr<SFColor>>> held;
    for (const Step& st : s.steps) {
      if (st.op == '+') {
        held[st.name].push_back(std::make_unique<SFColor>(CString(st.name)));
        EXPECT_EQ(SlotOf(*held[st.name].back()), st.slot) << st.name;
      } else {
        held[st.name].pop_back();
      }
      CheckInvariants();
    }
    held.clear();
    EXPECT_EQ(B()->GetAssignmentCount(), 0u);
  }
}

TEST_F(ColorTest, CopiesAssignmentAndReassignment) {
  SFColor a("A");
  SFColor copy(a);
  EXPECT_EQ(copy.GetRGB(), a.GetRGB());
  EXPECT_EQ(B()->GetSlotUseCount(1), 2);
  copy = copy;  // self-assignment keeps the colour
  EXPECT_EQ(copy.GetRGB(), kPalette[1]);
  EXPECT_EQ(B()->GetSlotUseCount(1), 2);
  SFColor empty;
  copy = empty;
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.GetRGB(), sfColor::kNoColor);
  EXPECT_EQ(B()->GetSlotUseCount(1), 1);
  // Asking a handle for another name releases the old one first.
  CString b("B");
  B()->GetColor(&b, a);
  EXPECT_EQ(a.GetRGB(), kPalette[2]);
  EXPECT_EQ(B()->GetSlotUseCount(1), 0);
  std::unique_ptr<SFColor> owned(B()->GetColor("A"));
  EXPECT_EQ(owned->GetRGB(), kPalette[1]);  // back from the ring
  CheckInvariants();
}

TEST_F(ColorTest, RandomSequenceKeepsTheInvariants) {
  std::mt19937 rng(12345);
  std::vector<std::unique_ptr<SFColor>> live;
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(rng() % 4);
    if (action < 2 || live.empty()) {
      live.push_back(std::make_unique<SFColor>(CString("n") + CString(std::to_string(rng() % 25))));
    } else if (action == 2) {
      live.erase(live.begin() + static_cast<long>(rng() % live.size()));
    } else {
      auto& h = *live[rng() % live.size()];
      h = *live[rng() % live.size()];
    }
    if (step % 50 == 0) CheckInvariants();
  }
  CheckInvariants();
  live.clear();
  EXPECT_EQ(B()->GetAssignmentCount(), 0u);
  for (int s = 0; s < sfColor::kPaletteSize; ++s) EXPECT_EQ(B()->GetSlotUseCount(s), 0);
}

}  // namespace
