// The sampling viewer's message handling: the dispatch table's thirty
// entries, the view swap, the auxiliary presentations and the host calls
// the themes ask for. A handled notification answers 1 unless it writes its
// answer into the fourth word.
#include "addin.h"
#include "brevik/datasource.h"
#include "brevik/payload.h"
#include "brevik/windows.h"
#include "classlib/module.h"
#include "classlib/services.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/sam_toolbar.h"
#include "maltrove/presentations/subjects.h"
#include "oleaut/smart.h"
#include "viewer.h"

namespace maltroveai {

bool SamplingViewer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const SFGenericCWnd* framework = SFGenericCWnd::Instance();
  // The framework window's control id takes part in the match, with 0 used while there is no
  // framework instance. A message without an entry leaves *result untouched and goes on to the
  // class library.
  const ViewerDispatchEntry* entry = FindViewerEntry(message, wParam, lParam, framework ? framework->GetCtrlID() : 0);
  if (!entry) return false;
  *result = 0;
  switch (entry->handler) {
    case ViewerHandler::kSetFocus:
      // The control passes the focus on to what it shows.
      if (PresentationIsWindow() && ::IsWindowVisible(presentation_)) ::SetFocus(presentation_);
      return true;
    case ViewerHandler::kKillFocus: return true;
    // OnCreate decides whether the message counts as taken: on false it goes on to the class
    // library like one without an entry.
    case ViewerHandler::kCreate: return OnCreate();
    case ViewerHandler::kActivate:
      if (PresentationIsWindow()) ::SendMessageA(presentation_, WM_QUERYNEWPALETTE, 0, 0);
      return true;
    case ViewerHandler::kEraseBackground: return true;
    case ViewerHandler::kSize: Layout(LOWORD(lParam), HIWORD(lParam)); return true;
    case ViewerHandler::kDestroy: OnDestroy(); return true;
    case ViewerHandler::kTimer: OnTimer(wParam); return true;
    case ViewerHandler::kToolBarCommand:
      if (toolBar_) toolBar_->OnToolBarCommand(LOWORD(wParam));
      return true;
    // Every handler without a case above is read as a notification whose lParam points to a
    // SAMNMHDR. A table entry for another kind of message needs its own case, or its lParam would
    // be used as an address.
    default: *result = OnNotify(entry->handler, wParam, reinterpret_cast<SAMNMHDR*>(lParam)); return true;
  }
}

// The words carry arguments in and answers out. A query overwrites word4 and still returns 1, so
// its sender has to read the word, not the return value.
LRESULT SamplingViewer::OnNotify(ViewerHandler handler, WPARAM wParam, SAMNMHDR* words) {
  AFX_MANAGE_STATE(ModuleState());
  switch (handler) {
    case ViewerHandler::kSetFrameTitle:
      if (frame_ && words->word4) {
        CComBSTR caption(std::string_view(reinterpret_cast<const char*>(words->word4)));
        frame_->SetCaption(caption);
      }
      break;
    case ViewerHandler::kViewActivated:
      if (frame_) frame_->Activate();
      break;
    case ViewerHandler::kViewSwap: OnViewSwap(reinterpret_cast<SFInfo*>(words->word4)); break;
    case ViewerHandler::kOpenDataObject: OnOpenDataObject(reinterpret_cast<IUnknown*>(words->word4)); break;
    case ViewerHandler::kUpdateToolBar:
      if (toolBar_) toolBar_->RefreshContent();
      break;
    case ViewerHandler::kUpdateStatusBar: UpdateStatusBar(); break;
    case ViewerHandler::kToggleLegend: ToggleLegend(); break;
    case ViewerHandler::kShowLegend: ShowLegend(); break;
    case ViewerHandler::kIsLegendVisible: words->word4 = legend_ && legend_->IsEnable() ? 1 : 0; break;
    case ViewerHandler::kUpdateLegend:
      if (PresentationIsWindow() && legend_) {
        legend_->SetSubject(PresentationAs<ISAMLegendSubject>());
        // Taking a subject clears the legend's target; the viewer stays it.
        legend_->SetNotifyTarget(window_.m_hWnd);
      }
      break;
    case ViewerHandler::kUpdateLegendColumn:
      if (PresentationIsWindow() && legend_) legend_->RefreshColumn(static_cast<int>(words->word4));
      break;
    case ViewerHandler::kShowLegendRow:
      if (PresentationIsWindow() && legend_) legend_->MakeRowVisible(static_cast<LONG>(words->word4));
      break;
    // The click is relayed with the same wParam and header, so the presentation sees the sender's
    // own words and may write to them. Its return value is dropped.
    case ViewerHandler::kLegendClick:
      if (PresentationIsWindow() && legend_)
        ::SendMessageA(presentation_, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(words));
      break;
    case ViewerHandler::kUpdateUIInfo:
      if (PresentationIsWindow()) Wire(presentation_);
      break;
    // The frame is handed out without a count, so the receiver must not release it; the word is 0
    // while no frame is set.
    case ViewerHandler::kGetChildFrame:
      words->word4 = reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(frame_));
      break;
    case ViewerHandler::kGetShell:
      // Not counted: the module holds the shell while connected.
      words->word4 = reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(ModuleShell().p));
      break;
    case ViewerHandler::kLegendRelayout:
    case ViewerHandler::kNavigatorStep: LayoutClient(); break;
    case ViewerHandler::kOpenAuxView: OnOpenAuxView(words->word4 != 0, reinterpret_cast<SFInfo*>(words->word5)); break;
    case ViewerHandler::kShowAuxView: OnShowAuxView(reinterpret_cast<SFInfo*>(words->word5)); break;
    case ViewerHandler::kHelp:
      // word4 is the address of a BSTR, not the BSTR itself, hence the extra dereference; word5 is
      // the topic number.
      if (CComQIPtr<PrHelpService> help{help_.p}; help && words->word4)
        help->ShowTopic(*reinterpret_cast<BSTR*>(words->word4), static_cast<LONG>(words->word5), 0);
      break;
    default: break;
  }
  return 1;
}

