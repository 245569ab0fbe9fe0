// The consumer layer: row movement, the row buffer, writes and their batch,
// commands with named parameters, schema rowsets and table definitions.
#include "ombrath/ombrath.h"

#include <gtest/gtest.h>

#include "jet_testkit/scratch.h"

namespace {

using namespace Ombrath;
using jet_testkit::Sqlite3;

// Each test gets its own scratch directory and a new database, opened through root_ and holding
// one empty table T. Values are then addressed by ordinal from 1, so in T n is 1, s is 2, m is 3,
// b is 4 and d is 5. root_ is declared after dir_ and is therefore destroyed before it.
class Consumer : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("c.sdb");
    ASSERT_EQ(root_.Create(Utf16(path_), u""), S_OK);
    ASSERT_EQ(root_.Open(Utf16(path_), u""), S_OK);
    PrCommand cmd;
    // The column order fixes the ordinals the tests use, and CHAR(5) is the limit that the
    // over-long text test runs into.
    ASSERT_EQ(root_.ExecuteQuery(cmd, u"CREATE TABLE T (n INT, s CHAR(5), m MEMO, b BIT, d DATETIME)"), S_OK);
  }
  // Widens char by char, which gives correct UTF-16 only for ASCII paths.
  static std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  // Appends (n, s) rows; a negative n leaves both NULL.
  void Insert(PrTable& t, int n, std::u16string_view s) {
    // The default status goes in before any value; columns that get no value afterwards are stored
    // as NULL.
    t.SetRecordStatus(DBSTATUS_S_DEFAULT);
    if (n >= 0) {
      t.SetValue(1, static_cast<std::int32_t>(n));
      t.SetValue(2, s);
    }
    // A failing ASSERT here leaves only this helper; the calling test records the failure and
    // carries on.
    ASSERT_EQ(t.InsertRow(), S_OK) << root_.GetLastErrorText();
  }
  int CurrentN(PrTable& t) {
    // EXPECT is used because ASSERT needs a function returning void. The -1 start value keeps an
    // unwritten result from looking like one of the inserted numbers.
    std::int32_t n = -1;
    EXPECT_TRUE(t.GetValue(1, &n));
    return n;
  }

  jet_testkit::ScratchDir dir_;
  std::string path_;
  OmbrathRoot root_;
};

TEST_F(Consumer, MovesOverZeroOneAndThreeRows) {
  struct Case {
    int rows;
    const char* script;    // F first, N next, P previous
    const char* expected;  // the row reached after each move, '-' for none
  };
  // In "FNNNPPPPN" over three rows the moves reach 1, 2, 3, then run off the end; P comes back to
  // 3, 2, 1, runs off the front, and N returns to 1, giving "123-321-1". "NNPFP" shows that
  // MoveNext on a freshly opened table reaches row 1 without a MoveFirst.
  const Case cases[] = {
      {0, "FNPF", "----"},
      {1, "FNPNPP", "1-1-1-"},
      {3, "FNNNPPPPN", "123-321-1"},
      {3, "NNPFP", "1211-"},
  };
  for (const Case& c : cases) {
    PrCommand cmd;
    // All cases share the fixture's table, so the rows of the case before must go first.
    ASSERT_EQ(root_.ExecuteQuery(cmd, u"DELETE FROM T"), S_OK);
    PrTable t;
    ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), S_OK);
    for (int i = 1; i <= c.rows; ++i) Insert(t, i, u"x");
    std::string got;
    for (const char* a = c.script; *a; ++a) {
      // Any letter other than F and N counts as a step back.
      HRESULT hr = *a == 'F' ? t.MoveFirst() : *a == 'N' ? t.MoveNext() : t.MovePrev();
      if (hr == S_OK) {
        // One character per move keeps got aligned with the script, which limits a case to nine
        // rows.
        got += static_cast<char>('0' + CurrentN(t));
        EXPECT_TRUE(t.HasCurrentRow());
      } else {
        EXPECT_EQ(hr, DB_S_ENDOFROWSET);
        got += '-';
      }
    }
    EXPECT_EQ(got, c.expected) << c.rows << " rows, moves " << c.script;
  }
}

