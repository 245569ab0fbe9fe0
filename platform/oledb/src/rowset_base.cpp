// Rowset base: accessors, fetching, row handles, GetData and column information.
#include "oledb/rowset_base.h"

#include <algorithm>
#include <cstring>

#include "com/runtime.h"

namespace pelorin::oledb {

// Implements the shared rowset behaviour over what a derived rowset supplies: its columns, its row
// order and its cell values. CreateAccessor checks bindings and plans the copies, GetNextRows
// moves the cursor and hands out counted row handles, and GetData joins a handle and an accessor
// to fill the caller's buffer. A row handle is the row id plus one and is valid only while
// HeldRows counts it. HeldRows keeps the first few rows in a small array and the overflow in a
// map, so lookups try the array first.
DBREFCOUNT* RowsetBase::HeldRows::Find(HROW row) {
  for (std::size_t i = 0; i < count_; ++i)
    if (few_[i].row == row) return &few_[i].refs;
  if (many_.empty()) return nullptr;
  auto it = many_.find(row);
  return it == many_.end() ? nullptr : &it->second;
}

// Looking in both places first keeps a row from being entered twice, even when an array slot has
// come free since it went into the map.
void RowsetBase::HeldRows::Add(HROW row) {
  if (DBREFCOUNT* refs = Find(row)) {
    ++*refs;
  } else if (count_ < kFew) {
    few_[count_++] = {row, 1};
  } else {
    many_.emplace(row, 1);
  }
}

bool RowsetBase::HeldRows::Release(HROW row, DBREFCOUNT* left) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (few_[i].row != row) continue;
    *left = --few_[i].refs;
    // Order in the array carries no meaning, so the gap is filled at once: releasing A from A, B,
    // C leaves C, B. Pointers obtained from Find are stale after this.
    if (*left == 0) few_[i] = few_[--count_];  // the last one takes its place
    return true;
  }
  auto it = many_.find(row);
  if (it == many_.end()) return false;
  *left = --it->second;
  if (*left == 0) many_.erase(it);
  return true;
}

HRESULT RowsetBase::AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) {
  auto it = accessors_.find(hAccessor);
  if (it == accessors_.end()) return DB_E_BADACCESSORHANDLE;
  ++it->second.refs;
  if (pcRefCount) *pcRefCount = it->second.refs;
  return S_OK;
}

// Checks all bindings before it creates anything. One bad binding refuses the whole accessor, yet
// the loop goes on so that rgStatus reports on each of them.
HRESULT RowsetBase::CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM cBindings, const DBBINDING rgBindings[], DBLENGTH,
                                   HACCESSOR* phAccessor, DBBINDSTATUS rgStatus[]) {
  if (!phAccessor) return E_INVALIDARG;
  *phAccessor = 0;
  if (cBindings && !rgBindings) return E_INVALIDARG;
  if (!(flags & DBACCESSOR_ROWDATA) || (flags & (DBACCESSOR_PASSBYREF | DBACCESSOR_PARAMETERDATA)))
    return DB_E_BADACCESSORFLAGS;
  if (cBindings == 0) return DB_E_NULLACCESSORNOTSUPPORTED;
  // Ordinals and types are checked against the columns, so these must be available first.
  if (HRESULT hr = ColumnsAvailable(); FAILED(hr)) return hr;
  const auto& cols = Columns();
  bool bad = false;
  for (DBCOUNTITEM i = 0; i < cBindings; ++i) {
    const DBBINDING& b = rgBindings[i];
    DBBINDSTATUS s = DBBINDSTATUS_OK;
    if (b.iOrdinal == 0 || b.iOrdinal > cols.size())
      s = DBBINDSTATUS_BADORDINAL;
    else if ((b.wType & (DBTYPE_BYREF | DBTYPE_ARRAY | DBTYPE_VECTOR)) ||
             !(b.dwPart & (DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS)))
      s = DBBINDSTATUS_BADBINDINFO;
    else if ((b.dwPart & DBPART_VALUE) && !pelorin::oledb::CanConvert(cols[b.iOrdinal - 1].type, b.wType))
      s = DBBINDSTATUS_UNSUPPORTEDCONVERSION;
    if (rgStatus) rgStatus[i] = s;
    bad = bad || s != DBBINDSTATUS_OK;
  }
  if (bad) return DB_E_ERRORSOCCURRED;
  const HACCESSOR h = next_accessor_++;
  Accessor& accessor = accessors_[h];
  accessor.bindings.assign(rgBindings, rgBindings + cBindings);
  for (const DBBINDING& b : accessor.bindings) {
    const DBTYPE type = cols[b.iOrdinal - 1].type;
    // A fixed-width value bound as its own type can be copied byte for byte. Text, BSTR and
    // VARIANT need termination or ownership handling, so they get width 0, which sends GetData to
    // Convert.
    const bool copy = (b.dwPart & DBPART_VALUE) && b.wType == type && type != DBTYPE_VARIANT && type != DBTYPE_STR &&
                      type != DBTYPE_WSTR && type != DBTYPE_BSTR;
    accessor.copy_widths.push_back(copy ? FixedWidth(type) : 0);
  }
  *phAccessor = h;
  return S_OK;
}

