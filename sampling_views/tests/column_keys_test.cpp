// The column keys: every index, the two out-of-range sides, and one load of
// the resource library however often the table is asked for.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "maltrove/data/column_keys.h"

namespace {

// Checks the column key table through its single instance: the text at each index, the refusal of
// indexes outside the table, and the one load of the resource library behind it.
TEST(ColumnKeys, AnswersEveryIndexAndRefusesOthers) {
  // The position is the index. Texts repeat, such as "Size" at 15 and 18, so a text alone does not
  // identify a column. The list has 25 entries and must grow with kCount, which bounds the loop
  // below.
  const char* expected[] = {"*PelorinID0*",
                            "ProcessName",
                            "ProcessPath",
                            "*PelorinID0*",
                            "ThreadName",
                            "ThreadUserDefined",
                            "*PelorinID0*",
                            "ModuleName",
                            "ModulePath",
                            "ResolvedModulePath",
                            "CollectorModulePath",
                            "DisplayName",
                            "ProcessID",
                            "ThreadID",
                            "RVA",
                            "Size",
                            "*PelorinID1*",
                            "*PelorinID1*",
                            "Size",
                            "Segment",
                            "Offset",
                            "Class",
                            "File Name",
                            "CPU",
                            "CodeMode"};
  PrSamColumnKeys* keys = PrSamColumnKeys::Instance();
  for (int i = 0; i < PrSamColumnKeys::kCount; ++i) {
    CString key;
    EXPECT_TRUE(keys->GetKey(i, key));
    EXPECT_EQ(key, expected[i]) << i;
  }
  // 25 is the first index past the end. The old text shows that a refused call empties the key as
  // well as returning false.
  for (int i : {-1, 25, 1000}) {
    CString key = "stale";
    EXPECT_FALSE(keys->GetKey(i, key));
    EXPECT_TRUE(key.IsEmpty());
  }
}

TEST(ColumnKeys, LoadTheResourceLibraryFromTheirFolderOnce) {
  PrSamColumnKeys* first = PrSamColumnKeys::Instance();
  EXPECT_EQ(PrSamColumnKeys::Instance(), first);
  EXPECT_EQ(maltrove::ResourceLibraryLoadCount(), 1);
  // The library beside maltrove is in the process now.
  EXPECT_NE(dlopen("libOstrevane.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