TEST_F(Consumer, ForwardScansSeeWritesMadeDuringTheScan) {
  PrTable t;
  ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), S_OK);
  for (int i = 1; i <= 600; ++i) Insert(t, i, u"x");
  // Rows are read in blocks; a write through the root in between must show.
  ASSERT_EQ(t.MoveFirst(), S_OK);
  // MoveFirst has already reached row 1, so it is counted here and the loop counts only the rows
  // MoveNext reaches.
  int seen = 1, sum = CurrentN(t);
  PrCommand cmd;
  while (t.MoveNext() == S_OK) {
    ++seen;
    sum += CurrentN(t);
    // Row 11 is the very next one, so a block read ahead that still held its old value would add
    // 11 to the sum instead of 0.
    if (CurrentN(t) == 10) {
      ASSERT_EQ(root_.ExecuteQuery(cmd, u"UPDATE T SET n = 0 WHERE n = 11"), S_OK);
    }
    // The scan has to reach this added row too, which raises seen by 1 and sum by 1000.
    if (CurrentN(t) == 300) Insert(t, 1000, u"late");
    if (CurrentN(t) == 301) {
      // Update the current row and step back over the block boundary.
      t.SetRecordStatus(DBSTATUS_S_IGNORE);
      t.SetValue(1, std::int32_t{-301});
      ASSERT_EQ(t.SetData(), S_OK);
      ASSERT_EQ(t.MovePrev(), S_OK);
      EXPECT_EQ(CurrentN(t), 300);
      ASSERT_EQ(t.MoveNext(), S_OK);
      EXPECT_EQ(CurrentN(t), -301);  // counted once already, as 301
    }
  }
  // 600 original rows and the late one make 601. The numbers 1 to 600 add up to 180300; row 11 was
  // read as 0 and the late row adds 1000, so sum is 181289. The step back to 300 and forward again
  // happens inside one pass of the loop and adds nothing.
  EXPECT_EQ(seen, 601);
  EXPECT_EQ(sum, 600 * 601 / 2 - 11 + 1000);
}

TEST_F(Consumer, NullColumnsReadAsZeroNotAsThePreviousRow) {
  PrTable t;
  // The table was created as T; opening it as t shows that the name is found regardless of case.
  ASSERT_EQ(root_.OpenTable(t, u"t", OpenModeReadWrite, CursorStatic), S_OK);
  t.SetRecordStatus(DBSTATUS_S_DEFAULT);
  // The first row fills every column with a nonzero value, so anything left over from it would
  // show when the all-NULL row is read.
  t.SetValue(1, std::int32_t{7});
  t.SetValue(2, std::u16string_view(u"full"));
  t.SetValue(3, std::u16string_view(u"memo"));
  t.SetValue(4, true);
  t.SetValue(5, 1.5);
  ASSERT_EQ(t.InsertRow(), S_OK);
  Insert(t, -1, u"");  // all NULL
  ASSERT_EQ(t.MoveFirst(), S_OK);
  ASSERT_EQ(t.MoveNext(), S_OK);
  // n, b and d start with values that differ from the expected ones, and the pointers start null,
  // so an output that GetValue left untouched would not pass.
  std::int32_t n = -1;
  const char16_t* s = nullptr;
  const char16_t* m = nullptr;
  bool b = true;
  double d = -1;
  ASSERT_TRUE(t.GetValue(1, &n) && t.GetValue(2, &s) && t.GetValue(3, &m) && t.GetValue(4, &b) && t.GetValue(5, &d));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(std::u16string(s), u"");
  EXPECT_EQ(std::u16string(m), u"");
  EXPECT_FALSE(b);
  EXPECT_EQ(d, 0.0);
  // The value alone cannot tell NULL from a stored 0; the status can.
  EXPECT_EQ(t.GetStatus(1), DBSTATUS_S_ISNULL);
  EXPECT_FALSE(t.GetValue(6, &n)) << "ordinal past the columns";
  EXPECT_FALSE(t.GetValue(0, &n)) << "ordinal 0 is the bookmark, never bound";
}

