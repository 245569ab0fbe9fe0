// A client process for the server tests: creates the test counter by
// version-independent ProgID, by versioned ProgID and by CLSID, advises a
// sink, and checks the events that come back.
//
//   com_test_client create   -> prints "pid <server pid>" and "events <n>"
//   com_test_client missing  -> exits 0 when creation answers REGDB_E_CLASSNOTREG
// Any failed step prints what failed and exits 1.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "com/object.h"
#include "com/runtime.h"
#include "test_interfaces.h"

namespace {

// Exercises a registered server from a separate process and reports through printed text and the
// exit status. Create goes from name lookup to object creation to events, with Sink recording the
// values that the counter sends through its connection point. Missing checks the opposite state,
// after the server has been unregistered. Both stop at the first failed step through Fail, and
// main brackets them with COM initialization.
class Sink : public com::ObjectRoot, public ITestCounterEvents {
 public:
  using Interfaces = com::InterfaceTable<Sink, ITestCounterEvents>;
  HRESULT OnChanged(LONG value) override {
    seen.push_back(value);
    return S_OK;
  }
  // Values in order of arrival, so both a lost event and one too many show up in the comparison.
  std::vector<LONG> seen;
};

// Returns the exit status for a failed step, so callers can report and leave in one statement.
int Fail(const char* what, HRESULT hr) {
  std::printf("failed %s 0x%08X\n", what, static_cast<unsigned>(hr));
  return 1;
}

int Create() {
  CLSID fromIndependent{}, fromVersioned{};
  HRESULT hr = CLSIDFromProgID(kTestCounterIndependentProgId, &fromIndependent);
  if (FAILED(hr)) return Fail("CLSIDFromProgID independent", hr);
  hr = CLSIDFromProgID(kTestCounterProgId, &fromVersioned);
  if (FAILED(hr)) return Fail("CLSIDFromProgID versioned", hr);
  // Both names must lead to the same class, whichever of them a program uses.
  if (fromIndependent != CLSID_TestCounter || fromVersioned != CLSID_TestCounter)
    return Fail("ProgID names another class", E_FAIL);
  LPOLESTR progId = nullptr;
  hr = ProgIDFromCLSID(CLSID_TestCounter, &progId);
  if (FAILED(hr)) return Fail("ProgIDFromCLSID", hr);
  // Compared before the string is freed; ProgIDFromCLSID hands its memory to the caller.
  const bool sameProgId = std::u16string_view(progId) == kTestCounterProgId;
  CoTaskMemFree(progId);
  if (!sameProgId) return Fail("ProgIDFromCLSID text", E_FAIL);

  CComPtr<ITestCounter> byProgId, byClsid;
  hr = byProgId.CoCreateInstance(kTestCounterIndependentProgId, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return Fail("create by ProgID", hr);
  hr = CoCreateInstance(CLSID_TestCounter, nullptr, 0x17, IID_ITestCounter, reinterpret_cast<void**>(&byClsid));
  if (FAILED(hr)) return Fail("create by CLSID", hr);
  // An ordinary class makes a new object for each creation.
  if (byProgId == byClsid) return Fail("two creations gave one object", E_FAIL);

  CComPtr<IConnectionPointContainer> container;
  hr = byClsid.QueryInterface(&container);
  if (FAILED(hr)) return Fail("QueryInterface container", hr);
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_ITestCounterEvents, &point);
  if (FAILED(hr)) return Fail("FindConnectionPoint", hr);
  com::Object<Sink>* sink = nullptr;
  com::Object<Sink>::CreateInstance(&sink);
  // Holds a reference until the end of the function, so the sink can still be read after Unadvise.
  // The cast names the interface through which IUnknown is reached.
  CComPtr<IUnknown> sinkRef(static_cast<ITestCounterEvents*>(sink));
  DWORD cookie = 0;
  hr = point->Advise(sinkRef, &cookie);
  if (FAILED(hr)) return Fail("Advise", hr);
  // The counter starts at 0 and reports its new value, so adding 2 and then 3 gives the events 2
  // and 5.
  byClsid->Increment(2);
  byClsid->Increment(3);
  hr = point->Unadvise(cookie);
  if (FAILED(hr)) return Fail("Unadvise", hr);
  byClsid->Increment(100);  // after Unadvise: not delivered
  if (sink->seen != std::vector<LONG>{2, 5}) return Fail("events", E_FAIL);

  LONG pid = 0;
  byProgId->GetProcessId(&pid);
  // ServerTest parses this line and the next with sscanf, so their wording and order must stay in
  // step with it.
  std::printf("pid %ld self %ld\n", static_cast<long>(pid), static_cast<long>(getpid()));
  std::printf("events %zu\n", sink->seen.size());
  return 0;
}

// Succeeds when both the class and its ProgID are gone; the two lookups fail with different codes.
int Missing() {
  CComPtr<ITestCounter> counter;
  HRESULT hr =
      CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, reinterpret_cast<void**>(&counter));
  if (hr != REGDB_E_CLASSNOTREG) return Fail("creation after unregistering", hr);
  CLSID clsid;
  hr = CLSIDFromProgID(kTestCounterIndependentProgId, &clsid);
  if (hr != CO_E_CLASSSTRING) return Fail("ProgID after unregistering", hr);
  std::printf("missing\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CoInitialize(nullptr);
  // Stays 2 when the argument matches neither command, the same status as a wrong argument count.
  int status = 2;
  if (std::strcmp(argv[1], "create") == 0) status = Create();
  if (std::strcmp(argv[1], "missing") == 0) status = Missing();
  // The interface pointers are local to Create and Missing, so they have been released by now.
  CoUninitialize();
  return status;
}
