// The store against the sqlite3 program: what a file holds after the store
// wrote it, and how the store treats files it did not write.
#include "jet/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jet_testkit/scratch.h"

namespace {

using jet_testkit::ScratchDir;
using jet_testkit::Sqlite3;

// Each test gets its own scratch directory with one empty database, open in db_. Most tests write
// through db_ and then ask the sqlite3 program what the file holds. dir_ is declared first, so the
// connection is destroyed before the directory object.
class Store : public testing::Test {
 protected:
  // The file is made first because Open answers kNotFound for a missing name and creates nothing.
  // A failed ASSERT here keeps the test body from running on a closed database.
  void SetUp() override {
    path_ = dir_.File("t.sdb");
    ASSERT_TRUE(jet::Database::CreateEmpty(path_).ok());
    jet::Status s = db_.Open(path_);
    ASSERT_TRUE(s.ok()) << s.message;
  }
  // Leaves db_ closed, so a test calls this last or opens db_ again. A failing sqlite3 run is
  // recorded but does not stop the test, and its output is still returned.
  std::string Peer(const std::string& sql) {
    db_.Close();  // the peer reads what was committed, like any other program
    auto r = Sqlite3(path_, sql);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }

  ScratchDir dir_;
  std::string path_;
  jet::Database db_;
};

TEST_F(Store, ValuesKeepTheirKindInEveryJetType) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE T (i INT, c CHAR(10), m MEMO, b BIT, d DATETIME)").ok());
  jet::Statement ins;
  ASSERT_TRUE(db_.Prepare("INSERT INTO T (i, c, m, b, d) VALUES (@I, @C, @M, @B, @D)", &ins).ok());
  EXPECT_EQ(ins.ParameterIndex("@M"), 3);
  EXPECT_EQ(ins.ParameterIndex("M"), 0);  // the prefix is part of the name
  ASSERT_TRUE(ins.BindInteger(ins.ParameterIndex("@I"), -7).ok());
  // Both texts look like numbers on purpose. Numeric affinity would turn "007" into 7 and "1e5"
  // into 100000, so the column types must give text affinity to CHAR and MEMO.
  ASSERT_TRUE(ins.BindText(ins.ParameterIndex("@C"), std::u16string(u"007")).ok());
  ASSERT_TRUE(ins.BindText(ins.ParameterIndex("@M"), std::u16string(u"1e5")).ok());
  ASSERT_TRUE(ins.BindInteger(ins.ParameterIndex("@B"), 1).ok());
  // A real without a fraction: under numeric affinity SQLite would store it as the integer 38000,
  // and typeof(d) below would no longer say real.
  ASSERT_TRUE(ins.BindReal(ins.ParameterIndex("@D"), 38000.0).ok());
  ASSERT_TRUE(ins.Run().ok());
  ins.Finalize();
  EXPECT_EQ(Peer("SELECT typeof(i), i, typeof(c), c, typeof(m), m, typeof(b), b, typeof(d), d FROM T"),
            "integer|-7|text|007|text|1e5|integer|1|real|38000.0\n");
}

TEST_F(Store, TextComparesWithoutCaseAndDoubleQuotesAreNames) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE T (FldName CHAR(20), FldOther CHAR(20));"
                          "INSERT INTO T VALUES ('Alpha.DLL', 'FldName')")
                  .ok());
  jet::Statement q;
  ASSERT_TRUE(db_.Prepare("SELECT count(*) FROM T WHERE FldName = 'alpha.dll'", &q).ok());
  jet::Status s;
  ASSERT_TRUE(q.Step(&s));
  EXPECT_EQ(q.Integer(0), 1);
  q.Finalize();
  // A double-quoted text is a column name, never a string: an unknown one fails.
  jet::Status bad = db_.Prepare("SELECT count(*) FROM T WHERE FldName = \"Alpha.DLL\"", &q);
  // By default SQLite takes an unresolved double-quoted name as a string, and the statement would
  // then prepare. kSyntax shows that this fallback is off.
  EXPECT_EQ(bad.code, jet::Code::kSyntax) << bad.message;
  // Names are found without case, as Jet finds them.
  EXPECT_TRUE(db_.Prepare("SELECT fldname FROM t", &q).ok());
}

