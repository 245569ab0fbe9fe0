// Payloads, signatures and file names in host data objects; selection arrays
// and the request and data-object setters; the two cell readers.
#include "maltrove/data/packing.h"

#include <cstdio>
#include <cstring>

#include "brevik/payload.h"
#include "brevik/windows.h"
#include "com/runtime.h"
#include "maltrove/data/formats.h"
#include "oledb/dbtype.h"

namespace maltrove {

// Holds the one set of failure counters for the process, handed out by reference so that a test
// can set a counter and the array helpers below see it at their next call.
ArrayFaults& TestArrayFaults() {
  static ArrayFaults faults;
  return faults;
}

namespace {

// A negative counter is switched off, zero fails this call, and a positive one lets that many
// calls pass first. Set to 2, it lets two calls through, fails the third, then rests at -1.
bool Fails(int& counter) {
  if (counter < 0) return false;
  if (counter == 0) {
    // Switches the counter off again, so one setting causes one failure and later calls go
    // through.
    counter = -1;
    return true;
  }
  --counter;
  return false;
}

// Both array shapes in this file are created here, so a set counter reaches them alike. The caller
// owns the array and has to destroy it or hand it on.
SAFEARRAY* CreateBstrArray(UINT dims, SAFEARRAYBOUND* bounds) {
  if (Fails(TestArrayFaults().createsBeforeFailure)) return nullptr;
  return SafeArrayCreate(VT_BSTR, dims, bounds);
}

// SafeArrayPutElement stores its own copy of a string, so the temporary BSTR is freed on return
// without harming the element.
HRESULT PutText(SAFEARRAY* array, LONG* indices, const CString& text) {
  if (Fails(TestArrayFaults().putsBeforeFailure)) return E_OUTOFMEMORY;
  CComBSTR b(text.view());
  // A null BSTR is a valid form of the empty text, so it means a failed allocation only when there
  // was text to copy.
  if (!b && !text.IsEmpty()) return E_OUTOFMEMORY;
  return SafeArrayPutElement(array, indices, b.m_str);
}

// Used when a selector names no text: the position is still filled, with a null string, so that
// later elements keep their places.
HRESULT PutNull(SAFEARRAY* array, LONG* indices) {
  if (Fails(TestArrayFaults().putsBeforeFailure)) return E_OUTOFMEMORY;
  return SafeArrayPutElement(array, indices, nullptr);
}

// The text a selector names: 0 and 2 second, 1 first, 3 fourth, 4 fifth.
const CString* Field(const PrSamItem& item, int selector) {
  // The pointer leads into the item itself and is good only as long as the item lives. A selector
  // outside 0 to 4 gives null, which SelectedArray turns into a null element.
  switch (selector) {
    case 0:
    case 2: return &item.m_strSecond;
    case 1: return &item.m_strFirst;
    case 3: return &item.m_strFourth;
    case 4: return &item.m_strFifth;
    default: return nullptr;
  }
}

// A one-dimensional array of one text per selected item, or null.
template <class TextOf>
SAFEARRAY* SelectedArray(const PrSamItemList& items, TextOf textOf) {
  // The size comes from CountSelected while the loop tests m_bSelected itself. The two must agree
  // on what counts as selected, or elements would be left over or an index would pass the bound.
  SAFEARRAYBOUND bound{static_cast<ULONG>(CountSelected(items)), 0};
  SAFEARRAY* array = CreateBstrArray(1, &bound);
  if (!array) return nullptr;
  // Counts stored elements, not items: with the first and third of three items selected, they land
  // at 0 and 1.
  LONG k = 0;
  for (const PrSamItem& item : items) {
    if (!item.m_bSelected) continue;
    const CString* text = textOf(item);
    const HRESULT hr = text ? PutText(array, &k, *text) : PutNull(array, &k);
    if (FAILED(hr)) {
      // Destroying the array also frees the strings already stored, so the caller gets either a
      // full array or null.
      SafeArrayDestroy(array);
      return nullptr;
    }
    ++k;
  }
  return array;
}

// Wraps the pointer without copying. The array belongs to the VARIANT from here on, and the
// callers pass it to a CComVariant with Attach, which frees it in the end.
VARIANT ArrayVariant(SAFEARRAY* array) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = array;
  return v;
}

// Adds a parameter (name, value) to the request; the add's answer, or
// failure when no parameter object is given.
HRESULT AddParameter(IPrVelmoraRequest2* request, BSTR name, const VARIANT& value) {
  CComPtr<IPrVelmoraParameter> parameter;
  // Creation can report success and still leave no object, so both are tested before the pointer
  // is used.
  if (FAILED(request->CreateParameter(&parameter)) || !parameter) return E_FAIL;
  parameter->Set(name, value);
  return request->AddParameter(parameter);
}

// The path choice matters for names alone; identifiers ignore it.
SAFEARRAY* ItemArray(const PrSamItemList& items, bool identifiers, bool withPath) {
  return identifiers ? IdentifierArray(items) : NameArray(items, withPath);
}

}  // namespace

