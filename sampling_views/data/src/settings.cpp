// Settings files, section names, the INI primitives, the setting functions
// and the library services beside them.
#include "maltrove/data/settings.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "brevik/component.h"
#include "brevik/profile.h"
#include "brevik/windows.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/file_stamp.h"
#include "maltrove/module.h"
#include "os/file_store.h"
#include "profile/profile.h"
#include "registry/registry.h"

// Reads and writes the settings kept in INI files, and supplies the embedded templates, the
// library folder and the list of known system modules. Each named setting picks a file, a section
// and a key, then passes through a SerializeToINI overload to ReadOrWrite, which answers from
// values kept in memory or goes to the file. The general file is made from the default template
// when it is missing, and a result set's own file starts as a copy of the general one. Whatever
// writes a settings file must also call ForgetKeptValues, or later reads may answer with old
// values.
extern const unsigned char maltrove_template_1027[];
extern const std::size_t maltrove_template_1027_size;
extern const unsigned char maltrove_template_1028[];
extern const std::size_t maltrove_template_1028_size;

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kModuleGeneral = "Module-General";

// Declared early because WriteBytes needs it before the kept values are defined.
void ForgetKeptValues();

bool WriteBytes(const CString& path, std::span<const unsigned char> bytes) {
  // Empty bytes are refused too, so an unknown template id can never replace a file with an empty
  // one.
  if (path.IsEmpty() || bytes.empty()) return false;
  ForgetKeptValues();
  return pelorin::os::ReplaceFile(path.str(),
                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The folder the general file lives in, ending in a separator.
CString GeneralFolder() {
  if (maltrove::IsShellUserProfileDirSet()) {
    CString dir;
    GetShellUserProfileDir(dir);
    return dir;
  }
  const std::string folder = pelorin::profile::UserFolder();
  // The folder is made on each call, so that a first write of the general file finds it there.
  pelorin::os::MakeDirectories(folder);
  return CString(folder + "/");
}

// Only "Yes", in any letter case, reads as true. A missing file leaves the text empty and so gives
// false, as do texts such as "1" or "True".
bool ReadBool(const CString& file, const char* section, const char* key) {
  CString text;
  SerializeToINI(file, section, key, text, false);
  return text.CompareNoCase("Yes") == 0;
}

void SerializeBool(const CString& file, const char* section, const char* key, bool& value, bool save) {
  if (save) {
    CString text = value ? "Yes" : "No";
    SerializeToINI(file, section, key, text, true);
    return;
  }
  value = ReadBool(file, section, key);
}

void SerializeGeneralBool(const char* section, const char* key, bool& value, bool save) {
  SerializeBool(GetGeneralINIFile(), section, key, value, save);
}

bool RememberViewSettings() {
  bool remember = true;
  // The read always assigns, so the result is false when the file does not say "Yes", whatever the
  // variable started with.
  SerializeRememberSetting(remember, false);
  return remember;
}

// The caller's file is used only while "Remember settings" is on; otherwise the view's setting is
// shared through the general file.
CString RememberRuleFile(const CString* file) { return file && RememberViewSettings() ? *file : GetGeneralINIFile(); }

// Unlike the rule above, this one ignores "Remember settings" and falls back to the general file
// only when no file name is given.
CString GivenFileRuleFile(const CString* file) { return file && !file->IsEmpty() ? *file : GetGeneralINIFile(); }

// A null section means there is nowhere to store the setting: nothing is read or written and the
// value stays as it was.
void ViewBool(const CString* file, const CString* section, const char* key, bool& value, bool save) {
  if (!section) return;
  SerializeBool(RememberRuleFile(file), *section, key, value, save);
}

void ViewInt(const CString* file, const CString* section, const char* key, int& value, bool save) {
  if (!section) return;
  SerializeToINI(GivenFileRuleFile(file), *section, key, value, save);
}

}  // namespace

std::span<const unsigned char> FindTemplateResource(unsigned id) {
  if (id == kDefaultSettingsTemplate) return {maltrove_template_1027, maltrove_template_1027_size};
  if (id == kExcelWorkbookTemplate) return {maltrove_template_1028, maltrove_template_1028_size};
  // An unknown id gives an empty span, which WriteBytes turns into a false result.
  return {};
}

// Even reading a setting may create the file, since the general settings get their path here. The
// path is returned whether or not restoring the defaults worked, so callers still have to cope
// with a missing file.
CString GetGeneralINIFile() {
  const CString path = GeneralFolder() + "sampling.ini";
  if (!IsFileExists(path)) RestoreDefaultINI(path);
  return path;
}

bool RestoreDefaultINI(const CString& path) { return WriteBytes(path, FindTemplateResource(kDefaultSettingsTemplate)); }

bool CreateARINIFile(const CString& path) {
  const CString general = GetGeneralINIFile();
  // Restoring the defaults may have failed inside GetGeneralINIFile, so the file is checked before
  // it is copied.
  if (!IsFileExists(general)) return false;
  std::string bytes;
  if (pelorin::os::ReadWholeFile(general.str(), &bytes) != pelorin::os::ReadStatus::kOk) return false;
  ForgetKeptValues();
  return !path.IsEmpty() && pelorin::os::ReplaceFile(path.str(), bytes);
}

// The name depends only on the first file and the number of files: two files starting with
// C:\runs\a.dat give C:\runs\a_2.ini. Different sets that agree in both share one settings file.
// No files give an empty path.
CString GetARINIFileName(const std::vector<CString>* files) {
  if (!files || files->empty()) return CString();
  CString drive, folder, name;
  SplitFullPath(files->front(), &drive, &folder, &name, nullptr);
  CString path;
  path.Format("%s%s%s_%d.ini", static_cast<LPCTSTR>(drive), static_cast<LPCTSTR>(folder), static_cast<LPCTSTR>(name),
              static_cast<int>(files->size()));
  return path;
}

CString GetARINIFile(const std::vector<CString>* files) {
  const CString path = GetARINIFileName(files);
  // An existing file is never overwritten here, so settings saved for the result set survive.
  if (!path.IsEmpty() && !IsFileExists(path)) CreateARINIFile(path);
  return path;
}

bool GetARINIFile(const PrSamInfo* info, CString& path) {
  if (!info) return false;
  // The database files stand in when there are no result files. The answer is true even if both
  // lists are empty; the path is then empty.
  path = GetARINIFile(info->m_ResultFiles.empty() ? &info->m_DBFiles : &info->m_ResultFiles);
  return true;
}

// Lists every file after the settings file's name, so sets that share that name can still be told
// apart.
CString GetARKeyText(const std::vector<CString>* files) {
  CString text = GetARINIFileName(files);
  // Also covers a null list, for which the name is empty, so the loop below may dereference it.
  if (text.IsEmpty()) return text;
  for (const CString& file : *files) {
    CString drive, folder, name;
    SplitFullPath(file, &drive, &folder, &name, nullptr);
    text += "\n" + drive + folder + name;
  }
  return text;
}

void GetINIThemeGeneralSection(const CString& theme, CString& section) {
  section.Format("%s-%s", static_cast<LPCTSTR>(theme), kGeneral);
}

// Theme "A" and presentation "B" give "A-B"; a further part "C" makes it "A-B-C".
void GetINIPresentationSection(CString& section, const CString& theme, const CString& presentation,
                               const CString& further) {
  section.Format("%s-%s", static_cast<LPCTSTR>(theme), static_cast<LPCTSTR>(presentation));
  if (!further.IsEmpty()) {
    // The copy is needed because Format writes into section, which therefore cannot also be one of
    // its arguments.
    const CString first = section;
    section.Format("%s-%s", static_cast<LPCTSTR>(first), static_cast<LPCTSTR>(further));
  }
}

// Falls back to a placeholder section and false when the context, the factory or the theme name is
// missing, so the section is filled in either case.
bool GetThemeSection(SFInfo* info, CString& section) {
  if (info && info->GetCreateContext()) {
    if (SFComponentFactory* factory = SFComponentRepository::Instance()->GetComponentFactory(&info->m_FactoryID)) {
      const CString name = factory->GetThemeNameFromID(info->GetCreateContext()->m_nThemeIndex);
      if (!name.IsEmpty()) {
        GetINIThemeGeneralSection(name, section);
        return true;
      }
    }
  }
  section = "?~General";
  return false;
}

bool RestoreDefaultTheme(PrSamInfo* info, SFInfo* sfinfo) {
  if (!sfinfo) return false;
  CString resultFile;
  // The path goes no further; the call matters because it creates the result set's settings file
  // if there is none.
  GetARINIFile(info, resultFile);
  CString name;
  SerializeDefaultThemeState(name, false);
  const int theme = sfinfo->GetThemeIDByName(name);
  // An existing context keeps its other fields and changes only its theme; a new one is made only
  // where there is none.
  if (SFCreateContext* context = sfinfo->GetCreateContext())
    context->m_nThemeIndex = theme;
  else
    sfinfo->SetCreateContext(new SFCreateContext(theme, 0, true, true, false, nullptr));
  return true;
}

namespace {

// Values read from settings files, kept per file while the file keeps its
// stamp and this process has written no settings file since (every write of
// this library's settings goes through the primitives below, and the profile
// store replaces a file whole, so a write of another process gives the file
// a new stamp). Guarded by g_read_lock.
struct KeptValues {
  // The stamp the file had both before and after the read.
  PrFileStamp stamp;
  std::uint64_t writes = 0;  // g_settings_writes when the values were read
  // By section and key, joined by a line break (which neither may hold).
  std::map<std::string, CString> texts;
  // Kept apart from the texts because one key may be read both ways, with a different answer each
  // time.
  std::map<std::string, int> numbers;
};
std::mutex g_read_lock;
std::map<CString, KeptValues> g_kept_values;
std::uint64_t g_settings_writes = 0;

// Drops the values of all files, not just the one written. Raising the count also stops a read
// already under way from keeping what it found. The mutex is not recursive, so never call this
// while holding g_read_lock.
void ForgetKeptValues() {
  std::lock_guard lock(g_read_lock);
  ++g_settings_writes;
  g_kept_values.clear();
}

// Picks the map for the value type. Only the two specialisations below have a body, so a further
// type needs its own map and specialisation.
template <class T>
std::map<std::string, T>& ValuesOf(KeptValues& kept);
template <>
std::map<std::string, CString>& ValuesOf(KeptValues& kept) {
  return kept.texts;
}
template <>
std::map<std::string, int>& ValuesOf(KeptValues& kept) {
  return kept.numbers;
}

// One primitive: a write forgets every kept value; a read answers a kept
// value, or reads the file through the profile store and keeps what it read
// when the file had settled and had one stamp throughout.
template <class T, class Read, class Write>
bool ReadOrWrite(const CString& file, const CString& section, const CString& key, T& value, bool save, Read read,
                 Write write) {
  if (save) {
    // A write never creates the file; it must be there already, for example through
    // GetGeneralINIFile.
    if (!IsFileExists(file)) return false;
    BREVIK_Profile::SFProfile profile(file);
    const bool written = write(profile);
    // Done even when the write failed, since the file's state is then uncertain.
    ForgetKeptValues();
    return written;
  }
  // The line break keeps pairs distinct: "a" with "bc" and "ab" with "c" would otherwise both
  // become "abc".
  const std::string name = std::string(section.str()).append("\n").append(key.str());
  PrFileStamp before;
  std::uint64_t writes = 0;
  const bool stamped = ReadFileStamp(file, &before, false);
  if (stamped) {
    std::lock_guard lock(g_read_lock);
    writes = g_settings_writes;
    auto it = g_kept_values.find(file);
    // A changed stamp or write count makes everything kept for this file stale, so the whole entry
    // goes and the file is read again.
    if (it != g_kept_values.end() && (it->second.stamp != before || it->second.writes != writes))
      g_kept_values.erase(it);
    else if (it != g_kept_values.end())
      if (auto v = ValuesOf<T>(it->second).find(name); v != ValuesOf<T>(it->second).end()) {
        value = v->second;
        return true;
      }
  }
  // On a false answer the value is left untouched, so a default set by the caller survives.
  if (!IsFileExists(file)) return false;
  BREVIK_Profile::SFProfile profile(file);
  value = read(profile);
  PrFileStamp after;
  if (stamped && IsSettled(before) && ReadFileStamp(file, &after, false) && after == before) {
    std::lock_guard lock(g_read_lock);
    // The lock was not held while the file was read. If the count was 7 then and is 8 now, a write
    // came in between: the value is still returned, but not kept.
    if (g_settings_writes == writes) {
      KeptValues& kept = g_kept_values[file];
      kept.stamp = before;
      kept.writes = writes;
      ValuesOf<T>(kept)[name] = value;
    }
  }
  return true;
}

}  // namespace

bool SerializeToINI(const CString& file, const CString& section, const CString& key, CString& value, bool save) {
  return ReadOrWrite(
      file, section, key, value, save,
      [&](BREVIK_Profile::SFProfile& profile) { return profile.GetProfileStringA(section, key, nullptr); },
      [&](BREVIK_Profile::SFProfile& profile) { return profile.WriteProfileStringA(section, key, value) != FALSE; });
}

// A key that is not in the file reads as 1, the default passed to the profile.
bool SerializeToINI(const CString& file, const CString& section, const CString& key, int& value, bool save) {
  return ReadOrWrite(
      file, section, key, value, save,
      [&](BREVIK_Profile::SFProfile& profile) { return static_cast<int>(profile.GetProfileIntA(section, key, 1)); },
      [&](BREVIK_Profile::SFProfile& profile) { return profile.WriteProfileInt(section, key, value) != FALSE; });
}

// Stored as one text through the string overload, so it shares the kept values. When reading
// fails, the settings object is not changed.
bool SerializeToINI(const CString& file, const CString& section, const CString& key, PrSamSettings& value, bool save) {
  CString text;
  if (save) value.Write(text);
  if (!SerializeToINI(file, section, key, text, save)) return false;
  if (!save) value.Read(text);
  return true;
}

void SerializePIDAsHexSetting(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Display PID as Hex", value, save);
}
void SerializeTIDAsHexSetting(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Display TID as Hex", value, save);
}
void SerializeRememberSetting(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Remember settings", value, save);
}
void SerializeBarChartAutoScaling(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "BarChart Auto Scaling", value, save);
}
void SerializeDefaultThemeState(CString& value, bool save) {
  SerializeToINI(GetGeneralINIFile(), kGeneral, "Default Theme", value, save);
}
// The key must stay spelled exactly as it is, because files already written hold it; under another
// spelling their saved value would read as false.
void SerializeCalculateCPUPercentState(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Caculate CPU Percentage", value, save);
}
void SerializeDisplayEventsPercentage(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Caculate Events Percentage", value, save);
}
void SerializeThreadOption(int& value, bool save) {
  CString text;
  if (save) {
    text.Format("%d", value);
    SerializeToINI(GetGeneralINIFile(), kGeneral, "Thread Display Option", text, true);
    return;
  }
  SerializeToINI(GetGeneralINIFile(), kGeneral, "Thread Display Option", text, false);
  // Reading accepts only a single digit from 1 to 3 and otherwise gives 1: "2" gives 2, while "0",
  // "12" and an empty text give 1. Saving does not check the range, so a saved 7 reads back as 1.
  value = 1;
  if (text.GetLength() == 1 && text[0] >= '1' && text[0] <= '3') value = text[0] - '0';
}
void SerializeDisplayTotalSamples(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Display Samples", value, save);
}
// Lives in the "Module-General" section, unlike the other settings of the general file here.
void SerializeViewSystemModulesState(bool& value, bool save) {
  SerializeGeneralBool(kModuleGeneral, "ViewSystemModules", value, save);
}
void SerializeReuseExistingWindowState(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Reuse Window", value, save);
}
void SerializeTabbedWindowState(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Tabbed Window", value, save);
}
void SerializeDisplayTBxNameState(bool& value, bool save) {
  SerializeGeneralBool(kGeneral, "Display TBx Name", value, save);
}
// Neither reads nor writes a file: the value becomes false in both directions, even when saving.
void SerializeHiddenColumnState(bool& value, bool) { value = false; }

