// ITypeLib and ITypeInfo over hand-written TypeLibrary tables, the process's
// table of known libraries, and their registration under TypeLib and
// Interface in HKEY_CLASSES_ROOT.
#include "oleaut/typeinfo.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "os/error.h"
#include "os/module.h"
#include "registry/registry.h"

namespace {

using oleaut::DispatchMember;
using oleaut::TypeDescription;
using oleaut::TypeLibrary;

// ---- the process's known libraries ----

struct Known {
  // Guards libraries; held only while the list is read or changed, not while a table from it is
  // used.
  std::mutex mutex;
  std::vector<const TypeLibrary*> libraries;
};
// Built on first use and never destroyed, so RemoveTypeLibrary still works from code that runs
// while the process exits.
Known& KnownLibraries() {
  static Known* known = new Known;  // tables stay reachable for the process
  return *known;
}

// The major version must match and the minor must be at least the one asked for; the highest minor
// wins. Asking for 1.1 among 1.0, 1.2, 1.5 and 2.0 gives 1.5. Null means nothing fits.
const TypeLibrary* FindKnown(REFGUID libid, WORD major, WORD minor) {
  Known& k = KnownLibraries();
  std::lock_guard guard(k.mutex);
  const TypeLibrary* best = nullptr;
  for (const TypeLibrary* lib : k.libraries)
    if (*lib->libid == libid && lib->major == major && lib->minor >= minor && (!best || lib->minor > best->minor))
      best = lib;
  return best;
}

BSTR Alloc(std::u16string_view text) { return oleaut::AllocBstr(text); }

// A table entry may answer several kinds but a FUNCDESC names one, so the order of the tests
// decides: an entry with both DISPATCH_METHOD and DISPATCH_PROPERTYGET is described as a property
// get.
INVOKEKIND KindOf(WORD kinds) {
  if (kinds & DISPATCH_PROPERTYGET) return INVOKE_PROPERTYGET;
  if (kinds & DISPATCH_PROPERTYPUT) return INVOKE_PROPERTYPUT;
  if (kinds & DISPATCH_PROPERTYPUTREF) return INVOKE_PROPERTYPUTREF;
  return INVOKE_FUNC;
}

// Slots before a type's own members: IUnknown's 3, and IDispatch's 4 more for
// dispatch and dual interfaces.
WORD BaseSlots(const TypeDescription& t) {
  const bool dispatch = t.kind == TKIND_DISPATCH || (t.flags & TYPEFLAG_FDUAL) || (t.flags & TYPEFLAG_FDISPATCHABLE);
  return dispatch ? 7 : 3;
}

class TypeLibObject;

// Describes one type of a library table: lib_ and index_ pick the TypeDescription, and answers are
// worked out from it on request. Objects come from Make, which calls Init before handing the
// object out; Type() follows lib_ without a check, so nothing may be asked before that. Attributes
// and function descriptions are allocated per call and go back through the matching Release
// method.
class TypeInfoObject : public com::ObjectRoot, public ITypeInfo {
 public:
  using Interfaces = com::InterfaceTable<TypeInfoObject, ITypeInfo>;
  void Init(const TypeLibrary* lib, UINT index) {
    lib_ = lib;
    index_ = index;
  }
  const TypeDescription& Type() const { return lib_->types[index_]; }

