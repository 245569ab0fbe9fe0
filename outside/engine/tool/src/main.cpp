// velmora-tool: the data engine's command line. Generates the seeded sample
// results, converts raw results into sampling databases, cuts them by sample
// ordinals and describes them.
//
//   velmora-tool sample-set FOLDER [--samples N]
//   velmora-tool modules FOLDER
//   velmora-tool generate RESULT.tb5|RESULT.tb3 --modules FOLDER [--seed N] [--samples N]
//   velmora-tool marks MARKS.mdb
//   velmora-tool convert RESULT [--db DATABASE]
//   velmora-tool cut RESULT FIRST LAST [--folder FOLDER] [--elapsed MS]
//   velmora-tool info RESULT
//   velmora-tool top RESULT [--count N]
//
// Exit status: 0 on success, 1 when the work failed, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "velmora/raw/convert.h"
#include "velmora/raw/reader.h"
#include "velmora/tool/sample.h"
#include "velmora/tool/top.h"

namespace {

using velmora::raw::Format;

// Usage prints this after the reason; a new command needs a line here as well as an entry in
// main's table.
constexpr const char* kUsage =
    "usage:\n"
    "  velmora-tool sample-set FOLDER [--samples N]\n"
    "  velmora-tool modules FOLDER\n"
    "  velmora-tool generate RESULT.tb5|RESULT.tb3 --modules FOLDER [--seed N] [--samples N]\n"
    "  velmora-tool marks MARKS.mdb\n"
    "  velmora-tool convert RESULT [--db DATABASE]\n"
    "  velmora-tool cut RESULT FIRST LAST [--folder FOLDER] [--elapsed MS]\n"
    "  velmora-tool info RESULT\n"
    "  velmora-tool top RESULT [--count N]\n";

// Positional words and --name value options of one command line.
struct Args {
  std::vector<std::string> words;
  // Keyed by the name without its dashes. A repeated option keeps its last value.
  std::map<std::string, std::string> options;

