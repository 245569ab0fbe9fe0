// The request's slots before any rows: kinds, handed-over results and their
// data sources, identity numbers, activity results, parameters, the meter,
// the drop test, the drill-down data object and the database answer.
#include <fstream>

#include "com/object.h"
#include "fixture.h"
#include "host/dispatch_stub.h"
#include "jet/store.h"
#include "symbols.h"

namespace velmora_test {
namespace {

// Drives a request object through its COM interface and checks what it answers before rows are
// read. Many calls go through Slot with an explicit function type and a slot number, so they check
// a method's place and signature as well as its behaviour; calls by name reach the same object
// through the C++ declarations. A typical test makes a fresh request, hands over data objects that
// name files, then reads back what the request derived from them. The two fakes play objects a
// caller passes in: one answers recognisable values, the other records the calls it gets.
class FakeActivity : public com::ObjectRoot, public host::NoDispatch<IPrActivityResult> {
 public:
  using Interfaces = com::InterfaceTable<FakeActivity, IPrActivityResult, com::Via<IDispatch, IPrActivityResult>>;
  HRESULT Slot7() override { return E_NOTIMPL; }
  HRESULT Slot9() override { return E_NOTIMPL; }
  HRESULT Slot10() override { return E_NOTIMPL; }
  HRESULT Slot11() override { return E_NOTIMPL; }
  HRESULT Slot13() override { return E_NOTIMPL; }
  HRESULT Slot14() override { return E_NOTIMPL; }
  HRESULT Slot15() override { return E_NOTIMPL; }
  // Allocates a new string on every call, because the caller of a COM getter owns the string it
  // receives. The text matches no file name used here, so seeing it shows that this object
  // answered.
  HRESULT GetName(BSTR* name) override {
    *name = oleaut::AllocBstr(u"Run 7");
    return S_OK;
  }
  // The activity test tells this fixed 7 from an engine-made result, whose number equals the
  // identity of its data source.
  HRESULT GetNumber(LONG* number) override {
    *number = 7;
    return S_OK;
  }
};

// A meter that records its positions and how many references it has.
class FakeMeter : public com::ObjectRoot, public host::NoDispatch<IPrProgressMeter> {
 public:
  using Interfaces = com::InterfaceTable<FakeMeter, IPrProgressMeter, com::Via<IDispatch, IPrProgressMeter>>;
  // Kept in order of arrival, so front() and back() are the first and the last position reported.
  std::vector<LONG> positions;
  HRESULT SetPosition(LONG p) override {
    positions.push_back(p);
    return S_OK;
  }
  HRESULT Slot8() override { return E_NOTIMPL; }
  HRESULT End() override { return S_OK; }
};

// Returns the concrete type and not an interface, so that a test can still read fields such as
// positions. The check inside is EXPECT_EQ because the ASSERT macros work only in functions that
// return void.
template <class T>
CComPtr<com::Object<T>> Make() {
  com::Object<T>* o = nullptr;
  EXPECT_EQ(com::Object<T>::CreateInstance(&o), S_OK);
  return CComPtr<com::Object<T>>(o);
}

// COM has no call that reads a count, so this adds a reference and takes it away again: with one
// holder, AddRef makes 2 and Release returns 1. The count is left as it was.
LONG RefCount(IUnknown* u) {
  u->AddRef();
  return static_cast<LONG>(u->Release());
}

// Lists the source names in collection order by walking the count and item slots. It returns a
// value, so it uses EXPECT checks and goes on after a failure.
std::vector<std::u16string> Names(IPrVelmoraRequest2* r) {
  CComPtr<IPrDataSourceCollection1> c;
  EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IPrDataSourceCollection1**)>(r, 26)(r, &c.p)), S_OK);
  // If the count call fails without writing, -1 makes the loop run zero times.
  LONG n = -1;
  EXPECT_EQ((Slot<HRESULT (*)(IPrDataSourceCollection1*, LONG*)>(c.p, 8)(c.p, &n)), S_OK);
  std::vector<std::u16string> names;
  for (LONG i = 0; i < n; ++i) {
    CComPtr<IPrDataSource1> s;
    EXPECT_EQ((Slot<HRESULT (*)(IPrDataSourceCollection1*, LONG, IPrDataSource1**)>(c.p, 7)(c.p, i, &s.p)), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ((Slot<HRESULT (*)(IPrDataSource1*, BSTR*)>(s.p, 9)(s.p, &name)), S_OK);
    names.push_back(Text(name));
  }
  return names;
}

