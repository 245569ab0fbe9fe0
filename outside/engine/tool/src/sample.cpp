// The seeded sample results: module code made from a fixed seed, results
// drawn from their own seed.
#include "velmora/tool/sample.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "jet/store.h"
#include "velmora/raw/writer.h"
#include "velmora/tool/elf32.h"

namespace velmora::tool {
namespace {

namespace fs = std::filesystem;
using raw::Format;

// Returns false so that a caller can report and leave in one statement. The error pointer may be
// null.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// splitmix64: the same numbers on every platform, unlike the standard
// library's distributions.
class Random {
 public:
  // Each draw advances the one state, so adding, dropping or reordering a single call changes what
  // all later draws return, and with them the generated bytes.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them into 0 up to but not
  // including 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // n must not be zero.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// Picks an index by weight in O(log n).
class Weighted {
 public:
  // Stores running totals, so the weights need not add up to 1. There must be at least one, since
  // Pick reads the last total.
  explicit Weighted(const std::vector<double>& weights) {
    double sum = 0;
    for (double w : weights) cumulative_.push_back(sum += w);
  }
  std::size_t Pick(Random& r) const {
    // Finds the first running total above x. Weights 0.6, 0.25, 0.05, 0.1 give totals 0.6, 0.85,
    // 0.9, 1.0, so x = 0.7 picks index 1. The modulo would turn a search that ran off the end into
    // index 0 instead of an invalid one.
    double x = r.Unit() * cumulative_.back();
    return static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin()) %
           cumulative_.size();
  }

