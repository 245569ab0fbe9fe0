// Property pages over dialog templates.
#include "classlib/proppage.h"

#include <cstring>

#include "base/text.h"
#include "classlib/module.h"
#include "com/runtime.h"

namespace {

// A task-memory copy of a class-library text (null for an empty one).
LPOLESTR TaskText(const CString& text) {
  // An empty text and a failed allocation both give null, so a caller cannot tell them apart.
  if (text.IsEmpty()) return nullptr;
  std::u16string wide = Utf8ToUtf16(static_cast<LPCTSTR>(text));
  // The count is in 16-bit units plus one for the terminator: a four-letter title takes (4 + 1) *
  // 2 = 10 bytes. The receiver of the text frees it with CoTaskMemFree.
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
  if (!out) return nullptr;
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return out;
}

}  // namespace

// Runs a dialog template as a property page that a COM host drives: SetPageSite, then Activate,
// Show or Move, Apply and Deactivate. Calls that need the window return E_UNEXPECTED while there
// is none. Entry points that may load resources or run page code first switch to the module state
// captured in the constructor.
IMPLEMENT_DYNAMIC(COlePropertyPage, CDialog)

COlePropertyPage::COlePropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_nCaptionId(captionId), m_pModuleState(AfxGetModuleState()) {}

COlePropertyPage::~COlePropertyPage() {
  // Destroyed here rather than left to CWnd's destructor, while the object still counts as a
  // COlePropertyPage for virtual calls.
  if (m_hWnd) DestroyWindow();
}

HRESULT COlePropertyPage::SetPageSite(IPropertyPageSite* site) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  // A site is given once and taken away once (null).
  if (site && m_pPageSite) return E_UNEXPECTED;
  m_pPageSite = site;
  return S_OK;
}

HRESULT COlePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  if (!rect) return E_POINTER;
  // One window at a time: the host must call Deactivate before it activates the page again.
  if (m_hWnd) return E_UNEXPECTED;
  if (!Create(m_nIDTemplate, CWnd::FromHandle(parent)) || !m_hWnd) return E_OUTOFMEMORY;
  ::SetWindowPos(m_hWnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

HRESULT COlePropertyPage::Deactivate() {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  if (!m_hWnd) return E_UNEXPECTED;
  DestroyWindow();
  return S_OK;
}

SIZE COlePropertyPage::GetTemplateSize() const {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  const window::DialogTemplate* t = nullptr;
  FindTemplate(&t);
  if (!t) return SIZE{0, 0};
  // Template sizes are in dialog units, 4 to a base width and 8 to a base height. With base units
  // of 8 by 16, a 200 by 100 template gives 200 * 8 / 4 = 400 by 100 * 16 / 8 = 200 pixels.
  const SIZE base = window::DialogBaseUnitsOf(*t);
  return SIZE{t->cx * base.cx / 4, t->cy * base.cy / 8};
}

HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  if (!info) return E_POINTER;
  CString title;
  title.LoadString(m_nCaptionId);
  CString helpFile;
  if (m_nHelpFileId) helpFile.LoadString(m_nHelpFileId);
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = TaskText(title);
  info->size = GetTemplateSize();
  info->pszDocString = nullptr;
  info->pszHelpFile = TaskText(helpFile);
  info->dwHelpContext = m_dwHelpContext;
  return S_OK;
}

HRESULT COlePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  // A zero count with a null array is valid and just empties the list.
  if (count && !objects) return E_POINTER;
  m_Objects.clear();
  for (ULONG i = 0; i < count; ++i) m_Objects.emplace_back(objects[i]);
  return S_OK;
}

HRESULT COlePropertyPage::Show(UINT cmdShow) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  if (!m_hWnd) return E_UNEXPECTED;
  ::ShowWindow(m_hWnd, static_cast<int>(cmdShow));
  return S_OK;
}

HRESULT COlePropertyPage::Move(LPCRECT rect) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  if (!rect) return E_POINTER;
  if (!m_hWnd) return E_UNEXPECTED;
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT COlePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

HRESULT COlePropertyPage::Apply() {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  // Runs before the flag is cleared, so an exception from OnApply leaves the page dirty.
  OnApply();
  SetModifiedFlag(FALSE);
  return S_OK;
}

HRESULT COlePropertyPage::Help(LPCOLESTR helpDir) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  const CString dir = helpDir ? CString(Utf16ToUtf8(helpDir).c_str()) : CString();
  return OnHelp(dir) ? S_OK : E_NOTIMPL;
}

HRESULT COlePropertyPage::TranslateAccelerator(MSG* msg) {
  AFX_MAINTAIN_STATE2 state(m_pModuleState);
  if (!msg) return E_POINTER;
  return PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

void COlePropertyPage::SetModifiedFlag(BOOL modified) {
  // Reduced to TRUE or FALSE so that another nonzero value, such as 2, does not look like a change
  // from TRUE.
  const BOOL dirty = modified ? TRUE : FALSE;
  if (dirty == m_bDirty) return;
  // Stored before the site is told, so a site that calls IsPageDirty from OnStatusChange gets the
  // new answer.
  m_bDirty = dirty;
  if (m_pPageSite) m_pPageSite->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : 0);
}

void COlePropertyPage::SetHelpInfo(UINT helpFileId, DWORD helpContext) {
  m_nHelpFileId = helpFileId;
  m_dwHelpContext = helpContext;
}
