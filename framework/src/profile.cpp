// The profile store over INI files and the registry.
#include "brevik/profile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "classlib/module.h"
#include "profile/profile.h"
#include "registry/registry.h"

namespace BREVIK_Profile {
namespace {

// Null stays null, so a field that was not set can be told apart from one set to an empty string.
// The caller owns the array and must free it with delete[].
char* Copy(const char* text) {
  if (!text) return nullptr;
  const std::size_t n = std::strlen(text);
  char* p = new char[n + 1];
  std::memcpy(p, text, n + 1);
  return p;
}

// The copy is made before the old buffer is freed, so text may point into the field's own buffer,
// and a failed allocation leaves the field as it was.
void Replace(char*& field, const char* text) {
  char* fresh = Copy(text);
  delete[] field;
  field = fresh;
}

constexpr REGSAM kAccess = 0x2001F;

// The whole INI value, however long: the buffer grows until it holds it.
CString ReadIniString(const char* section, const char* entry, const char* deflt, const char* file) {
  std::vector<char> buffer(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(section, entry, deflt ? deflt : "", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file);
    // For a named entry, a cut-off value is reported as size - 1, so n + 1 equal to the size means
    // there may be more. With 4096 bytes a result of 4095 triggers a retry with 8192, even if the
    // value was exactly 4095 characters long. Growth ends at 1 << 27 bytes, where whatever was
    // read is returned.
    if (n + 1 < buffer.size() || buffer.size() >= (std::size_t{1} << 27))
      return CString(buffer.data(), static_cast<int>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

// Writes two letters per byte, low nibble first, from 'A' for 0 to 'P' for 15. The byte 0x2F gives
// 'P' (15) and then 'C' (2), so "PC". Null data gives an empty text whatever the byte count says.
CString EncodeProfileBinary(const BYTE* data, UINT bytes) {
  CString text;
  for (UINT i = 0; data && i < bytes; ++i) {
    text += static_cast<char>('A' + (data[i] & 0x0F));
    text += static_cast<char>('A' + ((data[i] >> 4) & 0x0F));
  }
  return text;
}

// Reverses EncodeProfileBinary: for "PC", lo is 15 and hi is 2, and 16 * 2 + 15 is 0x2F again. The
// nibble order here and in the encoder must change together, or stored values stop reading back.
std::string DecodeProfileBinary(const CString& text) {
  std::string bytes;
  // The division drops an odd last letter, so "PCA" still decodes to one byte.
  const int n = text.GetLength() / 2;
  for (int i = 0; i < n; ++i) {
    const int lo = static_cast<unsigned char>(text[2 * i]) - 'A';
    const int hi = static_cast<unsigned char>(text[2 * i + 1]) - 'A';
    bytes += static_cast<char>(static_cast<BYTE>((16 * hi + lo) & 0xFF));
  }
  return bytes;
}

// A null application name is stored as an empty string. No registry key or profile name is set
// here.
SFProfile::SFProfile() { m_pszAppKey = Copy(AfxGetAppName() ? AfxGetAppName() : ""); }

SFProfile::SFProfile(const char* appKey, const char* registryKey) {
  // The app key has to be in place before SetRegistryKey runs, since that call copies it into the
  // profile name. App key "App" with registry key "Vendor" leads to Software\Vendor\App.
  m_pszAppKey = Copy(appKey);
  SetRegistryKey(registryKey);
}

SFProfile::SFProfile(const char* iniFile) { m_pszProfileName = Copy(iniFile); }

// Every string is duplicated because the destructor frees all three; shared pointers would be
// deleted twice.
SFProfile::SFProfile(const SFProfile& other)
    : m_pszRegistryKey(Copy(other.m_pszRegistryKey)),
      m_pszAppKey(Copy(other.m_pszAppKey)),
      m_pszProfileName(Copy(other.m_pszProfileName)) {}

SFProfile& SFProfile::operator=(const SFProfile& other) {
  if (this == &other) return *this;
  Replace(m_pszRegistryKey, other.m_pszRegistryKey);
  Replace(m_pszAppKey, other.m_pszAppKey);
  Replace(m_pszProfileName, other.m_pszProfileName);
  return *this;
}

SFProfile::~SFProfile() {
  delete[] m_pszRegistryKey;
  delete[] m_pszAppKey;
  delete[] m_pszProfileName;
}

// Changes just the app key. GetAppRegistryKey builds its path from the profile name, so a new app
// key takes effect there after the next SetRegistryKey.
void SFProfile::SetAppKey(const char* appKey) { Replace(m_pszAppKey, appKey); }

void SFProfile::SetINIFile(const char* path) {
  // With the registry key back at null, GetAppRegistryKey gives up at once, and the profile name
  // now holds a file path instead of a key name.
  Replace(m_pszRegistryKey, nullptr);
  Replace(m_pszProfileName, path);
}

// A null key is stored as "", because GetAppRegistryKey tests the pointer and not the length. The
// profile name is overwritten with the app key, so an INI path set earlier is lost.
void SFProfile::SetRegistryKey(const char* key) {
  Replace(m_pszRegistryKey, key ? key : "");
  Replace(m_pszProfileName, m_pszAppKey ? m_pszAppKey : "");
}

void SFProfile::SetRegistryKey(UINT stringId) { SetRegistryKey(AfxLoadString(stringId)); }

// Walks HKEY_CURRENT_USER\Software\<registry key>\<profile name>, creating the last two levels
// when they are absent. The caller must close the returned handle; the parent handles are closed
// here, which leaves the child usable.
HKEY SFProfile::GetAppRegistryKey() {
  if (!m_pszRegistryKey) return nullptr;
  HKEY software = nullptr, company = nullptr, app = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, kAccess, &software) != 0) return nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(software, m_pszRegistryKey, 0, nullptr, 0, kAccess, nullptr, &company, &disposition) == 0) {
    RegCreateKeyExA(company, m_pszProfileName ? m_pszProfileName : "", 0, nullptr, 0, kAccess, nullptr, &app,
                    &disposition);
    RegCloseKey(company);
  }
  RegCloseKey(software);
  return app;
}

// The section is created when absent, so even a read through this method can leave an empty
// section key behind. The caller closes the result.
HKEY SFProfile::GetSectionKey(const char* section) {
  if (!section) return nullptr;
  HKEY app = GetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(app, section, 0, nullptr, 0, kAccess, nullptr, &key, &disposition) != 0) key = nullptr;
  RegCloseKey(app);
  return key;
}

UINT SFProfile::GetProfileIntA(const char* section, const char* entry, int deflt) {
  if (!IsRegistryMode()) return GetPrivateProfileIntA(section, entry, deflt, m_pszProfileName);
  HKEY key = GetSectionKey(section);
  if (!key) return static_cast<UINT>(deflt);
  DWORD value = 0, type = 0, size = sizeof value;
  const LSTATUS status = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value of another type or size counts as absent: a REG_SZ "5" yields the default. A default
  // of -1 comes back as 4294967295 because of the unsigned return type.
  return status == 0 && type == REG_DWORD && size == sizeof value ? value : static_cast<UINT>(deflt);
}

CString SFProfile::GetProfileStringA(const char* section, const char* entry, const char* deflt) {
  if (!IsRegistryMode()) return ReadIniString(section, entry, deflt, m_pszProfileName);
  CString fallback(deflt ? deflt : "");
  HKEY key = GetSectionKey(section);
  if (!key) return fallback;
  DWORD type = 0, size = 0;
  CString result = fallback;
  // The first query passes no buffer and learns just the type and size. REG_EXPAND_SZ is accepted
  // too, but its %NAME% parts come back unexpanded.
  if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == 0 && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // Registry strings may be stored without a terminator, hence the spare zero byte. "abc" stored
    // with its terminator has size 4, gets 5 bytes here and ends up with length 3.
    std::vector<char> text(size + 1, '\0');
    if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == 0)
      result = CString(text.data(), static_cast<int>(strnlen(text.data(), size)));
  }
  RegCloseKey(key);
  return result;
}

