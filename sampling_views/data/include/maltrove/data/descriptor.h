// The selection descriptor and the Excel report payload: what a sampling view
// shows and what the engineer selected on the way down (processes, threads,
// modules, hotspots), travelling in host data objects as payloads.
//
// PrSamItem: five texts, two integers (-1 until a hotspot level's user sets
// them) and a selected flag; its text form is the five texts and the flag,
// each followed by "\n". Levels keep parallel item lists; an empty list
// means every item of its kind. PrSamInfo copies every field, except that
// assignment zeroes the two window-reuse words (copy construction keeps
// them).
//
// PrExcelReportInfo owns what it carries: a counted rowset reference, its own
// copy of the theme's computed-column Rowset, and its own copy of the
// selected row numbers, so the payload stays valid after the theme that made
// it re-queries or closes.
#pragma once

#include <memory>
#include <vector>

#include "brevik/payload.h"
#include "classlib/cstring.h"
#include "com/ptr.h"
#include "maltrove/data/rowset.h"
#include "oledb/rowset.h"

class PrSamItem {
 public:
  PrSamItem() = default;
  PrSamItem(const CString& first, const CString& second) : m_strFirst(first), m_strSecond(second) {}
  PrSamItem(const PrSamItem&) = default;
  PrSamItem& operator=(const PrSamItem&) = default;
  virtual ~PrSamItem() = default;
  // read false: text becomes the text form; read true: the item is read
  // from it (a missing token reads as empty, an empty or "1" flag as set).
  virtual void SerializeText(CString& text, bool read);

  CString m_strFirst;   // name (process, thread, module) or hotspot display name
  CString m_strSecond;  // identifier
  CString m_strThird;   // resolved module path
  CString m_strFourth;  // process or module path, or the user's thread name
  CString m_strFifth;   // module section name
  LONG m_nFirst = -1;   // hotspot RVA
  LONG m_nSecond = -1;  // hotspot size
  bool m_bSelected = true;
};

using PrSamItemList = std::vector<PrSamItem>;

// Number of items whose selected flag is set.
int CountSelected(const PrSamItemList& items);

class PrSamObjects {
 public:
  PrSamObjects() = default;
  PrSamObjects(const PrSamObjects&) = default;
  PrSamObjects& operator=(const PrSamObjects&) = default;
  virtual ~PrSamObjects() = default;
  virtual void Reset() { m_bIdentifier = true; }
  virtual int GetItemCount() const = 0;
  virtual int GetSelectedItemCount() const = 0;

  bool m_bIdentifier = true;  // the items' second texts hold identifiers
};

class PrSamProcessObjects : public PrSamObjects {
 public:
  void Reset() override;
  int GetItemCount() const override { return static_cast<int>(m_Processes.size()); }
  int GetSelectedItemCount() const override { return CountSelected(m_Processes); }
  PrSamItemList m_Processes;
};

class PrSamThreadObjects : public PrSamObjects {
 public:
  // Empties both item lists; the data-source names stay.
  void Reset() override;
  int GetItemCount() const override { return static_cast<int>(m_Threads.size()); }
  int GetSelectedItemCount() const override { return CountSelected(m_Threads); }
  PrSamItemList m_Processes;  // one per thread item
  PrSamItemList m_Threads;
  std::vector<CString> m_DataSourceNames;
};

class PrSamModuleObjects : public PrSamObjects {
 public:
  void Reset() override;
  int GetItemCount() const override { return static_cast<int>(m_Modules.size()); }
  int GetSelectedItemCount() const override { return CountSelected(m_Modules); }
  PrSamItemList m_Processes;
  PrSamItemList m_Threads;
  PrSamItemList m_Modules;
  std::vector<WORD> m_RowLevels;
};

class PrSamFunctionObjects : public PrSamObjects {
 public:
  void Reset() override;
  int GetItemCount() const override { return static_cast<int>(m_Hotspots.size()); }
  int GetSelectedItemCount() const override { return CountSelected(m_Hotspots); }
  PrSamItemList m_Processes;
  PrSamItemList m_Threads;
  PrSamItemList m_Modules;
  PrSamItemList m_Hotspots;
};

class PrSamInfo : public SFObject {
 public:
  static const DWORD ALL_RANGE;  // 0xFFFFFFFF

  PrSamInfo() = default;
  PrSamInfo(const PrSamInfo& other) = default;
  // Every field but the window-reuse words, which become 0.
  PrSamInfo& operator=(const PrSamInfo& other);
  ~PrSamInfo() override = default;
  void Reset();

  LONG m_nFirst = -1;
  LONG m_nSecond = -1;
  LONG m_nThird = -1;
  std::vector<CString> m_DBFiles;      // the result's sampling databases
  std::vector<CString> m_ResultFiles;  // ".tb3", ".tb5" or ".sdb"
  CString m_strSelectedEvent;          // empty for all
  PrSamProcessObjects m_Processes;
  PrSamThreadObjects m_Threads;
  PrSamModuleObjects m_Modules;
  PrSamFunctionObjects m_Functions;
  DWORD m_nReuseFirst = 0;
  DWORD m_nReuseSecond = 0;
};

class PrExcelReportInfo : public SFObject {
 public:
  PrExcelReportInfo() = default;
  PrExcelReportInfo(const PrExcelReportInfo& other);
  PrExcelReportInfo& operator=(const PrExcelReportInfo& other);
  ~PrExcelReportInfo() override = default;

  CComPtr<IRowset> GetRowset() const { return m_pRowset; }
  void SetRowset(CComPtr<IRowset> rowset) { m_pRowset = std::move(rowset); }
  // The payload's own copy (null when none was set).
  Rowset* GetSamRowset() const { return m_pSamRowset.get(); }
  // Keeps a copy of the rowset (none for null).
  void SetSamRowset(const Rowset* rowset);
  DWORD* GetSelectedRows() const { return m_nRows > 0 ? m_pRows.get() : nullptr; }
  int GetNSelectedRows() const { return m_nRows; }
  void SetSamSelectedRows(const DWORD* rows, int n);

 private:
  CComPtr<IRowset> m_pRowset;
  std::unique_ptr<Rowset> m_pSamRowset;
  std::unique_ptr<DWORD[]> m_pRows;
  int m_nRows = 0;
};
