// The joined rowset: serves the row store of a finished join through the
// rowset interfaces, answers the named values and the post-join operations.
//
// Rows are read in place from the row store's current view; a row handle
// names a stored row, so a held row reads the same row after the view is
// sorted, filtered or restored. Value slots keep the join's layout (16-byte
// VARIANT slots, pointer-sized BSTR slots); GetData converts each bound value.
#pragma once

#include <memory>
#include <optional>

#include "description.h"
#include "join_provider/join.h"
#include "oledb/provider.h"
#include "oledb/reader.h"
#include "oledb/rowset_base.h"
#include "oleaut/smart.h"
#include "event_ratio/event_ratio.h"
#include "rowset_columns/rowset_columns.h"

namespace lattisk {

// One input table read through an OLE DB rowset, with its column objects
// when the rowset has a column collection.
class RowsetSource final : public RowSource {
 public:
  HRESULT Open(IUnknown* rowset);
  const std::vector<SourceColumn>& Columns() const override { return columns_; }
  bool HasColumnObjects() const override { return !objects_.empty(); }
  HRESULT Next(std::vector<Cell>& cells) override;
  const std::vector<CComPtr<IPrRowsetColumn>>& ColumnObjects() const { return objects_; }

 private:
  pelorin::oledb::RowsetReader reader_;
  std::vector<SourceColumn> columns_;
  std::vector<CComPtr<IPrRowsetColumn>> objects_;
};

// The column objects of a rowset's collection, in column order; S_FALSE when
// the rowset has no collection, E_FAIL when an item is not a column object.
HRESULT ReadColumnObjects(IUnknown* rowset, std::size_t columns, std::vector<CComPtr<IPrRowsetColumn>>& out);

// The declared rowset properties with their defaults (provider.cpp).
pelorin::oledb::PropertyStore RowsetPropertiesDeclared();

class JoinedRowset : public pelorin::oledb::RowsetBase,
                     public IPrNamedValues,
                     public IRowsetInfo,
                     public IObjectWithSite,
                     public NoDispatchMembers,
                     public oleaut::DispatchOverTable<JoinedRowset, IPostJoinOperations> {
 public:
  using Interfaces = com::InterfaceTable<JoinedRowset, IRowset, IAccessor, IColumnsInfo, IConvertType, IRowsetIdentity,
                                         IRowsetInfo, IObjectWithSite, IPrNamedValues, IPostJoinOperations,
                                         com::Via<IDispatch, IPostJoinOperations>>;
  JoinedRowset();
  ~JoinedRowset();

  // The execute step: runs the join the text names.
  HRESULT Execute(std::string_view text, IUnknown* description);

  // The rowset properties it was opened with (the command's, inherited) and
  // the object that made it (command or session).
  void SetOrigin(const pelorin::oledb::PropertyStore& properties, IUnknown* creator);

  // IRowsetInfo
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    if (!properties_) properties_.emplace(RowsetPropertiesDeclared());
    return properties_->Get(c, s, n, out);
  }
  HRESULT GetReferencedRowset(DBORDINAL iOrdinal, REFIID riid, IUnknown** ppReferencedRowset) override;
  HRESULT GetSpecification(REFIID riid, IUnknown** ppSpecification) override;
  // IObjectWithSite
  HRESULT SetSite(IUnknown* pUnkSite) override {
    site_ = pUnkSite;
    return S_OK;
  }
  HRESULT GetSite(REFIID riid, void** ppvSite) override;
  // IPrNamedValues
  HRESULT GetValue(BSTR name, VARIANT* value) override;
  // IPostJoinOperations
  HRESULT SetSortInfo(VARIANT SortColumns, VARIANT ColAscDesFlag) override;
  HRESULT TakeSnapshot(LONG* Cookie) override;
  HRESULT GotoSnapshot(LONG Cookie) override;
  HRESULT AddFilter(IFilterFieldCollection* pVal) override;
  HRESULT RebuildRowset() override;
  HRESULT CloseSnapshot(LONG) override { return E_NOTIMPL; }
  HRESULT ResetFilters() override;
  HRESULT AddSimpleFilter(LONG ColNum, LONG Condition, VARIANT RefVal, LONG NegFlag, LONG Operator) override;

 protected:
  const std::vector<pelorin::oledb::ColumnDesc>& Columns() override { return columns_; }
  DBCOUNTITEM ViewCount() override { return join_ ? join_->Store().ViewCount() : 0; }
  ULONG_PTR RowIdAt(DBCOUNTITEM position) override { return join_->Store().ViewRowNumber(std::uint32_t(position)); }
  pelorin::oledb::SourceValue Value(ULONG_PTR row_id, DBORDINAL column) override;
  HRESULT ColumnsAvailable() override { return join_ ? S_OK : DB_E_NOCOMMAND; }

 public:
  // Queries for the column collection go to the column-metadata object.
  IUnknown* PassThrough(REFIID riid) { return riid == IID_IPrRowsetColumns ? metadata_.p : nullptr; }

 private:
  HRESULT FillMetadata();

 private:
  std::unique_ptr<Join> join_;
  CComPtr<IPrJoinDescription> description_;
  std::vector<pelorin::oledb::ColumnDesc> columns_;
  CComVariant scratch_;  // the VARIANT of the last VARIANT slot read
  std::optional<pelorin::oledb::PropertyStore> properties_;
  CComPtr<IPrRowsetColumns> metadata_;
  // Ratio columns: the outside manager, its evaluator and cookie, the ratio
  // column objects it defined.
  class Ratios;
  std::unique_ptr<Ratios> ratios_;
  std::vector<std::vector<CComPtr<IPrRowsetColumn>>> column_objects_;  // per input table
  CComPtr<IUnknown> creator_, site_;
};

// The execute step for a command or session: the rowset inherits the
// rowset properties and knows the object that made it.
HRESULT ExecuteJoinFrom(std::string_view text, IUnknown* description, const pelorin::oledb::PropertyStore* properties,
                        IUnknown* creator, IRowset** rowset);

}  // namespace lattisk
