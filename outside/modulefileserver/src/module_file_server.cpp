// The COM class over the module-file server, and the server's exports.
#include "modulefileserver/module_file_server.h"

#include <cstring>
#include <fstream>

#include <zlib.h>

#include "base/text.h"

#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"
#include "com/runtime.h"

namespace {

// Adapts the C++ module-file server to COM: required pointers are checked, the call goes to
// server_, and the result is turned into something a COM caller can own, task memory for segment
// bytes and BSTRs for names. Symbols take two steps: LoadSymbols fills symbols_, then GetSymbol
// and GetSymbolSource read it by index. GetModuleSymbolId stands apart, since it reads a file by
// path without touching server_ and needs no earlier open.
class ModuleFileServerObject : public com::ObjectRoot, public IModuleFileServer {
 public:
  using Interfaces = com::InterfaceTable<ModuleFileServerObject, IModuleFileServer>;

  HRESULT OpenNarrow(const char* name) override { return name ? server_->OpenNarrow(name) : E_POINTER; }
  HRESULT OpenWide(LPCOLESTR name, LPCOLESTR symbol_path) override {
    if (!name) return E_POINTER;
    // A null symbol path counts as an empty one, because a string view must not be built from a
    // null pointer.
    return server_->OpenWide(name, symbol_path ? std::u16string_view(symbol_path) : std::u16string_view());
  }
  HRESULT GetModuleInformation(modfile::ModuleInformation* info) override {
    return info ? server_->GetModuleInformation(info) : E_POINTER;
  }
  HRESULT QueryFormat(DWORD* value) override {
    if (!value) return E_POINTER;
    // The output is written whatever hr is, so a failing call that leaves v alone hands back 0.
    uint32_t v = 0;
    const HRESULT hr = server_->QueryFormat(&v);
    *value = v;
    return hr;
  }
  HRESULT ResetSegments() override { return server_->ResetSegments(); }
  HRESULT NextSegment(modfile::SegmentRecord* segment) override {
    return segment ? server_->NextSegment(segment) : E_POINTER;
  }
  // Both outputs are cleared before the server runs, so a failure leaves null and 0. An empty
  // segment ends the same way but with S_OK, so a caller has to look at the size as well as the
  // result. A returned block belongs to the caller, who frees it with CoTaskMemFree.
  HRESULT ReadSegment(DWORD number, BYTE** bytes, DWORD* size) override {
    if (!bytes || !size) return E_POINTER;
    *bytes = nullptr;
    *size = 0;
    std::vector<uint8_t> data;
    const HRESULT hr = server_->ReadSegment(number, &data);
    if (hr != S_OK || data.empty()) return hr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(data.size()));
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, data.data(), data.size());
    *bytes = block;
    *size = static_cast<DWORD>(data.size());
    return S_OK;
  }
  HRESULT Convert(DWORD kind, ULONGLONG address, DWORD* segment, DWORD* offset) override {
    if (!segment || !offset) return E_POINTER;
    uint32_t s = 0, o = 0;
    const HRESULT hr = server_->Convert(kind, address, &s, &o);
    *segment = s, *offset = o;
    return hr;
  }
  HRESULT ToFlat(DWORD segment, DWORD offset, ULONGLONG* flat) override {
    return flat ? server_->ToFlat(segment, offset, flat) : E_POINTER;
  }
  // Replaces the list that the two symbol getters index. After S_OK the valid indexes run from 0
  // to count - 1, and they may mean other symbols after the next load.
  HRESULT LoadSymbols(DWORD query, DWORD* count) override {
    if (!count) return E_POINTER;
    const HRESULT hr = server_->GetSymbols(query, &symbols_);
    *count = hr == S_OK ? static_cast<DWORD>(symbols_.size()) : 0;
    return hr;
  }
  HRESULT GetSymbol(DWORD index, BSTR* name, DWORD* flags, DWORD* segment, DWORD* offset, DWORD* size) override {
    if (!name || !flags || !segment || !offset || !size) return E_POINTER;
    if (index >= symbols_.size()) return E_INVALIDARG;
    const modfile::SymbolRecord& s = symbols_[index];
    *name = oleaut::AllocBstr(s.name);
    if (!*name) return E_OUTOFMEMORY;
    *flags = s.flags, *segment = s.segment, *offset = s.offset, *size = s.size;
    return S_OK;
  }
  HRESULT GetSymbolSource(DWORD index, BSTR* source) override {
    if (!source) return E_POINTER;
    *source = nullptr;
    if (index >= symbols_.size()) return E_INVALIDARG;
    *source = oleaut::AllocBstr(symbols_[index].source);
    return *source ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT Slot15() override { return E_NOTIMPL; }
  HRESULT Slot16() override { return E_NOTIMPL; }
  HRESULT Slot17() override { return E_NOTIMPL; }
  HRESULT Slot18() override { return E_NOTIMPL; }
  HRESULT Slot19() override { return E_NOTIMPL; }
  HRESULT Slot20() override { return E_NOTIMPL; }
  HRESULT Slot21() override { return E_NOTIMPL; }
  HRESULT Slot22() override { return E_NOTIMPL; }
  HRESULT Slot23() override { return E_NOTIMPL; }
  HRESULT Slot24() override { return E_NOTIMPL; }
  // The id is the CRC-32 of the file's whole content; the unnamed parameters are ignored. An empty
  // file succeeds with id 0.
  HRESULT GetModuleSymbolId(BSTR file, DWORD, DWORD, DWORD, DWORD, const BYTE*, LONG* symbolId, DWORD, DWORD) override {
    if (!symbolId) return E_POINTER;
    *symbolId = 0;
    if (!file || !*file) return E_INVALIDARG;
    std::ifstream in(Utf16ToUtf8(oleaut::BstrView(file)), std::ios::binary);
    if (!in) return E_INVALIDARG;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    char block[65536];
    // A short last read puts the stream in a failed state yet still delivers bytes, hence the
    // gcount test. A file of 70000 bytes gives 65536, then 4464 with the stream failed; those are
    // hashed before the break.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
      crc = ::crc32(crc, reinterpret_cast<const Bytef*>(block), static_cast<uInt>(in.gcount()));
      if (!in) break;
    }
    // Reaching the end sets eof and fail but not bad, so this tells a read error from a normal
    // finish.
    if (in.bad()) return E_INVALIDARG;
    *symbolId = static_cast<LONG>(static_cast<uint32_t>(crc));
    return S_OK;
  }

 private:
  std::unique_ptr<modfile::ModuleFileServer> server_ = modfile::CreateModuleFileServer();
  // Empty until the first LoadSymbols, so until then the getters answer E_INVALIDARG for any
  // index.
  std::vector<modfile::SymbolRecord> symbols_;
};

const com::ServerClass kClasses[] = {
    com::MakeServerClass<ModuleFileServerObject>({&CLSID_ModuleFileServer, "ModuleFileServer Class",
                                                  "Pelorin.ModuleFileServer.1", "Pelorin.ModuleFileServer", "Both",
                                                  nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
