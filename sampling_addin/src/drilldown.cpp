// The time-range drill-down.
#include "drilldown.h"

#include <string>
#include <vector>

#include "MaltroveAI/rules.h"
#include "com/runtime.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/queries.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "os/clipboard.h"
#include "velmora/interfaces.h"

namespace maltroveai {
namespace {

// Turns a format index into the clipboard format id that GetData takes. The format numbers in the
// comments below are such indexes, not the ids.
WORD Format(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }

// The inputs of W.
struct Inputs {
  std::string marksFile;
  std::int32_t firstMark = 0;
  std::int32_t secondMark = 0;
  // Counted from the lower bound of the raw file array, whatever that bound is. ReadInputs turns a
  // negative value into 0.
  LONG fileIndex = 0;
  CComBSTR resultDir;
  CComPtr<IUnknown> activityResult;
};

// Only the activity result is required. Any other value that cannot be read keeps its default, and
// the later steps decide whether they can work with it.
bool ReadInputs(IPrDataObject* w, Inputs* in) {
  CComVariant v;
  if (w->GetData(Format(kFmtMarksDataFilename), &v) == S_OK && v.vt == VT_BSTR)
    in->marksFile = oleaut::BstrToUtf8(v.bstrVal);
  // The same variant receives every value, so it is emptied before each read to free the previous
  // string or object.
  v.Clear();
  if (w->GetData(Format(kFmtMarksIndexRange), &v) == S_OK)
    DecodeMarkRange(static_cast<std::uint32_t>(v.lVal), &in->firstMark, &in->secondMark);
  v.Clear();
  if (w->GetData(Format(kFmtRawData), &v) == S_OK) in->fileIndex = v.lVal < 0 ? 0 : v.lVal;
  v.Clear();
  if (w->GetData(Format(kFmtCtrMonARDir), &v) == S_OK && v.vt == VT_BSTR) in->resultDir = v.bstrVal;
  v.Clear();
  // Guarantees a non-null string for BuildSubset, which receives the directory as it stands.
  if (in->resultDir.m_str == nullptr) in->resultDir = u"";
  // Both object types share the variant's pointer slot, as IDispatch derives from IUnknown. The
  // smart pointer takes its own reference, so the value outlives v.
  if (w->GetData(Format(kFmtActivityResult), &v) == S_OK && (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH))
    in->activityResult = v.punkVal;
  return in->activityResult != nullptr;
}

// The raw file list of the activity result: the entry named after format 1
// in the first enumerated value that holds an array of texts.
bool FindRawFile(const Inputs& in, std::vector<std::string>* raw) {
  char name[2049] = {};
  // The entry is looked up by the format's registered name, not its id, so without a name there is
  // nothing to search for.
  if (GetClipboardFormatName(Format(kFmtRawData), name, 2048) <= 0) return false;
  CComQIPtr<IPrActivityResultData> result(in.activityResult.p);
  if (!result) return false;
  CComPtr<IUnknown> values;
  if (FAILED(result->GetNamedValues(&values.p)) || !values) return false;
  CComQIPtr<IPrNamedValues> named(values.p);
  if (!named) return false;
  CComPtr<IUnknown> enumerator;
  if (FAILED(named->GetEnumerator(&enumerator.p)) || !enumerator) return false;
  CComQIPtr<IPrKeyValueEnum> pairs(enumerator.p);
  if (!pairs) return false;
  const CComBSTR formatName(static_cast<const char*>(name));
  CComVariant found;
  HRESULT hr = S_OK;
  // Pairs come in batches of eight. Under the COM enumerator convention a short last batch answers
  // S_FALSE, and its pairs are still examined before the loop ends: ten pairs give 8 with S_OK,
  // then 2 with S_FALSE.
  while (found.vt == VT_EMPTY && hr == S_OK) {
    VARIANT keys[8], items[8];
    for (int i = 0; i < 8; ++i) {
      VariantInit(&keys[i]);
      VariantInit(&items[i]);
    }
    ULONG fetched = 0;
    hr = pairs->Next(8, keys, items, &fetched);
    for (ULONG i = 0; i < fetched && i < 8; ++i) {
      // The test on found makes the first match win. Later pairs of the batch are skipped here but
      // still cleared below.
      if (found.vt == VT_EMPTY && keys[i].vt == VT_I4 && (items[i].vt == VT_UNKNOWN || items[i].vt == VT_DISPATCH)) {
        CComQIPtr<IDataObject> data(items[i].punkVal);
        CComPtr<IPrDataObject> wrapper;
        if (data &&
            SUCCEEDED(CoCreateInstance(CLSID_PrDataObject, nullptr, 0x17, IID_IPrDataObject,
                                       reinterpret_cast<void**>(&wrapper.p))) &&
            SUCCEEDED(wrapper->Attach(data))) {
          CComVariant entry;
          if (wrapper->GetDataByName(formatName, &entry) == S_OK && entry.vt == (VT_ARRAY | VT_BSTR)) found = entry;
        }
      }
      VariantClear(&keys[i]);
      VariantClear(&items[i]);
    }
  }
  if (found.vt == VT_EMPTY || !found.parray) return false;
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(found.parray, 1, &low)) || FAILED(SafeArrayGetUBound(found.parray, 1, &high)))
    return false;
  const LONG count = high - low + 1;
  // With bounds 1 to 3 the count is 3, so file index 2 reads element 3. An index of 3 or more adds
  // nothing and the function still returns true; BuildSubsets then stops on the empty list.
  if (in.fileIndex < count) {
    LONG at = low + in.fileIndex;
    BSTR element = nullptr;
    if (FAILED(SafeArrayGetElement(found.parray, &at, &element))) return false;
    raw->push_back(oleaut::BstrToUtf8(element));
    // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
    SysFreeString(element);
  }
  return true;
}

