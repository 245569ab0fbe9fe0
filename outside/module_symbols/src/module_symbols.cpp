// The module symbol object and its server exports.
#include "module_symbols/module_symbols.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "base/text.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "host/dispatch_stub.h"
#include "modulefileserver/module_file_server.h"
#include "oleaut/smart.h"

namespace {

// A lookup turns the given name into a normalized absolute path, takes the option bit under the
// object's lock, and then either answers from the map of remembered records or has ReadSymbolId
// fetch a fresh one and stores it. ReadSymbolId runs with no lock held, so a long read does not
// block other callers. The class table and the export macro at the end let COM create the object
// by class id.
#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

// The file's symbol id from the module-file server.
HRESULT ReadSymbolId(const std::filesystem::path& file, PrModuleID* id) {
  std::error_code ec;
  // A path that does not exist makes this test false too, so the error code needs no look until
  // the size is taken.
  if (!std::filesystem::is_regular_file(file, ec)) return E_INVALIDARG;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return E_INVALIDARG;
  CComPtr<IModuleFileServer> server;
  HRESULT hr = CoCreateInstance(CLSID_ModuleFileServer, nullptr, CLSCTX_INPROC_SERVER, IID_IModuleFileServer,
                                reinterpret_cast<void**>(&server.p));
  if (FAILED(hr)) return hr;
  const BYTE zeros[32] = {};
  LONG symbolId = 0;
  hr = server->GetModuleSymbolId(CComBSTR(Utf8ToUtf16(file.string())), 0, 0, 0, 1, zeros, &symbolId, 1, 1);
  if (FAILED(hr)) return hr;
  *id = PrModuleID{static_cast<std::uint32_t>(symbolId), 0, static_cast<std::uint64_t>(size)};
  return S_OK;
}

class PrMH : public com::ObjectRoot, public host::NoDispatch<IPrMH> {
 public:
  using Interfaces = com::InterfaceTable<PrMH, IPrMH, com::Via<IDispatch, IPrMH>>;
  // clang-format off
  PAD(7) PAD(8) PAD(9) PAD(10) PAD(11) PAD(12) PAD(15) PAD(16) PAD(17)
      // clang-format on

      HRESULT SetOptions(DWORD options) override {
    std::lock_guard lock(Mutex());
    options_ = options;
    return S_OK;
  }
  HRESULT GetOptions(DWORD* options) override {
    if (!options) return E_POINTER;
    std::lock_guard lock(Mutex());
    *options = options_;
    return S_OK;
  }

  HRESULT LookupSymbolId(DWORD process, DWORD base, BSTR name, BSTR* path, PrModuleID* id, DWORD records,
                         DWORD* state) override {
    if (!path || !id || !state) return E_POINTER;
    *path = nullptr;
    *state = kPrMHNotFound;
    // The outputs are reset before this line, so a refusal here or below leaves a null path and
    // kPrMHNotFound.
    if (process != 0 || base != 0) return E_NOTIMPL;
    if (records < 1 || oleaut::BstrView(name).empty()) return E_INVALIDARG;
    *id = PrModuleID{};
    std::error_code ec;
    // Folding is done on the text alone: /a/sub/../m.so becomes /a/m.so, and both spellings share
    // one map key. Links are not resolved.
    const std::filesystem::path file =
        std::filesystem::absolute(std::filesystem::path(Utf16ToUtf8(oleaut::BstrView(name))), ec).lexically_normal();
    if (ec) return E_INVALIDARG;
    CComBSTR absolute(Utf8ToUtf16(file.string()));
    bool read = false;
    {
      std::lock_guard lock(Mutex());
      // The bit is copied once, so this lookup keeps to one choice even if SetOptions runs before
      // it ends.
      read = (options_ & kPrMHReadModuleFiles) != 0;
      if (!read) {
        auto it = remembered_.find(file.string());
        if (it == remembered_.end()) {
          *path = absolute.Detach();
          return S_FALSE;
        }
        *id = it->second;
        *state = kPrMHRemembered;
      }
    }
    if (read) {
      PrModuleID found{};
      // A failed read returns before the path is handed out and leaves an earlier remembered
      // record in place.
      if (HRESULT hr = ReadSymbolId(file, &found); FAILED(hr)) return hr;
      std::lock_guard lock(Mutex());
      // Overwrites an older record, so later lookups without reading answer the newest id.
      remembered_[file.string()] = found;
      *id = found;
      *state = kPrMHReadFromFile;
    }
    *path = absolute.Detach();
    return S_OK;
  }

 private:
  DWORD options_ = 0;
  std::map<std::string, PrModuleID> remembered_;  // by absolute path
};

#undef PAD

const com::ServerClass kClasses[] = {
    com::MakeServerClass<PrMH>(
        {&CLSID_PrMH, "PrMH Class", "Pelorin.PrMH.1", "Pelorin.PrMH", com::kThreadingBoth, nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