TEST_F(Store, ResultColumnsKeepTheirTableTypes) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE T (i INT, c CHAR(10), m MEMO, b BIT, d DATETIME)").ok());
  jet::Statement q;
  // The columns are selected in another order than the table declares them, so a type looked up by
  // table position would fail. No row is stepped and the table is empty, so the types come from
  // the declarations and not from values.
  ASSERT_TRUE(db_.Prepare("SELECT d, c, b, m, i, max(i) AS MaxIndex FROM T", &q).ok());
  // The second value is the declared length, 10 for CHAR(10), and 0 for the kinds declared without
  // one.
  const jet::ColumnType expected[] = {{jet::ColumnKind::kDateTime, 0},
                                      {jet::ColumnKind::kText, 10},
                                      {jet::ColumnKind::kBit, 0},
                                      {jet::ColumnKind::kMemo, 0},
                                      {jet::ColumnKind::kInteger, 0}};
  for (int c = 0; c < 5; ++c) {
    auto t = q.DeclaredType(c);
    // Stops the test before an empty answer is dereferenced on the next line.
    ASSERT_TRUE(t) << c;
    EXPECT_EQ(*t, expected[c]) << c;
  }
  EXPECT_FALSE(q.DeclaredType(5)) << "an expression has no declared type";
  EXPECT_EQ(q.ColumnName(5), "MaxIndex");
}

TEST_F(Store, ReadOnlyConnectionsRefuseWrites) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE T (i INT)").ok());
  // A second connection to the same file while db_ stays open, so the refusal belongs to the
  // connection and not to the file.
  jet::Database reader;
  ASSERT_TRUE(reader.Open(path_, jet::OpenMode::kReadOnly).ok());
  EXPECT_TRUE(reader.read_only());
  EXPECT_EQ(reader.Execute("INSERT INTO T VALUES (1)").code, jet::Code::kReadOnly);
  EXPECT_TRUE(db_.Execute("INSERT INTO T VALUES (2)").ok()) << "the writer beside it goes on";
}

TEST_F(Store, TransactionsCommitAndRollBack) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE T (i INT)").ok());
  ASSERT_TRUE(db_.Begin().ok());
  EXPECT_TRUE(db_.InTransaction());
  // The refused Begin leaves the first transaction open: the insert and the Rollback after it
  // still succeed.
  EXPECT_EQ(db_.Begin().code, jet::Code::kMisuse);  // no nesting
  ASSERT_TRUE(db_.Execute("INSERT INTO T VALUES (1)").ok());
  ASSERT_TRUE(db_.Rollback().ok());
  ASSERT_TRUE(db_.Begin().ok());
  ASSERT_TRUE(db_.Execute("INSERT INTO T VALUES (2)").ok());
  ASSERT_TRUE(db_.Commit().ok());
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(db_.Commit().code, jet::Code::kMisuse);
  // Only the committed row is left. Had the rollback kept the first insert, group_concat would
  // give both values, as in "1,2".
  EXPECT_EQ(Peer("SELECT group_concat(i) FROM T"), "2\n");
}

TEST_F(Store, DropAndAddMovesAColumnToTheEnd) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE T (a INT, t CHAR(9), b BIT, m MEMO)").ok());
  std::vector<jet::ColumnInfo> cols;
  ASSERT_TRUE(db_.Columns("t", &cols).ok());
  ASSERT_EQ(cols.size(), 4u);
  // The loop walks the list read before the changes, so altering the table does not disturb it.
  // Both t and m are text: a,t,b,m becomes a,b,m,t after t is moved and a,b,t,m after m is moved,
  // the order expected at the end.
  for (const auto& c : cols) {
    if (!c.type.is_text()) continue;
    // The old column goes first because the new one takes the same name.
    ASSERT_TRUE(db_.DropColumn("T", c.name).ok());
    ASSERT_TRUE(db_.AddColumn("T", c.name, c.type).ok());
  }
  ASSERT_TRUE(db_.Execute("INSERT INTO T (t) VALUES ('ABC')").ok());
  jet::Statement q;
  ASSERT_TRUE(db_.Prepare("SELECT count(*) FROM T WHERE t = 'abc'", &q).ok());
  jet::Status s;
  ASSERT_TRUE(q.Step(&s));
  EXPECT_EQ(q.Integer(0), 1) << "the re-added column keeps comparing without case";
  q.Finalize();
  EXPECT_EQ(db_.Columns("Missing", &cols).code, jet::Code::kNotFound);
  EXPECT_EQ(Peer("SELECT name || ':' || type FROM pragma_table_info('T')"),
            "a:INTEGER\nb:BOOLEAN\nt:TEXT(9)\nm:TEXT\n");
}

TEST_F(Store, TablesListsUserAndSystemTables) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE TblB (a INT); CREATE TABLE tblA (a INT)").ok());
  std::vector<jet::Database::TableEntry> tables;
  ASSERT_TRUE(db_.Tables(&tables).ok());
  // One system table comes before the two created here. TblB stands before tblA, which a sort by
  // name without case would reverse.
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_TRUE(tables[0].system);
  EXPECT_EQ(tables[1].name, "TblB");
  EXPECT_EQ(tables[2].name, "tblA");
  EXPECT_FALSE(tables[2].system);
}

