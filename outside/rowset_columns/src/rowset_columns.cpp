// Column objects, the collection, and the server exports.
#include "rowset_columns/rowset_columns.h"

#include <string>
#include <vector>

#include "com/factory.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "oleaut/bstr.h"

namespace {

// The part of a column that plain assignment can copy. Copying takes another reference to
// activity_result, so copies share that object while the other fields are separate.
struct ColumnState {
  std::u16string name;
  USHORT type = 0;
  ULONG position = 0, flags = 0, second_flags = 0, source_id = 0;
  LONG key = 0;
  CComPtr<IUnknown> activity_result;
};

class RowsetColumn : public com::ObjectRoot, public IPrRowsetColumn {
 public:
  using Interfaces = com::InterfaceTable<RowsetColumn, IPrRowsetColumn>;
  // VariantCopy and VariantClear look at what the variant already holds, so it must be initialised
  // before either runs.
  RowsetColumn() { VariantInit(&format_); }
  ~RowsetColumn() { VariantClear(&format_); }

  // Builds a column from a state and an optional format; Copy and AddNewColumn both end up here.
  // The AddRef gives the caller the one reference it must release. out must not be null and is
  // written only on success.
  static HRESULT Make(const ColumnState& state, const VARIANT* format, IPrRowsetColumn** out) {
    com::Object<RowsetColumn>* c = nullptr;
    HRESULT hr = com::Object<RowsetColumn>::CreateInstance(&c);
    if (FAILED(hr)) return hr;
    c->state_ = state;
    if (format) VariantCopy(&c->format_, format);
    c->AddRef();
    *out = c;
    return S_OK;
  }

  HRESULT GetSourceId(ULONG* id) override { return Out(id, state_.source_id); }
  HRESULT SetSourceId(ULONG id) override {
    state_.source_id = id;
    return S_OK;
  }
  HRESULT GetType(USHORT* type) override { return Out(type, state_.type); }
  HRESULT SetType(USHORT type) override {
    state_.type = type;
    return S_OK;
  }
  HRESULT SetNameTypePosition(BSTR name, USHORT type, ULONG position) override {
    // The characters are copied, so the caller keeps its BSTR and frees it.
    state_.name = oleaut::BstrView(name);
    state_.type = type;
    state_.position = position;
    return S_OK;
  }
  HRESULT SetFlags(ULONG flags) override {
    state_.flags = flags;
    return S_OK;
  }
  // Only the primary key flag (1) is kept; other kinds answer 0.
  HRESULT IsKey(LONG which, LONG* key) override { return Out(key, which == 1 ? state_.key : 0); }
  HRESULT SetKey(LONG key) override {
    state_.key = key;
    return S_OK;
  }
  // The new column has its own state and format, but shares the activity result object with this
  // one.
  HRESULT Copy(IPrRowsetColumn** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return Make(state_, &format_, copy);
  }
  HRESULT GetPosition(ULONG* position) override { return Out(position, state_.position); }
  HRESULT SetSecondFlags(ULONG flags) override {
    state_.second_flags = flags;
    return S_OK;
  }
  // The old format is released before the new one is copied, so a failed copy leaves the column
  // without a format. The caller still owns its argument.
  HRESULT SetNumberFormat(VARIANT format) override {
    VariantClear(&format_);
    return VariantCopy(&format_, &format);
  }
  HRESULT SetActivityResult(IUnknown* result) override {
    // The smart pointer releases the former object and takes a reference to the new one. Setting
    // null clears it, after which GetActivityResult answers E_FAIL.
    state_.activity_result = result;
    return S_OK;
  }
  HRESULT GetFlags(ULONG* flags) override { return Out(flags, state_.flags); }
  // Overwrites the same word as SetFlags; bits are replaced, not added.
  HRESULT PutFlags(ULONG flags) override {
    state_.flags = flags;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = oleaut::AllocBstr(state_.name);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetSecondFlags(ULONG* flags) override { return Out(flags, state_.second_flags); }
  HRESULT GetNumberFormat(VARIANT* format) override {
    if (!format) return E_POINTER;
    // The output is treated as uninitialised, so whatever the caller had in it is not freed.
    VariantInit(format);
    return VariantCopy(format, &format_);
  }
  // Hands out a reference of its own that the caller must release. With nothing set, the output is
  // null and the call fails.
  HRESULT GetActivityResult(IUnknown** result) override {
    if (!result) return E_POINTER;
    *result = state_.activity_result.p;
    if (!*result) return E_FAIL;
    (*result)->AddRef();
    return S_OK;
  }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }
  HRESULT Reserved22() override { return E_NOTIMPL; }
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT Reserved25() override { return E_NOTIMPL; }
  HRESULT Reserved27() override { return E_NOTIMPL; }
  HRESULT Reserved28() override { return E_NOTIMPL; }