  HRESULT GetTypeAttr(TYPEATTR** out) override {
    if (!out) return E_INVALIDARG;
    auto* attr = new (std::nothrow) TYPEATTR{};
    if (!attr) return E_OUTOFMEMORY;
    const TypeDescription& t = Type();
    attr->guid = *t.guid;
    attr->lcid = lib_->lcid;
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->typekind = t.kind;
    attr->cFuncs = t.kind == TKIND_COCLASS ? 0 : static_cast<WORD>(t.members.size());
    attr->cImplTypes = static_cast<WORD>(t.implemented.size());
    // With 8-byte pointers, a dual interface with 5 members gives (7 + 5) * 8 = 96 bytes.
    attr->cbSizeVft = t.kind == TKIND_COCLASS ? 0 : static_cast<WORD>((BaseSlots(t) + VtableMembers()) * sizeof(void*));
    attr->cbAlignment = alignof(void*);
    attr->wTypeFlags = t.flags;
    attr->wMajorVerNum = lib_->major;
    attr->wMinorVerNum = lib_->minor;
    attr->tdescAlias.vt = VT_EMPTY;
    *out = attr;
    return S_OK;
  }
  HRESULT GetTypeComp(ITypeComp** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const TypeDescription& t = Type();
    if (t.kind == TKIND_COCLASS || index >= t.members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const DispatchMember& m = t.members[index];
    auto* desc = new (std::nothrow) FUNCDESC{};
    if (!desc) return E_OUTOFMEMORY;
    desc->memid = m.id;
    desc->funckind = t.kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    desc->invkind = KindOf(m.kinds);
    desc->callconv = CC_STDCALL;
    // The table may describe fewer parameters than the member takes. With argCount 3 and one
    // described parameter, the first gets its own type and the other two are reported as
    // VT_VARIANT.
    const std::size_t params = std::max<std::size_t>(m.params.size(), m.argCount);
    desc->cParams = static_cast<SHORT>(params);
    if (params) {
      desc->lprgelemdescParam = new (std::nothrow) ELEMDESC[params]{};
      if (!desc->lprgelemdescParam) {
        delete desc;
        return E_OUTOFMEMORY;
      }
      for (std::size_t p = 0; p < params; ++p)
        desc->lprgelemdescParam[p].tdesc.vt = p < m.params.size() ? m.params[p].vt : static_cast<VARTYPE>(VT_VARIANT);
    }
    // The offset comes from the position in the table, so members must be listed in vtable order.
    // Member 2 of a dispatch interface sits at (7 + 2) * 8 = 72 with 8-byte pointers.
    desc->oVft = static_cast<SHORT>((BaseSlots(t) + index) * sizeof(void*));
    desc->elemdescFunc.tdesc.vt = m.result;
    *out = desc;
    return S_OK;
  }
  HRESULT GetVarDesc(UINT, VARDESC** out) override {
    if (out) *out = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;  // the tables describe no variables
  }
  // Fills names with the member's name and then its parameters' names, stopping at max. count
  // tells how many were written, and the caller frees that many BSTRs. A max of 0 succeeds with
  // count 0, provided the member exists.
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    const DispatchMember* m = Member(memid);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    if (max == 0) return S_OK;
    names[(*count)++] = Alloc(m->name);
    for (const oleaut::TypeParam& p : m->params) {
      if (*count >= max) break;
      names[(*count)++] = Alloc(p.name);
    }
    return S_OK;
  }
  // Handles are index + 1, so 0 is never a valid one; GetRefTypeInfo subtracts the 1 again.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override {
    if (!out) return E_INVALIDARG;
    if (index >= Type().implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = index + 1;
    return S_OK;
  }
  // implementedFlags may be shorter than implemented; entries past its end count as 0.
  HRESULT GetImplTypeFlags(UINT index, INT* out) override {
    if (!out) return E_INVALIDARG;
    const TypeDescription& t = Type();
    if (index >= t.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = index < t.implementedFlags.size() ? t.implementedFlags[index] : 0;
    return S_OK;
  }
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    return oleaut::TableGetIDsOfNames(Type().members, names, count, ids);
  }
  // instance is passed untouched to the table's call function, so it must be the kind of pointer
  // that table expects. The EXCEPINFO argument is ignored.
  HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argErr) override {
    if (!instance) return E_INVALIDARG;
    return oleaut::TableInvoke(Type().members, instance, memid, flags, params, result, argErr);
  }
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context, BSTR* file) override {
    const TypeDescription& t = Type();
    std::u16string_view n = t.name, d = t.doc;
    if (memid != MEMBERID_NIL) {
      const DispatchMember* m = Member(memid);
      if (!m) return TYPE_E_ELEMENTNOTFOUND;
      n = m->name;
      d = m->doc;
    }
    if (name) *name = Alloc(n);
    if (doc) *doc = Alloc(d);
    if (context) *context = 0;
    if (file) *file = nullptr;
    return S_OK;
  }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_BADMODULEKIND; }
  // Looks up the GUID behind the handle among this library's own types. Handle 1 stands for
  // implemented[0], so 0 and anything above the list's size are refused.
  HRESULT GetRefTypeInfo(HREFTYPE href, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const TypeDescription& t = Type();
    if (href == 0 || href > t.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    const GUID& wanted = *t.implemented[href - 1];
    for (UINT i = 0; i < lib_->types.size(); ++i)
      if (*lib_->types[i].guid == wanted) return Make(lib_, i, out);
    return TYPE_E_ELEMENTNOTFOUND;  // a type of another library (IDispatch, IUnknown)
  }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** out) override {
    if (out) *out = nullptr;
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (Type().kind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
    return CoCreateInstance(*Type().guid, outer, CLSCTX_INPROC_SERVER, riid, out);
  }
  HRESULT GetMops(MEMBERID, BSTR* out) override {
    if (out) *out = nullptr;
    return S_OK;
  }
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
  // Frees the parameter array that GetFuncDesc allocated apart from the description. The null test
  // is needed because desc is read before it is deleted.
  void ReleaseFuncDesc(FUNCDESC* desc) override {
    if (!desc) return;
    delete[] desc->lprgelemdescParam;
    delete desc;
  }
  void ReleaseVarDesc(VARDESC* desc) override { delete desc; }

  // The caller must have checked index already. The AddRef is the reference that out hands over,
  // and out is written only on success.
  static HRESULT Make(const TypeLibrary* lib, UINT index, ITypeInfo** out) {
    com::Object<TypeInfoObject>* info = nullptr;
    HRESULT hr = com::Object<TypeInfoObject>::CreateInstance(&info);
    if (FAILED(hr)) return hr;
    info->Init(lib, index);
    info->AddRef();
    *out = info;
    return S_OK;
  }

 private:
  // When a property's get and put entries share one id, the first entry listed supplies the name
  // and documentation for both.
  const DispatchMember* Member(MEMBERID memid) const {
    for (const DispatchMember& m : Type().members)
      if (m.id == memid) return &m;
    return nullptr;
  }
  // A property with get and put takes two slots; the table lists each.
  std::size_t VtableMembers() const { return Type().members.size(); }

  // Borrowed, not owned: the table must outlive the object. LoadFromModule leaves its module
  // loaded for this reason.
  const TypeLibrary* lib_ = nullptr;
  UINT index_ = 0;
};

