// The column iterators.
#include "maltrove/data/iterators.h"

#include <cstdlib>

#include "classlib/module.h"
#include "com/ptr.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "oledb/rowset.h"
#include "oleaut/smart.h"
#include "rowset_columns/rowset_columns.h"
#include "velmora/interfaces.h"

namespace {

// How many positions count as included when a rowset gives no column metadata.
constexpr int kNoMetadataPositions = 100;
constexpr UINT kProcessorTitleString = 61499;  // "Processor%s"
constexpr const char* kDefaultNumberFormat = "#,###.##";

bool ShowHiddenColumns() {
  bool show = false;
  SerializeHiddenColumnState(show, false);
  return show;
}

CString ProcessorTitle(const CString& number) {
  CString format;
  {
    // The string lives in this library's resources, so the module state is switched for the load;
    // the block restores it before the title is formatted.
    AFX_MANAGE_STATE(maltrove::ModuleState());
    format = AfxLoadString(kProcessorTitleString);
  }
  CString title;
  // The built-in text stands in when the resource cannot be loaded, so number "2" still gives
  // "Processor2".
  title.Format(format.IsEmpty() ? "Processor%s" : static_cast<LPCTSTR>(format), static_cast<LPCTSTR>(number));
  return title;
}

}  // namespace

// The lists must be emptied before Init, which appends to them; otherwise a second rowset's names
// would follow the first one's and m_nIndex would point at the wrong entries.
void ColumnIterator::SetFor(IUnknown* columns) {
  m_nPosition = 0;
  m_nCount = 0;
  m_nIndex = 0;
  m_nTotal = 0;
  m_Names.clear();
  m_Titles.clear();
  m_Processors.clear();
  m_strLastEvent.Empty();
  Init(columns);
}

// Asks the virtual Includes about each column whose flags can be read. Depending on
// StartsIncluded, the bits begin set and rejected columns are taken out, or begin clear and
// accepted ones are added and recorded.
void ColumnIterator::Init(IUnknown* columns) {
  CComPtr<IPrRowsetColumns> metadata;
  ULONG count = 0;
  if (!columns || FAILED(columns->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&metadata.p))) ||
      !metadata || FAILED(metadata->Count(&count))) {
    // Without metadata the iterator still walks its positions, but no names are recorded, so
    // GetCurrentColumn answers false; the count of -1 marks this case.
    m_Included.Init(kNoMetadataPositions, 1);
    m_nCount = -1;
    m_nTotal = 0;
    return;
  }
  m_nTotal = static_cast<int>(count);
  const bool set = StartsIncluded();
  m_Included = SFBitVector();
  if (count > 0) m_Included.Init(static_cast<int>(count), set ? 1 : 0);
  m_nCount = set ? static_cast<int>(count) : 0;
  for (ULONG p = 0; p < count; ++p) {
    ColumnInfo info;
    info.position = static_cast<int>(p);
    CComPtr<IUnknown> object;
    CComPtr<IPrRowsetColumn> column;
    if (SUCCEEDED(metadata->Item(p, &object)) && object)
      object->QueryInterface(IID_IPrRowsetColumn, reinterpret_cast<void**>(&column.p));
    // A column that cannot be reached leaves haveFlags false and so keeps its starting state:
    // included if the bits began set, left out if they began clear.
    if (column) {
      ULONG flags = 0, second = 0;
      info.haveFlags = SUCCEEDED(column->GetFlags(&flags));
      info.flags = flags;
      info.haveSecondFlags = SUCCEEDED(column->GetSecondFlags(&second));
      info.secondFlags = second;
      // A borrowed pointer that this loop pass keeps alive, so Record must copy what it needs and
      // not store it.
      info.column = column.p;
    }
    if (info.haveFlags) {
      const bool included = Includes(info);
      if (set && !included) {
        m_Included -= info.position;
        --m_nCount;
      } else if (!set && included) {
        m_Included += info.position;
        ++m_nCount;
        // Recording happens in this branch alone, so an iterator that starts with all positions
        // included gets no names from here.
        Record(info);
      }
      // Runs after Record and also for event columns that were not included, so a processor column
      // is recorded under the nearest visible event before it. Columns "E", "0", "1" give both
      // processors the event name "E".
      if (!(info.flags & kColumnHidden) && (info.flags & kColumnEvent) && !(info.flags & kColumnProcessor))
        m_strLastEvent = NameOf(info);
    }
  }
}

