// The process's COM run time: per-thread apartment state, task memory, the
// table of class objects registered by the process, the loaded server
// libraries, and ProgID/CLSID lookups in HKEY_CLASSES_ROOT.
#include "com/runtime.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "com/registration.h"
#include "os/error.h"
#include "os/module.h"
#include "registry/registry.h"

namespace {

// The model counts only while inits is above 0; the first CoInitializeEx after the count returns
// to 0 may choose the other kind.
struct ThreadState {
  ULONG inits = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadState t_state;

struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  // The table owns one reference, taken in CoRegisterClassObject and given back in
  // CoRevokeClassObject.
  IUnknown* object;  // counted
  DWORD context;
};

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

// The function pointers point into the library and are valid only while its handle is open.
// canUnloadNow is null when the library does not export it.
struct LoadedServer {
  void* handle;
  GetClassObjectFn getClassObject;
  CanUnloadNowFn canUnloadNow;
};

struct Runtime {
  // Recursive: a library being loaded under it may register class objects.
  std::recursive_mutex mutex;
  std::vector<RegisteredClass> classes;
  DWORD nextCookie = 1;
  std::map<std::string, LoadedServer> servers;  // by library path
};

// The static is initialised once even when several threads arrive together. No destructor runs at
// exit, so code that runs late in the process can still use the tables.
Runtime& TheRuntime() {
  static Runtime* runtime = new Runtime;  // lives to process end: libraries stay loaded
  return *runtime;
}

// Answers the cached entry for a path or opens the library and caches it. The lock is held
// throughout, so two threads asking for the same path do not both load it.
HRESULT LoadServer(const std::string& path, LoadedServer* out) {
  Runtime& rt = TheRuntime();
  std::lock_guard guard(rt.mutex);
  auto it = rt.servers.find(path);
  if (it != rt.servers.end()) {
    *out = it->second;
    return S_OK;
  }
  // A damaged server library would fault inside the loader and take the
  // creating process down with it: the file is checked first.
  const DWORD image = pelorin::os::CheckLibraryImage(path, nullptr);
  // A damaged image is told apart from a library that cannot be opened: the first answers
  // CO_E_ERRORINDLL, other check failures CO_E_DLLNOTFOUND.
  if (image == ERROR_BAD_EXE_FORMAT) return CO_E_ERRORINDLL;
  if (image != ERROR_SUCCESS) return CO_E_DLLNOTFOUND;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (!get) {
    // The library is not in the table yet, so nothing else would close this handle.
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  auto can = reinterpret_cast<CanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  LoadedServer server{handle, get, can};
  rt.servers.emplace(path, server);
  *out = server;
  return S_OK;
}

// Copies a text with a terminator into task memory, which the receiver frees with CoTaskMemFree. A
// 38-character GUID text takes 39 characters, or 78 bytes. Null means the allocation failed.
OLECHAR* TaskCopy(std::u16string_view text) {
  auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
  out[text.size()] = 0;
  return out;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
  // Only the apartment bit matters; other flags are dropped. COINIT_APARTMENTTHREADED |
  // COINIT_DISABLE_OLE1DDE (0x6) becomes 0x2 and so matches an earlier plain 0x2.
  const DWORD model = (coInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  if (t_state.inits > 0) {
    // The count is not raised here, so a caller that gets RPC_E_CHANGED_MODE must not call
    // CoUninitialize for it. S_FALSE below does count and needs its own CoUninitialize.
    if (t_state.model != model) return RPC_E_CHANGED_MODE;
    ++t_state.inits;
    return S_FALSE;
  }
  t_state.inits = 1;
  t_state.model = model;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (t_state.inits > 0) --t_state.inits;
}

// A size of 0 still asks for one byte, so null means failure and not an empty block.
void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
// Size 0 shrinks the block to one byte instead of passing 0 to realloc, whose result for 0 varies.
// On failure null is returned and the old block stays valid.
void* CoTaskMemRealloc(void* pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD, DWORD* lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  Runtime& rt = TheRuntime();
  std::lock_guard guard(rt.mutex);
  pUnk->AddRef();
  const DWORD cookie = rt.nextCookie++;
  rt.classes.push_back(RegisteredClass{cookie, rclsid, pUnk, dwClsContext});
  *lpdwRegister = cookie;
  return S_OK;
}

// A cookie that is unknown or already revoked answers E_INVALIDARG. The table's reference moves to
// the local pointer under the lock.
HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    Runtime& rt = TheRuntime();
    std::lock_guard guard(rt.mutex);
    for (auto it = rt.classes.begin(); it != rt.classes.end(); ++it)
      if (it->cookie == dwRegister) {
        object = it->object;
        rt.classes.erase(it);
        break;
      }
  }
  if (!object) return E_INVALIDARG;
  object->Release();  // outside the lock: it may run the object's teardown
  return S_OK;
}

// Class objects of the process win over the registry, and among several for one CLSID the earliest
// registered wins.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (t_state.inits == 0) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  CComPtr<IUnknown> registered;
  {
    Runtime& rt = TheRuntime();
    std::lock_guard guard(rt.mutex);
    for (const RegisteredClass& c : rt.classes)
      if (c.clsid == rclsid && (c.context & CLSCTX_INPROC_SERVER)) {
        // Takes a reference of its own, so the object survives a revoke on another thread while
        // QueryInterface runs outside the lock.
        registered = c.object;
        break;
      }
  }
  if (registered) return registered->QueryInterface(riid, ppv);

