// The request object's slots.
#include "request.h"

#include <filesystem>

#include "builder.h"
#include "classlib/services.h"
#include "selection.h"
#include "symbols.h"
#include "rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "velmora/raw/convert.h"
#include "view.h"

#include "base/text.h"
#include "com/runtime.h"
#include "oleaut/safearray.h"

namespace velmora {
namespace {

// Gathers results and settings over several calls and turns them into a rowset. AddDataObject
// resolves a data object to database sources, converting raw results where no database is named.
// Execute loads a snapshot per source, builds a table or reuses the last one, then filters and
// sorts a copy of its row order. A meter given to SetProgress serves the next AddDataObject or
// Execute, which ends it on return. The remaining methods hand out sources and parameters, or
// write names and binary paths back to the databases.
bool FileExists(const std::u16string& path) {
  // The error_code overload reports a missing or unreachable path as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(Utf16ToUtf8(path)), ec);
}

// The gate for SetKind: GroupingOf would quietly treat an unlisted kind as processes, so a new
// kind has to be added in both places.
bool ValidKind(LONG kind) {
  switch (kind) {
    case kKindProcesses:
    case kKindThreads:
    case kKindModules:
    case kKindRvaHotspots:
    case kKindFunctions:
    case kKindClasses:
    case kKindSourceFiles:
    case kKindLocations:
    case kKindProcessorProcesses:
    case kKindProcessorThreads:
    case kKindProcessorModules:
    case kKindConsoleModules: return true;
    default: return false;
  }
}

// The texts of a 1-D BSTR array (any lower bound).
void ReadTextArray(const VARIANT& v, std::vector<std::u16string>* out) {
  // Anything but a one-dimensional array adds no texts; the caller sees an empty list, not an
  // error.
  if (!v.parray || SafeArrayGetDim(v.parray) != 1) return;
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(v.parray, 1, &hi))) return;
  for (LONG i = lo; i <= hi; ++i) {
    BSTR b = nullptr;
    // The element comes back as a copy owned here, hence the free after its text is taken.
    SafeArrayGetElement(v.parray, &i, &b);
    out->emplace_back(oleaut::BstrView(b));
    SysFreeString(b);
  }
}

SAFEARRAY* TextArray(const std::vector<std::u16string>& texts) {
  // The caller owns the array; null means memory ran out and nothing is left behind.
  SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  if (!a) return nullptr;
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    BSTR b = oleaut::AllocBstr(texts[static_cast<size_t>(i)]);
    const HRESULT hr = b ? SafeArrayPutElement(a, &i, b) : E_OUTOFMEMORY;
    // SafeArrayPutElement stores its own copy of the string, so this one is freed whether or not
    // the call succeeded.
    SysFreeString(b);
    if (FAILED(hr)) {
      SafeArrayDestroy(a);
      return nullptr;
    }
  }
  return a;
}

}  // namespace

Request::~Request() { EndMeter(); }

// Moves the meter to its upper end and lets go of it. A second call does nothing, so the guards,
// SetProgress and the destructor can all call it without checking.
void Request::EndMeter() {
  if (!meter_) return;
  meter_->SetPosition(meter_high_);
  meter_.Release();
}

std::vector<CComPtr<IPrDataSource1>> Request::AllSources() const {
  std::vector<CComPtr<IPrDataSource1>> all;
  for (const Result& r : results_)
    for (const auto& s : r.sources) all.emplace_back(static_cast<IPrDataSource1*>(s.p));
  return all;
}

