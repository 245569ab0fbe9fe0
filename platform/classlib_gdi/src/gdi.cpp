// The drawing objects' handle maps, the members that do more than one
// forward, the paint/client/window contexts, and the CDC factory the class
// library's handlers (OnEraseBkgnd, CView::OnDraw) get their CDC from,
// installed when this library loads.
#include <cstdlib>

#include "classlib/module.h"
#include "classlib_gdi/afxgdi.h"
#include "handlemap.h"

namespace {

using classlib_gdi::HandleMap;

// Builds a wrapper of the class that matches the handle's kind, for a handle that no program
// object has attached.
CGdiObject* MakeTempObject(void* h) {
  CGdiObject* o = nullptr;
  switch (::GetObjectType(h)) {
    case OBJ_PEN: o = new CPen; break;
    case OBJ_BRUSH: o = new CBrush; break;
    case OBJ_FONT: o = new CFont; break;
    case OBJ_BITMAP: o = new CBitmap; break;
    case OBJ_REGION: o = new CRgn; break;
    default: return nullptr;  // dead or not a drawing object
  }
  // Set directly rather than with Attach, which would register the wrapper through Objects() as if
  // the program had attached it.
  o->m_hObject = h;
  return o;
}

HandleMap<CGdiObject>& Objects() {
  // Allocated once and not freed, so the map stays usable while other static objects are destroyed
  // at exit. The second function empties a wrapper without deleting the drawing object, which it
  // only borrows.
  static auto* m = new HandleMap<CGdiObject>(MakeTempObject, [](CGdiObject* o) { o->m_hObject = nullptr; });
  return *m;
}

HandleMap<CDC>& Contexts() {
  static auto* m = new HandleMap<CDC>(
      [](void* h) -> CDC* {
        DWORD kind = ::GetObjectType(h);
        // Only ordinary and memory contexts are wrapped; other kinds, such as metafile contexts,
        // give null.
        if (kind != OBJ_DC && kind != OBJ_MEMDC) return nullptr;
        auto* dc = new CDC;
        dc->m_hDC = dc->m_hAttribDC = static_cast<HDC>(h);
        return dc;
      },
      [](CDC* dc) { dc->m_hDC = dc->m_hAttribDC = nullptr; });
  return *m;
}

HandleMap<CImageList>& ImageLists() {
  static auto* m = new HandleMap<CImageList>(
      [](void* h) -> CImageList* {
        auto list = static_cast<HIMAGELIST>(h);
        int cx = 0, cy = 0;
        // An image list is not a kind GetObjectType knows, so asking for its icon size serves as
        // the validity test; the sizes are not used.
        if (!::ImageList_GetIconSize(list, &cx, &cy)) return nullptr;
        auto* o = new CImageList;
        o->m_hImageList = list;
        return o;
      },
      [](CImageList* o) { o->m_hImageList = nullptr; });
  return *m;
}

CDC* DcFactory(HDC dc) { return CDC::FromHandle(dc); }

}  // namespace

bool AfxInstallGdiDcFactory() {
  AfxSetDcFactory(DcFactory);
  return true;
}

// CGdiObject.

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return Objects().Find(h); }

BOOL CGdiObject::Attach(HGDIOBJ h) {
  // Refusing null lets callers pass the result of a create function straight in: a failed creation
  // simply becomes FALSE.
  if (!h || m_hObject) return FALSE;
  m_hObject = h;
  m_bStock = false;
  Objects().Add(h, this);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) Objects().Remove(h, this);
  m_hObject = nullptr;
  m_bStock = false;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Read before Detach, which resets the flag.
  bool stock = m_bStock;
  HGDIOBJ h = Detach();
  // Stock objects belong to the system, so they are only let go and the call still reports
  // success. Others leave the map before deletion, as the system may reuse the handle value.
  return stock ? TRUE : ::DeleteObject(h);
}

BOOL CGdiObject::CreateStockObject(int index) {
  if (!Attach(::GetStockObject(index))) return FALSE;
  // Must follow Attach, which clears the flag.
  m_bStock = true;
  return TRUE;
}

// Brushes, fonts and bitmaps.

CBrush::CBrush(CBitmap* bitmap) { CreatePatternBrush(bitmap); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) { return bitmap ? Attach(::CreatePatternBrush(*bitmap)) : FALSE; }

