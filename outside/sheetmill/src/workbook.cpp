// The in-memory workbook, its addressing, and its save through libxlsxwriter.
#include "sheetmill/workbook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "oleaut/bstr.h"
#include "oleaut/variant.h"

namespace sheetmill {
namespace {

// The byte length of the first `chars` UTF-8 characters of text.
std::size_t CutAtChars(std::string_view text, std::size_t chars) {
  // Counts lead bytes and stops at the one that would start a character too many, so a character
  // is never split. For "aéb" and two characters it returns 3: one byte for "a" and two for "é".
  // Text that fits returns its full size.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (seen == chars) return i;
    ++seen;
  }
  return text.size();
}

// Folds ASCII letters only, independent of the locale; "É" and "é" stay different.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Number text as a sheet shows it in a plain cell (up to 11 significant
// digits, no trailing zeros).
std::string NumberText(double v) {
  char buffer[64];
  // The value 0.1 + 0.2 gives "0.3", and 123456789012, with twelve digits, turns to exponent form
  // as "1.2345678901e+11".
  std::snprintf(buffer, sizeof buffer, "%.11g", v);
  return buffer;
}

}  // namespace

// Two binary searches, which rely on rows_ being sorted by row and each row's cells by column. The
// pointer is good only until the sheet is next changed.
const Cell* Sheet::Find(std::uint32_t row, std::uint32_t column) const {
  auto r = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& a, std::uint32_t n) { return a.row < n; });
  if (r == rows_.end() || r->row != row) return nullptr;
  auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                            [](const Cell& a, std::uint32_t n) { return a.column < n; });
  return c != r->cells.end() && c->column == column ? &*c : nullptr;
}

// Returns the row, creating it in its sorted place if needed. Filling from top to bottom takes the
// append path and skips the search. The reference may dangle after the next row is added or
// removed.
Row& Sheet::RowFor(std::uint32_t row) {
  if (rows_.empty() || rows_.back().row < row) {
    rows_.push_back(Row{row, {}});
    return rows_.back();
  }
  auto r = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& a, std::uint32_t n) { return a.row < n; });
  if (r == rows_.end() || r->row != row) r = rows_.insert(r, Row{row, {}});
  return *r;
}

// Keeps one cell per column: a second write to the same place replaces the first. Cells written
// from left to right are simply appended.
void Sheet::Put(std::uint32_t row, const Cell& cell) {
  std::vector<Cell>& cells = RowFor(row).cells;
  if (cells.empty() || cells.back().column < cell.column) {
    cells.push_back(cell);
    return;
  }
  auto c = std::lower_bound(cells.begin(), cells.end(), cell.column,
                            [](const Cell& a, std::uint32_t n) { return a.column < n; });
  if (c != cells.end() && c->column == cell.column)
    *c = cell;
  else
    cells.insert(c, cell);
}

void Sheet::Erase(std::uint32_t row, std::uint32_t column) {
  auto r = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& a, std::uint32_t n) { return a.row < n; });
  if (r == rows_.end() || r->row != row) return;
  auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                            [](const Cell& a, std::uint32_t n) { return a.column < n; });
  if (c != r->cells.end() && c->column == column) r->cells.erase(c);
  // A row goes away with its last cell, so rows_ holds no empty rows.
  if (r->cells.empty()) rows_.erase(r);
}

std::size_t Sheet::CellCount() const {
  std::size_t n = 0;
  for (const Row& r : rows_) n += r.cells.size();
  return n;
}

// Returns the new sheet's index, or -1 for a name that is empty, too long, already taken or holds
// one of the listed characters. Length is counted in characters, not bytes: the name is too long
// when the cut falls before its end.
int Workbook::AddSheet(std::string_view name) {
  if (name.empty() || CutAtChars(name, kMaxSheetNameChars) < name.size()) return -1;
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos) return -1;
  if (FindSheet(name) >= 0) return -1;
  sheets_.emplace_back(std::string(name));
  return SheetCount() - 1;
}

// Tries "stem 1", "stem 2" and so on; with "report 1" present, the stem "Report" gives "Report 2".
// The name is not reserved, and AddSheet may still refuse it for its length or characters.
std::string Workbook::FreeSheetName(std::string_view stem) const {
  for (int n = 1;; ++n) {
    std::string name = std::string(stem) + " " + std::to_string(n);
    if (FindSheet(name) < 0) return name;
  }
}

