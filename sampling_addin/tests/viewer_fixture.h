// What the viewer's tests stand on: presentations of their own (a window
// answering the four presentation interfaces and recording what reaches it,
// and a bare one answering ISAMPresentation only), a captioned top-level
// frame that hosts the real viewer on a control site, and sample results
// opened as the add-in packs them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MaltroveAI/ids.h"
#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "classlib/cmdtarget.h"
#include "classlib/module.h"
#include "classlib/wnd.h"
#include "com/object.h"
#include "com/runtime.h"
#include "controls/commctrl.h"
#include "ctlhost/axhost.h"
#include "host/data_view.h"
#include "host/standin.h"
#include "maltrove/presentations/subjects.h"
#include "maltrove/sampling.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"
#include "viewer.h"

// Rectangles in test messages.
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace viewer_test {

// A column collection the bare presentation hands out.
class Columns : public com::ObjectRoot, public IPrColumnInfoCollection {
 public:
  using Interfaces =
      com::InterfaceTable<Columns, IPrColumnInfoCollection, com::Via<IDispatch, IPrColumnInfoCollection>>;
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Item(LONG, IPrColumnInfo** item) override {
    if (item) *item = nullptr;
    return E_INVALIDARG;
  }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 3;
    return S_OK;
  }
  HRESULT get_NewEnum(IUnknown**) override { return E_NOTIMPL; }
};

// What a presentation of the tests does and what reached it.
struct PresentationScript {
  std::u16string caption = u"Thread List";
  bool captionFails = false;
  HRESULT kindAnswer = S_OK;  // its data view's position 2
  VARIANT_BOOL kindValue = VARIANT_TRUE;
  HRESULT iniAnswer = S_OK;  // GetINIInfo
  std::string iniFile, iniSection;
  std::string status = "Ready";
  LONG counts[3] = {0, 2, 1};
  // Recorded.
  std::vector<UINT> commands;       // WM_COMMAND ids
  std::vector<UINT> notifications;  // WM_NOTIFY codes
  std::vector<UINT> executed;       // ISAMHeaderSubject::ExecuteCommand
  std::vector<int> forwarded;       // data-view positions that reached it
  int palettes = 0;                 // WM_QUERYNEWPALETTE
};

class FakePresentation : public CWnd {
 public:
  explicit FakePresentation(std::shared_ptr<PresentationScript> script) : script_(std::move(script)) {}
  // Made as the framework makes presentations: under its hidden window.
  bool Make(const char* text);
  PresentationScript& Script() { return *script_; }

