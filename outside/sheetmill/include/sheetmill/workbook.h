// The workbook kept in memory: an ordered list of sheets, each a sparse grid
// of cells, saved whole as an xlsx package and read back (values only) from
// one.
//
// Cells hold a number, a text (UTF-8, at most kMaxTextChars characters), a
// boolean, a date-time (an OLE date: days since 1899-12-30, which is also the
// sheet's own serial for every date after February 1900) or an error (#N/A).
// Rows and columns count from 0 here, at most kMaxRows x kMaxColumns. A sheet
// keeps its rows sorted by number and each row's cells sorted by column;
// writing in order (the usual case) appends in O(1), any other write costs a
// binary search and an insert. Memory: 16 bytes a cell, plus the text bytes.
//
// Save writes the package to a temporary name in the target's folder, then
// renames it over the target: the target is either the previous file or the
// whole new one, never a part. Read accepts a workbook package (zip) with a
// workbook part, its sheets and shared strings; it takes sheet names and cell
// values, never runs or keeps anything else (formulas keep their last value),
// and refuses parts larger than kMaxPartBytes, so a damaged or hostile file
// fails cleanly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheetmill {

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;  // A .. XFD
inline constexpr std::size_t kMaxTextChars = 32767;
inline constexpr std::size_t kMaxSheetNameChars = 31;
inline constexpr std::uint64_t kMaxPartBytes = 256ull << 20;

enum class CellKind : std::uint8_t { Number, Text, Boolean, Date, Error };

struct Cell {
  std::uint32_t column = 0;
  CellKind kind = CellKind::Number;
  union {
    double number;       // Number, Date; Boolean as 0 or 1
    std::uint32_t text;  // Text: index into the workbook's texts
  };
  Cell() : number(0) {}
};
static_assert(sizeof(Cell) == 16);

struct Row {
  std::uint32_t row = 0;
  std::vector<Cell> cells;  // sorted by column
};

class Sheet {
 public:
  explicit Sheet(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  const std::vector<Row>& rows() const { return rows_; }
  // The cell at (row, column), or null.
  const Cell* Find(std::uint32_t row, std::uint32_t column) const;
  // Puts (or replaces) a cell; the caller has checked the bounds.
  void Put(std::uint32_t row, const Cell& cell);
  void Erase(std::uint32_t row, std::uint32_t column);
  std::size_t CellCount() const;

 private:
  Row& RowFor(std::uint32_t row);
  std::string name_;
  std::vector<Row> rows_;  // sorted by row
};

class Workbook {
 public:
  // Answers the new sheet's index; a name that is empty, too long, holds
  // any of []:*?/\ or is taken (letter case ignored) answers -1.
  int AddSheet(std::string_view name);
  // The first of "<stem> 1", "<stem> 2", ... that no sheet has.
  std::string FreeSheetName(std::string_view stem) const;
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  const Sheet& sheet(int index) const { return sheets_[static_cast<std::size_t>(index)]; }
  int FindSheet(std::string_view name) const;
  int active() const { return active_; }
  void SetActive(int index) { active_ = index; }

  // Setters answer false (and change nothing) outside the bounds or for a
  // sheet that does not exist. Texts past kMaxTextChars are cut at a
  // character boundary.
  bool SetNumber(int sheet, std::uint32_t row, std::uint32_t column, double value);
  bool SetText(int sheet, std::uint32_t row, std::uint32_t column, std::string_view text);
  bool SetBoolean(int sheet, std::uint32_t row, std::uint32_t column, bool value);
  bool SetDate(int sheet, std::uint32_t row, std::uint32_t column, double oleDate);
  bool SetError(int sheet, std::uint32_t row, std::uint32_t column);
  bool Clear(int sheet, std::uint32_t row, std::uint32_t column);
  const std::string& Text(const Cell& cell) const { return texts_[cell.text]; }
  // A cell's value as the sheet shows it ("" for none).
  std::string DisplayText(const Cell& cell) const;

  // False with `error` set when the package cannot be written; the previous
  // file at `path` then stays as it was.
  bool Save(const std::string& path, std::string* error) const;
  // Nothing, with `error` set, for anything but a readable workbook package.
  static std::optional<Workbook> Read(const std::string& path, std::string* error);

 private:
  bool Put(int sheet, std::uint32_t row, const Cell& cell);
  bool PutValue(int sheet, std::uint32_t row, std::uint32_t column, CellKind kind, double value);
  std::vector<Sheet> sheets_;
  std::vector<std::string> texts_;
  int active_ = 0;
};

// Column letters: 0 -> "A", 25 -> "Z", 26 -> "AA", 16383 -> "XFD".
std::string ColumnLetters(std::uint32_t column);
// The 0-based column of 1 to 3 upper-case letters, or -1.
int ColumnIndex(std::string_view letters);
// "B7" -> column 1, row 6; false for anything but letters then a row number
// without sign or leading zero, inside the sheet's bounds.
bool ParseAddress(std::string_view address, std::uint32_t& row, std::uint32_t& column);

}  // namespace sheetmill
