// The viewer's type-library entries, with the dispatch thunks of its two
// interfaces.
#include "viewer_typelib.h"

#include "MaltroveAI/ids.h"
#include "oleaut/dispatch.h"

namespace maltroveai {
namespace {

// Describes the viewer's types for the type library and turns calls by dispatch id into calls on
// its C++ interfaces. Each member row pairs an id and a name with a thunk, which takes the
// arguments out of DISPPARAMS, checks them and calls the method on self. kViewerTypes ties the
// member tables to their base interfaces and to the class. The casts from void* are unchecked, so
// self must point to the very interface whose table is in use.
IPrRavAradiv* Viewer(void* self) { return static_cast<IPrRavAradiv*>(self); }
IRAVAradiv* HandOver(void* self) { return static_cast<IRAVAradiv*>(self); }

// A by-reference argument of type `vt` in call position i, or null.
template <class T>
T* ByRef(DISPPARAMS* p, UINT i, VARTYPE vt) {
  VARIANTARG* a = oleaut::PositionalArg(p, i);
  // The type has to match exactly, with no conversion, because the callee writes through the
  // pointer: a VT_I2 variable passed for a LONG would be overrun.
  if (!a || a->vt != (vt | VT_BYREF)) return nullptr;
  return static_cast<T*>(a->byref);
}

// An integer argument in call position i.
HRESULT Long(DISPPARAMS* p, UINT i, LONG* out) {
  VARIANT v;
  VariantInit(&v);
  const HRESULT hr = oleaut::ArgAs(p, i, VT_I4, &v);
  // On failure *out is left alone, so the caller has to look at the result before using the value.
  if (SUCCEEDED(hr)) *out = v.lVal;
  return hr;
}

// The (BSTR* text, long* state) pair of the update methods.
template <HRESULT (IPrRavAradiv::*Method)(BSTR*, LONG*)>
HRESULT UpdateThunk(void* self, DISPPARAMS* p, VARIANT*) {
  BSTR* text = ByRef<BSTR>(p, 0, VT_BSTR);
  LONG* state = ByRef<LONG>(p, 1, VT_I4);
  // Both pointers are checked before the call, so the method gets neither as null. A missing
  // argument gives the same answer as one of the wrong type.
  if (!text || !state) return DISP_E_TYPEMISMATCH;
  return (Viewer(self)->*Method)(text, state);
}

template <HRESULT (IPrRavAradiv::*Method)()>
HRESULT PlainThunk(void* self, DISPPARAMS*, VARIANT*) {
  // The argument block is not looked at, so surplus arguments are not refused here.
  return (Viewer(self)->*Method)();
}

template <HRESULT (IPrRavAradiv::*Method)(LONG_PTR, LONG_PTR)>
HRESULT TwoArgThunk(void* self, DISPPARAMS* p, VARIANT*) {
  LONG a = 0, b = 0;
  HRESULT hr = Long(p, 0, &a);
  if (SUCCEEDED(hr)) hr = Long(p, 1, &b);
  // A failure on the first argument skips the second, and the method runs only when both were
  // converted. The two LONGs widen to LONG_PTR in the call.
  return FAILED(hr) ? hr : (Viewer(self)->*Method)(a, b);
}

HRESULT CopyStateThunk(void* self, DISPPARAMS* p, VARIANT*) {
  LONG reserved = 0;
  const HRESULT hr = Long(p, 0, &reserved);
  LONG* flags = ByRef<LONG>(p, 1, VT_I4);
  // A failed first argument is reported before a bad second one, so its own error code reaches the
  // caller rather than DISP_E_TYPEMISMATCH.
  if (FAILED(hr)) return hr;
  return flags ? Viewer(self)->GetCopyState(reserved, flags) : DISP_E_TYPEMISMATCH;
}

const oleaut::TypeParam kUpdateParams[] = {{u"pText", VT_BSTR | VT_BYREF}, {u"pState", VT_I4 | VT_BYREF}};
const oleaut::TypeParam kTwoParams[] = {{u"first", VT_I4}, {u"second", VT_I4}};
const oleaut::TypeParam kCopyStateParams[] = {{u"reserved", VT_I4}, {u"pFlags", VT_I4 | VT_BYREF}};

// One macro argument supplies both the published name and the method pointer, so the two cannot
// drift apart. Stringizing SelectAll and pasting u in front gives the UTF-16 literal u"SelectAll".
#define MALTROVEAI_PLAIN(id, name) \
  { id, u## #name, DISPATCH_METHOD, 0, &PlainThunk<&IPrRavAradiv::name>, {}, VT_EMPTY, u"method " #name }
#define MALTROVEAI_UPDATE(id, name) \
  { id, u## #name, DISPATCH_METHOD, 2, &UpdateThunk<&IPrRavAradiv::name>, kUpdateParams, VT_EMPTY, u"method " #name }
#define MALTROVEAI_TWO(id, name) \
  { id, u## #name, DISPATCH_METHOD, 2, &TwoArgThunk<&IPrRavAradiv::name>, kTwoParams, VT_EMPTY, u"method " #name }

// clang-format off
const oleaut::DispatchMember kViewerMembers[] = {
    MALTROVEAI_PLAIN(kDispidGetTuningAdvice, GetTuningAdvice),
    MALTROVEAI_UPDATE(kDispidOnUpdateGetTuningAdvice, OnUpdateGetTuningAdvice),
    MALTROVEAI_PLAIN(kDispidGotFocus, GotFocus),
    MALTROVEAI_UPDATE(kDispidOnUpdateDelete, OnUpdateDelete),
    MALTROVEAI_PLAIN(kDispidSelectAll, SelectAll),
    MALTROVEAI_UPDATE(kDispidOnUpdateSelectAll, OnUpdateSelectAll),
    MALTROVEAI_PLAIN(kDispidEditModuleResolution, EditModuleResolution),
    MALTROVEAI_UPDATE(kDispidOnUpdateEditModuleResolution, OnUpdateEditModuleResolution),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 0, UtilsMethod1),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 1, UtilsMethod2),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 2, UtilsMethod3),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 3, UtilsMethod4),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 4, UtilsMethod5),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 5, UtilsMethod6),
    MALTROVEAI_PLAIN(kDispidFirstUtilsCall + 6, CopyActiveView),
    MALTROVEAI_PLAIN(kDispidConnectUtilities, ConnectUtilities),
    MALTROVEAI_TWO(kDispidFirstUtilsTwoArgCall + 0, UtilsMethod8),
    MALTROVEAI_TWO(kDispidFirstUtilsTwoArgCall + 1, UtilsMethod9),
    MALTROVEAI_TWO(kDispidFirstUtilsTwoArgCall + 2, UtilsMethod10),
    MALTROVEAI_TWO(kDispidFirstUtilsTwoArgCall + 3, UtilsMethod11),
    MALTROVEAI_TWO(kDispidFirstUtilsTwoArgCall + 4, UtilsMethod12),
    MALTROVEAI_TWO(kDispidFirstUtilsTwoArgCall + 5, UtilsMethod13),
    {kDispidFirstUtilsTwoArgCall + 6, u"GetCopyState", DISPATCH_METHOD, 2, &CopyStateThunk, kCopyStateParams,
     VT_EMPTY, u"method GetCopyState"},
};
// clang-format on
#undef MALTROVEAI_PLAIN
#undef MALTROVEAI_UPDATE
#undef MALTROVEAI_TWO
// Eight viewer methods and fifteen forwarders make 23 rows; a row added or dropped without
// changing kUtilsForwarders stops the build.
static_assert(std::size(kViewerMembers) == 8 + kUtilsForwarders);

