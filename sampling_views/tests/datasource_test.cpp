// The sampling data source: what it takes from the opening data object, its
// key, the summary and event caches over a recording double of the sampling
// queries, the thread-id fold and the console-platform test.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>

#include "engine_doubles.h"
#include "host/standin.h"
#include "maltrove/data/file_stamp.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/datasource.h"
#include "testkit/testkit.h"

namespace {

// Records every read; answers from its tables.
class RecordingQueries : public PrSamQueries {
 public:
  // A file succeeds only if a test listed it in `platforms`. The call is recorded first, so failed
  // reads are counted too.
  bool ReadActivitySummary(const CString& file, PrSamSDBInfo& record, int& index) override {
    calls.push_back("summary " + file.str());
    auto it = platforms.find(file.str());
    if (it == platforms.end()) return false;
    record.m_strPlatform = it->second.c_str();
    record.m_strDatabaseFile = file;
    // An arbitrary index that the level read must receive; the tests look for it in the recorded
    // "levels" call.
    index = 4;
    return true;
  }
  bool ReadPrivilegeLevelSummary(const CString& file, int index, PrSamSDBInfo& record) override {
    calls.push_back("levels " + file.str() + " " + std::to_string(index));
    // A mark that shows that the second read wrote into the same record.
    record.m_PrivilegeLevels[0] = "12";
    return true;
  }
  bool ReadDataSourceSummary(IPrDataSource1* source, PrSamSDBInfo& record, int& index) override {
    CComBSTR name;
    source->GetName(&name);
    calls.push_back("source summary " + name.Utf8());
    // Written before the failure for "broken.sdb", so a test can tell that a partly filled record
    // is wiped.
    record.m_strTotalSamples = "100";
    index = 1;
    return name.Utf8() != "broken.sdb";
  }
  bool ReadDataSourcePrivilegeLevels(IPrDataSource1*, int index, PrSamSDBInfo&) override {
    calls.push_back("source levels " + std::to_string(index));
    return true;
  }
  bool AreThreadIDsAvailable(IPrDataSource1* source) override {
    CComBSTR name;
    source->GetName(&name);
    calls.push_back("threads " + name.Utf8());
    // Searches within the name, so a full path ending in nothreads.sdb is answered with no as
    // well.
    return name.Utf8().find("nothreads") == std::string::npos;
  }
  bool ReadEventsWithHelpFiles(IPrDataSource1* source, PrSamEventMap& events) override {
    ULONG identity = 0;
    source->GetIdentity(&identity);
    calls.push_back("events " + std::to_string(identity));
    for (const char* name : {"Clockticks", "Misses (L2)"}) {
      PrSamEventInfo e;
      e.m_strName = name;
      // Makes the rate depend on the identity, so a test can see which data source an event came
      // from.
      e.m_nSampleRate = static_cast<LONG>(identity * 1000);
      // The map key uses the cut name while the event keeps its full one, so a search for "Misses"
      // returns "Misses (L2)".
      events.emplace(MakeEventKey(identity, name), e);
    }
    return true;
  }
  // "%X_%s" of the identity and the name cut before its first "(" (blanks
  // before the "(" are not part of the name).
  CString MakeEventKey(ULONG identity, const CString& name) override {
    // For identity 0x1A, "Misses (L2)" is cut to "Misses " and trimmed, which gives 1A_Misses.
    CString cut = name;
    const int open = cut.Find('(');
    if (open >= 0) cut = cut.Left(open);
    cut.TrimRight();
    CString key;
    key.Format("%X_%s", static_cast<unsigned>(identity), static_cast<LPCTSTR>(cut));
    return key;
  }
  // Holds the reads in order, so tests can check both how many there were and their sequence.
  std::vector<std::string> calls;
  std::map<std::string, std::string> platforms;
};

// Gives each test a scratch folder and a fresh recording double, and installs that double as the
// queries object for the whole process.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    const std::string failure = testkit::RegisterServerLibrary("libMaltroveAI.so");
    ASSERT_TRUE(failure.empty()) << failure;
    maltrove::SetSamplingQueries(&queries_);
  }
  // The double is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture goes away.
  void TearDown() override { maltrove::SetSamplingQueries(nullptr); }
  // Opens a data source on a data object carrying a descriptor with these lists.
  void Open(PrSamDataSource& source, std::vector<CString> results, std::vector<CString> databases,
            const char* event = "", IUnknown* activityResult = nullptr) {
    CComPtr<IPrDataObject> object;
    ASSERT_EQ(host::CreateDataObject(&object.p), S_OK);
    auto* info = new PrSamInfo;
    info->m_ResultFiles = std::move(results);
    info->m_DBFiles = std::move(databases);
    info->m_strSelectedEvent = event;
    ASSERT_TRUE(PackSamUIInfo2IDO(object, info));
    if (activityResult) {
      // Wraps the object as an IUnknown variant, the one kind from which OnOpenDataSource takes a
      // title.
      CComVariant v(activityResult);
      object->PutData(PrSamCFFormat::Instance()->GetFormat(kFmtActivityResult), v);
    }
    ASSERT_TRUE(source.OnOpenDataSource(object));
  }
  testkit::ScratchHome home_{"maltrove-datasource"};
  RecordingQueries queries_;
};

