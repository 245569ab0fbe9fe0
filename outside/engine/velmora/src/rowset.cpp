// The engine's rowset and its column metadata.
#include "rowset.h"

#include "com/ptr.h"
#include "com/runtime.h"
#include "rowset_columns/rowset_columns.h"

namespace velmora {
namespace {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::SourceValue;

// Serves a built table to the OLE DB base class by index alone. order_ turns a view position into
// a table row number, that number is the row id, and Value uses it to find the cell. CreateRowset
// must call Init before handing the object out, since Value dereferences table_ without a check.
class EngineRowset : public pelorin::oledb::RowsetBase {
 public:
  using Interfaces = com::InterfaceTable<EngineRowset, IRowset, IAccessor, IColumnsInfo, IConvertType, IRowsetIdentity>;

  void Init(std::shared_ptr<const Table> table, std::vector<std::uint32_t> order, IUnknown* columns) {
    table_ = std::move(table);
    order_ = std::move(order);
    columns_ = columns;
    for (const TableColumn& c : table_->columns) {
      ColumnDesc d;
      d.name = c.name;
      d.type = c.type;
      // A column type with wider cells needs its own case here and in Value; otherwise it is
      // declared as 4 bytes and read from ints.
      d.size = c.type == DBTYPE_WSTR ? 255 : c.type == DBTYPE_R8 ? 8 : 4;
      descs_.push_back(std::move(d));
    }
  }
  // The pointer is returned without adding a reference; columns_ keeps it alive as long as the
  // rowset.
  IUnknown* PassThrough(REFIID riid) { return riid == IID_IPrRowsetColumns ? columns_.p : nullptr; }

 protected:
  const std::vector<ColumnDesc>& Columns() override { return descs_; }
  DBCOUNTITEM ViewCount() override { return order_.size(); }
  // With order_ {4, 0, 2}, position 1 gives row 0. There is no range check, so position must be
  // below ViewCount().
  ULONG_PTR RowIdAt(DBCOUNTITEM position) override { return order_[position]; }
  SourceValue Value(ULONG_PTR row, DBORDINAL column) override {
    SourceValue v;
    const TableColumn& c = table_->columns[column];
    v.type = c.type;
    // The row bound is tested first so that null is not indexed past its end. Both cases return
    // with only the type set, leaving the status at its default.
    if (row >= table_->rows || c.null[row]) return v;
    v.status = DBSTATUS_S_OK;
    switch (c.type) {
      // The data pointers refer to the table's own cells, which stay valid because table_ shares
      // ownership of it.
      case DBTYPE_UI4: v.data = &c.uints[row]; break;
      case DBTYPE_R8: v.data = &c.reals[row]; break;
      // A text cell holds an integer that the table's Text turns into the string.
      case DBTYPE_WSTR: v.wide = table_->Text(c.ints[row]); break;
      default: v.data = &c.ints[row]; break;
    }
    return v;
  }

 private:
  std::shared_ptr<const Table> table_;
  std::vector<std::uint32_t> order_;
  std::vector<ColumnDesc> descs_;
  CComPtr<IUnknown> columns_;
};

HRESULT MakeColumns(const Table& table, const std::vector<ColumnLink>& links, IUnknown** out) {
  CComPtr<IPrRowsetColumns> columns;
  HRESULT hr = CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_INPROC_SERVER, IID_IPrRowsetColumns,
                                reinterpret_cast<void**>(&columns.p));
  if (FAILED(hr)) return hr;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const TableColumn& c = table.columns[i];
    BSTR name = oleaut::AllocBstr(c.name);
    if (!name) return E_OUTOFMEMORY;
    // The ordinal passed here is i + 1 while Item below takes i: table column 0 is added as 1 and
    // fetched as 0.
    hr = columns->AddNewColumn(name, c.type, static_cast<ULONG>(i + 1), c.flags);
    // Freed before hr is tested, so a failed add does not leak the name.
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    // A negative source, or one past the end of links, leaves the column without a source identity
    // or activity result.
    if (c.source < 0 || static_cast<size_t>(c.source) >= links.size()) continue;
    CComPtr<IUnknown> unk;
    if (FAILED(hr = columns->Item(static_cast<ULONG>(i), &unk.p))) return hr;
    CComQIPtr<IPrRowsetColumn> column(unk.p);
    if (!column) return E_NOINTERFACE;
    column->SetSourceId(links[static_cast<size_t>(c.source)].identity);
    if (links[static_cast<size_t>(c.source)].activity)
      column->SetActivityResult(links[static_cast<size_t>(c.source)].activity);
  }
  return columns.QueryInterface(out);
}

}  // namespace

HRESULT CreateRowset(std::shared_ptr<const Table> table, std::vector<std::uint32_t> order,
                     const std::vector<ColumnLink>& links, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The metadata is built before the rowset exists and before table is moved from, so a failure
  // here returns with *out null and nothing to undo.
  CComPtr<IUnknown> columns;
  HRESULT hr = MakeColumns(*table, links, &columns.p);
  if (FAILED(hr)) return hr;
  auto* rowset = pelorin::oledb::RowsetObject<EngineRowset>::Create();
  if (!rowset) return E_OUTOFMEMORY;
  rowset->Init(std::move(table), std::move(order), columns.p);
  *out = static_cast<IRowset*>(rowset);
  return S_OK;
}

}  // namespace velmora
