// The sampling and marks database queries.
#include "maltrove/data/queries.h"

#include <cstdio>
#include <string>

#include "base/text.h"
#include "classlib/module.h"
#include "maltrove/data/statements.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "processor_info/processor_info.h"
#include "com/runtime.h"
#include "modulefileserver/module_file_server.h"
#include "oleaut/smart.h"
#include "oledb/consumer.h"

namespace {

using pelorin::oledb::Command;
using pelorin::oledb::DataSource;
using pelorin::oledb::Rows;
using pelorin::oledb::Session;

constexpr char16_t kJetProvider[] = u"Microsoft.Jet.OLEDB.4.0";
constexpr DWORD kOutsideServerContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

// String-table ids of the summary texts.
enum : UINT {
  kStrFamily3 = 1029,
  kStrFamily4 = 1030,
  kStrFamily5 = 1031,
  kStrFamily5Vexel = 1032,
  kStrFamily6 = 1034,
  kStrFamily6III = 1037,
  kStrFamily7 = 1039,
  kStrFamily15 = 1041,
  kStrUnknown = 1062,
  kStrArchitecture2 = 1066,
  kStrArchitecture1 = 1067,
  kStrArchitecture3 = 1068,
  kStrSpeedGHz = 1069,
  kStrSpeedMHz = 1070,
  kStrProcessorCount = 1071,
};

using namespace maltrove::statements;  // NOLINT: the fixed statements by their names

// UpdateModuleSymbolID treats this stored text like an empty one: the module still needs its id.
constexpr char kNoSymbolId[] = "Not available";
constexpr char kConsolePlatform[] = "Xbox System Software";
constexpr UINT kStrConsoleProcessor = 1072;
constexpr UINT kStrConsoleSpeed = 61496;

// AfxLoadString looks in the current module's resources. The macro makes this library current
// until the function returns; without it the ids could be looked up in the host's string table.
CString LoadText(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(id);
}

// Passes a plain pointer, so the text ends at the first null character.
CString Narrow(const std::u16string& wide) { return CString(wide.c_str()); }

// One statement run on a database file: the provider opened on the file, a
// session, the command executed with the read-only rowset properties. The
// members go in reverse order, the command first.
struct FileQuery {
  DataSource source;
  Session session;
  Command command;

