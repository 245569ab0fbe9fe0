// velmora-dump: runs one request through the registered server and prints
// its rows, for the oracle (oracle/kinds_oracle.py).
//
//   velmora-dump KIND DATABASE... [--processor N] [--param NAME=TEXT,TEXT,...]...
//                [--pairs NAME=A:B,A:B,...]...
// Parameters are set in the order given (--pairs as a two-column array).
//
// Output: the column names, then one line per row, tab-separated; reals as
// "%.17g"; a null cell as "NULL". A failed execute prints "ERROR 0x........".
// Exit status: 0 when the request ran (or answered an error), 1 on a broken
// setup, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "oleaut/safearray.h"
#include "oledb/reader.h"
#include "os/clipboard.h"
#include "testkit/testkit.h"
#include "text_array.h"
#include "velmora/interfaces.h"

extern "C" HRESULT DllRegisterServer();

namespace {

// An n x 2 array of BSTR from (a, b) texts in turn.
VARIANT Pairs(const std::vector<std::u16string>& cells) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(cells.size() / 2), 0}, {2, 0}};
  v.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
  for (LONG i = 0; i < static_cast<LONG>(cells.size()); ++i) {
    LONG at[2] = {i / 2, i % 2};
    BSTR b = oleaut::AllocBstr(cells[static_cast<size_t>(i)]);
    SafeArrayPutElement(v.parray, at, b);
    SysFreeString(b);
  }
  return v;
}

int Run(int argc, char** argv) {
  if (argc < 3) return 2;
  const LONG kind = std::atoi(argv[1]);
  std::vector<std::string> databases;
  // (name, texts, two columns)
  std::vector<std::tuple<std::u16string, std::vector<std::u16string>, bool>> params;
  LONG processor = -2;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--processor" && i + 1 < argc) {
      processor = std::atoi(argv[++i]);
    } else if ((a == "--param" || a == "--pairs") && i + 1 < argc) {
      const bool pairs = a == "--pairs";
      const std::string p = argv[++i];
      const size_t eq = p.find('=');
      if (eq == std::string::npos) return 2;
      // Nothing after "=" is no elements; otherwise every comma separates two
      // elements, so "a," is "a" and an empty text.
      std::vector<std::u16string> values;
      for (size_t from = eq + 1; from < p.size() || (from == p.size() && p[from - 1] == ',');) {
        const size_t comma = p.find(',', from);
        const size_t to = comma == std::string::npos ? p.size() : comma;
        values.push_back(Utf8ToUtf16(p.substr(from, to - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      if (pairs) {
        std::vector<std::u16string> cells;
        for (const auto& v : values) {
          const size_t colon = v.find(u':');
          if (colon == std::u16string::npos) return 2;
          cells.push_back(v.substr(0, colon));
          cells.push_back(v.substr(colon + 1));
        }
        values = cells;
      }
      params.emplace_back(Utf8ToUtf16(p.substr(0, eq)), values, pairs);
    } else {
      databases.push_back(a);
    }
  }
  testkit::ScratchHome home("velmora-dump");
  if (home.path().empty() || DllRegisterServer() != S_OK || host::RegisterDataObjectClass() != S_OK) return 1;
  for (const char* server : {"liboutside_rowset_columns.so", "liboutside_modulefileserver.so"})
    if (!testkit::RegisterServerLibrary(server).empty()) return 1;
  int status = 0;
  {
    CComPtr<IPrVelmoraRequest2> r;
    if (FAILED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                                reinterpret_cast<void**>(&r.p))) ||
        FAILED(r->SetKind(kind)))
      return 1;
    if (processor != -2 && FAILED(r->SetProcessor(processor))) return 1;
    const WORD format = static_cast<WORD>(RegisterClipboardFormat("Corvane Pelorin Sampling DB Data"));
    for (const std::string& d : databases) {
      CComPtr<IPrDataObject> object;
      host::CreateDataObject(&object.p);
      VARIANT v = velmora_test::TextArray({Utf8ToUtf16(d)});
      object->PutData(format, v);
      VariantClear(&v);
      if (FAILED(r->AddDataObject(object.p))) return 1;
    }
    for (const auto& [name, values, pairs] : params) {
      VARIANT v = pairs ? Pairs(values) : velmora_test::TextArray(values);
      BSTR n = oleaut::AllocBstr(name);
      r->SetNamedParameter(n, v);
      SysFreeString(n);
      VariantClear(&v);
    }
    CComPtr<IUnknown> result;
    const HRESULT hr = r->Execute(&result.p);
    if (FAILED(hr)) {
      std::printf("ERROR 0x%08X\n", static_cast<unsigned>(hr));
    } else {
      pelorin::oledb::RowsetReader reader;
      if (reader.Open(result.p) != S_OK) return 1;
      const auto& cols = reader.Columns();
      for (size_t c = 0; c < cols.size(); ++c) std::printf("%s%s", c ? "\t" : "", cols[c].name.c_str());
      std::printf("\n");
      HRESULT next;
      while ((next = reader.Next()) == S_OK) {
        for (size_t c = 0; c < cols.size(); ++c) {
          if (c) std::printf("\t");
          if (reader.Status(c) != DBSTATUS_S_OK) {
            std::printf("NULL");
            continue;
          }
          switch (cols[c].type) {
            case DBTYPE_I4: std::printf("%d", *static_cast<const std::int32_t*>(reader.Value(c))); break;
            case DBTYPE_UI4: std::printf("%u", *static_cast<const std::uint32_t*>(reader.Value(c))); break;
            case DBTYPE_R8: std::printf("%.17g", *static_cast<const double*>(reader.Value(c))); break;
            default: std::printf("%s", Utf16ToUtf8(reader.Wide(c)).c_str()); break;
          }
        }
        std::printf("\n");
      }
      if (next != DB_S_ENDOFROWSET) status = 1;
    }
  }
  host::RevokeDataObjectClass();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = Run(argc, argv);
  CoUninitialize();
  return status;
}