// Presents a whole TypeLibrary table as ITypeLib. It holds just the table pointer, which
// CreateTypeLib sets through Init, and makes a new TypeInfoObject for each type asked for, so two
// requests for one type give two objects.
class TypeLibObject : public com::ObjectRoot, public ITypeLib {
 public:
  using Interfaces = com::InterfaceTable<TypeLibObject, ITypeLib>;
  void Init(const TypeLibrary* lib) { lib_ = lib; }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(lib_->types.size()); }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (index >= lib_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    return TypeInfoObject::Make(lib_, index, out);
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* out) override {
    if (!out) return E_INVALIDARG;
    if (index >= lib_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = lib_->types[index].kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    for (UINT i = 0; i < lib_->types.size(); ++i)
      if (*lib_->types[i].guid == guid) return TypeInfoObject::Make(lib_, i, out);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The caller returns the block through ReleaseTLibAttr. LIBFLAG_FHASDISKIMAGE is set on each
  // one, and RegisterTypeLib masks it out before it writes the flags.
  HRESULT GetLibAttr(TLIBATTR** out) override {
    if (!out) return E_INVALIDARG;
    *out = new (std::nothrow)
        TLIBATTR{*lib_->libid, lib_->lcid, SYS_WIN32, lib_->major, lib_->minor, LIBFLAG_FHASDISKIMAGE};
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetTypeComp(ITypeComp** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  // A negative index means the library itself, which is how RegisterTypeLib gets the description;
  // otherwise it picks a type.
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* context, BSTR* file) override {
    std::u16string_view n = lib_->name, d = lib_->doc;
    if (index >= 0) {
      if (static_cast<std::size_t>(index) >= lib_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
      n = lib_->types[index].name;
      d = lib_->types[index].doc;
    }
    if (name) *name = Alloc(n);
    if (doc) *doc = Alloc(d);
    if (context) *context = 0;
    if (file) *file = nullptr;
    return S_OK;
  }
  HRESULT IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = FALSE;
    const std::u16string_view n(name);
    for (const TypeDescription& t : lib_->types) {
      if (EqualsNoCase(t.name, n)) *found = TRUE;
      for (const DispatchMember& m : t.members)
        if (EqualsNoCase(m.name, n)) *found = TRUE;
    }
    return S_OK;
  }
  // On entry *found is the room in infos and ids, on return the number filled. A type is reported
  // at most once: its own name is tried first and gives MEMBERID_NIL, otherwise the first member
  // that matches gives its id. The caller releases each returned ITypeInfo.
  HRESULT FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (!name || !infos || !ids || !found) return E_INVALIDARG;
    const USHORT max = *found;
    *found = 0;
    const std::u16string_view n(name);
    for (UINT i = 0; i < lib_->types.size() && *found < max; ++i) {
      const TypeDescription& t = lib_->types[i];
      MEMBERID id = MEMBERID_NIL;
      bool hit = EqualsNoCase(t.name, n);
      for (const DispatchMember& m : t.members)
        if (!hit && EqualsNoCase(m.name, n)) {
          hit = true;
          id = m.id;
        }
      if (!hit) continue;
      HRESULT hr = TypeInfoObject::Make(lib_, i, &infos[*found]);
      if (FAILED(hr)) return hr;
      ids[(*found)++] = id;
    }
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

 private:
  const TypeLibrary* lib_ = nullptr;
};

// Makes a new library object over the same table, so the pointer differs from the one this type
// was obtained from.
HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  if (index) *index = index_;
  return oleaut::CreateTypeLib(lib_, lib);
}

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

// The registered versions of a library: "major.minor" keys in hex.
bool FindRegisteredVersion(REFGUID libid, WORD major, WORD minor, std::string* versionKey) {
  const std::string base = "TypeLib\\" + FormatGuid(libid);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, base.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // Starts below 0 so that a registered minor version of 0 can win.
  long bestMinor = -1;
  for (DWORD i = 0;; ++i) {
    char name[MAX_KEY_LENGTH + 1];
    // RegEnumKeyEx replaces length with the name's length, so it must be reset to the buffer size
    // on each pass.
    DWORD length = sizeof name;
    if (RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    unsigned maj = 0, min = 0;
    char tail = 0;
    // tail catches trailing text: "1.a" converts two fields and is read as major 1, minor 10;
    // "1.0-old" converts three and is skipped; a name without a dot converts fewer than two.
    if (std::sscanf(name, "%x.%x%c", &maj, &min, &tail) != 2) continue;
    if (maj == major && min >= minor && static_cast<long>(min) > bestMinor) {
      bestMinor = static_cast<long>(min);
      *versionKey = base + "\\" + name;
    }
  }
  RegCloseKey(key);
  return bestMinor >= 0;
}

// expected is the LIBID the registry entry stood for, or null when any library will do. The module
// must export the entry function and return a table with a fitting LIBID; otherwise it is closed
// again, as nothing points into it yet.
HRESULT LoadFromModule(const std::string& path, const GUID* expected, ITypeLib** out) {
  // A damaged library would fault inside the loader: its file is checked first.
  if (pelorin::os::CheckLibraryImage(path, nullptr) != ERROR_SUCCESS) return TYPE_E_CANTLOADLIBRARY;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept: its tables stay in use
  if (!handle) return TYPE_E_CANTLOADLIBRARY;
  auto entry = reinterpret_cast<oleaut::TypeLibraryEntry>(dlsym(handle, oleaut::kTypeLibraryExport));
  const TypeLibrary* lib = entry ? entry() : nullptr;
  if (!lib || !lib->libid || (expected && *lib->libid != *expected)) {
    dlclose(handle);
    return TYPE_E_CANTLOADLIBRARY;
  }
  // Not added to the process's table: each load by LIBID reads the registry
  // again, so unregistering takes effect at once.
  return oleaut::CreateTypeLib(lib, out);
}

}  // namespace

namespace oleaut {

// Tables without a LIBID are turned away, which lets FindKnown and RemoveTypeLibrary read a listed
// table's libid without a check. Adding the same pointer twice keeps one entry.
void AddTypeLibrary(const TypeLibrary* library) {
  if (!library || !library->libid) return;
  Known& k = KnownLibraries();
  std::lock_guard guard(k.mutex);
  if (std::find(k.libraries.begin(), k.libraries.end(), library) == k.libraries.end()) k.libraries.push_back(library);
}

// Drops the table itself and any other with the same LIBID and version, so a copy of the table at
// another address also matches.
void RemoveTypeLibrary(const TypeLibrary* library) {
  Known& k = KnownLibraries();
  std::lock_guard guard(k.mutex);
  if (!library || !library->libid) return;
  k.libraries.erase(std::remove_if(k.libraries.begin(), k.libraries.end(),
                                   [library](const TypeLibrary* known) {
                                     return known == library ||
                                            (*known->libid == *library->libid && known->major == library->major &&
                                             known->minor == library->minor);
                                   }),
                    k.libraries.end());
}

// The object keeps the pointer, not a copy, so library must stay valid for as long as the object
// and the type infos made from it.
HRESULT CreateTypeLib(const TypeLibrary* library, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!library || !library->libid) return E_INVALIDARG;
  com::Object<TypeLibObject>* lib = nullptr;
  HRESULT hr = com::Object<TypeLibObject>::CreateInstance(&lib);
  if (FAILED(hr)) return hr;
  lib->Init(library);
  lib->AddRef();
  *out = lib;
  return S_OK;
}

// Registers the path that ModulePathOf gives for anchor. LoadRegTypeLib later opens that file, so
// it must be the module that exports this library.
HRESULT RegisterTypeLibrary(const TypeLibrary* library, const void* anchor) {
  const std::string path = com::ModulePathOf(anchor);
  if (path.empty()) return TYPE_E_REGISTRYACCESS;
  CComPtr<ITypeLib> lib;
  HRESULT hr = CreateTypeLib(library, &lib);
  if (FAILED(hr)) return hr;
  return ::RegisterTypeLib(lib, Utf8ToUtf16(path).c_str(), nullptr);
}

HRESULT UnregisterTypeLibrary(const TypeLibrary* library) {
  if (!library || !library->libid) return E_INVALIDARG;
  return ::UnRegisterTypeLib(*library->libid, library->major, library->minor, library->lcid, SYS_WIN32);
}

// lib may go when this returns, because the type info points at the table and not at the library
// object.
HRESULT LoadTypeInfo(REFGUID libid, WORD major, WORD minor, REFGUID type, ITypeInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComPtr<ITypeLib> lib;
  HRESULT hr = LoadRegTypeLib(libid, major, minor, LOCALE_USER_DEFAULT, &lib);
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(type, out);
}

}  // namespace oleaut

