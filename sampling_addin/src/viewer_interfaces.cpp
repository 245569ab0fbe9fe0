// The sampling viewer's interfaces for the host and the other components:
// IPrRavAradiv with its forwarders to the utilities add-in, IRAVAradiv, the
// data view (forwarded to the presentation's, with the viewer's own
// fallbacks), help context, caption provider, and the viewer's entries of
// the type library RAVARADIVLib.
#include <string>

#include "addin.h"
#include "brevik/presentation.h"
#include "classlib/module.h"
#include "maltrove/presentations/subjects.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "viewer.h"
#include "viewer_typelib.h"

namespace maltroveai {
namespace {

// Command ids sent as the wParam of WM_COMMAND. They fit in 16 bits, so the high word stays 0, as
// it does for a menu command.
constexpr UINT kTuningAdvice = 32809;
constexpr UINT kEditModuleResolution = 57252;
constexpr UINT kViewerSelectAll = 57254;

// A one-element array (lower bound 0) in a VARIANT: E_OUTOFMEMORY when it
// cannot be made, the array's error when the element cannot be stored.
HRESULT OneElementArray(VARTYPE vt, void* element, VARIANT* out) {
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, 1);
  if (!array) return E_OUTOFMEMORY;
  LONG index = 0;
  // SafeArrayPutElement stores a copy. For VT_BSTR the element is the BSTR itself, while for VT_I4
  // it is the address of the number, which is why the two callers pass different things.
  const HRESULT hr = SafeArrayPutElement(array, &index, element);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  // The VARIANT is written only on success and is not cleared first, so it must come in holding
  // nothing that needs freeing. The caller then owns the array.
  out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  out->parray = array;
  return S_OK;
}

// Whether the presentation's position-2 answer is VARIANT_TRUE.
bool PresentationKindHolds(IPrDataView* view, LONG kind) {
  if (!view) return false;
  CComVariant answer;
  // The test is strict: S_FALSE, another variant type or a boolVal of 1 all count as no, since
  // VARIANT_TRUE is -1.
  return view->ViewKinds(kind, &answer) == S_OK && answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
}

}  // namespace

// --- IPrRavAradiv ----------------------------------------------------------------

void SamplingViewer::SendToPresentation(UINT command) {
  AFX_MANAGE_STATE(ModuleState());
  // The send is synchronous and its result is dropped, so the commands built on it answer S_OK
  // whether or not a presentation received them.
  if (PresentationIsWindow()) ::SendMessageA(presentation_, WM_COMMAND, command, 0);
}

HRESULT SamplingViewer::GetTuningAdvice() {
  SendToPresentation(kTuningAdvice);
  return S_OK;
}

HRESULT SamplingViewer::SelectAll() {
  SendToPresentation(kViewerSelectAll);
  return S_OK;
}

HRESULT SamplingViewer::EditModuleResolution() {
  SendToPresentation(kEditModuleResolution);
  return S_OK;
}

namespace {
// The update methods: the command is enabled (bit 0) while a presentation
// is shown; the text is left as it is.
HRESULT Enable(bool shown, LONG* state) {
  // The bit is added and the others are kept, so a state of 2 becomes 3. Without a presentation
  // the state stays as the caller set it; it is not cleared here.
  if (shown && state) *state |= 1;
  return S_OK;
}
}  // namespace

HRESULT SamplingViewer::OnUpdateGetTuningAdvice(BSTR*, LONG* state) { return Enable(PresentationIsWindow(), state); }
HRESULT SamplingViewer::OnUpdateSelectAll(BSTR*, LONG* state) { return Enable(PresentationIsWindow(), state); }
HRESULT SamplingViewer::OnUpdateEditModuleResolution(BSTR*, LONG* state) {
  return Enable(PresentationIsWindow(), state);
}

