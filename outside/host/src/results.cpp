// The host stand-in's activity results (named values by name and as an
// enumeration), the subset builder over the engine's cut, the command service
// and data-view command objects, and the registration of the host's classes.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "host/dispatch_stub.h"
#include "host/host_typelib.h"
#include "host/views.h"
#include "internal.h"
#include "velmora/interfaces.h"
#include "velmora/raw/convert.h"

namespace host {
namespace {

// Holds the host's activity results and the small classes it registers with COM. An
// ActivityResult, the NamedValues it gives out and the PairEnum objects made from those share one
// ResultValues block, which SetNamedValue and AddEnumeratedPair fill from outside after
// recognising the result by a private interface ID. RegisterHostClasses puts the command,
// data-view and subset-builder factories in the process once, then writes the named classes and
// the type library to the registry on each successful call.
#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

using OwnedValue = detail::OwnedVariant;

// Held through shared_ptr by the result and the objects made from it, so the values outlive the
// result while one of those remains, and later additions show up in objects already handed out.
struct ResultValues {
  // Keys are compared exactly, including case, and a name has one value.
  std::map<std::u16string, OwnedValue> named;
  std::vector<std::pair<OwnedValue, CComPtr<IUnknown>>> pairs;
};

class PairEnum : public com::ObjectRoot, public IPrKeyValueEnum {
 public:
  using Interfaces = com::InterfaceTable<PairEnum, IPrKeyValueEnum>;
  explicit PairEnum(std::shared_ptr<ResultValues> values) : values_(std::move(values)) {}
  HRESULT Next(ULONG count, VARIANT* keys, VARIANT* values, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!keys || !values) return E_POINTER;
    ULONG n = 0;
    // The position is an index kept between calls, so it stays right when pairs are appended
    // meanwhile. With three pairs and a count of 2, the first call fetches 2 and returns S_OK, the
    // second fetches 1 and returns S_FALSE.
    while (n < count && next_ < values_->pairs.size()) {
      const auto& [key, value] = values_->pairs[next_++];
      // The output arrays are treated as uninitialised: whatever they held is overwritten, not
      // released.
      VariantInit(&keys[n]);
      VariantCopy(&keys[n], &key.v);
      VariantInit(&values[n]);
      values[n].vt = VT_UNKNOWN;
      values[n].punkVal = value;
      // The raw pointer was stored without counting, so the caller's reference is added here; the
      // caller releases it by clearing the variant.
      if (value) value->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::shared_ptr<ResultValues> values_;
  std::size_t next_ = 0;
};

class NamedValues : public com::ObjectRoot, public NoDispatch<IPrNamedValues> {
 public:
  using Interfaces = com::InterfaceTable<NamedValues, IPrNamedValues, com::Via<IDispatch, IPrNamedValues>>;
  explicit NamedValues(std::shared_ptr<ResultValues> values) : values_(std::move(values)) {}
  HRESULT GetValue(VARIANT name, VARIANT* value) override {
    if (!value) return E_POINTER;
    // Makes the output VT_EMPTY before the checks, so a wrong name type or an unknown name leaves
    // a valid variant behind.
    VariantInit(value);
    if (name.vt != VT_BSTR) return E_INVALIDARG;
    auto it = values_->named.find(std::u16string(oleaut::BstrView(name.bstrVal)));
    if (it == values_->named.end()) return E_INVALIDARG;
    return VariantCopy(value, &it->second.v);
  }
  HRESULT GetEnumerator(IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    // A new enumerator starts at the first pair, independent of others over the same values.
    return com::Object<PairEnum>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(enumerator), values_);
  }

