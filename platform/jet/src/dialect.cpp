// Jet column types to the store's declarations and back; the DDL rewriter.
#include "jet/dialect.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace jet {
namespace {

// Compares byte by byte after folding case, so "Memo" equals "MEMO". The unsigned char casts
// matter because std::toupper is undefined for negative values, which bytes above 127 can be where
// char is signed.
bool EqualsWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Finds the needle anywhere, not just as a whole word: "BIGINT" contains "INT".
// TypeFromDeclaration depends on this for its affinity tests.
bool ContainsWord(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (EqualsWord(haystack.substr(i, needle.size()), needle)) return true;
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "NAME(n)" split into the name and n; n is 0 when absent, -1 when malformed.
std::string_view SplitSize(std::string_view text, long long* size) {
  *size = 0;
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) return Trim(text);
  std::size_t close = text.find(')', open);
  // Only blanks may follow the closing parenthesis; any other text there makes the size malformed.
  if (close == std::string_view::npos || !Trim(text.substr(close + 1)).empty()) {
    *size = -1;
    return Trim(text.substr(0, open));
  }
  std::string_view digits = Trim(text.substr(open + 1, close - open - 1));
  long long n = 0;
  // The whole of the trimmed text must be one positive number. "( 50 )" gives 50; "10,2" stops at
  // the comma, and an empty, zero, negative or overflowing size fails too, so all of these give
  // -1.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  *size = (ec != std::errc() || end != digits.data() + digits.size() || n <= 0) ? -1 : n;
  return Trim(text.substr(0, open));
}

// ---- a small scanner over SQL text ----------------------------------------

enum class Tok { kWord, kQuoted, kNumber, kPunct, kEnd };

// Holds offsets into the scanned text rather than a copy, so a token has meaning only with the
// scanner that produced it.
struct Token {
  Tok kind = Tok::kEnd;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Splits SQL into tokens just finely enough to find keywords, parentheses, commas and semicolons.
// Quoted texts come out as single tokens and comments are skipped, so punctuation inside either is
// never taken for structure. Callers look ahead by saving pos() and handing it back to set_pos().
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.begin = pos_;
    // At the end of the text the token is empty and the position stays put, so further calls keep
    // returning kEnd.
    if (pos_ >= s_.size()) {
      t.end = pos_;
      return t;
    }
    char c = s_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      t.kind = Tok::kWord;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
      t.kind = Tok::kNumber;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      ++pos_;
      // A quote that is never closed runs to the end of the text and still counts as kQuoted. In
      // 'it''s' the doubled quote is stepped over as a pair, which keeps the whole text one token.
      while (pos_ < s_.size()) {
        if (s_[pos_] == close) {
          // A doubled quote stands for itself inside the text.
          if (close != ']' && pos_ + 1 < s_.size() && s_[pos_ + 1] == close) {
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        ++pos_;
      }
      t.kind = Tok::kQuoted;
    } else {
      ++pos_;
      t.kind = Tok::kPunct;
    }
    t.end = pos_;
    return t;
  }

  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t p) { pos_ = p; }
  std::string_view Text(const Token& t) const { return s_.substr(t.begin, t.end - t.begin); }

