// The workbook model: addressing, saving (read back by python's zipfile and
// xml.etree, and by LibreOffice), and reading packages, good and bad.
#include "sheetmill/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dump.h"
#include "testkit/testkit.h"

namespace {

using sheetmill::Workbook;

TEST(Addressing, LettersAndAddresses) {
  // Columns count from zero and the letters have no zero digit, so AA follows Z. ZZ is 26 * 26 +
  // 25 = 701, and XFD is 24 * 676 + 6 * 26 + 4 - 1 = 16383.
  const std::pair<std::uint32_t, const char*> letters[] = {{0, "A"},     {25, "Z"},      {26, "AA"},
                                                           {51, "AZ"},   {52, "BA"},     {701, "ZZ"},
                                                           {702, "AAA"}, {16382, "XFC"}, {16383, "XFD"}};
  for (const auto& [column, text] : letters) {
    EXPECT_EQ(sheetmill::ColumnLetters(column), text);
    EXPECT_EQ(sheetmill::ColumnIndex(text), static_cast<int>(column)) << text;
  }
  // Anything but one to three capital letters gives -1, which no real column can be.
  for (const char* bad : {"", "a", "A1", "AAAA", "-"}) EXPECT_EQ(sheetmill::ColumnIndex(bad), -1) << bad;

  struct Case {
    const char* address;
    bool ok;
    std::uint32_t row, column;
  };
  // Rows are written from 1 but returned from 0, so B7 is row 6, column 1. A leading zero, a
  // trailing space or a small letter makes the address invalid.
  const Case cases[] = {{"A1", true, 0, 0},    {"B7", true, 6, 1},        {"XFD1048576", true, 1048575, 16383},
                        {"XFE1", false, 0, 0}, {"A1048577", false, 0, 0}, {"A0", false, 0, 0},
                        {"A01", false, 0, 0},  {"1", false, 0, 0},        {"A", false, 0, 0},
                        {"a1", false, 0, 0},   {"A1 ", false, 0, 0},      {"A-1", false, 0, 0}};
  for (const Case& c : cases) {
    // Starting at 99 shows that a good address really stores its result, even the zeros of A1.
    // After a refusal the two values are not looked at.
    std::uint32_t row = 99, column = 99;
    EXPECT_EQ(sheetmill::ParseAddress(c.address, row, column), c.ok) << c.address;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(row, column), std::make_pair(c.row, c.column)) << c.address;
    }
  }
}

TEST(Workbook, SheetNamesAreCheckedAndNumbered) {
  Workbook book;
  EXPECT_EQ(book.AddSheet("Sheet1"), 0);
  EXPECT_EQ(book.AddSheet("sheet1"), -1);  // taken, letter case ignored
  // The last name has 34 characters, more than the 31 Excel allows for a sheet; the others are
  // empty or hold a character Excel forbids there.
  for (const char* bad : {"", "a/b", "x[1]", "why?", "0123456789012345678901234567890123"})
    EXPECT_EQ(book.AddSheet(bad), -1) << bad;
  EXPECT_EQ(book.FreeSheetName("Report"), "Report 1");
  book.AddSheet("Report 1");
  // The number is the first one free, so 2 comes up only once "Report 1" is in the book.
  EXPECT_EQ(book.FreeSheetName("Report"), "Report 2");
}

