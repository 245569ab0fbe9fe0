// The column-information automation objects.
#include "maltrove/presentations/column_info.h"

#include "com/object.h"
#include "oleaut/typeinfo_dispatch.h"

// Offers column descriptions to automation clients as COM objects whose properties can only be
// read. CreateColumnInfoCollection copies the caller's records into a collection, and each Item
// call makes a new object holding its own copy of one record. An item therefore stays valid after
// the collection is released, and later changes to the caller's vector are not seen. Every object
// has to be given its data through Init before it is handed out.
ColumnInfo::ColumnInfo(const CString& name, const CString& caption, const CString& table, LONG firstNumber,
                       LONG dataType, LONG position, bool flag, LONG activityId, LONG secondNumber, double scale)
    : m_strName(name),
      m_strCaption(caption),
      m_strTable(table),
      m_nFirstNumber(firstNumber),
      m_nDataType(dataType),
      m_nPosition(position),
      m_bFlag(flag),
      m_nActivityID(activityId),
      m_nSecondNumber(secondNumber),
      m_dScale(scale) {}

namespace {

// The caller owns the returned BSTR and must free it. A null result from the allocation is
// reported as E_OUTOFMEMORY.
HRESULT CopyText(const CString& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return *out ? S_OK : E_OUTOFMEMORY;
}

template <class T>
HRESULT CopyValue(T value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// Init must run before any getter, because Info() takes the front of a vector that is empty until
// then. Asking for the same index twice gives two separate objects.
class ColumnInfoItem : public com::ObjectRoot,
                       public oleaut::DispatchFromTypeLibrary<IPrColumnInfo, &LIBID_PrDataViewLib> {
 public:
  // Both identifiers of the interface answer the same vtable.
  using Interfaces =
      com::InterfaceTable<ColumnInfoItem, IPrColumnInfo, com::AnswerAs<&IID_IPrColumnInfo1, IPrColumnInfo>,
                          com::Via<IDispatch, IPrColumnInfo>>;

  void Init(const ColumnInfo& info) { info_.assign(1, info); }

  HRESULT get_Name(BSTR* name) override { return CopyText(Info().m_strName, name); }
  HRESULT get_FirstNumber(LONG* value) override { return CopyValue(Info().m_nFirstNumber, value); }
  HRESULT get_Flag(VARIANT_BOOL* value) override {
    // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly.
    return CopyValue<VARIANT_BOOL>(Info().m_bFlag ? VARIANT_TRUE : VARIANT_FALSE, value);
  }
  HRESULT get_DataType(LONG* value) override { return CopyValue(Info().m_nDataType, value); }
  HRESULT get_Position(LONG* value) override { return CopyValue(Info().m_nPosition, value); }
  HRESULT get_Caption(BSTR* caption) override { return CopyText(Info().m_strCaption, caption); }
  HRESULT get_Table(BSTR* table) override { return CopyText(Info().m_strTable, table); }
  HRESULT get_ActivityID(LONG* value) override { return CopyValue(Info().m_nActivityID, value); }
  HRESULT get_SecondNumber(LONG* value) override { return CopyValue(Info().m_nSecondNumber, value); }
  HRESULT get_Scale(double* value) override { return CopyValue(Info().m_dScale, value); }

 private:
  const ColumnInfo& Info() const { return info_.front(); }
  std::vector<ColumnInfo> info_;  // exactly one record once made
};

class ColumnInfoCollection : public com::ObjectRoot,
                             public oleaut::DispatchFromTypeLibrary<IPrColumnInfoCollection, &LIBID_PrDataViewLib> {
 public:
  using Interfaces =
      com::InterfaceTable<ColumnInfoCollection, IPrColumnInfoCollection, com::Via<IDispatch, IPrColumnInfoCollection>>;
  void Init(const std::vector<ColumnInfo>& columns) { columns_ = columns; }

  // Indexes start at 0: with three columns, 0 to 2 are valid and 3 gives E_INVALIDARG. The output
  // is set to null before the checks that can fail, so a failed call leaves no stale pointer.
  HRESULT Item(LONG index, IPrColumnInfo** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= columns_.size()) return E_INVALIDARG;
    com::Object<ColumnInfoItem>* made = nullptr;
    const HRESULT hr = com::Object<ColumnInfoItem>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    made->Init(columns_[static_cast<std::size_t>(index)]);
    // This reference belongs to the caller, who must release it.
    made->AddRef();
    *item = made;
    return S_OK;
  }
  HRESULT get_Count(LONG* count) override { return CopyValue(static_cast<LONG>(columns_.size()), count); }
  // There is no enumerator, so clients have to walk the collection with Count and Item.
  HRESULT get_NewEnum(IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::vector<ColumnInfo> columns_;
};

}  // namespace

// Returns null if the object cannot be created; otherwise the caller receives one reference and
// must release it.
IUnknown* CreateColumnInfoCollection(const std::vector<ColumnInfo>& columns) {
  com::Object<ColumnInfoCollection>* made = nullptr;
  if (FAILED(com::Object<ColumnInfoCollection>::CreateInstance(&made))) return nullptr;
  made->Init(columns);
  made->AddRef();
  return static_cast<IPrColumnInfoCollection*>(made);
}