HRESULT RowsetBase::GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags, DBCOUNTITEM* pcBindings,
                                DBBINDING** prgBindings) {
  if (!pdwAccessorFlags || !pcBindings || !prgBindings) return E_INVALIDARG;
  *pcBindings = 0;
  *prgBindings = nullptr;
  auto it = accessors_.find(hAccessor);
  if (it == accessors_.end()) return DB_E_BADACCESSORHANDLE;
  const auto& b = it->second.bindings;
  // The caller receives a task memory copy, so changing or freeing it leaves the accessor alone.
  auto* out = static_cast<DBBINDING*>(CoTaskMemAlloc(b.size() * sizeof(DBBINDING)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, b.data(), b.size() * sizeof(DBBINDING));
  *pdwAccessorFlags = DBACCESSOR_ROWDATA;
  *pcBindings = b.size();
  *prgBindings = out;
  return S_OK;
}

HRESULT RowsetBase::ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) {
  auto it = accessors_.find(hAccessor);
  if (it == accessors_.end()) return DB_E_BADACCESSORHANDLE;
  const DBREFCOUNT left = --it->second.refs;
  // The count was taken into a local beforehand, as the iterator is dead once the entry is erased.
  if (!left) accessors_.erase(it);
  if (pcRefCount) *pcRefCount = left;
  return S_OK;
}

