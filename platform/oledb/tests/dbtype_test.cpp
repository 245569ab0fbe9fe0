// The type table against the platform's published numbers and widths.
#include <gtest/gtest.h>

#include "oledb/dbtype.h"

namespace {

// Checks a sample of type numbers against their names and fixed widths, with width 0 expected for
// text and variant types. The trace names the failing entry.
TEST(DbType, NamesAndWidthsFollowTheTable) {
  struct {
    DBTYPE type;
    std::string_view name;
    std::uint32_t width;
  } cases[] = {
      {3, "DBTYPE_I4", 4},     {5, "DBTYPE_R8", 8},    {8, "DBTYPE_BSTR", 0},  {12, "DBTYPE_VARIANT", 0},
      {19, "DBTYPE_UI4", 4},   {20, "DBTYPE_I8", 8},   {129, "DBTYPE_STR", 0}, {130, "DBTYPE_WSTR", 0},
      {72, "DBTYPE_GUID", 16}, {11, "DBTYPE_BOOL", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pelorin::oledb::DbTypeName(c.type), c.name);
    EXPECT_EQ(pelorin::oledb::FixedWidth(c.type), c.width);
  }
  // An unknown number must yield an empty name and width 0, not an error.
  EXPECT_TRUE(pelorin::oledb::DbTypeName(999).empty());
  EXPECT_EQ(pelorin::oledb::FixedWidth(999), 0u);
}

}  // namespace
