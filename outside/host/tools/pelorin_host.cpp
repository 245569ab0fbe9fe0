// pelorin-host: the main job. A host shell session on a fresh home that
// opens a sampling result in the sampling viewer and walks it as a user
// would, rendering every window it reaches:
//
//   1. a fresh home under DIR, the result copied there (with its marks), the
//      sampling add-in, the host's classes and the outside servers
//      registered, add-in and coordinator connected, the General option
//      page set to open the processes;
//   2. the result claimed and opened through the add-in's file opener,
//      pumped until the first view shows;
//   3. each theme reached as a user reaches it: the top row clicked, the
//      next navigation button pressed; each drill-down opens through the
//      viewer's events and the host;
//   4. in each theme the selection summary beside the view, then the view
//      with its legend (each as the result's settings open it, else by its
//      tool-bar button, and taken down again by it), the table and the
//      horizontal bar chart (the context menu's "View As"); the hotspots in
//      each grouping the result offers;
//      each viewer window rendered to DIR/NN-theme-view.png;
//   5. a time-range drill-down between the result's first two marks, handed
//      over as the host's workspace hands it; the five option pages;
//   6. the selected hotspot rows exported to a workbook in DIR, the frames
//      closed and the add-ins disconnected.
//
// Progress goes to standard error, one line a step; every file written goes
// to standard output. The first failure ends the run with a message and
// exit status 1; a wrong argument or a missing result exits with 2 before
// anything is written.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "com/object.h"
#include "com/persist.h"
#include "com/runtime.h"
#include "ctlhost/control.h"
#include "ctlhost/page_site.h"
#include "gdi/wingdi.h"
#include "host/addins.h"
#include "host/caption.h"
#include "host/standin.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "os/clipboard.h"
#include "session.h"
#include "window/system.h"
#include "window/winuser.h"

#ifndef PELORIN_SAMPLE_DIR
#define PELORIN_SAMPLE_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "pelorin-host";

const char kUsage[] =
    "usage: pelorin-host [--out DIR] [--size WxH] [RESULT]\n"
    "\n"
    "Opens a sampling result (\".tb5\", \".tb3\" or \".sdb\") in the sampling viewer\n"
    "of a host session on a fresh home under DIR, walks its themes as a user\n"
    "would and renders each window to DIR/NN-theme-view.png; writes the\n"
    "hotspot rows to a workbook in DIR.\n"
    "\n"
    "  --out DIR    where the home, the pictures and the workbook go (default: out)\n"
    "  --size WxH   the size of each frame in pixels (default: 1000x720)\n"
    "  RESULT       the result to open (default: the bundled sample, run.tb5)\n"
    "  --help       this text\n"
    "\n"
    "Progress goes to standard error, the files written to standard output.\n";

struct Arguments {
  std::string out = "out";
  int width = 1000, height = 720;
  std::string result;
  bool help = false;
};

int Usage(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), kUsage);
  return 2;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 400 || h < 300 || w > 4000 || h > 4000) return false;
  *width = w;
  *height = h;
  return true;
}

// The bundled sample: the build's sample set beside the program's folder.
std::string BundledSample() {
  const fs::path beside = fs::path(host_session::ProgramFolder()).parent_path() / "sample" / "run.tb5";
  if (fs::is_regular_file(beside)) return beside.string();
  return (fs::path(PELORIN_SAMPLE_DIR) / "run.tb5").string();
}

std::optional<int> Parse(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      args->help = true;
    } else if (a == "--out" || a == "--size") {
      if (i + 1 >= argc) return Usage(a + " needs a value");
      const std::string value = argv[++i];
      if (a == "--out") {
        if (value.empty()) return Usage("--out needs a folder");
        args->out = value;
      } else if (!ParseSize(value, &args->width, &args->height)) {
        return Usage("--size takes WxH, from 400x300 to 4000x4000, not \"" + value + "\"");
      }
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (!args->result.empty()) {
      return Usage("one result at a time");
    } else {
      args->result = a;
    }
  }
  return std::nullopt;
}

// The options dialog's window: a caption strip with its title, the page
// below it.
using host::kCaptionHeight;

LRESULT DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcA(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  char title[256] = {};
  GetWindowTextA(hwnd, title, sizeof title);
  host::PaintCaptionStrip(dc, r.right, title);
  EndPaint(hwnd, &ps);
  return 0;
}

const char* DialogClass() {
  static const char* name = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DialogProc;
    c.lpszClassName = "PelorinOptionsDialog";
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&c);
    return c.lpszClassName;
  }();
  return name;
}