 private:
  void SkipSpace() {
    while (pos_ < s_.size()) {
      if (std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        ++pos_;
      } else if (s_.compare(pos_, 2, "--") == 0) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        std::size_t e = s_.find("*/", pos_ + 2);
        pos_ = e == std::string_view::npos ? s_.size() : e + 2;
      } else {
        break;
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// The kind is tested first because a kEnd token has empty text with no first character to read.
bool IsPunct(const Scanner& sc, const Token& t, char c) { return t.kind == Tok::kPunct && sc.Text(t)[0] == c; }

// A quoted token never matches a keyword, so a column written [CHECK] is still read as a column
// name.
bool IsWord(const Scanner& sc, const Token& t, std::string_view w) {
  return t.kind == Tok::kWord && EqualsWord(sc.Text(t), w);
}

// A replacement of the text range [begin, end) of the statement.
struct Edit {
  // Offsets count from the start of the single statement given to TranslateOne, not from the whole
  // text given to TranslateStatement.
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// Reads a column definition's type at the scanner: a word with an optional
// "(n)". Records the edit; false (with `error`) for a type the store lacks.
bool TranslateColumnType(Scanner& sc, std::string_view sql, std::vector<Edit>* edits, std::string* error) {
  Token type = sc.Next();
  if (type.kind != Tok::kWord) {
    *error = "a column type is missing";
    return false;
  }
  std::size_t end = type.end;
  std::size_t after = sc.pos();
  Token open = sc.Next();
  if (IsPunct(sc, open, '(')) {
    // Reads up to the first closing parenthesis without judging what is between; ParseJetType
    // decides whether the size is acceptable.
    while (true) {
      Token t = sc.Next();
      if (t.kind == Tok::kEnd) {
        *error = "a column size is not closed";
        return false;
      }
      if (IsPunct(sc, t, ')')) {
        end = t.end;
        break;
      }
    }
  } else {
    // Gives back the token read in search of a size. In "a INT, b BIT" that token is the comma; if
    // it were lost, SkipToItemEnd would run on past b and leave BIT untranslated.
    sc.set_pos(after);
  }
  std::string_view text = sql.substr(type.begin, end - type.begin);
  auto parsed = ParseJetType(text);
  if (!parsed) {
    *error = "the column type \"" + std::string(text) + "\" is not one this store holds";
    return false;
  }
  edits->push_back({type.begin, end, StoreDeclaration(*parsed)});
  return true;
}

// Skips to the end of the current column definition: the next comma or the
// closing parenthesis at depth 0, which is left for the caller.
void SkipToItemEnd(Scanner& sc) {
  // Counts open parentheses so that inner commas do not end the item: in "a INT CHECK (a IN (1,
  // 2)), b BIT" the depth is 2 at the first comma and 0 at the second, where the scan stops.
  int depth = 0;
  while (true) {
    std::size_t before = sc.pos();
    Token t = sc.Next();
    if (t.kind == Tok::kEnd) return;
    if (IsPunct(sc, t, '(')) ++depth;
    if (IsPunct(sc, t, ')')) {
      if (depth == 0) {
        sc.set_pos(before);
        return;
      }
      --depth;
    }
    if (depth == 0 && IsPunct(sc, t, ',')) {
      sc.set_pos(before);
      return;
    }
  }
}

// Recognises list items that are table constraints rather than columns. They have no type: without
// this test, "PRIMARY KEY (a)" would be read as a column PRIMARY of type KEY and refused.
bool IsConstraintWord(const Scanner& sc, const Token& t) {
  for (std::string_view w : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
    if (IsWord(sc, t, w)) return true;
  return false;
}

// Translates one statement (no trailing ';'). Statements other than CREATE
// TABLE and ALTER TABLE ... ADD are returned as they are.
bool TranslateOne(std::string_view sql, std::string* out, std::string* error) {
  Scanner sc(sql);
  std::vector<Edit> edits;
  Token first = sc.Next();
  if (IsWord(sc, first, "CREATE")) {
    Token t = sc.Next();
    if (IsWord(sc, t, "TEMP") || IsWord(sc, t, "TEMPORARY")) t = sc.Next();
    if (!IsWord(sc, t, "TABLE")) {
      *out = std::string(sql);
      return true;
    }
    // Name, possibly "IF NOT EXISTS" before it, then the column list.
    Token open;
    // Stops at the first parenthesis outside quotes; a table name such as [a(b] is one quoted
    // token and does not end the search.
    do {
      open = sc.Next();
    } while (open.kind != Tok::kEnd && !IsPunct(sc, open, '('));
    if (open.kind == Tok::kEnd) {
      *out = std::string(sql);  // CREATE TABLE ... AS SELECT: nothing to map
      return true;
    }
    while (true) {
      Token item = sc.Next();
      if (item.kind == Tok::kEnd) {
        *error = "the column list is not closed";
        return false;
      }
      // Ends the scan at the list's own closing parenthesis. Inner ones are consumed by
      // TranslateColumnType or SkipToItemEnd, and whatever follows the list is copied unchanged.
      if (IsPunct(sc, item, ')')) break;
      if (IsPunct(sc, item, ',')) continue;
      if (!IsConstraintWord(sc, item)) {
        if (!TranslateColumnType(sc, sql, &edits, error)) return false;
      }
      SkipToItemEnd(sc);
    }
  } else if (IsWord(sc, first, "ALTER")) {
    Token t = sc.Next();
    if (!IsWord(sc, t, "TABLE")) {
      *out = std::string(sql);
      return true;
    }
    sc.Next();  // table name
    Token verb = sc.Next();
    if (IsWord(sc, verb, "ADD")) {
      std::size_t before = sc.pos();
      Token maybe = sc.Next();
      // COLUMN is optional, so any other word is the column's name and is given back to be read
      // again.
      if (!IsWord(sc, maybe, "COLUMN")) sc.set_pos(before);
      Token name = sc.Next();
      if (name.kind != Tok::kWord && name.kind != Tok::kQuoted) {
        *error = "a column name is missing";
        return false;
      }
      if (!TranslateColumnType(sc, sql, &edits, error)) return false;
    }
  }
  // Edits were recorded left to right and do not overlap, so one pass joins the untouched
  // stretches and the replacements. "ALTER TABLE t ADD n INT" has one edit, [20, 23) to "INTEGER":
  // the first 20 characters are copied, then the new type, then the empty rest. With no edits the
  // statement comes out as it was.
  std::string result;
  std::size_t at = 0;
  for (const Edit& e : edits) {
    result.append(sql.substr(at, e.begin - at));
    result.append(e.text);
    at = e.end;
  }
  result.append(sql.substr(at));
  *out = std::move(result);
  return true;
}

}  // namespace

std::optional<ColumnType> ParseJetType(std::string_view text) {
  long long size = 0;
  std::string_view name = SplitSize(text, &size);
  if (size < 0) return std::nullopt;
  if (EqualsWord(name, "CHAR")) {
    if (size == 0 || size > 255) return std::nullopt;  // Jet's text columns hold 1 to 255
    return ColumnType{ColumnKind::kText, static_cast<std::uint32_t>(size)};
  }
  // Only CHAR takes a size, so "INT(4)" is refused rather than having its size dropped.
  if (size != 0) return std::nullopt;
  if (EqualsWord(name, "INT")) return ColumnType{ColumnKind::kInteger, 0};
  if (EqualsWord(name, "MEMO")) return ColumnType{ColumnKind::kMemo, 0};
  if (EqualsWord(name, "BIT")) return ColumnType{ColumnKind::kBit, 0};
  if (EqualsWord(name, "DATETIME")) return ColumnType{ColumnKind::kDateTime, 0};
  return std::nullopt;
}

// The reverse of ParseJetType: for text sizes 1 to 255, parsing the result gives the same type
// again.
std::string JetTypeName(const ColumnType& type) {
  switch (type.kind) {
    case ColumnKind::kInteger: return "INT";
    case ColumnKind::kText: return "CHAR(" + std::to_string(type.size) + ")";
    case ColumnKind::kMemo: return "MEMO";
    case ColumnKind::kBit: return "BIT";
    case ColumnKind::kDateTime: return "DATETIME";
  }
  return "INT";
}

// TypeFromDeclaration has to recognise the type names written here, so a change to one needs a
// matching change in the other.
std::string StoreDeclaration(const ColumnType& type) {
  switch (type.kind) {
    case ColumnKind::kInteger: return "INTEGER";
    case ColumnKind::kText: return "TEXT(" + std::to_string(type.size) + ") COLLATE NOCASE";
    case ColumnKind::kMemo: return "TEXT COLLATE NOCASE";
    case ColumnKind::kBit: return "BOOLEAN";
    case ColumnKind::kDateTime: return "REAL";
  }
  return "INTEGER";
}

// Exact names are tried before the affinity rules, because BOOLEAN, BIT and DATETIME match none of
// the substrings below and would end up as memo. REAL has no exact test and becomes a date through
// the affinity rules.
ColumnType TypeFromDeclaration(std::string_view declared) {
  long long size = 0;
  std::string_view name = SplitSize(declared, &size);
  // A malformed size counts as absent instead of failing, since this function must give some type:
  // "VARCHAR(x)" becomes memo, while "VARCHAR(20)" becomes text of 20.
  if (size < 0) size = 0;
  if (EqualsWord(name, "TEXT") && size > 0) return {ColumnKind::kText, static_cast<std::uint32_t>(size)};
  if (EqualsWord(name, "TEXT") || EqualsWord(name, "MEMO")) return {ColumnKind::kMemo, 0};
  if (EqualsWord(name, "BOOLEAN") || EqualsWord(name, "BIT")) return {ColumnKind::kBit, 0};
  if (EqualsWord(name, "DATETIME")) return {ColumnKind::kDateTime, 0};
  // The engine's own affinity rules, in its order.
  if (ContainsWord(name, "INT")) return {ColumnKind::kInteger, 0};
  if (ContainsWord(name, "CHAR") || ContainsWord(name, "CLOB") || ContainsWord(name, "TEXT"))
    return size > 0 ? ColumnType{ColumnKind::kText, static_cast<std::uint32_t>(size)}
                    : ColumnType{ColumnKind::kMemo, 0};
  // Tested after INT, so a name holding both, such as "FLOATING POINT", is an integer.
  if (ContainsWord(name, "REAL") || ContainsWord(name, "FLOA") || ContainsWord(name, "DOUB"))
    return {ColumnKind::kDateTime, 0};
  return {ColumnKind::kMemo, 0};
}

Translation TranslateStatement(std::string_view jet_sql) {
  Translation result;
  // Split at top-level semicolons, keeping each separator as it was.
  Scanner sc(jet_sql);
  std::size_t start = 0;
  while (true) {
    Token t = sc.Next();
    bool end = t.kind == Tok::kEnd;
    if (end || IsPunct(sc, t, ';')) {
      std::size_t stop = end ? jet_sql.size() : t.begin;
      std::string piece;
      // The first failure ends the work with error set and sql holding just the statements before
      // it, so error must be checked before sql is used.
      if (!TranslateOne(jet_sql.substr(start, stop - start), &piece, &result.error)) return result;
      result.sql += piece;
      // The last piece may be empty or hold only blanks or a comment, as after a final semicolon;
      // it is copied without adding another semicolon.
      if (end) break;
      result.sql += ';';
      start = t.end;
    }
  }
  return result;
}

}  // namespace jet