// An empty variant means that nothing is selected, or that the array could not be built.
// SetRequestParameter and SetDataObjectValue test for VT_EMPTY and stop there.
CComVariant ItemTextArray(const PrSamItemList& items, int selector) {
  CComVariant result;
  if (CountSelected(items) == 0) return result;
  SAFEARRAY* array = SelectedArray(items, [selector](const PrSamItem& i) { return Field(i, selector); });
  if (!array) return result;
  VARIANT v = ArrayVariant(array);
  // Attach takes the array over as it is, so v must not be cleared afterwards.
  result.Attach(&v);
  return result;
}

// The caller owns the result. Unlike ItemTextArray, this does not stop at an empty selection but
// asks for an array of zero elements.
SAFEARRAY* IdentifierArray(const PrSamItemList& items) {
  return SelectedArray(items, [](const PrSamItem& i) { return &i.m_strSecond; });
}

SAFEARRAY* NameArray(const PrSamItemList& items, bool withPath) {
  if (!withPath) return SelectedArray(items, [](const PrSamItem& i) { return &i.m_strFirst; });
  // Lives outside the lambda because the lambda returns its address. PutText copies the text
  // before the next item overwrites it; a string local to the lambda would be gone by then.
  CString joined;
  return SelectedArray(items, [&joined](const PrSamItem& i) {
    joined = i.m_strFourth + i.m_strFirst;  // the path ends in its separator: none is added
    return &joined;
  });
}

// Pairs the lists by position, one row for each selected item of a, with a's text in column 0 and
// b's in column 1. The selection in b is not looked at, and items past the end of the shorter list
// are dropped.
SAFEARRAY* PairArray(const PrSamItemList& a, const PrSamItemList& b, bool identifiers) {
  ULONG rows = 0;
  // Must use the same conditions as the filling loop below. If a has three items, the first and
  // third selected, and b has two, this gives one row.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) rows += a[i].m_bSelected ? 1 : 0;
  SAFEARRAYBOUND bounds[2] = {{rows, 0}, {2, 0}};
  SAFEARRAY* array = CreateBstrArray(2, bounds);
  if (!array) return nullptr;
  LONG k = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!a[i].m_bSelected) continue;
    const CString& first = identifiers ? a[i].m_strSecond : a[i].m_strFirst;
    const CString& second = identifiers ? b[i].m_strSecond : b[i].m_strFirst;
    // The indices follow the order of the bounds: row first, then column.
    LONG at0[2] = {k, 0};
    LONG at1[2] = {k, 1};
    if (FAILED(PutText(array, at0, first)) || FAILED(PutText(array, at1, second))) {
      SafeArrayDestroy(array);
      return nullptr;
    }
    ++k;
  }
  return array;
}

// Only S_OK counts as success here, so another success code such as S_FALSE gives false. An empty
// selection adds no parameter.
bool SetRequestParameter(CComPtr<IPrVelmoraRequest2> request, BSTR name, const PrSamItemList& items, int selector) {
  if (!request) return false;
  CComVariant value = ItemTextArray(items, selector);
  if (value.vt == VT_EMPTY) return false;
  return AddParameter(request, name, value) == S_OK;
}

// Works like SetRequestParameter but stores the array by name in a data object, which is left
// untouched when there is no value.
bool SetDataObjectValue(IPrDataObject* dataObject, BSTR name, const PrSamItemList& items, int selector) {
  if (!dataObject) return false;
  CComVariant value = ItemTextArray(items, selector);
  if (value.vt == VT_EMPTY) return false;
  return dataObject->PutDataByName(name, value) == S_OK;
}