  // Kept apart from Execute so that several statements can be tried on one connection, as
  // ReadActivitySummary does.
  bool Connect(const CString& file) {
    return SUCCEEDED(source.Open(kJetProvider, Utf8ToUtf16(file.str()))) && SUCCEEDED(session.Open(source));
  }
  // Executes on the connected session.
  bool Execute(const CString& statement) { return SUCCEEDED(command.Open(session, Utf8ToUtf16(statement.str()))); }
  // The first move's answer, or the failure of an earlier step.
  HRESULT Run(const CString& file, const CString& statement) {
    // Callers compare the answer with S_OK: it means that the command stands on a row whose
    // columns can be read. An earlier failure gives E_FAIL and so fails the same test.
    if (!Connect(file)) return E_FAIL;
    if (!Execute(statement)) return E_FAIL;
    return command.MoveFirst();
  }
};

// A statement run through the data source's passthrough; true with its rows.
bool RunThrough(IPrDataSource1* source, const CString& statement, Rows* rows) {
  // Passing null for rows runs a statement that returns nothing, such as an UPDATE, and then
  // success of the call is enough. With rows given, a missing result counts as failure.
  if (!source) return false;
  CComBSTR text(statement.str());
  CComPtr<IUnknown> result;
  if (FAILED(source->ExecuteSql(text, rows ? &result.p : nullptr))) return false;
  if (!rows) return true;
  return result && SUCCEEDED(rows->Open(result.p));
}

// The rows of a numbered engine list.
bool OpenList(IPrEngineLists* lists, LONG number, Rows* rows) {
  // Every step tests both the answer and the pointer. On false, rows has either not been opened or
  // failed to open; a null lists pointer is accepted and gives false.
  CComPtr<IPrEngineList> list;
  if (!lists || FAILED(lists->OpenList(number, &list.p)) || !list) return false;
  CComPtr<IUnknown> result;
  if (FAILED(list->GetRows(&result.p)) || !result) return false;
  return SUCCEEDED(rows->Open(result.p));
}

CString Decimal(LONG value) {
  CString out;
  out.Format("%d", static_cast<int>(value));
  return out;
}

// Privilege levels 0 to 13 of (level, samples) rows; others are passed over.
HRESULT ReadLevels(Rows& rows, PrSamSDBInfo* record) {
  // The caller must have sized m_PrivilegeLevels beforehand. A row (3, 120) puts 120 at index 3;
  // levels without a row keep their earlier text. The answer is that of the last move, be it the
  // end of the rows or a failure.
  HRESULT hr;
  for (hr = rows.MoveFirst(); hr == S_OK; hr = rows.MoveNext()) {
    const LONG level = rows.GetInt32(0);
    if (level >= 0 && level < PrSamSDBInfo::kPrivilegeLevels)
      record->m_PrivilegeLevels[static_cast<std::size_t>(level)] = Decimal(rows.GetInt32(1));
  }
  return hr;
}

// Fields 2-5 and 8-12 of a summary row: total, start, duration, architecture
// at `first`, then memory, host, comment and platform at `memory`.
void FillSummary(const Command& c, int memory, const CString& file, PrSamSDBInfo* r) {
  // The memory argument bridges two column layouts. With 8, host, comment and platform are columns
  // 9, 10 and 11; with 5, they are 6, 7 and 8. The summary index follows them, at 12 or 9, and is
  // read by the caller.
  r->m_strTotalSamples = Decimal(c.GetInt32(0));
  r->m_strStartTime = FormatDateText(c.GetDouble(1));
  r->m_strDuration = FormatDurationText(c.GetInt32(2));
  r->m_strArchitecture = FormatArchitecture(c.GetInt32(3));
  r->m_strMemory = Decimal(c.GetInt32(static_cast<std::size_t>(memory)));
  r->m_strHostName = Narrow(c.GetText(static_cast<std::size_t>(memory + 1)));
  r->m_strComment = Narrow(c.GetText(static_cast<std::size_t>(memory + 2)));
  r->m_strPlatform = Narrow(c.GetText(static_cast<std::size_t>(memory + 3)));
  r->m_strDatabaseFile = file;
}

// An exact comparison, case included, so the platform text must match in full.
bool IsConsole(const CString& platform) { return platform.str() == kConsolePlatform; }

// Takes one or two numbers. A format that uses one simply ignores the second, which printf rules
// allow.
CString FormatNumbers(const char* format, LONG a, LONG b = 0) {
  CString out;
  out.Format(format, static_cast<int>(a), static_cast<int>(b));
  return out;
}

}  // namespace

namespace maltrove {

// Doubles quotation marks inside the text and puts one at each end, so that a value cannot end the
// literal early: a"b becomes "a""b". Use it for text placed in a statement.
CString JetTextLiteral(const CString& value) {
  std::string out = "\"";
  for (char c : value.str()) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return CString(out);
}

}  // namespace maltrove