  std::string path;
  if (!com::ReadRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(rclsid) + "\\InprocServer32", nullptr, &path) ||
      path.empty())
    return REGDB_E_CLASSNOTREG;
  LoadedServer server;
  HRESULT hr = LoadServer(path, &server);
  if (FAILED(hr)) return hr;
  return server.getClassObject(rclsid, riid, ppv);
}

// The class object is needed only for this call; the smart pointer releases it on return, whatever
// CreateInstance answers. The outer object is passed on, and it is up to the factory to accept
// aggregation.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(pUnkOuter, riid, ppv);
}

void CoFreeUnusedLibraries() {
  std::vector<void*> unload;
  {
    Runtime& rt = TheRuntime();
    std::lock_guard guard(rt.mutex);
    for (auto it = rt.servers.begin(); it != rt.servers.end();) {
      // A library without DllCanUnloadNow cannot say that it is idle and therefore stays loaded.
      if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
        unload.push_back(it->second.handle);
        // The entry leaves the table before the library is closed, so a later LoadServer opens it
        // anew instead of reusing stored function pointers. The closing waits until the lock is
        // left, because it can run the library's teardown code.
        it = rt.servers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (void* handle : unload) dlclose(handle);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  const std::u16string_view wide(lpszProgID);
  if (!wide.empty() && wide.front() == u'{') {
    auto g = ParseGuid(wide);
    if (!g) return CO_E_CLASSSTRING;
    *lpclsid = *g;
    return S_OK;
  }
  const std::string progId = Utf16ToUtf8(wide);
  // A backslash would turn the name into a path to some deeper key: "A\B" would read A\B\CLSID.
  if (progId.empty() || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  std::string text;
  // CurVer is tried only when the CLSID subkey cannot be read, and it is followed for one step. A
  // CLSID value that is present but does not parse fails below without trying CurVer.
  if (!com::ReadRegistryText(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, &text)) {
    // A version-independent ProgID may only name its current version.
    std::string current;
    if (!com::ReadRegistryText(HKEY_CLASSES_ROOT, progId + "\\CurVer", nullptr, &current) || current.empty() ||
        current.find('\\') != std::string::npos ||
        !com::ReadRegistryText(HKEY_CLASSES_ROOT, current + "\\CLSID", nullptr, &text))
      return CO_E_CLASSSTRING;
  }
  auto g = ParseGuid(text);
  if (!g) return CO_E_CLASSSTRING;
  *lpclsid = *g;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::string progId;
  if (!com::ReadRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\ProgID", nullptr, &progId) ||
      progId.empty())
    return REGDB_E_CLASSNOTREG;
  *lplpszProgID = TaskCopy(Utf8ToUtf16(progId));
  return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}

// A null or empty text is not an error and gives CLSID_NULL. Text that does not parse as a GUID is
// looked up as a ProgID; malformed text starting with a brace ends there as CO_E_CLASSSTRING.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (!lpsz || !*lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  if (auto g = ParseGuid(std::u16string_view(lpsz))) {
    *pclsid = *g;
    return S_OK;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = TaskCopy(FormatGuidW(rclsid));
  return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  const std::u16string text = FormatGuidW(rguid);
  // The terminator must fit too: 38 characters need cchMax of at least 39. With less, the buffer
  // is left untouched.
  if (!lpsz || cchMax < static_cast<int>(text.size()) + 1) return 0;
  std::memcpy(lpsz, text.data(), text.size() * sizeof(OLECHAR));
  lpsz[text.size()] = 0;
  return static_cast<int>(text.size()) + 1;
}

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  std::random_device device;
  std::array<BYTE, 16> bytes;
  // Four draws of four bytes fill the 16 bytes.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const unsigned value = device();
    std::memcpy(bytes.data() + i, &value, 4);
  }
  GUID g = GuidFromBytes(bytes);
  // Only the top four bits are replaced: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);  // random (version 4)
  // Sets the top two bits to binary 10, the standard GUID variant: 0xFF becomes 0xBF and 0x00
  // becomes 0x80.
  g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
  *pguid = g;
  return S_OK;
}

namespace com {
ULONG ThreadInitCount() { return t_state.inits; }
// Counts distinct library paths, not classes or objects; CoFreeUnusedLibraries lowers it.
std::size_t LoadedServerCount() {
  Runtime& rt = TheRuntime();
  std::lock_guard guard(rt.mutex);
  return rt.servers.size();
}
}  // namespace com