// Fetches the collection anew on each call. The returned pointer holds its own reference, so the
// source stays usable after the local collection pointer is released.
CComPtr<IPrDataSource1> SourceAt(IPrVelmoraRequest2* r, LONG i) {
  CComPtr<IPrDataSourceCollection1> c;
  EXPECT_EQ(r->GetDataSourceCollection(&c.p), S_OK);
  CComPtr<IPrDataSource1> s;
  EXPECT_EQ(c->Item(i, &s.p), S_OK);
  return s;
}

TEST(Request, KindsTheEngineKnows) {
  auto r = NewRequest();
  // The accepted numbers have gaps at 8 and 12, so a plain range check in SetKind would fail this
  // test.
  for (LONG kind : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13})
    EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, LONG)>(r.p, 12)(r.p, kind)), S_OK) << kind;
  // Covers both ends and both gaps: -1 and 14 lie just outside the accepted numbers, 8 and 12
  // inside their range.
  for (LONG kind : {-1, 8, 12, 14, 100}) EXPECT_EQ(r->SetKind(kind), E_INVALIDARG) << kind;
  EXPECT_EQ(r->SetProcessor(-1), S_OK);
  EXPECT_EQ(r->SetProcessor(3), S_OK);
  // -1 is accepted above, so -2 is the first value below the limit.
  EXPECT_EQ(r->SetProcessor(-2), E_INVALIDARG);
}

TEST(Request, DataSourcesFollowTheResultsInOrder) {
  auto r = NewRequest();
  EXPECT_EQ(Names(r.p), std::vector<std::u16string>{});
  // One data object naming two files must give two data sources, so sources are not one per
  // object.
  auto first = DatabaseObject({u"/r/a.sdb", u"/r/b.sdb"});
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown*)>(r.p, 10)(r.p, first.p)), S_OK);
  // One BSTR on the compare path; a blank names no file.
  CComPtr<IPrDataObject> second, blank;
  ASSERT_EQ(host::CreateDataObject(&second.p), S_OK);
  PutText(second.p, DatabaseFormat(), u"/r/c.sdb");
  ASSERT_EQ(host::CreateDataObject(&blank.p), S_OK);
  PutText(blank.p, DatabaseFormat(), u" ");
  ASSERT_EQ(r->AddDataObject(second.p), S_OK);
  ASSERT_EQ(r->AddDataObject(blank.p), S_OK);
  // Two paths from the first object, one from the second and none from the blank make three names,
  // in the order the objects were added.
  EXPECT_EQ(Names(r.p), (std::vector<std::u16string>{u"/r/a.sdb", u"/r/b.sdb", u"/r/c.sdb"}));
  // Slot 24's collection counts the same.
  CComPtr<IPrDataSources> all;
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IPrDataSources**)>(r.p, 24)(r.p, &all.p)), S_OK);
  LONG n = 0;
  ASSERT_EQ((Slot<HRESULT (*)(IPrDataSources*, LONG*)>(all.p, 8)(all.p, &n)), S_OK);
  EXPECT_EQ(n, 3);
  CComPtr<IPrDataSource1> none;
  // With three sources the valid indexes are 0 to 2, so 3 is the first one past the end. The out
  // pointer must stay null as well.
  EXPECT_EQ(all->Item(3, &none.p), E_INVALIDARG);
  EXPECT_EQ(none.p, nullptr);
  // The database text is the path too.
  BSTR text = nullptr;
  // SourceAt runs twice, once to find the function and once to pass the object. Both temporaries
  // live until the end of the full statement, so the raw pointers stay valid during the call.
  ASSERT_EQ((Slot<HRESULT (*)(IPrDataSource1*, BSTR*)>(SourceAt(r.p, 1).p, 8)(SourceAt(r.p, 1).p, &text)), S_OK);
  EXPECT_EQ(Text(text), u"/r/b.sdb");
  // A failed compare takes its result back; a second removal finds nothing.
  EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown*)>(r.p, 59)(r.p, second.p)), S_OK);
  // S_FALSE is a success code, so the exact value is compared; FAILED() would not tell the second
  // removal from the first.
  EXPECT_EQ(r->RemoveDataObject(second.p), S_FALSE);
  EXPECT_EQ(Names(r.p), (std::vector<std::u16string>{u"/r/a.sdb", u"/r/b.sdb"}));
}

