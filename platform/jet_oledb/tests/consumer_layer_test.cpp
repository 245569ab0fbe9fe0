// The OLE DB consumer objects (oledb/consumer.h) over the registered
// provider: opening by name, typed reads of every column type the face
// answers, restarting, statements without rows, and each failing step.
#include <gtest/gtest.h>

#include "base/text.h"
#include "jet/store.h"
#include "jet_oledb/jet_oledb.h"
#include "oledb/consumer.h"
#include "testkit/testkit.h"

namespace {

using pelorin::oledb::Command;
using pelorin::oledb::DataSource;
using pelorin::oledb::Session;

// Runs the consumer classes against a small file holding one table with a column of each kind.
// SetUp writes the file straight through the store, and Open then reaches it through the provider
// by chaining data source, session and command, stopping at the first failure. The source and
// session are members, so a test can open further commands on the session after the first Open.
class ConsumerLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(jet::Database::CreateEmpty(file_).ok());
    // Local to SetUp, so the connection that writes the rows is gone before the provider opens the
    // file.
    jet::Database db;
    ASSERT_TRUE(db.Open(file_).ok());
    ASSERT_TRUE(db.Execute("CREATE TABLE T (I INT, B BIT, D DATETIME, S CHAR(20))").ok());
    ASSERT_TRUE(db.Execute("INSERT INTO T VALUES (-5, 1, 45290.5, 'caf\xC3\xA9')").ok());
    ASSERT_TRUE(db.Execute("INSERT INTO T VALUES (7, 0, 0, NULL)").ok());
  }
  HRESULT Open(Command* command, std::u16string_view text) {
    HRESULT hr = source_.Open(jet_oledb::kProviderName, Utf8ToUtf16(file_));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = session_.Open(source_))) return hr;
    return command->Open(session_, text);
  }
  // Declared first because file_ is built from its path, and so destroyed last, after the session
  // and source that use the file.
  testkit::ScratchDir dir_{"consumer"};
  std::string file_ = dir_.path() + "/t.sdb";
  DataSource source_;
  Session session_;
};

TEST_F(ConsumerLayer, TypedReadsOfEachRowAndARestart) {
  Command c;
  ASSERT_EQ(Open(&c, u"SELECT I, B, D, S FROM T ORDER BY I"), S_OK) << c.Error();
  ASSERT_EQ(c.ColumnCount(), 4u);
  // The second pass starts from past the end, so it shows that MoveFirst restarts the rows.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(c.MoveFirst(), S_OK);
    EXPECT_EQ(c.GetInt32(0), -5);
    // The same 32 bits read as unsigned: 4294967296 - 5.
    EXPECT_EQ(c.GetUInt32(0), 4294967291u);
    EXPECT_EQ(c.GetInteger(1), -1) << "a true BIT";
    EXPECT_DOUBLE_EQ(c.GetDouble(2), 45290.5);
    EXPECT_EQ(c.GetInt32(2), 45290) << "a date read as an integer truncates";
    EXPECT_DOUBLE_EQ(c.GetDouble(0), -5.0);
    EXPECT_EQ(c.GetText(3), u"caf\u00e9");
    EXPECT_EQ(c.GetText(0), u"") << "a number is not read as text";
    ASSERT_EQ(c.MoveNext(), S_OK);
    EXPECT_EQ(c.GetInt32(0), 7);
    EXPECT_TRUE(c.IsNull(3));
    EXPECT_EQ(c.GetText(3), u"");
    EXPECT_FALSE(c.IsNull(0));
    EXPECT_EQ(c.MoveNext(), DB_S_ENDOFROWSET);
    EXPECT_EQ(c.GetInt32(0), 0) << "no row past the end";
  }
}

TEST_F(ConsumerLayer, AStatementWithoutRowsGivesNoRowset) {
  Command c;
  ASSERT_EQ(Open(&c, u"UPDATE T SET I = 8 WHERE S = \"CAF\u00e9\""), S_OK) << c.Error();
  EXPECT_FALSE(c.HasRowset());
  EXPECT_EQ(c.MoveFirst(), E_FAIL);
  Command check;
  ASSERT_EQ(check.Open(session_, u"SELECT I FROM T ORDER BY I"), S_OK);
  ASSERT_EQ(check.MoveFirst(), S_OK);
  EXPECT_EQ(check.GetInt32(0), 7) << "text compared without case, as Jet does";
  ASSERT_EQ(check.MoveNext(), S_OK);
  EXPECT_EQ(check.GetInt32(0), 8);
}

TEST_F(ConsumerLayer, EachFailingStepAnswersTheProvidersFailure) {
  DataSource missing;
  EXPECT_TRUE(FAILED(missing.Open(jet_oledb::kProviderName, Utf8ToUtf16(dir_.path() + "/none.sdb"))));
  EXPECT_FALSE(missing.IsOpen());
  DataSource unknown;
  EXPECT_TRUE(FAILED(unknown.Open(u"No.Such.Provider", Utf8ToUtf16(file_))));
  EXPECT_NE(unknown.Error().find("not registered"), std::string::npos);
  Session none;
  // The source failed to open above, so it has nothing to make a session from; the command on that
  // session fails in turn.
  EXPECT_EQ(none.Open(missing), E_UNEXPECTED);
  Command c;
  EXPECT_EQ(c.Open(none, u"SELECT 1"), E_UNEXPECTED);
  // The command that has just failed is used again, now on a good session, so this failure comes
  // from the unknown column.
  const HRESULT bad = Open(&c, u"SELECT Nope FROM T");
  EXPECT_TRUE(FAILED(bad));
  EXPECT_FALSE(c.Error().empty());
  EXPECT_FALSE(c.HasRowset());
  EXPECT_EQ(c.MoveNext(), E_FAIL);
}

}  // namespace
