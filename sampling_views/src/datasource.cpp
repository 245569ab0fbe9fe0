// The sampling data source and its caches.
#include "maltrove/datasource.h"

#include <cmath>

#include "brevik/windows.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "oleaut/smart.h"

// Fills a sampling data source from a data object and answers questions about its result files
// through caches. OnOpenDataSource sets the file lists, the selected event and the title, from
// which the key and the settings file are worked out on request. Reads of a database go through
// the one PrSamQueries object set by SetSamplingQueries, and each user checks it for null.
// Summaries and events are found again by key with no look at the file, while the yes/no answers
// about consoles and thread ids hold only as long as the file's stamp does.
IMPLEMENT_DYNCREATE(PrSamDataSource, SFDataSource)
BEGIN_MESSAGE_MAP(PrSamDataSource, SFDataSource)
END_MESSAGE_MAP()

namespace {

constexpr const char* kReset = "---";
constexpr const char* kConsolePlatform = "Xbox System Software";

// Returns a reference to the pointer so that the setter can assign through it. The object is
// borrowed: nothing here deletes it, so whoever sets it must clear it before the object dies.
PrSamQueries*& Queries() {
  static PrSamQueries* queries = nullptr;
  return queries;
}

// A null source and a failed call both give an empty text, so callers need no HRESULT.
CString NameOf(IPrDataSource1* source) {
  CComBSTR name;
  if (!source || FAILED(source->GetName(&name))) return CString();
  return CString(static_cast<const OLECHAR*>(name.m_str));
}

CString DatabaseOf(IPrDataSource1* source) {
  CComBSTR text;
  if (!source || FAILED(source->GetDatabaseText(&text))) return CString();
  return CString(static_cast<const OLECHAR*>(text.m_str));
}

// The answer kept for `file` while the file keeps its stamp, or `read`'s,
// kept when the file had settled and had one stamp throughout the read.
template <class Read>
bool KeptWhileUnchanged(std::map<CString, PrStampedAnswer<bool>>& kept, const CString& file, Read read) {
  PrFileStamp before, after;
  // Without a stamp there is nothing to compare a kept answer with, so it is dropped and the
  // question is asked anew on each call.
  if (!ReadFileStamp(file, &before)) {
    kept.erase(file);
    return read();
  }
  if (auto it = kept.find(file); it != kept.end() && it->second.stamp == before) return it->second.value;
  const bool answer = read();
  // The second stamp shows whether the file was written during the read. If so, or if the file was
  // still fresh, the answer is returned but not remembered.
  if (IsSettled(before) && ReadFileStamp(file, &after) && after == before)
    kept[file] = {before, answer};
  else
    kept.erase(file);
  return answer;
}

}  // namespace

namespace maltrove {
void SetSamplingQueries(PrSamQueries* queries) { Queries() = queries; }
PrSamQueries* GetSamplingQueries() { return Queries(); }
}  // namespace maltrove

void PrSamSDBInfo::Reset() {
  for (CString* text : {&m_strActivityResultName, &m_strTotalSamples, &m_strStartTime, &m_strDuration,
                        &m_strArchitecture, &m_strProcessorDescription, &m_strProcessorSpeed, &m_strMemory,
                        &m_strHostName, &m_strPlatform, &m_strComment, &m_strDatabaseFile, &m_strActivityResultNumber})
    *text = kReset;
  // Assigning a full row of kPrivilegeLevels entries lets a reader index the levels right after a
  // reset; the levels per event start with no entries at all.
  m_PrivilegeLevels.assign(kPrivilegeLevels, CString(kReset));
  m_EventPrivilegeLevels.clear();
}

// Returns true on each path, even for a null object or one without a descriptor. In those cases
// the file lists and the event keep their earlier values, and the title is already cleared.
bool PrSamDataSource::OnOpenDataSource(IPrDataObject* dataObject) {
  m_strResultTitle.Empty();
  if (!dataObject) return true;
  CComVariant value;
  dataObject->GetData(PrSamCFFormat::Instance()->GetFormat(kFmtActivityResult), &value);
  // The variant may hold anything, so its type and pointer are checked before the query for
  // IPrActivityResult, which may still give null.
  if (value.vt == VT_UNKNOWN && value.punkVal) {
    CComQIPtr<IPrActivityResult> result(value.punkVal);
    CComBSTR name;
    if (result && SUCCEEDED(result->GetName(&name)))
      m_strResultTitle = CString(static_cast<const OLECHAR*>(name.m_str));
  }
  if (PrSamInfo* info = GetSamUIInfoFromIDO(dataObject)) {
    m_ResultFiles = info->m_ResultFiles;
    m_strSelectedEvent = info->m_strSelectedEvent;
    // A database list in the descriptor wins. Otherwise one name is derived per result file by
    // changing the extension: /d/runs/run.tb5 gives /d/runs/run.sdb.
    if (!info->m_DBFiles.empty()) {
      m_DBFiles = info->m_DBFiles;
    } else {
      m_DBFiles.clear();
      for (const CString& file : m_ResultFiles) {
        CString drive, folder, name;
        SplitFullPath(file, &drive, &folder, &name, nullptr);
        m_DBFiles.push_back(drive + folder + name + ".sdb");
      }
    }
  }
  return true;
}