// Adds references only to rows already held; it cannot bring a new row in. An unknown handle is
// marked invalid and the others still gain their reference.
HRESULT RowsetBase::AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                               DBROWSTATUS rgRowStatus[]) {
  if (cRows && !rghRows) return E_INVALIDARG;
  DBCOUNTITEM bad = 0;
  for (DBCOUNTITEM i = 0; i < cRows; ++i) {
    DBREFCOUNT* refs = rows_.Find(rghRows[i]);
    const bool ok = refs != nullptr;
    if (ok)
      ++*refs;
    else
      ++bad;
    if (rgRefCounts) rgRefCounts[i] = ok ? *refs : 0;
    if (rgRowStatus) rgRowStatus[i] = ok ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
  }
  if (!bad) return S_OK;
  return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::GetData(HROW hRow, HACCESSOR hAccessor, void* pData) {
  auto acc = accessors_.find(hAccessor);
  if (acc == accessors_.end()) return DB_E_BADACCESSORHANDLE;
  if (!rows_.Find(hRow)) return DB_E_BADROWHANDLE;
  if (!pData) return E_INVALIDARG;
  auto* base = static_cast<unsigned char*>(pData);
  DBCOUNTITEM failed = 0;
  const auto& bindings = acc->second.bindings;
  const auto& copy_widths = acc->second.copy_widths;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const DBBINDING& b = bindings[i];
    // Handles and ordinals both count from one: handle 1 with ordinal 1 is row id 0, column 0.
    const SourceValue v = Value(hRow - 1, b.iOrdinal - 1);
    DBLENGTH length = 0;
    DBSTATUS status;
    // The plan was made from the column's type, so the value's own type and status are checked
    // again. A null or a value of another type goes through Convert.
    if (const std::uint32_t w = copy_widths[i]; w && v.status == DBSTATUS_S_OK && v.type == b.wType) {
      // The common widths as single moves.
      if (w == 8)
        std::memcpy(base + b.obValue, v.data, 8);
      else if (w == 4)
        std::memcpy(base + b.obValue, v.data, 4);
      else
        std::memcpy(base + b.obValue, v.data, w);
      length = w;
      status = DBSTATUS_S_OK;
    } else if (b.dwPart & DBPART_VALUE) {
      status = Convert(v, b.wType, base + b.obValue, b.cbMaxLen, &length);
    } else {
      status = v.status;
    }
    // Null and truncated values count as delivered. Other statuses mark the binding as failed, but
    // the remaining bindings are still filled.
    if (status != DBSTATUS_S_OK && status != DBSTATUS_S_ISNULL && status != DBSTATUS_S_TRUNCATED) ++failed;
    if (b.dwPart & DBPART_LENGTH) std::memcpy(base + b.obLength, &length, sizeof length);
    if (b.dwPart & DBPART_STATUS) std::memcpy(base + b.obStatus, &status, sizeof status);
  }
  if (!failed) return S_OK;
  return failed == bindings.size() ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::GetNextRows(HCHAPTER, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows, DBCOUNTITEM* pcRowsObtained,
                                HROW** prghRows) {
  if (!pcRowsObtained || !prghRows) return E_INVALIDARG;
  *pcRowsObtained = 0;
  if (cRows == 0) return S_OK;
  const auto count = static_cast<DBROWOFFSET>(ViewCount());
  // Forward reads start at the cursor; backward reads end just before it.
  DBROWOFFSET start = cursor_ + lRowsOffset;
  // A start equal to the count is allowed, since a backward read may begin at the very end.
  // Leaving here keeps the cursor where it was.
  if (start < 0 || start > count) return DB_S_ENDOFROWSET;
  const DBROWOFFSET step = cRows > 0 ? 1 : -1;
  const DBROWOFFSET first = cRows > 0 ? start : start - 1;
  const DBROWCOUNT wanted = cRows > 0 ? cRows : -cRows;
  // As many rows as lie between the first and the end the fetch runs to.
  const DBROWOFFSET room = cRows > 0 ? count - first : first + 1;
  // With 10 rows and the cursor at 8, asking for 5 finds room for 2. A backward read at 0 has
  // first -1 and so room 0.
  const DBCOUNTITEM got = DBCOUNTITEM(std::clamp<DBROWOFFSET>(room, 0, wanted));
  if (got == 0) return DB_S_ENDOFROWSET;
  // A caller's array is used as given and must hold the rows asked for; otherwise one is allocated
  // that the caller frees.
  HROW* out = *prghRows;
  if (!out) {
    out = static_cast<HROW*>(CoTaskMemAlloc(got * sizeof(HROW)));
    if (!out) return E_OUTOFMEMORY;
    *prghRows = out;
  }
  DBROWOFFSET pos = first;
  for (DBCOUNTITEM i = 0; i < got; ++i, pos += step) {
    out[i] = RowIdAt(DBCOUNTITEM(pos)) + 1;
    // Each fetch takes a reference, so a row fetched twice has to be released twice.
    rows_.Add(out[i]);
  }
  // The cursor lies between rows. From 5, reading back 3 yields rows 4, 3 and 2 and leaves it at
  // 2, so a forward read would then begin with row 2.
  cursor_ = cRows > 0 ? start + DBROWOFFSET(got) : start - DBROWOFFSET(got);
  *pcRowsObtained = got;
  // A short fetch still delivers its rows; callers must process them before stopping.
  return DBROWCOUNT(got) == wanted ? S_OK : DB_S_ENDOFROWSET;
}

// Handles are released in turn, so repeats count. Releasing a row held once by listing it twice
// frees it, marks the second entry invalid and returns DB_S_ERRORSOCCURRED.
HRESULT RowsetBase::ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS[], DBREFCOUNT rgRefCounts[],
                                DBROWSTATUS rgRowStatus[]) {
  if (cRows && !rghRows) return E_INVALIDARG;
  DBCOUNTITEM bad = 0;
  for (DBCOUNTITEM i = 0; i < cRows; ++i) {
    DBREFCOUNT left = 0;
    const bool ok = rows_.Release(rghRows[i], &left);
    if (!ok) ++bad;
    if (rgRefCounts) rgRefCounts[i] = left;
    if (rgRowStatus) rgRowStatus[i] = ok ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
  }
  if (!bad) return S_OK;
  return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::RestartPosition(HCHAPTER) {
  // Only the cursor moves; rows still held keep their handles and counts.
  cursor_ = 0;
  return S_OK;
}

HRESULT RowsetBase::GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo, OLECHAR** ppStringsBuffer) {
  if (!pcColumns || !prgInfo || !ppStringsBuffer) return E_INVALIDARG;
  *pcColumns = 0;
  *prgInfo = nullptr;
  *ppStringsBuffer = nullptr;
  if (HRESULT hr = ColumnsAvailable(); FAILED(hr)) return hr;
  const auto& cols = Columns();
  std::size_t chars = 0;
  // One more unit per name leaves room for its zero, as the names are packed into one block.
  for (const auto& c : cols) chars += c.name.size() + 1;
  auto* info = static_cast<DBCOLUMNINFO*>(CoTaskMemAlloc(std::max<std::size_t>(1, cols.size()) * sizeof(DBCOLUMNINFO)));
  auto* names = static_cast<OLECHAR*>(CoTaskMemAlloc(std::max<std::size_t>(1, chars) * sizeof(OLECHAR)));
  if (!info || !names) {
    CoTaskMemFree(info);
    CoTaskMemFree(names);
    return E_OUTOFMEMORY;
  }
  OLECHAR* at = names;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const ColumnDesc& c = cols[i];
    std::memcpy(at, c.name.data(), c.name.size() * sizeof(OLECHAR));
    at[c.name.size()] = 0;
    // The name points into the shared block, so the caller has to keep that block while it reads
    // the names and free both blocks afterwards.
    info[i] = DBCOLUMNINFO{at, nullptr, i + 1, c.flags, c.size, c.type, 255, 255, DBID{}};
    at += c.name.size() + 1;
  }
  *pcColumns = cols.size();
  *prgInfo = info;
  *ppStringsBuffer = names;
  return S_OK;
}

