// pelorin-demo: the main road of the project as far as it goes.
//
// 1. Writes the bundled sample result as a sampling database (".sdb") through
//    the record layer: processes, threads, modules and their sections, the
//    event, the activity summary and every sample.
// 2. Opens the database again, checks its schema version, and walks the
//    samples to print the Processes, Threads and Modules summaries with their
//    share of the event's samples.
// 3. Disassembles the hottest function of the sample in both syntaxes.
//
// Usage: pelorin-demo [--out DIR]   (DIR defaults to ./out)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/hresult.h"
#include "base/text.h"
#include "cindral/cindral.h"
#include "sample_workload.h"
#include "x86_decoder/x86_dis.h"

namespace {

using Cindral::CindralRoot;
using Cindral::PrTActionInsert;

// Passes every success code, S_FALSE included, and prints only failures. The name is printed with
// an explicit length because a string_view need not end in a null character.
bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::string_view name = HResultName(hr);
  std::fprintf(stderr, "pelorin-demo: %s failed: 0x%08X %.*s\n", what, static_cast<unsigned>(hr),
               static_cast<int>(name.size()), name.data());
  return false;
}

// Pads to eight digits, so 0x401040 becomes "0x00401040". That takes ten characters and a
// terminator, which fits the 16-byte buffer.
std::u16string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return Utf8ToUtf16(buf);
}

// Inserts the tables in the order summary, event, processes, threads, modules, samples, and stops
// at the first insert that fails. The vectors count from 0 while the stored indexes count from 1,
// so each reference between tables gets + 1 here.
bool WriteDatabase(const demo::SampleResult& r, const std::string& path) {
  CindralRoot db;
  if (!Check(db.Create(Utf8ToUtf16(path), u""), "Create")) return false;

  // The rows take bare pointers from c_str(), so these strings are named locals that outlive the
  // insert calls; a temporary would leave the row pointing at freed text.
  std::u16string host = u"LAB-07", comment = u"Bundled sample result", ip = u"127.0.0.1",
                 platform = u"x86 Family 15 Model 2";
  // Adds up the counts, not the rows, because one row can stand for several samples. The summary
  // and the event both store this total.
  std::int32_t total = 0;
  for (const auto& s : r.samples) total += s.count;
  Cindral::ActivitySummaryRow summary;
  summary.FldActivitySummaryIndex = 1;
  summary.FldRootFileIndex = 1;
  summary.FldHostComputerName = host.c_str();
  summary.FldComment = comment.c_str();
  summary.FldTotalSamples = total;
  summary.FldCollectionDurationInMilliseconds = 20000;
  summary.FldCPUArchitecture = 1;
  summary.FldIP_Address = ip.c_str();
  summary.FldThreadIDsAvailable = true;
  summary.FldStartTime = 46383.5;  // an OLE date: 2026-12-27 12:00
  summary.FldMemory = 1024;
  summary.FldPlatformDescription = platform.c_str();
  summary.FldPlatform = 2;
  summary.FldNumAvailableCPUsToOS = 2;
  summary.FldNumHWTreadsPerPackage = 1;
  summary.FldNumCPUPackages = 1;
  if (!Check(db.ActivitySummaryRecord(PrTActionInsert, &summary), "ActivitySummaryRecord")) return false;

  std::u16string event_name = r.event_name;
  Cindral::EventsRow event;
  event.FldEventIndex = 1;
  event.FldSampleRate = r.sample_rate;
  event.FldEventName = event_name.c_str();
  event.FldInterruptType = 1;
  event.FldTotalSamples = total;
  if (!Check(db.EventsRecord(PrTActionInsert, &event), "EventsRecord")) return false;

  for (std::size_t i = 0; i < r.processes.size(); ++i) {
    // Filled by position, so the values must follow the field order of ProcessesRow. The first
    // process gets index 1 and PID 1204.
    Cindral::ProcessesRow row{static_cast<std::int32_t>(i) + 1, r.processes[i].pid,         0, 1, 0,
                              r.processes[i].path.c_str(),      r.processes[i].name.c_str()};
    if (!Check(db.ProcessesRecord(PrTActionInsert, &row), "ProcessesRecord")) return false;
  }
  for (std::size_t i = 0; i < r.threads.size(); ++i) {
    Cindral::ThreadsRow row;
    row.FldThreadIndex = static_cast<std::int32_t>(i) + 1;
    row.FldTID = r.threads[i].tid;
    // The thread with TID 3316 has process 2 in the vector and so is stored with process index 3.
    row.FldProcessIndex = r.threads[i].process + 1;
    row.FldCreateCount = 1;
    if (!Check(db.ThreadsRecord(PrTActionInsert, &row), "ThreadsRecord")) return false;
  }
  for (std::size_t i = 0; i < r.modules.size(); ++i) {
    const auto& m = r.modules[i];
    const std::int32_t idx = static_cast<std::int32_t>(i) + 1;
    // Must stay alive until ModuleSectionsRecord returns, since section_row holds a pointer into
    // it.
    std::u16string load = Hex(m.load_address);
    Cindral::ModuleNamesRow module_row;
    module_row.FldModuleNameIndex = idx;
    module_row.FldPath = m.path.c_str();
    module_row.FldName = m.name.c_str();
    module_row.FldOffsetsAreRVA = true;
    module_row.FldBinaryPath = m.path.c_str();
    module_row.FldOriginalName = m.name.c_str();
    // Each module gets one section numbered like the module itself. The sample rows rely on this
    // when they use s.module + 1 for both the section and the module name.
    Cindral::ModuleSectionsRow section_row{1, idx, idx, m.process + 1, 1, u".text", 1, load.c_str(), m.size, 1, 0};
    if (!Check(db.ModuleNamesRecord(PrTActionInsert, &module_row), "ModuleNamesRecord") ||
        !Check(db.ModuleSectionsRecord(PrTActionInsert, &section_row), "ModuleSectionsRecord"))
      return false;
  }
  std::int32_t sample_index = 0;
  for (const auto& s : r.samples) {
    ++sample_index;
    // The process is taken from the thread, not from the module, so a sample's thread and module
    // have to belong to the same process for the row to be consistent.
    const auto& t = r.threads[static_cast<std::size_t>(s.thread)];
    // Turns the module-relative address into an absolute one: rva 0x1040 in a module loaded at
    // 0x10000000 gives "0x10001040".
    std::u16string eip = Hex(r.modules[static_cast<std::size_t>(s.module)].load_address + s.rva);
    Cindral::SamplesRow row;
    row.FldSampleIndex = sample_index;
    row.FldModuleSectionIndex = s.module + 1;
    row.FldModuleNameIndex = s.module + 1;
    row.FldProcessIndex = t.process + 1;
    row.FldThreadIndex = s.thread + 1;
    row.FldEventIndex = 1;
    row.FldSelector = 0x1B;
    row.FldEIP64 = eip.c_str();
    row.FldLoadOffset = static_cast<std::int32_t>(s.rva);
    row.FldCodeMode = 1;
    // Alternates 1, 0, 1, 0 from the first row, which matches the two CPUs given in the summary.
    row.FldCPU = sample_index % 2;
    row.FldPrivilegeLevel = 3;
    row.FldTotalSamples = s.count;
    if (!Check(db.SamplesRecord(PrTActionInsert, &row), "SamplesRecord")) return false;
  }
  db.Close();
  // Asked for after Close, so that main goes on to reopen the file only if this last result is a
  // success too.
  return Check(db.GetLastResult(), "Close");
}

