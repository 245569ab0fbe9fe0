// The host's data-view part: module state, then one PrDataViewImpl method
// per host position.
#include "maltrove/presentations/data_view.h"

#include <cstring>

#include "classlib/cmdtarget.h"
#include "classlib/module.h"
#include "classlib/wnd.h"
#include "com/runtime.h"
#include "maltrove/module.h"
#include "maltrove/themes/theme.h"
#include "oleaut/com_error.h"
#include "oleaut/safearray.h"
#include "sheetmill/report_folder.h"

// Declares a local object that makes this module's state current until the enclosing scope ends,
// also when an exception leaves it. It stands first in each forwarding method so that the call
// into impl_ runs wholly under the module's own state and the host's state is back when the method
// returns.
#define PR_DATA_VIEW_STATE AFX_MANAGE_STATE(maltrove::ModuleState())

namespace {

// A failed grid call inside a method answers its HRESULT to the host.
template <class F>
HRESULT Guarded(F call) {
  // An HRESULT the call returns normally goes through unchanged, success codes other than S_OK
  // included. Just a thrown ComError is turned back into a code here, because a C++ exception must
  // not cross into the COM caller.
  try {
    return call();
  } catch (const oleaut::ComError& e) {
    return e.Error();
  }
}

}  // namespace

// The part keeps no reference count and no interface list of its own. Identity and lifetime belong
// to owner_, so a reference taken through this part keeps the whole owner alive, and a query here
// gives the same answers as one on the owner.
HRESULT PrDataViewPart::QueryInterface(REFIID iid, void** ppv) { return owner_->ExternalQueryInterface(&iid, ppv); }
ULONG PrDataViewPart::AddRef() { return owner_->ExternalAddRef(); }
ULONG PrDataViewPart::Release() { return owner_->ExternalRelease(); }

// The four dispatch methods fill their places in the vtable and nothing more. With the three of
// IUnknown they take slots 0 to 6, which is why position 1 is slot 7; adding or removing a virtual
// method before ViewNames would shift each position the host calls.
HRESULT PrDataViewPart::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT PrDataViewPart::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT PrDataViewPart::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT PrDataViewPart::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// Position n of the host's interface, slot n + 6.
HRESULT PrDataViewPart::ViewNames(VARIANT* names) {  // 1
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetViewNames(names); });
}
HRESULT PrDataViewPart::ViewKinds(LONG kind, VARIANT* kinds) {  // 2
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetViewKind(kind, kinds); });
}
// The arguments arrive as pointer-sized integers, and the casts here state what they really are: a
// is narrowed to a LONG, b is the address of a VARIANT_BOOL that receives the answer.
HRESULT PrDataViewPart::Method3(LONG_PTR a, LONG_PTR b) {  // 3
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->IsViewKind(static_cast<LONG>(a), reinterpret_cast<VARIANT_BOOL*>(b)); });
}
// The number in a name counts host positions here but follows another numbering in impl_: position
// 4 calls Method8, 13 calls Method16 and 22 calls Method13. Check the target on both sides before
// renaming or reordering.
HRESULT PrDataViewPart::Method4(LONG_PTR a, LONG_PTR b) {  // 4
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method8(a, b); });
}
HRESULT PrDataViewPart::Columns(LONG_PTR which, IUnknown** columns) {  // 5
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetColumnsInfo(which, columns); });
}
HRESULT PrDataViewPart::Method6(LONG_PTR a, LONG_PTR b) {  // 6
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->HasMultipleSelection(a, reinterpret_cast<VARIANT_BOOL*>(b)); });
}
// Positions 7 and 8 are a pair: this one takes the interface pointer itself in b, the next one the
// address where a pointer is stored. Positions 9 and 10 repeat the pattern for the sorter.
HRESULT PrDataViewPart::Method7(LONG_PTR a, LONG_PTR b) {  // 7
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->SetFilters(a, reinterpret_cast<IUnknown*>(b)); });
}
HRESULT PrDataViewPart::Method8(LONG_PTR a, LONG_PTR b) {  // 8
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetFilters(a, reinterpret_cast<IUnknown**>(b)); });
}
HRESULT PrDataViewPart::Method9(LONG_PTR a, LONG_PTR b) {  // 9
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->SetSorter(a, reinterpret_cast<IPrSorter*>(b)); });
}
HRESULT PrDataViewPart::Method10(LONG_PTR a, LONG_PTR b) {  // 10
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetSorter(a, reinterpret_cast<IPrSorter**>(b)); });
}
HRESULT PrDataViewPart::GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                                 LONG* value) {  // 11
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetGridHandle(a, b, c, d, e, f, value); });
}
// Despite the name, this position reads: the last argument is the address of a BSTR that receives
// the cell's text.
HRESULT PrDataViewPart::SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                                 LONG_PTR g) {  // 12
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetCellText(a, b, c, d, e, f, reinterpret_cast<BSTR*>(g)); });
}
HRESULT PrDataViewPart::Method13(LONG_PTR a) {  // 13
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method16(a); });
}
HRESULT PrDataViewPart::Method14(LONG_PTR a, LONG_PTR b) {  // 14
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method17(a, b); });
}
HRESULT PrDataViewPart::Method15(LONG_PTR a, LONG_PTR b) {  // 15
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method18(a, b); });
}
HRESULT PrDataViewPart::Method16(LONG_PTR a, LONG_PTR b) {  // 16
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method19(a, b); });
}
HRESULT PrDataViewPart::Method17(LONG_PTR a, LONG_PTR b) {  // 17
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method20(a, b); });
}
HRESULT PrDataViewPart::Method18(LONG_PTR a) {  // 18
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method21(a); });
}
// The three SHORT parameters are part of the binary signature the host calls, so they keep their
// width while e carries a pointer to wide text.
HRESULT PrDataViewPart::Method19(LONG_PTR a, SHORT b, SHORT c, SHORT d, LONG_PTR e) {  // 19
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->FindText(a, b, c, d, reinterpret_cast<const OLECHAR*>(e)); });
}
HRESULT PrDataViewPart::Method20() {  // 20
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method23(); });
}
HRESULT PrDataViewPart::Method21(LONG_PTR a, LONG_PTR b) {  // 21
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->CanCopy(a, reinterpret_cast<VARIANT_BOOL*>(b)); });
}
HRESULT PrDataViewPart::Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                                 LONG_PTR g) {  // 22
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method13(a, b, c, d, e, f, g); });
}
HRESULT PrDataViewPart::Method23() {  // 23
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->Method14(); });
}
HRESULT PrDataViewPart::Method24(LONG_PTR a) {  // 24
  PR_DATA_VIEW_STATE;
  return Guarded([&] { return impl_->GetHeaderText(a); });
}
// The last three positions do not reach impl_ and so need no state switch; the two below answer
// empty vectors.
HRESULT PrDataViewPart::ColumnRecords(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }     // 25
std::vector<std::string> PrDataViewPart::ViewTexts() { return {}; }                 // 26
std::vector<std::int32_t> PrDataViewPart::ViewNumbers(std::int32_t) { return {}; }  // 27

