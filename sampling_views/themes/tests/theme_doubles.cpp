// The themes' test doubles.
#include "theme_doubles.h"

#include <cstdio>

#include "com/factory.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/data/packing.h"
#include "oleaut/safearray.h"
#include "testkit/testkit.h"

namespace theme_doubles {

namespace {

// Keys are plain pointers that hold no reference, so naming an object does not prolong its life.
std::map<IUnknown*, std::string>& Names() {
  static std::map<IUnknown*, std::string> names;
  return names;
}
// Number of requests made since the last ScriptedEngine was constructed; each request takes the
// incremented value, so the first one is r1.
int& Made() {
  static int made = 0;
  return made;
}
std::string Text(BSTR b) { return b ? CString(b).str() : std::string(); }
std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// COM guarantees the same pointer for every IUnknown query on one object, so a name given through
// one interface is found through any other. A null object is stored under the null key, which
// NameOf never looks up because it answers "null" first.
void NameObject(IUnknown* object, const std::string& name) {
  CComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p));
  Names()[identity.p] = name;
}

std::string NameOf(IUnknown* object) {
  if (!object) return "null";
  CComPtr<IUnknown> identity;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p));
  // Uses find rather than operator[], so asking about an unnamed object adds no entry.
  auto it = Names().find(identity.p);
  return it == Names().end() ? "?" : it->second;
}

std::string Dump(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_I4: return std::to_string(v.lVal);
    case VT_BSTR: return "\"" + Text(v.bstrVal) + "\"";
    case VT_ARRAY | VT_BSTR: {
      if (!v.parray) return "[null]";
      const UINT dims = SafeArrayGetDim(v.parray);
      // Starting at -1 makes an array with no elements, or a failed bounds call, come out as "[]".
      LONG hi = -1;
      SafeArrayGetUBound(v.parray, 1, &hi);
      std::string out = "[";
      for (LONG i = 0; i <= hi; ++i) {
        if (i) out += ",";
        // A two-dimensional array is read as rows of exactly two: a 2x2 array holding a, b and c,
        // d gives [a/b,c/d]. For other arrays j stays 0 and one element is read per i.
        for (LONG j = 0; j < (dims == 2 ? 2 : 1); ++j) {
          LONG index[2] = {i, j};
          BSTR b = nullptr;
          // SafeArrayGetElement hands back a copy of the string, which is why each one is freed
          // below.
          SafeArrayGetElement(v.parray, index, &b);
          if (j) out += "/";
          const std::string text = Text(b);
          out += text.empty() ? "\"\"" : text;
          SysFreeString(b);
        }
      }
      return out + "]";
    }
    // Other types show only their number, so a VT_BOOL gives "vt 11".
    default: return "vt " + std::to_string(v.vt);
  }
}

std::map<LONG, Answer>& Script() {
  static std::map<LONG, Answer> script;
  return script;
}

HRESULT& AddAnswer() {
  static HRESULT answer = S_OK;
  return answer;
}

HRESULT& ReassociateAnswer() {
  static HRESULT answer = S_OK;
  return answer;
}

ScriptedRequest::ScriptedRequest() : id(++Made()) { Write("made"); }

void ScriptedRequest::Write(const std::string& call) {
  Journal().push_back(std::string("r").append(std::to_string(id)).append(" ").append(call));
}

HRESULT ScriptedRequest::SetKind(LONG k) {
  kind = k;
  Write("kind " + std::to_string(k));
  return S_OK;
}

HRESULT ScriptedRequest::AddDataObject(IUnknown* object) {
  // The answer is appended only when it is a failure: with E_FAIL the entry ends in " ->
  // 0x80004005", and on success it stops at the name.
  Write("add " + NameOf(object) + (FAILED(AddAnswer()) ? " -> " + Hex(AddAnswer()) : ""));
  return AddAnswer();
}

HRESULT ScriptedRequest::RemoveDataObject(IUnknown* object) {
  Write("remove " + NameOf(object));
  return S_OK;
}

HRESULT ScriptedRequest::AddParameter(IPrVelmoraParameter* parameter) {
  CComBSTR name;
  CComVariant value;
  parameter->Get(&name, &value);
  Write("param " + Text(name) + " = " + Dump(value));
  return S_OK;
}

HRESULT ScriptedRequest::SetNamedParameter(BSTR name, VARIANT value) {
  Write("set " + Text(name) + " = " + Dump(value));
  return S_OK;
}

HRESULT ScriptedRequest::RemoveNamedParameter(BSTR name) {
  Write("unset " + Text(name));
  return S_OK;
}

// The two unnamed arguments are left out of the journal.
HRESULT ScriptedRequest::SetProgress(LONG low, LONG high, LONG, BSTR text, LONG, IPrProgressMeter* meter) {
  Write("meter " + std::to_string(low) + "-" + std::to_string(high) + " \"" + Text(text) + "\"" +
        (meter ? "" : " (no meter)"));
  return S_OK;
}

