// Compare, filters and sort of a theme, and its column information.
#include "brevik/windows.h"
#include "classlib/module.h"
#include "classlib/services.h"
#include "host/standin.h"
#include "maltrove/data/packing.h"
#include "maltrove/module.h"
#include "maltrove/presentations/column_info.h"
#include "maltrove/themes/theme.h"
#include "oledb/reader.h"
#include "window/winuser.h"

namespace {

constexpr DWORD kCompareDialogFlags = OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
// Labels and patterns alternate between the bars, and the double bar at the end closes the list,
// as CFileDialog expects.
constexpr char kCompareFilter[] = "Sampling DataBase (*.sdb)|*.sdb|Sampling data (*.tb3)|*.tb3|All Files (*.*)|*.*||";

void FilterFailedBox() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  AfxMessageBox(kStrFilterFailed, MB_ICONEXCLAMATION, 0);
}

// The same object handed to both requests (those that exist).
template <class Call>
void ToBothRequests(CComPtr<IPrVelmoraRequest2> general, CComPtr<IPrVelmoraRequest2> processor, Call call) {
  if (general) call(general.p);
  if (processor) call(processor.p);
}

}  // namespace

// The returned code is that of Execute alone. A success whose result offers no IRowset leaves the
// caller's pointer as it was, so callers pass an empty one and must be ready for a null rowset.
HRESULT PrSamTheme::ExecuteUnderMeter(UINT textId, IRowset** rowset) {
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  if (!request) return E_FAIL;
  PREPARE_PROGRESS_METER(textId, 0, 100);
  CComPtr<IUnknown> result;
  const HRESULT hr = request->Execute(&result.p);
  // The meter is taken down before the code is examined, so a query that returns a failure closes
  // it as well.
  CLEAN_PROGRESS_METER();
  if (SUCCEEDED(hr) && result) result->QueryInterface(IID_IRowset, reinterpret_cast<void**>(rowset));
  return hr;
}

bool PrSamTheme::AddNavigationDataObject(IUnknown* dataObject) {
  ToBothRequests(GetGeneralVelmoraRequest(), GetProcessorVelmoraRequest(),
                 [dataObject](IPrVelmoraRequest2* r) { r->AddDataObject(dataObject); });
  return true;
}

bool PrSamTheme::AddFilterObject(IUnknown* filters) {
  ToBothRequests(GetGeneralVelmoraRequest(), GetProcessorVelmoraRequest(),
                 [filters](IPrVelmoraRequest2* r) { r->AddFilters(filters); });
  return true;
}

bool PrSamTheme::AddSortObject(IUnknown* sort) {
  // The general request is given the sorter interface, whereas the processor request gets the
  // object just as it came. The result tells only whether the interface was found, not whether a
  // request took the sort.
  CComQIPtr<IPrSorter> sorter(sort);
  if (sorter)
    if (CComPtr<IPrVelmoraRequest2> general = GetGeneralVelmoraRequest()) general->AddSort(sorter);
  if (CComPtr<IPrVelmoraRequest2> processor = GetProcessorVelmoraRequest()) processor->AddSort(sort);
  return static_cast<bool>(sorter);
}

void PrSamTheme::OnCompareActivityResult() {
  CFileDialog dialog(TRUE, "*.sdb", "*.sdb", kCompareDialogFlags, kCompareFilter);
  if (dialog.DoModal() != IDOK) return;
  CString path = dialog.GetPathName();
  CompareWithAR(&path);
}

bool PrSamTheme::CompareWithAR(CString* fileName) {
  CWaitCursor wait;
  // Nothing to compare with, or nothing to compare in: no request is asked.
  if (!GetVelmoraRequest() || !fileName || fileName->IsEmpty()) return false;
  CComPtr<IPrDataObject> other;
  if (FAILED(host::CreateDataObject(&other.p)) || !other) return false;
  // The extension picks the way in, whatever its case: "run.TB3" is packed as raw data, while any
  // other name, "run.sdb" included, is stored as database text.
  const bool raw = GetFileExtension(fileName).CompareNoCase(".tb3") == 0;
  const bool packed = raw ? PackAR2PrIDO(fileName, other) : maltrove::PutDatabaseText(*fileName, other);
  return packed && OnCompareActivityResult(other.p);
}

