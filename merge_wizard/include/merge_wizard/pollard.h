// The merge wizard: the class PrPollard of the Pollard server (its wizard
// method collects the options of a merge of activity results into the
// caller's property bag), the identifiers of the library, the property-bag
// keys, and the two pieces of a run that depend on where the host program
// lives: the resource library PollardRes and the help files.
//
// PollardRes is a resource script read as data (nothing of it runs): the
// text of Pollard's string 1 appended to the host program's full file name,
// normalised, names it (the host program's own folder in this layout, where
// every binary of the analyzer sits). The path is bounded like the
// program-name buffer it grows from: longer than kMaxProgramPath - 1
// characters, it is not used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "oleaut/dispatch.h"
#include "window/winuser.h"

inline constexpr CLSID CLSID_PrPollard = MakeGuid("{B7711035-2A26-11D4-8A5E-00A0C9220C97}");
inline constexpr GUID LIBID_POLLARDLib = MakeGuid("{B7711021-2A26-11D4-8A5E-00A0C9220C97}");

struct IPrPollard : IDispatch {};
PELORIN_INTERFACE_ID(IPrPollard, "{B7711034-2A26-11D4-8A5E-00A0C9220C97}");

namespace pollard {

// The keys, in the order they are written after OK.
inline constexpr const char16_t* kResultName = u"MA_ResultName";
inline constexpr const char16_t* kModuleCheck = u"MA_ModuleCheck";
inline constexpr const char16_t* kProcessCheck = u"MA_ProcessCheck";
inline constexpr const char16_t* kMergeModuleInstances = u"MA_MergeModuleInstances";
inline constexpr const char16_t* kMergeProcessInstances = u"MA_MergeProcessInstances";
inline constexpr const char16_t* kShowLog = u"MA_ShowLog";
inline constexpr const char16_t* kShowInfo = u"MA_ShowInfo";

// The size of the buffer the program's file name is read into.
inline constexpr std::size_t kMaxProgramPath = 1024;

// The resource library's path for a program file and the suffix text; none
// when the program file is empty or the result does not fit.
std::optional<std::string> ResourceLibraryPath(std::string_view programFile, std::string_view suffix);

// Loads PollardRes for one run and makes it the current module's resource
// handle; on destruction the module's own instance is the resource handle
// again. With no program file, a missing or damaged library, Pollard's own
// resources stay in use.
class ResourceLibraryGuard {
 public:
  // programFile: the host program's full file name ("" = none).
  explicit ResourceLibraryGuard(std::string_view programFile);
  ~ResourceLibraryGuard();
  ResourceLibraryGuard(const ResourceLibraryGuard&) = delete;
  ResourceLibraryGuard& operator=(const ResourceLibraryGuard&) = delete;
  HINSTANCE Library() const { return library_; }

 private:
  HINSTANCE library_ = nullptr;
};

// The running program's full file name, or "" when it cannot be told or
// does not fit kMaxProgramPath.
std::string ProgramFile();

// A help file named relative to the program's folder ("..\\Help\\x.chm"),
// as a full path in the installation; `relative` as given when there is no
// program file.
std::string InstallationPath(std::string_view programFile, std::string_view relative);

}  // namespace pollard
