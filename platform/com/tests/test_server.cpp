// A COM in-process server for the tests: a counter class whose connection
// point reports each change, and a singleton class, with the four library
// exports built from one class table.
#include <unistd.h>

#include "com/connection.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"
#include "test_interfaces.h"

namespace {

class TestCounter : public com::ObjectRoot, public ITestCounter, public com::ConnectionPointContainer {
 public:
  using Interfaces = com::InterfaceTable<TestCounter, ITestCounter, IConnectionPointContainer>;
  TestCounter() : events_(static_cast<ITestCounter*>(this), this, IID_ITestCounterEvents) {
    AddConnectionPoint(&events_);
  }
  HRESULT Increment(LONG by) override {
    LONG now;
    {
      std::lock_guard guard(Mutex());
      value_ += by;
      now = value_;
    }
    events_.ForEachSink([now](IUnknown* sink) { static_cast<ITestCounterEvents*>(sink)->OnChanged(now); });
    return S_OK;
  }
  HRESULT GetValue(LONG* value) override {
    if (!value) return E_POINTER;
    std::lock_guard guard(Mutex());
    *value = value_;
    return S_OK;
  }
  HRESULT GetProcessId(LONG* pid) override {
    if (!pid) return E_POINTER;
    *pid = static_cast<LONG>(getpid());
    return S_OK;
  }

 private:
  com::ConnectionPoint events_;
  LONG value_ = 0;
};

// The same class served as one instance per process.
class TestSingleton : public TestCounter {
 public:
  using Interfaces = com::InterfaceTable<TestSingleton, ITestCounter, IConnectionPointContainer>;
};

const com::ServerClass kClasses[] = {
    com::MakeServerClass<TestCounter>({&CLSID_TestCounter, "Test counter", "PelorinTest.Counter.1",
                                       "PelorinTest.Counter", com::kThreadingApartment, &LIBID_TestServer, true}),
    com::MakeSingletonServerClass<TestSingleton>(
        {&CLSID_TestSingleton, "Test singleton", "PelorinTest.Singleton.1", nullptr, nullptr, nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
