// The fixed statements the sampling and marks database queries run through
// the Jet OLE DB provider (maltrove/data/queries.h), exactly as they are
// sent: blanks, parentheses and the Jet literal included. "%d" stands where
// a number is formatted in; nothing else is ever formatted into them. The
// provider's tests run these same texts.
#pragma once

namespace maltrove::statements {

// The format text in the WHERE clause keeps out marks' rows stored under other data types; it
// equals the second name registered in formats.cpp. Both numbers are mark indexes, and the inner
// parentheses around the OR make the format test apply to each of them. Rows come back by
// ascending sample count, not in the order the marks were given: marks 7 and 3 with counts 500 and
// 200 give 200, then 500.
inline constexpr char kMarkSampleCounts[] =
    " SELECT tblDataMarks.fldSampleCount  FROM tblDataMarks INNER JOIN tblDataTypes ON tblDataMarks.fldDataTypeIndex "
    "= tblDataTypes.fldDataTypeIndex  WHERE (((tblDataTypes.fldClipboardFormatString)=\"Corvane Pelorin Sampling Raw "
    "Data\") AND  (((tblDataMarks.fldMarkIndex)=%d) OR ((tblDataMarks.fldMarkIndex)=%d)))  ORDER BY "
    "tblDataMarks.fldSampleCount; ";
// The number is one mark index; an index that is not in the table gives no row.
inline constexpr char kMarkElapsedTime[] =
    " SELECT tblMarks.fldElapsedTimeInMilliseconds  FROM tblMarks  WHERE fldMarkIndex=%d;";
// An aggregate without GROUP BY gives one row even for an empty table, so the answer is in the
// value and not in the presence of a row. Null fields fail the "=0" test and are not counted.
inline constexpr char kThreadIdTest[] =
    " SELECT Count(FldThreadIDsAvailable) AS NumOfMT  FROM TblActivitySummary WHERE FldThreadIDsAvailable=0 ; ";
// The inner join drops events whose help file index has no match in TblHelpFiles. There is no
// ORDER BY, so callers cannot rely on the order of the rows.
inline constexpr char kEventsWithHelpFiles[] =
    " SELECT TblEvents.FldEventName,  TblEvents.FldTotalSamples,  TblEvents.FldSampleRate,  TblEvents.FldEventIndex,  "
    "TblHelpFiles.FldHelpFileName,  TblEvents.FldHelpID  FROM TblEvents INNER JOIN TblHelpFiles ON "
    "TblEvents.FldHelpFileIndex  = TblHelpFiles.FldHelpFileIndex;  ";
// Each plain column has to stand in both the SELECT and the GROUP BY list, so a column added to
// one must be added to the other. Rows equal in all twelve grouped columns fold into one with the
// highest index: equal rows 4 and 9 give one row with 9. Rows that differ in one of them stay
// separate, so several can come back.
inline constexpr char kSummaryOlderSchema[] =
    "SELECT TblActivitySummary.FldTotalSamples,  TblActivitySummary.FldStartTime,  "
    "TblActivitySummary.FldCollectionDurationInMilliseconds,  TblActivitySummary.FldCPUArchitecture,  "
    "TblActivitySummary.FldCPUSpeedMHz,  TblActivitySummary.FldCPUType,  TblActivitySummary.FldCPUFeatureBits,  "
    "TblActivitySummary.FldNumCPUs,  TblActivitySummary.FldMemory,  TblActivitySummary.FldHostComputerName,  "
    "TblActivitySummary.FldComment,  TblActivitySummary.FldPlatformDescription,  "
    "Max(TblActivitySummary.FldActivitySummaryIndex) AS MaxOfFldActivitySummaryIndex  FROM TblActivitySummary  "
    "GROUP BY TblActivitySummary.FldTotalSamples,  TblActivitySummary.FldStartTime,  "
    "TblActivitySummary.FldCollectionDurationInMilliseconds,  TblActivitySummary.FldCPUArchitecture,  "
    "TblActivitySummary.FldCPUSpeedMHz,  TblActivitySummary.FldCPUType,  TblActivitySummary.FldCPUFeatureBits,  "
    "TblActivitySummary.FldNumCPUs,  TblActivitySummary.FldMemory,  TblActivitySummary.FldHostComputerName,  "
    "TblActivitySummary.FldComment,  TblActivitySummary.FldPlatformDescription; ";
// Here one column, FldNumAvailableCPUsToOS, stands where kSummaryOlderSchema has four (speed,
// type, feature bits and number of CPUs). Positions after the fourth column therefore differ:
// FldMemory is sixth here and ninth there, which matters to code that reads by ordinal.
inline constexpr char kSummary122[] =
    "SELECT TblActivitySummary.FldTotalSamples, TblActivitySummary.FldStartTime, "
    "TblActivitySummary.FldCollectionDurationInMilliseconds, TblActivitySummary.FldCPUArchitecture, "
    "TblActivitySummary.FldNumAvailableCPUsToOS, TblActivitySummary.FldMemory, "
    "TblActivitySummary.FldHostComputerName, TblActivitySummary.FldComment, "
    "TblActivitySummary.FldPlatformDescription, Max(TblActivitySummary.FldActivitySummaryIndex) AS "
    "MaxOfFldActivitySummaryIndex  FROM TblActivitySummary GROUP BY TblActivitySummary.FldTotalSamples, "
    "TblActivitySummary.FldStartTime, TblActivitySummary.FldCollectionDurationInMilliseconds, "
    "TblActivitySummary.FldCPUArchitecture,  TblActivitySummary.FldNumAvailableCPUsToOS, "
    "TblActivitySummary.FldMemory, TblActivitySummary.FldHostComputerName, TblActivitySummary.FldComment,  "
    "TblActivitySummary.FldPlatformDescription; ";
// The number is an activity summary index, the field whose maximum the two summary statements
// return.
inline constexpr char kPrivilegeLevels[] =
    " SELECT TblPrivilegeLevelSummary.FldPrivilegeLevel,  TblPrivilegeLevelSummary.FldTotalSamples  FROM "
    "TblPrivilegeLevelSummary  WHERE (((TblPrivilegeLevelSummary.FldActivitySummaryIndex)= %d));";
}  // namespace maltrove::statements
