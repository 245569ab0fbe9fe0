// The sampling clipboard formats: registration order with names the process
// knew before, the shared word of indexes 5 and 18, and every format list's
// enumerator with its clone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "brevik/payload.h"
#include "com/data.h"
#include "maltrove/data/formats.h"
#include "os/clipboard.h"

namespace {

// Exercises the process-wide table that maps format indexes to clipboard format words, and the
// enumerators built on it. The first test registers two names by hand before asking for the table,
// so the table meets words already in use. The second takes its expected words from the same table
// and walks each enumerator, its clone and the reset enumerator through Drain.
TEST(SamFormats, RegistersInOrderAndKnownNamesKeepTheirWords) {
  // Known to the process before the table is made.
  const WORD marks = static_cast<WORD>(RegisterClipboardFormatA("MarksDataFilename"));
  const WORD full = static_cast<WORD>(RegisterClipboardFormatA("module full path"));  // names fold case
  PrSamCFFormat* table = PrSamCFFormat::Instance();
  ASSERT_EQ(table, PrSamCFFormat::Instance());
  EXPECT_EQ(table->GetFormat(kFmtMarksDataFilename), marks);
  EXPECT_EQ(table->GetFormat(kFmtModuleFullPath), full);
  EXPECT_EQ(table->GetFormat(5), table->GetFormat(18));
  EXPECT_EQ(table->GetFormat(22), 0);
  EXPECT_EQ(table->GetFormat(-1), 0);

  // Words of names new to the process rise in the registration order.
  std::vector<WORD> fresh;
  for (int index : PrSamCFFormat::kRegistrationOrder) {
    // These three would break the rising order: two got their words before the table was made, and
    // 18 repeats the word of 5.
    if (index == kFmtMarksDataFilename || index == kFmtModuleFullPath || index == 18) continue;
    fresh.push_back(table->GetFormat(index));
  }
  EXPECT_TRUE(std::is_sorted(fresh.begin(), fresh.end()));
  // Sorting alone permits equal neighbours; together the two checks demand strictly rising words.
  EXPECT_EQ(std::adjacent_find(fresh.begin(), fresh.end()), fresh.end());
  for (int i = 0; i < PrSamCFFormat::kCount; ++i) {
    char name[128] = {};
    GetClipboardFormatNameA(table->GetFormat(i), name, sizeof name);
    // The system returns the spelling registered first, here the lower-case "module full path", so
    // the comparison ignores case.
    EXPECT_STRCASEEQ(name, PrSamCFFormat::kNames[i]) << i;
  }
}

std::vector<WORD> Drain(IEnumFORMATETC* e) {
  std::vector<WORD> words;
  FORMATETC f{};
  // COM lets the fetched-count pointer be null when one element is requested; the loop ends at the
  // first S_FALSE.
  while (e->Next(1, &f, nullptr) == S_OK) {
    EXPECT_EQ(f.ptd, nullptr);
    EXPECT_EQ(f.dwAspect, 0u);
    EXPECT_EQ(f.lindex, 0);
    EXPECT_EQ(f.tymed, 0u);
    words.push_back(f.cfFormat);
  }
  return words;
}

TEST(SamFormats, EachListYieldsItsFormatsThenTheEndAndClonesKeepThePosition) {
  PrSamCFFormat& t = *PrSamCFFormat::Instance();
  const WORD framework = BrevikCFFormat::Instance()->GetFormat(0);
  const struct {
    bool (*make)(IUnknown*&);
    std::vector<WORD> words;
  } lists[] = {
      {GetSAMActivityResultEnum, {t[0], t[1]}},
      {GetSAMActivitySDBEnum, {t[0], t[2]}},
      {GetSAMWorkLoadEnum, {t[3]}},
      {GetSAMEventNodeEnum, {t[4]}},
      {GetSAMSubsetNodeEnum, {t[5]}},
      {GetSAMDrillDownEnum, {t[0], t[14], t[15], t[1], t[19], t[20]}},
      {GetSAMProcessEnum, {t[6], framework}},
      {GetPrExcelReportEnum, {t[11], framework}},
  };
  for (const auto& list : lists) {
    IUnknown* out = nullptr;
    ASSERT_TRUE(list.make(out));
    ASSERT_NE(out, nullptr);
    IEnumFORMATETC* e = nullptr;
    ASSERT_EQ(out->QueryInterface(IID_IEnumFORMATETC, reinterpret_cast<void**>(&e)), S_OK);
    // The queried interface holds its own reference, so the one returned by the list function can
    // go now.
    out->Release();
    FORMATETC first{};
    ASSERT_EQ(e->Next(1, &first, nullptr), S_OK);
    IEnumFORMATETC* clone = nullptr;
    // Cloned after one step, so the clone has to resume at the second format: five words remain of
    // the six in the drill-down list, none of a one-word list.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    std::vector<WORD> rest = Drain(e);
    // Puts back the word consumed before cloning, so the entire list can be compared.
    rest.insert(rest.begin(), first.cfFormat);
    EXPECT_EQ(rest, list.words);
    std::vector<WORD> fromClone = Drain(clone);
    EXPECT_EQ(fromClone.size(), list.words.size() - 1);
    FORMATETC after{};
    EXPECT_EQ(e->Next(1, &after, nullptr), S_FALSE);
    e->Reset();
    EXPECT_EQ(Drain(e), list.words);
    clone->Release();
    e->Release();
  }
}

}  // namespace