bool ColumnIterator::Includes(const ColumnInfo& column) {
  return !(column.flags & kColumnHidden) || ShowHiddenColumns();
}

void ColumnIterator::RecordNamed(const CString& name, const CString& title, int processor) {
  m_Names.push_back(name);
  m_Titles.push_back(title);
  m_Processors.push_back(processor);
}

CString ColumnIterator::NameOf(const ColumnInfo& column) const {
  if (!column.column) return CString();
  auto* c = static_cast<IPrRowsetColumn*>(column.column);
  CComBSTR name;
  if (FAILED(c->GetName(&name))) return CString();
  return CString(static_cast<const OLECHAR*>(name.m_str));
}

// Stops at the next included position, or at the end, where IsDone turns true.
void ColumnIterator::Advance() {
  while (!IsDone() && (m_Included == m_nPosition) == 0) ++m_nPosition;
}

// Needed before the first read: SetFor leaves the position at 0 even when column 0 is not
// included.
void ColumnIterator::First() {
  m_nPosition = 0;
  m_nIndex = 0;
  Advance();
}

// m_nIndex goes up by one per included column while m_nPosition may jump over several, which keeps
// m_nIndex in step with the recorded lists.
void ColumnIterator::Next() {
  ++m_nPosition;
  ++m_nIndex;
  Advance();
}

// Tests against the length of the bit vector and not m_nCount, which is -1 without metadata.
bool ColumnIterator::IsDone() const { return m_nPosition < 0 || m_nPosition >= m_Included.GetNumOfElement(); }

int ColumnIterator::GetOffset() { return IsDone() ? -1 : m_nPosition; }

// The processor number is written only on success, so callers should set it beforehand.
bool ColumnIterator::GetCurrentColumn(CString& name, CString& title, int* processor) const {
  name.Empty();
  title.Empty();
  if (m_nIndex < 0 || m_nIndex >= static_cast<int>(m_Names.size()) || m_nIndex >= static_cast<int>(m_Titles.size()))
    return false;
  name = m_Names[static_cast<std::size_t>(m_nIndex)];
  title = m_Titles[static_cast<std::size_t>(m_nIndex)];
  if (processor && m_nIndex < static_cast<int>(m_Processors.size()))
    *processor = m_Processors[static_cast<std::size_t>(m_nIndex)];
  return true;
}

bool ColumnIterator::GetColumn(int position, CString& name, CString& title, int* processor) const {
  name.Empty();
  title.Empty();
  if (position < 0 || position >= m_Included.GetNumOfElement()) return false;
  // The included positions counted from 0: the index among them.
  int index = -1;
  // With positions 1, 3 and 4 included, position 3 counts -1, 0, 1 and so reads the second entry.
  // A position that is not included gets the entry of the nearest included one before it, or false
  // if there is none.
  for (int p = 0; p <= position; ++p) index += m_Included == p ? 1 : 0;
  if (index < 0 || index >= static_cast<int>(m_Names.size()) || index >= static_cast<int>(m_Titles.size()))
    return false;
  name = m_Names[static_cast<std::size_t>(index)];
  title = m_Titles[static_cast<std::size_t>(index)];
  if (processor && index < static_cast<int>(m_Processors.size()))
    *processor = m_Processors[static_cast<std::size_t>(index)];
  return true;
}

// Hidden columns are not ruled out here, unlike in the event and data iterators.
bool ValueColumnIterator::Includes(const ColumnInfo& column) {
  if (!column.haveSecondFlags) return false;
  return (column.flags & (kColumnEvent | kColumnFormat)) ||
         (column.secondFlags & (kColumnSecondValue | kColumnSecondValueToo));
}

void FormattedColumnIterator::Init(IUnknown* columns) {
  // Must come before the base Init, which calls Record and so fills this list; clearing afterwards
  // would lose the formats.
  m_Formats.clear();
  ColumnIterator::Init(columns);
}

bool FormattedColumnIterator::Includes(const ColumnInfo& column) { return (column.flags & kColumnFormat) != 0; }