TEST_F(Consumer, UpdateChangesOnlyTheGivenColumns) {
  PrTable t;
  ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), S_OK);
  Insert(t, 1, u"one");
  Insert(t, 2, u"two");
  t.SetRecordStatus(DBSTATUS_S_IGNORE);
  // Inserting rows does not make one of them current; a move has to do that before SetData has a
  // row to change.
  EXPECT_EQ(t.SetData(), DB_E_BADROWHANDLE) << "no current row yet";
  ASSERT_EQ(t.MoveFirst(), S_OK);
  ASSERT_EQ(t.MoveNext(), S_OK);
  t.SetRecordStatus(DBSTATUS_S_IGNORE);
  t.SetValue(2, std::u16string_view(u"TWO"));
  ASSERT_EQ(t.SetData(), S_OK);
  // Closing writes out the pending batch, so the separate sqlite3 program can read the result from
  // the file.
  root_.Close();
  // Row 2 keeps n although only s was set, and m is still NULL rather than an empty text.
  EXPECT_EQ(Sqlite3(path_, "SELECT n, s, typeof(m) FROM T").out, "1|one|null\n2|TWO|null\n");
}

TEST_F(Consumer, OverLongTextIsRefusedWholeAndNothingIsWritten) {
  PrTable t;
  ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), S_OK);
  t.SetRecordStatus(DBSTATUS_S_DEFAULT);
  t.SetValue(1, std::int32_t{1});
  t.SetValue(2, std::u16string_view(u"123456"));  // CHAR(5)
  // Six units do not fit into five. The call reports only that some column failed; the status of
  // column 2 says which one and why.
  EXPECT_EQ(t.InsertRow(), DB_E_ERRORSOCCURRED);
  EXPECT_EQ(t.GetStatus(2), DBSTATUS_E_DATAOVERFLOW);
  EXPECT_NE(root_.GetLastErrorText().find("holds 5"), std::string::npos) << root_.GetLastErrorText();
  // At the limit it fits, counted in UTF-16 units; a MEMO takes any length.
  std::u16string memo(5000, u'm');
  t.SetRecordStatus(DBSTATUS_S_DEFAULT);
  // These five letters are 5 UTF-16 units but 10 bytes in UTF-8, so a limit counted in bytes would
  // refuse them.
  t.SetValue(2, std::u16string_view(u"ÄÖÜäö"));
  t.SetValue(3, std::u16string_view(memo));
  ASSERT_EQ(t.InsertRow(), S_OK);
  root_.Close();
  // A count of 1 shows that the refused row left nothing behind, not even its valid n.
  EXPECT_EQ(Sqlite3(path_, "SELECT count(*), s, length(m) FROM T").out, "1|ÄÖÜäö|5000\n");
}

TEST_F(Consumer, WritesAreBatchedUntilTheNextReadOrClose) {
  PrTable t;
  ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), S_OK);
  Insert(t, 1, u"a");
  Insert(t, 2, u"b");
  // Another program sees the rows once the writer reads.
  ASSERT_EQ(t.MoveFirst(), S_OK);
  // The check runs in another program on the same file, so it sees only what the writer has
  // committed; the MoveFirst above caused that.
  EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM T").out, "2\n");
  Insert(t, 3, u"c");
  PrCommand q;
  // A query opened on the root ends the batch as well, even though the rows were inserted through
  // the table object.
  ASSERT_EQ(root_.OpenQuery(q, u"SELECT MAX(n) AS MaxIndex FROM T", OpenModeReadOnly, CursorForwardOnly), S_OK);
  EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM T").out, "3\n");
  q.Close();
  Insert(t, 4, u"d");
  // Row 4 is followed by no read, so it is the close that has to write it.
  root_.Close();
  EXPECT_FALSE(t.IsOpen()) << "closing the root closes its tables";
  EXPECT_EQ(Sqlite3(path_, "SELECT group_concat(n) FROM T").out, "1,2,3,4\n");
}

