// The injectable services: wait cursor, file dialogs and help popups.
#include "classlib/services.h"

#include <cstdio>
#include <mutex>

#include "window/winuser.h"

namespace {
// Keeps the wait cursor's nesting count, answers file dialogs through an installed script, and
// queues file dialog requests and help popups until they are taken. All of it lives in one
// process-wide state guarded by a single mutex, which is not recursive, so code holding it must
// not call another function here that locks. CFileDialog records its request, asks the script, and
// derives name, extension and title from the path it got back.
struct ServiceState {
  std::mutex mu;
  int waitDepth = 0;
  int waitShown = 0;
  HCURSOR before = nullptr;
  classlib::FileDialogScript fileScript;
  std::vector<classlib::FileDialogRequest> fileRequests;
  std::vector<classlib::HelpPopup> popups;
};
ServiceState& St() {
  // Allocated once and never freed, so the services still work while other static objects are
  // being destroyed.
  static auto* s = new ServiceState;
  return *s;
}
}  // namespace

namespace classlib {

void WaitCursorBegin() {
  std::lock_guard lock(St().mu);
  // Only the outermost begin saves the cursor and counts as shown; nested ones just raise the
  // depth.
  if (St().waitDepth++ == 0) {
    St().before = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    ++St().waitShown;
  }
}

void WaitCursorEnd() {
  std::lock_guard lock(St().mu);
  if (St().waitDepth == 0) return;  // an unbalanced end is ignored
  if (--St().waitDepth == 0) ::SetCursor(St().before ? St().before : ::LoadCursorA(nullptr, IDC_ARROW));
}

void WaitCursorRestore() {
  std::lock_guard lock(St().mu);
  if (St().waitDepth > 0) ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

int WaitCursorDepth() {
  std::lock_guard lock(St().mu);
  return St().waitDepth;
}

int WaitCursorShownCount() {
  std::lock_guard lock(St().mu);
  return St().waitShown;
}

void SetFileDialogScript(FileDialogScript script) {
  std::lock_guard lock(St().mu);
  St().fileScript = std::move(script);
}

std::vector<FileDialogRequest> TakeFileDialogRequests() {
  std::lock_guard lock(St().mu);
  auto out = std::move(St().fileRequests);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  St().fileRequests.clear();
  return out;
}

void ShowHelpPopup(const HelpPopup& popup) {
  std::lock_guard lock(St().mu);
  St().popups.push_back(popup);
}

std::vector<HelpPopup> TakeHelpPopups() {
  std::lock_guard lock(St().mu);
  auto out = std::move(St().popups);
  St().popups.clear();
  return out;
}

}  // namespace classlib

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd*)
    : m_ofn{flags}, open_(openFileDialog), defaultExt_(defaultExt), fileName_(fileName), filter_(filter) {}

INT_PTR CFileDialog::DoModal() {
  classlib::FileDialogRequest req{open_ != FALSE, defaultExt_.str(), fileName_.str(), m_ofn.Flags, filter_.str()};
  classlib::FileDialogScript script;
  {
    std::lock_guard lock(St().mu);
    St().fileRequests.push_back(req);
    // The script is copied and called after the lock is released, because it may run for long or
    // use these services itself.
    script = St().fileScript;
  }
  if (!script) {
    std::fprintf(stderr, "[file dialog] %s \"%s\" (%s): cancelled, nobody answers\n", open_ ? "open" : "save",
                 fileName_.GetString(), filter_.GetString());
    return IDCANCEL;
  }
  classlib::FileDialogAnswer a = script(req);
  if (a.result == IDOK) path_ = CString(a.path);
  return a.result;
}

CString CFileDialog::GetFileName() const {
  // ReverseFind gives -1 when there is no separator, so Mid(0) returns the whole path. For
  // "C:\a/b.txt" the later separator, at 4, wins and gives "b.txt".
  int slash = std::max(path_.ReverseFind('\\'), path_.ReverseFind('/'));
  return path_.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // Only the last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

BOOL WinHelpPopup(LPCTSTR helpFile, UINT command, DWORD_PTR data) {
  classlib::ShowHelpPopup(classlib::HelpPopup{helpFile ? helpFile : "", command, data});
  return TRUE;
}
