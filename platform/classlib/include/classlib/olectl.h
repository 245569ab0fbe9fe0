// Hosting COM controls in class-library windows, and event-sink maps.
//
// CWnd::CreateControl creates the control by class id, a site window (the
// CWnd itself) that stands for it among its siblings with the given control
// id, and connects the site's event sink to the control's event source (the
// interface given, else the control's first connection point). Events the
// control fires (IDispatch::Invoke on the sink) are looked up in the event
// sink map of the site's parent window object by (control id, dispid); the
// handler's parameters are converted from the event's arguments by the
// handler's own parameter types (long, short, double, BOOL-sized integers,
// BSTR, IDispatch*, IUnknown*, VARIANT*, and pointers to long, short,
// VARIANT_BOOL and BSTR for by-reference arguments). A handler answering
// BOOL FALSE lets the event go on to the base class's entries; void
// handlers take it.
//
// CreateControl gives the control a site (ctlhost::CreateSite) whose window
// is the CWnd, and activates it in place over the site's whole client area;
// the site window keeps the control's window at its own size and passes the
// focus on to it, and deactivates and closes the control when it goes.
//
// A COM error exception (oleaut::ComError) thrown by a message handler or an
// event handler stops at the window procedure or at the event dispatch: it
// is recorded for the thread (CaughtComErrors) and the message goes to the
// default procedure, the event is answered not handled with the error's
// HRESULT. Any other exception derived from std::exception is recorded the
// same way with E_UNEXPECTED and IID_NULL.
#pragma once

#include <string>
#include <tuple>
#include <vector>
#include <type_traits>
#include <utility>

#include "classlib/wnd.h"
#include "com/connection.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"

namespace classlib {

// One exception stopped by the window procedure or the event dispatch.
struct CaughtComError {
  HRESULT hr;
  IID iid;           // the interface the failed call was made on
  std::string what;  // the exception's text
  UINT message;      // the window message, or 0 for an event
  DISPID dispid;     // the event, or 0 for a window message
};

// The errors caught on this thread so far, oldest first; the list is emptied.
std::vector<CaughtComError> TakeCaughtComErrors();
// Adds one to this thread's list (used by the window procedure and the dispatch).
void RecordCaughtComError(CaughtComError error);

}  // namespace classlib

struct AFX_EVENT {
  DISPID dispid;
  DISPPARAMS* params;
  HRESULT hr = S_OK;  // DISP_E_TYPEMISMATCH / DISP_E_BADPARAMCOUNT when arguments do not fit
};

using AfxEventInvoker = bool (*)(CCmdTarget* target, AFX_PMSG pmf, DISPPARAMS* params, HRESULT* hr, BOOL* handled);

struct AFX_EVENTSINKMAP_ENTRY {
  UINT nCtrlID;  // 0 ends the table
  DISPID dispid;
  AFX_PMSG pfn;
  AfxEventInvoker invoke;
};
struct AFX_EVENTSINKMAP {
  const AFX_EVENTSINKMAP* (*pfnGetBaseMap)();
  const AFX_EVENTSINKMAP_ENTRY* lpEntries;
};

