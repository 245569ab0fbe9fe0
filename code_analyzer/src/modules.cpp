// The process-wide table of open modules over the module-file server (an
// in-process COM class, created per module and per symbol import): open,
// close, architecture, image base, file-format code, segment fetches, address
// conversion and the import of symbols into a context's code map.
#include <memory>
#include <new>

#include "analyzer.h"
#include "base/hresult.h"
#include "base/text.h"
#include "com/runtime.h"
#include "modulefileserver/module_file_server.h"
#include "vosk/vosk.h"

namespace vosk {
namespace {

// CLSCTX value the analyzer creates the server with (every context).
constexpr DWORD kServerContext = 0x17;

// One slot of the table, whose index is the handle callers hold. While in_use is true, server
// holds one reference that ModuleClose releases. The info is copied once at open, so architecture
// and image base are answered without asking the server again.
struct Module {
  IModuleFileServer* server = nullptr;
  modfile::ModuleInformation info;
  bool in_use = false;
};

// Kept for the life of the process: contexts closed at unload still close
// their modules, whatever order the library's statics go in.
Module* const g_modules = new Module[kModuleSlots];
int g_open_count = 0;
// True from the first successful open to the last close. One COM initialisation is held for all
// open modules, not one for each.
bool g_com_initialised = false;

// Returns null for an index out of range and for a free slot, so the callers below need just one
// check and a closed index is refused like a bad one.
Module* Open(int index) {
  if (index < 0 || index >= kModuleSlots || !g_modules[index].in_use) return nullptr;
  return &g_modules[index];
}

// COM for the calling thread; true when the call succeeded (also when COM was
// initialised already), which a CoUninitialize then balances.
bool InitialiseCom() {
  // S_FALSE still counts as an initialisation that must be balanced. A failure such as
  // RPC_E_CHANGED_MODE must not be, hence the two exact comparisons.
  const HRESULT hr = CoInitialize(nullptr);
  return hr == S_OK || hr == S_FALSE;
}

IModuleFileServer* CreateServer() {
  IModuleFileServer* server = nullptr;
  if (CoCreateInstance(CLSID_ModuleFileServer, nullptr, kServerContext, IID_IModuleFileServer,
                       reinterpret_cast<void**>(&server)) != S_OK)
    return nullptr;
  return server;
}

// A leading '*' selects the narrow open: the bytes after it go through unconverted and symbol_path
// is ignored. Other names are taken as UTF-8 and widened.
HRESULT OpenServer(IModuleFileServer& server, const std::string& name, const std::string& symbol_path) {
  if (!name.empty() && name[0] == '*') return server.OpenNarrow(name.c_str() + 1);
  const std::u16string wide = Utf8ToUtf16(name), path = Utf8ToUtf16(symbol_path);
  return server.OpenWide(wide.c_str(), path.c_str());
}

}  // namespace

// Returns the lowest free index, or -1 when the table is full or a step fails. The slot is written
// only after every step has succeeded, so a failed open leaves the table as it was.
int ModuleOpen(const std::string& name) {
  int index = -1;
  for (int i = 0; i < kModuleSlots; ++i)
    if (!g_modules[i].in_use) {
      index = i;
      break;
    }
  if (index < 0) return -1;
  const bool initialised_here = !g_com_initialised && InitialiseCom();
  if (!g_com_initialised && !initialised_here) return -1;
  IModuleFileServer* server = CreateServer();
  modfile::ModuleInformation info;
  // The tests run left to right and stop at the first failure: the server must exist and have the
  // file open before its segments are rewound and its information read.
  if (!server || OpenServer(*server, name, "") != S_OK || server->ResetSegments() != S_OK ||
      server->GetModuleInformation(&info) != S_OK || info.architecture == modfile::kArchitectureOther) {
    // The interface goes before COM is shut down, and COM is shut down only if this call started
    // it; otherwise other open modules still depend on it.
    if (server) server->Release();
    if (initialised_here) CoUninitialize();
    return -1;
  }
  Module& m = g_modules[index];
  m.server = server;
  m.info = info;
  m.in_use = true;
  ++g_open_count;
  g_com_initialised = true;
  return index;
}

// Returns 1 when the module was closed and 2 when the index names no open module, as on a second
// close.
int ModuleClose(int index) {
  Module* m = Open(index);
  if (!m) return 2;
  m->server->Release();
  m->server = nullptr;
  m->in_use = false;
  if (--g_open_count == 0 && g_com_initialised) {
    CoUninitialize();
    g_com_initialised = false;
  }
  return 1;
}

Architecture ModuleArchitecture(int index) {
  Module* m = Open(index);
  if (!m) return Architecture::kOther;
  switch (m->info.architecture) {
    case modfile::kArchitectureX86: return Architecture::kX86;
    case modfile::kArchitectureBundle64: return Architecture::kBundle64;
    default: return Architecture::kOther;
  }
}

uint64_t ModuleImageBase(int index) {
  Module* m = Open(index);
  return m ? m->info.image_base : 0;
}

// Returns -1 for a bad index and 0 for an unknown format. Formats listed in the first switch are
// settled from the stored information; the rest ask the server, whose values use another
// numbering. Both meet in one result code: stored 12 and server value 4 each give 8.
int ModuleFormatCode(int index) {
  Module* m = Open(index);
  if (!m) return -1;
  switch (m->info.format) {
    case 6: return 5;
    case 11: return 10;
    case 12: return 8;
    case 13: return 9;
    case 14: return 10;
    case 15: return 11;
    default: break;
  }
  DWORD value = 0;
  if (m->server->QueryFormat(&value) != S_OK) return 0;
  switch (value) {
    case 1: return 2;
    case 4: return 8;
    case 5: return 9;
    case 6: return 10;
    case 7: return 11;
    default: return 0;
  }
}

// Mode 0 rewinds and takes the first segment with code 1, mode 1 goes on from the server's
// position, and other modes look up a number. The position lives in the server, so a lookup by
// number also moves where the next mode 1 call starts.
int ModuleFetch(int index, int mode, uint32_t number, Segment* out) {
  Module* m = Open(index);
  if (!m) return VOSK_MF_LOAD;
  modfile::SegmentRecord rec;
  if (mode == 0 && m->server->ResetSegments() != S_OK) return VOSK_MF_LOAD;
  if (mode == 0 || mode == 1) {
    for (;;) {
      if (m->server->NextSegment(&rec) != S_OK) return VOSK_MF_FREE;
      if (rec.code == 1) break;
    }
  } else {
    if (m->server->ResetSegments() != S_OK) return VOSK_MF_FREE;
    for (;;) {
      if (m->server->NextSegment(&rec) != S_OK) return VOSK_MF_INIT;
      // Relies on ascending numbers. With segments 1, 2 and 4, a request for 3 stops at 4 and the
      // test after the loop rejects it.
      if (rec.number >= number) break;
    }
    if (rec.number != number) return VOSK_MF_INIT;
  }
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (m->server->ReadSegment(rec.number, &bytes, &size) != S_OK) return VOSK_MF_LOAD;
  // The copy is capped at the recorded size, and out->size keeps that recorded size, so bytes can
  // be shorter than size when less was read.
  out->bytes.assign(bytes, bytes + std::min<DWORD>(size, rec.size));
  CoTaskMemFree(bytes);
  out->number = rec.number;
  out->start = rec.start;
  out->size = rec.size;
  out->image_base = m->info.image_base;
  return kSegmentFetched;
}

bool ModuleAddressToSegment(int index, uint64_t address, bool is_virtual, uint32_t* segment, uint32_t* offset) {
  Module* m = Open(index);
  if (!m) return false;
  if (is_virtual) {
    // Rejecting addresses below the base keeps the unsigned subtraction from wrapping. With base
    // 0x400000, address 0x401000 becomes 0x1000.
    if (address < m->info.image_base) return false;
    address -= m->info.image_base;
  }
  DWORD s = 0, o = 0;
  if (m->server->Convert(modfile::kConvertRva32, address, &s, &o) != S_OK) return false;
  *segment = s, *offset = o;
  return true;
}

bool ModuleAddressToSegment64(int index, uint64_t address, uint32_t* segment, uint32_t* offset) {
  Module* m = Open(index);
  if (!m || address < m->info.image_base) return false;
  DWORD s = 0, o = 0;
  if (m->server->Convert(modfile::kConvertRva64, address - m->info.image_base, &s, &o) != S_OK) return false;
  *segment = s, *offset = o;
  return true;
}

// Works on a server of its own, outside the table, and balances its own COM initialisation.
// Symbols added before memory runs out stay in the map although VOSK_MF_LOAD is returned.
int ModuleImportSymbols(Context& c, const std::string& file, const std::string& symbol_path) {
  const bool initialised_here = InitialiseCom();
  IModuleFileServer* server = CreateServer();
  DWORD count = 0;
  int result = VOSK_NO_ERROR;
  if (!server || OpenServer(*server, file, symbol_path) != S_OK ||
      server->LoadSymbols(modfile::kSymbolQuery, &count) != S_OK)
    result = VOSK_MF_LOAD;
  try {
    // Testing result here also keeps the loop away from a null server.
    for (DWORD i = 0; result == VOSK_NO_ERROR && i < count; ++i) {
      BSTR wide = nullptr;
      DWORD flags = 0, segment = 0, offset = 0, size = 0;
      if (server->GetSymbol(i, &wide, &flags, &segment, &offset, &size) != S_OK) continue;
      // Wide names keep their characters: they become UTF-8.
      std::string name = Utf16ToUtf8(std::u16string_view(wide, SysStringLen(wide)));
      SysFreeString(wide);
      if (name.empty()) continue;
      // FillTiming takes a '$' in a name as the sign of a block name rather than a symbol.
      if (flags & modfile::kSymbolBlockName) name += '$';
      // Comes before the filter on '.', so a symbol whose name is dropped still marks its data
      // range.
      if (flags & modfile::kSymbolDataRange) c.map.AddDataRange(segment, offset, size);
      if (c.architecture != Architecture::kBundle64 && name[0] == '.') continue;
      c.map.AddNamed(name, segment, offset);
    }
  } catch (const std::bad_alloc&) {
    result = VOSK_MF_LOAD;
  }
  if (server) server->Release();
  if (initialised_here) CoUninitialize();
  return result;
}

}  // namespace vosk
