// The joined rowset, its execute step, named values and post-join operations,
// and the reader of input rowsets.
#include "joined_rowset.h"

#include "base/text.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "regex_matcher/regex_matcher.h"

namespace lattisk {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::SourceValue;

namespace {
// The elements of a one-dimensional array VARIANT of type vt|VT_ARRAY: plain
// values, or CComBSTR, CComVariant and CComPtr that own what they were given.
template <class T>
bool ReadVector(const VARIANT& v, VARTYPE vt, std::vector<T>& out) {
  // The element type must be exactly vt, with no conversion, and T must have the memory layout of
  // such an element. Bounds are inclusive and may start anywhere; an empty array has hi below lo
  // and succeeds with nothing added. Elements read before a failure stay in `out`.
  if (v.vt != (VT_ARRAY | vt) || !v.parray) return false;
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(v.parray, 1, &hi))) return false;
  for (LONG i = lo; i <= hi; ++i) {
    T x{};
    if (FAILED(SafeArrayGetElement(v.parray, &i, &x))) return false;
    out.push_back(std::move(x));
  }
  return true;
}

}  // namespace

HRESULT RowsetSource::Open(IUnknown* rowset) {
  HRESULT hr = reader_.Open(rowset);
  if (FAILED(hr)) return hr;
  // A description's table may have been read by an earlier join; each join
  // reads it from its first row (a provider that cannot restart reads on).
  reader_.Restart();
  for (const auto& c : reader_.Columns()) {
    SourceColumn s;
    s.name = c.name;
    s.type = c.type;
    s.size = std::uint32_t(c.size);
    columns_.push_back(std::move(s));
  }
  // S_FALSE passes this test: a rowset without column objects is accepted, objects_ stays empty,
  // and the loop below leaves the columns without flags, source or key mark.
  if (FAILED(hr = ReadColumnObjects(rowset, columns_.size(), objects_))) return hr;
  for (std::size_t c = 0; c < objects_.size(); ++c) {
    ULONG flags = 0, source = 0;
    LONG key = 0;
    objects_[c]->GetFlags(&flags);
    objects_[c]->GetSourceId(&source);
    objects_[c]->IsKey(1, &key);
    columns_[c].flags = flags;
    columns_[c].source_id = source;
    columns_[c].key_flag = key != 0;
  }
  return S_OK;
}

// The result is all or nothing, so that position c in `out` is the object of column c. S_FALSE
// means that the rowset offers no column objects at all; E_FAIL means that it does but one of them
// could not be had.
HRESULT ReadColumnObjects(IUnknown* rowset, std::size_t columns, std::vector<CComPtr<IPrRowsetColumn>>& out) {
  out.clear();
  CComPtr<IPrRowsetColumns> collection;
  if (FAILED(rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&collection.p)))) return S_FALSE;
  for (std::size_t c = 0; c < columns; ++c) {
    CComPtr<IUnknown> item;
    CComPtr<IPrRowsetColumn> column;
    if (FAILED(collection->Item(ULONG(c), &item.p)) ||
        FAILED(item->QueryInterface(IID_IPrRowsetColumn, reinterpret_cast<void**>(&column.p)))) {
      out.clear();
      return E_FAIL;
    }
    out.push_back(column);
  }
  return S_OK;
}