namespace classlib::detail {

// Converts event argument `v` to a handler parameter of type P.
template <class P>
bool FromVariant(VARIANT& v, P& out) {
  using T = std::remove_cv_t<P>;
  VARIANT* src = &v;
  if constexpr (std::is_same_v<T, VARIANT*>) {
    out = (v.vt == (VT_VARIANT | VT_BYREF)) ? v.pvarVal : &v;
    return true;
  } else if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, BSTR>) {
    using E = std::remove_pointer_t<T>;
    VARTYPE want = 0;
    if constexpr (std::is_same_v<E, LONG>)
      want = VT_I4;
    else if constexpr (std::is_same_v<E, SHORT>)
      want = VT_I2;  // also VARIANT_BOOL
    else if constexpr (std::is_same_v<E, DOUBLE>)
      want = VT_R8;
    else if constexpr (std::is_same_v<E, BSTR>)
      want = VT_BSTR;
    else if constexpr (std::is_same_v<E, IDispatch>) {
      if (v.vt != VT_DISPATCH) return false;
      out = v.pdispVal;
      return true;
    } else if constexpr (std::is_same_v<E, IUnknown>) {
      if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return false;
      out = v.punkVal;
      return true;
    } else {
      static_assert(sizeof(E) == 0, "unsupported event parameter type");
    }
    if (!(v.vt & VT_BYREF)) return false;
    VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
    if (base != want && !(want == VT_I2 && base == VT_BOOL)) return false;
    out = reinterpret_cast<T>(v.byref);
    return true;
  } else {
    VARTYPE want;
    if constexpr (std::is_same_v<T, LONG> || std::is_same_v<T, int>)
      want = VT_I4;
    else if constexpr (std::is_same_v<T, SHORT>)
      want = VT_I2;
    else if constexpr (std::is_same_v<T, DOUBLE>)
      want = VT_R8;
    else if constexpr (std::is_same_v<T, float>)
      want = VT_R4;
    else if constexpr (std::is_same_v<T, BSTR>)
      want = VT_BSTR;
    else
      static_assert(sizeof(T) == 0, "unsupported event parameter type");
    VARIANT conv;
    VariantInit(&conv);
    if (FAILED(VariantChangeType(&conv, src, 0, want))) return false;
    if constexpr (std::is_same_v<T, BSTR>) {
      // Borrowed for the call: the event's own text when it is one.
      if (v.vt == VT_BSTR) {
        out = v.bstrVal;
        VariantClear(&conv);
      } else {
        v = conv;  // the converted text replaces the argument and is freed with it
        out = v.bstrVal;
      }
    } else if constexpr (std::is_same_v<T, LONG> || std::is_same_v<T, int>) {
      out = static_cast<T>(conv.lVal);
    } else if constexpr (std::is_same_v<T, SHORT>) {
      out = conv.iVal;
    } else if constexpr (std::is_same_v<T, DOUBLE>) {
      out = conv.dblVal;
    } else {
      out = conv.fltVal;
    }
    return true;
  }
}

template <class T, class R, class... A, std::size_t... I>
bool InvokeWith(CCmdTarget* target, R (T::*fn)(A...), DISPPARAMS* params, HRESULT* hr, BOOL* handled,
                std::index_sequence<I...>) {
  std::tuple<std::remove_cv_t<std::remove_reference_t<A>>...> args;
  bool ok = true;
  // rgvarg holds the arguments last first.
  ((ok = ok && FromVariant(params->rgvarg[params->cArgs - 1 - I], std::get<I>(args))), ...);
  if (!ok) {
    *hr = DISP_E_TYPEMISMATCH;
    return false;
  }
  T* self = static_cast<T*>(target);
  if constexpr (std::is_void_v<R>) {
    (self->*fn)(std::get<I>(args)...);
    *handled = TRUE;
  } else {
    *handled = (self->*fn)(std::get<I>(args)...) ? TRUE : FALSE;
  }
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class T, class R, class... A>
bool Invoke(CCmdTarget* target, AFX_PMSG pmf, DISPPARAMS* params, HRESULT* hr, BOOL* handled) {
  if (!params || params->cArgs != sizeof...(A)) {
    *hr = DISP_E_BADPARAMCOUNT;
    return false;
  }
  auto fn = reinterpret_cast<R (T::*)(A...)>(pmf);
  return InvokeWith<T, R, A...>(target, fn, params, hr, handled, std::index_sequence_for<A...>{});
}

template <class T, class R, class... A>
AFX_EVENTSINKMAP_ENTRY EventEntry(UINT id, DISPID dispid, R (T::*fn)(A...)) {
  return {id, dispid, reinterpret_cast<AFX_PMSG>(fn), &Invoke<T, R, A...>};
}
#pragma GCC diagnostic pop

}  // namespace classlib::detail

#define DECLARE_EVENTSINK_MAP()                             \
 public:                                                    \
  static const AFX_EVENTSINKMAP* GetThisEventSinkMap();     \
                                                            \
 protected:                                                 \
  const AFX_EVENTSINKMAP* GetEventSinkMap() const override; \
                                                            \
 public:

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                              \
  const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const { return GetThisEventSinkMap(); } \
  const AFX_EVENTSINKMAP* theClass::GetThisEventSinkMap() {                                   \
    using TheBaseClass = baseClass;                                                           \
    static const AFX_EVENTSINKMAP_ENTRY _eventEntries[] = {
#define ON_EVENT(theClass, id, dispid, fn, vtsParams) classlib::detail::EventEntry(id, dispid, &theClass::fn),
#define END_EVENTSINK_MAP()                                                                \
  { 0, 0, nullptr, nullptr }                                                               \
  }                                                                                        \
  ;                                                                                        \
  static const AFX_EVENTSINKMAP map = {&TheBaseClass::GetThisEventSinkMap, _eventEntries}; \
  return &map;                                                                             \
  }

// The parameter lists written in ON_EVENT entries (the handler's own types
// decide the conversions; these document the entry).
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PBOOL "\x4B"
#define VTS_PBSTR "\x48"
