// The viewer tests' presentations, host frame and fixture.
#include "viewer_fixture.h"

#include "addin.h"
#include "host/dataview_typelib.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/themes/notifications.h"
#include "oleaut/bstr.h"
#include "sample_open.h"
#include "velmora/tool/sample.h"

namespace viewer_test {

// --- presentations ---------------------------------------------------------------

BEGIN_INTERFACE_MAP(FakePresentation, CWnd)
INTERFACE_PART(FakePresentation, IID_ISAMPresentation, Presentation)
INTERFACE_PART(FakePresentation, IID_ISAMHeaderSubject, HeaderSubject)
INTERFACE_PART(FakePresentation, IID_ISAMLegendSubject, LegendSubject)
INTERFACE_PART(FakePresentation, IID_IPrDataView, DataView)
END_INTERFACE_MAP()

BEGIN_INTERFACE_MAP(BarePresentation, CWnd)
INTERFACE_PART(BarePresentation, IID_ISAMPresentation, Presentation)
END_INTERFACE_MAP()

IMPLEMENT_INTERFACE_PART_UNKNOWN(FakePresentation, Presentation)
IMPLEMENT_INTERFACE_PART_UNKNOWN(FakePresentation, HeaderSubject)
IMPLEMENT_INTERFACE_PART_UNKNOWN(FakePresentation, LegendSubject)
IMPLEMENT_INTERFACE_PART_UNKNOWN(FakePresentation, DataView)

bool FakePresentation::Make(const char* text) {
  // WS_CHILD needs a parent at creation, so the window starts under the framework's. Without
  // WS_VISIBLE it stays hidden at 10 by 10 until someone sizes and shows it.
  const HWND parking = SFGenericCWnd::Instance()->GetHandle();
  return CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), text, WS_CHILD, 0, 0, 10, 10,
                  parking, nullptr) != FALSE;
}

// Records first and then lets the base handle the message, so recording doesn't change what the
// sender gets back. Only WM_PAINT is answered here in full.
LRESULT FakePresentation::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) script_->commands.push_back(LOWORD(wParam));
  // The code sits in the header behind lParam, so a notification with a null lParam goes
  // unrecorded instead of being read.
  if (message == WM_NOTIFY && lParam) script_->notifications.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
  if (message == WM_QUERYNEWPALETTE) ++script_->palettes;
  if (message == WM_PAINT) {
    // A page of rows, so a rendered viewer shows where its presentation is.
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it the system would keep sending
    // WM_PAINT.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    ::FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    // GetWindowTextA cuts the title to 127 characters and ends it with a zero, so strlen stays
    // inside the buffer.
    char title[128] = {};
    ::GetWindowTextA(m_hWnd, title, sizeof title);
    ::TextOutA(dc, 8, 6, title, static_cast<int>(std::strlen(title)));
    ::EndPaint(m_hWnd, &ps);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

HRESULT FakePresentation::XPresentation::GetCaption(BSTR* caption) {
  // Finds the outer window from the address of this nested interface part. Methods that read the
  // script or the window need this line before they use pThis.
  METHOD_PROLOGUE(FakePresentation, Presentation)
  if (!caption) return E_POINTER;
  // A scripted failure still clears the output, so the caller never tests or frees a leftover
  // pointer.
  if (pThis->script_->captionFails) {
    *caption = nullptr;
    return E_FAIL;
  }
  *caption = oleaut::AllocBstr(pThis->script_->caption);
  return S_OK;
}
HRESULT FakePresentation::XPresentation::GetNumberOfSelectedRows(LONG* count) {
  if (count) *count = 0;
  return S_OK;
}
// Reports an empty selection: a zero count goes with a null array, which leaves the caller nothing
// to free.
HRESULT FakePresentation::XPresentation::GetSelectedRows(LONG* count, LONG** rows) {
  if (count) *count = 0;
  if (rows) *rows = nullptr;
  return S_OK;
}
// The parent is asked for at each call, so the answer follows any reparenting since Make.
HRESULT FakePresentation::XPresentation::GetParentWindow(CWnd** parent) {
  METHOD_PROLOGUE(FakePresentation, Presentation)
  if (parent) *parent = pThis->GetParent();
  return S_OK;
}
// There is no separate grid, so this gives the same handle as GetHwnd.
HRESULT FakePresentation::XPresentation::GetGridWindow(HWND* grid) {
  METHOD_PROLOGUE(FakePresentation, Presentation)
  if (grid) *grid = pThis->m_hWnd;
  return S_OK;
}
HRESULT FakePresentation::XPresentation::GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) {
  METHOD_PROLOGUE(FakePresentation, Presentation)
  const PresentationScript& s = *pThis->script_;
  if (file) *file = oleaut::AllocBstrUtf8(s.iniFile);
  if (themeSection) *themeSection = oleaut::AllocBstrUtf8(s.iniSection);
  // The presentation's section is derived from the theme's: "Threads" gives "Threads-Table".
  if (presSection) *presSection = oleaut::AllocBstrUtf8(s.iniSection + "-Table");
  return s.iniAnswer;
}
HRESULT FakePresentation::XPresentation::GetAllColumnsInfo(LONG, IUnknown** info) {
  if (!info) return E_POINTER;
  // Each call makes a new collection and hands its reference to the caller. It counts three
  // columns, but its Item refuses every index.
  return com::Object<Columns>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(info));
}
HRESULT FakePresentation::XPresentation::GetHwnd(HWND* hwnd) {
  METHOD_PROLOGUE(FakePresentation, Presentation)
  if (hwnd) *hwnd = pThis->m_hWnd;
  return S_OK;
}