// The subset files of the raw files, cut between the counts.
bool BuildSubsets(const std::vector<std::string>& raw, const Inputs& in, ULONG first, ULONG second, ULONG third,
                  HostAddinPart& host, std::vector<CString>* subsets) {
  if (raw.empty()) return false;
  CComPtr<ISubsetBuilder> builder;
  if (FAILED(CoCreateInstance(CLSID_SubsetBuilder, nullptr, 0x17, IID_ISubsetBuilder,
                              reinterpret_cast<void**>(&builder.p))))
    return false;
  for (const std::string& file : raw) {
    CComPtr<IPrProgressMeter> meter;
    // Each file gets a meter of its own. Without a UI service the meter stays null and the build
    // goes ahead.
    if (IPrUIService* ui = host.UIService()) ui->CreateProgressMeter(u"", 0, 1, &meter.p);
    const CComBSTR wide(std::string_view{file});
    CComBSTR made;
    const HRESULT hr =
        builder->BuildSubset(wide.m_str ? wide.m_str : u"", in.resultDir, &made, static_cast<LONG>(first),
                             static_cast<LONG>(second), static_cast<LONG>(third), meter);
    if (FAILED(hr)) {
      // The names collected so far go; their files stay where they are.
      subsets->clear();
      return false;
    }
    subsets->push_back(CString(oleaut::BstrToUtf8(made).c_str()));
  }
  return true;
}

// The parent the node is linked under: format 20's result, else format 0's
// when 20 holds no object; none when 20 cannot be read. False: no result.
bool FindParent(IPrDataObject* w, CComPtr<IUnknown>& parent) {
  CComVariant v;
  if (w->GetData(Format(kFmtCtrMonSubNode), &v) != S_OK) return true;
  if ((v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) && v.punkVal) {
    // An object in format 20 that is not an activity result does not end the search: control falls
    // through to format 0.
    CComQIPtr<IPrActivityResult> asResult(v.punkVal);
    if (asResult) {
      parent = CComPtr<IUnknown>(static_cast<IUnknown*>(asResult.p));
      return true;
    }
  }
  CComVariant zero;
  if (w->GetData(Format(kFmtActivityResult), &zero) != S_OK) return false;
  if ((zero.vt == VT_UNKNOWN || zero.vt == VT_DISPATCH) && zero.punkVal) {
    CComQIPtr<IPrActivityResult> asResult(zero.punkVal);
    if (asResult) parent = CComPtr<IUnknown>(static_cast<IUnknown*>(asResult.p));
  }
  // True does not promise a parent. It may still be null here, and MakeNodeData then passes that
  // null to LinkNode.
  return true;
}

