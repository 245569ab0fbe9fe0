// A provider's rowset object from two lists the derived class supplies: its
// column descriptions and its rows by position. The base gives IAccessor,
// IRowset, IColumnsInfo, IConvertType and IRowsetIdentity.
//
// Rows are never copied: GetData asks the derived class for each bound value
// and converts it through the data conversion service. A row handle names the
// row itself (the derived class's row id), not a position, so a held row keeps
// reading the same row when the derived class reorders its view. Fetching may
// go backwards (negative offsets and counts). Accessors accept row data
// bindings only, with no by-reference values; every binding is checked for
// its ordinal and its conversion when the accessor is made.
#pragma once

#include <map>
#include <memory_resource>
#include <string>
#include <vector>

#include "com/object.h"
#include "oledb/convert.h"
#include "oledb/rowset.h"

namespace pelorin::oledb {

struct ColumnDesc {
  std::u16string name;
  DBTYPE type = DBTYPE_EMPTY;
  DBLENGTH size = 0;
  DBCOLUMNFLAGS flags = 0;
};

class RowsetBase : public com::ObjectRoot,
                   public IRowset,
                   public IAccessor,
                   public IColumnsInfo,
                   public IConvertType,
                   public IRowsetIdentity {
 public:
  // IAccessor
  HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;
  HRESULT CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM cBindings, const DBBINDING rgBindings[], DBLENGTH cbRowSize,
                         HACCESSOR* phAccessor, DBBINDSTATUS rgStatus[]) override;
  HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags, DBCOUNTITEM* pcBindings,
                      DBBINDING** prgBindings) override;
  HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;
  // IRowset
  HRESULT AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                     DBROWSTATUS rgRowStatus[]) override;
  HRESULT GetData(HROW hRow, HACCESSOR hAccessor, void* pData) override;
  HRESULT GetNextRows(HCHAPTER hReserved, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows, DBCOUNTITEM* pcRowsObtained,
                      HROW** prghRows) override;
  HRESULT ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS rgRowOptions[], DBREFCOUNT rgRefCounts[],
                      DBROWSTATUS rgRowStatus[]) override;
  HRESULT RestartPosition(HCHAPTER hReserved) override;
  // IColumnsInfo
  HRESULT GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo, OLECHAR** ppStringsBuffer) override;
  HRESULT MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[], DBORDINAL rgColumns[]) override;
  // IConvertType
  HRESULT CanConvert(DBTYPE wFromType, DBTYPE wToType, DBCONVERTFLAGS dwConvertFlags) override;
  // IRowsetIdentity
  HRESULT IsSameRow(HROW hThisRow, HROW hThatRow) override;

 protected:
  RowsetBase() = default;
  ~RowsetBase() = default;

  // The derived class's view: column descriptions, row count, the id of the
  // row at a position (stable for the rowset's life) and one value of a row.
  virtual const std::vector<ColumnDesc>& Columns() = 0;
  virtual DBCOUNTITEM ViewCount() = 0;
  virtual ULONG_PTR RowIdAt(DBCOUNTITEM position) = 0;
  virtual SourceValue Value(ULONG_PTR row_id, DBORDINAL column) = 0;  // column from 0
  // Answers an error before any column is asked for (no command, say).
  virtual HRESULT ColumnsAvailable() { return S_OK; }

 private:
  struct Accessor {
    std::vector<DBBINDING> bindings;
    // Per binding: the width of a fixed-size value bound as its column's own
    // type, copied as it is; 0 where the conversion service is asked.
    std::vector<std::uint32_t> copy_widths;
    DBREFCOUNT refs = 1;
  };
  std::map<HACCESSOR, Accessor> accessors_;
  HACCESSOR next_accessor_ = 1;
  // Held handles and their counts: the first few in a short list searched
  // in order (a reader that takes one row at a time finds its row at once),
  // the rest in a map whose released nodes are kept for the next fetch.
  class HeldRows {
   public:
    // The handle's count, or null when it is not held.
    DBREFCOUNT* Find(HROW row);
    // One more reference to the handle (held from now on at 1).
    void Add(HROW row);
    // One reference less; false when the handle is not held. At 0 the
    // handle is no longer held.
    bool Release(HROW row, DBREFCOUNT* left);

   private:
    static constexpr std::size_t kFew = 8;
    struct Held {
      HROW row;
      DBREFCOUNT refs;
    };
    Held few_[kFew] = {};
    std::size_t count_ = 0;
    std::pmr::unsynchronized_pool_resource nodes_;
    std::pmr::map<HROW, DBREFCOUNT> many_{&nodes_};
  };
  HeldRows rows_;
  // Position between rows: the next forward fetch starts here.
  DBROWOFFSET cursor_ = 0;
};

// The COM object of a rowset class T that may pass a query for one more
// interface on to another object: T::PassThrough(riid) answers that object
// (or null); the caller then holds a reference to it, not to the rowset.
// Otherwise as com::Object<T>: counted, deleted at zero, holds the module.
template <class T>
class RowsetObject final : public com::ObjectBase<T> {
 public:
  RowsetObject() { com::ThisModule().Lock(); }
  ~RowsetObject() { com::ThisModule().Unlock(); }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    HRESULT hr = com::ObjectBase<T>::QueryInterface(riid, out);
    if (hr != E_NOINTERFACE) return hr;
    if (IUnknown* other = this->PassThrough(riid)) return other->QueryInterface(riid, out);
    return hr;
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    const ULONG n = this->InternalRelease();
    if (n == 0) {
      this->InternalAddRef();
      this->FinalRelease();
      delete this;
    }
    return n;
  }
  // A new object holding one reference for the caller, or null.
  static RowsetObject* Create() {
    auto* object = new (std::nothrow) RowsetObject();
    if (!object) return nullptr;
    object->InternalAddRef();
    if (FAILED(object->FinalConstruct())) {
      delete object;
      return nullptr;
    }
    return object;
  }
};

}  // namespace pelorin::oledb