void FormattedColumnIterator::Record(const ColumnInfo& column) {
  RecordNamed(NameOf(column), CString(), -1);
  // Stays in use when the column gives no number format or one that is not text. One format is
  // pushed per recorded name, so m_nIndex fits both lists.
  CString format = kDefaultNumberFormat;
  if (column.column) {
    CComVariant value;
    if (SUCCEEDED(static_cast<IPrRowsetColumn*>(column.column)->GetNumberFormat(&value)) && value.vt == VT_BSTR)
      format = CString(static_cast<const OLECHAR*>(value.bstrVal));
  }
  m_Formats.push_back(format);
}

void FormattedColumnIterator::GetCurrentFormat(CString& format) const {
  format.Empty();
  if (m_nIndex >= 0 && m_nIndex < static_cast<int>(m_Formats.size()))
    format = m_Formats[static_cast<std::size_t>(m_nIndex)];
}

bool EventColumnIterator::Includes(const ColumnInfo& column) {
  return !(column.flags & kColumnHidden) && (column.flags & (kColumnEvent | kColumnProcessor));
}

void EventColumnIterator::Record(const ColumnInfo& column) { RecordEventOrProcessor(column); }

// A processor column's own name is its number: "2" after event "E" is recorded as name "E", title
// "Processor2" and processor 2. Other columns get an empty title and -1.
void EventColumnIterator::RecordEventOrProcessor(const ColumnInfo& column) {
  if (column.flags & kColumnProcessor) {
    const CString number = NameOf(column);
    RecordNamed(LastEventName(), ProcessorTitle(number), std::atoi(number));
  } else {
    RecordNamed(NameOf(column), CString(), -1);
  }
}

bool ProcessorColumnIterator::Includes(const ColumnInfo& column) {
  return !(column.flags & kColumnHidden) && (column.flags & kColumnProcessor) && !(column.flags & kColumnEvent);
}

// An event column is taken when its event list counts as one row. With more rows it is left out,
// yet Init still remembers its name for the processor columns that follow.
bool EventProcessorColumnIterator::Includes(const ColumnInfo& column) {
  const unsigned long f = column.flags;
  if (f & kColumnHidden) return false;
  if (f & kColumnProcessor) return true;
  if (f & kColumnEvent) return EventListRows(column.column) == 1;
  return (f & kColumnFormat) != 0;
}

void EventProcessorColumnIterator::Record(const ColumnInfo& column) {
  if (column.flags & (kColumnEvent | kColumnProcessor))
    RecordEventOrProcessor(column);
  else
    RecordNamed(NameOf(column), CString(), -1);
}

// Gives 0 without a theme, column or data source, which keeps the event column out, but 1 when the
// list cannot be read or is empty, which lets it in.
int EventProcessorColumnIterator::EventListRows(IUnknown* column) {
  if (!m_pTheme || !column) return 0;
  CComPtr<IPrDataSource1> source;
  if (!m_pTheme->GetIDataSourceFromICol(column, &source) || !source) return 0;
  CComPtr<IPrEngineLists> lists;
  CComPtr<IPrEngineList> list;
  CComPtr<IUnknown> rows;
  CComPtr<IRowset> rowset;
  if (FAILED(source->QueryInterface(IID_IPrEngineLists, reinterpret_cast<void**>(&lists.p))) || !lists ||
      FAILED(lists->OpenList(kListEventColumns, &list)) || !list || FAILED(list->GetRows(&rows)) || !rows ||
      FAILED(rows->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&rowset.p))) || !rowset)
    return 1;
  int count = 0;
  for (;;) {
    HROW row = 0;
    HROW* out = &row;
    DBCOUNTITEM got = 0;
    const HRESULT hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &out);
    // The end of the rowset is reported with a success code, so the number of rows fetched has to
    // be checked as well.
    if (FAILED(hr) || got != 1) break;
    // Each row handle is released before the next fetch, since some providers refuse to move on
    // while rows are held.
    rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    ++count;
  }
  return count == 0 ? 1 : count;
}

bool DataColumnIterator::Includes(const ColumnInfo& column) {
  return !(column.flags & kColumnHidden) && (column.flags & (kColumnEvent | kColumnFormat));
}

void DataColumnIterator::Record(const ColumnInfo& column) { RecordNamed(NameOf(column), CString(), -1); }

// Takes what the data iterator's flags leave over. The processor flag is not tested, so a visible
// column with that flag alone counts as a label.
bool LabelColumnIterator::Includes(const ColumnInfo& column) {
  if (column.flags & (kColumnEvent | kColumnFormat)) return false;
  return !(column.flags & kColumnHidden) || ShowHiddenColumns();
}