// Follows the "Remember settings" rule, as the yes/no view settings below do.
void SerializeDefaultPresState(const CString* file, const CString* section, CString& value, bool save) {
  if (!section) return;
  SerializeToINI(RememberRuleFile(file), *section, "Default Presentation", value, save);
}
void SerializeShowLegendState(const CString* file, const CString* section, bool& value, bool save) {
  ViewBool(file, section, "Legend Table", value, save);
}
void SerializeShowSummaryPanelState(const CString* file, const CString* section, bool& value, bool save) {
  ViewBool(file, section, "Summary Panel", value, save);
}
void SerializeBCFitToWindowState(const CString* file, const CString* section, bool& value, bool save) {
  ViewBool(file, section, "FitToWindow", value, save);
}
void SerializeBCLogScaleState(const CString* file, const CString* section, bool& value, bool save) {
  ViewBool(file, section, "LogScale", value, save);
}
void SerializeModuleHierGridState(const CString* file, const CString* section, bool& value, bool save) {
  ViewBool(file, section, "Hierarchical Grid", value, save);
}
// The sort and width settings follow the given file even when "Remember settings" is off.
void SerializeLastSortOrder(const CString* file, const CString* section, int& value, bool save) {
  ViewInt(file, section, "LastSortOrder", value, save);
}
void SerializeLastSortCol(const CString* file, const CString* section, int& value, bool save) {
  ViewInt(file, section, "LastSortCol", value, save);
}
void SerializeLastSortSeries(const CString* file, const CString* section, int& value, bool save) {
  ViewInt(file, section, "LastSortSeries", value, save);
}
void SerializeIndexColWidth(const CString* file, const CString* section, int& value, bool save) {
  ViewInt(file, section, "IndexColWidth", value, save);
}