// "Hotspot Views" -> "hotspot-views".
std::string Slug(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "page" : out;
}

WORD Format(const char* name) { return static_cast<WORD>(RegisterClipboardFormatA(name)); }

CComVariant Int(LONG value) {
  CComVariant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A VT_ARRAY | VT_BSTR of the texts.
CComVariant Texts(const std::vector<std::string>& items) {
  CComVariant v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    CComBSTR text(std::string_view{items[static_cast<std::size_t>(i)]});
    SafeArrayPutElement(v.parray, &i, text.m_str);
  }
  return v;
}

// The walk, step by step; each answers false at its first failure, with the
// reason in the session.
class MainJob {
 public:
  MainJob(const Arguments& args, host_session::Session& session) : args_(args), s_(session) {}

  bool Run() {
    return Prepare() && StartFromProcesses() && OpenResult() && WalkThemes() && TimeRange() && OptionPages() &&
           Export() && Finish();
  }

 private:
  // 1. A fresh home, the result copied there, servers registered, add-ins connected.
  bool Prepare() {
    s_.Step("1/6 a fresh home in " + Out() + "/home, the result copied there, servers registered");
    std::error_code ec;
    fs::create_directories(Out(), ec);
    if (!fs::is_directory(Out())) return s_.Fail("cannot make " + Out() + ": " + ec.message());
    if (!s_.MakeHome(Out() + "/home")) return false;
    // The report view writes its workbook where the host says.
    setenv("PELORIN_REPORT_DIR", Out().c_str(), 1);
    const fs::path source(args_.result);
    const fs::path folder = fs::path(s_.Home()) / "results";
    fs::create_directories(folder, ec);
    result_ = (folder / source.filename()).string();
    if (!fs::copy_file(source, result_, fs::copy_options::overwrite_existing, ec))
      return s_.Fail("cannot copy " + args_.result + " to " + result_ + ": " + ec.message());
    // The marks beside the result go with it: the time-range drill-down reads them.
    for (const char* extension : {".mrk", ".mdb"}) {
      fs::path marks = source;
      marks.replace_extension(extension);
      if (fs::is_regular_file(marks, ec))
        fs::copy_file(marks, folder / marks.filename(), fs::copy_options::overwrite_existing, ec);
    }
    if (!s_.RegisterServers(host_session::kServerLibraries)) return false;
    s_.Step("1/6 connecting the sampling add-in and the coordinator");
    return s_.Connect();
  }

  // 2. Claimed and opened; pumped until the first view shows.
  bool OpenResult() {
    s_.Step("2/6 opening " + result_);
    if (!s_.ClaimAndOpen(result_)) return false;
    if (!s_.WaitForView(0)) return false;
    frame_ = 0;
    return Fit(frame_);
  }

  // 3 and 4. The themes in the order a user drills down: from the
  // processes (the navigation button goes up to them when the result opens
  // on another theme), the top row's threads, modules and hotspots.
  bool WalkThemes() {
    struct Theme {
      const char* name;
      const char* title;  // as the frame's caption names it
      UINT button;        // the navigation button that reaches it
    };
    static const Theme kThemes[] = {{"processes", "Processes", host_session::kProcessesCommand},
                                    {"threads", "Threads", host_session::kThreadsCommand},
                                    {"modules", "Modules", host_session::kModulesCommand},
                                    {"hotspots", "Hotspots", host_session::kHotspotsCommand}};
    bool first = true;
    for (const Theme& theme : kThemes) {
      s_.Step(std::string("3/6 the ") + theme.name + " theme");
      if (!(first && Shows(theme.title)) && !Navigate(theme.button, theme.title, !first)) return false;
      first = false;
      if (!Views(theme.name)) return false;
    }
    hotspots_ = frame_;
    return true;
  }

  bool Shows(const char* title) const {
    return Utf16ToUtf8(s_.Caption(frame_)).find(title) != std::string::npos && s_.ViewShown(frame_);
  }

  // Presses a navigation button (on the top row of the table when asked)
  // and waits for the view it opens: in a new frame, or in this one.
  bool Navigate(UINT button, const char* title, bool topRow) {
    if (topRow && (!ShowAs("Table") || !s_.ClickTopRow(frame_))) return false;
    const std::size_t before = s_.FrameCount();
    if (!s_.PressToolButton(frame_, button)) return false;
    for (int waited = 0; waited < 60000; waited += 50) {
      if (s_.FrameCount() > before) {
        frame_ = s_.FrameCount() - 1;
        return s_.WaitForView(frame_) && Fit(frame_);
      }
      if (Shows(title)) return true;
      s_.Settle(50);
    }
    return s_.Fail(std::string("the navigation button ") + std::to_string(button) + " opened no " + title + " view");
  }

