// The built-in workbook template: written byte for byte, one empty sheet,
// and a workbook the report view's document opens.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "maltrove/data/settings.h"
#include "sheetmill/workbook.h"
#include "testkit/testkit.h"

namespace {

TEST(ExcelTemplate, IsOneEmptySheetWrittenByteForByte) {
  testkit::ScratchDir dir("maltrove-template");
  const std::string path = dir.path() + "/template.xls";
  ASSERT_TRUE(WriteExcelTemplate(path.c_str()));
  const auto bytes = FindTemplateResource(kExcelWorkbookTemplate);
  // The embedded bytes go to a file of their own so that cmp can compare them with the written
  // template; on a mismatch its output names the first differing byte.
  testkit::WriteFileBytes(dir.path() + "/embedded",
                          std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const testkit::ProgramOutcome same = testkit::RunProgram({"cmp", path, dir.path() + "/embedded"});
  EXPECT_EQ(same.status, 0) << same.output;
  int status = 0;
  // Compares the whole dump, so an extra sheet or a filled cell, which would add text to it, fails
  // here too.
  EXPECT_EQ(sheetmill_test::DumpWorkbook(path, &status), "sheet\tSheet1\tactive\n");
  EXPECT_EQ(status, 0);
  std::string error;
  auto book = sheetmill::Workbook::Read(path, &error);
  // Fatal, unlike the EXPECT checks, because the lines below dereference book.
  ASSERT_TRUE(book) << error;
  EXPECT_EQ(book->SheetCount(), 1);
  EXPECT_EQ(book->sheet(0).CellCount(), 0u);
}

}  // namespace
