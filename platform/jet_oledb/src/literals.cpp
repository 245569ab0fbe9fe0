// The Jet dialect's double-quoted literals turned into bound parameters, and
// a Jet statement prepared with them bound.
#include <string>

#include "base/text.h"
#include "jet_oledb/jet_oledb.h"

namespace jet_oledb {
namespace {

jet::Status Refuse(std::string what, std::size_t at) {
  return {jet::Code::kSyntax, what + " at character " + std::to_string(at + 1) + " of the Jet text"};
}

// Copies a quoted run [at, its closing quote] to `out` unchanged; answers the
// position after it, or npos when the run is not closed. `close` doubled
// stands for itself unless the run is bracketed.
std::size_t CopyRun(std::u16string_view text, std::size_t at, char16_t close, std::u16string* out) {
  std::size_t i = at + 1;
  while (i < text.size()) {
    if (text[i] == close) {
      if (close != u']' && i + 1 < text.size() && text[i + 1] == close) {
        i += 2;
        continue;
      }
      out->append(text.substr(at, i + 1 - at));
      return i + 1;
    }
    ++i;
  }
  return std::u16string_view::npos;
}

}  // namespace

jet::Status BindLiterals(std::u16string_view text, BoundText* out) {
  out->sql.clear();
  out->literals.clear();
  std::u16string sql;
  sql.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'"') {
      std::u16string value;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == u'"') {
          if (j + 1 < text.size() && text[j + 1] == u'"') {
            value += u'"';
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        value += text[j++];
      }
      if (!closed) return Refuse("a double-quoted literal is not closed", i);
      out->literals.push_back(std::move(value));
      sql += u'?';
      sql += Utf8ToUtf16(std::to_string(out->literals.size()));
      i = j + 1;
      // "?1" followed by a digit would read as another parameter number.
      if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') sql += u' ';
      continue;
    }
    if (c == u'\'' || c == u'[' || c == u'`') {
      const std::size_t next = CopyRun(text, i, c == u'[' ? u']' : c, &sql);
      if (next == std::u16string_view::npos)
        return Refuse(c == u'[' ? "a bracketed name is not closed" : "a quoted text is not closed", i);
      i = next;
      continue;
    }
    // Parameter markers of either dialect have no value here; the engine's
    // own forms (":a", "@a", "$a") would share numbers with the literals.
    if (c == u'?' || c == u':' || c == u'@' || c == u'$')
      return Refuse("a parameter marker has no value here (\"" + Utf16ToUtf8(std::u16string(1, c)) + "\")", i);
    if ((c == u'-' || c == u'/') && i + 1 < text.size() && text[i + 1] == (c == u'-' ? u'-' : u'*'))
      return Refuse("a comment is not part of the Jet dialect", i);
    sql += c;
    ++i;
  }
  out->sql = Utf16ToUtf8(sql);
  return jet::Status::Ok();
}

jet::Status PrepareJet(jet::Database& db, std::u16string_view jet_text, jet::Statement* statement) {
  statement->Finalize();
  BoundText bound;
  jet::Status s = BindLiterals(jet_text, &bound);
  if (!s.ok()) return s;
  s = db.Prepare(bound.sql, statement);
  if (!s.ok()) return s;
  // Every parameter of the statement is one of the literals, by number.
  bool all_literals = statement->ParameterCount() == static_cast<int>(bound.literals.size());
  std::string name;
  for (std::size_t k = 0; all_literals && k < bound.literals.size(); ++k) {
    name.assign(1, '?');
    name += std::to_string(k + 1);
    all_literals = statement->ParameterIndex(name) == static_cast<int>(k + 1);
  }
  if (!all_literals) {
    statement->Finalize();
    return {jet::Code::kSyntax,
            "the Jet text holds a parameter marker that has no value: \"" + Utf16ToUtf8(jet_text) + "\""};
  }
  for (std::size_t k = 0; k < bound.literals.size(); ++k) {
    s = statement->BindText(static_cast<int>(k + 1), std::u16string_view(bound.literals[k]));
    if (!s.ok()) {
      statement->Finalize();
      return s;
    }
  }
  return jet::Status::Ok();
}

}  // namespace jet_oledb
