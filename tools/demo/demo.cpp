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

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::string_view name = HResultName(hr);
  std::fprintf(stderr, "pelorin-demo: %s failed: 0x%08X %.*s\n", what, static_cast<unsigned>(hr),
               static_cast<int>(name.size()), name.data());
  return false;
}

std::u16string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return Utf8ToUtf16(buf);
}

bool WriteDatabase(const demo::SampleResult& r, const std::string& path) {
  CindralRoot db;
  if (!Check(db.Create(Utf8ToUtf16(path), u""), "Create")) return false;

  std::int32_t index = 1, zero = 0, one = 1;
  std::u16string host = u"LAB-07", comment = u"Bundled sample result", ip = u"127.0.0.1",
                 platform = u"x86 Family 15 Model 2";
  std::int32_t total = 0;
  for (const auto& s : r.samples) total += s.count;
  std::int32_t duration = 20000, arch = 1, memory = 1024, platform_id = 2, cpus = 2, threads_per = 1,
               packages = 1;
  bool have_tids = true;
  double start = 46383.5;  // an OLE date: 2026-12-27 12:00
  const char16_t* t_host = host.c_str();
  const char16_t* t_comment = comment.c_str();
  const char16_t* t_ip = ip.c_str();
  const char16_t* t_platform = platform.c_str();
  if (!Check(db.ActivitySummaryRecord(PrTActionInsert, &index, &one, &t_host, &t_comment, &total, &duration, &arch,
                                      &t_ip, &have_tids, &start, &memory, &t_platform, &platform_id, &cpus,
                                      &threads_per, &packages),
             "ActivitySummaryRecord"))
    return false;

  std::u16string event = r.event_name;
  const char16_t* t_event = event.c_str();
  std::int32_t rate = r.sample_rate, help = 0, interrupt = 1, attribute = 0, unit = 0, precision = 0;
  if (!Check(db.EventsRecord(PrTActionInsert, &one, &rate, &t_event, &help, &zero, &zero, &interrupt, &total,
                             &attribute, &unit, &precision),
             "EventsRecord"))
    return false;

  for (std::size_t i = 0; i < r.processes.size(); ++i) {
    std::int32_t idx = static_cast<std::int32_t>(i) + 1, pid = r.processes[i].pid;
    const char16_t* path_text = r.processes[i].path.c_str();
    const char16_t* name_text = r.processes[i].name.c_str();
    if (!Check(db.ProcessesRecord(PrTActionInsert, &idx, &pid, &zero, &one, &zero, &path_text, &name_text),
               "ProcessesRecord"))
      return false;
  }
  for (std::size_t i = 0; i < r.threads.size(); ++i) {
    std::int32_t idx = static_cast<std::int32_t>(i) + 1, tid = r.threads[i].tid,
                 process = r.threads[i].process + 1;
    const char16_t* empty = u"";
    if (!Check(db.ThreadsRecord(PrTActionInsert, &idx, &tid, &zero, &process, &one, &zero, &empty, &empty, &empty),
               "ThreadsRecord"))
      return false;
  }
  for (std::size_t i = 0; i < r.modules.size(); ++i) {
    const auto& m = r.modules[i];
    std::int32_t idx = static_cast<std::int32_t>(i) + 1, process = m.process + 1, section = 1, mode = 1,
                 size = m.size, crc = 0;
    bool rva = true, no = false;
    std::u16string load = Hex(m.load_address);
    const char16_t* path_text = m.path.c_str();
    const char16_t* name_text = m.name.c_str();
    const char16_t* load_text = load.c_str();
    const char16_t* section_name = u".text";
    const char16_t* empty = u"";
    if (!Check(db.ModuleNamesRecord(PrTActionInsert, &idx, &path_text, &name_text, &rva, &empty, &zero, &no, &no,
                                    &path_text, &crc, &name_text),
               "ModuleNamesRecord") ||
        !Check(db.ModuleSectionsRecord(PrTActionInsert, &one, &idx, &idx, &process, &section, &section_name, &mode,
                                       &load_text, &size, &one, &zero),
               "ModuleSectionsRecord"))
      return false;
  }
  std::int32_t sample_index = 0;
  for (const auto& s : r.samples) {
    ++sample_index;
    const auto& t = r.threads[static_cast<std::size_t>(s.thread)];
    std::int32_t module = s.module + 1, process = t.process + 1, thread = s.thread + 1, selector = 0x1B,
                 offset = static_cast<std::int32_t>(s.rva), mode = 1, cpu = sample_index % 2, ring = 3,
                 count = s.count;
    std::u16string eip = Hex(r.modules[static_cast<std::size_t>(s.module)].load_address + s.rva);
    const char16_t* eip_text = eip.c_str();
    if (!Check(db.SamplesRecord(PrTActionInsert, &sample_index, &module, &module, &process, &thread, &one, &selector,
                                &eip_text, &offset, &mode, &cpu, &ring, &count),
               "SamplesRecord"))
      return false;
  }
  db.Close();
  return Check(db.GetLastResult(), "Close");
}

