// View, document and frame creation helpers, and the path functions.
#include <unistd.h>

#include "brevik/windows.h"
#include "classlib/module.h"
#include "create_window.h"

namespace {

using brevik::detail::CreateObservedWindow;
using brevik::detail::DeletesItselfWithWindow;
using brevik::detail::DisposeAfterFailure;

// Creates views, documents and frames from runtime classes, and splits file paths. For a view
// class the path is MakeWindowObject, a filled CCreateContext, then CreateWithContext, which makes
// the window and sends the initial update. MakeWindowObject and MakeDocument delete an object of
// the wrong type and answer null, so their callers need only a null test. The public creators
// switch to the framework's module state before doing any of this.
CWnd* MakeWindowObject(CRuntimeClass* cls) {
  if (!cls) return nullptr;
  CObject* object = cls->CreateObject();
  auto* wnd = dynamic_cast<CWnd*>(object);
  if (!wnd) delete object;
  return wnd;
}

// Creates the object's window with the client edge at 0,0 100x100; on
// failure the object is disposed of (once) and null answered.
CWnd* CreateWithContext(CWnd* wnd, DWORD exStyle, unsigned long style, HWND parent, unsigned id,
                        CCreateContext* context, bool initialUpdate) {
  // Asked before creation, because a failed creation may already have deleted wnd together with
  // its window, and its class could no longer be read.
  const bool deletesItself = DeletesItselfWithWindow(wnd);
  const auto outcome = CreateObservedWindow(wnd, exStyle, nullptr, nullptr, static_cast<DWORD>(style), 0, 0, 100, 100,
                                            parent, id, context);
  if (!outcome.created) {
    DisposeAfterFailure(wnd, outcome, deletesItself);
    return nullptr;
  }
  // Sent only once the window exists, so the view's first update runs with a valid handle and the
  // context already processed.
  if (initialUpdate) wnd->SendMessage(WM_INITIALUPDATE);
  return wnd;
}

CDocument* MakeDocument(CRuntimeClass* cls) {
  if (!cls) return nullptr;
  CObject* object = cls->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(object);
  if (!doc) delete object;
  return doc;
}

// A document whose view failed: it goes unless a view already joined it
// (a view's departure then closes an auto-deleting document itself).
void DropDocument(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  if (!pos) delete doc;
}

}  // namespace

// No document goes into the context, so this view stands alone; use CreateViewInDocument to join
// an existing document.
CWnd* CreateMFCView(CRuntimeClass* view, unsigned long style, HWND parent, unsigned id) {
  AFX_MANAGE_STATE(BrevikModuleState());
  CWnd* wnd = MakeWindowObject(view);
  if (!wnd) return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = view;
  return CreateWithContext(wnd, WS_EX_CLIENTEDGE, style, parent, id, &context, true);
}

// Unlike the overload that takes a class, this one sends no WM_INITIALUPDATE; a caller that needs
// the first update has to send it.
CView* CreateMFCView(CView* view, unsigned long style, CWnd* parent, unsigned id) {
  AFX_MANAGE_STATE(BrevikModuleState());
  if (!view) return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = view->GetRuntimeClass();
  // The object is the caller's: only its window is made here.
  return view->Create(nullptr, nullptr, static_cast<DWORD>(style), RECT{0, 0, 100, 100}, parent, id, &context)
             ? view
             : nullptr;
}

