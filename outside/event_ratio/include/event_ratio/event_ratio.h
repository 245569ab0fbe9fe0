// The event-ratio manager ("Keswin.EventRatioObjectsMgr") and its evaluator.
//
// Given the event columns of a joined rowset (column objects), the manager
// defines one ratio per event column after the first: that event's count
// divided by the first event's count, named "<event> per <first event>". It
// answers the ratio columns (column objects of type VARIANT), a cookie and an
// evaluator that turns one row's event values into the ratio values (VT_R8;
// VT_EMPTY where the first event is 0). Cookies are process-wide and each is
// given back once; a second release answers E_INVALIDARG. O(events) per row.
#pragma once

#include "base/guid.h"
#include "com/unknown.h"
#include "oleaut/variant.h"

inline constexpr CLSID CLSID_EventRatioObjectsMgr = MakeGuid("{A5B015B4-0EBA-11D4-AFCC-006094EB2BB5}");

struct IEventRatioObjectsMgr : IUnknown {
  // eventColumns: VT_ARRAY|VT_UNKNOWN; ratioColumns receives VT_ARRAY|VT_UNKNOWN.
  virtual HRESULT CreateRatios(VARIANT eventColumns, VARIANT* ratioColumns, ULONG* cookie) = 0;
  virtual HRESULT ReleaseCookie(ULONG cookie) = 0;
  virtual HRESULT GetEvaluator(ULONG cookie, VARIANT eventColumns, IUnknown** evaluator) = 0;
};
PELORIN_INTERFACE_ID(IEventRatioObjectsMgr, "{A5B015B3-0EBA-11D4-AFCC-006094EB2BB5}");

struct ICustomEvaluator : IUnknown {
  // values: VT_ARRAY|VT_R8, one per event column; results: VT_ARRAY|VT_VARIANT.
  virtual HRESULT Evaluate(VARIANT values, VARIANT* results) = 0;
};
PELORIN_INTERFACE_ID(ICustomEvaluator, "{C31B2889-67A0-46E1-B09E-378D68F5F320}");
