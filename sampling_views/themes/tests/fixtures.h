// Databases and an engine data source for the sampling queries' tests.
//
// Sampling database (the record layer's schema): summaries 1 and 2 (thread
// ids recorded unless `thread_ids_missing`), two help files, four events
// (two that differ only from "(" on, one whose help file does not exist)
// and the modules
//   1 "C:\Windows\" "kernel.dll" id "Not available"
//   2 "C:\odd\"q\"  "FldName"    id ""            (a file of the scratch folder)
//   3 "C:\apps\"    "FldPath"    id "42"
//   4 "C:\apps\"    "it's.dll"   id ""
// Marks database: marks 1 (count 900) and 2 (100) of the sampling data,
// both 5000 of another kind of data, mark 3 of the other kind only;
// elapsed times 1000, 4000 and 9000 ms.
//
// DatabaseSource: an engine data source over one database file whose SQL
// passthrough runs on the Jet provider face, with numbered lists a test
// gives it as rows.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/object.h"
#include "jet/store.h"
#include "jet_testkit/scratch.h"
#include "oledb/memory_rowset.h"
#include "testkit/testkit.h"
#include "velmora/interfaces.h"

namespace queries_test {

// Empty on success, else what failed.
std::string WriteSamplingDatabase(const std::string& path, bool thread_ids_missing = false);
std::string WriteMarksDatabase(const std::string& path);
// A database with only an activity summary table of the given columns (SQL
// column definitions) and one row of values (SQL literals).
std::string WriteSummaryDatabase(const std::string& path, const std::string& columns, const std::string& values);

// What the sqlite3 program prints for a statement on a file ("a|b" rows,
// its errors among them).
inline std::string Sqlite3(const std::string& file, const std::string& sql) {
  return jet_testkit::Sqlite3(file, sql).out;
}
// What python3 prints on its standard output for a program given these
// arguments (sys.argv[1:]); its errors go where the test's own go.
inline std::string Python(const std::string& code, const std::vector<std::string>& args = {}) {
  return testkit::RunPython(code, args).output;
}
// A python3 program printing the CRC-32 of the file its argument names as
// the signed 32-bit number a symbol id holds.
inline constexpr char kSignedCrc32[] =
    "import sys, zlib; v = zlib.crc32(open(sys.argv[1], 'rb').read()); print(v - 2**32 if v >= 2**31 else v)";

struct ListRows {
  std::vector<pelorin::oledb::ColumnDesc> columns;
  std::vector<std::vector<pelorin::oledb::MemoryCell>> rows;
};

class DatabaseSource : public com::ObjectRoot, public IPrDataSource1, public IPrEngineLists {
 public:
  using Interfaces =
      com::InterfaceTable<DatabaseSource, IPrDataSource1, com::Via<IDispatch, IPrDataSource1>, IPrEngineLists>;
  // Opens the file (read-write); false when it cannot be opened.
  bool Attach(const std::string& file, ULONG identity);
  void SetList(LONG number, ListRows rows) { lists_[number] = std::move(rows); }
  // Every statement the passthrough received, in order.
  std::vector<std::string> statements;

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT OpenList(LONG number, IPrEngineList** list) override;
  HRESULT GetDatabaseText(BSTR* text) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT GetActivityResult(IUnknown** result) override;
  HRESULT ExecuteSql(BSTR statement, IUnknown** rowset) override;
  HRESULT GetIdentity(ULONG* identity) override;
#define QUERIES_TEST_PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }
  // clang-format off
  QUERIES_TEST_PAD(10) QUERIES_TEST_PAD(11) QUERIES_TEST_PAD(12) QUERIES_TEST_PAD(13) QUERIES_TEST_PAD(14)
  QUERIES_TEST_PAD(15) QUERIES_TEST_PAD(16) QUERIES_TEST_PAD(18) QUERIES_TEST_PAD(19)
  // clang-format on
#undef QUERIES_TEST_PAD

          private : std::string file_;
  ULONG identity_ = 0;
  jet::Database db_;
  std::map<LONG, ListRows> lists_;
};

// A new data source over `file` (one reference), or null.
CComPtr<IPrDataSource1> MakeSource(const std::string& file, ULONG identity, DatabaseSource** impl = nullptr);

}  // namespace queries_test