// Copies the values into task memory, which passes to the caller, to be freed with CoTaskMemFree.
// Three values take 12 bytes. Null means either an empty input or a failed allocation, so a caller
// that must tell them apart has to look at the vector too.
LONG* NewCallerArray(const std::vector<LONG>& values) {
  if (values.empty()) return nullptr;
  auto* array = static_cast<LONG*>(CoTaskMemAlloc(values.size() * sizeof(LONG)));
  if (array) std::memcpy(array, values.data(), values.size() * sizeof(LONG));
  return array;
}

// Fills out with a zero-based array of BSTRs that the caller then owns and clears. VariantInit
// does not free earlier contents, so out must not hold anything on entry; after each failure past
// the null check it is left VT_EMPTY.
HRESULT MakeNameArray(const std::vector<CString>& names, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  // No names is answered as not implemented, not as an empty array.
  if (names.empty()) return E_NOTIMPL;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    BSTR text = oleaut::AllocBstrUtf8(names[static_cast<size_t>(i)].str());
    HRESULT hr = text ? SafeArrayPutElement(array, &i, text) : E_OUTOFMEMORY;
    // SafeArrayPutElement stores its own copy of the string, so the local one is freed on each
    // pass, after success and failure alike. SysFreeString accepts the null left by a failed
    // allocation.
    SysFreeString(text);
    if (FAILED(hr)) {
      // Destroying the array also frees the strings already put into it.
      SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
  }
  // The variant is filled in last, so the caller never sees a half-built array.
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

// Sets the state of one toolbar command. The theme may be null: each test checks it before calling
// it, which leaves the commands that depend on it disabled.
void UpdateToolBarCommandUI(PrSamTheme* theme, CCmdUI* state) {
  const UINT id = state->m_nID;
  switch (id) {
    // These three commands do not depend on the theme and stay enabled without one.
    case 32835:
    case 32840:
    case 32844: state->Enable(TRUE); break;
    case 32836: state->Enable(theme && theme->CanOpenItemAsNewWindow()); break;
    case 32837: state->Enable(theme && theme->CanViewCPUInfo()); break;
    case 32838: state->Enable(theme && theme->CanZoomIn()); break;
    case 32839: state->Enable(theme && theme->CanZoomOut()); break;
    case 32841:
      state->Enable(theme != nullptr);
      state->SetCheck(theme && theme->IsSummaryPaneActive() ? 1 : 0);
      break;
    case 32842:
      state->Enable(theme != nullptr);
      state->SetCheck(theme && theme->IsLegendTblVisible() ? 1 : 0);
      break;
    case 32843: state->Enable(IsExcel9Exist()); break;
    case 32845:
    case 32846:
    case 32847:
    case 32848:
    case 32849:
      // The subtraction maps the five ids to navigator types 2 to 6: 32845 gives 2 and 32849 gives
      // 6. ExecuteToolBarCommand uses the same offset, so the two must change together. Without a
      // theme the command's state is left as it was.
      if (theme) theme->QueryViewState(static_cast<tagNavigatorType>(id - 32843), state);
      break;
    default: state->Enable(FALSE); break;
  }
}

// Carries out a toolbar command. The ten ids from 32835 are translated by position in kSent: 32838
// is entry 3 and goes out as 32837. The table therefore needs one entry for each id, in id order.
// Ids outside both ranges do nothing.
void ExecuteToolBarCommand(CWnd* view, PrSamTheme* theme, UINT id) {
  static constexpr UINT kSent[] = {32785, 32777, 32837, 32838, 32839, 32860, 61503, 32796, 32801, 57261};
  if (id >= 32835 && id <= 32844) {
    // The 1 in the high word is the mark WM_COMMAND uses for an accelerator, and no control handle
    // is given. The send returns after the view has handled the command.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(kSent[id - 32835], 1), 0);
  } else if (id >= 32845 && id <= 32849) {
    if (theme) theme->OnNavigate(id - 32843);
  }
}
