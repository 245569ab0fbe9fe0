// Golden call sequences: each golden/<case>.in is a script of steps run on a
// theme against scripted requests; every call the requests receive, with
// its arguments, is compared line by line with golden/<case>.out.
//
// Regenerate every .out file (then review the difference), from the top of
// the tree: sampling_views/themes/tests/golden/regenerate [build folder]
//
// Steps, one a line ("#" starts a comment):
//   theme process|thread|module|hotspot   the theme, made on the descriptor so far
//   processes ITEM...                    the process level
//   thread-processes ITEM...             the thread level's process list
//   threads ITEM...                      the thread level's thread list
//   module-processes|module-threads|modules ITEM...   the module level's lists
//   row-kinds N...                       the module level's row kinds
//   option N                             "Thread Display Option"
//   select ROW...                        the presentation's selected rows
//   answer KIND HRESULT                  what executes of that kind answer
//   add-answer HRESULT                   what handing over a data object answers
//   update | refresh | toggle | zoomin | zoomout | sync | filter | sort
//   groupby MODE                         the hotspot toolbar's choice
//   compare NAME                         compares with a new data object NAME
//   rename ROW NAME...                   renames the thread of a row
//   reassociate                          the module re-association command
//   reassociate-answer HRESULT           what a re-association answers
// An ITEM is name[:id[:fourth[:fifth]]]; a leading "!" leaves it unselected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/standin.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "testkit/testkit.h"
#include "theme_doubles.h"
#include "window/system.h"

