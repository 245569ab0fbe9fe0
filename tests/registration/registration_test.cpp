// The registration check, as a user's machine goes through it: on a fresh
// home pelorin-regsvr registers every library a user registers, another
// process creates each of their classes by its ProgIDs, and unregistering
// each library takes away exactly the keys it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "com/registration.h"
#include "registry/registry.h"
#include "testkit/testkit.h"

namespace {

// What a user registers: the sampling add-in (with its viewer and option
// pages), the source view consumer, the merge wizard, the join provider,
// the record layer's users (the data engine and the Jet OLE DB provider
// face) and the hosted controls.
const char* const kLibraries[] = {
    "libMaltroveAI.so", "libWendrel.so",           "libPollard.so",          "libLattisk.so",
    "libvelmora.so",    "libpelorin_jet_oledb.so", "liboutside_controls.so",
};

using Outcome = testkit::ProgramOutcome;
using testkit::RunProgram;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Every key and value of HKEY_CLASSES_ROOT, read from its hive file: "K
// path" for a key, "V path|line" for a value (names compare without case).
// The roots that every server shares stay out.
using Snapshot = std::set<std::string>;
Snapshot TakeSnapshot() {
  Snapshot out;
  std::ifstream in(pelorin::registry::Directory() + "/HKEY_CLASSES_ROOT.hive");
  std::string line, key;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      key = Lower(line.substr(1, line.size() - 2));
      if (key != "clsid" && key != "typelib" && key != "interface") out.insert("K " + key);
    } else {
      out.insert("V " + key + "|" + line);
    }
  }
  return out;
}

Snapshot Minus(const Snapshot& a, const Snapshot& b) {
  Snapshot out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

std::string Listed(const Snapshot& s) {
  std::string out;
  for (const std::string& e : s) out += "  " + e + "\n";
  return out;
}

// A class a library registered: its id and ProgIDs.
struct Class {
  std::string clsid;
  std::vector<std::string> progIds;
};

// The classes whose in-process server is `path`, among the keys written.
std::vector<Class> ClassesOf(const Snapshot& written, const std::string& path) {
  std::vector<Class> out;
  for (const std::string& e : written) {
    const std::string suffix = "\\inprocserver32";
    if (e.rfind("K clsid\\{", 0) != 0 || e.size() < suffix.size() ||
        e.compare(e.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string key = e.substr(2, e.size() - 2 - suffix.size());  // clsid\{...}
    std::string server;
    if (!com::ReadRegistryText(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr, &server) || server != path)
      continue;
    Class c{key.substr(6), {}};
    for (const char* name : {"ProgID", "VersionIndependentProgID"}) {
      std::string progId;
      if (com::ReadRegistryText(HKEY_CLASSES_ROOT, key + "\\" + name, nullptr, &progId)) c.progIds.push_back(progId);
    }
    out.push_back(std::move(c));
  }
  return out;
}

TEST(Registration, EveryLibraryRegistersClassesCreatableByProgIdAndUnregistersWithoutATrace) {
  testkit::ScratchHome home{"registration"};
  ASSERT_FALSE(home.path().empty());
  const std::string bin = testkit::ProgramFolder();
  const std::string regsvr = bin + "/pelorin-regsvr", probe = bin + "/registration_probe";
  ASSERT_TRUE(TakeSnapshot().empty()) << "a fresh home has no classes";

  std::vector<Snapshot> before;
  std::vector<std::string> progIds, clsids;
  for (const char* library : kLibraries) {
    SCOPED_TRACE(library);
    const std::string path = bin + "/" + library;
    before.push_back(TakeSnapshot());
    const Outcome reg = RunProgram({regsvr, "-s", path});
    ASSERT_EQ(reg.status, 0) << reg.output;
    const Snapshot after = TakeSnapshot();
    EXPECT_TRUE(Minus(before.back(), after).empty()) << "registering removed keys:\n"
                                                     << Listed(Minus(before.back(), after));
    const std::vector<Class> classes = ClassesOf(Minus(after, before.back()), path);
    EXPECT_FALSE(classes.empty()) << "no class names the library as its server";
    for (const Class& c : classes) {
      EXPECT_FALSE(c.progIds.empty()) << c.clsid << " has no ProgID";
      for (const std::string& p : c.progIds) {
        progIds.push_back(p);
        clsids.push_back(c.clsid);
      }
    }
  }

  // Another process creates every class by each of its ProgIDs.
  std::vector<std::string> args = {probe};
  args.insert(args.end(), progIds.begin(), progIds.end());
  const Outcome created = RunProgram(args);
  EXPECT_EQ(created.status, 0) << created.output;
  std::istringstream lines(created.output);
  std::string line;
  std::size_t at = 0;
  while (std::getline(lines, line) && at < progIds.size()) {
    EXPECT_EQ(Lower(line), Lower("created " + progIds[at] + " " + clsids[at]));
    ++at;
  }
  EXPECT_EQ(at, progIds.size()) << created.output;

  // Unregistering, last first: each library takes away exactly what it wrote.
  for (std::size_t i = std::size(kLibraries); i-- > 0;) {
    SCOPED_TRACE(kLibraries[i]);
    const Outcome unreg = RunProgram({regsvr, "-u", "-s", bin + "/" + kLibraries[i]});
    ASSERT_EQ(unreg.status, 0) << unreg.output;
    const Snapshot now = TakeSnapshot();
    EXPECT_EQ(now, before[i]) << "left behind:\n"
                              << Listed(Minus(now, before[i])) << "taken away:\n"
                              << Listed(Minus(before[i], now));
  }
  ASSERT_FALSE(progIds.empty());
  const Outcome gone = RunProgram({probe, progIds.front()});
  EXPECT_EQ(gone.status, 1) << gone.output;
}

}  // namespace