  BEGIN_INTERFACE_PART(Presentation, ISAMPresentation)
  HRESULT GetCaption(BSTR* caption) override;
  HRESULT Activate() override { return S_OK; }
  HRESULT GetNumberOfSelectedRows(LONG* count) override;
  HRESULT GetSelectedRows(LONG* count, LONG** rows) override;
  HRESULT Slot7(void*) override { return E_FAIL; }
  HRESULT UpdateView(CWnd*, LONG, CObject*) override { return S_OK; }
  HRESULT GetParentWindow(CWnd** parent) override;
  HRESULT NotifyActivated() override { return S_OK; }
  HRESULT ExpandContextMenu(CMenu*) override { return S_OK; }
  HRESULT GetGridWindow(HWND* grid) override;
  HRESULT GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) override;
  HRESULT SelectAll() override { return S_OK; }
  HRESULT GetAllColumnsInfo(LONG kind, IUnknown** info) override;
  HRESULT SetIFilters(LONG, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetIFilters(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetHwnd(HWND* hwnd) override;
  END_INTERFACE_PART(Presentation)

  BEGIN_INTERFACE_PART(HeaderSubject, ISAMHeaderSubject)
  HRESULT GetHelpInfo(BSTR* helpFile, LONG* helpId) override;
  HRESULT UpdateCommandUI(CCmdUI* state) override;
  HRESULT ExecuteCommand(UINT id) override;
  HRESULT GetStatusText(BSTR* text) override;
  HRESULT GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) override;
  END_INTERFACE_PART(HeaderSubject)

  BEGIN_INTERFACE_PART(LegendSubject, ISAMLegendSubject)
  HRESULT GetLegendColumns(std::vector<CString>* titles, std::vector<CString>* second) override;
  HRESULT GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys, std::vector<LONG>* third) override;
  HRESULT Slot5(LONG_PTR) override { return S_OK; }
  HRESULT Slot6(LONG_PTR) override { return S_OK; }
  END_INTERFACE_PART(LegendSubject)

  BEGIN_INTERFACE_PART(DataView, host::DataViewPlaceholders)
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT ViewNames(VARIANT*) override { return E_NOTIMPL; }
  HRESULT ViewKinds(LONG kind, VARIANT* kinds) override;
  HRESULT Method3(LONG_PTR, LONG_PTR) override { return Note(3); }
  HRESULT Columns(LONG_PTR, IUnknown**) override { return E_NOTIMPL; }
  HRESULT Method6(LONG_PTR, LONG_PTR) override { return Note(6); }
  HRESULT Method7(LONG_PTR, LONG_PTR) override { return Note(7); }
  HRESULT Method8(LONG_PTR, LONG_PTR) override { return Note(8); }
  HRESULT Method9(LONG_PTR, LONG_PTR) override { return Note(9); }
  HRESULT Method10(LONG_PTR, LONG_PTR) override { return Note(10); }
  HRESULT GetValue(LONG_PTR, SHORT, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG* value) override;
  HRESULT SetValue(LONG_PTR, SHORT, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return Note(12); }
  HRESULT Method19(LONG_PTR, SHORT, SHORT, SHORT, LONG_PTR) override { return Note(19); }
  HRESULT Method22(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method24(LONG_PTR) override { return Note(24); }
  HRESULT Note(int position);
  END_INTERFACE_PART(DataView)

  DECLARE_INTERFACE_MAP()

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override { destroyed = true; }

 public:
  bool destroyed = false;

 private:
  std::shared_ptr<PresentationScript> script_;
};

// The same window answering ISAMPresentation only.
class BarePresentation : public FakePresentation {
 public:
  using FakePresentation::FakePresentation;
  DECLARE_INTERFACE_MAP()
};

// A captioned frame holding the real viewer, made through the module's
// factory by class id, given its site and activated in place.
class ViewerHost {
 public:
  ViewerHost() = default;
  ~ViewerHost() { Close(); }
  ViewerHost(const ViewerHost&) = delete;
  ViewerHost& operator=(const ViewerHost&) = delete;
  // A frame of the size with the viewer filling its client area.
  ::testing::AssertionResult Open(const char* caption, int width, int height);
  void Close();
  maltroveai::SamplingViewer* viewer = nullptr;
  CComPtr<IUnknown> control;
  HWND frame = nullptr;
  CComPtr<IOleClientSite> site;
};

// The module registered, the sampling component started over a scratch
// profile, a host shell the module holds as the add-in would.
class ViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A sample set in `folder` under the scratch home, opened as the add-in
  // packs it (its raw result "run.tb5").
  CComPtr<IPrDataObject> OpenSample(const std::string& folder, std::uint64_t samples = 2000);
  // A presentation window of the tests.
  FakePresentation* NewPresentation(bool bare = false, const char* text = "fake");

  testkit::ScratchHome home{"viewer"};
  std::shared_ptr<host::ShellRecord> record = std::make_shared<host::ShellRecord>();
  CComPtr<IPrShell> shell;
  PrSampling sampling;
  std::shared_ptr<PresentationScript> script = std::make_shared<PresentationScript>();
  std::vector<std::unique_ptr<FakePresentation>> presentations;
};

// A window's rectangle in its parent's (or another window's) coordinates.
inline CRect RectIn(HWND w, HWND parent) {
  CRect r;
  ::GetWindowRect(w, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Registers the servers a viewer of the sample creates by class id (the
// module, the grid control, the data engine and its helpers, the Jet
// provider) and the host's classes; answers the first failure, or "".
std::string RegisterServers();

// Sends a notification from the framework's hidden window (or `from`) to
// the viewer; answers the viewer's result and leaves the words in *words.
LRESULT Notify(HWND viewer, UINT code, LONG_PTR word4 = 0, LONG_PTR word5 = 0, SAMNMHDR* words = nullptr,
               UINT_PTR from = static_cast<UINT_PTR>(-1));

}  // namespace viewer_test