HRESULT Request::AddDataObject(IUnknown* dataObject) {
  // A destructor ends the meter on every way out, early error returns included. Execute uses the
  // same guard.
  struct MeterEnd {
    Request* r;
    ~MeterEnd() { r->EndMeter(); }
  } end{this};
  if (!dataObject) return E_POINTER;
  Result result;
  // COM gives one IUnknown pointer per object whichever interface is asked, so this is the
  // identity RemoveDataObject compares later.
  HRESULT hr = dataObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&result.object.p));
  if (FAILED(hr)) return hr;
  hr = ReadResultFiles(dataObject, &result.files);
  if (FAILED(hr)) return hr;
  // Databases named directly come first; raw results stand for the database
  // beside them, built here ("Creating database") when missing or stale.
  std::vector<std::u16string> databases = result.files.databases;
  if (databases.empty()) {
    const LONG low = meter_low_, high = meter_high_;
    IPrProgressMeter* meter = meter_.p;
    const size_t n = result.files.raws.size();
    for (size_t i = 0; i < n; ++i) {
      std::string database;
      const raw::Progress progress = [&](std::uint32_t done, std::uint32_t total) {
        // Each raw file gets an equal share of the range. With low 0, high 100 and two files, the
        // second (i = 1) at 50 of 100 gives 100 * (100 + 50) / 200 = 75. A total of 0 is skipped,
        // as it would divide by zero.
        if (meter && total)
          meter->SetPosition(low + static_cast<LONG>((high - low) * (i * total + done) / (n * total)));
        return true;
      };
      if (raw::EnsureDatabase(Utf16ToUtf8(result.files.raws[i]), progress, &database) != S_OK) {
        // A failed conversion doesn't fail this call. It is kept with the result, which is still
        // added, and Execute returns it.
        result.status = VELMORA_E_DATABASE;
        break;
      }
      databases.push_back(Utf8ToUtf16(database));
    }
    if (n == 0) result.status = VELMORA_E_DATABASE;
  }
  for (const std::u16string& path : databases) {
    com::Object<DataSource>* source = nullptr;
    hr = CreateDataSource(path, result.files.activity.p, &source);
    if (FAILED(hr)) return hr;
    CComPtr<com::Object<DataSource>> held;
    // Attach takes over the reference CreateDataSource made for the caller, without adding
    // another.
    held.Attach(source);
    result.sources.push_back(held);
  }
  // Added only once every source exists, so an error return above leaves the request as it was.
  results_.push_back(std::move(result));
  return S_OK;
}

HRESULT Request::RemoveDataObject(IUnknown* dataObject) {
  if (!dataObject) return E_POINTER;
  CComPtr<IUnknown> identity;
  HRESULT hr = dataObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p));
  if (FAILED(hr)) return hr;
  // The last one added goes first: a compare takes back what it just added.
  for (size_t i = results_.size(); i-- > 0;) {
    if (results_[i].object.p == identity.p) {
      results_.erase(results_.begin() + static_cast<std::ptrdiff_t>(i));
      return S_OK;
    }
  }
  // An object that was never added is no error, only a different success code.
  return S_FALSE;
}

HRESULT Request::SetKind(LONG kind) {
  if (!ValidKind(kind)) return E_INVALIDARG;
  kind_ = kind;
  return S_OK;
}

HRESULT Request::SetProcessor(LONG processor) {
  if (processor < kEveryProcessor) return E_INVALIDARG;
  processor_ = processor;
  return S_OK;
}

