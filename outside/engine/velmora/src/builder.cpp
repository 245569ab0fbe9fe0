// Grouping, joining and ordering the rows of a kind.
#include "builder.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "symbols.h"

namespace velmora {
namespace {

const std::u16string kUnknown = u"Unknown";
const std::u16string kUnknownFunction = u"[unknown]";
const std::u16string kNoClass = u"[no class]";

struct Key {
  std::int64_t a = 0, b = 0, c = 0;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.a) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.b) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.c) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

// One row of one data source before the join.
struct Group {
  std::int32_t process = 0, thread = 0, module = 0, section = 0, code_mode = 0;
  std::uint32_t rva = 0;
  const Function* function = nullptr;  // the function grouped by or holding rva
  std::u16string text;                 // class or source file of those groupings
  std::vector<double> counts;          // per event: total, then one per processor
};

struct ModuleSymbolsEntry {
  SymbolState state = SymbolState::kNoFile;
  std::shared_ptr<const ModuleSymbols> symbols;
};

struct Source {
  const Snapshot* snap = nullptr;
  std::vector<std::int32_t> cpus;  // processor columns, in order
  size_t stride = 1;               // counts per event
  std::vector<Group> groups;
  std::unordered_map<std::int32_t, ModuleSymbolsEntry> symbols;  // by module index
};

std::u16string Folder(const std::u16string& path) {
  if (path.empty() || path.back() == u'/' || path.back() == u'\\') return path;
  return path + u'/';
}

std::u16string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return Utf8ToUtf16(b);
}

const ModuleSymbolsEntry& SymbolsOf(Source& s, std::int32_t module) {
  auto [it, added] = s.symbols.try_emplace(module);
  if (added) {
    if (const ModuleRow* m = s.snap->Module(module))
      it->second.state = LookUpSymbols(BinaryPathOf(*m), &it->second.symbols);
  }
  return it->second;
}

// Whether the selection keeps a sample (before the zoom, which needs symbols).
class Filter {
 public:
  Filter(const Snapshot& snap, const Selection& sel)
      : snap_(snap),
        sel_(sel),
        all_(!sel.process_ids && !sel.process_names && !sel.thread_id_pairs && !sel.thread_name_pairs &&
             !sel.thread_names && !sel.thread_user_defined && !sel.module_ids && !sel.module_names &&
             !sel.module_full_paths && !sel.section_names) {}

  bool Keeps(const SampleRow& r) {
    if (all_) return true;  // nothing chosen: every sample
    return Cached(process_ok_, r.process, [&] { return ProcessOk(r.process); }) && ThreadOk(r) &&
           Cached(module_ok_, r.module, [&] { return ModuleOk(r.module); }) &&
           Cached(section_ok_, r.section, [&] { return SectionOk(r.section); });
  }

 private:
  template <class Fn>
  static bool Cached(std::unordered_map<std::int32_t, bool>& cache, std::int32_t index, Fn fn) {
    auto it = cache.find(index);
    if (it != cache.end()) return it->second;
    return cache.emplace(index, fn()).first->second;
  }
  bool ProcessOk(std::int32_t index) const {
    const ProcessRow* p = snap_.Process(index);
    if (sel_.process_ids && !sel_.process_ids->count(index)) return false;
    if (sel_.process_names && !sel_.process_names->Contains(p ? p->name : kUnknown)) return false;
    return true;
  }
  bool ThreadOk(const SampleRow& r) {
    if (!sel_.thread_id_pairs && !sel_.thread_name_pairs && !sel_.thread_names && !sel_.thread_user_defined)
      return true;
    return Cached(thread_ok_, r.thread, [&] {
      const ThreadRow* t = snap_.Thread(r.thread);
      if (sel_.thread_user_defined && !sel_.thread_user_defined->Contains(ThreadUserDefinedOf(t))) return false;
      if (!sel_.thread_id_pairs && !sel_.thread_name_pairs && !sel_.thread_names) return true;
      const std::int32_t process = t ? t->process : r.process;
      if (sel_.thread_id_pairs) return sel_.thread_id_pairs->count({process, r.thread}) > 0;
      if (sel_.thread_name_pairs) {
        const ProcessRow* p = snap_.Process(process);
        return sel_.thread_name_pairs->count({Fold(p ? p->name : kUnknown), Fold(ThreadNameOf(t))}) > 0;
      }
      return sel_.thread_names->Contains(ThreadNameOf(t));
    });
  }
  bool ModuleOk(std::int32_t index) const {
    const ModuleRow* m = snap_.Module(index);
    if (sel_.module_ids && !sel_.module_ids->count(index)) return false;
    if (sel_.module_names && !sel_.module_names->Contains(m ? m->name : kUnknown)) return false;
    if (sel_.module_full_paths && (!m || !sel_.module_full_paths->Contains(m->path + m->name))) return false;
    return true;
  }
  bool SectionOk(std::int32_t index) const {
    if (!sel_.section_names) return true;
    const SectionRow* s = snap_.Section(index);
    return s && sel_.section_names->Contains(s->name);
  }