  // 5. The samples between the result's first two marks, asked for as the
  // host's workspace asks: a data object naming the raw file by its index in
  // the activity result, the marks file, the range of marks 1 and 2, the
  // result folder and the activity result, opened by its kind.
  bool TimeRange() {
    s_.Step("5/6 the samples between the first two marks");
    fs::path marks(result_);
    marks.replace_extension(".mrk");
    if (!fs::is_regular_file(marks)) return s_.Fail("the result has no marks file " + marks.string());
    CComPtr<IUnknown> activity;
    if (FAILED(host::CreateActivityResult(fs::path(result_).stem().u16string(), 1, &activity.p)))
      return s_.Fail("no activity result");
    CComPtr<IPrDataObject> files;
    if (FAILED(host::CreateDataObject(&files.p))) return s_.Fail("no data object");
    CComVariant list = Texts({result_});
    files->PutDataByName(CComBSTR(u"Corvane Pelorin Sampling Raw Data"), list);
    if (FAILED(host::AddEnumeratedPair(activity, Int(0), files))) return s_.Fail("the activity result holds no files");
    CComPtr<IPrDataObject> request;
    if (FAILED(host::CreateDataObject(&request.p))) return s_.Fail("no data object");
    request->PutData(Format("Corvane Pelorin Sampling Raw Data"), Int(0));
    request->PutData(Format("MarksDataFilename"), CComVariant(marks.string().c_str()));
    request->PutData(Format("MarksIndexRange"), Int(0x00020001));  // marks 1 (low word) and 2 (high word)
    request->PutData(Format("CtrMonARDir"), CComVariant(marks.parent_path().string().c_str()));
    CComVariant result;
    result.vt = VT_UNKNOWN;
    result.punkVal = activity;
    activity->AddRef();
    request->PutData(Format("PrActivityResult"), result);
    const std::size_t before = s_.FrameCount();
    if (HRESULT hr = host::OpenByKind(s_.Record(), request); hr != S_OK)
      return s_.Fail("the host found no creator for the marked range (" + std::to_string(hr) + ")");
    if (s_.FrameCount() == before) return s_.Fail("the marked range opened no frame");
    frame_ = s_.FrameCount() - 1;
    if (!s_.WaitForView(frame_) || !Fit(frame_) || !Shot("time-range", "view")) return false;
    // Seen, it is closed again, and the hotspots come to the front.
    if (FAILED(host::CloseFrame(s_.Frame(frame_)))) return s_.Fail("the marked range's frame did not close");
    s_.Settle();
    return true;
  }

  // The options dialog: each page the add-in names, sited, activated in a
  // window of its size and rendered.
  bool OptionPages() {
    s_.Step("5/6 the option pages");
    CComQIPtr<ISpecifyPropertyPages> specify(s_.Addin());
    CAUUID pages{};
    if (!specify || FAILED(specify->GetPages(&pages)) || pages.cElems == 0)
      return s_.Fail("the add-in names no option pages");
    std::vector<CLSID> ids(pages.pElems, pages.pElems + pages.cElems);
    CoTaskMemFree(pages.pElems);
    for (const CLSID& id : ids)
      if (!OptionPage(id)) return false;
    return true;
  }
  bool OptionPage(const CLSID& id) {
    OpenPage page;
    if (!Open(id, &page)) return false;
    const bool ok = Shot("options", Slug(page.title), page.dialog);
    Close(&page);
    return ok;
  }