CString PrSamDataSource::GetDataSourceKey() {
  CString key;
  CString first = GetARKeyText(&SettingsFiles());
  CreateSamDataSourceCookie(&key, &first, &m_strSelectedEvent);
  return key;
}

CString PrSamDataSource::GetResultINIFile() {
  // Worked out once and then kept, so the name stays the same for this object even if the folder's
  // content changes.
  if (m_strResultINIFile.IsEmpty()) m_strResultINIFile = GetARINIFile(&SettingsFiles());
  return m_strResultINIFile;
}

// A missing file returns before the reset and leaves the record as it was, which is why
// FindARInfoByFileName resets it first.
void PrSamDataSource::LoadFromFile(const CString& file, PrSamSDBInfo& record) {
  if (!IsFileExists(file)) return;
  record.Reset();
  PrSamQueries* q = Queries();
  int index = 0;
  // The order matters: the summary read sets the index that the privilege level read needs. If
  // either fails, the half-filled record is wiped back to its reset texts.
  if (!q || !q->ReadActivitySummary(file, record, index) || !q->ReadPrivilegeLevelSummary(file, index, record))
    record.Reset();
}

void PrSamDataSource::LoadFromDataSource(IPrDataSource1* source, PrSamSDBInfo& record) {
  record.Reset();
  PrSamQueries* q = Queries();
  int index = 0;
  if (!q || !q->ReadDataSourceSummary(source, record, index) ||
      !q->ReadDataSourcePrivilegeLevels(source, index, record))
    record.Reset();
}

// True means that the record was set, not that the load worked; a failed load shows as "---"
// texts.
bool PrSamDataSource::FindARInfoByFileName(CString* file, PrSamSDBInfo* out, IPrActivityResult* result) {
  if (!file || !out) return false;
  // A hit ignores `result`, so the name and number stay those of the lookup that filled the entry.
  if (auto it = m_SummaryCache.find(*file); it != m_SummaryCache.end()) {
    *out = it->second;
    return true;
  }
  out->Reset();
  LoadFromFile(*file, *out);
  // Must follow the load, which resets the record when it fails and would wipe the name and
  // number.
  if (result) GetActivityResultInfo(result, &out->m_strActivityResultName, &out->m_strActivityResultNumber);
  m_SummaryCache[*file] = *out;  // a failed load too, so it is not tried again
  return true;
}

bool PrSamDataSource::FindARInfoByDataSource(IPrDataSource1* source, PrSamSDBInfo* out, IPrActivityResult* result) {
  if (!out || !source) return false;
  // Names of data sources and file paths share one map, so a source named like a path meets the
  // entry stored for that path.
  const CString key = NameOf(source);
  if (auto it = m_SummaryCache.find(key); it != m_SummaryCache.end()) {
    *out = it->second;
    return true;
  }
  LoadFromDataSource(source, *out);
  if (result) GetActivityResultInfo(result, &out->m_strActivityResultName, &out->m_strActivityResultNumber);
  m_SummaryCache[key] = *out;
  return true;
}

bool PrSamDataSource::GetEventInfo(IPrDataSource1* source, CString* name, PrSamEventInfo* out) {
  // Bad arguments leave the record untouched, whereas the later failures reset it.
  if (!source || !name || !out || name->IsEmpty()) return false;
  PrSamQueries* q = Queries();
  ULONG identity = 0;
  if (!q || FAILED(source->GetIdentity(&identity))) {
    out->Reset();
    return false;
  }
  // Keyed by the data source's identity number, never by its address: a
  // later data source at a reused address never meets these events.
  const CString key = q->MakeEventKey(identity, *name);
  auto it = m_EventCache.find(key);
  if (it == m_EventCache.end()) {
    // One read adds the source's events to the map, and the second search decides the outcome. A
    // name that is still absent is not remembered, so asking for it again reads again.
    q->ReadEventsWithHelpFiles(source, m_EventCache);
    it = m_EventCache.find(key);
  }
  if (it == m_EventCache.end()) {
    out->Reset();
    return false;
  }
  *out = it->second;
  return true;
}