  const Snapshot& snap_;
  const Selection& sel_;
  const bool all_;
  std::unordered_map<std::int32_t, bool> process_ok_, thread_ok_, module_ok_, section_ok_;
};

bool ZoomKeeps(const Selection& sel, const Function* f) {
  if (!sel.HasZoom()) return true;
  if (!f) return false;
  if (sel.functions && !sel.functions->Contains(f->name)) return false;
  if (sel.classes && !sel.classes->Contains(f->cls.empty() ? kNoClass : f->cls)) return false;
  if (sel.sources && !sel.sources->Contains(f->file)) return false;
  return true;
}

void GroupSource(Source& s, const Selection& sel, const BuildOptions& o, Table& pool) {
  const Snapshot& snap = *s.snap;
  if (o.only_processor)
    s.cpus = {*o.only_processor};
  else if (o.processor_columns)
    s.cpus = snap.processors;
  s.stride = o.processor_columns ? 1 + s.cpus.size() : 1;
  const size_t width = snap.events.size() * s.stride;
  const bool symbols = NeedsSymbols(o.grouping) || sel.HasZoom();
  Filter filter(snap, sel);
  std::unordered_map<Key, size_t, KeyHash> at;
  // Samples come in runs of one module and one event: the last answers are
  // kept.
  std::optional<std::int32_t> last_event;
  std::int32_t last_module = 0;
  int event = -1;
  const ModuleSymbolsEntry* entry = nullptr;
  for (const SampleRow& r : snap.samples) {
    if (o.only_processor && r.cpu != *o.only_processor) continue;
    if (last_event != r.event) event = snap.EventPosition(*(last_event = r.event));
    if (event < 0 || !filter.Keeps(r)) continue;
    const Function* f = nullptr;
    if (symbols) {
      if (!entry || r.module != last_module) entry = &SymbolsOf(s, last_module = r.module);
      const ModuleSymbolsEntry& e = *entry;
      if (e.symbols) f = e.symbols->At(r.rva);
      if (!ZoomKeeps(sel, f)) continue;
    }
    Key key;
    std::u16string text;
    switch (o.grouping) {
      case Grouping::Processes: key = {r.process, 0, 0}; break;
      case Grouping::Threads: key = {r.thread, 0, 0}; break;
      case Grouping::Modules:
        key = snap.Section(r.section) ? Key{r.section, 0, 0} : Key{-1, r.module, r.process};
        break;
      case Grouping::RvaHotspots:
      case Grouping::Locations: key = {r.module, r.rva, r.code_mode}; break;
      case Grouping::Functions: key = {r.module, f ? static_cast<std::int64_t>(f->rva) : -1, r.code_mode}; break;
      case Grouping::Classes:
        text = !f ? kUnknownFunction : f->cls.empty() ? kNoClass : f->cls;
        key = {r.module, pool.Intern(text), 0};
        break;
      case Grouping::SourceFiles:
        text = !f || f->file.empty() ? kUnknownFunction : f->file;
        key = {r.module, pool.Intern(text), 0};
        break;
    }
    auto [it, added] = at.try_emplace(key, s.groups.size());
    if (added) {
      Group g;
      g.process = r.process;
      g.thread = r.thread;
      g.module = r.module;
      g.section = r.section;
      g.code_mode = r.code_mode;
      g.rva = o.grouping == Grouping::Functions && f ? f->rva : r.rva;
      g.function = f;
      g.text = std::move(text);
      if (const ThreadRow* t = snap.Thread(r.thread); t && o.grouping == Grouping::Threads) g.process = t->process;
      if (const SectionRow* sec = snap.Section(r.section); sec && o.grouping == Grouping::Modules) {
        g.module = sec->module;
        g.process = sec->process;
        g.code_mode = sec->code_mode;
      }
      g.counts.assign(width, 0.0);
      s.groups.push_back(std::move(g));
    }
    Group& g = s.groups[it->second];
    const size_t base = static_cast<size_t>(event) * s.stride;
    g.counts[base] += r.count;
    if (s.stride > 1) {
      auto cpu = std::find(s.cpus.begin(), s.cpus.end(), r.cpu);
      if (cpu != s.cpus.end()) g.counts[base + 1 + static_cast<size_t>(cpu - s.cpus.begin())] += r.count;
    }
  }
}