HRESULT RowsetSource::Next(std::vector<Cell>& cells) {
  // At the end or on an error the cells are left as they were, so the last row's values are not
  // lost by asking for another.
  const HRESULT hr = reader_.Next();
  if (hr != S_OK) return hr;
  cells.resize(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    Cell& cell = cells[c];
    const DBSTATUS status = reader_.Status(c);
    // Any status but S_OK becomes null here, which lets the join code work with two states only.
    cell.status = status == DBSTATUS_S_OK ? DBSTATUS_S_OK : DBSTATUS_S_ISNULL;
    cell.text_null = false;
    // Zeroed before the null test, so a null number reads as 0; CpuJoin counts on this when it
    // adds c.UI4() without looking at the status. Text from an earlier row may remain in a null
    // cell, so text needs the status check first.
    cell.fixed.fill(0);
    if (cell.status != DBSTATUS_S_OK) continue;
    switch (columns_[c].type) {
      case DBTYPE_STR: cell.narrow.assign(reader_.Narrow(c)); break;
      case DBTYPE_WSTR:
      case DBTYPE_BSTR:
        cell.wide.assign(reader_.Wide(c));
        cell.text_null = reader_.NullText(c);
        break;
      case DBTYPE_VARIANT: {
        // Keep the value, not the reader's VARIANT, which it frees at the next row.
        const auto* v = static_cast<const VARIANT*>(reader_.Value(c));
        // The slot keeps only the type tag for a BSTR, while its text goes into cell.wide, which
        // the cell owns. A type not listed here leaves the slot as constructed.
        VariantSlot slot;
        if (v->vt == VT_I4)
          slot.vt = kVtI4, slot.lVal = v->lVal;
        else if (v->vt == VT_UI4)
          slot.vt = kVtUi4, slot.ulVal = v->ulVal;
        else if (v->vt == VT_R8)
          slot.vt = kVtR8, slot.dblVal = v->dblVal;
        else if (v->vt == VT_BSTR)
          slot.vt = kVtBstr, cell.wide.assign(oleaut::BstrView(v->bstrVal));
        cell.bytes.assign(reinterpret_cast<const unsigned char*>(&slot),
                          reinterpret_cast<const unsigned char*>(&slot) + sizeof slot);
        break;
      }
      default: {
        const std::uint32_t w = pelorin::oledb::FixedWidth(columns_[c].type);
        // Types without a fixed width use the column's declared size. Values too long for
        // cell.fixed go into cell.bytes.
        const std::size_t n = w ? w : columns_[c].size;
        if (n > cell.fixed.size())
          cell.bytes.assign(static_cast<const unsigned char*>(reader_.Value(c)),
                            static_cast<const unsigned char*>(reader_.Value(c)) + n);
        else
          std::memcpy(cell.fixed.data(), reader_.Value(c), n);
      }
    }
  }
  return S_OK;
}

// The ratio hook over the outside event-ratio manager.
class JoinedRowset::Ratios final : public RatioHook {
 public:
  // The column objects are held by reference, so the list must outlive any call of Create. Execute
  // passes its own member, filled for all tables by then.
  Ratios(CComPtr<IEventRatioObjectsMgr> manager, const std::vector<std::vector<CComPtr<IPrRowsetColumn>>>& objects)
      : manager_(std::move(manager)), objects_(objects) {}
  ~Ratios() {
    // The cookie goes back exactly once, when the rowset goes.
    if (cookie_ != 0xFFFFFFFFu) manager_->ReleaseCookie(cookie_);
  }

