// The host's data view of a presentation. PrDataViewImpl carries the
// behaviour (27 methods, numbered below); PrDataViewPart is the IPrDataView
// interface part a view embeds in its interface map: it switches to this
// library's module state and forwards each host position 1 to 24 (slots 7 to
// 30) to one PrDataViewImpl method. The host's positions 25 to 27 lead to no
// method: 25 answers E_NOTIMPL, 26 and 27 empty lists. Its IUnknown
// delegates to the owning view, so all the view's interfaces share one
// identity and one reference count; its IDispatch methods answer E_NOTIMPL.
#pragma once

#include <vector>

#include "classlib/cstring.h"
#include "host/interfaces.h"
#include "maltrove/presentations/column_info.h"
#include "oleaut/variant.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class PrSamTheme;

class PrDataViewImpl {
 public:
  virtual ~PrDataViewImpl() = default;
  virtual HRESULT GetColumnsInfo(LONG_PTR kind, IUnknown** columns) = 0;            // 0: slot 11
  virtual HRESULT SetFilters(LONG_PTR kind, IUnknown* filters) = 0;                 // 1: slot 13
  virtual HRESULT GetFilters(LONG_PTR kind, IUnknown** filters) = 0;                // 2: slot 14
  virtual HRESULT HasMultipleSelection(LONG_PTR kind, VARIANT_BOOL* multiple) = 0;  // 3: slot 12
  virtual HRESULT SetSorter(LONG_PTR kind, IPrSorter* sorter) = 0;                  // 4: slot 15
  virtual HRESULT GetSorter(LONG_PTR kind, IPrSorter** sorter) = 0;                 // 5: slot 16
  virtual HRESULT GetViewNames(VARIANT* names) = 0;                                 // 6: slot 7
  virtual HRESULT IsViewKind(LONG code, VARIANT_BOOL* answer) = 0;                  // 7: slot 9
  virtual HRESULT Method8(LONG_PTR a, LONG_PTR b) = 0;                              // 8: slot 10
  virtual HRESULT GetViewKind(LONG code, VARIANT* answer) = 0;                      // 9: slot 8
  virtual HRESULT GetGridHandle(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                                LONG* grid) = 0;                     // 10: slot 17
  virtual HRESULT CanCopy(LONG_PTR kind, VARIANT_BOOL* answer) = 0;  // 11: slot 27
  virtual HRESULT GetCellText(LONG_PTR a, LONG row, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                              BSTR* text) = 0;  // 12: slot 18
  virtual HRESULT Method13(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG_PTR g) = 0;                                                  // 13: slot 28
  virtual HRESULT Method14() = 0;                                                            // 14: slot 29
  virtual HRESULT GetHeaderText(LONG_PTR out) = 0;                                           // 15: slot 30
  virtual HRESULT Method16(LONG_PTR a) = 0;                                                  // 16: slot 19
  virtual HRESULT Method17(LONG_PTR a, LONG_PTR b) = 0;                                      // 17: slot 20
  virtual HRESULT Method18(LONG_PTR a, LONG_PTR b) = 0;                                      // 18: slot 21
  virtual HRESULT Method19(LONG_PTR a, LONG_PTR b) = 0;                                      // 19: slot 22
  virtual HRESULT Method20(LONG_PTR a, LONG_PTR b) = 0;                                      // 20: slot 23
  virtual HRESULT Method21(LONG_PTR a) = 0;                                                  // 21: slot 24
  virtual HRESULT FindText(LONG_PTR a, SHORT b, SHORT c, SHORT d, const OLECHAR* text) = 0;  // 22: slot 25
  virtual HRESULT Method23() = 0;                                                            // 23: slot 26
  // For the view itself, reached by no host slot.
  virtual HRESULT BuildColumnRecords(std::vector<ColumnInfo>& records) = 0;  // 24
  virtual HRESULT GetItemNames(std::vector<CString>& names) = 0;             // 25
  virtual HRESULT GetItemNumbers(std::vector<LONG>& numbers) = 0;            // 26
};

class PrDataViewPart : public IPrDataView {
 public:
  // `owner` is the view object whose reference count and interface map the
  // part shares; `impl` is the same view as a PrDataViewImpl.
  PrDataViewPart(CCmdTarget* owner, PrDataViewImpl* impl) : owner_(owner), impl_(impl) {}
  PrDataViewPart(const PrDataViewPart&) = delete;
  PrDataViewPart& operator=(const PrDataViewPart&) = delete;

  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

  HRESULT ViewNames(VARIANT* names) override;
  HRESULT ViewKinds(LONG kind, VARIANT* kinds) override;
  HRESULT Method3(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method4(LONG_PTR a, LONG_PTR b) override;
  HRESULT Columns(LONG_PTR which, IUnknown** columns) override;
  HRESULT Method6(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method7(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method8(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method9(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method10(LONG_PTR a, LONG_PTR b) override;
  HRESULT GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* value) override;
  HRESULT SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override;
  HRESULT Method13(LONG_PTR a) override;
  HRESULT Method14(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method15(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method16(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method17(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method18(LONG_PTR a) override;
  HRESULT Method19(LONG_PTR a, SHORT b, SHORT c, SHORT d, LONG_PTR e) override;
  HRESULT Method20() override;
  HRESULT Method21(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override;
  HRESULT Method23() override;
  HRESULT Method24(LONG_PTR a) override;
  HRESULT ColumnRecords(LONG_PTR a, LONG_PTR b) override;
  std::vector<std::string> ViewTexts() override;
  std::vector<std::int32_t> ViewNumbers(std::int32_t value) override;

 private:
  CCmdTarget* owner_;
  PrDataViewImpl* impl_;
};

// Arrays a presentation hands out for the caller to free: from the COM task
// allocator (CoTaskMemFree). Null for an empty list or when out of memory.
LONG* NewCallerArray(const std::vector<LONG>& values);
// A VARIANT holding a one-dimensional array of BSTRs (VT_ARRAY | VT_BSTR),
// one per name. E_NOTIMPL for an empty list (the variant is left empty),
// E_OUTOFMEMORY when the array cannot be made, E_POINTER for a null out.
HRESULT MakeNameArray(const std::vector<CString>& names, VARIANT* out);

// The tool bar's buttons (ids 32835 to 32849) as every sampling presentation
// answers them: their enabled and checked state from the theme, and a press
// re-sent to the view's own window as the command behind the button, or a
// navigator step handed to the theme. Other ids are disabled and do nothing.
void UpdateToolBarCommandUI(PrSamTheme* theme, CCmdUI* state);
void ExecuteToolBarCommand(CWnd* view, PrSamTheme* theme, UINT id);