void SamplingViewer::UpdateStatusBar() {
  if (!IsAWindow(statusBar_.m_hWnd) || !statusFlag_) return;
  CComPtr<ISAMHeaderSubject> header = PresentationAs<ISAMHeaderSubject>();
  if (!header) return;
  CComBSTR text;
  header->GetStatusText(&text);
  // A count the presentation does not write reaches SetStatusTexts as -1, which keeps it distinct
  // from a real count of 0.
  LONG processes = -1, threads = -1, modules = -1;
  header->GetNumOfSelectedItems(&processes, &threads, &modules);
  SetStatusTexts(CString(oleaut::BstrToUtf8(text).c_str()), processes, threads, modules);
}

void SamplingViewer::OnOpenDataObject(IUnknown* dataObject) {
  // Every subscriber in the order of connection; answers are not looked at.
  viewEvents_.ForEachSink([&](IUnknown* sink) {
    // Sinks arrive as plain IUnknown; one that does not support IPrViewEvents is passed over.
    CComQIPtr<IPrViewEvents> events(sink);
    if (events) events->OpenDataObject(dataObject);
  });
}

CWnd* SamplingViewer::QueryFor(SFInfo* info) {
  if (!info || !info->m_pDataSource) return nullptr;
  return info->m_pDataSource->QueryPresentation(info->GetCreateContext(), true, nullptr, info);
}

void SamplingViewer::OnViewSwap(SFInfo* info) {
  CWaitCursor wait;
  CWnd* next = QueryFor(info);
  // When the data source answers no presentation, the one on show stays as it is.
  if (!next) return;
  HWND previous = nullptr;
  // The window shown before is only hidden: it may be swapped back.
  SwapIn(next->m_hWnd, &previous);
}

void SamplingViewer::OnOpenAuxView(bool stacked, SFInfo* info) {
  CWnd* aux = QueryFor(info);
  if (!aux) return;
  const HWND main = MainWindow();
  if (!IsAWindow(main)) return;
  // The control id and client size are read before the splitter is built, while main still has its
  // old place; the splitter then takes over both.
  const int id = ::GetDlgCtrlID(main);
  RECT rect{};
  ::GetClientRect(main, &rect);
  // An auxiliary splitter shown already becomes the new one's first pane.
  auto* splitter =
      new RavAradivSplitter(::GetParent(main), WindowObject(main), 100, aux, 250, stacked ? 1 : 0, &auxSplitter_);
  // Splitters can nest: an older one lives on as the first pane, and both were given &auxSplitter_
  // as holder. The field names the outermost, and a splitter clears its holder only while it is
  // named there, so the inner one going cannot wipe this pointer.
  auxSplitter_ = splitter;
  if (splitter->m_hWnd) {
    splitter->SetDlgCtrlID(id);
    // A client rectangle starts at (0, 0), so a main window with a 600 by 400 client area gives a
    // 600 by 400 splitter.
    splitter->MoveWindow(0, 0, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    FitInPane(splitter->m_hWnd);
  }
  LayoutClient();
}

// Takes a split down: it finds the split window around the queried presentation, closes it and
// keeps the other pane. Nothing happens while this viewer has no auxiliary splitter, even if the
// presentation sits in another viewer's.
void SamplingViewer::OnShowAuxView(SFInfo* info) {
  if (!auxSplitter_) return;
  CWnd* aux = QueryFor(info);
  if (!aux || !IsAWindow(aux->m_hWnd)) return;
  // The splitter has two panes, so the neighbour on either side in the window order is the one to
  // keep; the last window in the order has no next, and the previous one is taken.
  HWND sibling = ::GetWindow(aux->m_hWnd, GW_HWNDNEXT);
  if (!sibling) sibling = ::GetWindow(aux->m_hWnd, GW_HWNDPREV);
  const HWND holder = ::GetParent(aux->m_hWnd);
  if (holder == auxSplitter_->m_hWnd) {
    CloseAuxSplitter(sibling);
  } else if (RavAradivSplitter::FromWindow(holder)) {
    // Another viewer's split window: it goes, freeing itself and telling
    // its holder. Any other parent is left alone.
    const int id = ::GetDlgCtrlID(holder);
    const HWND parent = ::GetParent(holder);
    const SFGenericCWnd* framework = SFGenericCWnd::Instance();
    // Destroying a window destroys its children, so the kept pane is first parked under the
    // framework's window. The holder's id and parent are read above because they cannot be asked
    // for afterwards.
    if (sibling) ::SetParent(sibling, framework ? framework->GetHandle() : nullptr);
    ::DestroyWindow(holder);
    // The kept pane takes the place of the destroyed split window, with its parent and its control
    // id.
    if (IsAWindow(sibling)) {
      ::SetParent(sibling, parent);
      ::SetDlgCtrlID(sibling, id);
    }
  }
  LayoutClient();
}

}  // namespace maltroveai