bool WriteExcelTemplate(const CString& path) { return WriteBytes(path, FindTemplateResource(kExcelWorkbookTemplate)); }

CString GetLibraryFolder() {
  // Worked out on the first call and kept; initialising a local static is thread-safe.
  static const CString folder = [] {
    CString drive, dir;
    SplitFullPath(maltrove::GetLibraryFilePath(), &drive, &dir, nullptr, nullptr);
    return drive + dir;
  }();
  return folder;
}

void GetKnownSystemModules(std::vector<CString>& list, bool append) {
  const char* key = SystemVersion::Instance()->IsWin98OrLater()
                        ? "SYSTEM\\CurrentControlSet\\Control\\SessionManager\\KnownDLLs\\"
                        : "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs\\";
  HKEY hkey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return;
  // Cleared only once the key is open, so a failed open leaves the caller's list as it was.
  if (!append) list.clear();
  // Buffers sized by the key's own longest name and value, so no value is
  // lost to a short buffer; a value that grew meanwhile is asked for again.
  DWORD maxName = 0, maxData = 0;
  RegQueryInfoKey(hkey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData, nullptr,
                  nullptr);
  // The longest name is reported without its terminating zero, hence the extra byte. If the query
  // fails, both sizes are 1 and the retry below enlarges them.
  std::vector<char> name(maxName + 1);
  std::vector<BYTE> data(maxData + 1);
  for (DWORD index = 0;;) {
    // Both lengths are overwritten by each call, so they are set again from the buffer sizes every
    // time round.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LSTATUS status =
        RegEnumValueA(hkey, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength);
    if (status == ERROR_MORE_DATA) {
      name.resize(name.size() * 2 + 256);
      data.resize(std::max<std::size_t>(data.size() * 2, dataLength + 1));
      // The index has not moved, so the same value is asked for again with the larger buffers.
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    if (type == REG_SZ) {
      // The stored length usually counts the terminating zero, so trailing zeros are cut: 13 bytes
      // holding "kernel32.dll" and a zero give 12 characters.
      std::size_t n = dataLength;
      while (n > 0 && data[n - 1] == 0) --n;
      list.emplace_back(std::string(reinterpret_cast<const char*>(data.data()), n));
    }
    ++index;
  }
  RegCloseKey(hkey);
}