TEST(Request, IdentityNumbersOnePerPathNeverReused) {
  ULONG a1 = 0, a2 = 0, b = 0;
  {
    auto r = NewRequest();
    ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/id/a.sdb", u"/id/b.sdb"}).p), S_OK);
    CComPtr<IPrDataSource1> s = SourceAt(r.p, 0);
    ASSERT_EQ((Slot<HRESULT (*)(IPrDataSource1*, ULONG*)>(s.p, 21)(s.p, &a1)), S_OK);
    ASSERT_EQ(SourceAt(r.p, 1)->GetIdentity(&b), S_OK);
  }
  // The first request and its source pointer went out of scope above, so an equal number for the
  // same path cannot depend on either of them being alive.
  auto again = NewRequest();
  ASSERT_EQ(again->AddDataObject(DatabaseObject({u"/id/a.sdb"}).p), S_OK);
  ASSERT_EQ(SourceAt(again.p, 0)->GetIdentity(&a2), S_OK);
  // The variables start at 0, so this also shows that the call wrote a number.
  EXPECT_NE(a1, 0u);
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b);
}

TEST(Request, ActivityResultIsTheResultsOwnElseTheEngines) {
  auto fake = Make<FakeActivity>();
  auto r = NewRequest();
  // Only this first object carries an activity result. The second one names just a file, which
  // makes the engine supply a result for it.
  ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/ar/own.sdb"}, static_cast<IPrActivityResult*>(fake.p)).p), S_OK);
  ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/ar/Second Run.sdb"}).p), S_OK);
  struct Case {
    LONG index;
    std::u16string name;
    bool engine;
  };
  // For index 1 the expected name is the file name without folder and extension: "/ar/Second
  // Run.sdb" gives "Second Run".
  for (const Case& c : {Case{0, u"Run 7", false}, Case{1, u"Second Run", true}}) {
    CComPtr<IPrDataSource1> s = SourceAt(r.p, c.index);
    CComPtr<IUnknown> unk;
    ASSERT_EQ((Slot<HRESULT (*)(IPrDataSource1*, IUnknown**)>(s.p, 17)(s.p, &unk.p)), S_OK);
    CComQIPtr<IPrActivityResult> ar(unk.p);
    ASSERT_TRUE(ar);
    BSTR name = nullptr;
    ASSERT_EQ((Slot<HRESULT (*)(IPrActivityResult*, BSTR*)>(ar.p, 12)(ar.p, &name)), S_OK);
    EXPECT_EQ(Text(name), c.name);
    LONG number = 0;
    ASSERT_EQ((Slot<HRESULT (*)(IPrActivityResult*, LONG*)>(ar.p, 16)(ar.p, &number)), S_OK);
    ULONG identity = 0;
    s->GetIdentity(&identity);
    EXPECT_EQ(number, c.engine ? static_cast<LONG>(identity) : 7);
  }
  // The engine list interface is the data source's too.
  CComQIPtr<IPrEngineLists> lists(SourceAt(r.p, 0).p);
  EXPECT_TRUE(lists);
}

TEST(Request, ParameterObjectsCarryNameAndValue) {
  auto r = NewRequest();
  CComPtr<IPrVelmoraParameter> p;
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IPrVelmoraParameter**)>(r.p, 27)(r.p, &p.p)), S_OK);
  BSTR name = nullptr;
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(p->Get(&name, &value), E_UNEXPECTED);  // never set
  // A parameter that was never given a name is refused by the request with the same code as its
  // own getter.
  EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IPrVelmoraParameter*)>(r.p, 28)(r.p, p.p)), E_UNEXPECTED);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = oleaut::AllocBstr(u"3");
  BSTR n = oleaut::AllocBstr(u"Pr Process Indexes");
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraParameter*, BSTR, VARIANT)>(p.p, 8)(p.p, n, v)), S_OK);
  VariantClear(&v);  // the object holds its own copy
  ASSERT_EQ(p->Get(&name, &value), S_OK);
  EXPECT_EQ(Text(name), u"Pr Process Indexes");
  // The value keeps its type: the text "3" comes back as text and is not turned into a number.
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(oleaut::BstrView(value.bstrVal), u"3");
  VariantClear(&value);
  EXPECT_EQ(r->AddParameter(p.p), S_OK);  // exactly S_OK
  EXPECT_EQ(r->RemoveNamedParameter(n), S_OK);
  EXPECT_EQ(r->RemoveNamedParameter(n), S_OK);  // not set: still fine
  // The name stays the test's own string through the set call and both removals, so it is freed
  // only after the last use.
  SysFreeString(n);
}