namespace golden_test {
namespace {

namespace fs = std::filesystem;
using theme_doubles::Journal;
using theme_doubles::Rows;
using U = std::u16string;

// Splits at each colon, so "!main:10:x" gives an unselected item with first "main", second "10"
// and fourth "x". An empty part in the middle still takes its place: "a::x" sets the second field
// to empty text and the fourth to "x". Fields without a part keep what the constructor gave them.
PrSamItem ParseItem(std::string text) {
  PrSamItem item;
  if (!text.empty() && text[0] == '!') {
    item.m_bSelected = false;
    text.erase(0, 1);
  }
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  // The order of this table is the script's order. The third part lands in the fourth field, since
  // an ITEM has no way to set a third one, and parts after the fourth are dropped by the loop's
  // bound.
  CString* fields[] = {&item.m_strFirst, &item.m_strSecond, &item.m_strFourth, &item.m_strFifth};
  for (std::size_t i = 0; i < parts.size() && i < 4; ++i) *fields[i] = parts[i].c_str();
  return item;
}

// The rows every kind answers unless a step says otherwise.
CComPtr<IRowset> RowsOfKind(LONG kind) {
  // The columns differ by kind because each theme looks its columns up by the names of its own
  // level. The texts here end up in the recorded .out files, so changing a row means regenerating
  // them.
  switch (kind) {
    case kKindProcesses:
    case kKindProcessorProcesses:
      return Rows({{u"ProcessName", DBTYPE_WSTR}, {u"*PelorinID0*", DBTYPE_WSTR, 0x80}},
                  {{U(u"a.exe"), U(u"1")}, {U(u"b.exe"), U(u"2")}});
    case kKindThreads:
    case kKindProcessorThreads:
      return Rows({{u"ProcessName", DBTYPE_WSTR}, {u"ThreadName", DBTYPE_WSTR}, {u"ThreadUserDefined", DBTYPE_WSTR}},
                  {{U(u"a.exe"), U(u"main"), U()}, {U(u"a.exe"), U(u"work"), U(u"ui")}});
    case kKindModules:
    case kKindConsoleModules:
    case kKindProcessorModules:
      return Rows({{u"ModuleName", DBTYPE_WSTR},
                   {u"ProcessName", DBTYPE_WSTR},
                   {u"ModulePath", DBTYPE_WSTR},
                   {u"CodeMode", DBTYPE_I4}},
                  {{U(u"app"), U(u"a.exe"), U(u"/bin/"), std::int32_t{32}},
                   {U(u"lib"), U(u"a.exe"), U(u"/lib/"), std::int32_t{64}}});
    // The other kinds share one wide row set with class, file, RVA and module columns. Kinds other
    // than classes and source files get the "f" prefix, the RVA and location kinds included.
    default: {
      const U prefix = kind == kKindClasses ? U(u"K") : kind == kKindSourceFiles ? U(u"s") : U(u"f");
      std::vector<std::vector<pelorin::oledb::MemoryCell>> rows;
      // For the function kind, i = 2 gives "f2", "K2", "s2", 0x1002, "lib", "/lib/", 32. Rows 0
      // and 1 lie in "app" and row 2 in "lib", so a selection can stay within one module or span
      // two.
      for (unsigned i = 0; i < 3; ++i)
        rows.push_back({prefix + static_cast<char16_t>(u'0' + i), U(u"K") + static_cast<char16_t>(u'0' + i),
                        U(u"s") + static_cast<char16_t>(u'0' + i), 0x1000u + i, U(i < 2 ? u"app" : u"lib"),
                        U(i < 2 ? u"/bin/" : u"/lib/"), std::int32_t{32}});
      return Rows({{u"DisplayName", DBTYPE_WSTR},
                   {u"Class", DBTYPE_WSTR},
                   {u"File Name", DBTYPE_WSTR},
                   {u"RVA", DBTYPE_UI4},
                   {u"ModuleName", DBTYPE_WSTR},
                   {u"ModulePath", DBTYPE_WSTR},
                   {u"CodeMode", DBTYPE_I4}},
                  std::move(rows));
    }
  }
}

// A sorter without keys that is its own sort object. It gives the "sort" step something to hand to
// SetISorter whose name can appear in the journal.
class Sorter : public com::ObjectRoot, public IPrSorter {
 public:
  using Interfaces = com::InterfaceTable<Sorter, IPrSorter, com::Via<IDispatch, IPrSorter>>;
  MALTROVE_TEST_DISPATCH
  HRESULT GetSortObject(IUnknown** sort) override {
    *sort = static_cast<IPrSorter*>(this);
    // The caller owns the reference it receives through the out parameter. Without this count its
    // release would use up the one held by the "sort" step.
    AddRef();
    return S_OK;
  }
  HRESULT KeyCount(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  // KeyCount answers 0, so there is no valid index and a request for a key is refused.
  HRESULT Key(LONG, BSTR*, VARIANT_BOOL*) override { return E_INVALIDARG; }
};

// One case: its steps run in order, each written to the journal first.
class Case {
 public:
  // Settings go to `home`, whatever folder earlier tests of the program set.
  explicit Case(const std::string& home) {
    // The trailing slash makes the text a folder prefix. The folder and the shell are in place
    // before a step can make a theme.
    CString dir = (home + "/").c_str();
    SetShellUserProfileDir(dir);
    CComPtr<IPrShell> shell;
    host::CreateShell(std::make_shared<host::ShellRecord>(), &shell.p);
    ::SetShell(shell);
    // The lambda captures the kind by value, because it runs long after this loop has ended. An
    // "answer" step later replaces just the result code of an entry and leaves its rows as set
    // here.
    for (LONG kind : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13})
      theme_doubles::Script()[kind] = {S_OK, [kind] { return RowsOfKind(kind); }};
    view_.Make();
  }
  ~Case() {
    // The theme lets go of the window first, then is destroyed, and then the window goes. In
    // another order the theme would hold a pointer to a destroyed window. The calls made while the
    // theme goes still reach the journal, because the test reads it after this destructor.
    if (theme_) theme_->SetLastActiveView(nullptr);
    theme_.reset();
    view_.DestroyWindow();
    ::SetShell(nullptr);
    // Puts the thread option back to 1 after whatever an "option" step stored, so that the choice
    // does not leak into a later test.
    int option = 1;
    SerializeThreadOption(option, true);
  }

  // Empty, or what went wrong at a line.
  std::string Run(std::istream& in) {
    // Counts blank and comment lines too, so the number in the message is the line's number in the
    // script file.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      // The "#" must be in the first column. An indented one is taken as a step named "#" and
      // stops the case.
      if (line.empty() || line[0] == '#') continue;
      // Written before the step runs, so the calls it causes follow their own heading in the
      // journal.
      Journal().push_back("> " + line);
      std::stringstream words(line);
      std::string step;
      words >> step;
      std::vector<std::string> args;
      for (std::string a; words >> a;) args.push_back(a);
      if (!Step(step, args)) return "line " + std::to_string(number) + ": cannot run \"" + line + "\"";
      // The records are taken after each step, which puts a box under the step that raised it. The
      // text is cut at its first line break; without one, find gives npos and substr keeps the
      // whole text.
      for (const auto& box : window::TakeMessageBoxRecords())
        Journal().push_back("= box \"" + box.text.substr(0, box.text.find('\n')) + "\"");
    }
    return {};
  }

 private:
  // Keeps the order of the arguments. A list step without arguments gives an empty list and so
  // clears that level.
  static PrSamItemList Items(const std::vector<std::string>& args) {
    PrSamItemList items;
    for (const std::string& a : args) items.push_back(ParseItem(a));
    return items;
  }