const oleaut::TypeParam kFrameParam[] = {{u"pIPrChildFrame", VT_UNKNOWN}};
const oleaut::TypeParam kFrameOutParam[] = {{u"pIPrChidlFrame", VT_UNKNOWN | VT_BYREF}};
const oleaut::TypeParam kCaptionParam[] = {{u"pStrCaption", VT_BSTR | VT_BYREF}};
const oleaut::TypeParam kHwndParam[] = {{u"hHWnd", VT_UI4 | VT_BYREF}};

const oleaut::DispatchMember kHandOverMembers[] = {
    {kDispidSetChildFrame, u"SetChildFrame", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       VARIANT v;
       VariantInit(&v);
       HRESULT hr = oleaut::ArgAs(p, 0, VT_UNKNOWN, &v);
       if (FAILED(hr)) return hr;
       hr = HandOver(self)->SetChildFrame(v.punkVal);
       // Cleared only after the call, so the reference held in v keeps the frame alive while
       // SetChildFrame runs. By COM's rules, a callee that keeps the pointer takes a reference of
       // its own.
       VariantClear(&v);
       return hr;
     },
     kFrameParam, VT_EMPTY, u"method SetChildFrame"},
    {kDispidGetChildFrame, u"GetChildFrame", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       IUnknown** out = ByRef<IUnknown*>(p, 0, VT_UNKNOWN);
       // The interface pointer is written straight into the caller's variable, so an argument that
       // is not VT_UNKNOWN by reference is refused before the method runs.
       return out ? HandOver(self)->GetChildFrame(out) : DISP_E_TYPEMISMATCH;
     },
     kFrameOutParam, VT_EMPTY, u"method GetChildFrame"},
    {kDispidGetCaption, u"GetCaption", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       BSTR* out = ByRef<BSTR>(p, 0, VT_BSTR);
       return out ? HandOver(self)->GetCaption(out) : DISP_E_TYPEMISMATCH;
     },
     kCaptionParam, VT_EMPTY, u"method GetCaption"},
    {kDispidGetHwnd, u"GetHwnd", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       ULONG* out = ByRef<ULONG>(p, 0, VT_UI4);
       // The window handle travels as a ULONG, so the caller has to pass a VT_UI4 variable by
       // reference; VT_I4 is refused.
       return out ? HandOver(self)->GetHwnd(out) : DISP_E_TYPEMISMATCH;
     },
     kHwndParam, VT_EMPTY, u"method GetHwnd"},
};