TEST(StoreOpen, BadFilesGiveClearFailuresAndAreLeftAsTheyWere) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
    jet::Code code;
  };
  // The explicit length keeps the NUL that ends the 16-byte SQLite signature; a plain C string
  // would stop before it. With 84 bytes of 0xff the file has the full 100-byte header size, so a
  // right signature with wrong fields must be refused too.
  std::string header("SQLite format 3\0", 16);
  const Case cases[] = {
      {"missing.sdb", "", jet::Code::kNotFound},
      {"text.sdb", "this is a text file, not a database\n", jet::Code::kNotADatabase},
      {"header.sdb", header + std::string(84, '\xff'), jet::Code::kNotADatabase},
  };
  for (const Case& c : cases) {
    std::string path = dir.File(c.name);
    if (!c.bytes.empty()) jet_testkit::WriteFile(path, c.bytes);
    jet::Database db;
    jet::Status s = db.Open(path);
    EXPECT_EQ(s.code, c.code) << c.name << ": " << s.message;
    EXPECT_FALSE(s.message.empty());
    EXPECT_FALSE(db.is_open());
    struct stat st {};
    if (c.bytes.empty()) {
      EXPECT_NE(::stat(path.c_str(), &st), 0) << "opening must not create " << c.name;
    } else {
      // The failed open must leave every byte in place, with no repair and no new header.
      EXPECT_EQ(jet_testkit::ReadFile(path), c.bytes) << c.name;
    }
  }
}

TEST(StoreOpen, ReadsFilesWrittenByAnotherProgram) {
  ScratchDir dir;
  std::string path = dir.File("peer.sdb");
  auto r = Sqlite3(path, "CREATE TABLE T (n INT, s CHAR(5)); INSERT INTO T VALUES (42, 'Ünï');");
  ASSERT_EQ(r.status, 0) << r.out;
  jet::Database db;
  ASSERT_TRUE(db.Open(path).ok());
  jet::Statement q;
  ASSERT_TRUE(db.Prepare("SELECT n, s FROM T", &q).ok());
  jet::Status s;
  ASSERT_TRUE(q.Step(&s));
  EXPECT_EQ(q.Integer(0), 42);
  EXPECT_EQ(q.Text16(1), u"Ünï");
  std::vector<jet::ColumnInfo> cols;
  q.Finalize();
  ASSERT_TRUE(db.Columns("T", &cols).ok());
  // CHAR(5) declared by the other program reads back as text of length 5, so the type comes from
  // the declaration in the file and needs nothing written by the store.
  EXPECT_EQ(cols[1].type, (jet::ColumnType{jet::ColumnKind::kText, 5}));
}

TEST(StoreOpen, CreateEmptyRefusesAFileWithContent) {
  ScratchDir dir;
  std::string path = dir.File("x.sdb");
  jet_testkit::WriteFile(path, "data");
  // Content of any kind is enough for the refusal; these four bytes are no database.
  EXPECT_EQ(jet::Database::CreateEmpty(path).code, jet::Code::kInUse);
  EXPECT_EQ(jet_testkit::ReadFile(path), "data");
}

// A relative name that begins with "file:" is a file of that name, never a
// URI that names another file, the memory or an unlocked open.
TEST(StoreOpen, NamesThatLookLikeUrisAreFiles) {
  ScratchDir dir;
  // Read as URIs, these would open a memory database, an immutable file and a file without locks.
  // The part from "?" on belongs to the file name here, and the upper-case FILE: covers a prefix
  // test that ignores case.
  const char* names[] = {"file:x.sdb?mode=memory", "FILE:y.sdb?immutable=1", "file:z.sdb?vfs=unix-none"};
  std::string cwd(4096, '\0');
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  // getcwd fills only part of the buffer, so the string is cut at the terminating NUL before it
  // serves as a path again.
  cwd.resize(cwd.find('\0'));
  // The names must resolve inside the scratch directory when they are opened as relative paths.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  for (const char* name : names) {
    std::string absolute = dir.File(name);
    // The absolute path does not begin with "file:", so it surely names the real file. Table T is
    // made through it, and the insert through the relative name can succeed only if that name
    // reaches the same file.
    ASSERT_TRUE(jet::Database::CreateEmpty(absolute).ok()) << name;
    {
      jet::Database db;
      ASSERT_TRUE(db.Open(absolute).ok()) << name;
      ASSERT_TRUE(db.Execute("CREATE TABLE T (n INT)").ok()) << name;
    }
    jet::Database db;
    jet::Status s = db.Open(name);
    ASSERT_TRUE(s.ok()) << name << ": " << s.message;
    EXPECT_TRUE(db.Execute("INSERT INTO T (n) VALUES (42)").ok()) << name << ": the table of the file itself";
    db.Close();
    EXPECT_EQ(Sqlite3(absolute, "SELECT n FROM T").out, "42\n") << name;
  }
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

}  // namespace
