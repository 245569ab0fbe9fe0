// The event-ratio manager, its evaluator and the server exports.
#include "event_ratio/event_ratio.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "com/factory.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "rowset_columns/rowset_columns.h"

namespace {

// Defines ratio columns over a set of event columns and computes their values row by row.
// CreateRatios builds the column objects and issues a cookie, GetEvaluator hands out an evaluator
// while that cookie is live, and ReleaseCookie ends it. The live cookies are shared by all
// managers in the process and are touched only under the lock. An evaluator keeps no link to its
// cookie: it works by position alone, so one obtained earlier still works after the release.
struct Cookies {
  std::mutex lock;
  std::set<ULONG> live;
  // Starts at 1, so the first cookie differs from a zero-initialised variable.
  ULONG next = 1;
};
// A local static is built on first use, and the language makes that safe when several threads
// arrive at once.
Cookies& TheCookies() {
  static Cookies c;
  return c;
}

class RatioEvaluator : public com::ObjectRoot, public ICustomEvaluator {
 public:
  using Interfaces = com::InterfaceTable<RatioEvaluator, ICustomEvaluator>;
  HRESULT Evaluate(VARIANT values, VARIANT* results) override {
    if (!results) return E_POINTER;
    VariantInit(results);
    if (values.vt != (VT_ARRAY | VT_R8) || !values.parray) return E_INVALIDARG;
    // These defaults describe an empty range, so the loop does nothing if the bounds cannot be
    // read.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(values.parray, 1, &lo);
    SafeArrayGetUBound(values.parray, 1, &hi);
    std::vector<double> v;
    for (LONG i = lo; i <= hi; ++i) {
      double x = 0;
      SafeArrayGetElement(values.parray, &i, &x);
      v.push_back(x);
    }
    // The size is unsigned, so subtracting 1 from an empty list would wrap to a huge number. Three
    // values give two ratios; one value or none gives an empty array.
    const ULONG ratios = v.empty() ? 0 : ULONG(v.size() - 1);
    SAFEARRAY* out = SafeArrayCreateVector(VT_VARIANT, 0, ratios);
    if (!out) return E_OUTOFMEMORY;
    for (LONG r = 0; r < LONG(ratios); ++r) {
      VARIANT x;
      VariantInit(&x);
      // For the values 4, 2, 1 the results are 0.5 and 0.25. With a first value of 0, x stays
      // VT_EMPTY and nothing is divided.
      if (v[0] != 0.0) x.vt = VT_R8, x.dblVal = v[std::size_t(r) + 1] / v[0];
      SafeArrayPutElement(out, &r, &x);
    }
    results->vt = VT_ARRAY | VT_VARIANT;
    results->parray = out;
    return S_OK;
  }
};

// An array of the wrong type gives an empty list, and an element without the column interface
// gives a null entry in its place. CreateRatios refuses both.
std::vector<CComPtr<IPrRowsetColumn>> ColumnsOf(const VARIANT& v) {
  std::vector<CComPtr<IPrRowsetColumn>> cols;
  if (v.vt != (VT_ARRAY | VT_UNKNOWN) || !v.parray) return cols;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    IUnknown* unk = nullptr;
    SafeArrayGetElement(v.parray, &i, &unk);
    CComQIPtr<IPrRowsetColumn> c(unk);
    // Reading the element added a reference, and the smart pointer took its own, so the raw one is
    // given back.
    if (unk) unk->Release();
    cols.push_back(CComPtr<IPrRowsetColumn>(c.p));
  }
  return cols;
}

class EventRatioObjectsMgr : public com::ObjectRoot, public IEventRatioObjectsMgr {
 public:
  using Interfaces = com::InterfaceTable<EventRatioObjectsMgr, IEventRatioObjectsMgr>;

  HRESULT CreateRatios(VARIANT eventColumns, VARIANT* ratioColumns, ULONG* cookie) override {
    if (!ratioColumns || !cookie) return E_POINTER;
    VariantInit(ratioColumns);
    const auto events = ColumnsOf(eventColumns);
    for (const auto& c : events)
      if (!c) return E_INVALIDARG;
    if (events.empty()) return E_INVALIDARG;
    CComPtr<IPrRowsetColumns> made;
    HRESULT hr = CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                                  reinterpret_cast<void**>(&made.p));
    if (FAILED(hr)) return hr;
    BSTR first = nullptr;
    events[0]->GetName(&first);
    // A single event is allowed: it gives an empty array and still a cookie.
    SAFEARRAY* out = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(events.size() - 1));
    if (!out) {
      SysFreeString(first);
      return E_OUTOFMEMORY;
    }
    for (std::size_t i = 1; i < events.size(); ++i) {
      BSTR name = nullptr;
      events[i]->GetName(&name);
      const std::u16string label =
          std::u16string(oleaut::BstrView(name)) + u" per " + std::u16string(oleaut::BstrView(first));
      SysFreeString(name);
      BSTR b = oleaut::AllocBstr(label);
      made->AddNewColumn(b, VT_VARIANT, 0, 0);
      SysFreeString(b);
      IUnknown* item = nullptr;
      // The new collection grows by one per pass, so event i is found at i - 1; the third event
      // becomes ratio column 1.
      made->Item(ULONG(i - 1), &item);
      LONG at = LONG(i - 1);
      SafeArrayPutElement(out, &at, item);
      // The array holds its own reference to the column, so the one from Item is released.
      if (item) item->Release();
    }
    SysFreeString(first);
    ratioColumns->vt = VT_ARRAY | VT_UNKNOWN;
    ratioColumns->parray = out;
    // The cookie is issued after the last step that can return an error, so a failed call leaves
    // none live.
    std::lock_guard guard(TheCookies().lock);
    *cookie = TheCookies().next++;
    TheCookies().live.insert(*cookie);
    return S_OK;
  }

  HRESULT ReleaseCookie(ULONG cookie) override {
    std::lock_guard guard(TheCookies().lock);
    // erase tests and removes in one step under the lock, so of two competing releases just one
    // gets S_OK.
    return TheCookies().live.erase(cookie) ? S_OK : E_INVALIDARG;
  }

  // The event columns are ignored, so the caller must pass Evaluate its values in the order used
  // for CreateRatios.
  HRESULT GetEvaluator(ULONG cookie, VARIANT, IUnknown** evaluator) override {
    if (!evaluator) return E_POINTER;
    *evaluator = nullptr;
    {
      std::lock_guard guard(TheCookies().lock);
      if (!TheCookies().live.count(cookie)) return E_INVALIDARG;
    }
    return com::Object<RatioEvaluator>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(evaluator));
  }
};

const com::ServerClass kClasses[] = {
    com::MakeServerClass<EventRatioObjectsMgr>({&CLSID_EventRatioObjectsMgr, "EventRatioObjectsMgr Class",
                                                "Keswin.EventRatioObjectsMgr.1", "Keswin.EventRatioObjectsMgr",
                                                "Apartment", nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