// Tables added in this process win over the registry, even when a higher minor version is
// registered. Otherwise the best registered version is chosen first and then a locale under it; if
// that version has no usable path, other versions are not tried.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (const TypeLibrary* known = FindKnown(rguid, wVerMajor, wVerMinor)) return oleaut::CreateTypeLib(known, pptlib);
  std::string versionKey;
  if (!FindRegisteredVersion(rguid, wVerMajor, wVerMinor, &versionKey)) return TYPE_E_LIBNOTREGISTERED;
  std::string path;
  // The exact locale, then its primary language (the low 10 bits), then neutral, then English. For
  // 0x40C the keys tried are 40c, c, 0 and 9.
  const std::string candidates[] = {Hex(lcid), Hex(lcid & 0x3FF), "0", "9"};
  bool found = false;
  for (const std::string& locale : candidates)
    if (com::ReadRegistryText(HKEY_CLASSES_ROOT, versionKey + "\\" + locale + "\\win32", nullptr, &path) &&
        !path.empty()) {
      found = true;
      break;
    }
  if (!found) return TYPE_E_LIBNOTREGISTERED;
  return LoadFromModule(path, &rguid, pptlib);
}

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!szFile || !*szFile) return E_INVALIDARG;
  return LoadFromModule(Utf16ToUtf8(szFile), nullptr, pptlib);
}