  // An option page activated in a dialog window of its size.
  struct OpenPage {
    CComPtr<IPropertyPage> page;
    HWND dialog = nullptr;
    std::string title;
  };
  bool Open(const CLSID& id, OpenPage* out) {
    CComPtr<IPropertyPage>& page = out->page;
    if (FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IidOf<IPropertyPage>(),
                                reinterpret_cast<void**>(&page.p))))
      return s_.Fail("an option page the add-in names cannot be created");
    CComPtr<IPropertyPageSite> site;
    site.Attach(com::ObjectNoLock<ctlhost::PageSite>::Create());
    PROPPAGEINFO info{};
    if (FAILED(page->SetPageSite(site)) || FAILED(page->GetPageInfo(&info)))
      return s_.Fail("an option page does not take its site");
    out->title = info.pszTitle ? Utf16ToUtf8(info.pszTitle) : std::string();
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    CoTaskMemFree(info.pszDocString);
    // The dialog is as large as its page, with a margin of 8 pixels below
    // its caption.
    out->dialog =
        CreateWindowExA(0, DialogClass(), ("Options - " + out->title).c_str(), WS_OVERLAPPED | WS_VISIBLE, 40, 40,
                        info.size.cx + 16, info.size.cy + 16 + kCaptionHeight, nullptr, nullptr, nullptr, nullptr);
    if (!out->dialog) return s_.Fail("no window for the option page " + out->title);
    const RECT r{8, kCaptionHeight + 8, 8 + info.size.cx, kCaptionHeight + 8 + info.size.cy};
    if (FAILED(page->Activate(out->dialog, &r, FALSE)) || FAILED(page->Show(SW_SHOW))) {
      Close(out);
      return s_.Fail("the option page " + out->title + " did not show");
    }
    s_.Settle(50);
    return true;
  }
  void Close(OpenPage* open) {
    open->page->Deactivate();
    open->page->SetPageSite(nullptr);
    DestroyWindow(open->dialog);
    open->page.Release();
  }

  // The General page's "Default View to Open" set to the processes and
  // applied, as a user who starts from the processes sets it.
  bool StartFromProcesses() {
    s_.Step("1/6 the default view set to the processes on the General option page");
    CComQIPtr<ISpecifyPropertyPages> specify(s_.Addin());
    CAUUID pages{};
    if (!specify || FAILED(specify->GetPages(&pages)) || pages.cElems == 0)
      return s_.Fail("the add-in names no option pages");
    const CLSID general = pages.pElems[0];
    CoTaskMemFree(pages.pElems);
    OpenPage page;
    if (!Open(general, &page)) return false;
    HWND combo = nullptr;
    for (HWND w = GetWindow(GetWindow(page.dialog, GW_CHILD), GW_CHILD); w && !combo; w = GetWindow(w, GW_HWNDNEXT))
      if (SendMessageA(w, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Processes")) >= 0)
        combo = w;
    bool ok = combo != nullptr;
    if (!ok) s_.Fail("the General page offers no \"Processes\" view to open");
    if (ok) {
      const LRESULT item =
          SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Processes"));
      window::input::ChooseListItem(combo, static_cast<int>(item));
      s_.Settle(50);
      if (page.page->IsPageDirty() != S_OK || FAILED(page.page->Apply()))
        ok = s_.Fail("the General page did not apply");
    }
    Close(&page);
    return ok;
  }

  // 6. The hotspot rows selected and exported; the workbook is the report
  // view's file, in DIR.
  bool Export() {
    s_.Step("6/6 the hotspot rows exported to a workbook");
    frame_ = hotspots_;
    if (!ShowAs("Table") || !s_.SelectTopRows(frame_, kExportedRows)) return false;
    const std::size_t before = s_.FrameCount();
    if (!s_.PressToolButton(frame_, host_session::kExcelCommand)) return false;
    s_.Settle(300);
    if (s_.FrameCount() == before) return s_.Fail("the export opened no report");
    // The report view's window text is its workbook's path.
    const std::size_t report = s_.FrameCount() - 1;
    for (int waited = 0; workbook_.empty() && waited < 60000; waited += 50) {
      s_.Settle(50);
      char path[4096] = {};
      if (HWND view = s_.Presentation(report)) GetWindowTextA(view, path, sizeof path);
      workbook_ = path;
    }
    if (workbook_.empty()) return s_.Fail("the report view names no workbook");
    if (fs::path(workbook_).parent_path() != fs::path(Out()))
      return s_.Fail("the workbook " + workbook_ + " is not in " + Out());
    return true;
  }
  bool Finish() {
    s_.Step("6/6 closing the frames and disconnecting");
    if (!s_.CloseFrames() || !s_.Disconnect()) return false;
    // The report view writes what is left when its window goes.
    std::error_code ec;
    if (!fs::is_regular_file(workbook_, ec) || fs::file_size(workbook_, ec) == 0)
      return s_.Fail("the workbook " + workbook_ + " was not written");
    std::printf("%s\n", workbook_.c_str());
    s_.Step("done: " + std::to_string(s_.Written().size()) + " files in " + Out());
    return true;
  }

  // The presentations of one theme, each rendered: the selection summary
  // beside the view and then the view with its legend (each as the settings
  // open it, else by its tool-bar button, and taken down again by the
  // button), then the table and the bar chart at the frame's whole size (the
  // hotspots in each grouping the result offers).
  bool Views(const std::string& theme) {
    if (!PaneTakenDown(theme, host_session::kSummaryCommand, "summary") ||
        !PaneTakenDown(theme, host_session::kLegendCommand, "legend"))
      return false;
    if (theme == "hotspots") {
      static const char* const kGroupings[] = {"function", "rva", "source-file", "class"};
      for (int g = 0; g < 4; ++g) {
        bool refused = false;
        if (!ShowAs("Table")) return false;
        if (!s_.ChooseGroupBy(frame_, g, &refused)) {
          if (!refused) return false;
          s_.Step(std::string("3/6 the result offers no ") + kGroupings[g] + " grouping");
          continue;
        }
        if (!Shot(theme, std::string("table-") + kGroupings[g])) return false;
        if (!ShowAs("Horizontal Bar Chart") || !Shot(theme, std::string("bar-chart-") + kGroupings[g])) return false;
      }
      return ShowAs("Table") && s_.ChooseGroupBy(frame_, 0) && ShowAs("Horizontal Bar Chart");
    }
    return ShowAs("Table") && Shot(theme, "table") && ShowAs("Horizontal Bar Chart") && Shot(theme, "bar-chart");
  }

  // Renders the view with a pane (the legend, the selection summary): as it
  // is when the pane's tool-bar button shows it checked, else after a press
  // of the button, which must show one more pane.
  bool Pane(const std::string& theme, UINT command, const char* name) {
    const int before = s_.PanesShown(frame_);
    if (!s_.ToolButtonChecked(frame_, command)) {
      if (!s_.PressToolButton(frame_, command)) return false;
      if (s_.PanesShown(frame_) <= before)
        return s_.Fail(std::string("the viewer shows no ") + name + " on its tool-bar button " +
                       std::to_string(command));
    }
    return Shot(theme, name);
  }

  // A pane (the selection summary, the legend) rendered beside the view,
  // then taken down by its button, so the table and the chart show without
  // it.
  bool PaneTakenDown(const std::string& theme, UINT command, const char* name) {
    if (!Pane(theme, command, name)) return false;
    const int shown = s_.PanesShown(frame_);
    if (!s_.PressToolButton(frame_, command)) return false;
    if (s_.PanesShown(frame_) >= shown)
      return s_.Fail(std::string("the ") + name + "'s tool-bar button leaves the " + name + " shown");
    return true;
  }

  // Makes the frame's presentation the one named, through the context menu.
  bool ShowAs(const std::string& presentation) {
    return s_.ChooseContextMenuEntry(frame_, presentation, true) && s_.WaitForView(frame_);
  }

  // Renders the frame (or another window) to DIR/NN-theme-view.png.
  bool Shot(const std::string& theme, const std::string& view, HWND window = nullptr) {
    if (!window && s_.ItemCount(frame_) == 0) return s_.Fail("the " + theme + " " + view + " view is empty");
    char name[256];
    std::snprintf(name, sizeof name, "%02d-%s-%s.png", ++shots_, theme.c_str(), view.c_str());
    return s_.Render(window ? window : s_.FrameWindow(frame_), Out() + "/" + name);
  }

  // The frame at the size asked for.
  bool Fit(std::size_t frame) {
    HWND window = s_.FrameWindow(frame);
    if (!window) return s_.Fail("the frame has no window");
    SetWindowPos(window, nullptr, 0, 0, args_.width, args_.height, SWP_NOZORDER | SWP_NOACTIVATE);
    s_.Settle();
    return true;
  }

  std::string Out() const { return fs::absolute(args_.out).lexically_normal().string(); }

  static constexpr int kExportedRows = 5;

  const Arguments& args_;
  host_session::Session& s_;
  std::string result_;
  std::string workbook_;
  std::size_t frame_ = 0, hotspots_ = 0;
  int shots_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (auto status = Parse(argc, argv, &args)) return *status;
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.result.empty()) args.result = BundledSample();
  std::error_code ec;
  if (!fs::is_regular_file(args.result, ec)) {
    std::fprintf(stderr, "%s: no result file at %s\n", kProgram, args.result.c_str());
    return 2;
  }
  host_session::Session session(kProgram);
  // Frames open at the size asked for, so each view lays out its panes for it
  // from the start.
  session.Record().frameWidth = args.width;
  session.Record().frameHeight = args.height;
  MainJob job(args, session);
  if (!job.Run()) {
    std::fprintf(stderr, "%s: error: %s\n", kProgram, session.LastError().c_str());
    return 1;
  }
  return 0;
}