int Workbook::FindSheet(std::string_view name) const {
  for (int i = 0; i < SheetCount(); ++i)
    if (SameNoCase(sheets_[static_cast<std::size_t>(i)].name(), name)) return i;
  return -1;
}

// The range check for cells on their way into a sheet; Sheet::Put itself checks nothing. Rows and
// columns count from 0, so kMaxRows itself is already outside.
bool Workbook::Put(int sheet, std::uint32_t row, const Cell& cell) {
  if (sheet < 0 || sheet >= SheetCount() || row >= kMaxRows || cell.column >= kMaxColumns) return false;
  sheets_[static_cast<std::size_t>(sheet)].Put(row, cell);
  return true;
}

bool Workbook::PutValue(int sheet, std::uint32_t row, std::uint32_t column, CellKind kind, double value) {
  Cell c;
  c.column = column;
  c.kind = kind;
  c.number = value;
  return Put(sheet, row, c);
}

bool Workbook::SetNumber(int sheet, std::uint32_t row, std::uint32_t column, double value) {
  return PutValue(sheet, row, column, CellKind::Number, value);
}

bool Workbook::SetText(int sheet, std::uint32_t row, std::uint32_t column, std::string_view text) {
  // Checked here as well as in Put, so that a refused call leaves no orphan in texts_.
  if (sheet < 0 || sheet >= SheetCount() || row >= kMaxRows || column >= kMaxColumns) return false;
  Cell c;
  c.column = column;
  c.kind = CellKind::Text;
  // The cell stores the position its text is about to take in texts_, so this must come before the
  // append. Overwriting or clearing the cell later leaves the old text in texts_.
  c.text = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text.substr(0, CutAtChars(text, kMaxTextChars)));
  return Put(sheet, row, c);
}

bool Workbook::SetBoolean(int sheet, std::uint32_t row, std::uint32_t column, bool value) {
  return PutValue(sheet, row, column, CellKind::Boolean, value ? 1 : 0);
}

bool Workbook::SetDate(int sheet, std::uint32_t row, std::uint32_t column, double oleDate) {
  return PutValue(sheet, row, column, CellKind::Date, oleDate);
}

bool Workbook::SetError(int sheet, std::uint32_t row, std::uint32_t column) {
  return PutValue(sheet, row, column, CellKind::Error, 0);
}

// True means the position is valid, not that a cell was there.
bool Workbook::Clear(int sheet, std::uint32_t row, std::uint32_t column) {
  if (sheet < 0 || sheet >= SheetCount() || row >= kMaxRows || column >= kMaxColumns) return false;
  sheets_[static_cast<std::size_t>(sheet)].Erase(row, column);
  return true;
}

std::string Workbook::DisplayText(const Cell& cell) const {
  switch (cell.kind) {
    case CellKind::Number: return NumberText(cell.number);
    case CellKind::Text: return Text(cell);
    case CellKind::Boolean: return cell.number != 0 ? "TRUE" : "FALSE";
    case CellKind::Error: return "#N/A";
    case CellKind::Date: {
      // As the platform's date conversion spells it ("M/D/YYYY h:mm:ss AM").
      VARIANT date, text;
      VariantInit(&date);
      VariantInit(&text);
      date.vt = VT_DATE;
      date.date = cell.number;
      // Only text can own memory here, as a date variant holds a plain double. The string is
      // copied to UTF-8 before VariantClear frees it; a date that cannot be converted shows as
      // empty text.
      if (FAILED(VariantChangeType(&text, &date, 0, VT_BSTR))) return {};
      std::string out = oleaut::BstrToUtf8(text.bstrVal);
      VariantClear(&text);
      return out;
    }
  }
  return {};
}

