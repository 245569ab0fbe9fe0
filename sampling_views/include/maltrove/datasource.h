// The sampling data source: the framework data source of one opened set of
// sampling results. It takes the result files, the activity result's name
// and the selected event from the host data object that opens it, answers
// its key, and keeps two caches for the themes, never cleared: activity
// summaries (per database file or engine data source name; failed loads are
// cached too) and events (per engine data source identity and event name).
//
// Key: "%s;%s" of the result set's key text and the selected event. The key
// text is the settings-file name followed by each result file's drive,
// folder and name (GetARKeyText), so two result sets that share one settings
// file (a.tb5 + b.tb5 and a.tb5 + c.tb5 both use a_2.ini) never share a data
// source, while a result file and its ".sdb" keep one key.
//
// The database reads (summaries, privilege levels, events, the thread-id
// test and the event key) are the sampling queries' (PrSamQueries), reached
// through one installed object; without one, every load fails and is cached
// as a reset record, and no event is found.
//
// Two answers every request pass asks for are also kept per database file
// with the file's stamp (maltrove/data/file_stamp.h) and read again once the
// file changes: the console-platform test of a file (its record still never
// enters the summary cache) and the thread-id test of an engine data
// source's database. A file that gives no stamp, or has not settled, is
// read each time.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "brevik/datasource.h"
#include "classlib/cstring.h"
#include "maltrove/data/file_stamp.h"
#include "maltrove/data/queries.h"
#include "maltrove/data/rowset.h"
#include "velmora/interfaces.h"

// One activity summary: thirteen texts ("---" after Reset) and two lists.
class PrSamSDBInfo {
 public:
  static constexpr int kPrivilegeLevels = 14;
  PrSamSDBInfo() { Reset(); }
  PrSamSDBInfo(const PrSamSDBInfo&) = default;
  PrSamSDBInfo& operator=(const PrSamSDBInfo&) = default;
  void Reset();

  CString m_strActivityResultName;
  CString m_strTotalSamples;
  CString m_strStartTime;
  CString m_strDuration;
  CString m_strArchitecture;
  CString m_strProcessorDescription;
  CString m_strProcessorSpeed;
  CString m_strMemory;
  CString m_strHostName;
  CString m_strPlatform;
  CString m_strComment;
  CString m_strDatabaseFile;
  CString m_strActivityResultNumber;
  std::vector<CString> m_PrivilegeLevels;  // 14 texts
  PrSamEventPrivilegeLevels m_EventPrivilegeLevels;
};

using PrSamSummaryMap = std::map<CString, PrSamSDBInfo, std::greater<CString>>;

// The sampling database reads the data source relies on.
class PrSamQueries {
 public:
  virtual ~PrSamQueries() = default;
  // From a database file: the activity summary (and its index), then the
  // privilege-level summary of that index.
  virtual bool ReadActivitySummary(const CString& file, PrSamSDBInfo& record, int& summaryIndex) = 0;
  virtual bool ReadPrivilegeLevelSummary(const CString& file, int summaryIndex, PrSamSDBInfo& record) = 0;
  // The same through an engine data source.
  virtual bool ReadDataSourceSummary(IPrDataSource1* source, PrSamSDBInfo& record, int& summaryIndex) = 0;
  virtual bool ReadDataSourcePrivilegeLevels(IPrDataSource1* source, int summaryIndex, PrSamSDBInfo& record) = 0;
  // Whether every thread of the data source has its id.
  virtual bool AreThreadIDsAvailable(IPrDataSource1* source) = 0;
  // Adds each event of the data source under MakeEventKey of its identity.
  virtual bool ReadEventsWithHelpFiles(IPrDataSource1* source, PrSamEventMap& events) = 0;
  // The cache key of an event of the data source with that identity.
  virtual CString MakeEventKey(ULONG identity, const CString& eventName) = 0;
};

namespace maltrove {
// The installed queries (borrowed; null for none).
void SetSamplingQueries(PrSamQueries* queries);
PrSamQueries* GetSamplingQueries();
}  // namespace maltrove

class PrSamDataSource : public SFDataSource {
  DECLARE_DYNCREATE(PrSamDataSource)
 public:
  PrSamDataSource() = default;
  ~PrSamDataSource() override = default;

  bool OnOpenDataSource(IPrDataObject* dataObject) override;
  CString GetDataSourceKey() override;

  std::vector<CString> GetSDBFiles() const { return m_DBFiles; }
  std::vector<CString> GetResultFiles() const { return m_ResultFiles; }
  CString GetSelectedEvent() const { return m_strSelectedEvent; }
  CString GetResultTitle() const { return m_strResultTitle; }
  // Worked out on first use (and the file made when missing).
  CString GetResultINIFile();
  void SetMultipleThreadState(bool multiple) { m_bMultipleThreads = multiple; }
  bool GetMultipleThreadState() const { return m_bMultipleThreads; }

  bool FindARInfoByFileName(CString* file, PrSamSDBInfo* out, IPrActivityResult* result);
  bool FindARInfoByDataSource(IPrDataSource1* source, PrSamSDBInfo* out, IPrActivityResult* result);
  bool GetEventInfo(IPrDataSource1* source, CString* name, PrSamEventInfo* out);
  bool IsResultFromXBox(CString* file);
  void UpdateMultipleThreadState(IUnknown* collection);

  DECLARE_MESSAGE_MAP()

 private:
  // The result files, or the database files when there are none.
  const std::vector<CString>& SettingsFiles() const { return m_ResultFiles.empty() ? m_DBFiles : m_ResultFiles; }
  static void LoadFromFile(const CString& file, PrSamSDBInfo& record);
  static void LoadFromDataSource(IPrDataSource1* source, PrSamSDBInfo& record);

  PrSamEventMap m_EventCache;
  PrSamSummaryMap m_SummaryCache;
  std::map<CString, PrStampedAnswer<bool>> m_ConsoleAnswers;   // by database file
  std::map<CString, PrStampedAnswer<bool>> m_ThreadIDAnswers;  // by the engine data source's database
  std::vector<CString> m_DBFiles;
  std::vector<CString> m_ResultFiles;
  CString m_strSelectedEvent;
  CString m_strResultINIFile;
  CString m_strResultTitle;
  bool m_bMultipleThreads = false;
};

// "%s;%s" of first and second ("%s;" without a second); false and empty
// without a first.
bool CreateSamDataSourceCookie(CString* out, CString* first, CString* second);
// A summary's start time as its text, always "M/D/YYYY h:mm:ss AM" (or PM),
// the same in every locale; the empty date (0.0) gives an empty text. Dates
// before 1899-12-30 count their time forward within the day, as OLE dates
// do; a value outside 1/1/100 to 12/31/9999 (or not a number) gives an
// empty text.
CString FormatDateText(DATE value);
// Name and number of an activity result, "Unknown" for what it cannot give.
void GetActivityResultInfo(IPrActivityResult* result, CString* name, CString* number);