 private:
  std::vector<double> cumulative_;
};

// The weight falls with rank: for s = 1.3 the first three are 1, about 0.41 and about 0.24, which
// makes a few functions dominate.
std::vector<double> Zipf(std::size_t n, double s) {
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = 1.0 / std::pow(static_cast<double>(i + 1), s);
  return w;
}

struct Function {
  std::string name, source;
  std::uint32_t start = 0, size = 0;     // address and size in the module
  // The loop addresses are also in all, so a draw from all can land in the loop too.
  std::vector<std::uint32_t> all, loop;  // instruction addresses: all, and those of the hot loop
};

struct ModuleCode {
  std::string name;
  bool symbols = true;
  // When false, WriteModules skips the file, yet results still refer to the module and draw
  // samples from its code.
  bool written = true;
  std::vector<std::uint8_t> text;
  std::vector<Function> functions;
};

struct ModuleSpec {
  const char* name;
  bool symbols, written;
  std::vector<std::pair<const char*, std::vector<const char*>>> sources;
  int unnamed;  // functions without names, when there are no symbols
};

const std::vector<ModuleSpec>& Specs() {
  // The order must match ModuleId, whose values index this list's modules. It also fixes the order
  // of random draws, so a changed entry alters the code of the modules after it. Functions of one
  // source stay together because WriteModules starts a new symbol group whenever the source
  // changes.
  static const std::vector<ModuleSpec> specs = {
      {"fractal",
       true,
       true,
       {{"mandel.cpp", {"_ZN6Mandel7iterateEv", "_ZN6Mandel6escapeEdd", "_ZN6Mandel4initEii", "main"}},
        {"palette.cpp",
         {"_ZN7Palette6lookupEi", "_ZN7Palette5buildEv", "_ZNK4Tile6renderERK7Palette", "_ZN4Tile5flushEv"}}},
       0},
      {"libmathx.so", true, true, {{"vecmath.c", {"vec_dot", "vec_scale", "fast_sqrt", "mat_mul", "vec_norm"}}}, 0},
      {"libshade.so",
       true,
       true,
       {{"shader.cpp", {"_ZN3gfx6Shader5blendEv", "_ZN3gfx6Shader6sampleEff", "_ZN3gfx6Shader7compileEPKc"}},
        {"texture.cpp", {"_ZN3gfx7Texture5fetchEii", "_ZN3gfx7Texture4bindEv", "_ZL10swizzle4x4Pj"}}},
       0},
      {"libblob.so", false, true, {}, 10},
      {"kernel.elf", false, false, {}, 30},
  };
  return specs;
}

// x86 instructions of fixed encodings, so every instruction start is known.
const std::vector<std::vector<std::uint8_t>>& BodyInstructions() {
  // None of these writes %ecx, which counts the loop in EmitFunction, and none is longer than
  // three bytes, which keeps the loop's jump short. The number and order of entries decide what a
  // given draw selects.
  static const std::vector<std::vector<std::uint8_t>> list = {
      {0x83, 0xC0, 0x05},  // add $5,%eax
      {0x0F, 0xAF, 0xC1},  // imul %ecx,%eax
      {0x31, 0xD0},        // xor %edx,%eax
      {0x89, 0xC2},        // mov %eax,%edx
      {0x8D, 0x40, 0x04},  // lea 0x4(%eax),%eax
      {0xD1, 0xE0},        // shl %eax
      {0x83, 0xF8, 0x10},  // cmp $16,%eax
      {0x01, 0xD0},        // add %edx,%eax
      {0x29, 0xC8},        // sub %ecx,%eax
      {0x8B, 0x45, 0x08},  // mov 0x8(%ebp),%eax
      {0x89, 0x45, 0xFC},  // mov %eax,-0x4(%ebp)
  };
  return list;
}

// The address is taken before the bytes are appended, so it marks the start of the instruction.
// The bytes must form exactly one instruction, or samples could not fall on true boundaries.
void Emit(ModuleCode& m, Function& f, const std::vector<std::uint8_t>& bytes, bool in_loop) {
  const auto at = static_cast<std::uint32_t>(kTextAddress + m.text.size());
  f.all.push_back(at);
  if (in_loop) f.loop.push_back(at);
  m.text.insert(m.text.end(), bytes.begin(), bytes.end());
}

// Builds a prologue, up to four filler instructions, a counted loop, up to three more fillers and
// an epilogue, recording each instruction's address on the way. The function is taken by value,
// filled in and moved into the module at the end.
void EmitFunction(ModuleCode& m, Function f, Random& r) {
  const auto& body = BodyInstructions();
  f.start = static_cast<std::uint32_t>(kTextAddress + m.text.size());
  Emit(m, f, {0x55}, false);        // push %ebp
  Emit(m, f, {0x89, 0xE5}, false);  // mov %esp,%ebp
  for (std::uint32_t i = 0, n = r.Below(5); i < n; ++i)
    Emit(m, f, body[r.Below(static_cast<std::uint32_t>(body.size()))], false);
  // The count lies between 16 and 4015, so two bytes of the 32-bit immediate are enough: 4015 is
  // 0x0FAF and is stored as AF 0F 00 00.
  const std::uint32_t trips = 16 + r.Below(4000);
  Emit(m, f, {0xB9, static_cast<std::uint8_t>(trips), static_cast<std::uint8_t>(trips >> 8), 0, 0}, false);
  // An offset into the text, not an address; only the distance to the jump matters.
  const auto loop_start = static_cast<std::uint32_t>(m.text.size());
  for (std::uint32_t i = 0, n = 3 + r.Below(14); i < n; ++i)
    Emit(m, f, body[r.Below(static_cast<std::uint32_t>(body.size()))], true);
  Emit(m, f, {0x49}, true);  // dec %ecx
  // The displacement counts from the end of the two-byte jump. For a loop at offset 20 with six
  // bytes of body, dec ends at 27 and the result is 20 - 29 = -9. The longest loop is 16 * 3 + 1 +
  // 2 = 51 bytes, so the value fits the signed byte.
  const auto back = static_cast<std::int32_t>(loop_start) - static_cast<std::int32_t>(m.text.size() + 2);
  Emit(m, f, {0x75, static_cast<std::uint8_t>(static_cast<std::int8_t>(back))}, true);  // jne loop
  for (std::uint32_t i = 0, n = r.Below(4); i < n; ++i)
    Emit(m, f, body[r.Below(static_cast<std::uint32_t>(body.size()))], false);
  Emit(m, f, {0x5D}, false);  // pop %ebp
  Emit(m, f, {0xC3}, false);  // ret
  // Measured before the padding, so the int3 bytes belong to no function. The padding starts the
  // next one on a 16-byte boundary.
  f.size = static_cast<std::uint32_t>(kTextAddress + m.text.size()) - f.start;
  while (m.text.size() % 16) m.text.push_back(0xCC);  // int3 between functions
  m.functions.push_back(std::move(f));
}

// The modules' code: the same on every call (their own fixed seed).
const std::vector<ModuleCode>& Modules() {
  // Built once, on the first call. The seed is separate from a result's seed, so module files and
  // results written in different runs agree on the instruction addresses.
  static const std::vector<ModuleCode> modules = [] {
    std::vector<ModuleCode> out;
    Random r(0x5EEDC0DEull);
    for (const ModuleSpec& spec : Specs()) {
      ModuleCode m;
      m.name = spec.name;
      m.symbols = spec.symbols;
      m.written = spec.written;
      for (const auto& [source, names] : spec.sources)
        for (const char* name : names) EmitFunction(m, Function{name, source, 0, 0, {}, {}}, r);
      for (int i = 0; i < spec.unnamed; ++i) EmitFunction(m, Function{}, r);
      out.push_back(std::move(m));
    }
    return out;
  }();
  return modules;
}

// Indexes Modules() and, since WriteResult copies the modules in the same order, the result's
// module table as well.
enum ModuleId : std::uint32_t { kFractal, kMathx, kShade, kBlob, kKernel };

struct Load {
  std::uint32_t module;
  // Zero for the kernel, whose base WriteResult chooses by format.
  std::uint64_t base;
  double weight;
};
struct ProcessSpec {
  std::uint32_t pid;
  const char16_t *path, *name;
  // Relative to the threads of all processes, not just this one. The listed weights add up to 1,
  // so with seed 1 the first process expects 0.08 + 0.30 + 0.25 = 63% of the samples.
  std::vector<double> thread_weights;
  std::vector<Load> loads;
};

const std::vector<ProcessSpec>& Processes() {
  static const std::vector<ProcessSpec> list = {
      {3104,
       u"/opt/fractal/bin/",
       u"fractal",
       {0.08, 0.30, 0.25},
       {{kFractal, 0x08048000, 0.6}, {kMathx, 0xF7E10000, 0.25}, {kBlob, 0xF7C00000, 0.05}, {kKernel, 0, 0.1}}},
      {3377,
       u"/usr/bin/",
       u"shade",
       {0.15, 0.07},
       {{kShade, 0xF7A00000, 0.6}, {kMathx, 0xF7E40000, 0.3}, {kKernel, 0, 0.1}}},
      {812, u"/usr/sbin/", u"logd", {0.05}, {{kBlob, 0xF7B00000, 0.7}, {kKernel, 0, 0.3}}},
      {4, u"/", u"System", {0.10}, {{kKernel, 0, 1.0}}},
  };
  return list;
}

// The trailing slash is needed because readers join folder and module name directly. If no
// absolute path can be made, the folder is recorded as given.
std::string Absolute(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec);
  std::string s = (ec ? fs::path(folder) : p.lexically_normal()).string();
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

}  // namespace

bool WriteModules(const std::string& folder, std::string* error) {
  std::error_code ec;
  // The error code is not examined here; a folder that could not be made shows up below, when the
  // file in it cannot be written.
  fs::create_directories(folder, ec);
  for (const ModuleCode& m : Modules()) {
    if (!m.written) continue;
    ElfImage image;
    image.text = m.text;
    image.stripped = !m.symbols;
    for (const Function& f : m.functions) {
      // Opens a new group when the source name changes, so consecutive functions share one file
      // symbol. Functions without a source fall into a single unnamed group, which a stripped
      // image ignores.
      if (image.sources.empty() || image.sources.back().file != f.source) image.sources.push_back({f.source, {}});
      image.sources.back().functions.push_back({f.name, f.start, f.size});
    }
    std::vector<std::uint8_t> bytes = BuildElf32(image);
    std::string path = (fs::path(folder) / m.name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers both.
    if (!out.flush()) return Fail(error, "cannot write " + path);
  }
  return true;
}

// Fills the tables first, then builds the pickers, then streams the samples. The writer receives
// the tables in Begin, so processes, threads and sections must be complete by then.
bool WriteResult(const std::string& path, const std::string& modules_folder, const ResultOptions& options,
                 std::string* error) {
  const bool tb3 = options.format == Format::kTb3;
  const std::vector<ModuleCode>& modules = Modules();
  Random r(options.seed * 0x2545F4914F6CDD1Dull + 7);

  raw::RawTables t;
  t.format = options.format;
  t.header.flags = raw::kFlagThreadIdsRecorded;
  t.header.start_time = 46018.4375;  // 2025-12-27 10:30
  // Ten samples per millisecond: 50000 samples give 5000 ms.
  t.header.duration_ms = static_cast<std::uint32_t>(options.samples / 10);
  t.header.cpu_architecture = 1;
  t.header.memory_mb = 16384;
  t.header.platform = 2;
  t.host_name = u"render-lab-07";
  t.comment = Utf8ToUtf16("Seeded sample run, seed " + std::to_string(options.seed));
  t.platform_description = u"Linux x86";
  t.ip_address = u"192.168.20.7";
  const std::u16string folder = Utf8ToUtf16(Absolute(modules_folder));
  for (const ModuleCode& m : modules) t.modules.push_back({folder, Utf8ToUtf16(m.name)});
  // Samples name an event by its position here, so the order matters: 0 is drawn for three
  // quarters of them.
  t.events = {{100000, 1001, u"Clockticks", u"events.chm"},
              {50000, 1002, u"Instructions Retired (INST_RETIRED.ANY)", u"events.chm"}};
  t.processors = {{0, 0, 2400, 512, 0x0673, 1u << 25}};
  if (!tb3) t.processors.push_back({0, 1, 2400, 512, 0x0673, 1u << 25});

  // Per thread: its weight, and its process's loads as (section, weight).
  std::vector<double> thread_weights;
  // Indexed like t.threads. Threads of one process hold equal copies of its loads.
  std::vector<std::vector<std::pair<std::uint32_t, double>>> thread_loads;
  for (std::uint32_t p = 0; p < Processes().size(); ++p) {
    const ProcessSpec& spec = Processes()[p];
    t.processes.push_back({spec.pid, 0, spec.path, spec.name});
    std::vector<std::pair<std::uint32_t, double>> loads;
    for (const Load& load : spec.loads) {
      const ModuleCode& m = modules[load.module];
      const bool kernel = load.module == kKernel;
      std::uint64_t base = kernel ? (tb3 ? 0xC1000000ull : 0xFFFFFFFF81000000ull) : load.base;
      std::uint8_t mode = kernel && !tb3 ? raw::kCodeMode64 : raw::kCodeMode32;
      // The size before the push is the index the new section is about to get. A module loaded by
      // two processes gets a section in each, with its own load address.
      loads.push_back({static_cast<std::uint32_t>(t.sections.size()), load.weight});
      t.sections.push_back({base + kTextAddress, p, load.module, static_cast<std::uint32_t>(m.text.size()),
                            kTextAddress, 1, mode, u".text"});
    }
    for (std::size_t k = 0; k < spec.thread_weights.size(); ++k) {
      // Thread ids follow the process id: process 3104 has threads 3105, 3106 and 3107.
      t.threads.push_back({p, spec.pid + 1 + static_cast<std::uint32_t>(k), 0});
      // A second result shifts the load between threads.
      double w = spec.thread_weights[k] * (options.seed == 1 ? 1.0 : 0.6 + 0.8 * r.Unit());
      thread_weights.push_back(w);
      thread_loads.push_back(loads);
    }
  }

  // Hot functions: ranks 0, 1, ... in order for the first result; a seeded
  // shuffle for any other. Event 1 favours each module's next function.
  std::vector<std::vector<std::uint32_t>> rank(modules.size());
  std::vector<Weighted> function_pick;
  for (std::size_t m = 0; m < modules.size(); ++m) {
    const auto n = static_cast<std::uint32_t>(modules[m].functions.size());
    for (std::uint32_t i = 0; i < n; ++i) rank[m].push_back(i);
    // A Fisher-Yates shuffle from the end down. It relies on each module having at least one
    // function, because n - 1 would wrap for zero.
    if (options.seed != 1)
      for (std::uint32_t i = n - 1; i > 0; --i) std::swap(rank[m][i], rank[m][r.Below(i + 1)]);
    function_pick.emplace_back(Zipf(n, 1.3));
  }
  Weighted thread_pick(thread_weights);
  std::vector<Weighted> load_pick;
  for (const auto& loads : thread_loads) {
    std::vector<double> w;
    for (const auto& l : loads) w.push_back(l.second);
    load_pick.emplace_back(w);
  }

  raw::RawWriter writer;
  if (!writer.Begin(path, t, error)) return false;
  std::vector<raw::Sample> block;
  // Flushing when size reaches capacity means push_back never has to reallocate, and clear keeps
  // the buffer for the next block. Memory therefore stays the same however many samples are asked
  // for.
  block.reserve(1 << 16);
  for (std::uint64_t n = 0; n < options.samples; ++n) {
    const auto thread = static_cast<std::uint32_t>(thread_pick.Pick(r));
    const std::uint32_t section = thread_loads[thread][load_pick[thread].Pick(r)].first;
    const raw::Section& sec = t.sections[section];
    const ModuleCode& m = modules[sec.module];
    const std::uint8_t event = r.Unit() < 0.75 ? 0 : 1;
    // The pick is a popularity rank, which the rank table turns into a function index.
    std::size_t f = rank[sec.module][function_pick[sec.module].Pick(r)];
    // Wraps at the end: in a module of five functions, index 4 becomes 0. The two events thus have
    // different hottest functions.
    if (event == 1) f = (f + 1) % m.functions.size();
    const Function& fn = m.functions[f];
    // 85% of the samples are confined to the hot loop; the rest spread over the whole function,
    // loop included.
    const std::vector<std::uint32_t>& at = r.Unit() < 0.85 ? fn.loop : fn.all;
    const std::uint32_t rva = at[r.Below(static_cast<std::uint32_t>(at.size()))];
    std::uint8_t processor = 0;
    // A thread's parity gives its usual processor, and a fifth of its samples land on the other:
    // thread 3 runs mostly on 1 and sometimes on 0.
    if (!tb3) processor = static_cast<std::uint8_t>((thread % 2) ^ (r.Unit() < 0.2 ? 1 : 0));
    // Both rva values count from the module base, so their difference is the offset into the
    // section. With a base of 0xF7E10000, rva 0x1020 becomes 0xF7E11000 + 0x20 = 0xF7E11020.
    block.push_back({sec.load_address + (rva - sec.rva), thread, section, event, processor,
                     static_cast<std::uint8_t>(sec.module == kKernel ? 0 : 3), sec.code_mode});
    if (block.size() == block.capacity()) {
      if (!writer.Add(block, error)) return false;
      block.clear();
    }
  }
  // Hands over the last, partly filled block, which may be empty. Finish runs only if that
  // succeeds.
  return writer.Add(block, error) && writer.Finish(error);
}

// Each database step runs only while s is ok, so the first failure skips the rest and its message
// is the one reported. The text file is written after the database has succeeded.
bool WriteMarks(const std::string& mdb_path, std::string* error) {
  std::error_code ec;
  fs::remove(mdb_path, ec);
  jet::Status s = jet::Database::CreateEmpty(mdb_path);
  jet::Database db;
  if (s.ok()) s = db.Open(mdb_path);
  if (s.ok())
    s = db.Execute(
        "CREATE TABLE tblDataTypes (fldDataTypeIndex INT, fldClipboardFormatString CHAR(255));"
        "CREATE TABLE tblMarks (fldMarkIndex INT, fldElapsedTimeInMilliseconds INT);"
        "CREATE TABLE tblDataMarks (fldMarkIndex INT, fldSampleCount INT, fldDataTypeIndex INT);");
  struct Mark {
    int index, elapsed, raw_count;
  };
  const Mark marks[] = {{1, 2700, 900}, {2, 300, 100}, {3, 9000, 30000}};
  jet::Statement type, mark, data;
  if (s.ok()) s = db.Begin();
  if (s.ok()) s = db.Prepare("INSERT INTO tblDataTypes VALUES (?, ?)", &type);
  if (s.ok()) s = db.Prepare("INSERT INTO tblMarks VALUES (?, ?)", &mark);
  if (s.ok()) s = db.Prepare("INSERT INTO tblDataMarks VALUES (?, ?, ?)", &data);
  // The indexes 1 and 2 are repeated in the data rows below, which link each count to its type.
  const std::pair<int, const char*> types[] = {{1, kRawDataFormat}, {2, "Corvane Pelorin Counter Data"}};
  for (const auto& [index, name] : types) {
    if (!s.ok()) break;
    // The statement is reused for each row, so it is reset before new values are bound.
    type.Reset();
    type.BindInteger(1, index);
    type.BindText(2, std::string_view(name));
    s = type.Run();
  }
  for (const Mark& m : marks) {
    if (!s.ok()) break;
    mark.Reset();
    mark.BindInteger(1, m.index);
    mark.BindInteger(2, m.elapsed);
    s = mark.Run();
    // Each mark gets two rows: mark 3 yields (3, 30000, 1) and (3, 5000, 2).
    for (const auto& [count, data_type] : {std::pair{m.raw_count, 1}, std::pair{5000, 2}}) {
      if (!s.ok()) break;
      data.Reset();
      data.BindInteger(1, m.index);
      data.BindInteger(2, count);
      data.BindInteger(3, data_type);
      s = data.Run();
    }
  }
  if (s.ok()) s = db.Commit();
  // Reached on failure too, so the statements are released before the database they came from is
  // closed.
  type.Finalize();
  mark.Finalize();
  data.Finalize();
  db.Close();
  if (!s.ok()) return Fail(error, mdb_path + ": " + s.message);

  fs::path mrk = fs::path(mdb_path).replace_extension(".mrk");
  std::ofstream out(mrk, std::ios::trunc);
  // These times repeat the marks array by hand, so both must change together.
  out << "marks of " << fs::path(mdb_path).filename().string() << "\n1 2700 ms\n2 300 ms\n3 9000 ms\n";
  return out.flush() ? true : Fail(error, "cannot write " + mrk.string());
}

bool WriteSampleSet(const std::string& folder, std::uint64_t samples, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string modules = (fs::path(folder) / "modules").string();
  // The second result has two fifths of the samples, 20000 for 50000, and at least one even when
  // the division gives zero.
  const std::uint64_t second = std::max<std::uint64_t>(1, samples * 2 / 5);
  // The chain stops at the first failure and leaves the files already written. Both compare files
  // use seed 2, which shuffles the hot functions and shifts the thread weights against the first
  // run.
  return WriteModules(modules, error) &&
         WriteResult((fs::path(folder) / "run.tb5").string(), modules, {1, samples, Format::kTb5}, error) &&
         WriteResult((fs::path(folder) / "compare.tb5").string(), modules, {2, second, Format::kTb5}, error) &&
         WriteResult((fs::path(folder) / "compare.tb3").string(), modules, {2, second, Format::kTb3}, error) &&
         WriteMarks((fs::path(folder) / "run.mdb").string(), error);
}

}  // namespace velmora::tool