  // Hands the event columns' objects to the manager and gets ratio columns, a cookie and an
  // evaluator back. Each event needs an input column object at its table and source column. False
  // means that no usable evaluator was obtained, which leaves the join without ratios but does not
  // fail it.
  bool Create(std::span<const OutputColumn* const> events, std::vector<std::string>& names) override {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(events.size()));
    if (!sa) return false;
    events_.Clear();
    events_.vt = VT_ARRAY | VT_UNKNOWN;
    // From here events_ owns the array, so the early returns below do not leak it.
    events_.parray = sa;
    for (LONG i = 0; i < LONG(events.size()); ++i) {
      const OutputColumn& c = *events[std::size_t(i)];
      IUnknown* object = objects_[std::size_t(c.table)][std::size_t(c.source_column)].p;
      SafeArrayPutElement(sa, &i, object);
    }
    CComVariant out;
    ULONG cookie = 0;
    if (FAILED(manager_->CreateRatios(events_, &out, &cookie))) return false;  // ratios stay off
    // Stored before the evaluator is asked for, so the destructor gives the cookie back even when
    // that request fails.
    cookie_ = cookie;
    CComPtr<IUnknown> evaluator;
    if (SUCCEEDED(manager_->GetEvaluator(cookie_, events_, &evaluator.p)) && evaluator)
      evaluator->QueryInterface(IID_ICustomEvaluator, reinterpret_cast<void**>(&evaluator_.p));
    std::vector<CComPtr<IUnknown>> columns;
    ReadVector(out, VT_UNKNOWN, columns);
    for (const CComPtr<IUnknown>& unk : columns) {
      CComQIPtr<IPrRowsetColumn> c(unk.p);
      CComBSTR name;
      if (c) c->GetName(&name);
      // A column that lacks the interface still adds an empty name and a null pointer. This keeps
      // names and columns_ in step, and FillMetadata tests for the null.
      names.push_back(name.Utf8());
      columns_.push_back(CComPtr<IPrRowsetColumn>(c.p));
    }
    return evaluator_ != nullptr;
  }

  // One value per event goes in as an R8 array, and one result per ratio must come out. When the
  // call fails or the counts differ, `results` is not touched.
  bool Evaluate(std::span<const double> values, std::span<VariantSlot> results) override {
    CComVariant in, out;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    if (!sa) return false;
    in.vt = VT_ARRAY | VT_R8;
    in.parray = sa;
    for (LONG i = 0; i < LONG(values.size()); ++i) {
      double v = values[std::size_t(i)];
      SafeArrayPutElement(in.parray, &i, &v);
    }
    bool ok = SUCCEEDED(evaluator_->Evaluate(in, &out));
    std::vector<CComVariant> got;
    if (ok) ok = ReadVector(out, VT_VARIANT, got) && got.size() == results.size();
    for (std::size_t r = 0; ok && r < got.size(); ++r) {
      VariantSlot slot;
      if (got[r].vt == VT_R8) {
        slot.vt = kVtR8;
        slot.dblVal = got[r].dblVal;
      } else if (got[r].vt == VT_I4) {
        slot.vt = kVtI4;
        slot.lVal = got[r].lVal;
      }
      results[r] = slot;  // other kinds of value are shown as empty
    }
    return ok;
  }

  // 0xFFFFFFFF stands for no cookie, both for the destructor and for consumers that ask GetValue
  // for it.
  ULONG cookie_ = 0xFFFFFFFFu;
  CComPtr<ICustomEvaluator> evaluator_;
  std::vector<CComPtr<IPrRowsetColumn>> columns_;

 private:
  CComPtr<IEventRatioObjectsMgr> manager_;
  const std::vector<std::vector<CComPtr<IPrRowsetColumn>>>& objects_;
  CComVariant events_;
};

JoinedRowset::JoinedRowset() = default;
JoinedRowset::~JoinedRowset() = default;

namespace {

// OP_REG_EXP filters through the outside pattern matcher.
class OutsideMatcher final : public PatternMatcher {
 public:
  explicit OutsideMatcher(CComPtr<IRegExpMatcher> m) : m_(std::move(m)) {}
  // The pattern was set when the matcher was made, so only the text changes per call. A failed
  // call counts as no match.
  int Match(std::u16string_view text) override {
    const CComBSTR b(text);
    LONG matched = 0;
    const bool ok = b.m_str && SUCCEEDED(m_->SetText(b)) && SUCCEEDED(m_->Result(&matched));
    return ok && matched ? 1 : 0;
  }

