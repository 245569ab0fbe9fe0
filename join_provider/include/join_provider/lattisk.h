// The COM face of the join provider: the type library's interfaces and the
// class and interface identifiers, kept in this one header.
//
// The dual interfaces (IJoinManager, IPrJoinDescription, IPostJoinOperations,
// IFilterFieldCollection, IFilterField) are used through their vtables; their
// IDispatch part names no members (GetIDsOfNames answers DISP_E_UNKNOWNNAME),
// since every caller binds early. Slots follow the type library's order.
#pragma once

#include <string>
#include <string_view>

#include "base/guid.h"
#include "com/unknown.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"
#include "oledb/rowset.h"

inline constexpr GUID LIBID_LATTISKLib = MakeGuid("{56FB231C-B77E-11D3-8F7F-006094EB385A}");
inline constexpr CLSID CLSID_Vavize = MakeGuid("{56FB232B-B77E-11D3-8F7F-006094EB385A}");
inline constexpr CLSID CLSID_JoinManager = MakeGuid("{73E4B189-C0E9-11D3-8F80-006094EB385A}");
inline constexpr CLSID CLSID_PrJoinDescription = MakeGuid("{D771F956-DC78-11D3-8F82-006094EB385A}");
// The outside objects the provider creates.
inline constexpr CLSID CLSID_PrRowsetColumns = MakeGuid("{6B34FE6B-C9B1-11D3-AFC3-0004AC968DBB}");  // column metadata
inline constexpr CLSID CLSID_RegExpMatcher = MakeGuid("{DCC463A1-4B19-11D3-BD95-D426EF2C7949}");

// Rowset property ids of the provider's own (DBPROPSET_ROWSET).
inline constexpr DWORD kPropJoinDescription = 0x2000;

struct IPrNamedValues : IUnknown {
  virtual HRESULT GetValue(BSTR name, VARIANT* value) = 0;
};
PELORIN_INTERFACE_ID(IPrNamedValues, "{009B1137-501D-11D4-8FB7-006094EB385A}");

struct IFilterField : IDispatch {
  virtual HRESULT get_ColNum(LONG* value) = 0;
  virtual HRESULT get_Condition(LONG* value) = 0;
  virtual HRESULT get_RefVal(VARIANT* value) = 0;
  virtual HRESULT get_NegFlag(LONG* value) = 0;
  virtual HRESULT get_Operator(LONG* value) = 0;
};
PELORIN_INTERFACE_ID(IFilterField, "{83AB165C-6784-11D4-8FC3-006094EB385A}");

struct IFilterFieldCollection : IDispatch {
  virtual HRESULT Item(LONG index, IFilterField** item) = 0;
  virtual HRESULT get_Count(LONG* count) = 0;
};
PELORIN_INTERFACE_ID(IFilterFieldCollection, "{83AB165D-6784-11D4-8FC3-006094EB385A}");

struct IPostJoinOperations : IDispatch {
  virtual HRESULT SetSortInfo(VARIANT SortColumns, VARIANT ColAscDesFlag) = 0;  // slot 7
  virtual HRESULT TakeSnapshot(LONG* Cookie) = 0;                               // 8
  virtual HRESULT GotoSnapshot(LONG Cookie) = 0;                                // 9
  virtual HRESULT AddFilter(IFilterFieldCollection* pVal) = 0;                  // 10
  virtual HRESULT RebuildRowset() = 0;                                          // 11
  virtual HRESULT CloseSnapshot(LONG Cookie) = 0;                               // 12
  virtual HRESULT ResetFilters() = 0;                                           // 13
  virtual HRESULT AddSimpleFilter(LONG ColNum, LONG Condition, VARIANT RefVal, LONG NegFlag, LONG Operator) = 0;  // 14
};
PELORIN_INTERFACE_ID(IPostJoinOperations, "{83AB165E-6784-11D4-8FC3-006094EB385A}");

