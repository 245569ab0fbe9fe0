// The selection descriptor as named parameters of a theme's request.
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/themes/theme.h"

namespace {

// Item-text selectors of the 16-bit family.
enum Selector { kIds = 0, kNames = 1, kFourth = 3, kFifth = 4 };

// Collects the outcome of several parameter calls on one request. Each call returns its own
// result, so a caller can skip a dependent parameter, while ok turns false at the first failure
// and stays so; later calls still run.
struct Setter {
  CComPtr<IPrVelmoraRequest2> request;
  bool ok = true;

  // A 16-bit named parameter (not set for a list without a selected item).
  bool Pr(const char16_t* name, const PrSamItemList& items, Selector selector) {
    CComBSTR bstr(name);
    const bool done = maltrove::SetRequestParameter(request, bstr, items, selector);
    ok = ok && done;
    return done;
  }
  // An 8-bit named item array (set even when empty).
  bool Item(const char* name, bool identifiers, const PrSamItemList& items, bool withPath = false) {
    const bool done = maltrove::SetRequestItemParameter(request, CComBSTR(name), identifiers, items, withPath);
    ok = ok && done;
    return done;
  }
  bool Pair(const char* name, bool identifiers, const PrSamItemList& a, const PrSamItemList& b) {
    const bool done = maltrove::SetRequestPairParameter(request, CComBSTR(name), identifiers, a, b);
    ok = ok && done;
    return done;
  }
};

}  // namespace

// Decides whether selected threads are left out of a request. Option 2 also sets
// m_bSkipThreadParameter, which this method never clears, so later calls keep answering true even
// if the option changes. Option 3 counts only in compare mode: with option 3 and m_bCompareMode
// false, threads are still sent unless the flag was already set.
bool PrSamTheme::IgnoreThreadParameter() {
  int option = 1;
  SerializeThreadOption(option, false);
  if (option == 2) m_bSkipThreadParameter = true;
  return m_bSkipThreadParameter || (m_bCompareMode && option == 3);
}

bool PrSamTheme::SetProcessParams2Velmora(PrSamInfo* info) {
  if (!info || info->m_Processes.m_Processes.empty()) return false;
  const PrSamItemList& p = info->m_Processes.m_Processes;
  Setter s{GetVelmoraRequest()};
  // The names go out only if the indexes were accepted. The 16-bit parameters below are set either
  // way and carry the same selection under other names.
  if (s.Item("Pelorin5 Process Indexes", true, p)) s.Item("Pelorin5 Process Names", false, p);
  s.Pr(u"Pr Process Indexes", p, kIds);
  s.Pr(u"Pr Process Names", p, kNames);
  return s.ok;
}

bool PrSamTheme::SetThreadParams2Velmora(PrSamInfo* info) {
  // An empty level hands over to the one above it: modules fall back to threads, threads to
  // processes, and an empty process list ends the chain with false.
  if (!info || info->m_Threads.m_Threads.empty()) return SetProcessParams2Velmora(info);
  const PrSamItemList& tp = info->m_Threads.m_Processes;
  const PrSamItemList& tt = info->m_Threads.m_Threads;
  const bool ignore = IgnoreThreadParameter();
  Setter s{GetVelmoraRequest()};
  if (ignore) {
    s.Pr(u"Pr Process Indexes", tp, kIds);
    s.Pr(u"Pr Process Names", tp, kNames);
  } else if (s.Pair("Pelorin5 Process Thread Indexes", true, tp, tt)) {
    s.Pair("Pelorin5 Process Thread Names", false, tp, tt);
  }
  s.Pr(u"Pr Process Indexes", tp, kIds);
  s.Pr(u"Pr Process Names", tp, kNames);
  // Thread texts are held back when threads are ignored, so the request is limited by process
  // alone.
  if (!ignore) {
    s.Pr(u"Pr Thread Names", tt, kNames);
    s.Pr(u"Pr Thread User Defined", tt, kFourth);
  }
  return s.ok;
}

bool PrSamTheme::SetModuleParams2Velmora(PrSamInfo* info) {
  if (!info || info->m_Modules.m_Modules.empty()) return SetThreadParams2Velmora(info);
  PrSamModuleObjects& level = info->m_Modules;
  // Row levels, when present, choose which rows survive. Kind 2 keeps process, thread and module,
  // kind 0 keeps the module only, and other kinds are dropped. Levels {0, 2, 1} over three full
  // rows leave modules 0 and 1 but only process 1, so afterwards the lists no longer match by
  // index.
  if (!level.m_RowLevels.empty()) {
    PrSamItemList mp, mt, mm;
    for (std::size_t i = 0; i < level.m_RowLevels.size(); ++i) {
      const WORD kind = level.m_RowLevels[i];
      if (kind == 2) {
        // Each list is checked separately because it may be shorter than the row levels.
        if (i < level.m_Processes.size()) mp.push_back(level.m_Processes[i]);
        if (i < level.m_Modules.size()) mm.push_back(level.m_Modules[i]);
        if (i < level.m_Threads.size()) mt.push_back(level.m_Threads[i]);
      } else if (kind == 0 && i < level.m_Modules.size()) {
        mm.push_back(level.m_Modules[i]);
      }
    }
    level.m_Processes = std::move(mp);
    level.m_Threads = std::move(mt);
    level.m_Modules = std::move(mm);
    // The caller's descriptor has now been changed. Clearing the levels keeps a second call from
    // applying old indexes to the shortened lists.
    level.m_RowLevels.clear();
  }
  const PrSamItemList& mp = level.m_Processes;
  const PrSamItemList& mt = level.m_Threads;
  const PrSamItemList& mm = level.m_Modules;
  const bool ignore = IgnoreThreadParameter();
  Setter s{GetVelmoraRequest()};
  s.Pr(u"Pr Process Indexes", mp, kIds);
  s.Pr(u"Pr Process Names", mp, kNames);
  if (!ignore) {
    s.Pr(u"Pr Thread Names", mt, kNames);
    s.Pr(u"Pr Thread User Defined", mt, kFourth);
  }
  s.Pr(u"Pr Module Indexes", mm, kIds);
  s.Pr(u"Pr Module Names", mm, kNames);
  s.Pr(u"Pr Module IDs", mm, kIds);
  s.Pr(u"Pr Module Pathes", mm, kFourth);
  s.Pr(u"Pr Section Names", mm, kFifth);
  if (s.Item("Pelorin5 Module Indexes", true, mm)) s.Item("Module Full Path", false, mm, true);
  // Pairs need a thread for each process, so without threads the processes go out as a plain item
  // array.
  if (!mt.empty()) {
    if (ignore) {
      s.Pr(u"Pr Process Indexes", mp, kIds);
      s.Pr(u"Pr Process Names", mp, kNames);
    } else if (s.Pair("Pelorin5 Process Thread Indexes", true, mp, mt)) {
      s.Pair("Pelorin5 Process Thread Names", false, mp, mt);
    }
  } else if (!mp.empty()) {
    if (s.Item("Pelorin5 Process Indexes", true, mp)) s.Item("Pelorin5 Process Names", false, mp);
  }
  // The last pair decides the answer.
  Setter last{s.request};
  // This setter shares the request but starts with ok true, so a failure recorded in s does not
  // reach the result. If the indexes are refused, the names are skipped and the answer is false.
  if (last.Item("Pelorin5 Module Indexes", true, mm)) last.Item("Module Names", false, mm);
  return last.ok;
}
