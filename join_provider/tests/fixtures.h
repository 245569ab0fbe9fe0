// Test fixtures of the join engine: in-memory tables in a line, a join run in
// one call, and output rows read back as plain values.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/hresult.h"
#include "base/text.h"
#include "join_provider/join.h"

namespace lattisk::testing {

using Out = std::variant<std::monostate, std::int64_t, double, std::string>;

// Builds typed in-memory tables, drives a join through its setup calls and turns the output slots
// back into comparable values. Table moves rows into a source, RunJoin hands the sources to the
// join and runs it, and ViewRows decodes the stored rows with the join's own column layout.
// Integers come back as 64-bit values, so signed and unsigned columns can be compared with the
// same literals.
inline SourceColumn Col(std::string name, DBTYPE type, std::uint32_t size = 0, std::uint32_t flags = 0,
                        std::uint32_t source_id = 0) {
  // A size of 0 selects the default: 8 bytes for R8, 32 for STR and WSTR, 4 for the rest. BSTR and
  // VARIANT fall under the rest, so pass their size explicitly.
  if (!size) size = type == DBTYPE_R8 ? 8 : (type == DBTYPE_STR || type == DBTYPE_WSTR) ? 32 : 4;
  return {std::move(name), type, size, flags, source_id, false};
}

inline std::unique_ptr<MemoryRowSource> Table(std::vector<SourceColumn> cols,
                                              std::vector<std::vector<MemoryValue>> rows, bool objects = false) {
  auto t = std::make_unique<MemoryRowSource>(std::move(cols), objects);
  for (auto& r : rows) t->AddRow(std::move(r));
  return t;
}

inline Out ReadOut(const OutputColumn& c, const unsigned char* row) {
  const unsigned char* p = row + c.offset;
  switch (c.type) {
    case DBTYPE_I4: return std::int64_t(LoadSlot<std::int32_t>(p));
    case DBTYPE_UI4: return std::int64_t(LoadSlot<std::uint32_t>(p));
    case DBTYPE_R8: return LoadSlot<double>(p);
    case DBTYPE_BSTR: return Utf16ToUtf8(BstrView(LoadSlot<const char16_t*>(p)));
    case DBTYPE_STR:
      // The scan stops at the slot width, so it stays inside the slot even without a terminator.
      return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), c.width));
    case DBTYPE_VARIANT: {
      const auto v = LoadSlot<VariantSlot>(p);
      if (v.vt == kVtI4) return std::int64_t(v.lVal);
      if (v.vt == kVtR8) return v.dblVal;
      if (v.vt == kVtBstr) return Utf16ToUtf8(BstrView(v.bstrVal));
      // Other tags, the empty one among them, read as monostate.
      return std::monostate{};
    }
    default: return std::monostate{};
  }
}

// Reads through the view, so sorting and filters show in the result.
inline std::vector<std::vector<Out>> ViewRows(const Join& j) {
  std::vector<std::vector<Out>> rows;
  for (std::uint32_t i = 0; i < j.Store().ViewCount(); ++i) {
    std::vector<Out> r;
    for (const auto& c : j.Columns()) r.push_back(ReadOut(c, j.Store().ViewRow(i)));
    rows.push_back(std::move(r));
  }
  return rows;
}

struct TableInput {
  std::unique_ptr<MemoryRowSource> source;
  // Source column numbers of the join key, counted from 0.
  std::vector<std::uint32_t> keys = {0};
};

// Adds every table, sets up merge key, ratios and sort keys, and runs.
inline HRESULT RunJoin(Join& j, std::vector<TableInput> tables, RatioHook* ratios = nullptr) {
  // The join takes over the source, and its tables are numbered in the order of this list. Tests
  // use FAILED, so success codes other than S_OK do not stop the setup; S_FALSE from Run reaches
  // the caller and means no rows.
  for (auto& t : tables)
    if (HRESULT hr = j.AddTable(std::move(t.source), t.keys); FAILED(hr)) return hr;
  if (HRESULT hr = j.SetupMergeKey(); FAILED(hr)) return hr;
  if (HRESULT hr = j.SetupRatios(ratios); FAILED(hr)) return hr;
  j.SetupSortKeys();
  return j.Run();
}

inline std::vector<std::string> Names(const Join& j) {
  std::vector<std::string> n;
  for (const auto& c : j.Columns()) n.push_back(c.name);
  return n;
}

}  // namespace lattisk::testing
