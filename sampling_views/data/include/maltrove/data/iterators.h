// Column iterators: which columns of a data-engine rowset a caller shows, in
// which order and under which names. Each class decides once, when bound to
// the rowset's column metadata (SetFor), which positions it includes (an
// SFBitVector over the columns) and collects the names, titles, processor
// numbers and formats of the included columns; callers then walk them with
// the framework's iterator protocol.
//
// Flags read from the metadata: 0x80 hidden, 0x20 event column, 0x20000
// processor column (the counts of the preceding event column on one
// processor, named by its number), 0x1000 format column; second flags 0x8
// and 0x200 mark further value columns. Without metadata an iterator covers
// 100 positions with an included count of -1 and finds no names.
//
// Entries per included column: every list the class fills holds one entry
// per included position, in position order; processor numbers are the
// processor column's own number and -1 for any other included column, so
// the number at an included index always belongs to that column. Binding
// again empties every list. Costs: binding reads each column's metadata once
// (and, for EventProcessorColumnIterator, counts one engine list per event
// column); walking is linear in the number of positions.
#pragma once

#include <vector>

#include "brevik/bitvector.h"
#include "brevik/iterator.h"
#include "classlib/cstring.h"
#include "com/unknown.h"

struct IPrDataSource1;

// What an iterator asks of a theme: the engine data source of a column (the
// theme's request answers it). The sampling theme base implements it.
class PrSamColumnSources {
 public:
  // true with a counted reference in out; false with out empty.
  virtual bool GetIDataSourceFromICol(IUnknown* column, IPrDataSource1** out) = 0;

 protected:
  ~PrSamColumnSources() = default;
};

// Column flag bits.
inline constexpr unsigned long kColumnHidden = 0x80;
inline constexpr unsigned long kColumnEvent = 0x20;
inline constexpr unsigned long kColumnProcessor = 0x20000;
inline constexpr unsigned long kColumnFormat = 0x1000;
inline constexpr unsigned long kColumnSecondValue = 0x200;
inline constexpr unsigned long kColumnSecondValueToo = 0x8;

class ColumnIterator : public SFIterator {
 public:
  ColumnIterator() = default;
  ColumnIterator(const ColumnIterator&) = default;
  ColumnIterator& operator=(const ColumnIterator&) = default;
  virtual ~ColumnIterator() = default;

  void First() override;
  void Next() override;
  bool IsDone() const override;
  int GetOffset() override;
  int GetNumOfElement() override { return m_nCount; }
  int GetCurrentIndex() const { return m_nIndex; }
  int GetTotalColumns() const { return m_nTotal; }
  // The included column at a position (1 .. size - 1; the position's own bit
  // is not tested). processor may be null.
  bool GetColumn(int position, CString& name, CString& title, int* processor) const;
  bool GetCurrentColumn(CString& name, CString& title, int* processor) const;
  // Binds the iterator to a rowset's column metadata (any object that may
  // answer IPrRowsetColumns).
  void SetFor(IUnknown* columns);
  const SFBitVector& GetIncluded() const { return m_Included; }

 protected:
  // Per column while binding: its position, flags (and whether they could
  // be read), second flags, name and the column object.
  struct ColumnInfo {
    int position = 0;
    bool haveFlags = false;
    unsigned long flags = 0;
    bool haveSecondFlags = false;
    unsigned long secondFlags = 0;
    IUnknown* column = nullptr;  // borrowed for the call
  };
  virtual void Init(IUnknown* columns);
  // Whether the class starts with every bit set.
  virtual bool StartsIncluded() const { return true; }
  // Set-start classes: whether the column stays; clear-start classes:
  // whether it joins (then Record is called).
  virtual bool Includes(const ColumnInfo& column);
  virtual void Record(const ColumnInfo& column) { (void)column; }

  // Entry helpers for the classes that fill lists.
  void RecordNamed(const CString& name, const CString& title, int processor);
  CString NameOf(const ColumnInfo& column) const;
  // The name of the last not-hidden event column met before this one.
  const CString& LastEventName() const { return m_strLastEvent; }

  SFBitVector m_Included;
  int m_nPosition = -1;
  int m_nCount = -1;
  int m_nIndex = 0;
  int m_nTotal = 0;
  std::vector<CString> m_Names;
  std::vector<CString> m_Titles;
  std::vector<int> m_Processors;

 private:
  void Advance();
  CString m_strLastEvent;
};

class ValueColumnIterator : public ColumnIterator {
 protected:
  bool StartsIncluded() const override { return false; }
  bool Includes(const ColumnInfo& column) override;
};

class FormattedColumnIterator : public ColumnIterator {
 public:
  void GetCurrentFormat(CString& format) const;

 protected:
  void Init(IUnknown* columns) override;
  bool StartsIncluded() const override { return false; }
  bool Includes(const ColumnInfo& column) override;
  void Record(const ColumnInfo& column) override;
  std::vector<CString> m_Formats;
};

class EventColumnIterator : public ColumnIterator {
 protected:
  bool StartsIncluded() const override { return false; }
  bool Includes(const ColumnInfo& column) override;
  void Record(const ColumnInfo& column) override;
  // Event column: its name, no title; processor column: the last event's
  // name, "Processor<n>" and its number.
  void RecordEventOrProcessor(const ColumnInfo& column);
};

class ProcessorColumnIterator : public EventColumnIterator {
 protected:
  bool Includes(const ColumnInfo& column) override;
};

class EventProcessorColumnIterator : public EventColumnIterator {
 public:
  // Borrowed; set before binding.
  void SetTheme(PrSamColumnSources* theme) { m_pTheme = theme; }

 protected:
  bool Includes(const ColumnInfo& column) override;
  void Record(const ColumnInfo& column) override;
  // Rows of engine list 18 of the event column's data source (1 when the
  // list cannot be opened or is empty); 0 without a theme or a data source.
  int EventListRows(IUnknown* column);
  PrSamColumnSources* m_pTheme = nullptr;
};

class DataColumnIterator : public ColumnIterator {
 protected:
  bool StartsIncluded() const override { return false; }
  bool Includes(const ColumnInfo& column) override;
  void Record(const ColumnInfo& column) override;
};

class LabelColumnIterator : public ColumnIterator {
 protected:
  bool Includes(const ColumnInfo& column) override;
};
