// Class registration in HKEY_CLASSES_ROOT and the registry text helpers the
// run time and the type libraries share.
#include "com/registration.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "registry/registry.h"

namespace com {

// Reads a text value in two queries, the first for type and size, the second for the bytes. Values
// of other types answer false, REG_EXPAND_SZ text comes back unexpanded, and *out is changed only
// on success. A null valueName reads the key's default value.
bool ReadRegistryText(HKEY root, const std::string& subkey, const char* valueName, std::string* out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // One byte more than needed, so the buffer is not empty even for a value of size 0.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueEx(key, valueName, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // The stored bytes end with a NUL; a value written without one still reads.
      std::string text(reinterpret_cast<const char*>(data.data()), size);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      *out = text;
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

// Creates the key when it is missing. The stored size counts the terminator: "abc" is written as 4
// bytes.
bool WriteRegistryText(HKEY root, const std::string& subkey, const char* valueName, const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// A missing key counts as deleted. RegisterServerClass relies on this for a class registered for
// the first time, and so does unregistering twice.
bool DeleteRegistryTree(HKEY root, const std::string& subkey) {
  const LSTATUS status = RegDeleteTree(root, subkey.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

namespace {
bool CreateEmptyKey(HKEY root, const std::string& subkey) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}
}  // namespace

// Finds the loaded module that contains the address. The path is resolved to an absolute one where
// possible, since it goes into the registry and must not depend on the current directory; if
// realpath fails, the loader's own name is used.
std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

// Writes both directions of the lookup: ProgID to CLSID, which CLSIDFromProgID reads, and the
// class key with ProgID and InprocServer32, which ProgIDFromCLSID and CoGetClassObject read. Once
// one write fails, "ok && ..." skips the remaining ones.
HRESULT RegisterServerClass(const ClassRegistration& cls, const std::string& modulePath) {
  if (!cls.clsid || modulePath.empty()) return E_INVALIDARG;
  const std::string description = cls.description ? cls.description : "";
  const std::string clsidText = FormatGuid(*cls.clsid);
  const std::string classKey = "CLSID\\" + clsidText;
  bool ok = true;
  if (cls.progId) {
    ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, cls.progId, nullptr, description);
    ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, std::string(cls.progId) + "\\CLSID", nullptr, clsidText);
  }
  if (cls.versionIndependentProgId) {
    const std::string vi = cls.versionIndependentProgId;
    ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, vi, nullptr, description);
    ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, vi + "\\CLSID", nullptr, clsidText);
    if (cls.progId) ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, vi + "\\CurVer", nullptr, cls.progId);
  }
  // The class's key is written anew so no value of an older registration stays.
  ok = ok && DeleteRegistryTree(HKEY_CLASSES_ROOT, classKey);
  ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, classKey, nullptr, description);
  if (cls.progId) ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, classKey + "\\ProgID", nullptr, cls.progId);
  if (cls.versionIndependentProgId)
    ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, classKey + "\\VersionIndependentProgID", nullptr,
                                 cls.versionIndependentProgId);
  if (cls.programmable) ok = ok && CreateEmptyKey(HKEY_CLASSES_ROOT, classKey + "\\Programmable");
  ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", nullptr, modulePath);
  if (cls.threadingModel)
    ok =
        ok && WriteRegistryText(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel", cls.threadingModel);
  if (cls.typeLib)
    ok = ok && WriteRegistryText(HKEY_CLASSES_ROOT, classKey + "\\TypeLib", nullptr, FormatGuid(*cls.typeLib));
  if (!ok) {
    // Takes back the keys written so far, so a failed registration does not leave a half-described
    // class. The result of this cleanup is not reported.
    UnregisterServerClass(cls);
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterServerClass(const ClassRegistration& cls) {
  if (!cls.clsid) return E_INVALIDARG;
  bool ok = true;
  // The deletion stands before "&& ok" so that it runs even after an earlier one failed; the other
  // order would leave the remaining keys behind.
  if (cls.progId) ok = DeleteRegistryTree(HKEY_CLASSES_ROOT, cls.progId) && ok;
  if (cls.versionIndependentProgId) ok = DeleteRegistryTree(HKEY_CLASSES_ROOT, cls.versionIndependentProgId) && ok;
  ok = DeleteRegistryTree(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(*cls.clsid)) && ok;
  return ok ? S_OK : SELFREG_E_CLASS;
}

// The anchor is an address inside the server library and decides which path is registered for the
// classes. The loop stops at the first failure; classes registered before it stay registered.
HRESULT ServerRegister(std::span<const ServerClass> classes, const void* anchor) {
  const std::string path = ModulePathOf(anchor);
  if (path.empty()) return SELFREG_E_CLASS;
  for (const ServerClass& c : classes) {
    HRESULT hr = RegisterServerClass(c.registration, path);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Unlike ServerRegister, this goes on after a failure so that as many classes as possible are
// removed. With several failures the last one is answered.
HRESULT ServerUnregister(std::span<const ServerClass> classes) {
  HRESULT result = S_OK;
  for (const ServerClass& c : classes) {
    HRESULT hr = UnregisterServerClass(c.registration);
    if (FAILED(hr)) result = hr;
  }
  return result;
}

}  // namespace com