 private:
  CComPtr<IRegExpMatcher> m_;
};

// Answers nullptr when the matcher cannot be created or refuses the pattern, so a bad pattern
// shows up when the matcher is made and not at the first row.
std::unique_ptr<PatternMatcher> MakeOutsideMatcher(std::u16string_view pattern) {
  CComPtr<IRegExpMatcher> m;
  if (FAILED(CoCreateInstance(CLSID_RegExpMatcher, nullptr, CLSCTX_ALL, IID_IRegExpMatcher,
                              reinterpret_cast<void**>(&m.p))))
    return nullptr;
  const CComBSTR empty(u"Empty"), p(pattern);
  const bool ok = empty.m_str && p.m_str && SUCCEEDED(m->SetText(empty)) && SUCCEEDED(m->SetPattern(p));
  if (!ok) return nullptr;
  return std::make_unique<OutsideMatcher>(std::move(m));
}

// Pairs (table, column) of the two convert arrays, when both are I4 arrays of one length.
void ReadConvertSet(IPrJoinDescription* d, JoinSettings& s) {
  CComVariant tables, columns;
  std::vector<LONG> t, c;
  // Tables 0, 1 with columns 2, 5 give the pairs (0, 2) and (1, 5). A negative number drops just
  // its own pair, and arrays that do not fit leave the set as it is, without an error.
  if (SUCCEEDED(d->getColumnsToConvert(&tables, &columns)) && ReadVector(tables, VT_I4, t) &&
      ReadVector(columns, VT_I4, c) && t.size() == c.size())
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i] >= 0 && c[i] >= 0) s.convert.insert({std::uint32_t(t[i]), std::uint32_t(c[i])});
}

// An array of another type gives an empty or shortened list, not an error. For a CPU join an empty
// list means that CpuJoin::Step refuses the first row, as no processor number is below 0 names.
std::vector<std::string> ReadNames(const VARIANT& v) {
  std::vector<CComBSTR> texts;
  ReadVector(v, VT_BSTR, texts);
  std::vector<std::string> names;
  for (const CComBSTR& b : texts) names.push_back(b.Utf8());
  return names;
}

}  // namespace

