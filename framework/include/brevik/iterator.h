// Iterators over a theme's view configurations: SFMainViewIt visits the
// positions whose type word has the main-view bit, SFAuxilaryViewIt those
// with the auxiliary bit. Binding marks the positions once (one bit each);
// walking is linear in the number of configurations.
#pragma once

#include <vector>

#include "brevik/bitvector.h"
#include "brevik/theme.h"

class SFIterator {
 public:
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() const = 0;
  virtual int GetOffset() = 0;
  virtual int GetNumOfElement() = 0;

 protected:
  ~SFIterator() = default;
};

class SFMainViewIt : public SFIterator {
 public:
  SFMainViewIt() = default;
  explicit SFMainViewIt(std::vector<SFViewConfig>* configs) { SetFor(configs); }
  SFMainViewIt(const SFMainViewIt&) = default;
  SFMainViewIt& operator=(const SFMainViewIt&) = default;
  virtual ~SFMainViewIt() = default;

  void SetFor(std::vector<SFViewConfig>* configs);
  void First() override;
  void Next() override;
  bool IsDone() const override;
  int GetOffset() override;
  int GetNumOfElement() override { return m_nCount; }

 protected:
  virtual void ValidateRowset(std::vector<SFViewConfig>* configs);
  void MarkByType(std::vector<SFViewConfig>* configs, DWORD bit);
  void Advance();
  SFBitVector m_Marks;
  int m_nPosition = -1;
  int m_nCount = -1;
};

class SFAuxilaryViewIt : public SFMainViewIt {
 public:
  SFAuxilaryViewIt() = default;
  explicit SFAuxilaryViewIt(std::vector<SFViewConfig>* configs) { SetFor(configs); }

 protected:
  void ValidateRowset(std::vector<SFViewConfig>* configs) override;
};