const GUID* const kDispatchBase[] = {&IID_IDispatch};
const GUID* const kUnknownBase[] = {&IID_IUnknown};
const GUID* const kViewerClass[] = {&IID_IPrRavAradiv, &DIID__IPrRavAradivEvents};
// Matches kViewerClass entry by entry: the first is the default interface to call, the second the
// default source of events.
const INT kViewerClassFlags[] = {IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
constexpr WORD kDual = static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);

const oleaut::TypeDescription kViewerTypes[] = {
    {&IID_IPrRavAradiv, u"IPrRavAradiv", TKIND_DISPATCH, kDual, u"IPrRavAradiv Interface", kViewerMembers,
     kDispatchBase},
    {&IID_IRAVAradiv, u"IRAVAradiv", TKIND_INTERFACE, 0, u"IRAVAradiv Interface", kHandOverMembers, kUnknownBase},
    {&DIID__IPrRavAradivEvents,
     u"_IPrRavAradivEvents",
     TKIND_DISPATCH,
     0,
     u"_IPrRavAradivEvents Interface",
     {},
     kDispatchBase},
    {&kViewerClsid,
     u"PrRavAradiv",
     TKIND_COCLASS,
     TYPEFLAG_FCANCREATE,
     u"PrRavAradiv Class",
     {},
     kViewerClass,
     kViewerClassFlags},
};

}  // namespace

// The span points into a static array, so it stays valid for as long as the library is loaded.
std::span<const oleaut::TypeDescription> ViewerTypeDescriptions() { return kViewerTypes; }

}  // namespace maltroveai