HRESULT SamplingViewer::ConnectUtilities() {
  // The interface is fetched once and kept; while it is missing, each call walks again from the
  // shell through the add-in manager to the add-in, so one loaded later is still found.
  if (utils_) return S_OK;
  CComPtr<IPrShell> shell = ModuleShell();
  CComPtr<IPrAddinManager> manager;
  if (!shell || FAILED(shell->GetAddinManager(&manager.p)) || !manager) return E_FAIL;
  CComBSTR id;
  HRESULT hr = manager->IsAddinLoaded(CComBSTR(kAnalyzerUtilsProgId), &id);
  // Anything but S_OK goes back unchanged, a success code such as S_FALSE included, so callers
  // have to compare with S_OK rather than use SUCCEEDED.
  if (hr != S_OK) return hr;
  CComPtr<IUnknown> addin;
  hr = manager->GetAddin(id, &addin.p);
  if (SUCCEEDED(hr) && addin) addin->QueryInterface(IID_IPrAnalyzerUtils, reinterpret_cast<void**>(&utils_.p));
  return hr;
}

template <class Call>
HRESULT SamplingViewer::ForwardToUtils(Call call) {
  // Both tests are needed: ConnectUtilities returns the result of GetAddin, which can be S_OK
  // while the add-in lacks the interface and utils_ is still null.
  if (ConnectUtilities() != S_OK || !utils_) return E_UNEXPECTED;
  return call(utils_.p);
}

HRESULT SamplingViewer::UtilsMethod1() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->Method1(); });
}
HRESULT SamplingViewer::UtilsMethod2() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->Method2(); });
}
HRESULT SamplingViewer::UtilsMethod3() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->Method3(); });
}
HRESULT SamplingViewer::UtilsMethod4() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->Method4(); });
}
HRESULT SamplingViewer::UtilsMethod5() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->Method5(); });
}
HRESULT SamplingViewer::UtilsMethod6() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->Method6(); });
}
HRESULT SamplingViewer::CopyActiveView() {
  return ForwardToUtils([](IPrAnalyzerUtils* u) { return u->CopyActiveView(); });
}
HRESULT SamplingViewer::UtilsMethod8(LONG_PTR a, LONG_PTR b) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->Method8(a, b); });
}
HRESULT SamplingViewer::UtilsMethod9(LONG_PTR a, LONG_PTR b) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->Method9(a, b); });
}
HRESULT SamplingViewer::UtilsMethod10(LONG_PTR a, LONG_PTR b) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->Method10(a, b); });
}
HRESULT SamplingViewer::UtilsMethod11(LONG_PTR a, LONG_PTR b) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->Method11(a, b); });
}
HRESULT SamplingViewer::UtilsMethod12(LONG_PTR a, LONG_PTR b) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->Method12(a, b); });
}
HRESULT SamplingViewer::UtilsMethod13(LONG_PTR a, LONG_PTR b) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->Method13(a, b); });
}
// The add-in's answer is returned as it is; flags is not written here when the add-in cannot be
// reached.
HRESULT SamplingViewer::GetCopyState(LONG reserved, LONG* flags) {
  return ForwardToUtils([=](IPrAnalyzerUtils* u) { return u->GetCopyState(reserved, flags); });
}

// --- IRAVAradiv ------------------------------------------------------------------

HRESULT SamplingViewer::SetChildFrame(IUnknown* frame) {
  // Held without a count: the host closes the control before the frame goes.
  frame_ = nullptr;
  if (frame) {
    // The query's own count is released at the end of this block, which leaves the bare pointer.
    // An object without IPrChildFrame gives null, the same as passing no frame.
    CComQIPtr<IPrChildFrame> asFrame(frame);
    frame_ = asFrame.p;
  }
  return S_OK;
}

HRESULT SamplingViewer::GetChildFrame(IUnknown** frame) {
  if (!frame) return E_POINTER;
  *frame = frame_;
  // The caller receives a reference of its own to release, although the viewer holds none. Without
  // a frame the answer is S_OK with null.
  if (frame_) frame_->AddRef();
  return S_OK;
}

HRESULT SamplingViewer::GetCaption(BSTR* caption) {
  if (!caption) return E_POINTER;
  *caption = nullptr;
  // No presentation is not an error: the caller gets S_OK and a null caption. The fixed text below
  // is for a presentation window that lacks ISAMPresentation.
  if (!PresentationIsWindow()) return S_OK;
  if (CComPtr<ISAMPresentation> presentation = PresentationAs<ISAMPresentation>())
    presentation->GetCaption(caption);
  else
    *caption = oleaut::AllocBstr(u"Sampling Result");
  return S_OK;
}