struct IPrJoinDescription : IDispatch {
  virtual HRESULT AddTable(BSTR TableName, IUnknown* pTableRowset, LONG JoinColumnNum, BSTR JoinColumnName) = 0;  // 7
  virtual HRESULT AddSortColumn(LONG ColumnNumber, BSTR ColumnName, IUnknown* pRowset, BSTR TableName,
                                LONG SortAscending) = 0;
  virtual HRESULT SetJoinType(BSTR JoinType) = 0;
  virtual HRESULT SelectColumn(LONG ColumnNumber, BSTR ColumnName, IUnknown* pRowset, BSTR TableName) = 0;
  virtual HRESULT SetRBAParams(LONG ColumnNumber, BSTR ColumnName, IUnknown* pUnk, BSTR TableName, LONG Operator) = 0;
  virtual HRESULT AddFilter(IUnknown* pPrFilter) = 0;
  virtual HRESULT CalculateRatios(LONG ToCalculateFlag, LONG Reserved) = 0;
  virtual HRESULT AddTableEx(BSTR TableName, IUnknown* pRowset, VARIANT KeysSafeArray) = 0;
  virtual HRESULT GetTableEx(LONG TableNum, IUnknown** pUnk, VARIANT* KeysSafeArray) = 0;
  virtual HRESULT get_JoinNumber(LONG* value) = 0;
  virtual HRESULT put_JoinNumber(LONG value) = 0;
  virtual HRESULT get_m_NeedSorting(LONG* value) = 0;
  virtual HRESULT put_m_NeedSorting(LONG value) = 0;
  virtual HRESULT get_m_CalculateRatios(LONG* value) = 0;
  virtual HRESULT put_m_CalculateRatios(LONG value) = 0;
  virtual HRESULT get_m_UseCache(LONG* value) = 0;
  virtual HRESULT put_m_UseCache(LONG value) = 0;
  virtual HRESULT get_m_RBA_Column(ULONG* value) = 0;
  virtual HRESULT put_m_RBA_Column(ULONG value) = 0;
  virtual HRESULT GetNumOfSortKeys(LONG* nSortKeys) = 0;
  virtual HRESULT GetSortKeyByIndex(LONG nIndex, LONG* nTable, LONG* nColumn, USHORT* ColType, LONG* bIsAscending) = 0;
  virtual HRESULT GetNumOfTables(LONG* NumOfTables) = 0;
  virtual HRESULT get_JoinType(ULONG* value) = 0;
  virtual HRESULT put_JoinType(ULONG value) = 0;
  virtual HRESULT BuildRowset(IUnknown** ppRowset) = 0;
  virtual HRESULT SetRBAParamsEx(LONG RangeColumnNum, BSTR RangeColumnName, LONG MapKeyColumnNum,
                                 BSTR MapKeyColumnName) = 0;
  virtual HRESULT GetRBAInfo(ULONG* RangeColumn, ULONG* MapColumn) = 0;
  virtual HRESULT SetDistributeRangeColumn(ULONG nColumn, VARIANT ExInfo) = 0;
  virtual HRESULT GetDistributeRangeColumn(ULONG* nColumn, VARIANT* ExInfo) = 0;
  virtual HRESULT get_ShowColumnWhenAllEventsAreZero(LONG* value) = 0;
  virtual HRESULT put_ShowColumnWhenAllEventsAreZero(LONG value) = 0;
  virtual HRESULT MergeResultBasedOnColumnNumber(LONG ColumnNum) = 0;
  virtual HRESULT get_MergeColumnNumber(LONG* value) = 0;
  virtual HRESULT get_MergeOnKeys(LONG* value) = 0;
  virtual HRESULT put_MergeOnKeys(LONG value) = 0;
  virtual HRESULT GetMismatchFlag(LONG* pFlag) = 0;
  virtual HRESULT SetMismatchFlag(LONG Flag) = 0;
  virtual HRESULT SetCpuParams(ULONG CpuCol, VARIANT Val) = 0;
  virtual HRESULT GetCpuParams(ULONG* pCpuCol, VARIANT* pVal) = 0;
  virtual HRESULT get_ARMerge(LONG* value) = 0;
  virtual HRESULT put_ARMerge(LONG value) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT ConvertColumnsToVariants(VARIANT varsaTables, VARIANT varsaColumns) = 0;
  virtual HRESULT getColumnsToConvert(VARIANT* varsaTables, VARIANT* varsaColumns) = 0;
  virtual HRESULT SetSourceRanges(VARIANT vsaSourceRanges) = 0;
  virtual HRESULT GetSourceRanges(VARIANT* pvsaSourceRanges) = 0;  // slot 52
};
PELORIN_INTERFACE_ID(IPrJoinDescription, "{D771F955-DC78-11D3-8F82-006094EB385A}");

struct IJoinManager : IDispatch {
  virtual HRESULT CreateNewJoin(IUnknown** ppUnk) = 0;
  virtual HRESULT ReleaseJoin(LONG JoinNum) = 0;
  virtual HRESULT GetJoinDescription(LONG JoinNum, IUnknown** ppUnk) = 0;
};
PELORIN_INTERFACE_ID(IJoinManager, "{73E4B188-C0E9-11D3-8F80-006094EB385A}");

namespace lattisk {

// The login BuildRowset hands the provider when it opens it on itself. The
// provider checks none, so the default is the one every consumer used.
struct BuildRowsetLogin {
  std::u16string user = u"Admin";
  std::u16string password;
};
BuildRowsetLogin GetBuildRowsetLogin();
void SetBuildRowsetLogin(BuildRowsetLogin login);

// Runs the join that a description names, as the provider's execute step
// does, and answers the joined rowset (IRowset, one reference). `text` is the
// command text; S_FALSE when the result is empty, a failure otherwise.
HRESULT ExecuteJoin(std::string_view text, IUnknown* description, IRowset** rowset);

}  // namespace lattisk
