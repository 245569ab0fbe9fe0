// COlePropertyPage: a property page over a dialog template, the operations
// of IPropertyPage (com/control.h) for a COM object that holds the page.
//
// Activate makes the dialog from its template as a modeless child of the
// frame's window at the given rectangle (WM_INITDIALOG loads the page);
// Deactivate destroys it. GetPageInfo answers the title (a string of the
// current module), the template's size in pixels at the base units of the
// template's own font (fixed: they never depend on the window made), the
// help file and the help context. The page is dirty from SetModifiedFlag
// until Apply: every change of the state is told to the site
// (OnStatusChange with PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE, 0 when
// clean). Apply runs OnApply, clears the state and answers S_OK.
//
// Each operation runs in the module state current when the page was made
// (or the one SetModuleState gives), so the page finds its own template and
// strings whoever calls.
//
// PropertyPageFace is IPropertyPage forwarding to the page an object holds:
// a COM class derives from it (and com::ObjectRoot) and answers Page().
#pragma once

#include <vector>

#include "classlib/dialog.h"
#include "classlib/module.h"
#include "com/ptr.h"
#include "ctlhost/control.h"

class COlePropertyPage : public CDialog {
  DECLARE_DYNAMIC(COlePropertyPage)
 public:
  COlePropertyPage(UINT templateId, UINT captionId);
  ~COlePropertyPage() override;
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  // The operations of IPropertyPage, in its slot order.
  HRESULT SetPageSite(IPropertyPageSite* site);
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal);
  HRESULT Deactivate();
  HRESULT GetPageInfo(PROPPAGEINFO* info);
  HRESULT SetObjects(ULONG count, IUnknown** objects);
  HRESULT Show(UINT cmdShow);
  HRESULT Move(LPCRECT rect);
  HRESULT IsPageDirty();
  HRESULT Apply();
  HRESULT Help(LPCOLESTR helpDir);
  HRESULT TranslateAccelerator(MSG* msg);

  // Dirty state; the site hears of each change.
  void SetModifiedFlag(BOOL modified = TRUE);
  BOOL IsModified() const { return m_bDirty; }
  // Help file (a string of the current module, 0 for none) and context.
  void SetHelpInfo(UINT helpFileId, DWORD helpContext);
  // The template's size in pixels at its font's base units; {0, 0} without
  // a template.
  SIZE GetTemplateSize() const;
  void SetModuleState(AFX_MODULE_STATE* state) { m_pModuleState = state; }

  IPropertyPageSite* GetPageSite() const { return m_pPageSite; }
  ULONG GetObjectCount() const { return static_cast<ULONG>(m_Objects.size()); }
  IUnknown* GetPageObject(ULONG i) const { return i < m_Objects.size() ? m_Objects[i].p : nullptr; }

 protected:
  // Writes the page's values back; the state is cleared after it.
  virtual void OnApply() {}
  // Help for the page as a whole; FALSE answers E_NOTIMPL.
  virtual BOOL OnHelp(LPCTSTR /*helpDir*/) { return FALSE; }
  // Enter and Escape belong to the frame's dialog, not to the page.
  void OnOK() override {}
  void OnCancel() override {}

  UINT m_nCaptionId;
  UINT m_nHelpFileId = 0;
  DWORD m_dwHelpContext = 0;

 private:
  CComPtr<IPropertyPageSite> m_pPageSite;
  std::vector<CComPtr<IUnknown>> m_Objects;
  BOOL m_bDirty = FALSE;
  AFX_MODULE_STATE* m_pModuleState;
};

class PropertyPageFace : public IPropertyPage {
 public:
  HRESULT SetPageSite(IPropertyPageSite* site) override { return Page().SetPageSite(site); }
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override { return Page().Activate(parent, rect, modal); }
  HRESULT Deactivate() override { return Page().Deactivate(); }
  HRESULT GetPageInfo(PROPPAGEINFO* info) override { return Page().GetPageInfo(info); }
  HRESULT SetObjects(ULONG count, IUnknown** objects) override { return Page().SetObjects(count, objects); }
  HRESULT Show(UINT cmdShow) override { return Page().Show(cmdShow); }
  HRESULT Move(LPCRECT rect) override { return Page().Move(rect); }
  HRESULT IsPageDirty() override { return Page().IsPageDirty(); }
  HRESULT Apply() override { return Page().Apply(); }
  HRESULT Help(LPCOLESTR helpDir) override { return Page().Help(helpDir); }
  HRESULT TranslateAccelerator(MSG* msg) override { return Page().TranslateAccelerator(msg); }

 protected:
  ~PropertyPageFace() = default;
  virtual COlePropertyPage& Page() = 0;
};