TEST(Workbook, CellsKeepOrderWhateverTheWriteOrder) {
  Workbook book;
  book.AddSheet("S");
  book.SetNumber(0, 5, 3, 1);
  book.SetNumber(0, 1, 7, 2);
  book.SetNumber(0, 5, 0, 3);
  book.SetNumber(0, 5, 3, 4);  // replaces
  // Removes the only cell of row 1, and the row must go with it: rows() then holds row 5 alone,
  // with columns 0 and 3.
  book.Clear(0, 1, 7);
  const auto& rows = book.sheet(0).rows();
  // ASSERT, since the lines below index into the rows and would read past the end if the count
  // were wrong.
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].cells.size(), 2u);
  EXPECT_EQ(rows[0].cells[0].column, 0u);
  EXPECT_EQ(rows[0].cells[1].number, 4);
  // Both limits are counts, so as an index each is the first value outside the sheet.
  EXPECT_FALSE(book.SetNumber(0, sheetmill::kMaxRows, 0, 1));
  EXPECT_FALSE(book.SetNumber(0, 0, sheetmill::kMaxColumns, 1));
  // The book has one sheet, index 0, so index 1 is refused and no sheet is made for it.
  EXPECT_FALSE(book.SetNumber(1, 0, 0, 1));
  // Still the two cells of row 5: a refused write leaves nothing behind.
  EXPECT_EQ(book.sheet(0).CellCount(), 2u);
}

TEST(Workbook, LongTextsAreCutAtACharacterBoundary) {
  Workbook book;
  book.AddSheet("S");
  // One character short of the limit, so the two added below make one too many and the last is
  // dropped.
  std::string text(sheetmill::kMaxTextChars - 1, 'x');
  text += "\xC3\xA9\xC3\xA9";  // two two-byte characters: one fits
  book.SetText(0, 0, 0, text);
  const std::string& kept = book.Text(*book.sheet(0).Find(0, 0));
  // The limit counts characters and not bytes: the kept text has exactly kMaxTextChars characters
  // but is one byte longer, as its last character takes two.
  EXPECT_EQ(kept.size(), sheetmill::kMaxTextChars - 1 + 2);
  EXPECT_EQ(kept.substr(kept.size() - 2), "\xC3\xA9");
}

// Two sheets of every kind of cell, the second active.
Workbook SampleBook() {
  Workbook book;
  book.AddSheet("Sheet1");
  const int s = book.AddSheet("Report 1");
  book.SetText(s, 0, 0, "Name");
  book.SetText(s, 0, 1, "Caf\xC3\xA9 Samples");
  book.SetNumber(s, 1, 0, 42);
  book.SetNumber(s, 1, 1, 2.5);
  book.SetBoolean(s, 2, 0, true);
  book.SetDate(s, 2, 1, 45000.5);  // 2023-03-15 12:00
  // An error cell is given no value of its own; readers see it as #N/A.
  book.SetError(s, 3, 0);
  book.SetActive(s);
  return book;
}

TEST(Workbook, SavedPackageReadsBackInAnotherReader) {
  testkit::ScratchDir dir("sheetmill");
  // The mask belongs to the whole process, so the old one is kept and put back at the end. With
  // 022 a file made with mode 0666 ends up 0644, which is checked below.
  const mode_t mask = umask(022);
  const std::string path = dir.path() + "/book.xlsx";
  std::string error;
  ASSERT_TRUE(SampleBook().Save(path, &error)) << error;
  int status = 0;
  EXPECT_EQ(sheetmill_test::DumpWorkbook(path, &status),
            "sheet\tSheet1\n"
            "sheet\tReport 1\tactive\n"
            "\tA1\ts\tName\n"
            "\tB1\ts\tCaf\xC3\xA9 Samples\n"
            "\tA2\tn\t42\n"
            "\tB2\tn\t2.5\n"
            "\tA3\tb\t1\n"
            "\tB3\td\t45000.5\n"
            "\tA4\te\t#N/A\n");
  EXPECT_EQ(status, 0);
  // Modes as for any file the user makes (the test's mask: 022).
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));
  // Nothing but the package is left in the folder.
  EXPECT_EQ(sheetmill_test::Entries(dir.path()), std::vector<std::string>{"book.xlsx"});
  umask(mask);
}