// The symbol answer of a symbol grouping over every module with samples.
HRESULT SymbolAnswer(const std::vector<Source>& sources, Grouping g) {
  bool any_module = false, any_file = false, any_functions = false, any_class = false, any_source = false;
  for (const Source& s : sources)
    for (const auto& [module, e] : s.symbols) {
      any_module = true;
      any_file |= e.state != SymbolState::kNoFile;
      if (e.state == SymbolState::kReady) {
        any_functions = true;
        any_class |= e.symbols->has_classes;
        any_source |= e.symbols->has_files;
      }
    }
  if (!any_module) return S_OK;
  if (!any_file) return VELMORA_E_NOMODULEFILE;
  if (!any_functions) return VELMORA_E_NOFUNCTIONS;
  if (g == Grouping::Classes && !any_class) return VELMORA_E_NOCLASSES;
  if (g == Grouping::SourceFiles && !any_source) return VELMORA_E_NOSOURCES;
  return S_OK;
}

// A label or per-source cell of a group.
struct CellValue {
  std::int32_t i = 0;
  std::uint32_t u = 0;
  std::u16string text;
};

CellValue ValueOf(Cell cell, const Group& g, const Snapshot& snap, Grouping grouping) {
  CellValue v;
  const ProcessRow* p = snap.Process(g.process);
  const ThreadRow* t = snap.Thread(g.thread);
  const ModuleRow* m = snap.Module(g.module);
  const SectionRow* sec = snap.Section(g.section);
  const Function* f = g.function;
  switch (cell) {
    case Cell::ProcessIndex: v.i = g.process; break;
    case Cell::ProcessName: v.text = p ? p->name : kUnknown; break;
    case Cell::ProcessPid: v.i = p ? p->pid : -1; break;
    case Cell::ProcessPath: v.text = p ? Folder(p->path) : std::u16string(); break;
    case Cell::ThreadIndex: v.i = g.thread; break;
    case Cell::ThreadName: v.text = ThreadNameOf(t); break;
    case Cell::ThreadTid: v.i = t ? t->tid : -1; break;
    case Cell::ThreadUserDefined: v.text = ThreadUserDefinedOf(t); break;
    case Cell::ModuleIndex: v.i = g.module; break;
    case Cell::ModuleName: v.text = m ? m->name : kUnknown; break;
    case Cell::SectionName: v.text = sec ? sec->name : std::u16string(); break;
    case Cell::ModulePath: v.text = m ? Folder(m->path) : std::u16string(); break;
    case Cell::ResolvedModulePath: v.text = m ? Utf8ToUtf16(BinaryPathOf(*m)) : std::u16string(); break;
    case Cell::CodeMode: v.i = g.code_mode; break;
    case Cell::ModuleSymbolId: v.text = m ? m->symbol_id : std::u16string(); break;
    case Cell::DisplayName:
      if (grouping == Grouping::RvaHotspots)
        v.text = Hex(g.rva);
      else if (grouping == Grouping::Functions)
        v.text = f ? f->name : kUnknownFunction;
      else if (f && g.rva != f->rva)
        v.text = f->name + u"+" + Utf8ToUtf16([&] {
                   char b[16];
                   std::snprintf(b, sizeof b, "0x%X", g.rva - f->rva);
                   return std::string(b);
                 }());
      else
        v.text = f ? f->name : Hex(g.rva);
      break;
    case Cell::Rva: v.u = grouping == Grouping::Functions && !f ? 0 : g.rva; break;
    case Cell::Size: v.u = grouping == Grouping::Functions ? (f ? f->size : 0) : 1; break;
    case Cell::Segment: v.i = f ? f->segment : 0; break;
    case Cell::Offset: v.u = !f ? (grouping == Grouping::Functions ? 0 : g.rva) : f->offset + (g.rva - f->rva); break;
    case Cell::Class: v.text = !f ? kUnknownFunction : f->cls.empty() ? kNoClass : f->cls; break;
    case Cell::FileName: v.text = grouping == Grouping::SourceFiles ? g.text : f ? f->file : std::u16string(); break;
  }
  if (grouping == Grouping::Classes && cell == Cell::Class) v.text = g.text;
  if (grouping == Grouping::Functions && cell == Cell::Class) v.text = f ? f->cls : std::u16string();
  return v;
}