bool PrSamDataSource::IsResultFromXBox(CString* file) {
  if (!file) return false;
  // A summary already held answers without a read. The comparison is exact, so a text in other
  // letter case is no match.
  if (auto it = m_SummaryCache.find(*file); it != m_SummaryCache.end())
    return it->second.m_strPlatform == kConsolePlatform;
  return KeptWhileUnchanged(m_ConsoleAnswers, *file, [&] {
    PrSamSDBInfo record;  // a temporary record: the summary cache is left as it is
    LoadFromFile(*file, record);
    return record.m_strPlatform == kConsolePlatform;
  });
}

void PrSamDataSource::UpdateMultipleThreadState(IUnknown* collection) {
  CComQIPtr<IPrDataSourceCollection1> sources(collection);
  if (!sources) {
    m_bMultipleThreads = false;
    return;
  }
  // Starts as true and the loop stops at the first false, so an empty collection counts as having
  // thread ids.
  bool multiple = true;
  LONG count = 0;
  sources->Count(&count);
  PrSamQueries* q = Queries();
  for (LONG i = 0; i < count && multiple; ++i) {
    CComPtr<IPrDataSource1> source;
    sources->Item(i, &source);
    // A missing queries object or source gives false. The answer is kept under the database text
    // rather than the object, so a new source object on the same database finds it.
    multiple = q && source && KeptWhileUnchanged(m_ThreadIDAnswers, DatabaseOf(source), [&] {
                 return q->AreThreadIDsAvailable(source);
               });
  }
  m_bMultipleThreads = multiple;
}

bool CreateSamDataSourceCookie(CString* out, CString* first, CString* second) {
  // Emptied before `first` is checked, so a failed call leaves no stale text behind.
  if (out) out->Empty();
  if (!out || !first) return false;
  if (second)
    out->Format("%s;%s", static_cast<LPCTSTR>(*first), static_cast<LPCTSTR>(*second));
  else
    out->Format("%s;", static_cast<LPCTSTR>(*first));
  return true;
}

void GetActivityResultInfo(IPrActivityResult* result, CString* name, CString* number) {
  CComBSTR text;
  LONG n = 0;
  if (name)
    *name = result && SUCCEEDED(result->GetName(&text)) ? CString(static_cast<const OLECHAR*>(text.m_str))
                                                        : CString("Unknown");
  if (number) {
    // Name and number fall back separately: a result without a name can still give its number.
    if (result && SUCCEEDED(result->GetNumber(&n)))
      number->Format("%d", static_cast<int>(n));
    else
      *number = "Unknown";
  }
}

CString FormatDateText(DATE value) {
  // The OLE date range; outside it (or NaN) there is no text.
  if (!(value >= -657434.0 && value < 2958466.0) || value == 0.0) return CString();
  // In an OLE date the fraction counts forward from midnight even when the day is negative. So
  // -1.25 is day -1 at 0.25 * 86400 = 21600 seconds, 6:00 AM on 12/29/1899.
  double day = std::trunc(value);
  long long seconds = std::llround(std::fabs(value - day) * 86400.0);
  if (seconds >= 86400) {  // rounds up into the next day
    seconds -= 86400;
    day += value < 0 ? -1 : 1;
  }
  // Civil date of a day count from 1970-01-01 (1899-12-30 is day -25569).
  long long z = static_cast<long long>(day) - 25569 + 719468;
  // Dates are split into eras of 400 years, 146097 days each, counted from 1 March of year 0 so
  // that a leap day ends its year. Day 45000 gives z = 738899, era 5 and day 8414 of that era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // The divisions take out the leap days before dividing by 365. Day 8414 gives (8414 - 5) / 365 =
  // year 23, day 14 of it, month slot 0: 15 March 2023.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  const long long hour = seconds / 3600;
  // Hours 0 and 12 both show as 12; hour 18 shows as 6 with PM.
  const int hour12 = static_cast<int>(hour % 12 == 0 ? 12 : hour % 12);
  CString text;
  text.Format("%d/%d/%lld %d:%02d:%02d %s", static_cast<int>(m), static_cast<int>(d), y, hour12,
              static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60), hour < 12 ? "AM" : "PM");
  return text;
}