// Accepts any success code and has no test for an empty selection, in contrast to
// SetRequestParameter.
bool SetRequestItemParameter(CComPtr<IPrVelmoraRequest2> request, CComBSTR name, bool identifiers,
                             const PrSamItemList& items, bool withPath) {
  if (!request) return false;
  CComVariant value;
  VARIANT v = ArrayVariant(ItemArray(items, identifiers, withPath));  // may hold no array
  value.Attach(&v);
  return SUCCEEDED(AddParameter(request, name, value));
}

bool SetRequestPairParameter(CComPtr<IPrVelmoraRequest2> request, CComBSTR name, bool identifiers,
                             const PrSamItemList& a, const PrSamItemList& b) {
  if (!request) return false;
  CComVariant value;
  VARIANT v = ArrayVariant(PairArray(a, b, identifiers));
  value.Attach(&v);
  return SUCCEEDED(AddParameter(request, name, value));
}

// Names go in without their path: the last argument to ItemArray is fixed to false.
bool SetDataObjectItemValue(IPrDataObject* dataObject, CComBSTR name, bool identifiers, const PrSamItemList& items) {
  if (!dataObject) return false;
  CComVariant value;
  VARIANT v = ArrayVariant(ItemArray(items, identifiers, false));
  value.Attach(&v);
  return dataObject->PutDataByName(name, value) == S_OK;
}

bool SetDataObjectPairValue(IPrDataObject* dataObject, CComBSTR name, bool identifiers, const PrSamItemList& a,
                            const PrSamItemList& b) {
  if (!dataObject) return false;
  CComVariant value;
  VARIANT v = ArrayVariant(PairArray(a, b, identifiers));
  value.Attach(&v);
  return dataObject->PutDataByName(name, value) == S_OK;
}

bool PutDatabaseText(const CString& text, CComPtr<IPrDataObject> dataObject) {
  if (!dataObject) return false;
  // An empty text is stored as one blank, so the format still carries a string with a character in
  // it.
  CComVariant value(text.IsEmpty() ? " " : static_cast<LPCTSTR>(text));
  dataObject->PutData(PrSamCFFormat::Instance()->GetFormat(kFmtDBData), value);
  return true;
}

namespace {

// The reader's column of an ordinal, or -1.
int ColumnOf(const pelorin::oledb::RowsetReader& reader, DBORDINAL ordinal) {
  // Searches by ordinal because a column's place in the reader need not equal its ordinal. The
  // callers use the place found here for status, type and value.
  const auto& columns = reader.Columns();
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c].ordinal == ordinal) return static_cast<int>(c);
  return -1;
}

// Copies bytes, so the buffer need not be aligned for T. The caller picks T to fit the column
// type, as its full size is read.
template <class T>
T Read(const pelorin::oledb::RowsetReader& reader, int c) {
  T value;
  std::memcpy(&value, reader.Value(static_cast<std::size_t>(c)), sizeof value);
  return value;
}

// The column types GetColumnValue turns into a VARIANT.
bool HasValueForm(DBTYPE type) {
  // Keep this list in step with the switch in GetColumnValue. It is asked before the status, so a
  // null cell of an unlisted type is refused rather than read as empty.
  switch (type) {
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_UI4:
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_BSTR:
    case DBTYPE_WSTR:
    case DBTYPE_VARIANT:
    case DBTYPE_I1:
    case DBTYPE_UI1:
    case DBTYPE_UI2: return true;
    default: return false;
  }
}

// A cell of the current row whose buffer holds this row's value.
bool CellRead(const pelorin::oledb::RowsetReader& reader, std::size_t c) {
  // A truncated cell counts as read: its shortened text is still this row's value.
  const DBSTATUS status = reader.Status(c);
  return status == DBSTATUS_S_OK || status == DBSTATUS_S_TRUNCATED;
}

// Declared apart from the definition to carry the attribute, which lets the compiler check
// arguments against the format.
CString Padded(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString Padded(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}

}  // namespace