// Runs the whole join at once: read the settings, open the tables, set up merge key, ratios and
// sort keys, run, then describe the columns. The Join takes its settings when it is made, so they
// are complete before any table opens. join_ is set only after a successful run, and a second call
// is then refused.
HRESULT JoinedRowset::Execute(std::string_view text, IUnknown* description) {
  if (join_) return E_UNEXPECTED;
  CommandText command;
  if (FAILED(ParseCommandText(text, command))) return E_FAIL;
  HRESULT hr;
  if (description) {
    hr = description->QueryInterface(IID_IPrJoinDescription, reinterpret_cast<void**>(&description_.p));
    if (FAILED(hr)) return hr;
  } else {
    CComPtr<IJoinManager> manager;
    if (FAILED(hr = GetJoinManager(&manager.p))) return hr;
    CComPtr<IUnknown> unk;
    if (FAILED(hr = manager->GetJoinDescription(command.join_number, &unk.p))) return hr;
    if (FAILED(hr = unk->QueryInterface(IID_IPrJoinDescription, reinterpret_cast<void**>(&description_.p)))) return hr;
  }
  IPrJoinDescription* d = description_.p;
  JoinSettings s;
  // These start values stay in force when a getter does not write its argument, since the getters'
  // results are not tested.
  ULONG type = 0, range = 255, map = 255, distribute = 255, cpu = 0;
  LONG flag = 0;
  d->get_JoinType(&type);
  s.type = type;
  if (type < 1 || type > 7) return E_INVALIDARG;
  ReadConvertSet(d, s);
  d->get_MergeOnKeys(&flag);
  s.merge_on_keys = flag != 0;
  d->get_ARMerge(&flag);
  s.ar_merge = flag != 0;
  d->get_ShowColumnWhenAllEventsAreZero(&flag);
  s.show_all_zero = flag != 0;
  d->get_MergeColumnNumber(&flag);
  s.merge_column = flag;
  d->get_m_CalculateRatios(&flag);
  s.calculate_ratios = flag != 0;
  d->get_m_NeedSorting(&flag);
  s.need_sorting = flag != 0;
  d->GetRBAInfo(&range, &map);
  s.range_column = range;
  s.map_key_column = map;
  CComVariant ex;
  d->GetDistributeRangeColumn(&distribute, &ex);
  s.distribute_column = distribute;
  // JoinEvaluator::Create would answer nullptr for this case; refusing it here avoids opening the
  // tables first.
  if (type == std::uint32_t(JoinType::RBA) && range == kNoColumn) return E_INVALIDARG;
  if (type == std::uint32_t(JoinType::CPU)) {
    CComVariant names;
    d->GetCpuParams(&cpu, &names);
    s.processor_column = cpu;
    s.processor_names = ReadNames(names);
  }
  LONG sort_keys = 0;
  d->GetNumOfSortKeys(&sort_keys);
  for (LONG i = 0; i < sort_keys; ++i) {
    LONG t = 0, c = 0, asc = 1;
    USHORT ct = 0;
    // A sort key that cannot be read is left out, and the others keep their order.
    if (SUCCEEDED(d->GetSortKeyByIndex(i, &t, &c, &ct, &asc)))
      s.sort_keys.push_back({std::uint32_t(t), std::uint32_t(c), asc != 0});
  }
  LONG tables = 0;
  d->GetNumOfTables(&tables);
  if (tables <= 0) return E_UNEXPECTED;
  if (FAILED(hr = CoCreateInstance(CLSID_PrRowsetColumns, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                                   reinterpret_cast<void**>(&metadata_.p))))
    return hr;
  CComPtr<IEventRatioObjectsMgr> ratio_manager;
  // Without the manager a join that asks for ratios fails here. Once it exists, trouble in
  // Ratios::Create merely turns the ratios off.
  if (s.calculate_ratios) {
    CLSID clsid;
    if (FAILED(hr = CLSIDFromProgID(u"Keswin.EventRatioObjectsMgr", &clsid))) return hr;
    if (FAILED(hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IEventRatioObjectsMgr,
                                     reinterpret_cast<void**>(&ratio_manager.p))))
      return hr;
  }
  auto join = std::make_unique<Join>(s, command.selection);
  join->make_matcher = MakeOutsideMatcher;
  for (LONG t = 0; t < tables; ++t) {
    CComPtr<IUnknown> rowset;
    CComVariant keys;
    if (FAILED(hr = d->GetTableEx(t, &rowset.p, &keys))) return hr;
    std::vector<std::uint32_t> key_columns;
    ReadVector(keys, VT_UI4, key_columns);
    auto source = std::make_unique<RowsetSource>();
    if (FAILED(hr = source->Open(rowset.p))) return hr;
    // Entry t belongs to table t, even when it is empty, because output columns find their object
    // by table number. It has to be taken before the source is moved into the join.
    column_objects_.push_back(source->ColumnObjects());
    if (FAILED(hr = join->AddTable(std::move(source), key_columns))) return hr;
  }
  if (FAILED(hr = join->SetupMergeKey())) return hr;
  // Ratios needs the objects of all tables, so it comes after the loop. The join gets a plain
  // pointer to the hook, and the rowset keeps ownership.
  if (ratio_manager) {
    ratios_ = std::make_unique<Ratios>(ratio_manager, column_objects_);
    join->SetupRatios(ratios_.get());
  }
  join->SetupSortKeys();
  const HRESULT run = join->Run();
  // A success code other than S_OK is not an error; it is kept and returned at the end.
  if (FAILED(run)) return run;
  d->SetMismatchFlag(join->Mismatch() ? 1 : 0);
  for (const OutputColumn& c : join->Columns()) columns_.push_back({Utf8ToUtf16(c.name), c.type, c.width, 0});
  // FillMetadata reads the columns through join_, so the join has to be handed over first.
  join_ = std::move(join);
  if (FAILED(hr = FillMetadata())) return hr;
  return run;
}