HRESULT FakePresentation::XHeaderSubject::GetHelpInfo(BSTR* helpFile, LONG* helpId) {
  if (helpFile) *helpFile = oleaut::AllocBstr(u"Sampling.chm");
  if (helpId) *helpId = 1234;
  return S_OK;
}
HRESULT FakePresentation::XHeaderSubject::UpdateCommandUI(CCmdUI* state) {
  if (state) state->Enable(TRUE);
  return S_OK;
}
// Kept apart from the WM_COMMAND list, so a test can tell whether a command came through the
// interface or as a window message.
HRESULT FakePresentation::XHeaderSubject::ExecuteCommand(UINT id) {
  METHOD_PROLOGUE(FakePresentation, HeaderSubject)
  pThis->script_->executed.push_back(id);
  return S_OK;
}
HRESULT FakePresentation::XHeaderSubject::GetStatusText(BSTR* text) {
  METHOD_PROLOGUE(FakePresentation, HeaderSubject)
  if (text) *text = oleaut::AllocBstrUtf8(pThis->script_->status);
  return S_OK;
}
HRESULT FakePresentation::XHeaderSubject::GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) {
  // The default counts 0, 2 and 1 all differ, so a caller that swaps two of them shows up in a
  // test.
  METHOD_PROLOGUE(FakePresentation, HeaderSubject)
  const LONG* c = pThis->script_->counts;
  if (first) *first = c[0];
  if (second) *second = c[1];
  if (third) *third = c[2];
  return S_OK;
}

HRESULT FakePresentation::XLegendSubject::GetLegendColumns(std::vector<CString>* titles, std::vector<CString>*) {
  if (!titles) return E_POINTER;
  *titles = {CString("Activity ID"), CString("Activity Result")};
  return S_OK;
}
// Gives one row whose two texts match the two titles from GetLegendColumns. Clearing the keys
// drops whatever an earlier call left there; the third list isn't touched.
HRESULT FakePresentation::XLegendSubject::GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys,
                                                        std::vector<LONG>*) {
  if (!rows) return E_POINTER;
  *rows = {LegendRow{CString("1"), CString("run")}};
  if (keys) keys->clear();
  return S_OK;
}

// The call is recorded before the null check, so even one without an output counts as forwarded.
// The script sets the value and the result separately.
HRESULT FakePresentation::XDataView::ViewKinds(LONG, VARIANT* kinds) {
  METHOD_PROLOGUE(FakePresentation, DataView)
  pThis->script_->forwarded.push_back(2);
  if (!kinds) return E_POINTER;
  kinds->vt = VT_BOOL;
  kinds->boolVal = pThis->script_->kindValue;
  return pThis->script_->kindAnswer;
}
HRESULT FakePresentation::XDataView::GetValue(LONG_PTR, SHORT, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG* value) {
  // A fixed value that a test can look for to see that the answer came from this presentation.
  if (value) *value = 77;
  return Note(11);
}
// Shared by the data-view methods that only need to leave a trace. Calls are kept in order:
// SetValue and then GetValue leave 12, 11.
HRESULT FakePresentation::XDataView::Note(int position) {
  METHOD_PROLOGUE(FakePresentation, DataView)
  pThis->script_->forwarded.push_back(position);
  return S_OK;
}

// --- the host frame ----------------------------------------------------------------

::testing::AssertionResult ViewerHost::Open(const char* caption, int width, int height) {
  // Width and height are the outer size, so the client area the viewer gets is smaller by the
  // borders and caption.
  frame = ::CreateWindowExA(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE)), caption,
                            WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr, nullptr,
                            nullptr, nullptr);
  // Each step needs the one before it. An early return leaves what was already made in the
  // members, and Close, which the destructor also calls, takes it down.
  if (!frame) return ::testing::AssertionFailure() << "no frame";
  if (FAILED(ctlhost::CreateSite(frame, &site.p))) return ::testing::AssertionFailure() << "no site";
  // Creation goes by class id, so RegisterServers must have run before.
  if (FAILED(CoCreateInstance(maltroveai::kViewerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&control.p))))
    return ::testing::AssertionFailure() << "no viewer";
  // A plain pointer to the object that control keeps alive; Close clears it before letting control
  // go.
  viewer = maltroveai::SamplingViewer::FromUnknown(control);
  if (!viewer) return ::testing::AssertionFailure() << "not the sampling viewer";
  CComQIPtr<IOleObject> object(control.p);
  // The site has to be set before activation, since an in-place object negotiates with it for its
  // place in the frame.
  if (FAILED(object->SetClientSite(site))) return ::testing::AssertionFailure() << "no window";
  RECT client;
  ::GetClientRect(frame, &client);
  if (FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, frame, &client)))
    return ::testing::AssertionFailure() << "not activated";
  return ::testing::AssertionSuccess();
}

