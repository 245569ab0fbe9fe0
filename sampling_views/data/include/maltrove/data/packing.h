// What the sampling views put into host data objects and read back: the
// selection descriptor (format 6) and the Excel report payload (format 11)
// inside the add-in's sampling object, the view signature, and result or
// database file names (formats 1 and 2); the SAFEARRAYs of BSTR made from
// selection lists, set as named parameters of a data-engine request or as
// named values of a data object; and the two cell readers of a rowset's
// current row.
//
// Ownership: packing hands the payload to the data object's sampling object
// (which deletes the one it held before); on failure the caller keeps it.
// Readers lend the payload of exactly one entry. No partial array is ever
// handed out: a failed creation or element put destroys the array.
//
// Arrays: item-text arrays (by a field selector: 0 and 2 second text, 1
// first, 3 fourth, 4 fifth, others null elements) and the identifier and
// name arrays are one-dimensional, lower bound 0, one element per selected
// item in list order. A pair array is (selected items of A) x 2: element
// (k, 0) from A's item i, (k, 1) from B's item i; positions past the end of
// B are left out, so a short B never reads beyond its end.
#pragma once

#include <vector>

#include "classlib/cstring.h"
#include "com/ptr.h"
#include "host/interfaces.h"
#include "maltrove/data/descriptor.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "oledb/reader.h"
#include "velmora/interfaces.h"

// Exported. CreateSamViewIDO takes both payloads (a payload it cannot pack
// is deleted) and answers true once the data object exists.
bool CreateSamViewIDO(IUnknown*& out, PrSamInfo* info, SFInfo* sfinfo);
bool PackSamUIInfo2IDO(IPrDataObject* dataObject, PrSamInfo* info);
PrSamInfo* GetSamUIInfoFromIDO(IPrDataObject* dataObject);
bool PackExcelReportInfo2IDO(IPrDataObject* dataObject, PrExcelReportInfo* info);
PrExcelReportInfo* GetExcelReportInfoFromIDO(IPrDataObject* dataObject);
// Word 0 means the process-view format (7).
bool AppendSamViewSignature(IPrDataObject* dataObject, WORD format);
bool CreateSafeArray(CComVariant& out, const std::vector<CString>& files);
// Format 1 for a first file ending ".tb3" or ".tb5", format 2 for ".sdb"
// (letter case ignored); false, and nothing put, for any other extension or
// when the array cannot be made.
bool PackAR2PrIDO(const std::vector<CString>* files, CComPtr<IPrDataObject> dataObject);
bool PackAR2PrIDO(const CString* file, CComPtr<IPrDataObject> dataObject);

namespace maltrove {

// The view signature's text.
inline constexpr const char* kSamplingViewType = "Sampling View Type";

// Arrays. The bare-array builders answer null on failure.
CComVariant ItemTextArray(const PrSamItemList& items, int selector);
SAFEARRAY* IdentifierArray(const PrSamItemList& items);
SAFEARRAY* NameArray(const PrSamItemList& items, bool withPath);
SAFEARRAY* PairArray(const PrSamItemList& a, const PrSamItemList& b, bool identifiers);

// Named parameters of a request (16-bit named: by selector; 8-bit named:
// item and pair forms) and named values of a data object (borrowed).
bool SetRequestParameter(CComPtr<IPrVelmoraRequest2> request, BSTR name, const PrSamItemList& items, int selector);
bool SetDataObjectValue(IPrDataObject* dataObject, BSTR name, const PrSamItemList& items, int selector);
bool SetRequestItemParameter(CComPtr<IPrVelmoraRequest2> request, CComBSTR name, bool identifiers,
                             const PrSamItemList& items, bool withPath);
bool SetRequestPairParameter(CComPtr<IPrVelmoraRequest2> request, CComBSTR name, bool identifiers,
                             const PrSamItemList& a, const PrSamItemList& b);
bool SetDataObjectItemValue(IPrDataObject* dataObject, CComBSTR name, bool identifiers, const PrSamItemList& items);
bool SetDataObjectPairValue(IPrDataObject* dataObject, CComBSTR name, bool identifiers, const PrSamItemList& a,
                            const PrSamItemList& b);
// The database text under format 2 as one BSTR (" " for an empty text).
bool PutDatabaseText(const CString& text, CComPtr<IPrDataObject> dataObject);

// Cell readers of the reader's current row; ordinals count from 1.
bool GetColumnValue(const pelorin::oledb::RowsetReader& reader, DBORDINAL ordinal, VARIANT& out, SHORT hex);
CString GetColumnText(const pelorin::oledb::RowsetReader& reader, DBORDINAL ordinal);

// Test seam: the next array creations or element puts that fail. A count of
// n lets n succeed and fails the one after; -1 never fails.
struct ArrayFaults {
  int createsBeforeFailure = -1;
  int putsBeforeFailure = -1;
};
ArrayFaults& TestArrayFaults();

}  // namespace maltrove