// The zoom-in node's data object, or null.
CComPtr<IPrDataObject> MakeNodeData(IPrDataObject* w, HostAddinPart& host, const std::vector<CString>& subsets,
                                    const std::string& nodeName) {
  CComPtr<IUnknown> parent;
  if (!FindParent(w, parent)) return {};
  IPrAddinManager* manager = host.AddinManager();
  CComQIPtr<IPrAddinLocator> locator(manager);
  if (!locator) return {};
  CComPtr<IUnknown> addin;
  if (FAILED(locator->FindAddin(CLSID_PrProjectTree, &addin.p)) || !addin) return {};
  CComQIPtr<PrProjectTree> tree(addin.p);
  if (!tree) return {};
  CComVariant array;
  // The array is built before the node is created, so a failure here leaves no node behind in the
  // tree.
  if (!CreateSafeArray(array, subsets)) return {};
  CComPtr<IUnknown> node;
  if (FAILED(tree->CreateNode(CComBSTR(u"PrSamplingZoomInNode"), CComBSTR(std::string_view{nodeName}), &node.p)) ||
      !node)
    return {};
  // The subset file names are stored on the node before it is linked, so it already carries its
  // data when it appears under the parent.
  if (FAILED(tree->SetNodeValue(CComBSTR(u"Corvane Pelorin Sampling DB Data"), array, node))) return {};
  if (FAILED(tree->LinkNode(node, parent))) return {};
  // The node must itself be a data object. The wrapper attached to it is what the caller receives.
  CComQIPtr<IDataObject> nodeData(node.p);
  CComPtr<IPrDataObject> result;
  if (!nodeData || FAILED(CoCreateInstance(CLSID_PrDataObject, nullptr, 0x17, IID_IPrDataObject,
                                           reinterpret_cast<void**>(&result.p))))
    return {};
  if (FAILED(result->Attach(nodeData))) return {};
  return result;
}

}  // namespace

// Each step feeds the next: inputs, raw file, marks database, sample counts, subset files, node.
// S_FALSE means that a step up to the subset files could not be completed, and result is then
// null.
HRESULT TimeRangeDrillDown(IPrDataObject* dataObject, HostAddinPart& host, CComPtr<IPrDataObject>& result) {
  result.Release();
  Inputs in;
  if (!ReadInputs(dataObject, &in)) return S_FALSE;
  std::vector<std::string> raw;
  if (!FindRawFile(in, &raw)) return S_FALSE;
  std::string database;
  if (!MarksDatabaseOf(in.marksFile, &database)) return S_FALSE;
  ULONG first = 0, second = 0, third = 0;
  // Translates the two marks into the counts that bound the cut. The first two also go into the
  // node's name.
  if (!LookUpSamplingCountFromMarkDB(CString(database.c_str()), in.firstMark, in.secondMark, first, second, third))
    return S_FALSE;
  std::vector<CString> subsets;
  if (!BuildSubsets(raw, in, first, second, third, host, &subsets)) return S_FALSE;
  // MakeNodeData answers null on failure and S_OK is still returned, so a caller has to test
  // result as well as the return code.
  result = MakeNodeData(dataObject, host, subsets,
                        SubsetNodeName(static_cast<std::int32_t>(first), static_cast<std::int32_t>(second)));
  return S_OK;
}

}  // namespace maltroveai
