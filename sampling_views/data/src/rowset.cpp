// The computed-column store and its calculators.
#include "maltrove/data/rowset.h"

#include <cmath>
#include <limits>
#include <stdexcept>

// Stores computed columns as a grid of cells that grows on demand, and fills it through
// calculators. A calculator adds its column when constructed; Begin then marks the column's kind,
// Accumulate takes the values of its own ordinal, and for percentages Finish writes the cells.
// Cell writes go through Grow, which makes room, and cell values are read through Find, which
// never does. A cell's status tells which half is current: 1 for the 64-bit integer, 0 for the
// VARIANT. Calculators keep a plain pointer to the rowset, so it must outlive them.
void PrSamEventInfo::Reset() {
  m_strName.Empty();
  m_nTotalSamples = 0;
  m_nSampleRate = 0;
  m_nEventIndex = 0;
  m_strHelpFile.Empty();
  m_nHelpID = 0;
}

Rowset::Cell::Cell(const Cell& other) : status(other.status), integer(other.integer) {
  // VariantCopy clears its destination first, so the new VARIANT must be initialised before it is
  // passed in.
  VariantInit(&value);
  if (FAILED(VariantCopy(&value, &other.value))) {
    // A failed copy turns into an error cell, since a constructor has no result to report it
    // through.
    value.vt = VT_ERROR;
    value.scode = E_OUTOFMEMORY;
  }
}

Rowset::Cell& Rowset::Cell::operator=(const Cell& other) {
  if (this == &other) return *this;
  status = other.status;
  integer = other.integer;
  if (FAILED(VariantCopy(&value, &other.value))) {
    VariantClear(&value);
    value.vt = VT_ERROR;
    value.scode = E_OUTOFMEMORY;
  }
  return *this;
}

// A new rowset already counts one chunk of empty rows, while one that was Reset counts none.
Rowset::Rowset() : m_Rows(kRowsetRowChunk), m_nRowCount(kRowsetRowChunk) {}

void Rowset::Reset() {
  m_Columns.clear();
  // Rows past m_nRowCount are empty already, so clearing the ones below it lets Grow count them
  // again without stale cells.
  for (int r = 0; r < m_nRowCount; ++r) m_Rows[static_cast<std::size_t>(r)].clear();  // storage kept
  m_nRowCount = 0;
}

int Rowset::AddColumn(const CString& title, LONG activityId, LONG percentage, LONG columnId, LONG sampleRate,
                      double totalSamples) {
  VirtualColumn c;
  c.m_strTitle = title;
  c.m_nColumnID = columnId;
  c.m_nKind = 0;
  c.m_nPercentage = percentage;
  c.m_nActivityID = activityId;
  c.m_nSampleRate = sampleRate;
  c.m_dTotalSamples = totalSamples;
  m_Columns.push_back(c);
  return GetColumnCount() - 1;
}

bool Rowset::SetColumnKind(int index, LONG kind) {
  if (index < 0 || index >= GetColumnCount()) return false;
  m_Columns[static_cast<std::size_t>(index)].m_nKind = kind;
  return true;
}

// Makes the cell exist and returns it, or null for a negative index. The pointer lasts only until
// the next growth, because either vector may move its contents.
Rowset::Cell* Rowset::Grow(int row, int column) {
  if (row < 0 || column < 0) return nullptr;
  // The growth formulas work on signed counts: "n - 1" of an empty list is -1.
  const long long n = m_nRowCount;
  if (row > n - 1) {
    // The new size always exceeds the row asked for. With a chunk of 10, say, an empty list and
    // row 0 give q = 1 and 9 rows; row 9 then gives q = 1 and 18 rows. Cells below grow by the
    // same formula.
    const long long q = (row - (n - 1)) / kRowsetRowChunk + 1;
    const std::size_t rows = static_cast<std::size_t>((n - 1) + kRowsetRowChunk * q);
    if (rows > m_Rows.size()) m_Rows.resize(rows);
    m_nRowCount = static_cast<int>(rows);
  }
  std::vector<Cell>& cells = m_Rows[static_cast<std::size_t>(row)];
  const long long m = static_cast<long long>(cells.size());
  if (column > m - 1) {
    // Room for two chunks at once: a row's first cells and the rest of its
    // first chunk then share one allocation.
    if (cells.capacity() == 0) cells.reserve(2 * kRowsetCellChunk);
    const long long q = (column - (m - 1)) / kRowsetCellChunk + 1;
    cells.resize(static_cast<std::size_t>((m - 1) + kRowsetCellChunk * q));
  }
  return &cells[static_cast<std::size_t>(column)];
}