TEST_F(DataSourceTest, TakesFilesEventAndTitleFromTheDataObject) {
  auto result = testing_engine::MakeActivityResult("Run 7", 7);
  PrSamDataSource source;
  Open(source, {"/d/runs/run.tb5", "/d/other/b.TB5"}, {}, "Clockticks", result);
  // The extension is replaced whatever its letter case: b.TB5 becomes b.sdb.
  EXPECT_EQ(source.GetSDBFiles(), (std::vector<CString>{"/d/runs/run.sdb", "/d/other/b.sdb"}));
  EXPECT_EQ(source.GetResultFiles().size(), 2u);
  EXPECT_EQ(source.GetSelectedEvent(), "Clockticks");
  EXPECT_EQ(source.GetResultTitle(), "Run 7");

  PrSamDataSource given;
  Open(given, {"/d/runs/run.tb5"}, {"/elsewhere/x.sdb"});
  // A given database list is taken as it is, and nothing is derived from the result files.
  EXPECT_EQ(given.GetSDBFiles(), (std::vector<CString>{"/elsewhere/x.sdb"}));
  EXPECT_TRUE(given.GetResultTitle().IsEmpty());

  // Without a descriptor: nothing, and the key is ";".
  PrSamDataSource bare;
  CComPtr<IPrDataObject> empty;
  ASSERT_EQ(host::CreateDataObject(&empty.p), S_OK);
  EXPECT_TRUE(bare.OnOpenDataSource(empty));
  EXPECT_TRUE(bare.GetSDBFiles().empty());
  // With no files and no event both halves of the key are empty, and the separator remains.
  EXPECT_EQ(bare.GetDataSourceKey(), ";");
}

TEST(Cookie, FirstAndSecondTexts) {
  CString out = "stale", first = "a_1.ini", second = "Clockticks";
  // A null first text fails, yet the old output must be gone.
  EXPECT_FALSE(CreateSamDataSourceCookie(&out, nullptr, &second));
  EXPECT_TRUE(out.IsEmpty());
  // A null second text is allowed and leaves the key ending in the separator.
  EXPECT_TRUE(CreateSamDataSourceCookie(&out, &first, nullptr));
  EXPECT_EQ(out, "a_1.ini;");
  EXPECT_TRUE(CreateSamDataSourceCookie(&out, &first, &second));
  EXPECT_EQ(out, "a_1.ini;Clockticks");
  EXPECT_FALSE(CreateSamDataSourceCookie(nullptr, &first, &second));
}

