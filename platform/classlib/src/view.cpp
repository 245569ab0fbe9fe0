// Documents and their views, frames with their first pane and bar layout,
// and control bars' idle update.
#include "classlib/view.h"

#include "classlib/app.h"
#include "classlib/menu.h"
#include "classlib/module.h"

// Ties documents to their views and lays out the frame around them. A frame's WM_CREATE builds the
// first view from the creation context, and the view's own WM_CREATE adds it to the document. From
// then on the document's list and the view's m_pDocument must agree, so both change together in
// AddView and RemoveView. Commands travel from the active view to its document, then to the frame
// and the application. Views and frames delete themselves once their window is gone, and an
// auto-deleting document goes with its last view.
IMPLEMENT_DYNCREATE(CDocument, CCmdTarget)

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Views outliving their document forget it.
  for (POSITION p = views_.GetHeadPosition(); p;) static_cast<CView*>(views_.GetNext(p))->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Set first because each removal below reaches OnChangedViewList, which would otherwise start a
  // second close, and a second delete, when the last view goes.
  closing_ = true;
  // Destroying a view removes it from the list.
  while (!views_.IsEmpty()) {
    auto* v = static_cast<CView*>(views_.GetHead());
    // DestroyWindow ends in PostNcDestroy, which deletes the view, and its destructor calls
    // RemoveView. A view without a window has no such path, so it is unlinked directly and not
    // deleted.
    if (v->m_hWnd) {
      v->DestroyWindow();
    } else {
      RemoveView(v);
    }
  }
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

void CDocument::OnChangedViewList() {
  // The last view's departure closes an auto-deleting document. The document may be gone on
  // return, so callers touch no member afterwards.
  if (views_.IsEmpty() && m_bAutoDelete && !closing_) OnCloseDocument();
}

void CDocument::AddView(CView* view) {
  // Adding the same view again is ignored, which keeps it from standing twice in the list.
  if (!view || view->m_pDocument == this) return;
  views_.AddTail(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  POSITION p = views_.Find(view);
  if (!p) return;
  views_.RemoveAt(p);
  view->m_pDocument = nullptr;
  OnChangedViewList();
}

CView* CDocument::GetNextView(POSITION& pos) const { return static_cast<CView*>(views_.GetNext(pos)); }

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  for (POSITION p = views_.GetHeadPosition(); p;) {
    // Moves p on before the view is called, so the loop no longer depends on this view's list
    // entry.
    CView* v = GetNextView(p);
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
  }
}

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxDefaultWndClass();
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // lpCreateParams is cast without a check, so whoever creates a view must pass a CCreateContext
  // or null there.
  auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  CFrameWnd* frame = GetParentFrame();
  // Cleared without notification: the view is on its way out, and the frame must not route
  // commands to it any more.
  if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  OnDraw(AfxDcFromHandle(dc));
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

DWORD CView::OnDragEnter(COleDataObject*, DWORD, CPoint) { return 0; }
DWORD CView::OnDragOver(COleDataObject*, DWORD, CPoint) { return 0; }
BOOL CView::OnDrop(COleDataObject*, DWORD, CPoint) { return FALSE; }

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // Then the document.
  return m_pDocument ? m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

CSize CControlBar::CalcFixedLayout(BOOL, BOOL horizontal) {
  CRect r;
  CWnd* parent = GetParent();
  if (parent) parent->GetClientRect(&r);
  return horizontal ? CSize(r.Width(), m_nFixedHeight) : CSize(m_nFixedHeight, r.Height());
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  // The style test lets a bar that is itself shown be updated while its parent is still hidden.
  if (!IsWindowVisible() && !(GetStyle() & WS_VISIBLE)) return 0;
  CFrameWnd* target = DYNAMIC_DOWNCAST(CFrameWnd, GetOwner());
  if (!target) target = GetParentFrame();
  OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
  return 0;
}

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