// Reads a summary straight from a file. The record is first written when a row has been found, so
// a false answer leaves it as it was.
bool ReadActivitySummary(const CString& file, PrSamSDBInfo* record, LONG* summaryIndex) {
  if (!record) return false;
  FileQuery q;
  if (!q.Connect(file)) return false;
  // The statement itself is the schema test: it fails to execute where its columns are absent, and
  // the second one is then tried on the same connection. A statement that runs but finds no row
  // ends in false without a second try.
  if (!q.Execute(kSummaryOlderSchema)) {
    // A database of schema 1.22 has no processor columns in its summary.
    if (!q.Execute(kSummary122) || q.command.MoveFirst() != S_OK) return false;
    FillSummary(q.command, 5, file, record);
    // Relies on FillSummary having set the platform just before; asking earlier would test the
    // record's old value.
    if (IsConsole(record->m_strPlatform)) {
      record->m_strProcessorDescription = LoadText(kStrConsoleProcessor);
      record->m_strProcessorSpeed = LoadText(kStrConsoleSpeed);
    } else {
      // Marks the processor texts as not known, the same mark ReadPrivilegeLevelSummary uses for
      // levels.
      record->m_strProcessorDescription = "---";
      record->m_strProcessorSpeed = "---";
    }
    if (summaryIndex) *summaryIndex = q.command.GetInt32(9);
    return true;
  }
  if (q.command.MoveFirst() != S_OK) return false;
  const Command& c = q.command;
  FillSummary(c, 8, file, record);
  // A console gets fixed processor texts from the string table, and its processor columns are not
  // read.
  if (IsConsole(record->m_strPlatform)) {
    record->m_strProcessorDescription = LoadText(kStrConsoleProcessor);
    record->m_strProcessorSpeed = LoadText(kStrConsoleSpeed);
  } else {
    // The argument order differs from the column order: the count is column 7, the processor type
    // 5 and the feature bits 6.
    record->m_strProcessorDescription = FormatProcessorCount(c.GetInt32(7), c.GetInt32(5), c.GetInt32(6));
    record->m_strProcessorSpeed = FormatProcessorSpeed(c.GetUInt32(4));
  }
  if (summaryIndex) *summaryIndex = c.GetInt32(12);
  return true;
}

bool ReadPrivilegeLevelSummary(LONG summaryIndex, const CString& file, PrSamSDBInfo* record) {
  if (!record) return false;
  // Done before the file is opened, so that after a failure too the record has its full number of
  // levels, each reading as unknown. ReadLevels depends on this size.
  record->m_PrivilegeLevels.assign(PrSamSDBInfo::kPrivilegeLevels, CString("---"));
  FileQuery q;
  if (!q.Connect(file) || !q.Execute(FormatNumbers(kPrivilegeLevels, summaryIndex))) return false;
  ReadLevels(q.command, record);  // also true for a summary without rows
  return true;
}

// Reads the same kind of summary as ReadActivitySummary, but from the engine's lists. Apart from
// null arguments it does not fail: whatever cannot be had leaves zeros, empty texts or what Reset
// set.
bool ReadDataSourceSummary(IPrDataSource1* source, PrSamSDBInfo* record, ULONG* summaryIndex) {
  if (!source || !record) return false;
  CComPtr<IPrProcessorInfo> info;
  if (FAILED(CoCreateInstance(CLSID_PrProcessorInfo, nullptr, kOutsideServerContext, IID_IPrProcessorInfo,
                              reinterpret_cast<void**>(&info.p))))
    info.Release();
  // Null when the source does not offer the lists, which OpenList accepts.
  CComQIPtr<IPrEngineLists> lists(source);
  // A list that cannot be opened, or has no rows, reads as zeros.
  Rows summary, processor;
  if (OpenList(lists, kListSummary, &summary)) summary.MoveFirst();
  if (OpenList(lists, kListProcessor, &processor)) processor.MoveFirst();

  record->Reset();
  record->m_strTotalSamples = Decimal(summary.GetInt32(2));
  record->m_strStartTime = FormatDateText(summary.GetDouble(3));  // the empty date (0) gives ""
  record->m_strPlatform = Narrow(summary.GetText(14));
  record->m_strDuration = FormatDurationText(summary.GetInt32(4));
  CComBSTR text;
  if (info && SUCCEEDED(info->GetArchitectureText(summary.GetInt32(5), &text)))
    record->m_strArchitecture = CString(static_cast<const OLECHAR*>(text.m_str));
  const LONG code = summary.GetInt32(8);
  const LONG processors = summary.GetInt32(11);
  // Three cases: a positive code is looked up by name, a console gets its fixed text, and the rest
  // are described by family. If the lookup fails, the description stays as Reset left it.
  if (code > 0) {
    CComBSTR name;
    // The upper 16 bits select the name: 0x00060001 asks for 6.
    if (info && SUCCEEDED(info->GetProcessorName(code >> 16, &name))) {
      const CString processor_name(static_cast<const OLECHAR*>(name.m_str));
      // More than one processor puts the count before the name; a single one shows the name alone.
      if (processors > 1) {
        record->m_strProcessorDescription.Format(LoadText(kStrProcessorCount), static_cast<int>(processors),
                                                 processor_name.GetString());
      } else {
        record->m_strProcessorDescription = processor_name;
      }
    }
  } else if (IsConsole(record->m_strPlatform)) {
    record->m_strProcessorDescription = LoadText(kStrConsoleProcessor);
  } else {
    record->m_strProcessorDescription = FormatProcessorCount(processors, processor.GetInt32(3), processor.GetInt32(6));
  }
  record->m_strMemory = Decimal(summary.GetInt32(6));
  record->m_strHostName = Narrow(summary.GetText(12));
  record->m_strComment = Narrow(summary.GetText(13));
  // The speed is stored here as a bare number, 2400 for instance, without the unit that
  // FormatProcessorSpeed adds for a summary read from a file.
  record->m_strProcessorSpeed = Decimal(processor.GetInt32(1));
  CComBSTR database;
  if (SUCCEEDED(source->GetDatabaseText(&database))) record->m_strDatabaseFile = CString(database.m_str);
  // The index is fixed to 0 here; ReadDataSourcePrivilegeLevels does not use the one it is given.
  if (summaryIndex) *summaryIndex = 0;
  // Its answer is not examined, so a source without event levels still gives a summary.
  ReadEventPrivilegeLevels(&record->m_EventPrivilegeLevels, source);
  return true;
}

