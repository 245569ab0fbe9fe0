// The Jet SQL dialect that this system writes, translated for the engine.
//
// Only column types need translating; the rest of a statement runs as written.
// The five Jet types the sampling database uses map to declarations whose
// engine affinity keeps the value as written, and back again:
//
//   Jet         stored declaration          value held
//   INT         INTEGER                     signed integer
//   CHAR(n)     TEXT(n) COLLATE NOCASE      text, at most n UTF-16 units
//   MEMO        TEXT COLLATE NOCASE         text without limit
//   BIT         BOOLEAN                     integer 0 or 1 (NULL when omitted)
//   DATETIME    REAL                        the OLE date double, unchanged
//
// MEMO is never left as written: the engine would give it numeric affinity and
// turn the text "007" into the number 7. DATETIME likewise would store 38000.0
// as the integer 38000. Text columns compare without case, as Jet compares.
//
// TranslateStatement rewrites the column list of CREATE TABLE and the column of
// ALTER TABLE ... ADD [COLUMN]; it costs one pass over the text. Quoted texts
// and identifiers ('..', "..", [..], `..`) are copied untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jet {

enum class ColumnKind { kInteger, kText, kMemo, kBit, kDateTime };

struct ColumnType {
  ColumnKind kind = ColumnKind::kInteger;
  std::uint32_t size = 0;  // characters allowed for kText; 0 otherwise

  bool is_text() const { return kind == ColumnKind::kText || kind == ColumnKind::kMemo; }
  bool operator==(const ColumnType&) const = default;
};

// A Jet type name ("INT", "CHAR(50)", "MEMO", "BIT", "DATETIME", any case);
// nothing for a type this store does not hold.
std::optional<ColumnType> ParseJetType(std::string_view text);
// The Jet spelling of a type, as CREATE TABLE writes it.
std::string JetTypeName(const ColumnType& type);
// The declaration the store writes for a type, collation included.
std::string StoreDeclaration(const ColumnType& type);
// The type of a column from the declaration found in a file: the store's own
// declarations, Jet names (files written by other tools), else the engine's
// affinity rules (integer, text, real as a date; anything else as text).
ColumnType TypeFromDeclaration(std::string_view declared);

struct Translation {
  std::string sql;
  std::string error;  // not empty when a column type cannot be translated
};
Translation TranslateStatement(std::string_view jet_sql);

}  // namespace jet