// Can be called twice, as happens when a test closes the host and the destructor follows: each
// step checks for or tolerates what is already gone.
void ViewerHost::Close() {
  if (control) {
    CComQIPtr<IOleObject> object(control.p);
    // The object is closed while it still has its site, and only then told to drop it. That ends
    // the hold each has on the other before the references go.
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
  viewer = nullptr;
  control.Release();
  site.Release();
  // The frame goes last, because it is the parent the viewer was activated in.
  if (frame) ::DestroyWindow(frame);
  frame = nullptr;
}

// --- the fixture ---------------------------------------------------------------------

std::string RegisterServers() {
  for (const char* server :
       {"libMaltroveAI.so", "liboutside_controls.so", "libvelmora.so", "liboutside_rowset_columns.so",
        "liboutside_modulefileserver.so", "liboutside_processor_info.so", "libpelorin_jet_oledb.so",
        "liboutside_tuning_advice.so", "liboutside_module_symbols.so"}) {
    // Stops at the first library that fails and returns its message, leaving the later ones
    // unregistered.
    const std::string failure = testkit::RegisterServerLibrary(server);
    if (!failure.empty()) return failure;
  }
  // The host's data-view type library, as a running host has it.
  oleaut::AddTypeLibrary(&host::DataViewTypeLibrary());
  return FAILED(host::RegisterHostClasses()) ? "the host's classes" : "";
}

void ViewerFixture::SetUp() {
  InitCommonControls();
  // A failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown still runs.
  ASSERT_EQ(RegisterServers(), "");
  const std::string folder = home.path() + "/";
  // The record gets its profile folder before CreateShell is given it. Each byte becomes one
  // UTF-16 unit, which suits an ASCII path.
  record->profileDir = std::u16string(folder.begin(), folder.end());
  ASSERT_EQ(host::CreateShell(record, &shell.p), S_OK);
  maltroveai::SetModuleShell(shell);
  CString profile(folder.c_str());
  SetShellUserProfileDir(profile);
  // Started last, when the module's shell and the user profile folder are both in place.
  sampling.InitInstance();
}

void ViewerFixture::TearDown() {
  // Pending messages are handled while the module still has its shell. The members go afterwards
  // in reverse order, so the presentations are destroyed before the script, the sampling component
  // and the shell.
  host::PumpMessages();
  maltroveai::SetModuleShell(nullptr);
}

CComPtr<IPrDataObject> ViewerFixture::OpenSample(const std::string& folder, std::uint64_t samples) {
  const std::string results = home.path() + "/" + folder;
  std::string error;
  // A failed write is reported with its reason but doesn't stop the function, so packing is still
  // tried.
  EXPECT_TRUE(velmora::tool::WriteSampleSet(results, samples, &error)) << error;
  return sample_open::PackResultFiles({CString((results + "/run.tb5").c_str())});
}

FakePresentation* ViewerFixture::NewPresentation(bool bare, const char* text) {
  // Presentations from one fixture share one script, so what they record is mixed in the same
  // lists.
  std::unique_ptr<FakePresentation> p =
      bare ? std::make_unique<BarePresentation>(script) : std::make_unique<FakePresentation>(script);
  EXPECT_TRUE(p->Make(text));
  // The fixture owns the window object, and the returned pointer is borrowed. Growing the vector
  // moves only the owning pointers, so earlier results stay valid.
  presentations.push_back(std::move(p));
  return presentations.back().get();
}

LRESULT Notify(HWND viewer, UINT code, LONG_PTR word4, LONG_PTR word5, SAMNMHDR* words, UINT_PTR from) {
  SAMNMHDR header = maltrove::NotifyHeader(code);
  // The value -1 means no sender was given and keeps the id from NotifyHeader; 0 can therefore be
  // passed as a real id.
  if (from != static_cast<UINT_PTR>(-1)) header.hdr.idFrom = from;
  header.word4 = word4;
  header.word5 = word5;
  // SendMessage returns only after the handler has finished, so the header can live on the stack
  // and any words the handler wrote are there to copy.
  const LRESULT answer = ::SendMessageA(viewer, WM_NOTIFY, header.hdr.idFrom, reinterpret_cast<LPARAM>(&header));
  if (words) *words = header;
  return answer;
}

}  // namespace viewer_test
