// The record methods as data for the tests, and the python3 reader.
#include <gtest/gtest.h>

#include "fixture.h"

#include <charconv>
#include <sstream>

namespace cindral_test {
namespace {

// Describes each record method as a row of data and supplies the values the tests send through it.
// A row pairs an ordered column list with a lambda that turns an array of untyped pointers into a
// typed call. Values owns storage for one set of arguments: its constructor aims the pointers,
// Fill writes the data, and Keep, called after that, drops the columns to leave out. Expected and
// RowsOf produce maps of the same shape, so a row read by python3 can be compared with what was
// written by plain equality.
std::int32_t* I(void* p) { return static_cast<std::int32_t*>(p); }
// Text travels as a pointer to a string pointer, so p is the address of a text_ptrs slot. An
// insert reads the string through it, and a read stores a new pointer there.
const char16_t** T(void* p) { return static_cast<const char16_t**>(p); }
bool* B(void* p) { return static_cast<bool*>(p); }
double* D(void* p) { return static_cast<double*>(p); }

// Without a precision argument to_chars gives the shortest digits that read back to the same
// double, as Python does when it prints a float, so 37989.75 comes out alike on both sides. It
// writes no terminator, hence the end taken from r.ptr.
std::string ShortestDouble(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. Position i in a column list must be the argument that the lambda takes from p[i], and its
// type letter must match the cast used there. The compiler checks neither, because every cast
// starts from void*.
const std::vector<Method>& Methods() {
  // clang-format off
  static const std::vector<Method> methods = {
      {"PrivilegeLevelSummaryRecord", "TblPrivilegeLevelSummary",
       {{"FldActivitySummaryIndex", 'i', 0}, {"FldPrivilegeLevel", 'i', 0}, {"FldTotalSamples", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.PrivilegeLevelSummaryRecord(a, I(p[0]), I(p[1]), I(p[2])); }},
      {"ActivitySummaryRecord", "TblActivitySummary",
       {{"FldActivitySummaryIndex", 'i', 0}, {"FldRootFileIndex", 'i', 0}, {"FldHostComputerName", 't', 50},
        {"FldComment", 'm', 0}, {"FldTotalSamples", 'i', 0}, {"FldCollectionDurationInMilliseconds", 'i', 0},
        {"FldCPUArchitecture", 'i', 0}, {"FldIP_Address", 't', 50}, {"FldThreadIDsAvailable", 'b', 0},
        {"FldStartTime", 'd', 0}, {"FldMemory", 'i', 0}, {"FldPlatformDescription", 't', 50},
        {"FldPlatform", 'i', 0}, {"FldNumAvailableCPUsToOS", 'i', 0}, {"FldNumHWTreadsPerPackage", 'i', 0},
        {"FldNumCPUPackages", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) {
         // Slot 3 is the MEMO column. It goes through T just like the CHAR columns, since only the
         // length rule differs.
         return r.ActivitySummaryRecord(a, I(p[0]), I(p[1]), T(p[2]), T(p[3]), I(p[4]), I(p[5]), I(p[6]), T(p[7]),
                                        B(p[8]), D(p[9]), I(p[10]), T(p[11]), I(p[12]), I(p[13]), I(p[14]), I(p[15]));
       }},
      {"EventActivityRecord", "TblEventActivity",
       {{"FldEventActivityIndex", 'i', 0}, {"FldEventIndex", 'i', 0}, {"FldSampleCount", 'i', 0}, {"FldEnable", 'b', 0}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.EventActivityRecord(a, I(p[0]), I(p[1]), I(p[2]), B(p[3])); }},
      {"HelpFilesRecord", "TblHelpFiles", {{"FldHelpFileIndex", 'i', 0}, {"FldHelpFileName", 't', 50}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.HelpFilesRecord(a, I(p[0]), T(p[1])); }},
      {"EventObjectsRecord", "TblEventObjects", {{"FldEventObjectIndex", 'i', 0}, {"FldEventObject", 't', 50}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.EventObjectsRecord(a, I(p[0]), T(p[1])); }},
      {"EventsRecord", "TblEvents",
       {{"FldEventIndex", 'i', 0}, {"FldSampleRate", 'i', 0}, {"FldEventName", 't', 255}, {"FldHelpID", 'i', 0},
        {"FldHelpFileIndex", 'i', 0}, {"FldEventObjectIndex", 'i', 0}, {"FldInterruptType", 'i', 0},
        {"FldTotalSamples", 'i', 0}, {"FldAttribute", 'i', 0}, {"FldUnit", 'i', 0}, {"FldPrecision", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.EventsRecord(a, I(p[0]), I(p[1]), T(p[2]), I(p[3]), I(p[4]), I(p[5]), I(p[6]), I(p[7]), I(p[8]),
                               I(p[9]), I(p[10]));
       }},
      {"ModuleNamesRecord", "TblModuleNames",
       {{"FldModuleNameIndex", 'i', 0}, {"FldPath", 't', 255}, {"FldName", 't', 255}, {"FldOffsetsAreRVA", 'b', 0},
        {"FldModuleSymbolId", 't', 40}, {"FldTotalSamples", 'i', 0}, {"FldUserDefinedFavoriteModule", 'b', 0},
        {"FldGlobal", 'b', 0}, {"FldBinaryPath", 't', 255}, {"FldBinaryCRC", 'i', 0}, {"FldOriginalName", 't', 255}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.ModuleNamesRecord(a, I(p[0]), T(p[1]), T(p[2]), B(p[3]), T(p[4]), I(p[5]), B(p[6]), B(p[7]),
                                    T(p[8]), I(p[9]), T(p[10]));
       }},
      {"ModuleSectionsRecord", "TblModuleSections",
       {{"FldRootFileIndex", 'i', 0}, {"FldModuleSectionIndex", 'i', 0}, {"FldModuleNameIndex", 'i', 0},
        {"FldProcessIndex", 'i', 0}, {"FldSectionNumber", 'i', 0}, {"FldSectionName", 't', 50},
        {"FldCodeMode", 'i', 0}, {"FldLoadAddress", 't', 17}, {"FldSize", 'i', 0}, {"FldLoadCount", 'i', 0},
        {"FldUnloadCount", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.ModuleSectionsRecord(a, I(p[0]), I(p[1]), I(p[2]), I(p[3]), I(p[4]), T(p[5]), I(p[6]), T(p[7]),
                                       I(p[8]), I(p[9]), I(p[10]));
       }},
      {"ProcessesRecord", "TblProcesses",
       {{"FldProcessIndex", 'i', 0}, {"FldPID", 'i', 0}, {"FldPIDInstance", 'i', 0}, {"FldCreateCount", 'i', 0},
        {"FldTermCount", 'i', 0}, {"FldPath", 't', 255}, {"FldName", 't', 255}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.ProcessesRecord(a, I(p[0]), I(p[1]), I(p[2]), I(p[3]), I(p[4]), T(p[5]), T(p[6]));
       }},
      {"RootFilesRecord", "TblRootFiles",
       {{"FldRootFileIndex", 'i', 0}, {"FldPath", 't', 255}, {"FldName", 't', 255}, {"FldDateTime", 'd', 0},
        {"FldWorkloadID", 't', 50}, {"FldStartSample", 'i', 0}, {"FldStopSample", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.RootFilesRecord(a, I(p[0]), T(p[1]), T(p[2]), D(p[3]), T(p[4]), I(p[5]), I(p[6]));
       }},
      {"SamplesRecord", "TblSamples",
       {{"FldSampleIndex", 'i', 0}, {"FldModuleSectionIndex", 'i', 0}, {"FldModuleNameIndex", 'i', 0},
        {"FldProcessIndex", 'i', 0}, {"FldThreadIndex", 'i', 0}, {"FldEventIndex", 'i', 0}, {"FldSelector", 'i', 0},
        {"FldEIP64", 't', 17}, {"FldLoadOffset", 'i', 0}, {"FldCodeMode", 'i', 0}, {"FldCPU", 'i', 0},
        {"FldPrivilegeLevel", 'i', 0}, {"FldTotalSamples", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) {
         // Slot 7, FldEIP64, is text of at most 17 units although its name suggests a number, so
         // it needs T between two runs of I.
         return r.SamplesRecord(a, I(p[0]), I(p[1]), I(p[2]), I(p[3]), I(p[4]), I(p[5]), I(p[6]), T(p[7]), I(p[8]),
                                I(p[9]), I(p[10]), I(p[11]), I(p[12]));
       }},
      {"SamplesOverTimeRecord", "TblSamplesOverTime",
       {{"FldSampleCount", 'i', 0}, {"FldSampleIndex", 'i', 0}, {"FldSampleOverTimeIndex", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.SamplesOverTimeRecord(a, I(p[0]), I(p[1]), I(p[2])); }},
      {"ThreadsRecord", "TblThreads",
       {{"FldThreadIndex", 'i', 0}, {"FldTID", 'i', 0}, {"FldTIDInstance", 'i', 0}, {"FldProcessIndex", 'i', 0},
        {"FldCreateCount", 'i', 0}, {"FldTermCount", 'i', 0}, {"FldUserDefinedName", 't', 255},
        {"FldUserDefined", 't', 50}, {"FldMfgTID", 't', 50}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.ThreadsRecord(a, I(p[0]), I(p[1]), I(p[2]), I(p[3]), I(p[4]), I(p[5]), T(p[6]), T(p[7]), T(p[8]));
       }},
      {"CommonSchemaVersionRecord", "TblCommonSchemaVersion",
       {{"FldCommonSchemaMajorVersion", 'i', 0}, {"FldCommonSchemaMinorVersion", 'i', 0},
        {"FldDBCreationLibraryVersion", 'i', 0}, {"FldVersion", 't', 50}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.CommonSchemaVersionRecord(a, I(p[0]), I(p[1]), I(p[2]), T(p[3])); }},
      {"CPUMapRecord", "TblCPUMap", {{"FldPackage", 'i', 0}, {"FldHardwareThread", 'i', 0}, {"FldCPU", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) { return r.CPUMapRecord(a, I(p[0]), I(p[1]), I(p[2])); }},
      {"CPUDescriptionRecord", "TblCPUDescription",
       {{"FldCPU", 'i', 0}, {"FldCPURawSpeedMHz", 'i', 0}, {"FldL2CacheSize", 'i', 0}, {"FldEAX_1", 'i', 0},
        {"FldEBX_1", 'i', 0}, {"FldECX_1", 'i', 0}, {"FldEDX_1", 'i', 0}, {"FldEAX_2", 'i', 0}, {"FldEBX_2", 'i', 0},
        {"FldECX_2", 'i', 0}, {"FldEDX_2", 'i', 0}},
       [](CindralRoot& r, PrTAction a, void** p) {
         return r.CPUDescriptionRecord(a, I(p[0]), I(p[1]), I(p[2]), I(p[3]), I(p[4]), I(p[5]), I(p[6]), I(p[7]),
                                       I(p[8]), I(p[9]), I(p[10]));
       }},
  };
  // clang-format on
  return methods;
}

// Finds the entry by comparing table names as text. An unknown name throws, so a misspelt table
// ends the test instead of running it on another method.
const Method& MethodFor(const std::string& table) {
  for (const Method& m : Methods())
    if (table == m.table) return m;
  throw std::runtime_error("no method for " + table);
}

// Every vector gets one element per parameter, whatever its type, so index i means the same column
// in all of them. The pointers aim into these vectors: resizing one would leave them dangling, and
// a copied Values would still point at the storage of its source. Everything starts as zero or
// null.
Values::Values(const Method& m)
    : ints(m.params.size()),
      bits(m.params.size()),
      dates(m.params.size()),
      texts(m.params.size()),
      text_ptrs(m.params.size()),
      ptrs(m.params.size()) {
  // B treats the unsigned char elements as bool, which needs both to be one byte wide. A
  // std::vector<bool> would not do, because it packs its bits and has no bool to point at.
  static_assert(sizeof(bool) == 1);
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    switch (m.params[i].type) {
      case 'i': ptrs[i] = &ints[i]; break;
      case 'b': ptrs[i] = &bits[i]; break;
      case 'd': ptrs[i] = &dates[i]; break;
      // Covers both CHAR and MEMO. The pointer goes to the text_ptrs slot and not to the string,
      // so a later change of that slot needs no change here.
      default: ptrs[i] = &text_ptrs[i]; break;
    }
  }
}

// Writes every array at every index but leaves ptrs alone, so a pointer that Keep has set to null
// stays null after another Fill.
void Values::Fill(const Method& m, int seed) {
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    const Param& p = m.params[i];
    int k = static_cast<int>(i) + 1;
    // With seed 1 the first four columns get 1001, 1002, -1003 and 1004. No result is zero for the
    // seeds used, so a column left unread shows up against zeroed storage.
    ints[i] = (k % 3 == 0 ? -1 : 1) * (seed * 1000 + k);  // distinct, some negative
    bits[i] = static_cast<unsigned char>((k + seed) % 2);
    // Quarters are exact in binary, so these values can be compared without a tolerance. Seed 1 in
    // the tenth column gives 38000.75 - 1 - 10 = 37989.75.
    dates[i] = (k % 2 ? -1.25 : 38000.75) - seed - k;  // fractional, some negative
    if (p.type == 't') {
      // Non-ASCII text exactly at the column's limit, led by its position.
      std::u16string t = W(std::to_string(seed) + "." + std::to_string(k) + "-Ünï€");
      while (t.size() < static_cast<std::size_t>(p.size)) t += static_cast<char16_t>(u'a' + (t.size() % 26));
      // The limit counts UTF-16 units. For FldEIP64 with seed 1 the lead is 1.8-Ünï€, 8 units, and
      // the loop adds the letters i to q to reach 17. The cut matters only for a column shorter
      // than its lead.
      texts[i] = t.substr(0, p.size);
    } else if (p.type == 'm') {
      // A MEMO has size 0 in the table, so it needs its own branch: the cut above would leave
      // nothing of it.
      texts[i] = W(std::to_string(seed) + ".memo-007-") + std::u16string(2000, u'Ω');
    }
    // Taken after the assignment, because giving a string new content can move its buffer. Code
    // that edits texts[i] later has to repeat this step.
    text_ptrs[i] = texts[i].c_str();
  }
}

// Only pointers change; the stored values remain and Expected still reports them. Dropped pointers
// are not restored by a later call, and a name that matches no column is ignored.
void Values::Keep(const Method& m, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    bool keep = false;
    for (const std::string& n : names) keep = keep || n == m.params[i].name;
    if (!keep) ptrs[i] = nullptr;
  }
}

// Gives an entry for every parameter, including those Keep has dropped. FldTID in a thread row
// filled with seed 1 becomes integer=1002.
std::map<std::string, std::string> Values::Expected(const Method& m) const {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    const Param& p = m.params[i];
    std::string v;
    switch (p.type) {
      case 'i': v = "integer=" + std::to_string(ints[i]); break;
      // SQLite has no boolean storage class, so a bit comes back from the file as the integer 0 or
      // 1.
      case 'b': v = "integer=" + std::to_string(bits[i] ? 1 : 0); break;
      case 'd': v = "real=" + ShortestDouble(dates[i]); break;
      default: v = "text=" + Utf16ToUtf8(texts[i]); break;
    }
    out[p.name] = v;
  }
  return out;
}

// The script prints one name:kind=value line per column and a line of two dashes after each row,
// and the loop below turns that back into maps. Rows come in rowid order. A value must not contain
// a line break, since each line is parsed on its own.
std::vector<std::map<std::string, std::string>> RowsOf(const std::string& db, const std::string& table) {
  // The table name is pasted into the statement because SQL placeholders can stand for values but
  // not for identifiers.
  static const char* script =
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "cur=c.execute('SELECT * FROM \"%s\" ORDER BY rowid' % sys.argv[2])\n"
      "names=[d[0] for d in cur.description]\n"
      "kinds={int:'integer',float:'real',str:'text',type(None):'null'}\n"
      "for row in cur:\n"
      "  for n,v in zip(names,row):\n"
      "    print('%s:%s=%s' % (n,kinds[type(v)],'' if v is None else v))\n"
      "  print('--')\n";
  auto r = jet_testkit::Python(script, {db, table});
  // An ASSERT would not compile here, since it returns without a value from a function that has to
  // return rows.
  EXPECT_EQ(r.status, 0) << r.out;
  // Starts with one open map, and each separator opens another, so N rows leave N + 1 maps.
  std::vector<std::map<std::string, std::string>> rows(1);
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "--") {
      rows.emplace_back();
      continue;
    }
    // Splits at the first colon only, so a value may contain colons of its own.
    std::size_t colon = line.find(':');
    rows.back()[line.substr(0, colon)] = line.substr(colon + 1);
  }
  // Drops the map opened after the last separator. For an empty table this removes the initial one
  // and the result has no rows.
  rows.pop_back();
  return rows;
}

}  // namespace cindral_test