// One column object per output column, at its position: a copy of the input
// column's object (typed VARIANT when carried as one), a copy of the event
// column's object for a processor column, or a new one.
HRESULT JoinedRowset::FillMetadata() {
  // Borrowed from column_objects_, which keeps the object alive. A processor column takes the most
  // recent event column before it, so the order of the output columns matters here.
  IPrRowsetColumn* last_event = nullptr;
  const auto& cols = join_->Columns();
  for (std::size_t p = 0; p < cols.size(); ++p) {
    const OutputColumn& c = cols[p];
    HRESULT hr = S_OK;
    const CComBSTR name{std::string_view(c.name)};
    IPrRowsetColumn* object = nullptr;
    if (c.kind == OutputKind::Input && c.from_object && std::size_t(c.table) < column_objects_.size() &&
        std::size_t(c.source_column) < column_objects_[c.table].size())
      object = column_objects_[c.table][c.source_column].p;
    if (object) {
      // The input's object still belongs to its own rowset; renaming and moving it must happen on
      // a copy.
      CComPtr<IPrRowsetColumn> copy;
      hr = object->Copy(&copy.p);
      if (SUCCEEDED(hr)) hr = copy->SetNameTypePosition(name, c.type, ULONG(p));
      if (SUCCEEDED(hr)) hr = metadata_->AddColumn(copy.p);
      if (c.flags & kFlagEvent) last_event = object;
    } else if (c.kind == OutputKind::Ratio && ratios_ && std::size_t(c.source_column) < ratios_->columns_.size() &&
               ratios_->columns_[c.source_column]) {
      CComPtr<IPrRowsetColumn> copy;
      hr = ratios_->columns_[c.source_column]->Copy(&copy.p);
      if (SUCCEEDED(hr)) hr = copy->SetNameTypePosition(name, DBTYPE_VARIANT, ULONG(p));
      if (SUCCEEDED(hr)) hr = metadata_->AddColumn(copy.p);
    } else if (c.kind == OutputKind::Processor && last_event) {
      CComPtr<IPrRowsetColumn> copy;
      hr = last_event->Copy(&copy.p);
      if (SUCCEEDED(hr)) hr = copy->SetNameTypePosition(name, DBTYPE_R8, ULONG(p));
      // The copy came with the event column's flags, which are replaced by those of the processor
      // column.
      if (SUCCEEDED(hr)) hr = copy->SetFlags(c.flags);
      if (SUCCEEDED(hr)) hr = metadata_->AddColumn(copy.p);
    } else {
      hr = metadata_->AddNewColumn(name, c.type, ULONG(p), c.flags);
    }
    if (FAILED(hr)) return hr;
    hr = metadata_->SetLastPosition(ULONG(p));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The row id is a row number in the store. Text and data in the result point into the stored row
// or into scratch_, so they last no longer than those do. Only an empty VARIANT slot is reported
// as null; a null input of another type shows its slot as stored.
SourceValue JoinedRowset::Value(ULONG_PTR row_id, DBORDINAL column) {
  SourceValue v;
  const OutputColumn& c = join_->Columns()[column];
  const unsigned char* slot = join_->Store().Row(std::uint32_t(row_id)) + c.offset;
  v.type = c.type;
  v.status = DBSTATUS_S_OK;
  switch (c.type) {
    case DBTYPE_BSTR: v.wide = BstrView(LoadSlot<const char16_t*>(slot)); break;
    case DBTYPE_STR: {
      const auto* s = reinterpret_cast<const char*>(slot);
      // Text that fills the slot has no terminator: with width 4, "abcd" takes all four bytes,
      // while "ab" ends at its zero byte. The width limit keeps the scan inside the slot.
      v.narrow = std::string_view(s, strnlen(s, c.width));
      break;
    }
    case DBTYPE_VARIANT: {
      // One scratch VARIANT serves all calls, so a value returned earlier for a VARIANT column is
      // replaced here.
      scratch_.Clear();
      const auto slotv = LoadSlot<VariantSlot>(slot);
      if (slotv.vt == kVtI4)
        scratch_ = CComVariant(static_cast<int>(slotv.lVal));
      else if (slotv.vt == kVtUi4)
        scratch_ = CComVariant(static_cast<UINT>(slotv.ulVal));
      else if (slotv.vt == kVtR8)
        scratch_ = CComVariant(slotv.dblVal);
      else if (slotv.vt == kVtBstr)
        scratch_ = CComVariant(BstrView(slotv.bstrVal));
      else
        v.status = DBSTATUS_S_ISNULL;
      v.data = &scratch_;
      break;
    }
    default: v.data = slot;
  }
  return v;
}

// The creator serves as both specification and site. Without this call GetSpecification answers
// S_FALSE and GetSite E_FAIL.
void JoinedRowset::SetOrigin(const pelorin::oledb::PropertyStore& properties, IUnknown* creator) {
  properties_.emplace(properties);
  creator_ = creator;
  site_ = creator;
}

// No column of a joined rowset is a bookmark, so none refers to a rowset.
HRESULT JoinedRowset::GetReferencedRowset(DBORDINAL iOrdinal, REFIID, IUnknown** ppReferencedRowset) {
  if (!ppReferencedRowset) return E_INVALIDARG;
  *ppReferencedRowset = nullptr;
  // Column ordinals start at 1 and 0 is the bookmark's, so with three columns 0 to 3 pass this
  // test and 4 is a bad ordinal.
  if (iOrdinal > columns_.size()) return DB_E_BADORDINAL;
  return DB_E_NOTAREFERENCECOLUMN;
}

HRESULT JoinedRowset::GetSpecification(REFIID riid, IUnknown** ppSpecification) {
  if (!ppSpecification) return E_INVALIDARG;
  *ppSpecification = nullptr;
  if (!creator_) return S_FALSE;
  return creator_->QueryInterface(riid, reinterpret_cast<void**>(ppSpecification));
}

HRESULT JoinedRowset::GetSite(REFIID riid, void** ppvSite) {
  if (!ppvSite) return E_POINTER;
  *ppvSite = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(riid, ppvSite);
}

// Names are compared without regard to case. Size is 0 until a join has run, and CustomEvaluator
// counts as unknown while there is no evaluator.
HRESULT JoinedRowset::GetValue(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  const auto n = oleaut::BstrView(name);
  if (EqualsNoCase(n, std::u16string_view(u"Size")))
    return CComVariant(join_ ? static_cast<int>(join_->Store().RowCount()) : 0).Detach(value);
  if (EqualsNoCase(n, std::u16string_view(u"EventRatioCookie")))
    return CComVariant(static_cast<UINT>(ratios_ ? ratios_->cookie_ : 0xFFFFFFFFu)).Detach(value);
  if (ratios_ && ratios_->evaluator_ && EqualsNoCase(n, std::u16string_view(u"CustomEvaluator")))
    return CComVariant(static_cast<IUnknown*>(ratios_->evaluator_.p)).Detach(value);
  return S_OK;  // consumers probe names: an unknown one leaves the value alone
}

namespace {
bool ReadI4Array(const VARIANT& v, std::vector<std::int32_t>& out) { return ReadVector(v, VT_I4, out); }
}  // namespace

// Both arrays must hold I4 values exactly; how columns and flags go together is left to the Join.
HRESULT JoinedRowset::SetSortInfo(VARIANT SortColumns, VARIANT ColAscDesFlag) {
  if (!join_) return E_UNEXPECTED;
  std::vector<std::int32_t> cols, flags;
  if (!ReadI4Array(SortColumns, cols) || !ReadI4Array(ColAscDesFlag, flags)) return E_INVALIDARG;
  return join_->SetSortInfo(cols, flags);
}

HRESULT JoinedRowset::TakeSnapshot(LONG* Cookie) {
  if (!Cookie) return E_POINTER;
  if (!join_) return E_UNEXPECTED;
  *Cookie = join_->TakeSnapshot();
  return S_OK;
}

HRESULT JoinedRowset::GotoSnapshot(LONG Cookie) { return join_ ? join_->GotoSnapshot(Cookie) : E_UNEXPECTED; }
HRESULT JoinedRowset::RebuildRowset() { return join_ ? join_->RebuildRowset() : E_UNEXPECTED; }
HRESULT JoinedRowset::ResetFilters() {
  if (!join_) return E_UNEXPECTED;
  join_->ResetFilters();
  return S_OK;
}

// Turns the VARIANT into a FilterValue that owns its text, so RefVal is not needed after the call.
// Short integers and floats are widened. An unsupported type leaves the value as constructed, and
// the Join decides whether the condition can use it.
HRESULT JoinedRowset::AddSimpleFilter(LONG ColNum, LONG Condition, VARIANT RefVal, LONG NegFlag, LONG Operator) {
  if (!join_) return E_UNEXPECTED;
  FilterValue f;
  using K = FilterValue::Kind;
  const VARTYPE vt = RefVal.vt;
  // For these conditions the reference is a count of rows, so it is converted to unsigned from
  // whatever type it has, not matched by type.
  if (Condition == OP_TOP || Condition == OP_BOTTOM) {
    CComVariant n;
    if (SUCCEEDED(n.ChangeType(VT_UI4, &RefVal))) {
      f.kind = K::Uint;
      f.integer = n.ulVal;
    }
  } else if (vt == VT_I4 || vt == VT_I2) {
    f.kind = K::Int;
    f.integer = vt == VT_I4 ? RefVal.lVal : RefVal.iVal;
  } else if (vt == VT_UI4) {
    f.kind = K::Uint;
    f.integer = RefVal.ulVal;
  } else if (vt == VT_R8 || vt == VT_R4) {
    f.kind = K::Real;
    f.real = vt == VT_R8 ? RefVal.dblVal : RefVal.fltVal;
  } else if (vt == VT_BSTR) {
    f.kind = K::Text;
    f.text = std::u16string(oleaut::BstrView(RefVal.bstrVal));
  } else if (vt == (VT_ARRAY | VT_BSTR) && RefVal.parray) {
    f.kind = K::TextList;
    for (const std::string& text : ReadNames(RefVal)) f.list.push_back(Utf8ToUtf16(text));
  }
  return join_->AddSimpleFilter(ColNum, Condition, f, NegFlag != 0, Operator);
}

// Filters are added one by one, and the first that cannot be read or added stops the loop. Those
// before it stay in place, and the answer is S_FALSE, a success code that a test with FAILED does
// not notice.
HRESULT JoinedRowset::AddFilter(IFilterFieldCollection* pVal) {
  if (!pVal) return E_POINTER;
  LONG count = 0;
  HRESULT hr = pVal->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IFilterField> item;
    LONG col = 0, cond = 0, neg = 0, op = 0;
    CComVariant ref;
    bool ok = SUCCEEDED(pVal->Item(i, &item.p)) && item && SUCCEEDED(item->get_ColNum(&col)) &&
              SUCCEEDED(item->get_RefVal(&ref)) && SUCCEEDED(item->get_Condition(&cond)) &&
              SUCCEEDED(item->get_NegFlag(&neg)) && SUCCEEDED(item->get_Operator(&op));
    ok = ok && SUCCEEDED(AddSimpleFilter(col, cond, ref, neg, op));
    if (!ok) return S_FALSE;
  }
  return S_OK;
}

// The rowset gets no property set and no creator this way.
HRESULT ExecuteJoin(std::string_view text, IUnknown* description, IRowset** rowset) {
  return ExecuteJoinFrom(text, description, nullptr, nullptr, rowset);
}

HRESULT ExecuteJoinFrom(std::string_view text, IUnknown* description, const pelorin::oledb::PropertyStore* properties,
                        IUnknown* creator, IRowset** rowset) {
  if (!rowset) return E_POINTER;
  *rowset = nullptr;
  // The reference held here passes to the caller on success and is released on failure, which also
  // discards whatever a half-done Execute left in the object.
  auto* object = pelorin::oledb::RowsetObject<JoinedRowset>::Create();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  // The origin is set before the join runs. A creator passed without properties is not recorded.
  if (properties) object->SetOrigin(*properties, creator);
  hr = object->Execute(text, description);
  if (FAILED(hr)) {
    object->Release();
    return hr;
  }
  *rowset = static_cast<IRowset*>(object);
  return hr;
}

}  // namespace lattisk