// The handle travels as 32 bits, which loses nothing on 64-bit Windows because window handles have
// only 32 significant bits there.
HRESULT SamplingViewer::GetHwnd(ULONG* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = PresentationIsWindow() ? static_cast<ULONG>(reinterpret_cast<UINT_PTR>(presentation_)) : 0;
  return S_OK;
}

// --- IPrHelpContext ----------------------------------------------------------------

HRESULT SamplingViewer::GetHelpContext(BSTR* helpFile, LONG* topic) {
  // S_FALSE means there is no help to offer. S_OK does not promise that the outputs were written:
  // without a header subject, or when GetHelpInfo fails, they keep the caller's values.
  if (!PresentationIsWindow() || !help_) return S_FALSE;
  if (CComPtr<ISAMHeaderSubject> header = PresentationAs<ISAMHeaderSubject>()) {
    BSTR file = nullptr;
    LONG id = 0;
    if (SUCCEEDED(header->GetHelpInfo(&file, &id))) {
      // The string passes to the caller, or is freed here when the caller did not ask for it.
      if (helpFile)
        *helpFile = file;
      else
        SysFreeString(file);
      if (topic) *topic = id;
    } else {
      // A failing call may still have allocated the string; SysFreeString accepts null if it did
      // not.
      SysFreeString(file);
    }
  }
  return S_OK;
}

HRESULT SamplingViewer::SetHelpService(IUnknown* helpService) {
  // The smart pointer counts the new service and releases the old one; null removes it, after
  // which GetHelpContext answers S_FALSE.
  help_ = helpService;
  return S_OK;
}

// --- IPrCaptionProvider --------------------------------------------------------------

HRESULT SamplingViewer::GetCaption(LONG_PTR, LONG_PTR, LONG_PTR, BSTR* caption, LONG* handled) {
  if (!caption || !handled) return E_POINTER;
  // The caption is in-out: the old string is freed before it is replaced, so the caller must pass
  // null or a valid BSTR, never an uninitialised one.
  SysFreeString(*caption);
  *caption = nullptr;
  *handled = 1;
  return GetCaption(caption);
}

// --- IPrDataView ---------------------------------------------------------------------

CComPtr<IPrDataView> SamplingViewer::PresentationDataView() const { return PresentationAs<IPrDataView>(); }

HRESULT SamplingViewer::ViewNames(VARIANT* names) {
  if (!names) return E_FAIL;
  CComBSTR caption;
  BSTR element = nullptr;
  if (SUCCEEDED(GetCaption(&caption))) {
    const std::u16string_view text = oleaut::BstrView(caption);
    const std::size_t blank = text.find(u' ');
    // The name is the caption's first word plus " View": in "Sampling Result" the blank is at
    // index 8, which gives "Sampling View". A caption without a blank contributes nothing, leaving
    // just " View".
    std::u16string name(blank == std::u16string_view::npos ? std::u16string_view() : text.substr(0, blank));
    name += u" View";
    element = oleaut::AllocBstr(name);
  }
  const HRESULT hr = OneElementArray(VT_BSTR, element, names);
  SysFreeString(element);  // the array holds its own copy
  return hr;
}

HRESULT SamplingViewer::ViewKinds(LONG kind, VARIANT* kinds) {
  if (!kinds) return E_FAIL;
  // Only a kind the presentation itself confirms is answered, with an array holding a single 0;
  // ViewNumbers applies the same test and returns the same 0 as a vector.
  if (!PresentationKindHolds(PresentationDataView(), kind)) return E_NOTIMPL;
  LONG zero = 0;
  return OneElementArray(VT_I4, &zero, kinds);
}

std::vector<std::int32_t> SamplingViewer::ViewNumbers(std::int32_t value) {
  if (PresentationKindHolds(PresentationDataView(), value)) return {0};
  return {};
}

