// The sampling and marks database queries: reads of a sampling database
// file or a marks database through the Jet OLE DB provider (the platform's
// consumer objects, oledb/consumer.h), reads through an engine data source
// (its SQL passthrough and numbered lists), the module symbol-id update, and
// the texts the summaries are made of.
//
// Statements are the system's own texts. Only numbers are formatted into the
// fixed ones; the two module statements carry the module's name and folder
// as double-quoted Jet literals with every quote doubled, which the provider
// face binds as parameters, so no text of a result ever becomes SQL.
//
// Each query opens its own connection, session and command, walks its rows
// forward once and releases everything before it returns; a query that
// fails answers false (or the failure HRESULT) and leaves its record as far
// as it had filled it. The event key is made from the engine data source's
// identity number (slot 21), never from an address, so a released data
// source's events are never found under a later one's key.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "classlib/cstring.h"
#include "maltrove/data/rowset.h"
#include "velmora/interfaces.h"

class PrSamSDBInfo;

// The event cache: ordered as the library's text-keyed maps are, descending
// byte by byte.
using PrSamEventMap = std::map<CString, PrSamEventInfo, std::greater<CString>>;

// One event privilege-level row of an engine data source (list 26).
struct PrSamEventPrivilegeLevel {
  CString m_strEventName;
  DWORD m_nFirstKey = 0;
  DWORD m_nSecondKey = 0;
  DWORD m_nSamples = 0;
};
using PrSamEventPrivilegeLevels = std::vector<PrSamEventPrivilegeLevel>;

// Sampling database files: the activity summary (the older schema's
// statement first, the schema-1.22 one when that cannot run) with the index
// of the summary read, and the privilege levels of a summary.
bool ReadActivitySummary(const CString& file, PrSamSDBInfo* record, LONG* summaryIndex);
bool ReadPrivilegeLevelSummary(LONG summaryIndex, const CString& file, PrSamSDBInfo* record);

// Marks databases: the two marks' sample counts under the sampling data's
// format, count 1 the smaller, and the elapsed milliseconds from the earlier
// mark to the later one.
__attribute__((visibility("default"))) bool LookUpSamplingCountFromMarkDB(const CString& file, LONG mark1, LONG mark2,
                                                                          ULONG& count1, ULONG& count2, ULONG& elapsed);
bool GetMarkElapsedTime(const CString& file, LONG mark, ULONG* milliseconds);

// Engine data-source reads.
bool AreThreadIDsAvailable(IPrDataSource1* source);
// The summary from lists 21 and 25 (and the event privilege levels of list
// 26); the index becomes 0. The privilege levels from list 24 (the index is
// not used).
bool ReadDataSourceSummary(IPrDataSource1* source, PrSamSDBInfo* record, ULONG* summaryIndex);
bool ReadDataSourcePrivilegeLevels(IPrDataSource1* source, PrSamSDBInfo* record, ULONG summaryIndex);
bool ReadEventsWithHelpFiles(IPrDataSource1* source, PrSamEventMap* events);
// "%X_%s" of the identity number and the name cut before its first "(".
CString MakeEventKey(ULONG identity, const CString& eventName);
HRESULT ReadEventPrivilegeLevels(PrSamEventPrivilegeLevels* levels, IPrDataSource1* source);
// The samples of every record of that event whose keys match (a key below 0
// matches any).
ULONG SumPrivilegeLevelSamples(const PrSamEventPrivilegeLevels& levels, const CString* eventName, LONG firstKey,
                               LONG secondKey);

// Gives a module without a symbol id the one the module-file server reads
// from folder + name; a module that has one is left alone.
void UpdateModuleSymbolID(IPrDataSource1* source, const CString* moduleName, const CString* moduleFolder);

// The summary texts.
CString FormatArchitecture(int code);
CString FormatProcessorSpeed(ULONG mhz);
CString FormatProcessorFamily(int processorType, int featureBits);
CString FormatProcessorCount(int count, int processorType, int featureBits);
// "%.3fs" of the milliseconds.
CString FormatDurationText(LONG milliseconds);

class PrSamQueries;

namespace maltrove {

// The queries above as the sampling data source reads through them
// (installed for it when the library loads).
PrSamQueries& DatabaseQueries();

// A statement's text literal as the module statements write it: in double
// quotes, each quote of the value doubled.
CString JetTextLiteral(const CString& value);

}  // namespace maltrove
