// velmora-tool top: the hottest functions of a result through the data
// engine's server (a kind-4 request), as the viewer's hotspot table asks.
#include "velmora/tool/top.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "oleaut/safearray.h"
#include "oledb/reader.h"
#include "os/clipboard.h"
#include "velmora/interfaces.h"
#include "velmora/raw/convert.h"

namespace velmora::tool {
namespace {

// Registers a server library that stands beside this program.
bool RegisterBeside(const char* library) {
  const auto path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / library;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
  return entry && entry() == S_OK;
}

HRESULT NewRequest(IPrVelmoraRequest2** out) {
  auto create = [out] {
    return CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IPrVelmoraRequest2,
                            reinterpret_cast<void**>(out));
  };
  HRESULT hr = create();
  if (SUCCEEDED(hr)) return hr;
  // Not registered yet for this user: the build's servers beside the tool.
  for (const char* lib : {"libvelmora.so", "liboutside_rowset_columns.so", "liboutside_modulefileserver.so"})
    if (!RegisterBeside(lib)) return hr;
  return create();
}

}  // namespace

int Top(const std::string& result, unsigned count, std::string* error) {
  std::string database = result;
  if (raw::IsRawResultPath(result) && raw::EnsureDatabase(result, nullptr, &database, error) != S_OK) {
    if (error->empty()) *error = "the result cannot be read: " + result;
    return 1;
  }
  if (!std::filesystem::is_regular_file(database)) {
    *error = "no such database: " + database;
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 1;
  {
    CComPtr<IPrVelmoraRequest2> request;
    CComPtr<IPrDataObject> object;
    if (FAILED(NewRequest(&request.p)) || FAILED(host::CreateDataObject(&object.p))) {
      *error = "the data engine's server cannot be created";
    } else {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = oleaut::AllocBstr(Utf8ToUtf16(database));
      object->PutData(static_cast<WORD>(RegisterClipboardFormat("Corvane Pelorin Sampling DB Data")), v);
      VariantClear(&v);
      request->AddDataObject(object.p);
      CComPtr<IUnknown> rows;
      HRESULT hr = E_FAIL;
      bool addresses = false;
      for (LONG kind : {kKindFunctions, kKindRvaHotspots}) {
        request->SetKind(kind);
        rows.Release();
        hr = request->Execute(&rows.p);
        // Without symbols the addresses stand in for the functions.
        if (hr >= VELMORA_E_NOMODULEFILE && hr <= VELMORA_E_NOSOURCES) {
          addresses = true;
          continue;
        }
        break;
      }
      pelorin::oledb::RowsetReader reader;
      if (FAILED(hr) || reader.Open(rows.p) != S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        *error = std::string("the data engine answered ") + code;
      } else {
        const auto& cols = reader.Columns();
        std::vector<size_t> events;
        size_t name = 0, module = 0;
        for (size_t c = 0; c < cols.size(); ++c) {
          if (cols[c].type == DBTYPE_R8) events.push_back(c);
          if (cols[c].name == "DisplayName") name = c;
          if (cols[c].name == "ModuleName") module = c;
        }
        for (size_t e : events) std::printf("%14s  ", cols[e].name.substr(0, 14).c_str());
        std::printf("%s\n", addresses ? "address (no symbols)" : "function");
        for (unsigned n = 0; n < count && reader.Next() == S_OK; ++n) {
          for (size_t e : events) std::printf("%14.0f  ", *static_cast<const double*>(reader.Value(e)));
          std::printf("%s  [%s]\n", Utf16ToUtf8(reader.Wide(name)).c_str(), Utf16ToUtf8(reader.Wide(module)).c_str());
        }
        status = 0;
      }
    }
  }
  CoUninitialize();
  return status;
}

}  // namespace velmora::tool