BOOL CBrush::CreateSysColorBrush(int index) {
  if (!Attach(::GetSysColorBrush(index))) return FALSE;
  // System colour brushes are the system's too, so they are marked to keep DeleteObject from
  // destroying them.
  m_bStock = true;
  return TRUE;
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC* dc) {
  LOGFONT lf{};
  // Still in tenths of a point here; CreatePointFontIndirect converts it.
  lf.lfHeight = pointSize;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (face) {
    std::size_t i = 0;
    // Stops one short of the field, so longer names are cut to 31 characters and the terminator
    // fits.
    for (; face[i] && i + 1 < sizeof lf.lfFaceName; ++i) lf.lfFaceName[i] = face[i];
    lf.lfFaceName[i] = '\0';
  }
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
  if (!font) return FALSE;
  // Without a context the screen's is borrowed, just to supply the resolution and mapping.
  HDC screen = dc ? nullptr : ::GetDC(nullptr);
  HDC h = dc ? dc->m_hDC : screen;
  LOGFONT lf = *font;
  // Tenths of a point to device pixels, then to logical units of the context.
  POINT pt{0, ::MulDiv(font->lfHeight, ::GetDeviceCaps(h, LOGPIXELSY), 720)};
  // Converting the origin as well cancels any shift of it. At 96 pixels per inch, 120 (12 points)
  // gives 120 * 96 / 720 = 16 pixels; with a viewport origin of 10 the two points become 6 and
  // -10, still 16 apart.
  POINT org{0, 0};
  ::DPtoLP(h, &pt, 1);
  ::DPtoLP(h, &org, 1);
  // A negative height asks for character height rather than cell height; abs covers mappings whose
  // y axis points up.
  lf.lfHeight = -std::abs(pt.y - org.y);
  if (screen) ::ReleaseDC(nullptr, screen);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
BOOL CBitmap::LoadBitmap(LPCTSTR name) { return Attach(::LoadBitmapA(AfxGetResourceHandle(), name)); }

CSize CBitmap::GetSize() const {
  BITMAP bm{};
  if (!GetBitmap(&bm)) return CSize();
  return CSize(bm.bmWidth, bm.bmHeight);
}

// CDC.

CDC* CDC::FromHandle(HDC dc) { return Contexts().Find(dc); }

BOOL CDC::Attach(HDC dc) {
  if (!dc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = dc;
  Contexts().Add(dc, this);
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  if (dc) Contexts().Remove(dc, this);
  m_hDC = m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detach runs first, so the map no longer holds the handle when it is destroyed.
  return ::DeleteDC(Detach());
}

CBrush* CDC::GetHalftoneBrush() {
  // Made on the first call and shared by all later ones, so callers must not delete it.
  static CBrush* brush = [] {
    // Alternate pixels set, rows shifted by one: monochrome rows padded to 16 bits.
    static const WORD kRows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, kRows);
    auto* b = new CBrush;
    // The brush does not need the bitmap once created, so the pattern can be deleted straight
    // after.
    b->Attach(::CreatePatternBrush(pattern));
    ::DeleteObject(pattern);
    return b;
  }();
  return brush;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  // Zeroed so that a failed call answers (0, 0); the methods below do the same.
  POINT old{};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CPoint CDC::GetViewportOrg() const {
  POINT p{};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::GetCurrentPosition() const {
  POINT p{};
  ::GetCurrentPositionEx(m_hDC, &p);
  return p;
}

// Opaque text output with no text paints the rectangle in the background colour, so no brush is
// needed. The context keeps that background colour afterwards.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  ::SetBkColor(m_hDC, color);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left edges stop one pixel short, leaving the shared corners to bottomRight. For a
  // 10 by 5 frame at (0, 0), the top covers x 0 to 8, the left y 0 to 3, the right column is x 9
  // and the bottom row y 4.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  SIZE s{};
  ::GetTextExtentPoint32A(m_hDC, text, count, &s);
  return s;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(AfxGetSafeHwnd(wnd)) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  // Detach gives null when BeginPaint failed or the context was already detached, and then there
  // is no painting to end.
  if (Detach()) ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(AfxGetSafeHwnd(wnd)) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() {
  // A context from GetDC is released, not deleted; detaching first leaves the base part without a
  // handle when it is destroyed.
  if (HDC dc = Detach()) ::ReleaseDC(m_hWnd, dc);
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(AfxGetSafeHwnd(wnd)) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() {
  if (HDC dc = Detach()) ::ReleaseDC(m_hWnd, dc);
}

// CImageList.

CImageList* CImageList::FromHandle(HIMAGELIST list) { return ImageLists().Find(list); }

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list || m_hImageList) return FALSE;
  m_hImageList = list;
  ImageLists().Add(list, this);
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  if (list) ImageLists().Remove(list, this);
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ::ImageList_Destroy(Detach());
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  return Create(MAKEINTRESOURCE(bitmapId), cx, grow, mask);
}

BOOL CImageList::Create(LPCTSTR bitmapName, int cx, int grow, COLORREF mask) {
  // Only the image width is given: the height is the bitmap's, and the count follows from its
  // width, so a 64 by 16 bitmap with cx 16 makes four images.
  return Attach(::ImageList_LoadImageA(AfxGetResourceHandle(), bitmapName, cx, grow, mask, IMAGE_BITMAP, 0));
}
