// The test consumer of the provider.
#include "consumer.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "com/runtime.h"
#include "jet_oledb/jet_oledb.h"
#include "oleaut/bstr.h"
#include "oleaut/errorinfo.h"
#include "oledb/consumer.h"
#include "oledb/reader.h"
#include "provider.h"

namespace jet_oledb_test {

// Drives the provider through its COM interfaces, one function for each stage of a client's work.
// Open yields a data source and a session, RunCommand turns text into a rowset on that session,
// RowsText prints the rowset, and Query chains the three. Each stage stops at its first failure
// and leaves the HRESULT in the struct it returns. Error text belongs to the thread, not to an
// object, so it is taken straight after the call that failed.
std::string TakeErrorText() { return pelorin::oledb::TakeErrorDescription(); }

Opened Open(const std::string& file, const std::vector<InitProperty>& extra) {
  Opened o;
  CLSID clsid{};
  if (FAILED(o.hr = CLSIDFromProgID(jet_oledb::kProviderName, &clsid))) return o;
  if (FAILED(o.hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDBInitialize,
                                     reinterpret_cast<void**>(&o.source.p))))
    return o;
  CComQIPtr<IDBProperties> properties(o.source.p);
  std::vector<DBPROP> props;
  DBPROP name{};
  name.dwPropertyID = DBPROP_INIT_DATASOURCE;
  name.vValue.vt = VT_BSTR;
  // The DBPROP copied into props shares this string, so it is freed once, right after
  // SetProperties and before the result is looked at, which covers the failure path too.
  name.vValue.bstrVal = oleaut::AllocBstr(Utf8ToUtf16(file));
  props.push_back(name);
  DBPROP prompt{};
  prompt.dwPropertyID = DBPROP_INIT_PROMPT;
  prompt.vValue.vt = VT_I2;
  prompt.vValue.iVal = 4;  // DBPROMPT_NOPROMPT
  props.push_back(prompt);
  for (const InitProperty& p : extra) {
    DBPROP more{};
    more.dwPropertyID = p.id;
    more.vValue = p.value;
    props.push_back(more);
  }
  DBPROPSET set{props.data(), ULONG(props.size()), DBPROPSET_DBINIT};
  // Has to come before Initialize, which opens the file these properties name.
  o.hr = properties->SetProperties(1, &set);
  SysFreeString(name.vValue.bstrVal);
  if (FAILED(o.hr)) return o;
  if (FAILED(o.hr = o.source->Initialize())) {
    o.error = TakeErrorText();
    return o;
  }
  CComQIPtr<IDBCreateSession> creator(o.source.p);
  o.hr = creator->CreateSession(nullptr, IID_IOpenRowset, reinterpret_cast<IUnknown**>(&o.session.p));
  return o;
}

Ran RunCommand(IOpenRowset* session, std::u16string_view text) {
  Ran r;
  CComQIPtr<IDBCreateCommand> creator(session);
  CComPtr<ICommand> command;
  if (FAILED(r.hr = creator->CreateCommand(nullptr, IID_ICommand, reinterpret_cast<IUnknown**>(&command.p)))) return r;
  CComQIPtr<ICommandText> command_text(command.p);
  // SetCommandText takes a terminated string, and a string_view need not end in a terminator.
  const std::u16string owned(text);
  if (FAILED(r.hr = command_text->SetCommandText(DBGUID_DEFAULT, owned.c_str()))) return r;
  CComQIPtr<ICommandPrepare> prepare(command.p);
  // Kept apart from hr, so a test can tell a text refused at Prepare from a failure in Execute.
  // The 0 gives no estimate of the number of runs.
  r.prepared = prepare->Prepare(0);
  if (FAILED(r.prepared)) {
    r.hr = r.prepared;
    r.error = TakeErrorText();
    return r;
  }
  // The read-only rowset properties: restart, no changes, backwards, held rows.
  struct {
    DBPROPID id;
    bool value;
  } wanted[] = {{jet_oledb::DBPROP_QUICKRESTART, true},
                {jet_oledb::DBPROP_IRowsetChange, false},
                {jet_oledb::DBPROP_CANFETCHBACKWARDS, true},
                {jet_oledb::DBPROP_CANHOLDROWS, true},
                {jet_oledb::DBPROP_CANSCROLLBACKWARDS, true}};
  // One entry for each of the five wanted above. The zeroed options mean "required" in OLE DB.
  DBPROP props[5] = {};
  for (int i = 0; i < 5; ++i) {
    props[i].dwPropertyID = wanted[i].id;
    props[i].vValue.vt = VT_BOOL;
    props[i].vValue.boolVal = wanted[i].value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  DBPROPSET set{props, 5, DBPROPSET_ROWSET};
  CComQIPtr<ICommandProperties> properties(command.p);
  if (FAILED(r.hr = properties->SetProperties(1, &set))) return r;
  // Success does not promise a rowset: a statement without rows leaves it null, which Query checks
  // for.
  r.hr = command->Execute(nullptr, IID_IRowset, nullptr, nullptr, reinterpret_cast<IUnknown**>(&r.rowset.p));
  if (FAILED(r.hr)) r.error = TakeErrorText();
  return r;
}

std::string RealText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string s = buf;
  // Gives whole numbers a decimal, so 5 prints as 5.0. An exponent such as 1e+20 is left alone,
  // and the "n" does the same for inf and nan.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string RowsText(IRowset* rowset) {
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(rowset))) return "cannot read the rowset";
  std::string out;
  HRESULT hr;
  while ((hr = reader.Next()) == S_OK) {
    for (std::size_t c = 0; c < reader.Columns().size(); ++c) {
      // The bar is written before the null check, so a null still holds its place: 7 followed by
      // NULL prints as "7|".
      if (c) out += '|';
      if (reader.Status(c) == DBSTATUS_S_ISNULL) continue;
      const void* v = reader.Value(c);
      switch (reader.Columns()[c].type) {
        case DBTYPE_I4: {
          std::int32_t i;
          std::memcpy(&i, v, 4);
          out += std::to_string(i);
          break;
        }
        case DBTYPE_UI4: {
          std::uint32_t u;
          std::memcpy(&u, v, 4);
          out += std::to_string(u);
          break;
        }
        case DBTYPE_BOOL: {
          std::int16_t b;
          std::memcpy(&b, v, 2);
          // A true value arrives as -1 but prints as 1, the way the file stores it.
          out += b ? "1" : "0";
          break;
        }
        case DBTYPE_R8:
        case DBTYPE_DATE: {
          double d;
          std::memcpy(&d, v, 8);
          out += RealText(d);
          break;
        }
        case DBTYPE_WSTR: out += Utf16ToUtf8(reader.Wide(c)); break;
        default: out += "?type " + std::to_string(reader.Columns()[c].type);
      }
    }
    out += '\n';
  }
  // The loop stops at anything but S_OK, and only the end of the rowset is a normal stop; a
  // failure midway shows in the text instead of passing for a short result.
  if (hr != DB_S_ENDOFROWSET) out += "move failed\n";
  return out;
}

std::string Query(const std::string& file, std::u16string_view text) {
  Opened o = Open(file);
  if (FAILED(o.hr)) return "error: " + o.error;
  Ran r = RunCommand(o.session, text);
  if (FAILED(r.hr)) return "error: " + r.error;
  if (!r.rowset) return "";
  return RowsText(r.rowset);
}

}  // namespace jet_oledb_test
