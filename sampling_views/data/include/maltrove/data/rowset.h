// The computed-column store beside a theme's data-engine rowset: Rowset holds
// ordered column records (VirtualColumn) and a ragged grid of cells, and the
// calculators fill one column each during a theme's computed-column pass
// (count: samples x sample rate; percentage: the row's share of the total).
// Also here: the event record PrSamEventInfo that feeds them and
// FormatTwoPartLabel.
//
// Growth: a write to (row, column) first grows the row list to
// (n - 1) + 500 * (floor((row - (n - 1)) / 500) + 1) rows when row > n - 1,
// then that row's cells to (m - 1) + 8 * (floor((column - (m - 1)) / 8) + 1)
// when column > m - 1; new cells hold the integer 0 (status 1). A negative
// row or column writes nothing. Reads are bounds-checked index look-ups that
// allocate nothing. A Rowset copies member by member (a report keeps its own
// copy).
//
// Conversions from double to the integer cells saturate at the integer's
// bounds, and NaN gives 0, so no input value is undefined behaviour.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/cstring.h"
#include "oleaut/variant.h"

// One event of an activity result (the database's events table).
class PrSamEventInfo {
 public:
  PrSamEventInfo() = default;
  // Both texts empty, the four numbers 0.
  void Reset();

  CString m_strName;
  DWORD m_nTotalSamples = 0;  // unsigned 32-bit count
  LONG m_nSampleRate = 0;     // sample-after value
  LONG m_nEventIndex = 0;
  CString m_strHelpFile;
  LONG m_nHelpID = 0;
};

struct VirtualColumn {
  CString m_strTitle;      // "<label> events" or "<label> %"
  LONG m_nColumnID = 0;    // 1000 + 2 x ordinal (percentage), 1001 + 2 x ordinal (count)
  LONG m_nKind = 0;        // 0 when added, then the calculator's kind (1 count, 2 percentage)
  LONG m_nPercentage = 0;  // 1 for the percentage column
  LONG m_nActivityID = -1;
  LONG m_nSampleRate = 0;
  double m_dTotalSamples = 0.0;
};

// The cell store's growth chunks.
inline constexpr int kRowsetRowChunk = 500;
inline constexpr int kRowsetCellChunk = 8;

class Rowset {
 public:
  struct Cell {
    Cell() { value.vt = VT_EMPTY; }
    Cell(const Cell& other);
    Cell& operator=(const Cell& other);
    // Takes the other cell's value as it is and leaves that cell empty.
    Cell(Cell&& other) noexcept : status(other.status), value(other.value), integer(other.integer) {
      other.value.vt = VT_EMPTY;
    }
    Cell& operator=(Cell&& other) noexcept {
      if (this == &other) return *this;
      if (!IsPlain(value.vt)) VariantClear(&value);
      status = other.status;
      value = other.value;
      integer = other.integer;
      other.value.vt = VT_EMPTY;
      return *this;
    }
    ~Cell() {
      if (!IsPlain(value.vt)) VariantClear(&value);
    }
    // A VARIANT type that owns nothing (no text, object, array or
    // reference), so the cell may be overwritten or dropped as it is.
    static bool IsPlain(VARTYPE vt) {
      switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_ERROR:
        case VT_BOOL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT: return true;
        default: return false;
      }
    }
    WORD status = 1;  // 1: the integer holds the value; 0: the VARIANT does
    VARIANT value;    // empty unless status is 0
    std::int64_t integer = 0;
  };

  // No columns, 500 rows without cells.
  Rowset();
  Rowset(const Rowset&) = default;
  Rowset& operator=(const Rowset&) = default;
  ~Rowset() = default;

  // No columns and no rows.
  void Reset();
  // The new column's index (kind 0).
  int AddColumn(const CString& title, LONG activityId, LONG percentage, LONG columnId, LONG sampleRate,
                double totalSamples);
  bool SetColumnKind(int index, LONG kind);
  void SetCellInteger(int row, int column, std::int64_t value);
  void SetCellDouble(int row, int column, double value);

  int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
  // Throws std::out_of_range outside 0 .. count - 1.
  VirtualColumn GetColumnAt(int index) const;
  int FindColumnByID(LONG id) const;
  // out is first a VT_I4 0; a count cell reads as a VT_R8.
  bool GetCellValue(int row, int column, VARIANT& out) const;
  bool GetCellAsDouble(int row, int column, double& out) const;

  int GetRowCount() const { return m_nRowCount; }
  // Cells of a row (0 for a row outside the grid).
  int GetCellCount(int row) const;

 private:
  // The cell after growth, or null for a negative position.
  Cell* Grow(int row, int column);
  const Cell* Find(int row, int column) const;

  std::vector<VirtualColumn> m_Columns;
  // The grid's rows: the first m_nRowCount are the grid; rows past them are
  // empty and keep their storage from before a Reset, so a pass over a grid
  // of the same size allocates nothing again.
  std::vector<std::vector<Cell>> m_Rows;
  int m_nRowCount = 0;
};

// The integer a double converts to, toward zero, saturating; NaN gives 0.
std::int64_t SaturateToInt64(double value);
std::uint32_t SaturateToUint32(double value);

class ColumnCalculator {
 public:
  // Adds the calculator's column to the rowset at once.
  ColumnCalculator(Rowset* rowset, const CString& title, LONG activityId, LONG percentage, LONG columnId, int ordinal,
                   LONG sampleRate, double totalSamples);
  virtual ~ColumnCalculator() = default;
  ColumnCalculator(const ColumnCalculator&) = delete;
  ColumnCalculator& operator=(const ColumnCalculator&) = delete;
  virtual void Begin() = 0;
  virtual void Accumulate(int row, int ordinal, double value) = 0;
  virtual void Accumulate(int row, int ordinal, LONG value) = 0;
  virtual void Finish() = 0;
  virtual int GetColumn() { return m_nColumn; }
  virtual int GetKind() { return 0; }

 protected:
  Rowset* m_pRowset;  // borrowed
  int m_nColumn;      // own column in the rowset
  int m_nOrdinal;     // the source column it listens to
};

class EventCountCalculator : public ColumnCalculator {
 public:
  using ColumnCalculator::ColumnCalculator;
  void Begin() override;
  void Accumulate(int row, int ordinal, double value) override;
  void Accumulate(int row, int ordinal, LONG value) override;
  void Finish() override {}
  int GetKind() override { return 1; }
  void SetFactor(DWORD factor) { m_nFactor = factor; }
  DWORD GetFactor() const { return m_nFactor; }

 private:
  DWORD m_nFactor = 1;
};

class EventPercentCalculator : public ColumnCalculator {
 public:
  using ColumnCalculator::ColumnCalculator;
  void Begin() override;
  void Accumulate(int row, int ordinal, double value) override;
  void Accumulate(int row, int ordinal, LONG value) override;
  void Finish() override;
  int GetKind() override { return 2; }

 private:
  void Store(int row, std::uint32_t entry, double value);
  double m_dTotal = 0.0;
  int m_nHighestRow = 0;
  std::vector<std::uint32_t> m_Values;  // per row, truncated
};

// "%s - %s" of the two texts.
CString FormatTwoPartLabel(const CString& first, const CString& second);