HRESULT Request::Execute(IUnknown** result) {
  struct MeterEnd {
    Request* r;
    ~MeterEnd() { r->EndMeter(); }
  } end{this};
  if (!result) return E_POINTER;
  *result = nullptr;
  if (results_.empty()) return E_UNEXPECTED;
  std::vector<std::shared_ptr<const Snapshot>> snapshots;
  std::vector<ColumnLink> links;
  for (const Result& r : results_) {
    // The point where a failure stored by AddDataObject surfaces, before any table is built.
    if (FAILED(r.status)) return r.status;
    for (const auto& s : r.sources) {
      std::shared_ptr<const Snapshot> snap;
      std::string error;
      if (FAILED(CachedSnapshot(Utf16ToUtf8(s->database()), &snap, &error))) return VELMORA_E_DATABASE;
      // Snapshots and links are filled in step, so one position means the same source in both.
      snapshots.push_back(std::move(snap));
      links.push_back({s->identity(), s->activity()});
    }
  }
  // Loading counts as the first half of the range: from 0 to 100 this shows 50, and the guard
  // moves it to 100 on return.
  if (meter_) meter_->SetPosition(meter_low_ + (meter_high_ - meter_low_) / 2);
  // The rows depend on the kind, the processor choice, the parameters and the
  // snapshots: unchanged, the table built last time serves again.
  std::shared_ptr<const Table> table = last_table_;
  // Looks up again each module the table took symbols from. A different lookup state or a
  // different symbol object means the table's names may be out of date.
  auto symbols_unchanged = [](const Table& t) {
    for (const SymbolUse& use : t.symbol_uses) {
      std::shared_ptr<const ModuleSymbols> now;
      if (static_cast<int>(LookUpSymbols(use.path, &now)) != use.state || now != use.symbols) return false;
    }
    return true;
  };
  // Snapshots are compared by pointer, which works because the cache returns the same object for
  // an unchanged file. last_snapshots_ keeps the old ones alive, so a new snapshot can't turn up
  // at an old address and pass for it. Any new input that affects the rows must be added to this
  // test and saved below.
  if (!table || last_kind_ != kind_ || last_processor_ != processor_ || last_parameters_ != parameters_version_ ||
      last_snapshots_ != snapshots || !symbols_unchanged(*table)) {
    Selection selection;
    HRESULT hr = ReadSelection(parameters_, &selection);
    if (FAILED(hr)) return hr;
    BuildOptions options;
    options.grouping = GroupingOf(kind_);
    options.processor_columns = IsProcessorKind(kind_) || processor_ == kEveryProcessor;
    // A number of 0 or more limits the table to that processor; a negative choice sets no limit.
    if (processor_ >= 0) options.only_processor = processor_;
    // Built apart from the kept table, so a failed build leaves the last table and the inputs it
    // belongs to still matching.
    auto built = std::make_shared<Table>();
    if (FAILED(hr = BuildTable(snapshots, selection, options, built.get()))) return hr;
    table = built;
    last_table_ = built;
    last_kind_ = kind_;
    last_processor_ = processor_;
    last_parameters_ = parameters_version_;
    last_snapshots_ = snapshots;
  }
  // The table is shared with later executes and must not change, so filters and sort work on a
  // copy of its row order. That is why changing them needs no rebuild.
  std::vector<std::uint32_t> order = table->order;
  CComQIPtr<IPrFilters> filters(filters_.p);
  CComQIPtr<IPrSorter> sorter(sorter_.p);
  HRESULT hr;
  // Filters run first, so only the rows that remain are sorted.
  if (FAILED(hr = ApplyFilters(filters.p, *table, &order)) || FAILED(hr = ApplySort(sorter.p, *table, &order)))
    return hr;
  return CreateRowset(std::move(table), std::move(order), links, result);
}

// Packs every result of the request into one new data object, which can be given to another
// request.
HRESULT Request::CreateDrillDownDataObject(IUnknown** dataObject) {
  if (!dataObject) return E_POINTER;
  *dataObject = nullptr;
  CComPtr<IPrDataObject> object;
  HRESULT hr = CoCreateInstance(CLSID_PrDataObject, nullptr, CLSCTX_INPROC_SERVER, IID_IPrDataObject,
                                reinterpret_cast<void**>(&object.p));
  if (FAILED(hr)) return hr;
  std::vector<std::u16string> databases, raws;
  CComPtr<IUnknown> activity;
  for (const Result& r : results_) {
    for (const auto& s : r.sources) {
      // Databases made from raw results are listed too. AddDataObject prefers databases, so a
      // request receiving this object doesn't convert the raw files again.
      databases.push_back(s->database());
      // The object has room for one activity result, so the first source that has one supplies it.
      if (!activity) activity = s->activity();
    }
    raws.insert(raws.end(), r.files.raws.begin(), r.files.raws.end());
  }
  const FormatWords& f = Formats();
  if (activity) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = activity.p;  // borrowed: PutData copies
    hr = object->PutData(f.activity, v);
    if (FAILED(hr)) return hr;
  }
  for (auto [format, texts] : {std::pair{f.databases, &databases}, std::pair{f.raw, &raws}}) {
    // An empty list is left out, not stored as an empty array.
    if (texts->empty()) continue;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = TextArray(*texts);
    if (!v.parray) return E_OUTOFMEMORY;
    hr = object->PutData(format, v);
    // The VARIANT owns the array, so clearing it frees the array whether or not PutData succeeded.
    VariantClear(&v);
    if (FAILED(hr)) return hr;
  }
  *dataObject = object.Detach();
  return S_OK;
}