namespace {
// A new document with a new view on it; the document goes again when the
// view cannot be made.
CDocument* DocumentWithView(CRuntimeClass* document, CRuntimeClass* view, DWORD exStyle, unsigned long style,
                            HWND parent, unsigned id, CView** outView) {
  // Cleared up front so that each early return leaves the caller with null and not an old pointer.
  if (outView) *outView = nullptr;
  CDocument* doc = MakeDocument(document);
  if (!doc) return nullptr;
  // Runs before the view is made, so the view's initial update meets a document that has been
  // through its new-document step.
  doc->OnNewDocument();
  auto* wnd = dynamic_cast<CView*>(MakeWindowObject(view));
  if (!wnd) {
    DropDocument(doc);
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = view;
  context.m_pCurrentDoc = doc;
  if (!CreateWithContext(wnd, exStyle, style, parent, id, &context, true)) {
    DropDocument(doc);
    return nullptr;
  }
  if (outView) *outView = wnd;
  return doc;
}
}  // namespace

CDocument* CreateMFCDocAndViewPair(CRuntimeClass* document, CRuntimeClass* view, unsigned long style, HWND parent,
                                   unsigned id, CView** outView) {
  AFX_MANAGE_STATE(BrevikModuleState());
  return DocumentWithView(document, view, WS_EX_CLIENTEDGE, style, parent, id, outView);
}

// Differs from CreateMFCDocAndViewPair in the window styles: WS_CHILD is added to the caller's
// style and no client edge is set.
CDocument* CreateTuningAssitant(CRuntimeClass* document, CRuntimeClass* view, unsigned long style, CWnd* parent,
                                unsigned id, CView** outView) {
  AFX_MANAGE_STATE(BrevikModuleState());
  return DocumentWithView(document, view, 0, style | WS_CHILD, parent ? parent->GetSafeHwnd() : nullptr, id, outView);
}

namespace {
CView* ViewInDocument(CDocument* document, CRuntimeClass* view, unsigned long style, HWND parent, unsigned id,
                      DWORD exStyle) {
  // The caller's document is never deleted here: it may have other views
  // and the caller still holds it.
  auto* wnd = dynamic_cast<CView*>(MakeWindowObject(view));
  if (!wnd) return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = view;
  context.m_pCurrentDoc = document;
  // The cast holds because CreateWithContext returns either the same wnd, already checked to be a
  // CView, or null.
  return static_cast<CView*>(CreateWithContext(wnd, exStyle, style, parent, id, &context, true));
}
}  // namespace

CView* CreateViewInDocument(CDocument* document, CRuntimeClass* view, unsigned long style, CWnd* parent, unsigned id) {
  AFX_MANAGE_STATE(BrevikModuleState());
  return ViewInDocument(document, view, style | WS_CHILD, parent ? parent->GetSafeHwnd() : nullptr, id, 0);
}

// Passes the style through unchanged and adds a client edge, so a caller wanting a child window
// must include WS_CHILD itself; CreateViewInDocument adds it.
CView* CreateViewInDocumentEx(CDocument* document, CRuntimeClass* view, unsigned long style, HWND parent, unsigned id) {
  AFX_MANAGE_STATE(BrevikModuleState());
  return ViewInDocument(document, view, style, parent, id, WS_EX_CLIENTEDGE);
}

CFrameWnd* CreateMFCMDIFrame(unsigned resourceId, CRuntimeClass* frame, CDocument* document, CRuntimeClass* view) {
  AFX_MANAGE_STATE(BrevikModuleState());
  auto* wnd = dynamic_cast<CFrameWnd*>(MakeWindowObject(frame));
  if (!wnd) return nullptr;
  // LoadFrame hands this context to the frame's client creation, which by default builds a view of
  // m_pNewViewClass on m_pCurrentDoc. This function sends no WM_INITIALUPDATE.
  CCreateContext context;
  context.m_pNewViewClass = view;
  context.m_pCurrentDoc = document;
  if (!wnd->LoadFrame(resourceId, 0x00CF8000u, nullptr, &context)) return nullptr;  // a frame deletes itself
  (void)wnd->GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
  return wnd;
}

// Paths.
void SplitFullPath(CString path, CString* drive, CString* directory, CString* fileName, CString* extension) {
  // path is a by-value copy, so an output pointer may refer to the very string the caller passed
  // in.
  const std::string& p = path.str();
  std::size_t start = 0;
  std::string d;
  // "C:\dir\a.tar.gz" splits into "C:", "\dir\", "a.tar" and ".gz"; joining the four parts gives
  // the input back.
  if (p.size() >= 2 && p[1] == ':') {
    d = p.substr(0, 2);
    start = 2;
  }
  const std::size_t lastSep = p.find_last_of("\\/");
  std::string dir, file;
  // The second test matters when the separator lies inside the two-character prefix. For "/:x"
  // lastSep is 0 and start is 2, and the length 0 + 1 - 2 would wrap to a huge unsigned value;
  // instead "x" becomes the file.
  if (lastSep != std::string::npos && lastSep >= start) {
    dir = p.substr(start, lastSep + 1 - start);
    file = p.substr(lastSep + 1);
  } else {
    file = p.substr(start);
  }
  // Searched in the file part only, so the dot in "C:\v1.2\readme" yields no extension. A leading
  // dot counts: ".profile" has an empty name and the extension ".profile".
  const std::size_t dot = file.find_last_of('.');
  std::string name = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  // Each output is optional; null skips that part.
  if (drive) *drive = CString(d);
  if (directory) *directory = CString(dir);
  if (fileName) *fileName = CString(name);
  if (extension) *extension = CString(ext);
}

// Returns the extension with its dot and its case unchanged, or an empty string for a null path or
// a file without a dot.
CString GetFileExtension(CString* path) {
  if (!path) return CString();
  CString ext;
  SplitFullPath(*path, nullptr, nullptr, nullptr, &ext);
  return ext;
}

// Tests existence only: a directory also answers true, and true does not mean the file can be
// read.
bool IsFileExists(const char* path) { return path && *path && access(path, F_OK) == 0; }