  // These steps prepare data and answers and work with or without a theme, because info_ points at
  // a valid descriptor in both states. After a "theme" step, they edit the descriptor that theme
  // is using. A step with the wrong number of arguments falls through to the last branch and is
  // reported as one that cannot run.
  bool Step(const std::string& step, const std::vector<std::string>& args) {
    if (step == "processes")
      info_->m_Processes.m_Processes = Items(args);
    else if (step == "thread-processes")
      info_->m_Threads.m_Processes = Items(args);
    else if (step == "threads")
      info_->m_Threads.m_Threads = Items(args);
    else if (step == "module-processes")
      info_->m_Modules.m_Processes = Items(args);
    else if (step == "module-threads")
      info_->m_Modules.m_Threads = Items(args);
    else if (step == "modules")
      info_->m_Modules.m_Modules = Items(args);
    else if (step == "row-kinds") {
      // The list is replaced, not extended, as with the selection below.
      info_->m_Modules.m_RowLevels.clear();
      for (const std::string& a : args) info_->m_Modules.m_RowLevels.push_back(static_cast<WORD>(std::stoi(a)));
    } else if (step == "option" && args.size() == 1) {
      int option = std::stoi(args[0]);
      SerializeThreadOption(option, true);
    } else if (step == "select") {
      view_.selected.clear();
      for (const std::string& a : args) view_.selected.push_back(std::stoi(a));
    } else if (step == "answer" && args.size() == 2) {
      // The answer is read as unsigned hexadecimal and then cast: 80004005 is 2147500037, which is
      // too large for a 32-bit int but becomes the negative failure code after the cast. Base 16
      // accepts the text with or without "0x".
      theme_doubles::Script()[std::stoi(args[0])].hr = static_cast<HRESULT>(std::stoul(args[1], nullptr, 16));
    } else if (step == "add-answer" && args.size() == 1) {
      theme_doubles::AddAnswer() = static_cast<HRESULT>(std::stoul(args[0], nullptr, 16));
    } else if (step == "reassociate-answer" && args.size() == 1) {
      theme_doubles::ReassociateAnswer() = static_cast<HRESULT>(std::stoul(args[0], nullptr, 16));
    } else if (step == "theme" && args.size() == 1) {
      return MakeTheme(args[0]);
    } else {
      // Everything else needs a theme, so a script with "update" before its "theme" step stops
      // with that line's number.
      return theme_ && ThemeStep(step, args);
    }
    return true;
  }

  bool MakeTheme(const std::string& kind) {
    // The assignment destroys an earlier theme at once. object_ still holds the earlier data
    // object then, so info_ can still be read for the copy below.
    if (kind == "process")
      theme_ = std::make_unique<PrSamProcessTheme>();
    else if (kind == "thread")
      theme_ = std::make_unique<PrSamThreadTheme>();
    else if (kind == "module")
      theme_ = std::make_unique<PrSamModuleTheme>();
    else if (kind == "hotspot")
      theme_ = std::make_unique<PrSamFunctionTheme>();
    else
      return false;
    // The new theme gets a copy of the current descriptor, and info_ then moves to that copy.
    // Later list steps therefore change what the theme sees, and a second "theme" step starts from
    // the lists of the one before.
    object_ = theme_doubles::DescriptorObject(new PrSamInfo(*info_));
    if (!object_) return false;
    info_ = GetSamUIInfoFromIDO(object_);
    // Named before Create, so that the journal can show it as "theme" from the first call on.
    theme_doubles::NameObject(object_, "theme");
    theme_->Create(object_);
    theme_->SetLastActiveView(&view_);
    return true;
  }

