// The column-layout lists a table presentation keeps per presentation
// section: "ColOrder" (column titles in display order) and "HiddenCol" (the
// hidden columns' titles), each one INI value.
//
// Titles are stored without their activity-id suffix: a trailing "(n)" (n
// decimal digits) and the blanks before it are cut, and trailing blanks are
// trimmed, so one event column shown for two activity results is stored
// once; other parentheses stay, so columns they tell apart stay apart.
//
// The value is the entries comma-joined. A comma or backslash inside an
// entry is written with a backslash before it; reading takes a backslash
// before a comma or a backslash as that character and keeps a backslash
// before anything else, so values written before escaping existed read as
// they did. Entries written then carry titles cut at their first "(";
// MatchSavedTitle still finds their columns.
#pragma once

#include <utility>
#include <vector>

#include "classlib/cstring.h"
#include "maltrove/data/settings.h"

class ColumnNameList : public PrSamSettings {
 public:
  void Write(CString& text) override;
  // Empties the list, then splits the text; answers the number of entries.
  int Read(const CString& text) override;
  int GetCount() override { return static_cast<int>(names_.size()); }
  void RemoveAll() override { names_.clear(); }

  void Add(const CString& name) { names_.push_back(name); }
  // The entry at `index`; empty outside 0..count-1.
  CString GetAt(int index) const;
  // Exact, case-sensitive membership.
  bool Contains(const CString& name) const;
  const std::vector<CString>& Names() const { return names_; }

 private:
  std::vector<CString> names_;
};

// A column title as the lists store it (the rule above).
CString TitleWithoutSuffix(const CString& title);
// The rule values were written with before: everything from the first "("
// cut, trailing blanks trimmed.
CString TitleBeforeParenthesis(const CString& title);
// The first of `titles` (full grid titles) that the saved entry names: by
// the current rule, else by the earlier one; -1 when none.
int MatchSavedTitle(const CString& entry, const std::vector<CString>& titles);

// Applying a saved order: one record per grid column in display order (its
// full title, the grid column, its column data). The records are put in this
// order: those whose title holds "%" and those whose title holds "Samples"
// (and no "%"), each sorted by title byte for byte, interleaved one of each
// in turn, the longer list's rest after; then the computed columns (data
// 1000 and above) and then the rowset columns, each in display order. Each
// saved entry gives the next position to the first record it names
// (MatchSavedTitle; entries naming nothing or an already placed record give
// none); the placed records are moved first, in record order, then every
// other record takes the next position. Answers the moves, in order, as
// (grid column, 1-based position); none for an empty list.
struct ColumnOrderRecord {
  CString title;
  long column = 0;
  long data = 0;
};
std::vector<std::pair<long, int>> ColumnOrderMoves(const std::vector<ColumnOrderRecord>& byPosition,
                                                   const ColumnNameList& saved, const CString& percentMark,
                                                   const CString& samplesMark);
// Whether a column of `title` is hidden by a saved "HiddenCol" list whose
// columns are `titles` (the grid's full titles): an entry names the columns
// whose title it is by the current rule, or, when it names none of them, by
// the earlier rule.
bool IsSavedHidden(const CString& title, const ColumnNameList& saved, const std::vector<CString>& titles);

// Loads or saves a list under `key` ("ColOrder", "HiddenCol") of the
// presentation's section in its settings file. A load first makes the file
// (a copy of the general file) when it does not exist; answers whether the
// value was read or written.
bool SerializeColumnNameList(const CString& file, const CString& section, const char* key, ColumnNameList& list,
                             bool save);
inline constexpr const char* kColumnOrderKey = "ColOrder";
inline constexpr const char* kHiddenColumnsKey = "HiddenCol";