struct Row {
  std::string name;
  std::int64_t samples = 0;
};

// The map is ordered by name, so its entries are copied into a vector that can be sorted by sample
// count. Rows with equal counts come out in no fixed order.
void PrintTheme(const char* title, std::map<std::string, std::int64_t> totals, std::int64_t all) {
  std::vector<Row> rows;
  for (auto& [name, n] : totals) rows.push_back({name, n});
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.samples > b.samples; });
  std::printf("\n%s\n", title);
  std::printf("  %-38s %10s %8s\n", "Name", "Samples", "Percent");
  for (const auto& row : rows) {
    // An event without samples gives 0 percent instead of a division by zero.
    double pct = all ? 100.0 * static_cast<double>(row.samples) / static_cast<double>(all) : 0.0;
    // One mark per full 2.5 percent: 100 percent draws 40 marks, 37.6 draws 15, and anything below
    // 2.5 draws none.
    int bar = static_cast<int>(pct / 2.5);
    std::printf("  %-38s %10lld %7.2f%% %s\n", row.name.c_str(), static_cast<long long>(row.samples), pct,
                std::string(static_cast<std::size_t>(bar), '#').c_str());
  }
}

// Loads the name tables into maps first, so that the single walk over the samples can turn indexes
// into names as it adds up the counts.
bool ReadSummaries(const std::string& path) {
  CindralRoot db;
  if (!Check(db.Open(Utf8ToUtf16(path), u""), "Open")) return false;
  LONG major = 0, minor = 0;
  if (!Check(db.GetCindralVersion(&major, &minor), "GetCindralVersion")) return false;
  // A different schema only changes the printed word; reading continues either way.
  std::printf("Opened %s (schema %d.%d, %s)\n", path.c_str(), major, minor,
              db.CheckCompatibility(&major, &minor) == Cindral::PrTSchemaIdentical ? "identical" : "different");

  std::map<std::int32_t, std::string> process_names, module_names;
  std::map<std::int32_t, std::int32_t> thread_tid;
  Cindral::ProcessesRow process;
  // Compares with S_OK instead of using SUCCEEDED, so any other success code ends the walk just as
  // a failure does. The fields are used only after the separate read action that follows each
  // move.
  for (HRESULT hr = db.ProcessesRecord(Cindral::PrTActionMoveFirst, &process); hr == S_OK;
       hr = db.ProcessesRecord(Cindral::PrTActionMoveNext, &process)) {
    db.ProcessesRecord(Cindral::PrTActionRead, &process);
    // The PID keeps two processes of the same name apart, as in "render.exe (1204)". A null name
    // becomes empty text.
    process_names[process.FldProcessIndex] =
        Utf16ToUtf8(process.FldName ? process.FldName : u"") + " (" + std::to_string(process.FldPID) + ")";
  }
  Cindral::ThreadsRow thread;
  for (HRESULT hr = db.ThreadsRecord(Cindral::PrTActionMoveFirst, &thread); hr == S_OK;
       hr = db.ThreadsRecord(Cindral::PrTActionMoveNext, &thread)) {
    db.ThreadsRecord(Cindral::PrTActionRead, &thread);
    thread_tid[thread.FldThreadIndex] = thread.FldTID;
  }
  Cindral::ModuleNamesRow module_row;
  for (HRESULT hr = db.ModuleNamesRecord(Cindral::PrTActionMoveFirst, &module_row); hr == S_OK;
       hr = db.ModuleNamesRecord(Cindral::PrTActionMoveNext, &module_row)) {
    db.ModuleNamesRecord(Cindral::PrTActionRead, &module_row);
    module_names[module_row.FldModuleNameIndex] = Utf16ToUtf8(module_row.FldName ? module_row.FldName : u"");
  }

  std::map<std::string, std::int64_t> by_process, by_thread, by_module;
  std::int64_t all = 0, rows = 0;
  Cindral::SamplesRow sample;
  for (HRESULT hr = db.SamplesRecord(Cindral::PrTActionMoveFirst, &sample); hr == S_OK;
       hr = db.SamplesRecord(Cindral::PrTActionMoveNext, &sample)) {
    db.SamplesRecord(Cindral::PrTActionRead, &sample);
    // An index missing from the map yields an empty name. The reference stays valid because
    // inserting into a std::map does not move its other elements.
    const std::string& process_name = process_names[sample.FldProcessIndex];
    by_process[process_name] += sample.FldTotalSamples;
    by_thread["Thread " + std::to_string(thread_tid[sample.FldThreadIndex]) + " of " + process_name] +=
        sample.FldTotalSamples;
    // Keyed by name alone, so modules of the same name in different processes share one line.
    by_module[module_names[sample.FldModuleNameIndex]] += sample.FldTotalSamples;
    all += sample.FldTotalSamples;
    ++rows;
  }
  // The loop above stops the same way at the end of the rows and on an error, so this check comes
  // before any totals are printed.
  if (!Check(db.GetLastResult(), "reading samples")) return false;
  std::printf("%lld sample rows, %lld samples of one event\n", static_cast<long long>(rows),
              static_cast<long long>(all));
  PrintTheme("Processes", by_process, all);
  PrintTheme("Threads", by_thread, all);
  PrintTheme("Modules", by_module, all);
  db.Close();
  return true;
}

