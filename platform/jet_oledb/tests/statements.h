// The statements the sampling views library runs through the provider, as it
// writes them (blanks, parentheses and the Jet literal included); "%d" stands
// where it formats a number in.
#pragma once

#include <cstdio>
#include <string>

namespace jet_oledb_test {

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

inline constexpr char kPrivilegeLevels[] =
    " SELECT TblPrivilegeLevelSummary.FldPrivilegeLevel,  TblPrivilegeLevelSummary.FldTotalSamples  FROM "
    "TblPrivilegeLevelSummary  WHERE (((TblPrivilegeLevelSummary.FldActivitySummaryIndex)= %d));";

inline constexpr char kThreadIdTest[] =
    " SELECT Count(FldThreadIDsAvailable) AS NumOfMT  FROM TblActivitySummary WHERE FldThreadIDsAvailable=0 ; ";

inline constexpr char kEventsWithHelpFiles[] =
    " SELECT TblEvents.FldEventName,  TblEvents.FldTotalSamples,  TblEvents.FldSampleRate,  TblEvents.FldEventIndex,  "
    "TblHelpFiles.FldHelpFileName,  TblEvents.FldHelpID  FROM TblEvents INNER JOIN TblHelpFiles ON "
    "TblEvents.FldHelpFileIndex  = TblHelpFiles.FldHelpFileIndex;  ";

inline constexpr char kMarkSampleCounts[] =
    " SELECT tblDataMarks.fldSampleCount  FROM tblDataMarks INNER JOIN tblDataTypes ON tblDataMarks.fldDataTypeIndex "
    "= tblDataTypes.fldDataTypeIndex  WHERE (((tblDataTypes.fldClipboardFormatString)=\"Corvane Pelorin Sampling Raw "
    "Data\") AND  (((tblDataMarks.fldMarkIndex)=%d) OR ((tblDataMarks.fldMarkIndex)=%d)))  ORDER BY "
    "tblDataMarks.fldSampleCount; ";

inline constexpr char kMarkElapsedTime[] =
    " SELECT tblMarks.fldElapsedTimeInMilliseconds  FROM tblMarks  WHERE fldMarkIndex=%d;";

// A statement with its numbers formatted in, as the library formats them.
template <class... N>
std::string Format(const char* statement, N... numbers) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, statement, static_cast<int>(numbers)...);
  return buf;
}

}  // namespace jet_oledb_test