 private:
  std::shared_ptr<ResultValues> values_;
};

// Answered by this stand-in's activity results only.
inline constexpr IID kOwnResult = MakeGuid("{6BE474CF-2F36-11D3-9BCD-00A0C96173C9}");

class ActivityResult : public com::ObjectRoot, public NoDispatch<IPrActivityResult>, public IPrActivityResultData {
 public:
  using Interfaces = com::InterfaceTable<ActivityResult, IPrActivityResult, com::Via<IDispatch, IPrActivityResult>,
                                         IPrActivityResultData, com::AnswerAs<&kOwnResult, IPrActivityResult>>;
  ActivityResult(std::u16string name, LONG number) : name_(std::move(name)), number_(number) {}
  PAD(7) PAD(9) PAD(10) PAD(11) PAD(13) PAD(14) PAD(15) HRESULT GetName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = oleaut::AllocBstr(name_);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetNumber(LONG* number) override {
    if (!number) return E_POINTER;
    *number = number_;
    return S_OK;
  }
  HRESULT GetNamedValues(IUnknown** values) override {
    if (!values) return E_POINTER;
    return com::Object<NamedValues>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(values), values_);
  }
  ResultValues& Values() { return *values_; }

 private:
  std::u16string name_;
  LONG number_;
  std::shared_ptr<ResultValues> values_ = std::make_shared<ResultValues>();
};

ActivityResult* OwnResult(IUnknown* result) {
  if (!result) return nullptr;
  CComPtr<IPrActivityResult> own;
  // Success on this private ID is what makes the downcast below valid; an activity result of
  // another implementation is turned away with null. The ID is answered with the IPrActivityResult
  // pointer, the same base the cast starts from.
  if (FAILED(result->QueryInterface(kOwnResult, reinterpret_cast<void**>(&own.p)))) return nullptr;
  return static_cast<ActivityResult*>(own.p);  // the caller holds the result
}

class SubsetBuilder : public com::ObjectRoot, public NoDispatch<ISubsetBuilder> {
 public:
  using Interfaces = com::InterfaceTable<SubsetBuilder, ISubsetBuilder, com::Via<IDispatch, ISubsetBuilder>>;
  HRESULT BuildSubset(LPCOLESTR rawFile, BSTR resultDir, BSTR* subsetFile, LONG first, LONG second, LONG elapsedMs,
                      IPrProgressMeter* meter) override {
    if (!subsetFile) return E_POINTER;
    *subsetFile = nullptr;
    // The positions are cast to unsigned 64-bit below, where -1 would become 18446744073709551615,
    // so negative ones are refused first.
    if (!rawFile || first < 0 || second < 0) return E_INVALIDARG;
    // The meter is optional. It moves to 0 before the cut and to 1 only after the cut succeeds, so
    // a failed cut leaves it at 0.
    if (meter) meter->SetPosition(0);
    std::string database;
    const HRESULT hr = velmora::raw::CutToDatabase(
        detail::Text(rawFile), detail::Text(resultDir), static_cast<std::uint64_t>(first),
        static_cast<std::uint64_t>(second), static_cast<std::uint32_t>(elapsedMs), {}, &database);
    if (FAILED(hr)) return hr;
    if (meter) meter->SetPosition(1);
    *subsetFile = oleaut::AllocBstrUtf8(database);
    return *subsetFile ? S_OK : E_OUTOFMEMORY;
  }
};

// Objects an add-in only holds: a command service and a data-view command
// object answer IUnknown and their one dispatch interface.
struct ICommandHolder : IDispatch {};
class CommandService : public com::ObjectRoot, public NoDispatch<ICommandHolder> {
 public:
  using Interfaces = com::InterfaceTable<CommandService, com::AnswerAs<&IID_PrCommandService, ICommandHolder>,
                                         com::Via<IDispatch, ICommandHolder>>;
};
class DataViewCommand : public com::ObjectRoot, public NoDispatch<ICommandHolder> {
 public:
  using Interfaces = com::InterfaceTable<DataViewCommand, com::Via<IDispatch, ICommandHolder>>;
};

template <class T>
class Factory : public com::FactoryRoot {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The objects made here cannot be part of an outer object, so aggregation is refused with the
    // standard code.
    if (outer) return CLASS_E_NOAGGREGATION;
    return com::Object<T>::CreateInstance(riid, out);
  }
};

