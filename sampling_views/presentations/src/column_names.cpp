// The column-layout lists and their text form.
#include "maltrove/presentations/column_names.h"

#include <algorithm>
#include <string>

#include "brevik/windows.h"

namespace {

// Turns column-name lists into one comma-separated text and back, and applies saved lists to the
// present columns. A saved name is compared first with a title less its trailing number in
// parentheses, then with the title cut at its first parenthesis. From those matches
// ColumnOrderMoves plans the column positions and IsSavedHidden decides whether a column is
// hidden. Trailing blanks are cut from both shortened forms, so the space before a parenthesis
// does not spoil a match.
std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace

void ColumnNameList::Write(CString& text) {
  std::string out;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i) out += ',';
    for (char c : names_[i].str()) {
      // Commas and backslashes inside a name are escaped so that Read can tell them from
      // separators: the names "a,b" and "c" become "a\,b,c".
      if (c == ',' || c == '\\') out += '\\';
      out += c;
    }
  }
  text = CString(out.c_str());
}

int ColumnNameList::Read(const CString& text) {
  names_.clear();
  const std::string& in = text.str();
  std::string entry;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    // Only an escaped comma or backslash loses its leading backslash. Before any other character,
    // or at the end, the backslash is kept as text.
    if (c == '\\' && i + 1 < in.size() && (in[i + 1] == ',' || in[i + 1] == '\\')) {
      entry += in[++i];
    } else if (c == ',') {
      names_.emplace_back(entry.c_str());
      entry.clear();
    } else {
      entry += c;
    }
  }
  // The last entry has no comma after it. Empty text gives no entries, while "a," gives "a" and an
  // empty name.
  if (!in.empty()) names_.emplace_back(entry.c_str());
  return GetCount();
}

CString ColumnNameList::GetAt(int index) const {
  if (index < 0 || index >= static_cast<int>(names_.size())) return CString();
  return names_[static_cast<size_t>(index)];
}

bool ColumnNameList::Contains(const CString& name) const {
  for (const CString& n : names_)
    if (n.str() == name.str()) return true;
  return false;
}

// Removes only digits in parentheses at the very end: "Events (12)" becomes "Events", while
// "Events (%)" and "Events ()" stay whole.
CString TitleWithoutSuffix(const CString& title) {
  std::string text = title.str();
  if (text.size() >= 3 && text.back() == ')') {
    size_t open = text.size() - 1;
    while (open > 0 && text[open - 1] >= '0' && text[open - 1] <= '9') --open;
    if (open > 0 && open < text.size() - 1 && text[open - 1] == '(') text.resize(open - 1);
  }
  return CString(TrimTrailingBlanks(std::move(text)).c_str());
}

CString TitleBeforeParenthesis(const CString& title) {
  const std::string& text = title.str();
  // Without a parenthesis find returns npos, and substr then takes the whole title.
  return CString(TrimTrailingBlanks(text.substr(0, text.find('('))).c_str());
}

// The closer form is tried on all titles before the looser one, so a loose match early in the list
// cannot win over a close match further on. Returns -1 if neither fits.
int MatchSavedTitle(const CString& entry, const std::vector<CString>& titles) {
  for (size_t i = 0; i < titles.size(); ++i)
    if (TitleWithoutSuffix(titles[i]).str() == entry.str()) return static_cast<int>(i);
  for (size_t i = 0; i < titles.size(); ++i)
    if (TitleBeforeParenthesis(titles[i]).str() == entry.str()) return static_cast<int>(i);
  return -1;
}

// Returns pairs of column and new position, counted from 1. An empty saved list gives no moves,
// which leaves the order alone.
std::vector<std::pair<long, int>> ColumnOrderMoves(const std::vector<ColumnOrderRecord>& byPosition,
                                                   const ColumnNameList& saved, const CString& percentMark,
                                                   const CString& samplesMark) {
  std::vector<std::pair<long, int>> moves;
  if (saved.Names().empty()) return moves;
  auto holds = [](const CString& title, const CString& mark) {
    // An empty mark is refused because find would report it in every title.
    return !mark.IsEmpty() && title.str().find(mark.str()) != std::string::npos;
  };
  std::vector<const ColumnOrderRecord*> percent, samples, computed, rowset;
  for (const ColumnOrderRecord& r : byPosition) {
    // The tests run in order, so a title holding both marks counts as a percent column.
    if (holds(r.title, percentMark))
      percent.push_back(&r);
    else if (holds(r.title, samplesMark))
      samples.push_back(&r);
    else if (r.data >= 1000)
      computed.push_back(&r);
    else
      rowset.push_back(&r);
  }
  auto byTitle = [](const ColumnOrderRecord* a, const ColumnOrderRecord* b) { return a->title.str() < b->title.str(); };
  std::stable_sort(percent.begin(), percent.end(), byTitle);
  std::stable_sort(samples.begin(), samples.end(), byTitle);
  std::vector<const ColumnOrderRecord*> records;
  // Alternates the two sorted lists: percent P1, P2 and samples S1 give P1, S1, P2. The order
  // matters because MatchSavedTitle returns the first title that fits.
  for (size_t i = 0; i < std::max(percent.size(), samples.size()); ++i) {
    if (i < percent.size()) records.push_back(percent[i]);
    if (i < samples.size()) records.push_back(samples[i]);
  }
  records.insert(records.end(), computed.begin(), computed.end());
  records.insert(records.end(), rowset.begin(), rowset.end());

  std::vector<CString> titles;
  for (const ColumnOrderRecord* r : records) titles.push_back(r->title);
  std::vector<int> position(records.size(), -1);
  int next = 1;
  for (const CString& entry : saved.Names()) {
    const int i = MatchSavedTitle(entry, titles);
    // A record keeps its first position; a repeated entry that matches it again uses up no number.
    if (i >= 0 && position[static_cast<size_t>(i)] < 0) position[static_cast<size_t>(i)] = next++;
  }
  for (size_t i = 0; i < records.size(); ++i)
    if (position[i] > 0) moves.emplace_back(records[i]->column, position[i]);
  // Columns without a saved entry follow the saved ones. With records A, B, C and only B saved, B
  // gets 1, A gets 2 and C gets 3.
  for (size_t i = 0; i < records.size(); ++i)
    if (position[i] < 0) moves.emplace_back(records[i]->column, next++);
  return moves;
}

// A loose match hides the column only if the entry is not the closer form of some listed title.
// Entry "Samples" hides "Samples (x)", unless a column titled "Samples" is also in the list.
bool IsSavedHidden(const CString& title, const ColumnNameList& saved, const std::vector<CString>& titles) {
  const CString current = TitleWithoutSuffix(title), earlier = TitleBeforeParenthesis(title);
  for (const CString& entry : saved.Names()) {
    if (current.str() == entry.str()) return true;
    if (earlier.str() != entry.str()) continue;
    bool namesAnother = false;
    for (const CString& t : titles) namesAnother = namesAnother || TitleWithoutSuffix(t).str() == entry.str();
    if (!namesAnother) return true;
  }
  return false;
}

bool SerializeColumnNameList(const CString& file, const CString& section, const char* key, ColumnNameList& list,
                             bool save) {
  // Loading from a named file that does not exist creates it first; saving skips this step.
  if (!save && !file.IsEmpty() && !IsFileExists(file)) CreateARINIFile(file);
  return SerializeToINI(file, section, CString(key), list, save);
}
