// The process-wide table of open modules over the module-file server: open,
// close, architecture, image base, file-format code, segment fetches, address
// conversion and the import of symbols into a context's code map.
#include <memory>

#include "analyzer.h"
#include "base/hresult.h"
#include "base/text.h"

namespace vosk {
namespace {

struct Module {
  std::unique_ptr<modfile::ModuleFileServer> server;
  modfile::ModuleInformation info;
  bool in_use = false;
};

// Kept for the life of the process: contexts closed at unload still close
// their modules, whatever order the library's statics go in.
Module* const g_modules = new Module[kModuleSlots];
int g_open_count = 0;

Module* Open(int index) {
  if (index < 0 || index >= kModuleSlots || !g_modules[index].in_use) return nullptr;
  return &g_modules[index];
}

HRESULT OpenServer(modfile::ModuleFileServer& server, const std::string& name,
                   const std::string& symbol_path) {
  if (!name.empty() && name[0] == '*') return server.OpenNarrow(name.substr(1));
  return server.OpenWide(Utf8ToUtf16(name), Utf8ToUtf16(symbol_path));
}

}  // namespace

int ModuleOpen(const std::string& name) {
  int index = -1;
  for (int i = 0; i < kModuleSlots; ++i)
    if (!g_modules[i].in_use) {
      index = i;
      break;
    }
  if (index < 0) return -1;
  auto server = modfile::CreateModuleFileServer();
  modfile::ModuleInformation info;
  if (OpenServer(*server, name, "") != S_OK || server->ResetSegments() != S_OK ||
      server->GetModuleInformation(&info) != S_OK || info.architecture == 0)
    return -1;
  Module& m = g_modules[index];
  m.server = std::move(server);
  m.info = info;
  m.in_use = true;
  ++g_open_count;
  return index;
}

int ModuleClose(int index) {
  Module* m = Open(index);
  if (!m) return 2;
  m->server.reset();
  m->in_use = false;
  --g_open_count;
  return 1;
}

uint32_t ModuleArchitecture(int index) {
  Module* m = Open(index);
  if (!m) return 0;
  return m->info.architecture == 1 || m->info.architecture == 2 ? m->info.architecture : 0;
}

uint64_t ModuleImageBase(int index) {
  Module* m = Open(index);
  return m ? m->info.image_base : 0;
}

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
  uint32_t value = 0;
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

int ModuleFetch(int index, int mode, uint32_t number, Segment* out) {
  Module* m = Open(index);
  if (!m) return 6;
  modfile::SegmentRecord rec;
  if (mode == 0 && m->server->ResetSegments() != S_OK) return 6;
  if (mode == 0 || mode == 1) {
    for (;;) {
      if (m->server->NextSegment(&rec) != S_OK) return 8;
      if (rec.code == 1) break;
    }
  } else {
    if (m->server->ResetSegments() != S_OK) return 8;
    for (;;) {
      if (m->server->NextSegment(&rec) != S_OK) return 4;
      if (rec.number >= number) break;
    }
    if (rec.number != number) return 4;
  }
  std::vector<uint8_t> bytes;
  if (m->server->ReadSegment(rec.number, &bytes) != S_OK) return 6;
  out->number = rec.number;
  out->start = rec.start;
  out->size = static_cast<uint32_t>(bytes.size());
  out->bytes = std::move(bytes);
  out->image_base = m->info.image_base;
  return 1;
}

bool ModuleAddressToSegment(int index, uint64_t address, bool is_virtual, uint32_t* segment,
                            uint32_t* offset) {
  Module* m = Open(index);
  if (!m) return false;
  if (is_virtual) {
    if (address < m->info.image_base) return false;
    address -= m->info.image_base;
  }
  return m->server->Convert(modfile::kConvertRva32, address, segment, offset) == S_OK;
}

bool ModuleAddressToSegment64(int index, uint64_t address, uint32_t* segment, uint32_t* offset) {
  Module* m = Open(index);
  if (!m || address < m->info.image_base) return false;
  return m->server->Convert(modfile::kConvertRva64, address - m->info.image_base, segment, offset) == S_OK;
}

int ModuleImportSymbols(Context& c, const std::string& file, const std::string& symbol_path) {
  auto server = modfile::CreateModuleFileServer();
  std::vector<modfile::SymbolRecord> symbols;
  if (OpenServer(*server, file, symbol_path) != S_OK ||
      server->GetSymbols(modfile::kSymbolQuery, &symbols) != S_OK)
    return 6;
  for (const modfile::SymbolRecord& s : symbols) {
    if (s.name.empty()) continue;
    // Wide names keep their characters: they become UTF-8.
    std::string name = Utf16ToUtf8(s.name);
    if (s.flags & modfile::kSymbolBlockName) name += '$';
    if (s.flags & modfile::kSymbolDataRange) c.map.AddDataRange(s.segment, s.offset, s.size);
    if (c.architecture != 2 && name[0] == '.') continue;
    if (c.map.AddNamed(name, s.segment, s.offset) != 0) return 6;
  }
  return 0;
}

}  // namespace vosk
