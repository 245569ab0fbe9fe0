// The profile store: named values in sections, kept either in an INI file
// (the system's private-profile format) or under
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>.
// INI integers are decimal text, INI binary data two capital letters per
// byte, low four bits first ('A' + value). Reads never fail visibly: they
// answer the default. Every call reads or writes the file or registry anew,
// so several stores on one file see each other's writes.
#pragma once

#include "base/types.h"
#include "classlib/cstring.h"

struct HKEY__;

namespace BREVIK_Profile {

class SFProfile {
 public:
  SFProfile();
  SFProfile(const char* appKey, const char* registryKey);
  explicit SFProfile(const char* iniFile);
  SFProfile(const SFProfile& other);
  SFProfile& operator=(const SFProfile& other);
  virtual ~SFProfile();

  void SetAppKey(const char* appKey);
  void SetINIFile(const char* path);
  void SetRegistryKey(const char* key);
  void SetRegistryKey(UINT stringId);
  bool IsRegistryMode() const { return m_pszRegistryKey != nullptr; }

  virtual UINT GetProfileIntA(const char* section, const char* entry, int deflt);
  virtual CString GetProfileStringA(const char* section, const char* entry, const char* deflt = nullptr);
  // The buffer belongs to the caller (delete[]).
  virtual BOOL GetProfileBinary(const char* section, const char* entry, BYTE** data, UINT* bytes);
  virtual BOOL GetProfileBOOL(const char* section, const char* entry, const char* deflt);
  virtual BOOL WriteProfileInt(const char* section, const char* entry, int value);
  virtual BOOL WriteProfileStringA(const char* section, const char* entry, const char* value);
  virtual BOOL WriteProfileBinary(const char* section, const char* entry, BYTE* data, UINT bytes);
  virtual BOOL WriteProfileBOOL(const char* section, const char* entry, BOOL value);
  virtual BOOL DeleteSectionKey(const char* section);

  const char* GetRegistryKeyText() const { return m_pszRegistryKey; }
  const char* GetAppKeyText() const { return m_pszAppKey; }
  const char* GetProfileName() const { return m_pszProfileName; }

 protected:
  HKEY__* GetAppRegistryKey();
  HKEY__* GetSectionKey(const char* section);

 private:
  char* m_pszRegistryKey = nullptr;
  char* m_pszAppKey = nullptr;
  char* m_pszProfileName = nullptr;
};

// The INI letter codec of binary data.
CString EncodeProfileBinary(const BYTE* data, UINT bytes);
// length / 2 bytes (an odd last letter is dropped), each modulo 256.
std::string DecodeProfileBinary(const CString& text);

}  // namespace BREVIK_Profile