const Rowset::Cell* Rowset::Find(int row, int column) const {
  if (row < 0 || row >= GetRowCount() || column < 0) return nullptr;
  const std::vector<Cell>& cells = m_Rows[static_cast<std::size_t>(row)];
  if (column >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(column)];
}

void Rowset::SetCellInteger(int row, int column, std::int64_t value) {
  Cell* cell = Grow(row, column);
  if (!cell) return;
  // Content that owns memory is released before the type is overwritten; otherwise it would leak.
  if (!Cell::IsPlain(cell->value.vt)) VariantClear(&cell->value);
  cell->value.vt = VT_EMPTY;
  cell->status = 1;
  cell->integer = value;
}

void Rowset::SetCellDouble(int row, int column, double value) {
  Cell* cell = Grow(row, column);
  if (!cell) return;
  cell->status = 0;
  if (Cell::IsPlain(cell->value.vt)) {  // nothing to free: written in place
    cell->value.vt = VT_R8;
    cell->value.dblVal = value;
    return;
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  // VariantCopy frees what the cell held before it stores the number.
  const HRESULT hr = VariantCopy(&cell->value, &v);
  if (FAILED(hr)) {
    VariantClear(&cell->value);
    cell->value.vt = VT_ERROR;
    cell->value.scode = hr;
  }
}

VirtualColumn Rowset::GetColumnAt(int index) const {
  if (index < 0 || index >= GetColumnCount()) throw std::out_of_range("Rowset::GetColumnAt");
  return m_Columns[static_cast<std::size_t>(index)];
}

// With duplicate ids the column added first wins; -1 means none has the id.
int Rowset::FindColumnByID(LONG id) const {
  for (std::size_t i = 0; i < m_Columns.size(); ++i)
    if (m_Columns[i].m_nColumnID == id) return static_cast<int>(i);
  return -1;
}

bool Rowset::GetCellValue(int row, int column, VARIANT& out) const {
  // The caller must pass an initialised VARIANT, as its old content is freed here. A missing cell
  // then leaves a VT_I4 zero and the answer false.
  VariantClear(&out);
  out.vt = VT_I4;
  out.lVal = 0;
  const Cell* cell = Find(row, column);
  if (!cell) return false;
  if (cell->status == 0) {
    const HRESULT hr = VariantCopyInd(&out, &cell->value);
    if (FAILED(hr)) {
      VariantClear(&out);
      out.vt = VT_ERROR;
      out.scode = hr;
    }
  } else {
    out.vt = VT_R8;
    // Integers are handed out as doubles, so magnitudes above 2^53 may be rounded.
    out.dblVal = static_cast<double>(cell->integer);
  }
  return true;
}

bool Rowset::GetCellAsDouble(int row, int column, double& out) const {
  out = 0.0;
  const Cell* cell = Find(row, column);
  if (!cell) return false;
  if (cell->status == 1) {
    out = static_cast<double>(cell->integer);
  } else if (cell->value.vt == VT_I4) {
    out = static_cast<double>(cell->value.lVal);
  } else if (cell->value.vt == VT_R8) {
    out = cell->value.dblVal;
  }
  return true;
}

int Rowset::GetCellCount(int row) const {
  if (row < 0 || row >= GetRowCount()) return 0;
  return static_cast<int>(m_Rows[static_cast<std::size_t>(row)].size());
}

std::int64_t SaturateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself fits, hence "<" here against ">=" above. Both tests come before the cast, which
  // is undefined for values out of range.
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::uint32_t SaturateToUint32(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(value);
}

ColumnCalculator::ColumnCalculator(Rowset* rowset, const CString& title, LONG activityId, LONG percentage,
                                   LONG columnId, int ordinal, LONG sampleRate, double totalSamples)
    : m_pRowset(rowset), m_nColumn(-1), m_nOrdinal(ordinal) {
  // Without a rowset no column is added and m_nColumn stays -1.
  if (m_pRowset) m_nColumn = m_pRowset->AddColumn(title, activityId, percentage, columnId, sampleRate, totalSamples);
}

void EventCountCalculator::Begin() { m_pRowset->SetColumnKind(m_nColumn, 1); }

// Sets the cell and does not add to it, so a later value for the same row replaces the earlier
// one.
void EventCountCalculator::Accumulate(int row, int ordinal, double value) {
  if (ordinal != m_nOrdinal) return;
  m_pRowset->SetCellInteger(row, m_nColumn, SaturateToInt64(static_cast<double>(m_nFactor) * value));
}

void EventCountCalculator::Accumulate(int row, int ordinal, LONG value) {
  if (ordinal != m_nOrdinal) return;
  // Factor 3 and value 2000000000 give 6000000000, which wraps to 1705032704; the double overload
  // would store 6000000000.
  const std::uint32_t product = m_nFactor * static_cast<std::uint32_t>(value);  // 32-bit wrap, as specified
  m_pRowset->SetCellInteger(row, m_nColumn, static_cast<std::int64_t>(product));
}

void EventPercentCalculator::Begin() {
  m_pRowset->SetColumnKind(m_nColumn, 2);
  m_dTotal = 0.0;
  m_Values.assign(300, 0);
  m_nHighestRow = 0;
}

// Keeps the row's entry and adds the value to the total. A second value for a row replaces the
// entry but still counts in the total. Row 650 grows the list from 300 to 900 entries.
void EventPercentCalculator::Store(int row, std::uint32_t entry, double value) {
  if (row < 0) return;
  m_dTotal += value;
  while (m_Values.size() <= static_cast<std::size_t>(row)) m_Values.resize(m_Values.size() + 300, 0);
  m_Values[static_cast<std::size_t>(row)] = entry;
  if (row > m_nHighestRow) m_nHighestRow = row;
}

void EventPercentCalculator::Accumulate(int row, int ordinal, double value) {
  if (ordinal != m_nOrdinal) return;
  Store(row, SaturateToUint32(value), value);
}

void EventPercentCalculator::Accumulate(int row, int ordinal, LONG value) {
  if (ordinal != m_nOrdinal) return;
  Store(row, static_cast<std::uint32_t>(value), static_cast<double>(value));
}

// Percentages have to wait until here, when the total is complete. Entries 30 and 10 make a total
// of 40 and give 75 and 25. Rows skipped below the highest one get 0, and with no values at all
// row 0 is still written.
void EventPercentCalculator::Finish() {
  for (int r = 0; r <= m_nHighestRow; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    const double entry = i < m_Values.size() ? static_cast<double>(m_Values[i]) : 0.0;
    // A zero total gives 0 and not the NaN or infinity of a division by zero.
    const double p = m_dTotal == 0.0 ? 0.0 : entry / m_dTotal * 100.0;
    m_pRowset->SetCellDouble(r, m_nColumn, p);
  }
  m_Values.clear();
}

CString FormatTwoPartLabel(const CString& first, const CString& second) {
  CString text;
  text.Format("%s - %s", static_cast<LPCTSTR>(first), static_cast<LPCTSTR>(second));
  return text;
}