HRESULT ScriptedRequest::Execute(IUnknown** result) {
  *result = nullptr;
  // Looks up the kind last given to SetKind, or -1 if there was none. A kind without a script
  // entry succeeds and leaves the result null.
  auto it = Script().find(kind);
  const HRESULT hr = it == Script().end() ? S_OK : it->second.hr;
  // The rows function runs only for a successful answer, and before the execute is journalled, so
  // whatever it writes to the journal comes first. CopyTo gives the caller a reference of its own.
  if (SUCCEEDED(hr) && it != Script().end() && it->second.rows)
    if (CComPtr<IRowset> rows = it->second.rows()) rows.CopyTo(reinterpret_cast<IRowset**>(result));
  Write("execute " + std::to_string(kind) + " -> " + Hex(hr));
  return hr;
}

HRESULT ScriptedRequest::AddFilters(IUnknown* filters) {
  Write("filters " + NameOf(filters));
  return S_OK;
}

HRESULT ScriptedRequest::AddSort(IUnknown* sort) {
  Write("sort " + NameOf(sort));
  return S_OK;
}

HRESULT ScriptedRequest::SetProcessor(LONG processor) {
  Write("processor " + std::to_string(processor));
  return S_OK;
}

HRESULT ScriptedRequest::RenameThread(BSTR process, BSTR thread, BSTR user, BSTR name) {
  Write("rename \"" + Text(process) + "\" \"" + Text(thread) + "\" \"" + Text(user) + "\" -> \"" + Text(name) + "\"");
  return S_OK;
}

HRESULT ScriptedRequest::ReassociateModules(VARIANT names, VARIANT paths, VARIANT modes) {
  const HRESULT hr = ReassociateAnswer();
  Write("reassociate " + Dump(names) + " " + Dump(paths) + " " + Dump(modes) + (FAILED(hr) ? " -> " + Hex(hr) : ""));
  return hr;
}

// Resets all the shared state, so a test must fill the script, names and answers after
// constructing the engine, not before.
ScriptedEngine::ScriptedEngine() {
  Journal().clear();
  Script().clear();
  Names().clear();
  AddAnswer() = S_OK;
  ReassociateAnswer() = S_OK;
  Made() = 0;
  IClassFactory* factory = com::ClassFactory<ScriptedRequest>::Make();
  CoRegisterClassObject(CLSID_PrVelmoraRequest, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  // The registration keeps its own reference to the factory, so the local one is dropped here.
  factory->Release();
}

// Leaves the journal and script in place, so they can still be read until the next engine is
// constructed.
ScriptedEngine::~ScriptedEngine() {
  CoRevokeClassObject(cookie_);
  Names().clear();
}

bool PresentationWindow::Make() {
  return CreateEx(0, AfxRegisterWndClass(0, nullptr, nullptr), "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                  nullptr) != FALSE;
}

BOOL PresentationWindow::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<SAMNMHDR*>(lParam);
  // The answer travels back in word4 of the caller's own structure, and TRUE marks the
  // notification as handled. Other codes go straight to CWnd.
  if (header && header->hdr.code == 57253) {
    header->word4 = displayed;
    if (result) *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

CComPtr<IPrDataObject> DescriptorObject(PrSamInfo* info) {
  CComPtr<IPrDataObject> object;
  // Steps run left to right and stop at the first failure, so the object is created only once both
  // libraries and its class are registered.
  if (!testkit::RegisterServerLibrary("libMaltroveAI.so").empty() ||
      !testkit::RegisterServerLibrary("liboutside_rowset_columns.so").empty() ||
      FAILED(host::RegisterDataObjectClass()) || FAILED(host::CreateDataObject(&object.p)) ||
      !PackSamUIInfo2IDO(object, info)) {
    // Ownership of info passes in on failure too, so the caller must allocate it with new and not
    // use it after a null return.
    delete info;
    return {};
  }
  return object;
}

CComPtr<IUnknown> MakeFilters() {
  com::Object<Filters>* f = nullptr;
  com::Object<Filters>::CreateInstance(&f);
  return CComPtr<IUnknown>(static_cast<IPrFilters*>(f));
}

CComPtr<IRowset> Rows(const std::vector<Column>& columns, std::vector<std::vector<pelorin::oledb::MemoryCell>> rows) {
  CComPtr<IPrRowsetColumns> metadata;
  CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                   reinterpret_cast<void**>(&metadata.p));
  std::vector<pelorin::oledb::ColumnDesc> descs;
  for (ULONG i = 0; i < columns.size(); ++i) {
    descs.push_back({columns[i].name, columns[i].type, columns[i].type == DBTYPE_WSTR ? 64u : 0u});
    if (metadata) {
      CComBSTR name(columns[i].name);
      // Text columns are described as VT_BSTR because DBTYPE_WSTR has no VARTYPE counterpart;
      // common types share their numbers, as DBTYPE_I4 and VT_I4 are both 3.
      metadata->AddNewColumn(
          name, columns[i].type == DBTYPE_WSTR ? static_cast<VARTYPE>(VT_BSTR) : static_cast<VARTYPE>(columns[i].type),
          i, columns[i].flags);
    }
  }
  CComPtr<IRowset> r;
  // Assigning to r.p directly takes over the returned reference without adding another.
  r.p = pelorin::oledb::CreateMemoryRowset(descs, std::move(rows), &IID_IPrRowsetColumns, metadata);
  return r;
}

}  // namespace theme_doubles
