// The sampling clipboard formats and the format lists handed to the host.
//
// PrSamCFFormat: the process-wide table of 22 format words, registered once
// (on first use) in a fixed order; indexes 5 and 18 share one name and so one
// word, and a name the process already knows keeps its word. The eight list
// functions give FORMATETC enumerators in which only the format word is set.
#pragma once

#include "base/types.h"
#include "com/data.h"

// The table's indexes, by what is filed under each.
enum PrSamFormatIndex : int {
  kFmtActivityResult = 0,
  kFmtRawData = 1,
  kFmtDBData = 2,
  kFmtWorkload = 3,
  kFmtCPUEventData = 4,
  kFmtZoomInNode = 5,
  kFmtUIInternalData = 6,
  kFmtProcessView = 7,
  kFmtThreadView = 8,
  kFmtModuleView = 9,
  kFmtFunctionView = 10,
  kFmtExcelReport = 11,
  kFmtDrillDown = 12,
  kFmtConsumerNode = 13,
  kFmtMarksDataFilename = 14,
  kFmtMarksIndexRange = 15,
  kFmtWorkloadNode = 16,
  kFmtEventNode = 17,
  kFmtZoomInNodeAgain = 18,
  kFmtCtrMonARDir = 19,
  kFmtCtrMonSubNode = 20,
  kFmtModuleFullPath = 21,
};

class PrSamCFFormat {
 public:
  static constexpr int kCount = 22;
  static const char* const kNames[kCount];
  // Registration order on first use (indexes).
  static const int kRegistrationOrder[kCount];

  static PrSamCFFormat* Instance();
  static PrSamCFFormat* m_pInstance;
  PrSamCFFormat(const PrSamCFFormat&) = default;
  PrSamCFFormat& operator=(const PrSamCFFormat&) = default;

  // The word at an index, 0 outside the table.
  WORD GetFormat(int index) const { return index >= 0 && index < kCount ? m_formats[index] : 0; }
  WORD operator[](int index) const { return GetFormat(index); }

 private:
  PrSamCFFormat();
  WORD m_formats[kCount]{};
};

// A FORMATETC enumerator over a copy of the n records, at the start, with one
// reference for the caller; always true.
bool GetIEnumFromFormatList(IUnknown*& out, FORMATETC* list, int n);
bool GetSAMActivityResultEnum(IUnknown*& out);
bool GetSAMActivitySDBEnum(IUnknown*& out);
bool GetSAMWorkLoadEnum(IUnknown*& out);
bool GetSAMEventNodeEnum(IUnknown*& out);
bool GetSAMSubsetNodeEnum(IUnknown*& out);
bool GetSAMDrillDownEnum(IUnknown*& out);
bool GetSAMProcessEnum(IUnknown*& out);
bool GetPrExcelReportEnum(IUnknown*& out);
