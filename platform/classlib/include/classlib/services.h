// Services the class library asks of the user, injected so tests and the
// command line can answer them: the wait cursor (counted and recorded), file
// dialogs (scripted answers; cancelled, with a note on standard error, when
// nobody scripts them) and the help service's What's-This popups (recorded).
// Message boxes are the window system's service (window/system.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "classlib/cmdtarget.h"
#include "classlib/cstring.h"

namespace classlib {

void WaitCursorBegin();
void WaitCursorEnd();
void WaitCursorRestore();
// Current nesting depth, and how many times the cursor turned to waiting.
int WaitCursorDepth();
int WaitCursorShownCount();

struct FileDialogRequest {
  bool open;               // open (true) or save
  std::string defaultExt;  // without or with the dot, as given
  std::string fileName;    // the initial name
  DWORD flags;
  std::string filter;  // "Text|*.x|...||" form
};
struct FileDialogAnswer {
  int result;        // IDOK or IDCANCEL
  std::string path;  // the chosen path when IDOK
};
using FileDialogScript = std::function<FileDialogAnswer(const FileDialogRequest&)>;
void SetFileDialogScript(FileDialogScript script);
std::vector<FileDialogRequest> TakeFileDialogRequests();

struct HelpPopup {
  std::string helpFile;
  UINT command;
  DWORD_PTR data;  // the context id or pointer the caller passed
};
void ShowHelpPopup(const HelpPopup& popup);
std::vector<HelpPopup> TakeHelpPopups();

}  // namespace classlib

// A wait cursor for the life of the object.
class CWaitCursor {
 public:
  CWaitCursor() { classlib::WaitCursorBegin(); }
  ~CWaitCursor() { classlib::WaitCursorEnd(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore() { classlib::WaitCursorRestore(); }
};

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

class CWnd;

// The file dialog: DoModal hands the request to the script and answers its
// result; GetPathName and its siblings take the chosen path apart.
class CFileDialog {
 public:
  CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  virtual INT_PTR DoModal();
  CString GetPathName() const { return path_; }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  struct {
    DWORD Flags;
  } m_ofn;

 private:
  BOOL open_;
  CString defaultExt_, fileName_, filter_, path_;
};

// WinHelp-style entry: the popups of the help service.
BOOL WinHelpPopup(LPCTSTR helpFile, UINT command, DWORD_PTR data);