// On TRUE the caller owns *data and frees it with delete[]. Both outputs are cleared before
// anything can fail, so they hold null and 0 after a FALSE that comes later.
BOOL SFProfile::GetProfileBinary(const char* section, const char* entry, BYTE** data, UINT* bytes) {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  if (!IsRegistryMode()) {
    CString text = GetProfileStringA(section, entry, nullptr);
    // In INI mode an empty value cannot be told from an absent one, so a zero-length block reads
    // as FALSE here, while the registry branch can return TRUE with 0 bytes.
    if (text.IsEmpty()) return FALSE;
    const std::string decoded = DecodeProfileBinary(text);
    *bytes = static_cast<UINT>(decoded.size());
    *data = new BYTE[decoded.size() ? decoded.size() : 1];
    std::memcpy(*data, decoded.data(), decoded.size());
    return TRUE;
  }
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  DWORD type = 0, size = 0;
  BOOL ok = FALSE;
  if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == 0 && type == REG_BINARY) {
    // At least one byte is allocated, so success gives a non-null pointer even for an empty value.
    auto* buffer = new BYTE[size ? size : 1];
    // The value can grow between the two queries; the second then fails and the buffer is freed.
    if (RegQueryValueExA(key, entry, nullptr, &type, buffer, &size) == 0) {
      *data = buffer;
      *bytes = size;
      ok = TRUE;
    } else {
      delete[] buffer;
    }
  }
  RegCloseKey(key);
  return ok;
}

