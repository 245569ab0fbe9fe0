// The sampling and marks databases of the face's tests.
#include "fixtures.h"

#include <cstdint>
#include <vector>

#include "base/text.h"
#include "cindral/cindral.h"
#include "jet/store.h"

namespace jet_oledb_test {

using Cindral::PrTActionInsert;

// Builds the two files that the tests query, each by its own route: sampling rows go through the
// record layer's insert calls, marks rows through SQL run on the store. Both functions work from
// fixed tables of rows and return the text of a failed step, so an empty string means that
// everything was written. The tests compare exact output, so a changed value or an added row here
// changes what they must expect. Rows refer to each other by plain index numbers, and some
// references are left without a partner on purpose, to show what a join drops.
std::string WriteSamplingDatabase(const std::string& path, bool thread_ids_missing) {
  Cindral::CindralRoot root;
  if (root.Create(Utf8ToUtf16(path), u"") != S_OK) return "create: " + root.GetLastErrorText();
  // The record call is an argument here, so it has already run when the last error text is read.
  // Anything but S_OK counts as a failure, and `what` names the kind of row that was being
  // written.
  auto failed = [&](LONG hr, const char* what) -> std::string {
    return hr == S_OK ? std::string() : std::string(what) + ": " + root.GetLastErrorText();
  };
  // Fields are grouped by type, not in the order of the record call, so the initialisers must
  // follow this declaration: in the first row 1234 is the duration and 2 the number of cpus.
  struct Summary {
    std::int32_t index, root_file, total, duration, arch, memory, platform, cpus, threads, packages;
    const char16_t *host, *comment, *ip, *platform_text;
    bool thread_ids;
    double start;
  };
  const Summary summaries[] = {
      {1, 1, 1000, 1234, 1, 512, 0, 2, 1, 1, u"lab-01", u"first run", u"10.0.0.1", u"Linux", true, 45290.5},
      {2, 1, 2500, 999, 2, 1024, 0, 4, 2, 2, u"lab-02", u"second run", u"10.0.0.2", u"Test Platform",
       !thread_ids_missing, 45291.25},
  };
  // The loop copies each row because the record call takes the addresses of its fields, and the
  // table itself is const.
  for (Summary s : summaries) {
    if (auto e =
            failed(root.ActivitySummaryRecord(PrTActionInsert, &s.index, &s.root_file, &s.host, &s.comment, &s.total,
                                              &s.duration, &s.arch, &s.ip, &s.thread_ids, &s.start, &s.memory,
                                              &s.platform_text, &s.platform, &s.cpus, &s.threads, &s.packages),
                   "summary");
        !e.empty())
      return e;
  }
  // Each row is summary, level, samples. Level 0 stands under both summaries, with 500 and 50
  // samples, so a statement that loses its filter on the summary shows a wrong row.
  const std::int32_t levels[][3] = {{2, 0, 500}, {2, 3, 1200}, {2, 20, 7}, {1, 0, 50}};
  for (const auto& row : levels) {
    std::int32_t l[3] = {row[0], row[1], row[2]};
    if (auto e = failed(root.PrivilegeLevelSummaryRecord(PrTActionInsert, &l[0], &l[1], &l[2]), "privilege level");
        !e.empty())
      return e;
  }
  struct Help {
    std::int32_t index;
    const char16_t* name;
  };
  for (Help h : {Help{1, u"events.hlp"}, Help{2, u"more.hlp"}}) {
    if (auto e = failed(root.HelpFilesRecord(PrTActionInsert, &h.index, &h.name), "help file"); !e.empty()) return e;
  }
  struct Event {
    std::int32_t index, rate, help_id, help_file, object, interrupt, total, attribute, unit, precision;
    const char16_t* name;
  };
  // Four events go in, but a join with the help files gives three: "Orphan" names help file 9, and
  // only 1 and 2 exist.
  const Event events[] = {
      {1, 10000, 11, 1, 0, 0, 3000, 0, 0, 0, u"Clockticks"},
      {2, 20000, 12, 1, 0, 0, 700, 0, 0, 0, u"Clockticks(unhalted)"},
      {3, 5000, 21, 2, 0, 0, 1500, 0, 0, 0, u"Instructions Retired"},
      {4, 100, 31, 9, 0, 0, 5, 0, 0, 0, u"Orphan"},
  };
  for (Event v : events) {
    if (auto e = failed(root.EventsRecord(PrTActionInsert, &v.index, &v.rate, &v.name, &v.help_id, &v.help_file,
                                          &v.object, &v.interrupt, &v.total, &v.attribute, &v.unit, &v.precision),
                        "event");
        !e.empty())
      return e;
  }
  struct Module {
    std::int32_t index, total, crc;
    const char16_t *folder, *name, *symbol, *binary, *original;
    bool rva, favorite, global;
  };
  // Two modules are named like columns of their own table. If a literal "FldName" were read as a
  // name, the column would be compared with itself and all four rows would match instead of one.
  const Module modules[] = {
      {1, 900, 0, u"C:\\Windows\\", u"kernel.dll", u"Not available", u"", u"kernel.dll", true, false, true},
      {2, 80, 0, u"C:\\odd\\\"quote\\", u"FldName", u"", u"", u"FldName", true, false, false},
      {3, 70, 0, u"C:\\apps\\", u"FldPath", u"42", u"", u"FldPath", true, false, false},
      {4, 60, 0, u"C:\\apps\\", u"it's.dll", u"", u"", u"it's.dll", true, false, false},
  };
  for (Module m : modules) {
    if (auto e = failed(root.ModuleNamesRecord(PrTActionInsert, &m.index, &m.folder, &m.name, &m.rva, &m.symbol,
                                               &m.total, &m.favorite, &m.global, &m.binary, &m.crc, &m.original),
                        "module");
        !e.empty())
      return e;
  }
  // The tests open the file by its path afterwards, so the writer lets go of it first.
  root.Close();
  return {};
}

std::string WriteMarksDatabase(const std::string& path) {
  jet::Status s = jet::Database::CreateEmpty(path);
  if (!s.ok()) return s.message;
  jet::Database db;
  if (!(s = db.Open(path)).ok()) return s.message;
  // A data mark joins a mark to a data type by their indexes and holds the sample count for that
  // pair.
  s = db.Execute(
      "CREATE TABLE tblMarks (fldMarkIndex INT, fldElapsedTimeInMilliseconds INT);"
      "CREATE TABLE tblDataMarks (fldMarkIndex INT, fldSampleCount INT, fldDataTypeIndex INT);"
      "CREATE TABLE tblDataTypes (fldDataTypeIndex INT, fldClipboardFormatString CHAR(255));");
  if (!s.ok()) return s.message;
  // Numbers take the first parameters and the text the one after them: with {1} and a text, ?1 is
  // the number and ?2 the text. A null text binds nothing. Once a step fails, `r` keeps that
  // failure and the later steps are skipped.
  auto insert = [&](const char* sql, std::vector<std::int64_t> numbers, const char* text) -> std::string {
    jet::Statement st;
    jet::Status r = db.Prepare(sql, &st);
    for (std::size_t i = 0; r.ok() && i < numbers.size(); ++i) r = st.BindInteger(int(i + 1), numbers[i]);
    if (r.ok() && text) r = st.BindText(int(numbers.size() + 1), std::string_view(text));
    if (r.ok()) r = st.Run();
    return r.message;
  };
  const char* kTypes = "INSERT INTO tblDataTypes VALUES (?1, ?2)";
  const char* kMarks = "INSERT INTO tblMarks VALUES (?1, ?2)";
  const char* kDataMarks = "INSERT INTO tblDataMarks VALUES (?1, ?2, ?3)";
  // The whole list is built before the loop starts, so a failed insert doesn't stop those after
  // it; the loop then returns the first failure in list order. Type 2 carries the larger count of
  // 5000, so a query that ignores the format can't pass for a right one.
  for (const std::string& e : {insert(kTypes, {1}, kRawDataFormat), insert(kTypes, {2}, "Other Capture Data"),
                               insert(kMarks, {1, 1000}, nullptr), insert(kMarks, {2, 4000}, nullptr),
                               insert(kMarks, {3, 9000}, nullptr), insert(kDataMarks, {1, 900, 1}, nullptr),
                               insert(kDataMarks, {2, 100, 1}, nullptr), insert(kDataMarks, {1, 5000, 2}, nullptr),
                               insert(kDataMarks, {2, 5000, 2}, nullptr), insert(kDataMarks, {3, 7, 2}, nullptr)})
    if (!e.empty()) return e;
  return {};
}

}  // namespace jet_oledb_test