// Does not prepare the level texts itself. The record must already have its full number of them,
// since ReadLevels writes by index, and levels without a row keep what they held.
bool ReadDataSourcePrivilegeLevels(IPrDataSource1* source, PrSamSDBInfo* record, ULONG) {
  if (!source || !record) return false;
  CComQIPtr<IPrEngineLists> lists(source);
  Rows rows;
  if (!OpenList(lists, kListPrivilegeLevels, &rows)) return false;
  ReadLevels(rows, record);
  return true;
}

bool GetMarkElapsedTime(const CString& file, LONG mark, ULONG* milliseconds) {
  if (!milliseconds) return false;
  *milliseconds = 0;
  FileQuery q;
  // Only a row will do: an empty result leaves the time at 0 and gives false.
  if (q.Run(file, FormatNumbers(kMarkElapsedTime, mark)) != S_OK) return false;
  *milliseconds = q.command.GetUInt32(0);
  // Running out of rows is not a failure, so a single row passes; an error on the second move
  // gives false.
  return !FAILED(q.command.MoveNext());
}

// On false, elapsed is unchanged, but the counts may already be filled, as the times are read
// after them.
bool LookUpSamplingCountFromMarkDB(const CString& file, LONG mark1, LONG mark2, ULONG& count1, ULONG& count2,
                                   ULONG& elapsed) {
  count1 = 0;
  count2 = 0;
  {
    // The block closes this query before GetMarkElapsedTime opens the same file twice more.
    FileQuery q;
    if (q.Run(file, FormatNumbers(kMarkSampleCounts, mark1, mark2)) != S_OK) return false;
    // Read before the next move, because the columns then belong to the second row.
    const ULONG first = q.command.GetUInt32(0);
    const HRESULT next = q.command.MoveNext();
    if (FAILED(next)) return false;
    count1 = first;
    // With one row, as when both marks are the same, that row's count serves for both.
    count2 = next == S_OK ? q.command.GetUInt32(0) : first;
  }
  ULONG time1 = 0, time2 = 0;
  if (!GetMarkElapsedTime(file, mark1, &time1) || !GetMarkElapsedTime(file, mark2, &time2)) return false;
  // From the earlier mark to the later one, whichever the caller named first.
  elapsed = time2 >= time1 ? time2 - time1 : time1 - time2;
  return true;
}

