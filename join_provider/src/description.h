// PrJoinDescription and JoinManager: the join description a consumer fills,
// and the process-wide numbered list of descriptions.
//
// Column and table lookups read the input rowset's column information on
// every call (a few columns; no caching, so a description never goes stale).
// The manager holds its descriptions until they are released; a released
// number stays taken and answers E_INVALIDARG from then on.
#pragma once

#include <string>
#include <vector>

#include "com/object.h"
#include "com/ptr.h"
#include "join_provider/lattisk.h"

namespace lattisk {

// Holds what a consumer says about a join: its tables with their key and selected columns, its
// sort keys and a set of scalar options, plus a manager that deals in descriptions by number. The
// inline members mostly store or return one field, and the getters among them share Out for the
// null check. Sort keys name their table by number, so they rely on tables_ keeping its order.
// Each table entry holds its rowset through a CComPtr, so the rowset lives at least as long as the
// entry does.
struct JoinTableEntry {
  std::u16string name;
  CComPtr<IRowset> rowset;
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> selection;  // one flag per column once a column was selected
};

struct JoinSortKey {
  std::uint32_t column = 0, table = 0;
  DBTYPE type = DBTYPE_EMPTY;
  std::int32_t ascending = 1;
};

// The empty IDispatch of the dual interfaces (no late-bound members).
struct NoDispatchMembers {
  // An empty span makes the dispatch table legal to ask for while offering no names to call
  // through IDispatch.
  static std::span<const oleaut::DispatchMember> DispatchMembers() { return {}; }
};

class PrJoinDescription : public com::ObjectRoot,
                          public NoDispatchMembers,
                          public oleaut::DispatchOverTable<PrJoinDescription, IPrJoinDescription> {
 public:
  using Interfaces =
      com::InterfaceTable<PrJoinDescription, IPrJoinDescription, com::Via<IDispatch, IPrJoinDescription>>;
  PrJoinDescription();
  ~PrJoinDescription();

  HRESULT AddTable(BSTR TableName, IUnknown* pTableRowset, LONG JoinColumnNum, BSTR JoinColumnName) override;
  HRESULT AddSortColumn(LONG ColumnNumber, BSTR ColumnName, IUnknown* pRowset, BSTR TableName,
                        LONG SortAscending) override;
  HRESULT SetJoinType(BSTR JoinType) override;
  HRESULT SelectColumn(LONG ColumnNumber, BSTR ColumnName, IUnknown* pRowset, BSTR TableName) override;
  HRESULT SetRBAParams(LONG ColumnNumber, BSTR ColumnName, IUnknown* pUnk, BSTR TableName, LONG Operator) override;
  // Accepts any argument, null included, and keeps nothing of it.
  HRESULT AddFilter(IUnknown*) override { return S_OK; }
  // The flag is stored as given, without being reduced to 0 or 1; the second argument is ignored.
  HRESULT CalculateRatios(LONG ToCalculateFlag, LONG) override {
    calculate_ratios_ = ToCalculateFlag;
    return S_OK;
  }
  HRESULT AddTableEx(BSTR TableName, IUnknown* pRowset, VARIANT KeysSafeArray) override;
  HRESULT GetTableEx(LONG TableNum, IUnknown** pUnk, VARIANT* KeysSafeArray) override;
  // The inline getters go through Out, so a null pointer answers E_POINTER and leaves the
  // description unchanged.
  HRESULT get_JoinNumber(LONG* v) override { return Out(v, join_number_); }
  HRESULT put_JoinNumber(LONG v) override {
    join_number_ = v;
    return S_OK;
  }
  HRESULT get_m_NeedSorting(LONG* v) override { return Out(v, need_sorting_); }
  // Answers S_OK but leaves need_sorting_ as it is, so reading the property back after a put gives
  // the old value. The setters of m_CalculateRatios, m_UseCache and m_RBA_Column below behave the
  // same way.
  HRESULT put_m_NeedSorting(LONG) override { return S_OK; }
  HRESULT get_m_CalculateRatios(LONG* v) override { return Out(v, calculate_ratios_); }
  HRESULT put_m_CalculateRatios(LONG) override { return S_OK; }
  HRESULT get_m_UseCache(LONG* v) override { return Out(v, use_cache_); }
  HRESULT put_m_UseCache(LONG) override { return S_OK; }
  HRESULT get_m_RBA_Column(ULONG* v) override { return Out(v, range_column_); }
  HRESULT put_m_RBA_Column(ULONG) override { return S_OK; }
  HRESULT GetNumOfSortKeys(LONG* n) override { return Out(n, LONG(sort_keys_.size())); }
  HRESULT GetSortKeyByIndex(LONG nIndex, LONG* nTable, LONG* nColumn, USHORT* ColType, LONG* bIsAscending) override;
  HRESULT GetNumOfTables(LONG* n) override { return Out(n, LONG(tables_.size())); }
  HRESULT get_JoinType(ULONG* v) override { return Out(v, join_type_); }
  HRESULT put_JoinType(ULONG v) override {
    join_type_ = v;
    return S_OK;
  }
  HRESULT BuildRowset(IUnknown** ppRowset) override;
  HRESULT SetRBAParamsEx(LONG RangeColumnNum, BSTR RangeColumnName, LONG MapKeyColumnNum,
                         BSTR MapKeyColumnName) override;
  HRESULT GetRBAInfo(ULONG* RangeColumn, ULONG* MapColumn) override;
  // Only the column number is kept; the VARIANT is not looked at.
  HRESULT SetDistributeRangeColumn(ULONG nColumn, VARIANT) override {
    distribute_column_ = nColumn;
    return S_OK;
  }
  HRESULT GetDistributeRangeColumn(ULONG* nColumn, VARIANT* ExInfo) override;
  HRESULT get_ShowColumnWhenAllEventsAreZero(LONG* v) override { return Out(v, show_all_zero_); }
  HRESULT put_ShowColumnWhenAllEventsAreZero(LONG v) override {
    show_all_zero_ = v;
    return S_OK;
  }
  // A negative number is what Join::SetupMergeKey takes as no merging, and merge_column_ starts at
  // -1.
  HRESULT MergeResultBasedOnColumnNumber(LONG c) override {
    merge_column_ = c;
    return S_OK;
  }
  HRESULT get_MergeColumnNumber(LONG* v) override { return Out(v, merge_column_); }
  HRESULT get_MergeOnKeys(LONG* v) override { return Out(v, merge_on_keys_); }
  HRESULT put_MergeOnKeys(LONG v) override {
    merge_on_keys_ = v;
    return S_OK;
  }
  HRESULT GetMismatchFlag(LONG* f) override { return Out(f, mismatch_); }
  HRESULT SetMismatchFlag(LONG f) override {
    mismatch_ = f;
    return S_OK;
  }
  HRESULT SetCpuParams(ULONG CpuCol, VARIANT Val) override;
  HRESULT GetCpuParams(ULONG* pCpuCol, VARIANT* pVal) override;
  HRESULT get_ARMerge(LONG* v) override { return Out(v, ar_merge_); }
  HRESULT put_ARMerge(LONG v) override {
    ar_merge_ = v;
    return S_OK;
  }
  // Clearing the entries drops their rowset references. Sort keys and options stay, so after a
  // Close GetNumOfTables answers 0 while GetNumOfSortKeys still gives its old count, and those
  // keys keep the table numbers they had.
  HRESULT Close() override {
    tables_.clear();
    return S_OK;
  }
  HRESULT ConvertColumnsToVariants(VARIANT varsaTables, VARIANT varsaColumns) override;
  HRESULT getColumnsToConvert(VARIANT* varsaTables, VARIANT* varsaColumns) override;
  HRESULT SetSourceRanges(VARIANT v) override;
  HRESULT GetSourceRanges(VARIANT* v) override;

 private:
  // The cast lets one helper serve signed, unsigned and size values; nothing is written when the
  // pointer is null.
  template <class T, class U>
  static HRESULT Out(T* out, U value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
  }
  // The table whose rowset is pRowset (by IRowset identity), else the first
  // whose name equals `name` without regard to case; -1 when none.
  int FindTable(IUnknown* rowset, BSTR name);
  // Being static, it can use only the rowset it is given and no state of the description.
  static HRESULT ResolveColumn(IRowset* rowset, LONG number, BSTR name, std::uint32_t* column, DBTYPE* type);

  std::vector<JoinTableEntry> tables_;
  std::vector<JoinSortKey> sort_keys_;
  // Stays -1 until put_JoinNumber stores another number.
  LONG join_number_ = -1;
  LONG need_sorting_ = 0;
  ULONG join_type_ = 1;
  ULONG range_column_ = 255, map_key_column_ = 255, distribute_column_ = 255;
  LONG calculate_ratios_ = 0, use_cache_ = 1, show_all_zero_ = 1, ar_merge_ = 1;
  LONG merge_column_ = -1, merge_on_keys_ = 0, mismatch_ = 0;
  ULONG processor_column_ = 0;
  // In COM a VARIANT is a plain struct that neither starts out as VT_EMPTY nor frees what it
  // holds, so initialising and clearing these four is the work of this class.
  VARIANT processor_names_, convert_tables_, convert_columns_, source_ranges_;
};

class JoinManager : public com::ObjectRoot,
                    public NoDispatchMembers,
                    public oleaut::DispatchOverTable<JoinManager, IJoinManager> {
 public:
  using Interfaces = com::InterfaceTable<JoinManager, IJoinManager, com::Via<IDispatch, IJoinManager>>;
  HRESULT CreateNewJoin(IUnknown** ppUnk) override;
  HRESULT ReleaseJoin(LONG JoinNum) override;
  HRESULT GetJoinDescription(LONG JoinNum, IUnknown** ppUnk) override;

 private:
  // Erasing an entry would move the later ones down and change their numbers: with joins 0, 1 and
  // 2, releasing 1 has to leave 2 where it is.
  std::vector<CComPtr<IPrJoinDescription>> joins_;
  LONG last_ = -1;
};

// The process's one JoinManager (one reference for the caller).
HRESULT GetJoinManager(IJoinManager** out);

}  // namespace lattisk
