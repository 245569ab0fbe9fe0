// The provider as its consumers reach it: opened by its name with the file as
// data source and no user or password, a session asked for IOpenRowset, a
// command made from text in the default dialect, prepared and executed with
// the read-only rowset properties, rows walked first-then-next. Rows print
// the way the sqlite3 program lists them ("a|b", NULL empty, reals with at
// least one decimal), so they compare with the program's output directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/ptr.h"
#include "oledb/provider.h"

namespace jet_oledb_test {

struct Opened {
  HRESULT hr = E_FAIL;
  CComPtr<IDBInitialize> source;
  CComPtr<IOpenRowset> session;
  std::string error;  // the error information's description on failure
};

// Extra initialisation properties beside the file (user id, mode...).
struct InitProperty {
  DBPROPID id;
  VARIANT value;  // owned by the caller
};

Opened Open(const std::string& file, const std::vector<InitProperty>& extra = {});

struct Ran {
  HRESULT hr = E_FAIL;
  HRESULT prepared = E_FAIL;  // what Prepare answered
  CComPtr<IRowset> rowset;
  std::string error;
};

// Create, SetCommandText, Prepare, SetProperties, Execute; a failed Prepare
// ends the run, as the consumer templates end it.
Ran RunCommand(IOpenRowset* session, std::u16string_view text);
// Open and Run in one: the rows text of the statement, or "error: ..." text.
std::string Query(const std::string& file, std::u16string_view text);

// Every row from the first, in the sqlite3 program's list form.
std::string RowsText(IRowset* rowset);
// The thread's error information's description (empty when none).
std::string TakeErrorText();

// A real as the sqlite3 program prints it.
std::string RealText(double v);

}  // namespace jet_oledb_test