// The default is text as well and goes through the same comparison, so "true" counts as TRUE while
// "1" or "yes" gives FALSE.
BOOL SFProfile::GetProfileBOOL(const char* section, const char* entry, const char* deflt) {
  return EqualsNoCase(GetProfileStringA(section, entry, deflt).view(), "TRUE") ? TRUE : FALSE;
}

BOOL SFProfile::WriteProfileInt(const char* section, const char* entry, int value) {
  if (!IsRegistryMode()) {
    // The longest result, "-2147483648", takes 11 characters and a terminator, so 16 is enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, entry, text, m_pszProfileName);
  }
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  const DWORD v = static_cast<DWORD>(value);
  const LSTATUS status = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
  return status == 0;
}

BOOL SFProfile::WriteProfileStringA(const char* section, const char* entry, const char* value) {
  if (!IsRegistryMode()) return WritePrivateProfileStringA(section, entry, value, m_pszProfileName);
  // Mirrors the INI call, where a null entry deletes the whole section. The app key is opened
  // instead of the section key because a tree is deleted through its parent, and GetSectionKey
  // would first create the section.
  if (!entry) {
    HKEY app = GetAppRegistryKey();
    if (!app) return FALSE;
    const LSTATUS status = RegDeleteTreeA(app, section);
    RegCloseKey(app);
    return status == 0;
  }
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  LSTATUS status;
  // A null value deletes the entry, and deleting an absent one returns FALSE. A stored string
  // includes its terminator in the size, as REG_SZ expects.
  if (!value)
    status = RegDeleteValueA(key, entry);
  else
    status = RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return status == 0;
}

BOOL SFProfile::WriteProfileBinary(const char* section, const char* entry, BYTE* data, UINT bytes) {
  // INI files hold text, so the block is stored as letters, twice as long as the data, in the form
  // GetProfileBinary decodes.
  if (!IsRegistryMode()) return WriteProfileStringA(section, entry, EncodeProfileBinary(data, bytes));
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  const LSTATUS status = RegSetValueExA(key, entry, 0, REG_BINARY, data, bytes);
  RegCloseKey(key);
  return status == 0;
}

BOOL SFProfile::WriteProfileBOOL(const char* section, const char* entry, BOOL value) {
  return WriteProfileStringA(section, entry, value ? "TRUE" : "FALSE");
}

BOOL SFProfile::DeleteSectionKey(const char* section) {
  // A null section is refused because RegDeleteTreeA with a null subkey would empty the app key
  // itself. In INI mode a section is removed through WriteProfileStringA with a null entry.
  if (!IsRegistryMode() || !section) return FALSE;
  HKEY app = GetAppRegistryKey();
  if (!app) return FALSE;
  const LSTATUS status = RegDeleteTreeA(app, section);
  RegCloseKey(app);
  return status == 0;
}

}  // namespace BREVIK_Profile