// The test statement answers with a number, and 0 means available. A source that cannot be asked,
// or gives no row, counts as not available.
bool AreThreadIDsAvailable(IPrDataSource1* source) {
  Rows rows;
  if (!RunThrough(source, kThreadIdTest, &rows) || rows.MoveFirst() != S_OK) return false;
  return rows.GetInt32(0) == 0;
}

// Joins the source's identity in hexadecimal to the name up to its first parenthesis: 26 and
// Cycles(User) give 1A_Cycles. Names that differ only after the parenthesis therefore share a key.
CString MakeEventKey(ULONG identity, const CString& eventName) {
  const int cut = eventName.Find('(');
  CString key;
  key.Format("%X_%s", static_cast<unsigned>(identity), (cut < 0 ? eventName : eventName.Left(cut)).GetString());
  return key;
}

bool ReadEventsWithHelpFiles(IPrDataSource1* source, PrSamEventMap* events) {
  Rows rows;
  // RunThrough refuses a null source, and GetIdentity below relies on that.
  if (!events || !RunThrough(source, kEventsWithHelpFiles, &rows)) return false;
  // Part of each key, so that events of the same name from sources with different identities stay
  // apart in one map.
  ULONG identity = 0;
  source->GetIdentity(&identity);
  HRESULT hr = rows.MoveFirst();
  // Kept because the loop overwrites hr. The function's answer depends on the first move: an empty
  // result is true, and so is a read that stops partway, with the events found so far kept in the
  // map.
  const bool first_ok = !FAILED(hr);
  for (; hr == S_OK; hr = rows.MoveNext()) {
    PrSamEventInfo info;
    info.m_strName = Narrow(rows.GetText(0));
    info.m_nTotalSamples = rows.GetUInt32(1);
    info.m_nSampleRate = rows.GetInt32(2);
    info.m_nEventIndex = rows.GetInt32(3);
    info.m_strHelpFile = Narrow(rows.GetText(4));
    info.m_nHelpID = rows.GetInt32(5);
    events->emplace(MakeEventKey(identity, info.m_strName), info);  // a key read before keeps its entry
  }
  return first_ok;
}

// Goes through the steps of OpenList itself in order to return the code of the step that failed.
// New entries are added behind those already in the vector, which is not emptied first.
HRESULT ReadEventPrivilegeLevels(PrSamEventPrivilegeLevels* levels, IPrDataSource1* source) {
  if (!levels || !source) return E_POINTER;
  CComQIPtr<IPrEngineLists> lists(source);
  if (!lists) return E_NOINTERFACE;
  CComPtr<IPrEngineList> list;
  HRESULT hr = lists->OpenList(kListEventPrivilegeLevels, &list.p);
  if (FAILED(hr)) return hr;
  if (!list) return E_FAIL;
  CComPtr<IUnknown> result;
  if (FAILED(hr = list->GetRows(&result.p))) return hr;
  if (!result) return E_FAIL;
  Rows rows;
  if (FAILED(hr = rows.Open(result.p))) return hr;
  for (hr = rows.MoveFirst(); hr == S_OK; hr = rows.MoveNext()) {
    PrSamEventPrivilegeLevel level;
    level.m_strEventName = Narrow(rows.GetText(0));
    level.m_nFirstKey = rows.GetUInt32(1);
    level.m_nSecondKey = rows.GetUInt32(2);
    level.m_nSamples = rows.GetUInt32(3);
    levels->push_back(level);
  }
  // Reached however the loop ends, so S_OK says that the rows were opened; the entries read up to
  // then are in the vector.
  return S_OK;
}