HRESULT Request::GetColumnDataSource(IUnknown* column, IPrDataSource1** source) {
  if (!source) return E_POINTER;
  *source = nullptr;
  CComQIPtr<IPrRowsetColumn> c(column);
  if (!c) return E_INVALIDARG;
  ULONG identity = 0;
  HRESULT hr = c->GetSourceId(&identity);
  if (FAILED(hr)) return hr;
  // Identity 0 is never given to a source, so a column reporting 0 matches none and the call ends
  // in E_FAIL.
  for (const Result& r : results_)
    for (const auto& s : r.sources)
      if (identity != 0 && s->identity() == identity) return CComPtr<IPrDataSource1>(s.p).CopyTo(source);
  return E_FAIL;
}

HRESULT Request::GetDataSources(IPrDataSources** sources) {
  if (!sources) return E_POINTER;
  return CreateCollection(AllSources(), IID_IPrDataSources, reinterpret_cast<void**>(sources));
}

HRESULT Request::GetDataSourceCollection(IPrDataSourceCollection1** sources) {
  if (!sources) return E_POINTER;
  return CreateCollection(AllSources(), IID_IPrDataSourceCollection1, reinterpret_cast<void**>(sources));
}

HRESULT Request::CreateParameter(IPrVelmoraParameter** parameter) { return velmora::CreateParameter(parameter); }

// Copies the object's current name and value into the request; a later Set on the object doesn't
// reach the request until it is added again.
HRESULT Request::AddParameter(IPrVelmoraParameter* parameter) {
  if (!parameter) return E_POINTER;
  BSTR name = nullptr;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = parameter->Get(&name, &value);
  if (SUCCEEDED(hr)) hr = parameters_.Set(oleaut::BstrView(name), value);
  // The version goes up even when nothing was stored. That costs at most one needless rebuild,
  // whereas a missed increase would let Execute serve an old table.
  ++parameters_version_;
  SysFreeString(name);
  VariantClear(&value);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Request::SetNamedParameter(BSTR name, VARIANT value) {
  if (!name) return E_INVALIDARG;
  ++parameters_version_;
  return parameters_.Set(oleaut::BstrView(name), value);
}

HRESULT Request::RemoveNamedParameter(BSTR name) {
  if (!name) return E_INVALIDARG;
  parameters_.Remove(oleaut::BstrView(name));
  ++parameters_version_;
  return S_OK;
}

// Keeps `object` (or none) when it answers `iid`; replaces what was kept.
static HRESULT Keep(IUnknown* object, REFIID iid, CComPtr<IUnknown>& held) {
  if (object) {
    CComPtr<IUnknown> probe;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&probe.p)))) return E_NOINTERFACE;
  }
  // Keeps the pointer as given, since the probe only proves the interface is there; Execute asks
  // for it again. A null object clears the earlier choice.
  held = object;
  return S_OK;
}

HRESULT Request::AddSort(IUnknown* sorter) { return Keep(sorter, IID_IPrSorter, sorter_); }

HRESULT Request::AddFilters(IUnknown* filters) { return Keep(filters, IID_IPrFilters, filters_); }