// On false, out keeps its earlier value. The hex argument matters for the two 32-bit types alone,
// and just the value 1 asks for hexadecimal text.
bool GetColumnValue(const pelorin::oledb::RowsetReader& reader, DBORDINAL ordinal, VARIANT& out, SHORT hex) {
  const int c = ColumnOf(reader, ordinal);
  if (c < 0) return false;
  const auto at = static_cast<std::size_t>(c);
  const DBTYPE type = reader.Columns()[at].type;
  if (!HasValueForm(type)) return false;
  // The buffer of a null or failed cell still holds what an earlier row left
  // there: a null cell reads as empty, a failed one as unreadable.
  if (reader.Status(at) == DBSTATUS_S_ISNULL) {
    VariantClear(&out);
    return true;
  }
  if (!CellRead(reader, at)) return false;
  VARIANT v;
  VariantInit(&v);
  switch (type) {
    case DBTYPE_I2:
      v.vt = VT_I2;
      v.iVal = Read<SHORT>(reader, c);
      break;
    case DBTYPE_I4:
    case DBTYPE_UI4: {
      const DWORD bits = Read<DWORD>(reader, c);
      // With hex, 255 becomes the text 0xFF and a signed -1 becomes 0xFFFFFFFF. Without it, that
      // same -1 comes out as 4294967295.
      if (hex == 1) {
        v.vt = VT_BSTR;
        v.bstrVal = oleaut::AllocBstrUtf8(Padded("0x%X", bits).view());
      } else {
        v.vt = VT_UI4;  // the signed type too
        v.ulVal = bits;
      }
      break;
    }
    case DBTYPE_R4:
      v.vt = VT_R4;
      v.fltVal = Read<float>(reader, c);
      break;
    case DBTYPE_R8:
      v.vt = VT_R8;
      v.dblVal = Read<double>(reader, c);
      break;
    case DBTYPE_BSTR:
    case DBTYPE_WSTR:
      v.vt = VT_BSTR;
      v.bstrVal = oleaut::AllocBstr(reader.Wide(at));
      break;
    case DBTYPE_VARIANT:
      // Makes a deep copy, so the result does not share strings or arrays with the row buffer.
      if (FAILED(VariantCopy(&v, static_cast<const VARIANT*>(reader.Value(at))))) return false;
      break;
    case DBTYPE_I1:
      // Signed bytes and 16-bit unsigned values are widened to VT_I4 with their value unchanged:
      // -1 stays -1, 65535 stays 65535.
      v.vt = VT_I4;
      v.lVal = Read<signed char>(reader, c);
      break;
    case DBTYPE_UI1:
      v.vt = VT_UI1;
      v.bVal = Read<BYTE>(reader, c);
      break;
    case DBTYPE_UI2:
      v.vt = VT_I4;
      v.lVal = Read<USHORT>(reader, c);
      break;
    default: return false;
  }
  // The old value is released only once the new one is complete. The assignment then moves
  // ownership bit by bit, so v is not cleared.
  VariantClear(&out);
  out = v;
  return true;
}

// Gives display text, with its own set of types: floats of four bytes and variants, which
// GetColumnValue accepts, come out empty here.
CString GetColumnText(const pelorin::oledb::RowsetReader& reader, DBORDINAL ordinal) {
  const int c = ColumnOf(reader, ordinal);
  if (c < 0) return CString();
  const auto at = static_cast<std::size_t>(c);
  // These two answers depend on the column type alone, so they come before the status check, which
  // could otherwise turn them into an empty text.
  switch (reader.Columns()[at].type) {
    case DBTYPE_EMPTY: return CString("\"\"");
    case DBTYPE_NULL: return CString("<NULL>");
    default: break;
  }
  if (!CellRead(reader, at)) return CString();  // a null cell, or one the provider could not give
  switch (reader.Columns()[at].type) {
    // Right-aligned in ten characters: 42 becomes eight blanks and 42.
    case DBTYPE_I2: return Padded("%10d", static_cast<int>(Read<SHORT>(reader, c)));
    case DBTYPE_I4: return Padded("%10d", Read<LONG>(reader, c));
    case DBTYPE_R8: {
      double value = Read<double>(reader, c);
      // Values below -0.0001 are shown as 0, so -5 prints as 0, while 1234.6 is rounded to 1235.
      if (value < -0.0001) value = 0;
      return Padded("%10.0f", value);
    }
    case DBTYPE_BSTR:
    case DBTYPE_WSTR: return CString(std::u16string(reader.Wide(at)).c_str());
    case DBTYPE_UI4: return Padded("%d", Read<LONG>(reader, c));
    case DBTYPE_STR: return CString(reader.Narrow(at));
    default: return CString();
  }
}

}  // namespace maltrove