TEST_F(DataSourceTest, KeysTellApartResultSetsThatShareASettingsFile) {
  const std::string dir = home_.path() + "/runs/";
  PrSamDataSource ab, ac, raw, db;
  // Both sets start with a.tb5 and hold two files, so they differ only in their second file.
  Open(ab, {CString(dir + "a.tb5"), CString(dir + "b.tb5")}, {}, "E");
  Open(ac, {CString(dir + "a.tb5"), CString(dir + "c.tb5")}, {}, "E");
  Open(raw, {CString(dir + "a.tb5")}, {}, "E");
  Open(db, {CString(dir + "a.sdb")}, {}, "E");
  EXPECT_NE(ab.GetDataSourceKey(), ac.GetDataSourceKey());
  // A raw result and its database count as the same result, so opening either must give one key.
  EXPECT_EQ(raw.GetDataSourceKey(), db.GetDataSourceKey());
  EXPECT_EQ(ab.GetDataSourceKey().Right(2), ";E");
  // The keys above are compared while this folder does not exist; it is made before the settings
  // file name is asked for.
  std::filesystem::create_directories(dir);
  // Both sets get the same settings file name, so the key has to carry more than that name to keep
  // them apart.
  EXPECT_EQ(ab.GetResultINIFile(), CString(dir + "a_2.ini"));
  EXPECT_EQ(ac.GetResultINIFile(), CString(dir + "a_2.ini"));  // the file keeps its name
}

TEST_F(DataSourceTest, SummariesAreReadOnceAndFailedLoadsAreCached) {
  const std::string file = home_.path() + "/r.sdb";
  // The content is no real database. The file only has to exist, because LoadFromFile skips
  // missing files and the double does the answering.
  testkit::WriteFileBytes(file, "db");
  queries_.platforms[file] = "xbox system software";
  PrSamDataSource source;
  CString name = file;
  PrSamSDBInfo info;
  auto result = testing_engine::MakeActivityResult("R", 3);
  ASSERT_TRUE(source.FindARInfoByFileName(&name, &info, result));
  EXPECT_EQ(info.m_strActivityResultName, "R");
  EXPECT_EQ(info.m_strActivityResultNumber, "3");
  EXPECT_EQ(info.m_PrivilegeLevels[0], "12");
  // The summary comes first and passes its index 4 on to the level read.
  const std::vector<std::string> once = {"summary " + file, "levels " + file + " 4"};
  EXPECT_EQ(queries_.calls, once);
  PrSamSDBInfo again;
  ASSERT_TRUE(source.FindARInfoByFileName(&name, &again, nullptr));
  EXPECT_EQ(queries_.calls, once);  // the second lookup reads nothing
  EXPECT_EQ(again.m_strPlatform, "xbox system software");
  // Answered from the cached summary, whose text differs from the expected platform only in letter
  // case.
  EXPECT_FALSE(source.IsResultFromXBox(&name));  // the platform text compares exactly

  // A missing file: a reset record, cached, never read.
  CString missing = home_.path() + "/gone.sdb";
  // Still true, since the record was set. No activity result is passed, so the name keeps its
  // reset text.
  ASSERT_TRUE(source.FindARInfoByFileName(&missing, &info, nullptr));
  EXPECT_EQ(info.m_strPlatform, "---");
  EXPECT_EQ(info.m_strActivityResultName, "---");
  EXPECT_EQ(queries_.calls, once);
  EXPECT_FALSE(source.FindARInfoByFileName(nullptr, &info, nullptr));
  EXPECT_FALSE(source.FindARInfoByFileName(&name, nullptr, nullptr));

  const std::string console = home_.path() + "/c.sdb";
  testkit::WriteFileBytes(console, "db");
  queries_.platforms[console] = "Xbox System Software";
  CString consoleName = console;
  EXPECT_TRUE(source.IsResultFromXBox(&consoleName));  // a file just written is read each time
  // Waits a little longer than the settle time, so that the next answer may be kept.
  std::this_thread::sleep_for(kFileSettleTime + std::chrono::milliseconds(20));
  // Drops the calls made while the file was fresh and goes back to the two of the first lookup, so
  // the counts below start from there.
  queries_.calls.resize(once.size());
  EXPECT_TRUE(source.IsResultFromXBox(&consoleName));
  EXPECT_TRUE(source.IsResultFromXBox(&consoleName));
  // Two questions cost one pair of reads, the summary and the levels; the second question is
  // answered from the kept value.
  EXPECT_EQ(queries_.calls.size(), once.size() + 2);  // the answer is kept while the file is unchanged
  // The new content is longer, so the stamp differs by size even if the file times were equal.
  testkit::WriteFileBytes(console, "db, written again");
  queries_.platforms[console] = "Windows";
  EXPECT_FALSE(source.IsResultFromXBox(&consoleName));  // a changed file is read again
  // One more pair of reads, which makes four since the reset of the list.
  EXPECT_EQ(queries_.calls.size(), once.size() + 4);
  // The console test's record never enters the summary cache.
  ASSERT_TRUE(source.FindARInfoByFileName(&consoleName, &info, result));
  EXPECT_EQ(info.m_strActivityResultName, "R");
  // The lookup had to read the file itself, bringing the count to six. A record left in the
  // summary cache by the console test would have kept it at four.
  EXPECT_EQ(queries_.calls.size(), once.size() + 6);

  // Through an engine data source, by its name; a failed read is a reset record.
  auto engine = testing_engine::MakeDataSource("broken.sdb", 9);
  PrSamSDBInfo fromEngine;
  ASSERT_TRUE(source.FindARInfoByDataSource(engine, &fromEngine, nullptr));
  // The double wrote "100" before it failed, so this text shows that the partial record was reset.
  EXPECT_EQ(fromEngine.m_strTotalSamples, "---");
  const std::size_t calls = queries_.calls.size();
  ASSERT_TRUE(source.FindARInfoByDataSource(engine, &fromEngine, nullptr));
  // The failed read was cached under the source's name, so asking again reads nothing.
  EXPECT_EQ(queries_.calls.size(), calls);
  EXPECT_FALSE(source.FindARInfoByDataSource(engine, nullptr, nullptr));
}