bool PrSamTheme::OnCompareActivityResult(IUnknown* dataObject) {
  if (!dataObject || !GetVelmoraRequest()) return false;
  // The object has to join the requests before the query so that Execute covers it; a failed run
  // takes it out again below.
  AddNavigationDataObject(dataObject);
  CComPtr<IRowset> rowset;
  const HRESULT hr = ExecuteUnderMeter(kStrComparing, &rowset);
  if (FAILED(hr)) {
    // The result stays out of the requests, as if never compared.
    ToBothRequests(GetGeneralVelmoraRequest(), GetProcessorVelmoraRequest(),
                   [dataObject](IPrVelmoraRequest2* r) { r->RemoveDataObject(dataObject); });
    return false;
  }
  m_bCompareMode = true;
  SetThemeRowset(rowset);
  UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  return true;
}

bool PrSamTheme::SetIFilters(long, IUnknown* filters) {
  // QueryInterface writes straight into the member's raw pointer, so the old reference must be
  // released first or it would leak. A null argument, or an object without IPrFilters, thereby
  // clears the filters, and ApplyFilters still runs.
  m_pFilters.Release();
  if (filters) filters->QueryInterface(IID_IPrFilters, reinterpret_cast<void**>(&m_pFilters.p));
  ApplyFilters(true);
  return true;
}

bool PrSamTheme::GetIFilters(long, IUnknown** out) {
  if (!out || !m_pFilters) return false;
  return SUCCEEDED(m_pFilters.CopyTo(out));
}

bool PrSamTheme::SetISorter(long, IPrSorter* sorter) {
  // Null is refused here, unlike in SetIFilters, so this call can replace a sorter but not clear
  // it.
  if (!sorter) return false;
  m_pSorter = sorter;
  ApplySort(true);
  return true;
}

bool PrSamTheme::GetISorter(long, IPrSorter** out) {
  if (!out || !m_pSorter) return false;
  return SUCCEEDED(m_pSorter.CopyTo(out));
}

bool PrSamTheme::ApplyFilters(bool updateViews) {
  if (!GetVelmoraRequest()) return false;
  AddFilterObject(m_pFilters);
  CComPtr<IRowset> rowset;
  // A failed query leaves the theme's rowset and its views alone, since both are updated only
  // further down.
  if (FAILED(ExecuteUnderMeter(kStrApplyingFilters, &rowset))) {
    FilterFailedBox();
    return false;
  }
  SetThemeRowset(rowset);
  if (updateViews) UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  return true;
}

bool PrSamTheme::ApplySort(bool updateViews) {
  if (!m_pSorter || !GetVelmoraRequest()) return false;
  CComPtr<IUnknown> sort;
  m_pSorter->GetSortObject(&sort.p);
  AddSortObject(sort);
  CComPtr<IRowset> rowset;
  if (FAILED(ExecuteUnderMeter(kStrSorting, &rowset))) {
    FilterFailedBox();  // the specified text, though this was a sort
    return false;
  }
  // Set only once the query has succeeded; a failed sort leaves the flag and the rowset as they
  // were.
  m_bSortApplied = true;
  SetThemeRowset(rowset);
  if (updateViews) UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  return true;
}

bool PrSamTheme::GetAllColumnsInfo(long, IUnknown** out) {
  if (!out) return false;
  CComPtr<IRowset> rowset = GetThemeRowset();
  if (!rowset) return false;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(rowset))) return false;
  std::vector<ColumnInfo> columns;
  // The walk uses the theme's own iterator, so it moves that iterator's position and leaves it at
  // the end.
  for (m_ColumnIterator.First(); !m_ColumnIterator.IsDone(); m_ColumnIterator.Next()) {
    // Iterator offsets count from 0 and rowset ordinals from 1, so offset 4 looks for ordinal 5. A
    // column the reader does not know still gets an entry, with an empty name and type 0.
    const int ordinal = m_ColumnIterator.GetOffset() + 1;
    CString name;
    LONG type = 0;
    for (const auto& c : reader.Columns()) {
      if (static_cast<int>(c.ordinal) != ordinal) continue;
      name = c.name;
      type = c.type;
    }
    columns.emplace_back(name, name, "Table", 0, type, ordinal, false, 0, 0, 1.0);
  }
  *out = CreateColumnInfoCollection(columns);
  return *out != nullptr;
}