  bool ThemeStep(const std::string& step, const std::vector<std::string>& args) {
    // Null for the other three themes. It guards the steps that exist for hotspots alone and the
    // mode line at the end.
    auto* hotspots = dynamic_cast<PrSamFunctionTheme*>(theme_.get());
    if (step == "update") {
      hotspots ? hotspots->OnInitalUpdate() : theme_->QueryRowset();
    } else if (step == "refresh") {
      theme_->DoRefresh();
    } else if (step == "toggle") {
      theme_->OnToggleCPUInfoState();
    } else if (step == "filter") {
      CComPtr<IUnknown> filters = theme_doubles::MakeFilters();
      theme_doubles::NameObject(filters, "filters");
      theme_->SetIFilters(0, filters);
    } else if (step == "sort") {
      com::Object<Sorter>* s = nullptr;
      com::Object<Sorter>::CreateInstance(&s);
      CComPtr<IPrSorter> sorter(s);
      theme_doubles::NameObject(sorter, "sorter");
      theme_->SetISorter(0, sorter);
    } else if (step == "compare" && args.size() == 1) {
      CComPtr<IPrDataObject> other;
      if (FAILED(host::CreateDataObject(&other.p))) return false;
      theme_doubles::NameObject(other, args[0]);
      // The result is journaled because it is no call on a request and would otherwise not show in
      // the comparison.
      Journal().push_back(std::string("= compare ") + (theme_->OnCompareActivityResult(other) ? "true" : "false"));
    } else if (step == "sync") {
      // The theme receives a separate copy through word4, as if an editor had returned it, so
      // reading it cannot be confused with reading its own descriptor. The copy lives until the
      // end of this step. The process theme has no branch here, so "sync" on it cannot run.
      PrSamInfo edited = *info_;
      SAMNMHDR header{};
      header.word4 = reinterpret_cast<LONG_PTR>(&edited);
      LRESULT result = 0;
      if (hotspots)
        hotspots->OnSyncSelection(&header.hdr, &result);
      else if (auto* m = dynamic_cast<PrSamModuleTheme*>(theme_.get()))
        m->OnSyncSelection(&header.hdr, &result);
      else if (auto* t = dynamic_cast<PrSamThreadTheme*>(theme_.get()))
        t->OnSyncSelection(&header.hdr, &result);
      else
        return false;
    } else if (step == "rename" && args.size() >= 2) {
      // The line was split at blanks, so the name is joined again with single ones: "rename 0 my
      // new name" renames row 0 to "my new name".
      std::string text = args[1];
      for (std::size_t i = 2; i < args.size(); ++i) text.append(" ").append(args[i]);
      CString name(text.c_str());
      const bool renamed = theme_->UpdateThreadName(std::stoul(args[0]), &name);
      Journal().push_back(std::string("= rename ") + (renamed ? "true" : "false"));
    } else if (step == "reassociate") {
      theme_->OnEditModuleResolution();
    } else if (hotspots && step == "zoomin") {
      hotspots->OnZoomIn();
    } else if (hotspots && step == "zoomout") {
      hotspots->OnZoomOut();
    } else if (hotspots && step == "groupby" && args.size() == 1) {
      SAMNMHDR header{};
      header.word4 = static_cast<LONG_PTR>(std::stoi(args[0]));
      hotspots->OnGroupByChanged(&header.hdr, nullptr);
    } else {
      return false;
    }
    // A grouping can end in another mode than the one asked for, so the mode is journaled after
    // each hotspot step that ran.
    if (hotspots) Journal().push_back("= mode " + std::to_string(hotspots->GetGroupByMode()));
    return true;
  }

  std::unique_ptr<PrSamInfo> owned_ = std::make_unique<PrSamInfo>();
  // Does not own what it points at: first owned_ does, then the descriptor lives with object_.
  PrSamInfo* info_ = owned_.get();  // the descriptor of the next theme, then the theme's own
  CComPtr<IPrDataObject> object_;
  std::unique_ptr<PrSamTheme> theme_;
  theme_doubles::PresentationWindow view_;
};

// A file that cannot be opened reads as empty text, so a new case without its .out file fails the
// comparison instead of stopping the program.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Golden, CallSequences) {
  const fs::path dir = fs::path(MALTROVE_GOLDEN_DIR);
  // Whether the variable exists is what counts, so even the value "0" turns regeneration on.
  const bool regenerate = std::getenv("MALTROVE_GOLDEN_REGENERATE") != nullptr;
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".in") cases.push_back(entry.path());
  // A directory is listed in no particular order; sorting gives the cases a stable one.
  std::sort(cases.begin(), cases.end());
  // A wrong folder would otherwise pass without having run a single case.
  ASSERT_FALSE(cases.empty()) << dir;
  for (const fs::path& in : cases) {
    SCOPED_TRACE(in.filename().string());
    testkit::ScratchHome home("maltrove-golden");
    std::string journal;
    {
      // The engine surrounds the case, because the case's constructor fills its script and its
      // destructor may still make calls. The journal is read after the inner scope, so those last
      // calls are compared too.
      theme_doubles::ScriptedEngine engine;
      std::ifstream script(in);
      std::string failure;
      {
        Case c(home.path());
        failure = c.Run(script);
      }
      // A script that cannot run ends the whole test here, in regenerate mode before its .out file
      // is touched. A plain difference further down lets the remaining cases run.
      ASSERT_EQ(failure, "");
      for (const std::string& line : Journal()) journal += line + "\n";
    }
    fs::path out = in;
    out.replace_extension(".out");
    if (regenerate) {
      std::ofstream(out) << journal;
      continue;
    }
    EXPECT_EQ(journal, ReadFile(out)) << "regenerate with MALTROVE_GOLDEN_REGENERATE=1 and review the difference";
  }
}

}  // namespace
}  // namespace golden_test