template <class T>
HRESULT RegisterFactory(REFCLSID clsid, DWORD* cookie) {
  auto* factory = com::ObjectNoLock<Factory<T>>::Create();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, cookie);
  // COM takes its own reference when it registers a class object, so the one held here is given up
  // whether or not registration succeeded.
  factory->Release();
  return hr;
}

// The utilities add-in's class (the host's own choice).
inline constexpr CLSID CLSID_PrAnalyzerUtils = MakeGuid("{F51EBD39-DA2C-11D3-AFE6-0004AC968AC0}");

// This table and the two below are parallel: entry i of each describes the same class, as index 3
// does for the help service. RegisterHostClasses takes its count from this one, so an addition
// must go into all three at the same position.
const CLSID* const kNamedClasses[] = {&CLSID_PrProjectNavigator, &CLSID_WorkspaceMgr, &CLSID_PrProjectTree,
                                      &CLSID_PrHelpAddin, &CLSID_PrAnalyzerUtils};
const char* const kNamedProgIds[] = {"Pelorin.ProjectNavigator.1", "Pelorin.WorkspaceMgr.1", "Pelorin.ProjectTree.1",
                                     "Pelorin.HelpService.1", "Pelorin.Analyzer.Utils.1"};
const char* const kNamedDescriptions[] = {"Project Navigator", "Workspace Manager", "Project Tree", "Help Service",
                                          "Analyzer Utilities"};

}  // namespace

HRESULT CreateActivityResult(const std::u16string& name, LONG number, IUnknown** out) {
  if (!out) return E_POINTER;
  return com::Object<ActivityResult>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(out), name, number);
}

HRESULT SetNamedValue(IUnknown* result, const std::u16string& name, const VARIANT& value) {
  ActivityResult* own = OwnResult(result);
  if (!own) return E_INVALIDARG;
  // A second value under the same name replaces the first. The variant is copied, so the caller
  // keeps and clears its own.
  own->Values().named.insert_or_assign(name, OwnedValue(value));
  return S_OK;
}

HRESULT AddEnumeratedPair(IUnknown* result, const VARIANT& key, IUnknown* value) {
  ActivityResult* own = OwnResult(result);
  if (!own) return E_INVALIDARG;
  // Pairs are appended in call order and duplicate keys are kept; a null value is allowed and is
  // enumerated as a null interface.
  own->Values().pairs.emplace_back(OwnedValue(key), CComPtr<IUnknown>(value));
  return S_OK;
}

HRESULT RegisterHostClasses() {
  static std::mutex mutex;
  // Starts as a failure so that the first call does the registration. A success is remembered for
  // the process, while a failure makes the next call start again from the data object class.
  static HRESULT classes = E_FAIL;
  // Held to the end of the function, so concurrent callers neither register the factories twice
  // nor interleave their registry writes.
  std::lock_guard lock(mutex);
  if (FAILED(classes)) {
    DWORD cookie = 0;
    classes = RegisterDataObjectClass();
    if (SUCCEEDED(classes)) classes = RegisterFactory<CommandService>(CLSID_PrCommandService, &cookie);
    if (SUCCEEDED(classes)) classes = RegisterFactory<DataViewCommand>(CLSID_PrDataViewCommand, &cookie);
    if (SUCCEEDED(classes)) classes = RegisterFactory<SubsetBuilder>(CLSID_SubsetBuilder, &cookie);
    if (FAILED(classes)) return classes;
  }
  // The registry may be another one by now (a test's own home): write again.
  const std::string module = com::ModulePathOf(reinterpret_cast<const void*>(&RegisterHostClasses));
  for (std::size_t i = 0; i < std::size(kNamedClasses); ++i) {
    com::ClassRegistration cls{
        kNamedClasses[i], kNamedDescriptions[i], kNamedProgIds[i], nullptr, nullptr, nullptr, false};
    if (HRESULT hr = com::RegisterServerClass(cls, module); FAILED(hr)) return hr;
  }
  // The host type library, which the views' and the wizard's late-bound
  // calls load from the registry.
  return oleaut::RegisterTypeLibrary(&HostTypeLibrary(), reinterpret_cast<const void*>(&RegisterHostClasses));
}

}  // namespace host