TEST(Request, MeterIsReleasedByTheNextAddOrExecute) {
  auto meter = Make<FakeMeter>();
  auto r = NewRequest();
  // Taken after the request exists and before it sees the meter. The later checks compare with
  // this baseline, so they do not depend on how many references the test itself holds.
  const LONG before = RefCount(static_cast<IPrProgressMeter*>(meter.p));
  BSTR text = oleaut::AllocBstr(u"Creating database");
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, LONG, LONG, LONG, BSTR, LONG, IPrProgressMeter*)>(r.p, 46)(
                r.p, 0, 100, 0, text, -1, meter.p)),
            S_OK);
  // The request must hold exactly one reference while the meter is set.
  EXPECT_EQ(RefCount(static_cast<IPrProgressMeter*>(meter.p)), before + 1);
  ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/m/a.sdb"}).p), S_OK);
  EXPECT_EQ(RefCount(static_cast<IPrProgressMeter*>(meter.p)), before);
  // The first and last reports must match the range 0 to 100 passed above; the positions in
  // between are left open.
  EXPECT_EQ(meter->positions.front(), 0);
  EXPECT_EQ(meter->positions.back(), 100);
  // Again before an execute (which fails here), and a null meter is fine.
  ASSERT_EQ(r->SetProgress(0, 100, 0, text, -1, meter.p), S_OK);
  CComPtr<IUnknown> result;
  EXPECT_TRUE(FAILED(r->Execute(&result.p)));
  // The execute failed, and the meter must be released on that path too.
  EXPECT_EQ(RefCount(static_cast<IPrProgressMeter*>(meter.p)), before);
  EXPECT_EQ(r->SetProgress(0, 100, 0, text, -1, nullptr), S_OK);
  EXPECT_TRUE(FAILED(r->Execute(&result.p)));
  SysFreeString(text);
}

TEST(Request, DropTestAcceptsObjectsNamingExistingFiles) {
  testkit::ScratchDir dir("velmora-drop");
  const std::string existing = dir.path() + "/run.sdb";
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // drop test looks for it. Its content is a single letter, so acceptance cannot depend on a
  // readable database.
  std::ofstream(existing) << "x";
  const std::string raw = dir.path() + "/run.tb5";
  std::ofstream(raw) << "x";
  CComPtr<IPrDataObject> rawObject, empty;
  ASSERT_EQ(host::CreateDataObject(&rawObject.p), S_OK);
  PutTexts(rawObject.p, RawFormat(), {U16(raw)});
  ASSERT_EQ(host::CreateDataObject(&empty.p), S_OK);
  struct Case {
    IUnknown* object;
    VARIANT_BOOL accept;
  };
  auto present = DatabaseObject({U16(existing)});
  // One existing and one missing path: a single missing file is enough to refuse the whole object.
  auto missing = DatabaseObject({U16(existing), U16(dir.path() + "/gone.sdb")});
  auto r = NewRequest();
  for (const Case& c : {Case{present.p, VARIANT_TRUE}, Case{rawObject.p, VARIANT_TRUE}, Case{missing.p, VARIANT_FALSE},
                        Case{empty.p, VARIANT_FALSE}, Case{nullptr, VARIANT_FALSE}}) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the flag
    // unwritten fails the comparison. Refusal shows only in this flag; the call itself returns
    // S_OK even for a null object.
    VARIANT_BOOL accept = 7;
    EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown*, VARIANT_BOOL*)>(r.p, 47)(r.p, c.object, &accept)),
              S_OK);
    EXPECT_EQ(accept, c.accept);
  }
  EXPECT_EQ(Names(r.p), std::vector<std::u16string>{});  // the test adds nothing
}

