// The selection descriptor and the Excel report payload.
#include "maltrove/data/descriptor.h"

#include <algorithm>

namespace {

// The characters from pos up to the next line break, moving pos past it;
// empty (pos unchanged) when no line break is left.
CString NextToken(const CString& text, int& pos) {
  // Text after the last line break is not a token, which is why the writer ends the flag with a
  // line break too.
  const int end = text.Find('\n', pos);
  if (end < 0) return CString();
  CString token = text.Mid(pos, end - pos);
  pos = end + 1;
  return token;
}

}  // namespace

// Writes six tokens, each ended by a line break, such as "a\nb\nc\nd\ne\n1\n", and reads them back
// in the same order. The five texts must not contain a line break themselves, since reading would
// split them there and shift the later fields.
void PrSamItem::SerializeText(CString& text, bool read) {
  if (!read) {
    text.Format("%s%s%s%s%s%s%s%s%s%s%d%s", static_cast<LPCTSTR>(m_strFirst), "\n", static_cast<LPCTSTR>(m_strSecond),
                "\n", static_cast<LPCTSTR>(m_strThird), "\n", static_cast<LPCTSTR>(m_strFourth), "\n",
                static_cast<LPCTSTR>(m_strFifth), "\n", m_bSelected ? 1 : 0, "\n");
    return;
  }
  int pos = 0;
  m_strFirst = NextToken(text, pos);
  m_strSecond = NextToken(text, pos);
  m_strThird = NextToken(text, pos);
  m_strFourth = NextToken(text, pos);
  m_strFifth = NextToken(text, pos);
  // A missing flag reads as selected, so text that ends after the fifth field gives a selected
  // item. Other than that, "1" alone means selected.
  const CString flag = NextToken(text, pos);
  m_bSelected = flag.IsEmpty() || flag == "1";
}

int CountSelected(const PrSamItemList& items) {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const PrSamItem& i) { return i.m_bSelected; }));
}

void PrSamProcessObjects::Reset() {
  PrSamObjects::Reset();
  m_Processes.clear();
}

void PrSamThreadObjects::Reset() {
  PrSamObjects::Reset();
  m_Processes.clear();
  m_Threads.clear();
}

void PrSamModuleObjects::Reset() {
  PrSamObjects::Reset();
  m_Processes.clear();
  m_Threads.clear();
  m_Modules.clear();
  m_RowLevels.clear();
}

void PrSamFunctionObjects::Reset() {
  PrSamObjects::Reset();
  m_Processes.clear();
  m_Threads.clear();
  m_Modules.clear();
  m_Hotspots.clear();
}

const DWORD PrSamInfo::ALL_RANGE = 0xFFFFFFFFu;

// Copies the selection but sets the two reuse numbers to 0, so a copy does not take them over from
// its source. A field added to the class must be added here and in Reset.
PrSamInfo& PrSamInfo::operator=(const PrSamInfo& other) {
  if (this == &other) return *this;
  SFObject::operator=(other);
  m_nFirst = other.m_nFirst;
  m_nSecond = other.m_nSecond;
  m_nThird = other.m_nThird;
  m_DBFiles = other.m_DBFiles;
  m_ResultFiles = other.m_ResultFiles;
  m_strSelectedEvent = other.m_strSelectedEvent;
  m_Processes = other.m_Processes;
  m_Threads = other.m_Threads;
  m_Modules = other.m_Modules;
  m_Functions = other.m_Functions;
  m_nReuseFirst = 0;
  m_nReuseSecond = 0;
  return *this;
}

// The three numbers go to -1 while the reuse numbers go to 0.
void PrSamInfo::Reset() {
  m_nFirst = m_nSecond = m_nThird = -1;
  m_DBFiles.clear();
  m_ResultFiles.clear();
  m_strSelectedEvent.Empty();
  m_Processes.Reset();
  m_Threads.Reset();
  m_Modules.Reset();
  m_Functions.Reset();
  m_nReuseFirst = 0;
  m_nReuseSecond = 0;
}

PrExcelReportInfo::PrExcelReportInfo(const PrExcelReportInfo& other) : SFObject(other) { *this = other; }

// The SamRowset and the row array go through the setters, which build new objects, so the two
// reports do not share them; m_pRowset is assigned directly.
PrExcelReportInfo& PrExcelReportInfo::operator=(const PrExcelReportInfo& other) {
  if (this == &other) return *this;
  m_pRowset = other.m_pRowset;
  SetSamRowset(other.m_pSamRowset.get());
  SetSamSelectedRows(other.m_pRows.get(), other.m_nRows);
  return *this;
}

// Stores a copy, so the caller keeps its own rowset; null drops the stored one.
void PrExcelReportInfo::SetSamRowset(const Rowset* rowset) {
  m_pSamRowset = rowset ? std::make_unique<Rowset>(*rowset) : nullptr;
}

// A negative count, or a positive one without an array, is taken as 0. At least one element is
// allocated, so m_pRows is not null even for 0 rows. The new array is filled before the old one is
// released, so rows may point into the array held now.
void PrExcelReportInfo::SetSamSelectedRows(const DWORD* rows, int n) {
  if (n < 0 || (n > 0 && !rows)) n = 0;
  auto fresh = std::make_unique<DWORD[]>(static_cast<std::size_t>(n > 0 ? n : 1));
  std::copy(rows, rows + n, fresh.get());
  m_pRows = std::move(fresh);
  m_nRows = n;
}