  // An absent option gives the fallback, but a present and malformed one gives nullopt. The
  // handlers test for that and answer with Usage, so a typing error is not replaced by the
  // default.
  std::optional<std::uint64_t> Number(const std::string& name, std::uint64_t fallback) const {
    auto it = options.find(name);
    return it == options.end() ? std::optional<std::uint64_t>(fallback) : Parse(it->second);
  }
  // An absent option and one given as an empty string look the same to the caller.
  std::string Option(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? "" : it->second;
  }
  // Takes plain digits, so signs, spaces and hex are refused. The limit of 19 digits keeps stoull
  // from throwing: 9999999999999999999 still fits in 64 bits, while some 20-digit numbers do not.
  static std::optional<std::uint64_t> Parse(const std::string& text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stoull(text);
  }
};

// Returns the exit status for a wrong command line, so a handler can end with "return Usage(...)".
int Usage(const char* why) {
  std::fprintf(stderr, "velmora-tool: %s\n%s", why, kUsage);
  return 2;
}

int Failed(const std::string& error) {
  std::fprintf(stderr, "velmora-tool: %s\n", error.c_str());
  return 1;
}

// The "Creating database" meter on standard error.
velmora::raw::Progress Meter() {
  // The lambda keeps the last printed percentage in its own mutable copy. Starting at -100 makes
  // the first call print even at 0%. After that a line appears when the tens digit changes: with a
  // total of 200, done = 19 is 9% and stays silent, done = 20 is 10% and prints.
  return [last = -100](std::uint32_t done, std::uint32_t total) mutable {
    // 100ull widens the product, since 100 * done passes 32 bits from about 43 million on. A total
    // of zero counts as finished.
    int percent = total ? static_cast<int>(100ull * done / total) : 100;
    if (percent / 10 != last / 10 || percent == 100) {
      std::fprintf(stderr, "\rCreating database %3d%%%s", percent, percent == 100 ? "\n" : "");
      last = percent;
    }
    return true;
  };
}

int SampleSet(const Args& a) {
  auto samples = a.Number("samples", 50'000);
  if (a.words.size() != 1 || !samples) return Usage("sample-set takes a folder and --samples N");
  std::string error;
  return velmora::tool::WriteSampleSet(a.words[0], *samples, &error) ? 0 : Failed(error);
}

int Modules(const Args& a) {
  if (a.words.size() != 1) return Usage("modules takes a folder");
  std::string error;
  return velmora::tool::WriteModules(a.words[0], &error) ? 0 : Failed(error);
}

int Generate(const Args& a) {
  auto seed = a.Number("seed", 1);
  auto samples = a.Number("samples", 50'000);
  if (a.words.size() != 1 || a.Option("modules").empty() || !seed || !samples)
    return Usage("generate takes a result path, --modules FOLDER, and numbers for --seed and --samples");
  const std::string& path = a.words[0];
  if (!velmora::raw::IsRawResultPath(path)) return Usage("a result ends in .tb5 or .tb3");
  // Comes after the path check because on a name under four characters size() - 4 would wrap and
  // substr would throw.
  const bool tb3 = AsciiLower(path.substr(path.size() - 4)) == ".tb3";
  std::string error;
  velmora::tool::ResultOptions options{*seed, *samples, tb3 ? Format::kTb3 : Format::kTb5};
  return velmora::tool::WriteResult(path, a.Option("modules"), options, &error) ? 0 : Failed(error);
}

int Marks(const Args& a) {
  if (a.words.size() != 1) return Usage("marks takes a database path");
  std::string error;
  return velmora::tool::WriteMarks(a.words[0], &error) ? 0 : Failed(error);
}

// Without --db, EnsureDatabase fills in the path; with it, the given path is used. Either way
// standard output gets just that path, since the meter writes to standard error, and a script can
// capture it.
int Convert(const Args& a) {
  if (a.words.size() != 1) return Usage("convert takes a result path");
  std::string error, db = a.Option("db");
  HRESULT hr = db.empty() ? velmora::raw::EnsureDatabase(a.words[0], Meter(), &db, &error)
                          : velmora::raw::ConvertToDatabase(a.words[0], db, Meter(), &error);
  if (FAILED(hr)) return Failed(error.empty() ? "conversion failed" : error);
  std::printf("%s\n", db.c_str());
  return 0;
}

int Cut(const Args& a) {
  auto elapsed = a.Number("elapsed", 0);
  std::optional<std::uint64_t> first, last;
  // The ordinals are parsed only when there are exactly three words, so the test below catches a
  // wrong word count and a malformed number alike.
  if (a.words.size() == 3) first = Args::Parse(a.words[1]), last = Args::Parse(a.words[2]);
  // The elapsed time is narrowed to 32 bits in the call, so larger values are refused here.
  if (!first || !last || !elapsed || *elapsed > 0xFFFFFFFFu)
    return Usage("cut takes a result path, two sample ordinals and --elapsed MS");
  std::string error, db;
  HRESULT hr = velmora::raw::CutToDatabase(a.words[0], a.Option("folder"), *first, *last,
                                           static_cast<std::uint32_t>(*elapsed), Meter(), &db, &error);
  if (FAILED(hr)) return Failed(error.empty() ? "cut failed" : error);
  std::printf("%s\n", db.c_str());
  return 0;
}

int Info(const Args& a) {
  if (a.words.size() != 1) return Usage("info takes a result path");
  std::string error;
  velmora::raw::RawReader reader;
  if (!reader.Open(velmora::raw::OpenFileSource(a.words[0], &error), true, &error)) return Failed(error);
  const velmora::raw::RawTables& t = reader.tables();
  std::printf(
      "format %s\nsamples %llu\nprocesses %zu\nthreads %zu\nmodules %zu\nsections %zu\nevents %zu\n"
      "processors %zu\n",
      t.format == Format::kTb3 ? "tb3" : "tb5", static_cast<unsigned long long>(reader.sample_count()),
      t.processes.size(), t.threads.size(), t.modules.size(), t.sections.size(), t.events.size(), t.processors.size());
  for (const auto& e : t.events) std::printf("event %s\n", Utf16ToUtf8(e.name).c_str());
  // Path and name are printed without a separator; the generated results record the folder with
  // its trailing slash.
  for (const auto& m : t.modules)
    std::printf("module %s%s\n", Utf16ToUtf8(m.path).c_str(), Utf16ToUtf8(m.name).c_str());
  return 0;
}

// The range check keeps the count between 1 and 1000000, so the cast to unsigned loses nothing.
// Whatever nonzero status Top returns, the tool exits with 1.
int TopFunctions(const Args& a) {
  auto count = a.Number("count", 10);
  if (a.words.size() != 1 || !count || *count == 0 || *count > 1000000)
    return Usage("top takes a result path and --count N");
  std::string error;
  const int status = velmora::tool::Top(a.words[0], static_cast<unsigned>(*count), &error);
  return status == 0 ? 0 : Failed(error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  // Handlers share one signature and check their own words and options; main knows nothing of what
  // each needs.
  const std::map<std::string, int (*)(const Args&)> commands = {
      {"sample-set", SampleSet}, {"modules", Modules}, {"generate", Generate}, {"marks", Marks},
      {"convert", Convert},      {"cut", Cut},         {"info", Info},         {"top", TopFunctions},
  };
  auto command = commands.find(argv[1]);
  if (command == commands.end()) return Usage("unknown command");
  Args args;
  for (int i = 2; i < argc; ++i) {
    // An option takes the next argument whatever it looks like, so "--seed 7" stores "7" under
    // "seed", and options may stand before or after the positional words.
    if (std::strncmp(argv[i], "--", 2) == 0) {
      if (i + 1 >= argc) return Usage("an option needs a value");
      args.options[argv[i] + 2] = argv[i + 1];
      ++i;
    } else {
      args.words.push_back(argv[i]);
    }
  }
  return command->second(args);
}