// Writes the version key first, with description, path, flags and help directory, then an
// Interface entry for each automation interface. A failed write ends the work with
// TYPE_E_REGISTRYACCESS, while a type that cannot be read is just skipped.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath || !*szFullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  const TLIBATTR a = *attr;
  ptlib->ReleaseTLibAttr(attr);
  BSTR doc = nullptr;
  ptlib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr);
  const std::string docText = oleaut::BstrToUtf8(doc);
  SysFreeString(doc);
  const std::string path = Utf16ToUtf8(szFullPath);
  // Without a help directory the module's own is used: /opt/app/lib.so gives /opt/app/ and, after
  // the trim, /opt/app. A path with no slash gives an empty text, and a lone / is kept.
  std::string helpDir = szHelpDir ? Utf16ToUtf8(szHelpDir) : path.substr(0, path.find_last_of('/') + 1);
  if (helpDir.size() > 1 && helpDir.back() == '/') helpDir.pop_back();
  const std::string libidText = FormatGuid(a.guid);
  const std::string version = Hex(a.wMajorVerNum) + "." + Hex(a.wMinorVerNum);
  const std::string key = "TypeLib\\" + libidText + "\\" + version;
  bool ok =
      com::WriteRegistryText(HKEY_CLASSES_ROOT, key, nullptr, docText) &&
      com::WriteRegistryText(HKEY_CLASSES_ROOT, key + "\\" + Hex(a.lcid) + "\\win32", nullptr, path) &&
      com::WriteRegistryText(HKEY_CLASSES_ROOT, key + "\\FLAGS", nullptr, Hex(a.wLibFlags & ~LIBFLAG_FHASDISKIMAGE)) &&
      com::WriteRegistryText(HKEY_CLASSES_ROOT, key + "\\HELPDIR", nullptr, helpDir);
  const UINT count = ptlib->GetTypeInfoCount();
  for (UINT i = 0; ok && i < count; ++i) {
    CComPtr<ITypeInfo> info;
    if (FAILED(ptlib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* ta = nullptr;
    if (FAILED(info->GetTypeAttr(&ta))) continue;
    // These kinds can be marshalled from their type information, which the proxy registered below
    // relies on. Coclasses and plain interfaces get no Interface entry.
    const bool automation =
        ta->typekind == TKIND_DISPATCH ||
        (ta->typekind == TKIND_INTERFACE && (ta->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
    const GUID iid = ta->guid;
    info->ReleaseTypeAttr(ta);
    if (!automation) continue;
    BSTR name = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    const std::string iface = "Interface\\" + FormatGuid(iid);
    // The TypeLib subkey with its Version value is what UnRegisterTypeLib later matches to find
    // the interfaces of this version.
    ok = com::WriteRegistryText(HKEY_CLASSES_ROOT, iface, nullptr, oleaut::BstrToUtf8(name)) &&
         com::WriteRegistryText(HKEY_CLASSES_ROOT, iface + "\\ProxyStubClsid32", nullptr,
                                FormatGuid(CLSID_PSOAInterface)) &&
         com::WriteRegistryText(HKEY_CLASSES_ROOT, iface + "\\TypeLib", nullptr, libidText) &&
         com::WriteRegistryText(HKEY_CLASSES_ROOT, iface + "\\TypeLib", "Version", version);
    SysFreeString(name);
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Works in three steps: find the interfaces, delete them along with the version key, then delete
// the LIBID key if no version is left. Locale and system kind are ignored, so all locales of the
// version go.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND) {
  const std::string libidText = FormatGuid(libID);
  const std::string base = "TypeLib\\" + libidText;
  const std::string version = Hex(wVerMajor) + "." + Hex(wVerMinor);
  HKEY probe = nullptr;
  // A version that is not registered fails here, before anything is deleted.
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, (base + "\\" + version).c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS)
    return TYPE_E_REGISTRYACCESS;
  RegCloseKey(probe);
  // Interfaces that name this library go with it.
  std::vector<std::string> interfaces;
  HKEY all = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ, &all) == ERROR_SUCCESS) {
    // Names are only collected in this loop, since deleting a key would shift the indexes
    // RegEnumKeyEx counts by.
    for (DWORD i = 0;; ++i) {
      char name[MAX_KEY_LENGTH + 1];
      DWORD length = sizeof name;
      if (RegEnumKeyEx(all, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::string owner, ownerVersion;
      const std::string key = std::string("Interface\\") + name + "\\TypeLib";
      // An interface without a Version value counts as belonging to this version; one recorded for
      // another version stays.
      if (com::ReadRegistryText(HKEY_CLASSES_ROOT, key, nullptr, &owner) && EqualsNoCase(owner, libidText) &&
          (!com::ReadRegistryText(HKEY_CLASSES_ROOT, key, "Version", &ownerVersion) || ownerVersion == version))
        interfaces.push_back(std::string("Interface\\") + name);
    }
    RegCloseKey(all);
  }
  bool ok = true;
  // The delete stands before && ok so that it runs for each key even after an earlier one failed.
  for (const std::string& key : interfaces) ok = com::DeleteRegistryTree(HKEY_CLASSES_ROOT, key) && ok;
  ok = com::DeleteRegistryTree(HKEY_CLASSES_ROOT, base + "\\" + version) && ok;
  // The library's key goes when no other version is left under it.
  HKEY rest = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, base.c_str(), 0, KEY_READ, &rest) == ERROR_SUCCESS) {
    DWORD subkeys = 0;
    RegQueryInfoKey(rest, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    RegCloseKey(rest);
    if (subkeys == 0) ok = com::DeleteRegistryTree(HKEY_CLASSES_ROOT, base) && ok;
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}