// The forwarded positions: the presentation's data view answers, or E_FAIL
// without one or with a zero argument the position needs.
#define MALTROVEAI_FORWARD(required, call)              \
  do {                                                  \
    if (!(required)) return E_FAIL;                     \
    CComPtr<IPrDataView> view = PresentationDataView(); \
    return view ? view->call : E_FAIL;                  \
  } while (false)

// The first macro argument is checked before the presentation is looked up, so Method3(5, 0) is
// E_FAIL whatever is shown. The second is pasted after "view->" and therefore uses this method's
// parameter names.
HRESULT SamplingViewer::Method3(LONG_PTR a, LONG_PTR b) { MALTROVEAI_FORWARD(b != 0, Method3(a, b)); }
HRESULT SamplingViewer::Method6(LONG_PTR a, LONG_PTR b) { MALTROVEAI_FORWARD(b != 0, Method6(a, b)); }
// No argument is required here, so a zero b still reaches the presentation.
HRESULT SamplingViewer::Method7(LONG_PTR a, LONG_PTR b) { MALTROVEAI_FORWARD(true, Method7(a, b)); }
HRESULT SamplingViewer::Method8(LONG_PTR a, LONG_PTR b) { MALTROVEAI_FORWARD(b != 0, Method8(a, b)); }
HRESULT SamplingViewer::Method9(LONG_PTR a, LONG_PTR b) { MALTROVEAI_FORWARD(b != 0, Method9(a, b)); }
HRESULT SamplingViewer::Method10(LONG_PTR a, LONG_PTR b) { MALTROVEAI_FORWARD(b != 0, Method10(a, b)); }
HRESULT SamplingViewer::SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) {
  MALTROVEAI_FORWARD(g != 0, SetValue(a, b, c, d, e, f, g));
}
HRESULT SamplingViewer::Method19(LONG_PTR a, SHORT b, SHORT c, SHORT d, LONG_PTR e) {
  MALTROVEAI_FORWARD(true, Method19(a, b, c, d, e));
}
HRESULT SamplingViewer::Method24(LONG_PTR a) { MALTROVEAI_FORWARD(a != 0, Method24(a)); }
#undef MALTROVEAI_FORWARD

HRESULT SamplingViewer::Columns(LONG_PTR which, IUnknown** columns) {
  if (!columns || !PresentationIsWindow()) return E_INVALIDARG;
  if (CComPtr<IPrDataView> view = PresentationDataView()) {
    const HRESULT hr = view->Columns(which, columns);
    // Only E_NOTIMPL leads on to the presentation's own column list; any other answer of the data
    // view, errors included, is final.
    if (hr != E_NOTIMPL) return hr;
  }
  CComPtr<ISAMPresentation> presentation = PresentationAs<ISAMPresentation>();
  if (!presentation) return E_FAIL;
  CComPtr<IUnknown> info;
  const HRESULT hr = presentation->GetAllColumnsInfo(static_cast<LONG>(which), &info.p);
  // The list comes back as a plain IUnknown, so the collection interface is queried for; that
  // query gives the caller its own reference while info drops its count on return.
  if (hr == S_OK && info) info->QueryInterface(IID_IPrColumnInfoCollection, reinterpret_cast<void**>(columns));
  return hr;
}

HRESULT SamplingViewer::GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* value) {
  if (!value) return E_POINTER;
  if (!PresentationIsWindow()) {
    *value = 0;
    return E_HANDLE;
  }
  // Unlike in Columns, the data view's answer is final here even when it is E_NOTIMPL.
  if (CComPtr<IPrDataView> view = PresentationDataView()) return view->GetValue(a, b, c, d, e, f, value);
  // Without a data view the grid's window stands for the value.
  *value = 0;
  // The handle stays null when there is no ISAMPresentation or no grid, and the caller then gets
  // S_OK with a value of 0.
  HWND grid = nullptr;
  if (CComPtr<ISAMPresentation> presentation = PresentationAs<ISAMPresentation>();
      presentation && SUCCEEDED(presentation->GetGridWindow(&grid)))
    *value = static_cast<LONG>(reinterpret_cast<UINT_PTR>(grid));
  return S_OK;
}

}  // namespace maltroveai