void AddColumn(Table& t, std::u16string name, DBTYPE type, ULONG flags, int source) {
  TableColumn c;
  c.name = std::move(name);
  c.type = type;
  c.flags = flags;
  c.source = source;
  t.columns.push_back(std::move(c));
}

void Resize(TableColumn& c, size_t rows) {
  switch (c.type) {
    case DBTYPE_UI4: c.uints.assign(rows, 0); break;
    case DBTYPE_R8: c.reals.assign(rows, 0.0); break;
    default: c.ints.assign(rows, 0); break;
  }
  c.null.assign(rows, c.source >= 0 && c.type != DBTYPE_R8);
}

void Put(Table& t, TableColumn& c, size_t row, const CellValue& v) {
  switch (c.type) {
    case DBTYPE_UI4: c.uints[row] = v.u; break;
    case DBTYPE_WSTR: c.ints[row] = t.Intern(v.text); break;
    default: c.ints[row] = v.i; break;
  }
  c.null[row] = false;
}

int CompareCell(const Table& t, const TableColumn& c, size_t a, size_t b) {
  if (c.null[a] != c.null[b]) return c.null[a] ? -1 : 1;
  if (c.type == DBTYPE_WSTR) {
    const std::u16string& x = t.Text(c.ints[a]);
    const std::u16string& y = t.Text(c.ints[b]);
    return x < y ? -1 : y < x ? 1 : 0;
  }
  const double x = t.Number(c, a), y = t.Number(c, b);
  return x < y ? -1 : y < x ? 1 : 0;
}

}  // namespace

std::u16string ThreadNameOf(const ThreadRow* t) {
  if (!t) return kUnknown;
  if (!t->user_defined_name.empty()) return t->user_defined_name;
  return u"Thread " + Utf8ToUtf16(std::to_string(t->tid));
}

std::u16string_view ThreadUserDefinedOf(const ThreadRow* t) {
  return t ? std::u16string_view(t->user_defined) : std::u16string_view();
}

std::string BinaryPathOf(const ModuleRow& m) {
  if (!m.binary_path.empty()) return Utf16ToUtf8(m.binary_path);
  if (m.name.empty()) return std::string();
  return Utf16ToUtf8(Folder(m.path) + m.name);
}