TEST(Workbook, SavedPackageReadsBackInItsOwnReader) {
  testkit::ScratchDir dir("sheetmill");
  const std::string path = dir.path() + "/book.xlsx";
  ASSERT_TRUE(SampleBook().Save(path, nullptr));
  std::string error;
  auto back = Workbook::Read(path, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->SheetCount(), 2);
  EXPECT_EQ(back->sheet(0).name(), "Sheet1");
  // A sheet without cells is still written and keeps its place, so the other sheet stays at index
  // 1.
  EXPECT_EQ(back->sheet(0).CellCount(), 0u);
  const auto& s = back->sheet(1);
  EXPECT_EQ(back->Text(*s.Find(0, 1)), "Caf\xC3\xA9 Samples");
  EXPECT_EQ(s.Find(1, 1)->number, 2.5);
  EXPECT_EQ(s.Find(2, 0)->kind, sheetmill::CellKind::Boolean);
  EXPECT_EQ(s.Find(2, 1)->number, 45000.5);  // values only: a date reads as its number
}

TEST(Workbook, LibreOfficeReadsEverySheet) {
  if (!sheetmill_test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  testkit::ScratchDir dir("sheetmill");
  const std::string path = dir.path() + "/book.xlsx";
  ASSERT_TRUE(SampleBook().Save(path, nullptr));
  const auto sheets = sheetmill_test::LibreOfficeSheets(path, dir.path());
  ASSERT_EQ(sheets.size(), 2u);
  // The files come sorted by name, so "Report 1" precedes "Sheet1" although it is the second
  // sheet. Each entry is the file name without the book's stem, a line break, then the CSV. The
  // last row ends in a comma because B4 is empty.
  EXPECT_EQ(sheets[0], "-Report 1.csv\nName,Caf\xC3\xA9 Samples\n42,2.5\nTRUE,2023-03-15 12:00:00\n#N/A,\n");
  EXPECT_EQ(sheets[1], "-Sheet1.csv\n\n");
}

TEST(Workbook, AFailedSaveKeepsWhatWasThere) {
  testkit::ScratchDir dir("sheetmill");
  // The target is a folder that is not empty: the rename cannot replace it.
  const std::string target = dir.path() + "/taken.xlsx";
  // Makes the target itself a folder with something in it, which a rename of a file cannot
  // replace.
  std::filesystem::create_directories(target + "/inside");
  std::string error;
  EXPECT_FALSE(SampleBook().Save(target, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
  // No half-written package may stay beside the target after the failure.
  EXPECT_EQ(sheetmill_test::Entries(dir.path()), std::vector<std::string>{"taken.xlsx"});
  // Save does not make missing folders; the parent must exist.
  EXPECT_FALSE(SampleBook().Save(dir.path() + "/missing/book.xlsx", &error));
}

// A zip of the given parts.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  int code = 0;
  // Truncating lets a caller use one path again and again, with no parts left from the archive
  // before.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : parts) {
    // The last argument 0 means libzip neither copies nor frees the bytes. It reads them only in
    // zip_close, so parts must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    // Once added, the source belongs to the archive and must not be freed here.
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

const char kTopRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// Targets are relative to the folder of the workbook part, so the first one means
// xl/worksheets/sheet1.xml. The ids are what the sheet entries in kBook refer to.
const char kBookRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
const char kBook[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// The second entry is split into two runs that must join to "two"; the "x" in rPh is a reading aid
// and no part of the text.
const char kStrings[] =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>one</t></si>"
    "<si><r><t>tw</t></r><r><t>o</t></r><rPh><t>x</t></rPh></si></sst>";

std::string SheetXml(const std::string& cells) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + cells +
         "</sheetData></worksheet>";
}

// A complete package in which only the sheet part varies, so a failing read can be put down to the
// XML passed in.
std::vector<std::pair<std::string, std::string>> Package(const std::string& sheet) {
  return {{"_rels/.rels", kTopRels},
          {"xl/_rels/workbook.xml.rels", kBookRels},
          {"xl/workbook.xml", kBook},
          {"xl/sharedStrings.xml", kStrings},
          {"xl/worksheets/sheet1.xml", sheet}};
}

TEST(Workbook, ReadsValuesAndNeverFormulas) {
  testkit::ScratchDir dir("sheetmill");
  const std::string path = dir.path() + "/t.xlsx";
  // A2 holds index 1 into the shared strings, the second entry. C2 has a formula beside its stored
  // value, and the 3 is what counts. E2 has a style but no value, so it makes no cell and the
  // count is three.
  MakeZip(path, Package(SheetXml("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c>"
                                 "<c r=\"C2\"><f>SUM(1,2)</f><v>3</v></c>"
                                 "<c r=\"D2\" t=\"inlineStr\"><is><t>in</t></is></c><c r=\"E2\" s=\"1\"/></row>")));
  std::string error;
  auto book = Workbook::Read(path, &error);
  ASSERT_TRUE(book) << error;
  ASSERT_EQ(book->SheetCount(), 1);
  const auto& s = book->sheet(0);
  EXPECT_EQ(s.name(), "Data");
  EXPECT_EQ(book->Text(*s.Find(1, 0)), "two");
  EXPECT_EQ(s.Find(1, 2)->number, 3);
  EXPECT_EQ(book->Text(*s.Find(1, 3)), "in");
  EXPECT_EQ(s.Find(1, 4), nullptr);
  EXPECT_EQ(s.CellCount(), 3u);
}

TEST(Workbook, AnythingButAReadableWorkbookFailsTheRead) {
  testkit::ScratchDir dir("sheetmill");
  // Entity b stands for six times ten letters, just 60 characters, so the read must fail even
  // where the expansion would be tiny.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
  };
  // Apart from the first, each case is the good package with a single thing wrong. Shared string
  // 9, for instance, is asked of a table with two entries.
  const Case cases[] = {
      {"a zip without a workbook", {{"readme.txt", "hello"}}},
      {"a shared string past the table", Package(SheetXml("<row><c r=\"A1\" t=\"s\"><v>9</v></c></row>"))},
      {"a bad cell address", Package(SheetXml("<row><c r=\"1A\"><v>1</v></c></row>"))},
      {"a number that is not one", Package(SheetXml("<row><c r=\"A1\"><v>12x</v></c></row>"))},
      {"broken XML", Package(SheetXml("<row><c r=\"A1\"><v>1</v></row>"))},
      {"a document type with entities", Package(bomb)},
      {"a missing sheet part",
       {{"_rels/.rels", kTopRels},
        {"xl/_rels/workbook.xml.rels", kBookRels},
        {"xl/workbook.xml", kBook},
        {"xl/sharedStrings.xml", kStrings}}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/bad.xlsx";
    MakeZip(path, c.parts);
    std::string error;
    EXPECT_FALSE(Workbook::Read(path, &error)) << c.what;
    // A failed read must also say why, not just return nothing.
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Not a zip at all; a zip cut short; no file.
  testkit::WriteFileBytes(dir.path() + "/text.xls", "just some text, not a workbook");
  MakeZip(dir.path() + "/good.xlsx", Package(SheetXml("")));
  const std::string whole = testkit::ReadFileBytes(dir.path() + "/good.xlsx");
  // A zip keeps its directory at the end, so the first half alone has lost the list of its parts.
  testkit::WriteFileBytes(dir.path() + "/cut.xlsx", whole.substr(0, whole.size() / 2));
  for (const char* name : {"/text.xls", "/cut.xlsx", "/none.xlsx"}) {
    std::string error;
    EXPECT_FALSE(Workbook::Read(dir.path() + name, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  // The uncut package reads, so the cut is what made the other fail. It also shows that a sheet
  // without rows is valid and that the error text may be left out.
  EXPECT_TRUE(Workbook::Read(dir.path() + "/good.xlsx", nullptr));
}

}  // namespace