struct Row {
  std::string name;
  std::int64_t samples = 0;
};

void PrintTheme(const char* title, std::map<std::string, std::int64_t> totals, std::int64_t all) {
  std::vector<Row> rows;
  for (auto& [name, n] : totals) rows.push_back({name, n});
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.samples > b.samples; });
  std::printf("\n%s\n", title);
  std::printf("  %-38s %10s %8s\n", "Name", "Samples", "Percent");
  for (const auto& row : rows) {
    double pct = all ? 100.0 * static_cast<double>(row.samples) / static_cast<double>(all) : 0.0;
    int bar = static_cast<int>(pct / 2.5);
    std::printf("  %-38s %10lld %7.2f%% %s\n", row.name.c_str(), static_cast<long long>(row.samples), pct,
                std::string(static_cast<std::size_t>(bar), '#').c_str());
  }
}

bool ReadSummaries(const std::string& path) {
  CindralRoot db;
  if (!Check(db.Open(Utf8ToUtf16(path), u""), "Open")) return false;
  LONG major = 0, minor = 0;
  if (!Check(db.GetCindralVersion(&major, &minor), "GetCindralVersion")) return false;
  std::printf("Opened %s (schema %d.%d, %s)\n", path.c_str(), major, minor,
              db.CheckCompatibility(&major, &minor) == Cindral::PrTSchemaIdentical ? "identical" : "different");

  std::map<std::int32_t, std::string> process_names, module_names;
  std::map<std::int32_t, std::int32_t> thread_tid;
  for (HRESULT hr = db.ProcessesRecord(Cindral::PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
       hr == S_OK; hr = db.ProcessesRecord(Cindral::PrTActionMoveNext, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr)) {
    std::int32_t idx = 0, pid = 0;
    const char16_t* name = nullptr;
    db.ProcessesRecord(Cindral::PrTActionRead, &idx, &pid, nullptr, nullptr, nullptr, nullptr, &name);
    process_names[idx] = Utf16ToUtf8(name ? name : u"") + " (" + std::to_string(pid) + ")";
  }
  for (HRESULT hr = db.ThreadsRecord(Cindral::PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
       hr == S_OK; hr = db.ThreadsRecord(Cindral::PrTActionMoveNext, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr)) {
    std::int32_t idx = 0, tid = 0;
    db.ThreadsRecord(Cindral::PrTActionRead, &idx, &tid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    thread_tid[idx] = tid;
  }
  for (HRESULT hr = db.ModuleNamesRecord(Cindral::PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       hr == S_OK; hr = db.ModuleNamesRecord(Cindral::PrTActionMoveNext, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    std::int32_t idx = 0;
    const char16_t* name = nullptr;
    db.ModuleNamesRecord(Cindral::PrTActionRead, &idx, nullptr, &name, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
    module_names[idx] = Utf16ToUtf8(name ? name : u"");
  }

  std::map<std::string, std::int64_t> by_process, by_thread, by_module;
  std::int64_t all = 0, rows = 0;
  for (HRESULT hr = db.SamplesRecord(Cindral::PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       hr == S_OK; hr = db.SamplesRecord(Cindral::PrTActionMoveNext, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    std::int32_t module = 0, process = 0, thread = 0, count = 0;
    db.SamplesRecord(Cindral::PrTActionRead, nullptr, nullptr, &module, &process, &thread, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    by_process[process_names[process]] += count;
    by_thread["Thread " + std::to_string(thread_tid[thread]) + " of " + process_names[process]] += count;
    by_module[module_names[module]] += count;
    all += count;
    ++rows;
  }
  if (!Check(db.GetLastResult(), "reading samples")) return false;
  std::printf("%lld sample rows, %lld samples of one event\n", static_cast<long long>(rows),
              static_cast<long long>(all));
  PrintTheme("Processes", by_process, all);
  PrintTheme("Threads", by_thread, all);
  PrintTheme("Modules", by_module, all);
  db.Close();
  return true;
}

bool Disassemble(const demo::SampleResult& r) {
  for (int syntax : {X86_SYNTAX_DEST_FIRST, X86_SYNTAX_ATT}) {
    if (x86_dis_setup(0, 0, 0, 0, syntax, nullptr) != X86_DIS_OK) return false;
    std::printf("\nHotspot render.exe+0x%X (%s syntax)\n", r.hot_rva,
                syntax == X86_SYNTAX_ATT ? "source-first" : "destination-first");
    std::uint32_t pos = 0;
    while (pos < r.hot_code.size()) {
      std::uint32_t address[2] = {r.modules[0].load_address + r.hot_rva + pos, 0};
      std::uint32_t length = 0;
      char text[256];
      std::uint32_t size = sizeof text;
      int rc = x86_dis_inst(address, 0, r.hot_code.data() + pos, static_cast<std::uint32_t>(r.hot_code.size()) - pos,
                            &length, text, &size, nullptr);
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

int main(int argc, char** argv) {
  std::string out = "out";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: pelorin-demo [--out DIR]\n");
      return 2;
    }
  }
  std::error_code ec;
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