TEST_F(DataSourceTest, EventsAreKeyedByIdentityAndNameBeforeTheParenthesis) {
  PrSamDataSource source;
  // The identity 0x1A is 26 in decimal, which is how the double records it below.
  auto first = testing_engine::MakeDataSource("a.sdb", 0x1A);
  PrSamEventInfo e;
  CString withSuffix = "Clockticks (unhalted)";
  // The key is built from the name before the parenthesis, so this and the plain name reach the
  // same event.
  ASSERT_TRUE(source.GetEventInfo(first, &withSuffix, &e));
  EXPECT_EQ(e.m_strName, "Clockticks");
  CString plain = "Clockticks";
  ASSERT_TRUE(source.GetEventInfo(first, &plain, &e));
  CString misses = "Misses";
  ASSERT_TRUE(source.GetEventInfo(first, &misses, &e));
  EXPECT_EQ(e.m_strName, "Misses (L2)");
  EXPECT_EQ(queries_.calls, std::vector<std::string>{"events 26"});  // one read for all three
  CString unknown = "Branches";
  // An unknown name fails and resets the record, which still held "Misses (L2)" from the lookup
  // before.
  EXPECT_FALSE(source.GetEventInfo(first, &unknown, &e));
  EXPECT_TRUE(e.m_strName.IsEmpty());

  // Another data source never meets the first one's events.
  auto second = testing_engine::MakeDataSource("b.sdb", 0x1B);
  ASSERT_TRUE(source.GetEventInfo(second, &plain, &e));
  // Rate 27000 belongs to identity 27. A mix-up with the first source would give 26000.
  EXPECT_EQ(e.m_nSampleRate, 0x1B * 1000);
  CString empty;
  EXPECT_FALSE(source.GetEventInfo(second, &empty, &e));
  EXPECT_FALSE(source.GetEventInfo(nullptr, &plain, &e));
  EXPECT_FALSE(source.GetEventInfo(second, &plain, nullptr));
}

TEST_F(DataSourceTest, ThreadIdsFoldOverTheCollectionUntilOneHasNone) {
  com::Object<testing_engine::Collection>* c = nullptr;
  com::Object<testing_engine::Collection>::CreateInstance(&c);
  // Keeps the collection alive for the whole test, while `c` is used to change its items.
  CComPtr<IPrDataSourceCollection1> collection(c);
  c->items = {testing_engine::MakeDataSource("t1", 1), testing_engine::MakeDataSource("nothreads", 2),
              testing_engine::MakeDataSource("t3", 3)};
  PrSamDataSource source;
  // Set to the opposite of the expected result, so that a call that did nothing would be noticed.
  source.SetMultipleThreadState(true);
  source.UpdateMultipleThreadState(collection);
  EXPECT_FALSE(source.GetMultipleThreadState());
  // The third source is never asked, because the loop stops at the first no.
  EXPECT_EQ(queries_.calls, (std::vector<std::string>{"threads t1", "threads nothreads"}));

  c->items.clear();
  source.UpdateMultipleThreadState(collection);
  EXPECT_TRUE(source.GetMultipleThreadState());  // an empty collection
  source.UpdateMultipleThreadState(nullptr);
  EXPECT_FALSE(source.GetMultipleThreadState());
  // A data source does not offer the collection interface, so the query gives null and the state
  // becomes false, as for a null argument.
  auto notACollection = testing_engine::MakeDataSource("x", 1);
  source.SetMultipleThreadState(true);
  source.UpdateMultipleThreadState(notACollection);
  EXPECT_FALSE(source.GetMultipleThreadState());
}

