// The sampling clipboard formats and format lists.
#include "maltrove/data/formats.h"

#include <memory>

#include "brevik/payload.h"
#include "com/enumerator.h"
#include "os/clipboard.h"

// The position is the index used by GetFormat and kRegistrationOrder. Entries 5 and 18 hold the
// same text, and Windows gives one number per name, so both indexes yield the same format and
// cannot be told apart by number.
const char* const PrSamCFFormat::kNames[kCount] = {
    "PrActivityResult",
    "Corvane Pelorin Sampling Raw Data",
    "Corvane Pelorin Sampling DB Data",
    "Corvane Pelorin Sampling Workload",
    "Corvane Pelorin Samp CPU Event Data",
    "PrSamplingZoomInNode",
    "Corvane Pelorin Sampling UI Internal Data",
    "Corvane Pelorin Sampling Process View",
    "Corvane Pelorin Sampling Thread View",
    "Corvane Pelorin Sampling Module View",
    "Corvane Pelorin Sampling Function View",
    "Corvane Pelorin Excel Report",
    "Sampling Drill Down",
    "PrSamplingConsumerNode",
    "MarksDataFilename",
    "MarksIndexRange",
    "PrSamplingWorkloadNode",
    "PrSamplingEventNode",
    "PrSamplingZoomInNode",
    "CtrMonARDir",
    "CtrMonSubNode",
    "Module Full Path",
};

// Sets just the order of the registration calls; results are still stored by index. It has to name
// each index from 0 to kCount - 1 once, because the constructor fills no other entries.
const int PrSamCFFormat::kRegistrationOrder[kCount] = {0, 1, 2, 3,  4,  5,  6,  13, 16, 17, 18,
                                                       7, 8, 9, 10, 11, 21, 12, 14, 15, 19, 20};

PrSamCFFormat* PrSamCFFormat::m_pInstance = nullptr;

// Registered formats lie in 0xC000 to 0xFFFF, so the cast to WORD loses nothing; a failed
// registration leaves 0.
PrSamCFFormat::PrSamCFFormat() {
  for (int index : kRegistrationOrder) m_formats[index] = static_cast<WORD>(RegisterClipboardFormatA(kNames[index]));
}

PrSamCFFormat* PrSamCFFormat::Instance() {
  if (!m_pInstance) m_pInstance = new PrSamCFFormat;
  return m_pInstance;
}

namespace {

// Made here, so each enumerator holds this library's module lock while alive.
using FormatEnumerator = com::Enumerator<IEnumFORMATETC, FORMATETC, com::FormatEtcPolicy>;

// The format number is the sole information in each entry; device, aspect, index and medium are
// left null or 0. The true it returns does not prove that an enumerator was made.
bool ListOf(IUnknown*& out, std::initializer_list<WORD> words) {
  std::vector<FORMATETC> list;
  for (WORD w : words) list.push_back(FORMATETC{w, nullptr, 0, 0, 0});
  return GetIEnumFromFormatList(out, list.data(), static_cast<int>(list.size()));
}

WORD Sam(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }
WORD FrameworkPayload() { return BrevikCFFormat::Instance()->GetFormat(0); }

}  // namespace

// Answers true on each path, so callers have to test the out pointer: it is null when memory ran
// out or the enumerator could not be created. A null list or a count of 0 is not an error and
// leads to an enumerator over no formats.
bool GetIEnumFromFormatList(IUnknown*& out, FORMATETC* list, int n) {
  out = nullptr;
  auto items = std::make_shared<FormatEnumerator::List>();
  for (int i = 0; list && i < n; ++i)
    if (!items->Add(list[i])) return true;  // out of memory: no enumerator
  // Create's pointer is handed on without a further AddRef, so the caller takes over that
  // reference.
  IEnumFORMATETC* enumerator = nullptr;
  if (SUCCEEDED(FormatEnumerator::Create(std::move(items), &enumerator))) out = enumerator;
  return true;
}

// The formats are enumerated in the order written here, so the order within these lists is visible
// to consumers that take the first one they know.
bool GetSAMActivityResultEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtActivityResult), Sam(kFmtRawData)}); }
bool GetSAMActivitySDBEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtActivityResult), Sam(kFmtDBData)}); }
bool GetSAMWorkLoadEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtWorkload)}); }
bool GetSAMEventNodeEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtCPUEventData)}); }
bool GetSAMSubsetNodeEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtZoomInNode)}); }
bool GetSAMDrillDownEnum(IUnknown*& out) {
  return ListOf(out, {Sam(kFmtActivityResult), Sam(kFmtMarksDataFilename), Sam(kFmtMarksIndexRange), Sam(kFmtRawData),
                      Sam(kFmtCtrMonARDir), Sam(kFmtCtrMonSubNode)});
}
// The framework's own payload format comes second, after the sampling format, as in the Excel
// report list.
bool GetSAMProcessEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtUIInternalData), FrameworkPayload()}); }
bool GetPrExcelReportEnum(IUnknown*& out) { return ListOf(out, {Sam(kFmtExcelReport), FrameworkPayload()}); }