// Each filter can be left open: a null name matches any event, a negative key any key. With a null
// name, first key 4 and second key -1, the sum covers the entries whose first key is 4. No match
// gives 0.
ULONG SumPrivilegeLevelSamples(const PrSamEventPrivilegeLevels& levels, const CString* eventName, LONG firstKey,
                               LONG secondKey) {
  ULONG sum = 0;
  for (const PrSamEventPrivilegeLevel& level : levels) {
    if (eventName && level.m_strEventName.str() != eventName->str()) continue;
    // The sign is tested before the cast; otherwise -1 would be compared as 4294967295 and match
    // nothing useful.
    if (firstKey >= 0 && level.m_nFirstKey != static_cast<DWORD>(firstKey)) continue;
    if (secondKey >= 0 && level.m_nSecondKey != static_cast<DWORD>(secondKey)) continue;
    sum += level.m_nSamples;
  }
  return sum;
}

// Works in three steps: ask whether the module already has an id, get one from the module file
// server, then write it to the row. Each failure ends the work quietly, with the table unchanged.
void UpdateModuleSymbolID(IPrDataSource1* source, const CString* moduleName, const CString* moduleFolder) {
  if (!source || !moduleName || !moduleFolder) return;
  // Both texts go into statements, so they are quoted once here and used in the check and the
  // update alike.
  const CString name = maltrove::JetTextLiteral(*moduleName);
  const CString folder = maltrove::JetTextLiteral(*moduleFolder);
  // A module that has its id already is left alone; one whose row cannot be
  // read is too, so nothing is written blind.
  Rows rows;
  const CString check =
      " SELECT Count(TblModuleNames.FldModuleSymbolID) AS NumOfIDs  FROM TblModuleNames  WHERE "
      "(((TblModuleNames.FldPath)=" +
      folder + ") AND ((TblModuleNames.FldName)=" + name + ") AND ((TblModuleNames.FldModuleSymbolID)<>" +
      maltrove::JetTextLiteral(kNoSymbolId) + ") AND ((TblModuleNames.FldModuleSymbolID)<>\"\"));";
  // Goes on only when the count was read and is 0. A stored id that is empty or equals kNoSymbolId
  // is not counted, so it gets replaced.
  if (!RunThrough(source, check, &rows) || rows.MoveFirst() != S_OK || rows.GetInt32(0) > 0) return;

  CComPtr<IModuleFileServer> server;
  if (FAILED(CoCreateInstance(CLSID_ModuleFileServer, nullptr, kOutsideServerContext, IID_IModuleFileServer,
                              reinterpret_cast<void**>(&server.p))) ||
      !server)
    return;
  const BYTE zeros[32] = {};
  // Joined without a separator, so the folder text has to end in one.
  CComBSTR file((*moduleFolder + *moduleName).str());
  LONG id = 0;
  if (FAILED(server->GetModuleSymbolId(file, 0, 0, 0, 1, zeros, &id, 1, 1))) return;
  CString text;
  // The id is written as decimal text and quoted, as the column is compared with text above.
  text.Format("%d", static_cast<int>(id));
  const CString update = " UPDATE TblModuleNames SET FldModuleSymbolID = " + maltrove::JetTextLiteral(text) +
                         "  WHERE (((TblModuleNames.FldName)=" + name + ") AND ((TblModuleNames.FldPath)=" + folder +
                         "));";
  RunThrough(source, update, nullptr);
}

// Codes other than 1 to 3 give the unknown text.
CString FormatArchitecture(int code) {
  switch (code) {
    case 1: return LoadText(kStrArchitecture1);
    case 2: return LoadText(kStrArchitecture2);
    case 3: return LoadText(kStrArchitecture3);
    default: return LoadText(kStrUnknown);
  }
}

// From 1000 on the speed is shown in GHz: 2400 gives 400 * 0.001 + 2, so 2.4, and 999 stays in
// MHz. The MHz string must take an integer and the GHz string a floating-point number.
CString FormatProcessorSpeed(ULONG mhz) {
  CString out;
  if (mhz < 1000) {
    out.Format(LoadText(kStrSpeedMHz), static_cast<int>(mhz));
  } else {
    out.Format(LoadText(kStrSpeedGHz), static_cast<double>(mhz % 1000) * 0.001 + static_cast<double>(mhz / 1000));
  }
  return out;
}