 private:
  // Shared by the plain getters: refuses a null output, otherwise stores the value.
  template <class T, class U>
  static HRESULT Out(T* out, U v) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(v);
    return S_OK;
  }
  ColumnState state_;
  // Kept apart from ColumnState because a VARIANT that holds a string or an object must be copied
  // with VariantCopy, not by assignment.
  VARIANT format_;
};

// Columns stay in the order they were added, and Item goes by that order, not by the position
// stored in a column: one added first with position 7 is still Item(0).
class RowsetColumns : public com::ObjectRoot, public IPrRowsetColumns {
 public:
  using Interfaces = com::InterfaceTable<RowsetColumns, IPrRowsetColumns>;

  HRESULT AddColumn(IUnknown* column) override {
    // Asks the object for the column interface; an object without it ends in E_INVALIDARG.
    CComQIPtr<IPrRowsetColumn> c(column);
    if (!c) return E_INVALIDARG;
    CComPtr<IPrRowsetColumn> copy;
    HRESULT hr = c->Copy(&copy.p);
    if (FAILED(hr)) return hr;
    // The vector takes its own reference; the local one is dropped on return.
    columns_.push_back(copy);
    return S_OK;
  }
  HRESULT AddNewColumn(BSTR name, USHORT type, ULONG position, ULONG flags) override {
    ColumnState s;
    s.name = oleaut::BstrView(name);
    s.type = type;
    s.position = position;
    s.flags = flags;
    CComPtr<IPrRowsetColumn> c;
    // No format is passed, so the new column's number format stays empty.
    HRESULT hr = RowsetColumn::Make(s, nullptr, &c.p);
    if (FAILED(hr)) return hr;
    columns_.push_back(c);
    return S_OK;
  }
  // Changes the position of the column added last. The only setter for it also writes name and
  // type, so both are read first and passed back unchanged.
  HRESULT SetLastPosition(ULONG position) override {
    if (columns_.empty()) return E_UNEXPECTED;
    USHORT type = 0;
    BSTR name = nullptr;
    columns_.back()->GetType(&type);
    columns_.back()->GetName(&name);
    const HRESULT hr = columns_.back()->SetNameTypePosition(name, type, position);
    // GetName allocated this string, and the setter has made its own copy.
    SysFreeString(name);
    return hr;
  }
  HRESULT Clear() override {
    // Drops only the collection's references; a column obtained earlier through Item lives on with
    // its holder.
    columns_.clear();
    return S_OK;
  }
  HRESULT Item(ULONG position, IUnknown** column) override {
    if (!column) return E_POINTER;
    *column = nullptr;
    // Counted from 0: with three columns, 0 to 2 are valid and 3 is refused.
    if (position >= columns_.size()) return E_INVALIDARG;
    // Returns the stored column itself with a reference added, so changes made through it do show
    // in the collection, unlike changes to an object passed to AddColumn.
    return columns_[position]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(column));
  }
  HRESULT Count(ULONG* count) override {
    if (!count) return E_POINTER;
    *count = ULONG(columns_.size());
    return S_OK;
  }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }

 private:
  std::vector<CComPtr<IPrRowsetColumn>> columns_;
};

// Only the collection can be created by class id; columns come from AddNewColumn or from copying
// an existing one.
const com::ServerClass kClasses[] = {
    com::MakeServerClass<RowsetColumns>({&CLSID_PrRowsetColumns_, "PrRowsetColumns Class", "Keswin.PrRowsetColumns.1",
                                         "Keswin.PrRowsetColumns", "Apartment", nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