HRESULT Request::SetProgress(LONG low, LONG high, LONG, BSTR, LONG, IPrProgressMeter* meter) {
  // The previous meter is finished at its own upper end before the range is replaced.
  EndMeter();
  meter_ = meter;
  meter_low_ = low;
  meter_high_ = high;
  if (meter_) meter_->SetPosition(low);
  return S_OK;
}

HRESULT Request::AcceptsDataObject(IUnknown* dataObject, VARIANT_BOOL* accept) {
  if (!accept) return E_POINTER;
  *accept = VARIANT_FALSE;
  if (!dataObject) return S_OK;
  ResultFiles files;
  // An unreadable object is answered with "no" and S_OK; only a null `accept` is an error.
  if (FAILED(ReadResultFiles(dataObject, &files))) return S_OK;
  // The same preference as AddDataObject: when databases are named, missing raw files don't count
  // against the object. Every file in the chosen list must exist, though its content isn't
  // checked.
  const std::vector<std::u16string>& named = files.databases.empty() ? files.raws : files.databases;
  if (named.empty()) return S_OK;
  for (const std::u16string& path : named)
    if (!FileExists(path)) return S_OK;
  *accept = VARIANT_TRUE;
  return S_OK;
}

// Asks for a binary for each named module and writes the choice to every source. Names and paths
// belong together by position.
HRESULT Request::ReassociateModules(VARIANT names, VARIANT paths, VARIANT codeModes) {
  std::vector<std::u16string> name_list, path_list, modes;
  for (auto [v, out] : {std::pair{&names, &name_list}, std::pair{&paths, &path_list}, std::pair{&codeModes, &modes}}) {
    if (v->vt == VT_EMPTY) continue;
    if (v->vt != (VT_ARRAY | VT_BSTR)) return E_INVALIDARG;
    ReadTextArray(*v, out);
  }
  // Checked before the first dialog, so too long a list is refused before anything is stored.
  if (name_list.size() > kMaxSelectionItems) return VELMORA_E_TOOMANYITEMS;
  HRESULT answer = S_FALSE;
  for (size_t i = 0; i < name_list.size(); ++i) {
    const std::u16string& name = name_list[i];
    // A name without a path at its position is looked up with an empty folder, not skipped.
    const std::u16string folder = i < path_list.size() ? path_list[i] : std::u16string();
    // The engineer picks the module's binary.
    CFileDialog dialog(TRUE, nullptr, Utf16ToUtf8(name).c_str(),
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
                       "Modules (*.*)|*.*||");
    // Cancelling ends the whole run, not just this module. Choices already made stay stored, and
    // S_OK is still returned if one of them found its module.
    if (dialog.DoModal() != IDOK) break;
    const std::string chosen(static_cast<const char*>(dialog.GetPathName()));
    bool stored = false;
    for (const Result& r : results_)
      for (const auto& s : r.sources) {
        HRESULT hr = s->SetBinaryPath(name, folder, Utf8ToUtf16(chosen), &stored);
        if (FAILED(hr)) return hr;
      }
    if (stored) answer = S_OK;
  }
  return answer;
}

// Renames matching threads in every source of the request and gives E_FAIL when no source had a
// match.
HRESULT Request::RenameThread(BSTR processName, BSTR threadName, BSTR threadUserDefined, BSTR newName) {
  if (!processName || !threadName || !newName) return E_INVALIDARG;
  const std::u16string_view user_defined = oleaut::BstrView(threadUserDefined);
  bool renamed = false;
  for (const Result& r : results_)
    for (const auto& s : r.sources) {
      HRESULT hr = s->RenameThreads(oleaut::BstrView(processName), oleaut::BstrView(threadName), user_defined,
                                    oleaut::BstrView(newName), &renamed);
      // Each source commits on its own, so those handled before a failing one keep the new name.
      if (FAILED(hr)) return hr;
    }
  return renamed ? S_OK : E_FAIL;
}

}  // namespace velmora