HRESULT BuildTable(const std::vector<std::shared_ptr<const Snapshot>>& snapshots, const Selection& selection,
                   const BuildOptions& options, Table* out) {
  Table& t = *out;
  std::vector<Source> sources(snapshots.size());
  for (size_t i = 0; i < snapshots.size(); ++i) {
    sources[i].snap = snapshots[i].get();
    GroupSource(sources[i], selection, options, t);
  }
  for (const Source& s : sources)
    for (const auto& [module, e] : s.symbols)
      if (const ModuleRow* m = s.snap->Module(module))
        t.symbol_uses.push_back({BinaryPathOf(*m), static_cast<int>(e.state), e.symbols});
  if (NeedsSymbols(options.grouping)) {
    if (HRESULT hr = SymbolAnswer(sources, options.grouping); FAILED(hr)) return hr;
  }
  const auto specs = ColumnsOf(options.grouping);
  // Columns: the grouping's (per-source ones of the first source), then each
  // source's events; each further source repeats its per-source columns.
  std::vector<std::vector<size_t>> spec_column(sources.size(), std::vector<size_t>(specs.size(), SIZE_MAX));
  std::vector<size_t> event_base(sources.size());
  for (size_t s = 0; s < sources.size() || s == 0; ++s) {
    for (size_t k = 0; k < specs.size(); ++k) {
      const ColumnSpec& spec = specs[k];
      if (s > 0 && spec.role == Role::Label) continue;
      if (s < sources.size()) spec_column[s][k] = t.columns.size();
      AddColumn(t, std::u16string(spec.name), spec.type, spec.flags, spec.role == Role::Label ? -1 : int(s));
    }
    if (s >= sources.size()) break;
    event_base[s] = t.columns.size();
    for (const EventRow& e : sources[s].snap->events) {
      AddColumn(t, e.name, DBTYPE_R8, kFlagEvent, int(s));
      if (sources[s].stride > 1)
        for (std::int32_t cpu : sources[s].cpus)
          AddColumn(t, Utf8ToUtf16(std::to_string(cpu)), DBTYPE_R8, kFlagProcessor, int(s));
    }
  }
  for (size_t s = 1; s < sources.size(); ++s)
    for (size_t k = 0; k < specs.size(); ++k)
      if (specs[k].role == Role::Label) spec_column[s][k] = spec_column[0][k];

  // The join on the label cells.
  struct Placed {
    size_t source, group, row;
  };
  std::vector<Placed> placed;
  std::unordered_map<std::u16string, size_t> row_of;
  for (size_t s = 0; s < sources.size(); ++s) {
    for (size_t gi = 0; gi < sources[s].groups.size(); ++gi) {
      std::u16string key;
      for (const ColumnSpec& spec : specs) {
        if (spec.role != Role::Label) continue;
        const CellValue v = ValueOf(spec.cell, sources[s].groups[gi], *sources[s].snap, options.grouping);
        key += spec.type == DBTYPE_WSTR ? v.text : Utf8ToUtf16(std::to_string(spec.type == DBTYPE_UI4 ? v.u : v.i));
        key += u'\x1f';
      }
      auto [it, added] = row_of.try_emplace(std::move(key), row_of.size());
      placed.push_back({s, gi, it->second});
    }
  }
  t.rows = row_of.size();
  for (TableColumn& c : t.columns) Resize(c, t.rows);
  std::vector<bool> labelled(t.rows, false);  // a row's first source fills its labels
  for (const Placed& p : placed) {
    const Source& src = sources[p.source];
    const Group& g = src.groups[p.group];
    const bool labels = !labelled[p.row];
    labelled[p.row] = true;
    for (size_t k = 0; k < specs.size(); ++k) {
      if (specs[k].role == Role::Label && !labels) continue;
      Put(t, t.columns[spec_column[p.source][k]], p.row, ValueOf(specs[k].cell, g, *src.snap, options.grouping));
    }
    for (size_t i = 0; i < g.counts.size(); ++i) t.columns[event_base[p.source] + i].reals[p.row] += g.counts[i];
  }

  // The default order.
  t.order.resize(t.rows);
  std::iota(t.order.begin(), t.order.end(), 0u);
  const TableColumn* first_event =
      !sources.empty() && !sources[0].snap->events.empty() ? &t.columns[event_base[0]] : nullptr;
  std::vector<const TableColumn*> labels;
  for (const TableColumn& c : t.columns)
    if (c.source < 0) labels.push_back(&c);
  const TableColumn* first_id = t.columns.empty() ? nullptr : &t.columns[0];
  std::sort(t.order.begin(), t.order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (first_event && first_event->reals[a] != first_event->reals[b])
      return first_event->reals[a] > first_event->reals[b];
    for (const TableColumn* c : labels)
      if (int r = CompareCell(t, *c, a, b)) return r < 0;
    if (first_id) return CompareCell(t, *first_id, a, b) < 0;
    return a < b;
  });
  return S_OK;
}

}  // namespace velmora
