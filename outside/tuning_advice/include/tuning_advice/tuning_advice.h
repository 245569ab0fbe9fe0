// The tuning-advice context: the description of what the engineer selected
// that the host's tuning assistant reads. One in-process COM class,
// TuningAdviceContext ({BD7FE9B5-4551-11D4-A244-009027319A8A}); the system
// adds scopes through ITuningAdviceContext ({9E20C96F-...}) slot 3, the
// assistant reads them back through ITuningAdviceScopes (ours).
//
// A scope is one selected process, thread, module or hotspot: the activity
// result and result file it belongs to and what identifies it. Texts a level
// does not know are empty (a null BSTR reads as empty), numbers -1. The
// context keeps every scope in the order added, with a counted reference to
// its activity result, until it goes. AddScope refuses a scope without an
// activity result with E_INVALIDARG. Costs: a copy of the texts per scope.
// Any thread; calls are serialised on the object's lock.
#pragma once

#include <string>

#include "base/guid.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "oleaut/bstr.h"

inline constexpr CLSID CLSID_TuningAdviceContext = MakeGuid("{BD7FE9B5-4551-11D4-A244-009027319A8A}");

struct ITuningAdviceContext : IUnknown {
  // slot 3: adds a scope; the arguments in the order the system passes them.
  virtual HRESULT AddScope(IUnknown* activityResult, BSTR resultFile, BSTR processPath, BSTR processName,
                           BSTR moduleText, BSTR moduleName, BSTR threadName, BSTR threadUserDefined, LONG rangeStart,
                           LONG rangeEnd, BSTR modulePath, LONG processId, LONG moduleId, LONG threadId) = 0;
};
PELORIN_INTERFACE_ID(ITuningAdviceContext, "{9E20C96F-4550-11D4-A244-009027319A8A}");

// One scope as kept.
struct TuningScope {
  CComPtr<IUnknown> activityResult;
  std::u16string resultFile;  // a database file of the result
  std::u16string processPath, processName;
  std::u16string moduleText, moduleName;
  std::u16string threadName, threadUserDefined;
  LONG rangeStart = -1;  // hotspot range, -1 and -1 for none
  LONG rangeEnd = -1;
  std::u16string modulePath;
  LONG processId = -1, moduleId = -1, threadId = -1;
};

// The tuning assistant's side.
struct ITuningAdviceScopes : IUnknown {
  virtual HRESULT ScopeCount(LONG* count) = 0;
  // A copy of scope `index` (from 0); E_INVALIDARG out of range.
  virtual HRESULT GetScope(LONG index, TuningScope* scope) = 0;
};
PELORIN_INTERFACE_ID(ITuningAdviceScopes, "{9E20C970-4550-11D4-A244-009027319A8A}");