// Writes the whole package under a temporary name and renames it over the target at the end. Each
// failure path after the file is created removes it and leaves an existing target as it was.
bool Workbook::Save(const std::string& path, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A temporary name of our own in the target's folder, so the rename never
  // crosses file systems and no other writer shares it.
  std::string temp = (folder / std::string(".").append(target.filename().string()).append(".XXXXXX")).string();
  // mkostemp replaces the X's inside temp, so from here on temp is the real file name.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file in " + folder.string());
  // The report gets the modes a file made by the user gets, not the
  // temporary file's private ones.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  // The descriptor served to claim the name and set the mode; the library opens the file again by
  // name.
  close(fd);

  lxw_workbook_options options{};
  lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
  if (!book) {
    unlink(temp.c_str());
    return fail("cannot start the workbook " + temp);
  }
  lxw_format* dateFormat = workbook_add_format(book);
  format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
  lxw_error failed = LXW_NO_ERROR;
  for (int s = 0; s < SheetCount() && failed == LXW_NO_ERROR; ++s) {
    const Sheet& sheet = sheets_[static_cast<std::size_t>(s)];
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name().c_str());
    if (!ws) {
      failed = LXW_ERROR_SHEETNAME_ALREADY_USED;
      break;
    }
    if (s == active_) worksheet_activate(ws);
    for (const Row& row : sheet.rows()) {
      for (const Cell& cell : row.cells) {
        lxw_error e = LXW_NO_ERROR;
        switch (cell.kind) {
          case CellKind::Number:
            e = worksheet_write_number(ws, row.row, static_cast<lxw_col_t>(cell.column), cell.number, nullptr);
            break;
          case CellKind::Text:
            e = worksheet_write_string(ws, row.row, static_cast<lxw_col_t>(cell.column), Text(cell).c_str(), nullptr);
            break;
          case CellKind::Boolean:
            e = worksheet_write_boolean(ws, row.row, static_cast<lxw_col_t>(cell.column), cell.number != 0, nullptr);
            break;
          case CellKind::Date:
            // The date goes out as a plain serial number; the format alone makes it show as a
            // date.
            e = worksheet_write_number(ws, row.row, static_cast<lxw_col_t>(cell.column), cell.number, dateFormat);
            break;
          case CellKind::Error:
            // An error cell is written as a formula with its result stored beside it, so a reader
            // that does not calculate still sees "#N/A".
            e = worksheet_write_formula_str(ws, row.row, static_cast<lxw_col_t>(cell.column), "=NA()", nullptr, "#N/A");
            break;
        }
        if (e != LXW_NO_ERROR) failed = e;
      }
    }
  }
  // Called even after a failed write, because workbook_close also frees the book with its sheets
  // and formats. An earlier error takes precedence over the one from closing.
  const lxw_error closed = workbook_close(book);
  if (failed == LXW_NO_ERROR) failed = closed;
  if (failed != LXW_NO_ERROR) {
    unlink(temp.c_str());
    return fail(std::string("cannot write the workbook: ") + lxw_strerror(failed));
  }
  // The package reaches the disk before it takes the target's name.
  if (const int f = open(temp.c_str(), O_RDONLY | O_CLOEXEC); f >= 0) {
    fsync(f);
    close(f);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return fail("cannot replace " + path);
  }
  return true;
}

std::string ColumnLetters(std::uint32_t column) {
  std::string letters;
  // Letters are digits from 1 to 26 with no zero, hence the n - 1. Column 27 starts as n = 28: 27
  // % 26 gives "B", then n = 1 gives "A", so "AB". The 64-bit n keeps the + 1 from wrapping.
  for (std::uint64_t n = static_cast<std::uint64_t>(column) + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// The reverse of ColumnLetters: "AB" is 1 * 26 + 2 - 1 = 27. With at most three letters the
// largest result is 18277, so n cannot overflow. Lower-case letters give -1.
int ColumnIndex(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return -1;
  int n = 0;
  for (char c : letters) {
    if (c < 'A' || c > 'Z') return -1;
    n = n * 26 + (c - 'A' + 1);
  }
  return n - 1;
}

// Splits "AB12" into column 27 and row 11, both counted from 0. On failure row and column are left
// untouched.
bool ParseAddress(std::string_view address, std::uint32_t& row, std::uint32_t& column) {
  std::size_t split = 0;
  while (split < address.size() && address[split] >= 'A' && address[split] <= 'Z') ++split;
  const int c = ColumnIndex(address.substr(0, split));
  std::string_view digits = address.substr(split);
  // Seven digits fit in 32 bits, and refusing a leading zero also rules out row 0, so r - 1 below
  // cannot wrap.
  if (c < 0 || static_cast<std::uint32_t>(c) >= kMaxColumns || digits.empty() || digits.size() > 7 || digits[0] == '0')
    return false;
  std::uint32_t r = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return false;
    r = r * 10 + static_cast<std::uint32_t>(d - '0');
  }
  if (r > kMaxRows) return false;
  row = r - 1;
  column = static_cast<std::uint32_t>(c);
  return true;
}

}  // namespace sheetmill
