// The sampling views' settings files and setting functions.
//
// Files: the general file "sampling.ini" in the user-profile directory (the
// directory text followed directly by the name; before the add-in has set a
// directory, the per-user settings folder), worked out on every call so a
// new directory takes effect at once and written from the built-in default
// text whenever it is missing; and one file per result, "%s%s%s_%d.ini" of
// the first result file's drive, folder and name and the number of result
// files, created as a copy of the general file the first time it is named.
//
// Values: booleans are "Yes"/"No" and read true only for "Yes" in any letter
// case; integers are decimal; texts are stored unchanged. The primitives
// open the file for one call through the framework's profile store and
// answer false, changing nothing, when the file does not exist. A value
// read is kept, and answered without opening the file again, while the
// file keeps its stamp (device, inode, size and times, for a file that had
// settled: maltrove/data/file_stamp.h) and no settings file was written
// through this library since.
//
// Setting functions: general options always use the general file. View
// options take an optional file: the remember rule uses it only when it is
// given and "Remember settings" reads true, the given-file rule whenever it
// is given and not empty; otherwise the general file. A load whose file or
// key is missing sets booleans false and leaves numbers and texts as they
// were (a text or number key that is missing reads "" or 1).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "brevik/payload.h"
#include "classlib/cstring.h"

class PrSamInfo;

// One INI value that converts itself to and from a text.
class PrSamSettings {
 public:
  virtual ~PrSamSettings() = default;
  virtual void Write(CString& text) = 0;
  virtual int Read(const CString& text) = 0;
  virtual int GetCount() = 0;
  virtual void RemoveAll() = 0;
};

// The built-in resources by id: TEMPLATE 1027 (the default settings text)
// and 1028 (the Excel report's workbook template); empty for any other id.
inline constexpr unsigned kDefaultSettingsTemplate = 1027;
inline constexpr unsigned kExcelWorkbookTemplate = 1028;
std::span<const unsigned char> FindTemplateResource(unsigned id);

// Files and sections.
CString GetGeneralINIFile();
bool RestoreDefaultINI(const CString& path);
bool CreateARINIFile(const CString& path);
CString GetARINIFile(const std::vector<CString>* files);
bool GetARINIFile(const PrSamInfo* info, CString& path);
// The settings-file name of the list by the rule above, without creating it;
// empty for a missing or empty list.
CString GetARINIFileName(const std::vector<CString>* files);
// What tells one set of result files from another: the settings-file name,
// then, for each file, a line break and its drive, folder and name without
// extension (so "a.tb5" and "a.sdb" give the same text). Empty for a missing
// or empty list.
CString GetARKeyText(const std::vector<CString>* files);
void GetINIThemeGeneralSection(const CString& theme, CString& section);
void GetINIPresentationSection(CString& section, const CString& theme, const CString& presentation,
                               const CString& further = CString());
bool GetThemeSection(SFInfo* info, CString& section);
bool RestoreDefaultTheme(PrSamInfo* info, SFInfo* sfinfo);

// Primitives.
bool SerializeToINI(const CString& file, const CString& section, const CString& key, CString& value, bool save);
bool SerializeToINI(const CString& file, const CString& section, const CString& key, int& value, bool save);
bool SerializeToINI(const CString& file, const CString& section, const CString& key, PrSamSettings& value, bool save);

// General options.
void SerializePIDAsHexSetting(bool& value, bool save);
void SerializeTIDAsHexSetting(bool& value, bool save);
void SerializeRememberSetting(bool& value, bool save);
void SerializeBarChartAutoScaling(bool& value, bool save);
void SerializeDefaultThemeState(CString& value, bool save);
void SerializeCalculateCPUPercentState(bool& value, bool save);
void SerializeDisplayEventsPercentage(bool& value, bool save);
// 1 to 3; anything else stored reads as 1.
void SerializeThreadOption(int& value, bool save);
void SerializeDisplayTotalSamples(bool& value, bool save);
void SerializeViewSystemModulesState(bool& value, bool save);
void SerializeReuseExistingWindowState(bool& value, bool save);
void SerializeTabbedWindowState(bool& value, bool save);
void SerializeDisplayTBxNameState(bool& value, bool save);
// Always false; no file is read or written.
void SerializeHiddenColumnState(bool& value, bool save);

// View options (file may be missing; section must be given).
void SerializeDefaultPresState(const CString* file, const CString* section, CString& value, bool save);
void SerializeShowLegendState(const CString* file, const CString* section, bool& value, bool save);
void SerializeShowSummaryPanelState(const CString* file, const CString* section, bool& value, bool save);
void SerializeBCFitToWindowState(const CString* file, const CString* section, bool& value, bool save);
void SerializeBCLogScaleState(const CString* file, const CString* section, bool& value, bool save);
void SerializeModuleHierGridState(const CString* file, const CString* section, bool& value, bool save);
void SerializeLastSortOrder(const CString* file, const CString* section, int& value, bool save);
void SerializeLastSortCol(const CString* file, const CString* section, int& value, bool save);
void SerializeLastSortSeries(const CString* file, const CString* section, int& value, bool save);
void SerializeIndexColWidth(const CString* file, const CString* section, int& value, bool save);

// Library services.
bool WriteExcelTemplate(const CString& path);
CString GetLibraryFolder();
// The machine's known DLLs (string values of the registry's KnownDLLs key),
// appended to the list, which is emptied first unless append is true.
void GetKnownSystemModules(std::vector<CString>& list, bool append);
