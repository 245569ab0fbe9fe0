// The interfaces and identifiers of the test server library, shared by the
// server, the client program and the tests.
#pragma once

#include "com/connection.h"
#include "com/unknown.h"

// Events of a counter: called once per change, with the new value.
struct ITestCounterEvents : IUnknown {
  virtual HRESULT OnChanged(LONG value) = 0;
};
PELORIN_INTERFACE_ID(ITestCounterEvents, "{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E01}");

struct ITestCounter : IUnknown {
  virtual HRESULT Increment(LONG by) = 0;
  virtual HRESULT GetValue(LONG* value) = 0;
  // The process the object lives in, so a test can tell where it was made.
  virtual HRESULT GetProcessId(LONG* pid) = 0;
};
PELORIN_INTERFACE_ID(ITestCounter, "{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E02}");

inline constexpr CLSID CLSID_TestCounter = MakeGuid("{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E03}");
inline constexpr CLSID CLSID_TestSingleton = MakeGuid("{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E04}");
inline constexpr GUID LIBID_TestServer = MakeGuid("{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E05}");

inline constexpr const char16_t* kTestCounterProgId = u"PelorinTest.Counter.1";
inline constexpr const char16_t* kTestCounterIndependentProgId = u"PelorinTest.Counter";