TEST_F(DataSourceTest, ThreadIdAnswersAreKeptWhileTheirDatabaseIsUnchanged) {
  const std::string with = home_.path() + "/t.sdb", without = home_.path() + "/nothreads.sdb";
  testkit::WriteFileBytes(with, "db");
  testkit::WriteFileBytes(without, "db");
  // Both files must have settled before the first pass, or their answers would not be kept and the
  // counts below would be off.
  std::this_thread::sleep_for(kFileSettleTime + std::chrono::milliseconds(20));
  com::Object<testing_engine::Collection>* c = nullptr;
  com::Object<testing_engine::Collection>::CreateInstance(&c);
  CComPtr<IPrDataSourceCollection1> collection(c);
  // One object serves all the passes, because the kept answers live in it.
  PrSamDataSource source;
  // New engine data sources on every pass, as every request makes its own.
  auto pass = [&](std::vector<std::string> names) {
    c->items.clear();
    for (const std::string& name : names) c->items.push_back(testing_engine::MakeDataSource(name, 1));
    // Cleared on each pass, so the list shows just the questions of the latest one.
    queries_.calls.clear();
    source.UpdateMultipleThreadState(collection);
    return source.GetMultipleThreadState();
  };
  EXPECT_TRUE(pass({with}));
  EXPECT_EQ(queries_.calls, std::vector<std::string>{"threads " + with});
  EXPECT_TRUE(pass({with}));
  EXPECT_TRUE(queries_.calls.empty());
  EXPECT_FALSE(pass({with, without}));
  // The first file is answered from the kept value, so only the new one is asked.
  EXPECT_EQ(queries_.calls, std::vector<std::string>{"threads " + without});
  // A kept no works like a kept yes: the result is false without a single question.
  EXPECT_FALSE(pass({with, without}));
  EXPECT_TRUE(queries_.calls.empty());

  testkit::WriteFileBytes(with, "db, written again");
  EXPECT_TRUE(pass({with}));
  // The stamp no longer matches the kept one, so the question goes to the double again.
  EXPECT_EQ(queries_.calls, std::vector<std::string>{"threads " + with});
  // A name that is no file is asked every time.
  EXPECT_TRUE(pass({"t-engine-only"}));
  EXPECT_TRUE(pass({"t-engine-only"}));
  // The second pass cleared the list and still recorded a question, so nothing was kept for a name
  // without a stamp.
  EXPECT_EQ(queries_.calls, std::vector<std::string>{"threads t-engine-only"});
}