TEST(Request, DrillDownDataObjectNamesEveryDatabaseInOrder) {
  auto fake = Make<FakeActivity>();
  auto r = NewRequest();
  ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/dd/a.sdb"}, static_cast<IPrActivityResult*>(fake.p)).p), S_OK);
  ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/dd/b.sdb"}).p), S_OK);
  CComPtr<IUnknown> unk;
  ASSERT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown**)>(r.p, 9)(r.p, &unk.p)), S_OK);
  CComQIPtr<IPrDataObject> object(unk.p);
  ASSERT_TRUE(object);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(object->GetData(ActivityFormat(), &v), S_OK);
  ASSERT_EQ(v.vt, VT_UNKNOWN);
  // Compares addresses, so it demands the very object handed over with the first result and not a
  // copy or wrapper.
  EXPECT_EQ(v.punkVal, static_cast<IUnknown*>(static_cast<IPrActivityResult*>(fake.p)));
  VariantClear(&v);
  ASSERT_EQ(object->GetData(DatabaseFormat(), &v), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  std::vector<std::u16string> names;
  for (LONG i = 0; i < 2; ++i) {
    BSTR b = nullptr;
    // Reads indexes 0 and 1 of a zero-based array. Each element comes back as a copy, so the names
    // outlive the clearing of the variant below.
    ASSERT_EQ(SafeArrayGetElement(v.parray, &i, &b), S_OK);
    names.push_back(Text(b));
  }
  VariantClear(&v);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"/dd/a.sdb", u"/dd/b.sdb"}));
  // A fresh request reads it back the same.
  auto again = NewRequest();
  ASSERT_EQ(again->AddDataObject(object.p), S_OK);
  // The loop above read just two elements, while Names lists the whole collection, so a further
  // path in the array would show up here.
  EXPECT_EQ(Names(again.p), names);
}

TEST(Request, ExecuteAnswersTheDatabaseError) {
  auto r = NewRequest();
  CComPtr<IUnknown> result;
  EXPECT_EQ(r->Execute(&result.p), E_UNEXPECTED);  // nothing handed over
  ASSERT_EQ(r->AddDataObject(DatabaseObject({u"/nowhere/missing.sdb"}).p), S_OK);
  EXPECT_EQ((Slot<HRESULT (*)(IPrVelmoraRequest2*, IUnknown**)>(r.p, 17)(r.p, &result.p)), VELMORA_E_DATABASE);
  EXPECT_EQ(result.p, nullptr);
  // A data object that names no file at all.
  CComPtr<IPrDataObject> empty;
  ASSERT_EQ(host::CreateDataObject(&empty.p), S_OK);
  auto other = NewRequest();
  // Adding an object without file names succeeds; the error comes only from Execute.
  ASSERT_EQ(other->AddDataObject(empty.p), S_OK);
  EXPECT_EQ(other->Execute(&result.p), VELMORA_E_DATABASE);
  // Not a host data object.
  EXPECT_EQ(other->AddDataObject(static_cast<IPrVelmoraRequest2*>(r.p)), E_INVALIDARG);
  // A file that is no database, and a database without the engine's tables.
  testkit::ScratchDir dir("velmora-damaged");
  const std::string junk = dir.path() + "/junk.sdb", empty_db = dir.path() + "/empty.sdb";
  testkit::WriteFileBytes(junk, std::string(4096, 'x'));
  ASSERT_TRUE(jet::Database::CreateEmpty(empty_db).ok());
  for (const std::string& path : {junk, empty_db}) {
    auto damaged = NewRequest();
    ASSERT_EQ(damaged->AddDataObject(DatabaseObject({U16(path)}).p), S_OK);
    EXPECT_EQ(damaged->Execute(&result.p), VELMORA_E_DATABASE) << path;
    CComPtr<IPrDataSourceCollection1> c;
    ASSERT_EQ(damaged->GetDataSourceCollection(&c.p), S_OK);
    CComPtr<IPrDataSource1> s;
    ASSERT_EQ(c->Item(0, &s.p), S_OK);
    CComPtr<IPrEngineList> list;
    // The source is still listed although its file is unusable, and opening a list on it directly
    // gives the same error as Execute.
    EXPECT_EQ(s->OpenList(kListSummary, &list.p), VELMORA_E_DATABASE);
    EXPECT_EQ(s->OpenList(kListEventColumns, &list.p), VELMORA_E_DATABASE);
  }
  EXPECT_EQ(testkit::ReadFileBytes(junk), std::string(4096, 'x'));  // left as it was
}

// The class part of demangled names.
TEST(Symbols, ClassOfDemangledNames) {
  // A separator counts only outside angle brackets and parameter lists. In "std::vector<a::b,
  // c::d>::push_back(x::y const&)" the split falls before push_back, while "f(std::string)" has
  // its only "::" among the parameters and so gives no class.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"main", u""},
      {u"Foo::bar()", u"Foo"},
      {u"ns::Baz::quux(int)", u"ns::Baz"},
      {u"std::vector<a::b, c::d>::push_back(x::y const&)", u"std::vector<a::b, c::d>"},
      {u"f(std::string)", u""},
      {u"Outer<int>::Inner::go<T::U>()", u"Outer<int>::Inner"},
  };
  for (const auto& [name, cls] : cases) EXPECT_EQ(velmora::ClassOf(name), cls);
}

}  // namespace
}  // namespace velmora_test
