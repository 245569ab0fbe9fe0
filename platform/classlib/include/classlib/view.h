// Documents, views, frames and control bars.
//
// A view's window is created with a CCreateContext naming its document; the
// view joins the document in WM_CREATE and leaves it when destroyed; a view
// deletes itself after its window is gone (PostNcDestroy). WM_INITIALUPDATE
// runs OnInitialUpdate. A document with auto-delete closes itself when its
// last view goes. A frame creates its first view as child id
// AFX_IDW_PANE_FIRST (0xE900) and lays its control bars out on WM_SIZE:
// top bars from the top, bottom bars from the bottom, the pane in between.
// Control bars answer WM_IDLEUPDATECMDUI by updating their items against
// their frame (or owner).
#pragma once

#include "classlib/collections.h"
#include "classlib/wnd.h"

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class COleDataObject;

inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr DWORD AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNCREATE(CDocument)
 public:
  CDocument();
  ~CDocument() override;
  virtual BOOL OnNewDocument();
  virtual void DeleteContents() {}
  virtual void OnCloseDocument();
  virtual void OnChangedViewList();
  void AddView(CView* view);
  void RemoveView(CView* view);
  POSITION GetFirstViewPosition() const { return views_.GetHeadPosition(); }
  CView* GetNextView(POSITION& pos) const;
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  BOOL IsModified() const { return m_bModified; }
  const CString& GetTitle() const { return m_strTitle; }
  void SetTitle(LPCTSTR title) { m_strTitle = title; }
  BOOL m_bAutoDelete = TRUE;
  BOOL m_bModified = FALSE;
  CString m_strTitle;

 private:
  CPtrList views_;
  bool closing_ = false;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView();
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  virtual void OnDraw(CDC* dc) { (void)dc; }
  virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
  // Drag and drop through a registered COleDropTarget (classlib/droptarget.h).
  virtual DWORD OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
  virtual DWORD OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(COleDataObject* data, DWORD effect, CPoint point);
  virtual void OnDragLeave() {}
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnPaint();
  LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

  CDocument* m_pDocument = nullptr;
  DECLARE_MESSAGE_MAP()
};

// Runs a command-update object for every command item of the popup (and of
// its popups) against `target`; items nobody handles are greyed when
// `disableIfNoHandler` is set.
void AfxUpdateMenuCmdUI(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler = TRUE);

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  // Bar alignment and border styles.
  static constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
  static constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
  static constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
  static constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
  static constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
  static constexpr DWORD CBRS_BORDER_TOP = 0x0200;
  static constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
  static constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
  static constexpr DWORD CBRS_TOOLTIPS = 0x0010;

  CControlBar();
  // Updates every item against the target; items without a handler are
  // disabled when `disableIfNoHandler` is set.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
  // The size the bar wants (height of a horizontal bar).
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style; }
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
  DWORD m_dwStyle = 0;
  int m_nFixedHeight = 0;  // the height CalcFixedLayout answers
  DECLARE_MESSAGE_MAP()
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd();
  // Creates the frame (title from string resourceId when one exists) with
  // its first view from the context.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = RECT{0, 0, 400, 300}, CWnd* parent = nullptr, LPCTSTR menuName = nullptr,
              DWORD exStyle = 0, CCreateContext* context = nullptr);
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  CDocument* GetActiveDocument();
  virtual void RecalcLayout(BOOL notify = TRUE);
  void PostNcDestroy() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  // Updates the popup's items through the command routing before it shows.
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  CView* m_pViewActive = nullptr;
  DECLARE_MESSAGE_MAP()

 private:
  CCreateContext* createContext_ = nullptr;
};