void AfxUpdateMenuCmdUI(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler) {
  if (!popup || !target) return;
  CCmdUI ui;
  ui.m_pMenu = popup;
  ui.m_nIndexMax = popup->GetMenuItemCount();
  for (UINT i = 0; i < ui.m_nIndexMax; ++i) {
    if (CMenu* sub = popup->GetSubMenu(static_cast<int>(i))) {
      // Submenus are updated in the same pass, to any depth, with the same target.
      AfxUpdateMenuCmdUI(sub, target, disableIfNoHandler);
      continue;
    }
    UINT id = popup->GetMenuItemID(static_cast<int>(i));
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separators
    ui.m_nIndex = i;
    ui.m_nID = id;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  if (!sysMenu) AfxUpdateMenuCmdUI(popup, this, TRUE);
}

CFrameWnd::CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, LPCTSTR,
                       DWORD exStyle, CCreateContext* context) {
  // Stored before CreateEx because WM_CREATE arrives during that call, and OnCreate falls back on
  // this pointer when the structure carries none.
  createContext_ = context;
  BOOL ok = CreateEx(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr, nullptr, context);
  return ok;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  CString title = AfxLoadString(resourceId);
  // A title of several "\n" parts keeps its first part.
  int nl = title.Find('\n');
  if (nl >= 0) title = title.Left(nl);
  if (!Create(nullptr, title, style, RECT{0, 0, 400, 300}, parent, nullptr, 0, context)) return FALSE;
  if (HINSTANCE h = AfxFindResourceHandle(resourceId, AfxResourceKind::Menu))
    ::SetMenu(m_hWnd, ::LoadMenuA(h, MAKEINTRESOURCEA(resourceId)));
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (!context) context = createContext_;
  // Returning -1 makes the window's creation fail, so a frame whose first view cannot be made is
  // not created either.
  if (!OnCreateClient(cs, context)) return -1;
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (!context || !context->m_pNewViewClass) return nullptr;
  CObject* obj = context->m_pNewViewClass->CreateObject();
  // The type is checked before the cast; an object of another class is deleted and reported as a
  // failure.
  auto* view = obj && obj->IsKindOf(RUNTIME_CLASS(CWnd)) ? static_cast<CWnd*>(obj) : nullptr;
  if (!view) {
    delete obj;
    return nullptr;
  }
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context)) return nullptr;
  // The first view becomes active without an OnActivateView call; later ones leave the active view
  // alone.
  if (auto* v = DYNAMIC_DOWNCAST(CView, view); v && !m_pViewActive) m_pViewActive = v;
  return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pViewActive;
  if (old == view) return;
  // Changed before the callbacks, so GetActiveView already gives the new view inside them. The old
  // view hears first, then the new one.
  m_pViewActive = view;
  if (notify) {
    if (old) old->OnActivateView(FALSE, view, old);
    if (view) view->OnActivateView(TRUE, view, old);
  }
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

// Bars take strips off the client area in child order, and the first pane gets what is left. In a
// client 300 high, a 28-high top bar and a 20-high bottom bar leave the pane at y = 28 with height
// 280 - 28 = 252. If the bars need more than there is, the height stops at 0.
void CFrameWnd::RecalcLayout(BOOL) {
  CRect client;
  GetClientRect(&client);
  int top = client.top, bottom = client.bottom;
  CWnd* pane = nullptr;
  for (CWnd* c = GetTopWindow(); c; c = c->GetNextWindow()) {
    if (static_cast<UINT>(c->GetDlgCtrlID()) == AFX_IDW_PANE_FIRST) pane = c;
    // Looked up in the permanent map because a temporary object is a plain CWnd and would never
    // pass the cast to CControlBar.
    auto* bar = DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(c->m_hWnd));
    if (!bar || !(bar->GetStyle() & WS_VISIBLE)) continue;
    CSize size = bar->CalcFixedLayout(TRUE, TRUE);
    if (bar->m_dwStyle & CControlBar::CBRS_ALIGN_BOTTOM) {
      bottom -= size.cy;
      bar->SetWindowPos(nullptr, client.left, bottom, client.Width(), size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (bar->m_dwStyle & CControlBar::CBRS_ALIGN_TOP) {
      bar->SetWindowPos(nullptr, client.left, top, client.Width(), size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      top += size.cy;
    }
  }
  if (pane)
    pane->SetWindowPos(nullptr, client.left, top, client.Width(), std::max(0, bottom - top),
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWnd::OnSize(UINT type, int, int) {
  // A minimized frame has no useful client area, so the layout is kept until it is restored.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::PostNcDestroy() { delete this; }

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active view (and through it its document) first, then the frame.
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}
