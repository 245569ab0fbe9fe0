// Doubles for tests of the themes' own work: a request of the engine's class
// that writes every call it receives, with its arguments, to one journal and
// answers each execute from a script by kind; a presentation window that
// also answers its displayed item count; and rowsets with column metadata.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/engine_doubles.h"
#include "classlib/wnd.h"
#include "brevik/presentation.h"
#include "presentation_double.h"
#include "maltrove/data/descriptor.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"

namespace theme_doubles {

// Every call of every request, in order: "r<n> <call>".
std::vector<std::string>& Journal();
// Names the journal gives to data objects (others appear as "?").
void NameObject(IUnknown* object, const std::string& name);
std::string NameOf(IUnknown* object);
// A VARIANT as text: arrays as [a,b] or [a/b,c/d] (an empty element as ""),
// numbers, texts in quotes.
std::string Dump(const VARIANT& value);

// What an execute of a kind answers: an HRESULT and, on success, the rows
// made for it (none when null).
struct Answer {
  HRESULT hr = S_OK;
  std::function<CComPtr<IRowset>()> rows;
};
std::map<LONG, Answer>& Script();
// What slot 10 answers (S_OK unless set).
HRESULT& AddAnswer();
// What the module re-association answers (S_OK unless set).
HRESULT& ReassociateAnswer();

class ScriptedRequest : public testing_engine::Request {
 public:
  ScriptedRequest();
  HRESULT SetKind(LONG kind) override;
  HRESULT AddDataObject(IUnknown* object) override;
  HRESULT RemoveDataObject(IUnknown* object) override;
  HRESULT AddParameter(IPrVelmoraParameter* parameter) override;
  HRESULT SetNamedParameter(BSTR name, VARIANT value) override;
  HRESULT RemoveNamedParameter(BSTR name) override;
  HRESULT SetProgress(LONG low, LONG high, LONG reserved, BSTR text, LONG step, IPrProgressMeter* meter) override;
  HRESULT Execute(IUnknown** result) override;
  HRESULT AddFilters(IUnknown* filters) override;
  HRESULT AddSort(IUnknown* sort) override;
  HRESULT SetProcessor(LONG processor) override;
  HRESULT RenameThread(BSTR process, BSTR thread, BSTR user, BSTR name) override;
  HRESULT ReassociateModules(VARIANT names, VARIANT paths, VARIANT modes) override;

  int id;
  LONG kind = -1;

 private:
  void Write(const std::string& call);
};

// Registers ScriptedRequest as the engine's request class for its life;
// clears the journal, the script and the names.
class ScriptedEngine {
 public:
  ScriptedEngine();
  ~ScriptedEngine();
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;

 private:
  DWORD cookie_ = 0;
};

// A presentation with a window of its own, which answers the item-count
// notification with `displayed`.
class PresentationWindow : public Presentation {
 public:
  bool Make();
  LONG displayed = -1;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A host data object holding `info` (which it then owns), with the servers
// the themes create registered; null on failure.
CComPtr<IPrDataObject> DescriptorObject(PrSamInfo* info);

// An empty filter collection of the host's kind.
class Filters : public com::ObjectRoot, public IPrFilters {
 public:
  using Interfaces = com::InterfaceTable<Filters, IPrFilters, com::Via<IDispatch, IPrFilters>>;
  MALTROVE_TEST_DISPATCH
  HRESULT Count(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT Item(LONG, BSTR*, BSTR*, VARIANT*, VARIANT_BOOL*) override { return E_INVALIDARG; }
};
CComPtr<IUnknown> MakeFilters();

// A rowset of the given columns (name, type) and rows, with column metadata
// whose flags are the third member of each column (0x20 for event columns).
struct Column {
  const char16_t* name;
  DBTYPE type;
  ULONG flags = 0;
};
CComPtr<IRowset> Rows(const std::vector<Column>& columns, std::vector<std::vector<pelorin::oledb::MemoryCell>> rows);

}  // namespace theme_doubles