// Uses the same format entry as GetSamUIInfoFromIDO, and the two must stay paired.
// CreateSamViewIDO deletes the payload when this gives false.
bool PackSamUIInfo2IDO(IPrDataObject* dataObject, PrSamInfo* info) {
  return PackPayload2IDO(dataObject, PrSamCFFormat::Instance()->GetFormat(kFmtUIInternalData), info);
}

// The cast gives null both when there is no payload and when the one found is of another type.
PrSamInfo* GetSamUIInfoFromIDO(IPrDataObject* dataObject) {
  return dynamic_cast<PrSamInfo*>(
      GetPayloadFromIDO(dataObject, PrSamCFFormat::Instance()->GetFormat(kFmtUIInternalData)));
}

bool PackExcelReportInfo2IDO(IPrDataObject* dataObject, PrExcelReportInfo* info) {
  return PackPayload2IDO(dataObject, PrSamCFFormat::Instance()->GetFormat(kFmtExcelReport), info);
}

PrExcelReportInfo* GetExcelReportInfoFromIDO(IPrDataObject* dataObject) {
  return dynamic_cast<PrExcelReportInfo*>(
      GetPayloadFromIDO(dataObject, PrSamCFFormat::Instance()->GetFormat(kFmtExcelReport)));
}

// Can be repeated: an object that already has the format is left as it is. A format of 0 stands
// for the process view format.
bool AppendSamViewSignature(IPrDataObject* dataObject, WORD format) {
  if (!dataObject) return false;
  if (format == 0) format = PrSamCFFormat::Instance()->GetFormat(kFmtProcessView);
  LONG count = 0;
  if (FAILED(dataObject->HasFormat(format, &count))) return false;
  if (count > 0) return true;
  CComVariant signature(maltrove::kSamplingViewType);
  dataObject->PutData(format, signature);
  return true;
}

bool CreateSamViewIDO(IUnknown*& out, PrSamInfo* info, SFInfo* sfinfo) {
  out = nullptr;
  CComPtr<IPrDataObject> object;
  if (FAILED(CoCreateInstance(CLSID_PrDataObject, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, IID_IPrDataObject,
                              reinterpret_cast<void**>(&object.p))) ||
      !object)
    return false;
  // The caller has handed both payloads over: one whose packing failed is
  // deleted here rather than lost.
  if (info && !PackSamUIInfo2IDO(object, info)) delete info;
  if (sfinfo && !PackBREVIKInfo2IDO(object, sfinfo)) delete sfinfo;
  AppendSamViewSignature(object, 0);
  // Detach passes the one reference to the caller, who must release it.
  out = object.Detach();
  return true;
}

// Leaves out unchanged on failure. NameArray takes selected items only, so an item built from a
// name has to start out selected.
bool CreateSafeArray(CComVariant& out, const std::vector<CString>& files) {
  // The file names as the first texts of selected items: one element each.
  PrSamItemList items;
  items.reserve(files.size());
  for (const CString& f : files) items.emplace_back(f, CString());
  SAFEARRAY* array = maltrove::NameArray(items, false);
  if (!array) return false;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = array;
  out.Attach(&v);
  return true;
}

// The extension of the first file, compared without regard to case, decides the format for the
// whole list; the others are not examined.
bool PackAR2PrIDO(const std::vector<CString>* files, CComPtr<IPrDataObject> dataObject) {
  if (!files || files->empty() || !dataObject) return false;
  CString first = files->front();
  const CString ext = GetFileExtension(&first);
  WORD format = 0;
  if (ext.CompareNoCase(".tb3") == 0 || ext.CompareNoCase(".tb5") == 0)
    format = PrSamCFFormat::Instance()->GetFormat(kFmtRawData);
  else if (ext.CompareNoCase(".sdb") == 0)
    format = PrSamCFFormat::Instance()->GetFormat(kFmtDBData);
  else
    return false;
  CComVariant value;
  // An array that cannot be made puts nothing: the data object would carry
  // an empty value under the format as if it named the files.
  if (!CreateSafeArray(value, *files)) return false;
  dataObject->PutData(format, value);
  return true;
}

// Wraps the single name in a list of one, so that both forms share the extension rules and store
// an array.
bool PackAR2PrIDO(const CString* file, CComPtr<IPrDataObject> dataObject) {
  if (!file || !dataObject) return false;
  const std::vector<CString> files = {*file};
  return PackAR2PrIDO(&files, dataObject);
}