// Column ids are empty, so no id names a column.
HRESULT RowsetBase::MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[], DBORDINAL rgColumns[]) {
  if (cColumnIDs && (!rgColumnIDs || !rgColumns)) return E_INVALIDARG;
  for (DBORDINAL i = 0; i < cColumnIDs; ++i) rgColumns[i] = DB_INVALIDCOLUMN;
  // Asking for nothing cannot fail; any request at all fails whole.
  return cColumnIDs ? DB_E_ERRORSOCCURRED : S_OK;
}

HRESULT RowsetBase::CanConvert(DBTYPE wFromType, DBTYPE wToType, DBCONVERTFLAGS dwConvertFlags) {
  if (dwConvertFlags & ~DBCONVERTFLAGS_PARAMETER) return DB_E_BADCONVERTFLAG;
  // Together the two checks refuse every nonzero flag value, so only the plain column question is
  // answered.
  if (dwConvertFlags & DBCONVERTFLAGS_PARAMETER) return DB_E_BADCONVERTFLAG;
  // S_FALSE is also a success code, so callers need to compare with S_OK.
  return pelorin::oledb::CanConvert(wFromType, wToType) ? S_OK : S_FALSE;
}

HRESULT RowsetBase::IsSameRow(HROW hThisRow, HROW hThatRow) {
  // Both rows must still be held. Comparing handles is then enough, since each is its row id plus
  // one.
  if (!rows_.Find(hThisRow) || !rows_.Find(hThatRow)) return DB_E_BADROWHANDLE;
  return hThisRow == hThatRow ? S_OK : S_FALSE;
}

}  // namespace pelorin::oledb