TEST_F(Consumer, ReadOnlyTablesAndQueryRowsetsRefuseWrites) {
  PrTable t;
  ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadOnly, CursorStatic), S_OK);
  t.SetRecordStatus(DBSTATUS_S_DEFAULT);
  t.SetValue(1, std::int32_t{1});
  // The read-only mode does not stop the table from opening; the refusal comes when the row is to
  // be inserted.
  EXPECT_EQ(t.InsertRow(), E_NOINTERFACE);
  PrCommand q;
  ASSERT_EQ(root_.OpenQuery(q, u"SELECT n FROM T", OpenModeReadOnly, CursorForwardOnly), S_OK);
  EXPECT_EQ(q.Rowset().InsertRow(), E_NOINTERFACE);
  PrTable missing;
  EXPECT_EQ(root_.OpenTable(missing, u"NoSuchTable", OpenModeReadWrite, CursorStatic), DB_E_NOTABLE);
  EXPECT_FALSE(missing.IsOpen());
  // After a failed open a move answers E_UNEXPECTED, not DB_S_ENDOFROWSET, so a closed table
  // cannot be taken for an empty one.
  EXPECT_EQ(missing.MoveFirst(), E_UNEXPECTED);
}

TEST_F(Consumer, PreparedCommandsTakeNamedParameters) {
  PrCommand ins;
  ASSERT_EQ(root_.StartTransaction(), S_OK);
  ASSERT_EQ(root_.InitQuery(ins, u"INSERT INTO T (n, s) VALUES (@Number, @Text)"), S_OK);
  EXPECT_EQ(ins.SetParam(u"@Number", SQLSafeType(std::int32_t{22})), S_OK);
  EXPECT_EQ(ins.SetParam(u"@Text", SQLSafeType(u"1.22R")), S_OK);
  EXPECT_EQ(ins.SetParam(u"@Missing", SQLSafeType(std::int32_t{1})), DB_E_BADPARAMETERNAME);
  // A 64-bit integer variant is not among the kinds accepted as a parameter.
  CComVariant unknown_kind(static_cast<LONGLONG>(5));
  EXPECT_EQ(ins.SetParam(u"@Number", SQLSafeType(unknown_kind)), DISP_E_TYPEMISMATCH);
  // Runs the statement prepared by InitQuery. The refused SetParam calls did not disturb the
  // values set before, since MAX(n) below is still 22.
  ASSERT_EQ(root_.ExecuteQuery(ins, u""), S_OK);
  ASSERT_EQ(root_.Commit(), S_OK);
  // The first Commit ended the transaction, so there is none left to commit.
  EXPECT_EQ(root_.Commit(), E_UNEXPECTED);
  PrCommand q;
  ASSERT_EQ(root_.OpenQuery(q, u"SELECT MAX(n) AS MaxIndex, s FROM T", OpenModeReadOnly, CursorForwardOnly), S_OK);
  ULONG ordinal = 0;
  // Columns are found by name regardless of case: the alias MaxIndex answers to maxindex.
  ASSERT_TRUE(q.Rowset().GetFieldHandler(u"maxindex", &ordinal));
  ASSERT_EQ(q.Rowset().MoveFirst(), S_OK);
  std::int32_t max = 0;
  q.Rowset().GetValue(ordinal, &max);
  EXPECT_EQ(max, 22);
  EXPECT_EQ(q.Rowset().MoveNext(), DB_S_ENDOFROWSET);
  // The command object is used again for a statement that names an unknown column; the error comes
  // from OpenQuery itself, before any move.
  EXPECT_EQ(root_.OpenQuery(q, u"SELECT nothing FROM T", OpenModeReadOnly, CursorForwardOnly), DB_E_ERRORSINCOMMAND);
}

