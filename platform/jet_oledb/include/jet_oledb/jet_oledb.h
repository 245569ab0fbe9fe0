// The Jet OLE DB provider face: Jet SQL text run against a database file of
// the store (platform/jet) and answered as read-only rowsets of the OLE DB
// layer (platform/oledb). The COM server under kProviderName offers a data
// source (the file as its data source or location; no user, no password;
// existing files only), sessions, commands (default dialect, prepare, the
// read-only rowset properties) and rowsets of DBTYPE_I4, UI4, BOOL, R8, DATE
// and WSTR columns. The functions below are the same face for callers that
// hold a jet::Database of their own.
//
// The Jet dialect, as this face reads it:
// - A double-quoted run is a string literal ("" inside stands for one quote).
//   Each becomes a bound parameter, so its value never becomes SQL syntax: a
//   literal that equals a column name is that text and nothing else.
// - Single-quoted literals, [bracketed] and `quoted` names pass unchanged.
// - Names (tables, columns) compare without case; text compares without
//   case where the store's columns say so (every text column of a Jet file).
// - Anything the face cannot bind fails loudly instead of running with
//   another meaning: an unclosed quote, a parameter marker ("?", and ":",
//   "@", "$", which the engine reads as markers), a comment ("--", "/*": Jet
//   has none), Jet syntax the engine lacks (#dates#), and, through the
//   store's refusal of double-quoted names, any text the rewriting missed.
//
// Rowsets hold their rows from the moment the statement ran: restart and
// skip cost O(1), the end of the rows is DB_S_ENDOFROWSET exactly there, and
// a statement that fails while running fails Execute, never a later move.
// Costs: binding is one pass over the text; executing reads every row once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/guid.h"
#include "jet/store.h"
#include "oledb/rowset.h"

namespace jet_oledb {

// The name consumers open the provider by (its ProgID), and its class.
#define JET_OLEDB_PROVIDER_NAME "Microsoft.Jet.OLEDB.4.0"
inline constexpr char16_t kProviderName[] = u"" JET_OLEDB_PROVIDER_NAME;
inline constexpr CLSID CLSID_JetOleDbProvider = MakeGuid("{9713C1E1-9897-4ACF-8305-291464016A75}");

// A Jet statement rewritten for the store: the literals in order, the i-th
// standing as ?i in the text.
struct BoundText {
  std::string sql;  // UTF-8
  std::vector<std::u16string> literals;
};

// Rewrites `jet_text`; kSyntax with a message for text the face cannot bind.
jet::Status BindLiterals(std::u16string_view jet_text, BoundText* out);

// Prepares `jet_text` on `db` with its literals bound: the statement runs
// (Step, Run, Reset) as often as wanted with the same values.
jet::Status PrepareJet(jet::Database& db, std::u16string_view jet_text, jet::Statement* statement);

// Runs a prepared statement from its start. A statement with result columns
// gives a rowset (one reference for the caller) when `rowset` is not null;
// one without gives none. Fails with the store's status, the rows read so far
// dropped.
jet::Status RunToRowset(jet::Statement& statement, IRowset** rowset);

// PrepareJet and RunToRowset in one call, as a passthrough of SQL text uses.
jet::Status ExecuteJet(jet::Database& db, std::u16string_view jet_text, IRowset** rowset);

// The HRESULT a store failure answers through the provider's interfaces.
HRESULT ResultOf(const jet::Status& status);

}  // namespace jet_oledb