TEST(FileStamp, TellsStatesOfADatabaseFileApart) {
  testkit::ScratchDir home("maltrove-file-stamp");
  ASSERT_FALSE(home.path().empty());
  // A store's header: the magic, versions at 18-19, the change counter at 24.
  auto header = [](unsigned char writeVersion, std::uint32_t counter) {
    // The length 16 takes in the terminating zero, which is part of the SQLite magic.
    std::string bytes("SQLite format 3", 16);
    bytes.resize(100, '\0');
    bytes[18] = static_cast<char>(writeVersion);
    bytes[19] = static_cast<char>(writeVersion);
    // Stores the counter with its highest byte first: 0x01020304 becomes the bytes 1, 2, 3, 4 at
    // offsets 24 to 27.
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<char>(counter >> (24 - 8 * i));
    return bytes;
  };
  const CString file = CString(home.path().c_str()) + "/s.sdb";
  testkit::WriteFileBytes(file.GetString(), header(1, 0x01020304));
  PrFileStamp first, again;
  ASSERT_TRUE(ReadFileStamp(file, &first));
  EXPECT_EQ(first.counter, 0x01020304u);
  EXPECT_EQ(first.size, 100);
  ASSERT_TRUE(ReadFileStamp(file, &again));
  EXPECT_EQ(again, first);
  EXPECT_FALSE(IsSettled(first)) << "just written";
  std::this_thread::sleep_for(kFileSettleTime + std::chrono::milliseconds(20));
  // The stamp taken earlier now counts as settled. The call gets just the stamp, so its result
  // depends on the time passed and not on a new read of the file.
  EXPECT_TRUE(IsSettled(first));
  PrFileStamp statusOnly;
  // With false as third argument the counter is left at 0, and the other fields must still equal
  // those of a full stamp, as the comparison below shows.
  ASSERT_TRUE(ReadFileStamp(file, &statusOnly, false));
  EXPECT_EQ(statusOnly.counter, 0u);
  statusOnly.counter = first.counter;
  EXPECT_EQ(statusOnly, first);
  // The size stays at 100 bytes and the counter goes up by one, as after a commit that rewrites
  // pages in place.
  testkit::WriteFileBytes(file.GetString(), header(1, 0x01020305));  // a commit, same size
  ASSERT_TRUE(ReadFileStamp(file, &again));
  EXPECT_EQ(again.counter, 0x01020305u);
  EXPECT_NE(again, first);

  const CString plain = CString(home.path().c_str()) + "/plain.txt";
  testkit::WriteFileBytes(plain.GetString(), "no store");
  // A file without the SQLite magic still gets a stamp, with the counter at 0.
  ASSERT_TRUE(ReadFileStamp(plain, &again));
  EXPECT_EQ(again.counter, 0u);

  const CString logged = CString(home.path().c_str()) + "/wal.sdb";
  // Version 2 marks a database in write-ahead log mode. Its commits can sit in a separate log file
  // and leave this one unchanged, so it must get no stamp.
  testkit::WriteFileBytes(logged.GetString(), header(2, 7));
  PrFileStamp untouched = first;
  // Four names that give no stamp: the logged database, a folder, a missing file and an empty
  // name. Each must also leave the caller's stamp as it was.
  for (const CString& none :
       {logged, CString(home.path().c_str()), CString(home.path().c_str()) + "/gone.sdb", CString()}) {
    EXPECT_FALSE(ReadFileStamp(none, &untouched)) << none.GetString();
    EXPECT_EQ(untouched, first);
  }
  EXPECT_FALSE(ReadFileStamp(file, nullptr));
}

// Covers the empty date, noon and midnight, a time that rounds up into a new year, a day before
// the epoch, the last accepted day, a value past the range and NaN.
TEST(DateText, FixedFormAndTheEmptyDate) {
  // Expected texts from python3's datetime over the OLE day count.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, ""},
      {1.0, "12/31/1899 12:00:00 AM"},
      {2.5, "1/1/1900 12:00:00 PM"},
      {45000.75, "3/15/2023 6:00:00 PM"},
      {45291.999999, "1/1/2024 12:00:00 AM"},
      {-1.25, "12/29/1899 6:00:00 AM"},
      {36526.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0, "1/1/2000 1:05:09 PM"},
      {2958465.5, "12/31/9999 12:00:00 PM"},
      {3e6, ""},
      {std::nan(""), ""},
  };
  // The value is printed on failure, since the two cases with an empty text could not be told
  // apart otherwise.
  for (const auto& c : cases) EXPECT_EQ(FormatDateText(c.value), c.text) << c.value;
}

TEST(ActivityResultInfo, UnknownForWhatTheResultCannotGive) {
  CString name, number;
  GetActivityResultInfo(nullptr, &name, &number);
  EXPECT_EQ(name, "Unknown");
  EXPECT_EQ(number, "Unknown");
  // A result with an empty name but a number, to show that one missing part does not spoil the
  // other.
  auto numbered = testing_engine::MakeActivityResult("", 12);
  GetActivityResultInfo(numbered, &name, &number);
  EXPECT_EQ(name, "Unknown");
  EXPECT_EQ(number, "12");
}

}  // namespace