TEST_F(Consumer, AbortDiscardsTheTransaction) {
  PrTable t;
  ASSERT_EQ(root_.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), S_OK);
  ASSERT_EQ(root_.StartTransaction(), S_OK);
  Insert(t, 9, u"z");
  ASSERT_EQ(root_.Abort(), S_OK);
  // The table was opened before the transaction began and stays usable after the abort; it just
  // finds no row.
  EXPECT_EQ(t.MoveFirst(), DB_S_ENDOFROWSET);
}

TEST_F(Consumer, SchemaRowsetAndTableDefinitions) {
  PrTable schema;
  ASSERT_EQ(root_.OpenSchemaTable(schema, DBSCHEMA_TABLES, OpenModeReadOnly, CursorForwardOnly), S_OK);
  ULONG name = 0, type = 0;
  ASSERT_TRUE(schema.GetFieldHandler(u"TABLE_NAME", &name));
  ASSERT_TRUE(schema.GetFieldHandler(u"TABLE_TYPE", &type));
  std::u16string seen;
  // Each row is appended as name:type; so a single comparison checks the names, the types and
  // their order.
  for (HRESULT hr = schema.MoveFirst(); hr == S_OK; hr = schema.MoveNext()) {
    const char16_t* n = nullptr;
    const char16_t* k = nullptr;
    schema.GetValue(name, &n);
    schema.GetValue(type, &k);
    seen += std::u16string(n) + u":" + k + u";";
  }
  EXPECT_EQ(seen, u"sqlite_schema:SYSTEM TABLE;T:TABLE;");
  EXPECT_EQ(root_.OpenSchemaTable(schema, GUID_NULL, OpenModeReadOnly, CursorForwardOnly), DB_E_NOTSUPPORTED);

  std::vector<ColumnDesc> cols;
  ASSERT_EQ(root_.GetTableDefinition(u"T", &cols), S_OK);
  ASSERT_EQ(cols.size(), 5u);
  // CHAR and MEMO both come back as wide text; CHAR also carries its length of 5 as the size.
  const DBTYPE types[] = {DBTYPE_I4, DBTYPE_WSTR, DBTYPE_WSTR, DBTYPE_BOOL, DBTYPE_DATE};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(cols[i].type, types[i]) << i;
  EXPECT_EQ(cols[1].size, 5u);
  // Adding s again puts it last, so the order becomes n, m, b, d, s. The description read before
  // the drop is passed back to AddColumn, and its name and size have to survive that round trip.
  ASSERT_EQ(root_.DropColumn(u"T", cols[1].name), S_OK);
  ASSERT_EQ(root_.AddColumn(u"T", cols[1]), S_OK);
  ASSERT_EQ(root_.GetTableDefinition(u"T", &cols), S_OK);
  EXPECT_EQ(cols.back().name, u"s");
  EXPECT_EQ(cols.back().size, 5u);
  EXPECT_EQ(root_.GetTableDefinition(u"Nope", &cols), DB_E_NOTABLE);
}

TEST(ConsumerOpen, MissingAndDamagedFiles) {
  jet_testkit::ScratchDir dir;
  OmbrathRoot root;
  std::string missing = dir.File("none.sdb");
  EXPECT_EQ(root.Open(std::u16string(missing.begin(), missing.end()), u""), STG_E_FILENOTFOUND);
  EXPECT_FALSE(root.GetLastErrorText().empty());
  std::string text = dir.File("text.sdb");
  // This file exists but is no database, so Open answers E_FAIL rather than the not-found code of
  // the first case.
  jet_testkit::WriteFile(text, "plain text, not a database at all........................................\n");
  EXPECT_EQ(root.Open(std::u16string(text.begin(), text.end()), u""), E_FAIL);
  EXPECT_FALSE(root.IsOpen());
  PrTable t;
  // The root never opened a file, so it reports E_UNEXPECTED and not a missing table.
  EXPECT_EQ(root.OpenTable(t, u"T", OpenModeReadWrite, CursorStatic), E_UNEXPECTED);
}

}  // namespace