CString FormatProcessorFamily(int processorType, int featureBits) {
  const unsigned bits = static_cast<unsigned>(featureBits);
  // The family is in bits 8 to 11: 0x0673 gives 6, and 0x0F29 gives 15. Within families 5 and 6,
  // one feature bit, 23 or 25, chooses between two names.
  switch ((static_cast<unsigned>(processorType) >> 8) & 15u) {
    case 3: return LoadText(kStrFamily3);
    case 4: return LoadText(kStrFamily4);
    case 5: return LoadText(bits & (1u << 23) ? kStrFamily5Vexel : kStrFamily5);
    case 6: return LoadText(bits & (1u << 25) ? kStrFamily6III : kStrFamily6);
    case 7: return LoadText(kStrFamily7);
    case 15: return LoadText(kStrFamily15);
    default: return LoadText(kStrUnknown);
  }
}

// The string must take the count first and the name second, the same order ReadDataSourceSummary
// uses. The temporary family text lives until Format has returned.
CString FormatProcessorCount(int count, int processorType, int featureBits) {
  CString out;
  out.Format(LoadText(kStrProcessorCount), count, FormatProcessorFamily(processorType, featureBits).GetString());
  return out;
}

// Stays in seconds with three decimals, without minutes or hours: 1500 gives 1.500s and 90061
// gives 90.061s.
CString FormatDurationText(LONG milliseconds) {
  CString out;
  out.Format("%.3fs", static_cast<double>(milliseconds) * 0.001);
  return out;
}

namespace {

// The queries the sampling data source reads through.
class JetSamplingQueries : public PrSamQueries {
 public:
  // Forwards to the free function of the same name. The leading :: is needed in these members
  // because the member's name hides the free one; in AreThreadIDsAvailable, leaving it out would
  // make the method call itself without end.
  bool ReadActivitySummary(const CString& file, PrSamSDBInfo& record, int& summaryIndex) override {
    // The free function writes a LONG and the interface wants an int, hence the copy. It also
    // happens on failure, when the index is 0.
    LONG index = 0;
    const bool ok = ::ReadActivitySummary(file, &record, &index);
    summaryIndex = index;
    return ok;
  }
  bool ReadPrivilegeLevelSummary(const CString& file, int summaryIndex, PrSamSDBInfo& record) override {
    return ::ReadPrivilegeLevelSummary(summaryIndex, file, &record);
  }
  bool ReadDataSourceSummary(IPrDataSource1* source, PrSamSDBInfo& record, int& summaryIndex) override {
    ULONG index = 0;
    const bool ok = ::ReadDataSourceSummary(source, &record, &index);
    summaryIndex = static_cast<int>(index);
    return ok;
  }
  bool ReadDataSourcePrivilegeLevels(IPrDataSource1* source, int summaryIndex, PrSamSDBInfo& record) override {
    // The argument order changes between the interface and the free function, as it does for
    // ReadPrivilegeLevelSummary.
    return ::ReadDataSourcePrivilegeLevels(source, &record, static_cast<ULONG>(summaryIndex));
  }
  bool AreThreadIDsAvailable(IPrDataSource1* source) override { return ::AreThreadIDsAvailable(source); }
  bool ReadEventsWithHelpFiles(IPrDataSource1* source, PrSamEventMap& events) override {
    return ::ReadEventsWithHelpFiles(source, &events);
  }
  CString MakeEventKey(ULONG identity, const CString& eventName) override {
    return ::MakeEventKey(identity, eventName);
  }
};

}  // namespace

namespace maltrove {

PrSamQueries& DatabaseQueries() {
  // Created on the first call, so it is ready even when asked for during static initialization, as
  // the installation below does. The address stays the same for the life of the process.
  static JetSamplingQueries queries;
  return queries;
}

}  // namespace maltrove

namespace {
// The data source reads through these from the moment the library is
// loaded; a test may install others in their place.
const bool kQueriesInstalled = (maltrove::SetSamplingQueries(&maltrove::DatabaseQueries()), true);
}  // namespace
