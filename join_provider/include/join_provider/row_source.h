// The join's view of one input table: its columns (with the column-object data
// the metadata collection gives, when the table has one) and a forward reader
// that fills one Cell per column for each row.
//
// Next() answers S_OK with a row, DB_S_ENDOFROWSET at the end, or a failure
// code; the cells stay readable until the next call (a closed table keeps its
// last row). MemoryRowSource is the in-memory table every fixture and the
// benchmark use. Reading a row is O(columns).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "oledb/dbtype.h"

namespace lattisk {

// Column-object flags read by the join.
inline constexpr std::uint32_t kFlagSum = 0x8;
inline constexpr std::uint32_t kFlagCountNonzero = 0x10;
inline constexpr std::uint32_t kFlagEvent = 0x20;
inline constexpr std::uint32_t kFlagShared = 0x10000;
inline constexpr std::uint32_t kFlagPerProcessor = 0x20000;
inline constexpr std::uint32_t kFlagMax = 0x40000;
inline constexpr std::uint32_t kFlagMin = 0x80000;
inline constexpr std::uint32_t kEventFlags = kFlagEvent | kFlagPerProcessor;
// Flags a plain numeric column gets when its table has no column objects.
inline constexpr std::uint32_t kPlainNumericFlags = kFlagSum | kFlagEvent;

struct SourceColumn {
  std::string name;
  DBTYPE type = DBTYPE_I4;
  std::uint32_t size = 4;  // bytes for fixed types, characters for text
  // From the column object, when the table has column objects.
  std::uint32_t flags = 0;
  std::uint32_t source_id = 0;
  bool key_flag = false;
};

struct Cell {
  DBSTATUS status = DBSTATUS_S_ISNULL;
  bool text_null = false;  // a null BSTR (status OK, no string)
  std::array<unsigned char, 8> fixed{};
  std::vector<unsigned char> bytes;  // values wider than 8 bytes; a VARIANT as a VariantSlot
  std::string narrow;
  std::u16string wide;

  std::int32_t I4() const;
  std::uint32_t UI4() const;
  double R8() const;
  const unsigned char* Raw() const { return bytes.empty() ? fixed.data() : bytes.data(); }
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const std::vector<SourceColumn>& Columns() const = 0;
  virtual bool HasColumnObjects() const = 0;
  virtual HRESULT Next(std::vector<Cell>& cells) = 0;
};

// One value of an in-memory table: null, a number, text or raw bytes.
using MemoryValue = std::variant<std::monostate, std::int32_t, std::uint32_t, double, std::string, std::u16string,
                                 std::vector<unsigned char>>;

class MemoryRowSource final : public RowSource {
 public:
  MemoryRowSource(std::vector<SourceColumn> columns, bool column_objects = false)
      : columns_(std::move(columns)), objects_(column_objects) {}
  void AddRow(std::vector<MemoryValue> row) { rows_.push_back(std::move(row)); }
  // The fetch of row `at` fails with `code` instead of delivering it.
  void FailAt(std::size_t at, HRESULT code) { fail_at_ = at, fail_code_ = code; }
  // A null BSTR for this wide-text column (status OK, no string).
  static MemoryValue NullText() { return std::vector<unsigned char>{}; }

  const std::vector<SourceColumn>& Columns() const override { return columns_; }
  bool HasColumnObjects() const override { return objects_; }
  HRESULT Next(std::vector<Cell>& cells) override;
  std::size_t RowCount() const { return rows_.size(); }

 private:
  std::vector<SourceColumn> columns_;
  bool objects_;
  std::vector<std::vector<MemoryValue>> rows_;
  std::size_t next_ = 0;
  std::optional<std::size_t> fail_at_;
  HRESULT fail_code_ = 0;
};

}  // namespace lattisk