// Decodes the whole hot function once per syntax, running the setup again each time because the
// syntax is chosen there.
bool Disassemble(const demo::SampleResult& r) {
  for (int syntax : {X86_SYNTAX_DEST_FIRST, X86_SYNTAX_ATT}) {
    if (x86_dis_setup(0, 0, 0, 0, syntax, nullptr) != X86_DIS_OK) return false;
    std::printf("\nHotspot render.exe+0x%X (%s syntax)\n", r.hot_rva,
                syntax == X86_SYNTAX_ATT ? "source-first" : "destination-first");
    std::uint32_t pos = 0;
    while (pos < r.hot_code.size()) {
      // The address advances with pos: the first instruction, at 0x00401040, is one byte long, so
      // the second is at 0x00401041.
      std::uint32_t address[2] = {r.modules[0].load_address + r.hot_rva + pos, 0};
      std::uint32_t length = 0;
      char text[256];
      // Set anew for each instruction, since the decoder gets a pointer to it and may change it.
      std::uint32_t size = sizeof text;
      int rc = x86_dis_inst(address, 0, r.hot_code.data() + pos, static_cast<std::uint32_t>(r.hot_code.size()) - pos,
                            &length, text, &size, nullptr);
      // A zero length has to stop the loop too, because pos would never advance.
      if (rc != X86_DIS_OK || length == 0) {
        std::fprintf(stderr, "pelorin-demo: cannot disassemble at +%u (%d)\n", pos, rc);
        return false;
      }
      std::printf("  %s\n", text);
      pos += length;
    }
  }
  return true;
}

}  // namespace

// Returns 2 for bad arguments and 1 when a step fails. Writing comes first because ReadSummaries
// opens the file that it leaves behind.
int main(int argc, char** argv) {
  std::string out = "out";
  for (int i = 1; i < argc; ++i) {
    // A trailing --out with no directory falls through to the usage message; if the option is
    // repeated, the last one wins.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: pelorin-demo [--out DIR]\n");
      return 2;
    }
  }
  std::error_code ec;
  // A directory that already exists is not an error, and the ec overload reports failures without
  // throwing.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "pelorin-demo: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  demo::SampleResult sample = demo::MakeSampleResult();
  std::string path = (std::filesystem::path(out) / "sample.sdb").string();
  if (!WriteDatabase(sample, path)) return 1;
  std::printf("Wrote the sample result to %s\n", path.c_str());
  if (!ReadSummaries(path)) return 1;
  if (!Disassemble(sample)) return 1;
  return 0;
}
