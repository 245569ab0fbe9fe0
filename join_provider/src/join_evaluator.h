// The join evaluator: the run loop and one Step algorithm per join type.
//
// Step performs one step of the join and answers 0 while it goes on, nonzero
// when it is finished. Each Step starts from a zeroed work row. A read error
// of any table ends the run; the Join reports it. O(total input rows) over the
// whole run, except for the map of RBA with map key (O(log groups) per range).
#pragma once

#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "base/hresult.h"
#include "join_provider/join.h"

namespace lattisk {

class JoinEvaluator {
 public:
  static std::unique_ptr<JoinEvaluator> Create(Join& join);
  explicit JoinEvaluator(Join& join);
  virtual ~JoinEvaluator() = default;

  // Refuses parameters that name no usable column, before any row is read.
  virtual HRESULT Check() { return S_OK; }
  HRESULT Run();
  bool Mismatch() const { return mismatch_; }

 protected:
  virtual HRESULT Step() = 0;

  JoinInputTable& T(std::size_t k) { return *join_.tables_[k]; }
  std::size_t Count() const { return join_.tables_.size(); }
  int Cmp(std::size_t a, std::size_t b) { return T(a).CompareKeys(T(b)); }
  // Fetches the next row of table k; nonzero when it ran out or failed.
  HRESULT Advance(std::size_t k);
  unsigned char* ZeroWork();
  void Copy(std::size_t k, unsigned char* row) { T(k).CopyInto(row, false); }
  void CopyDescriptive(std::size_t k, unsigned char* row) { T(k).CopyInto(row, true); }
  void Add(std::size_t k, unsigned char* row) { T(k).AddInto(row); }
  // Takes table k's rows into `row` while k has rows and `belongs()` holds
  // of its current one: the first copied when `copy_first`, the rest added.
  template <class Belongs>
  void TakeRows(std::size_t k, unsigned char* row, bool copy_first, Belongs belongs) {
    for (bool first = copy_first; alive_[k] && belongs(); first = false) {
      if (first)
        Copy(k, row);
      else
        Add(k, row);
      Advance(k);
    }
  }
  HRESULT Emit(const unsigned char* row) { return join_.Emit(row); }
  HRESULT Fail(HRESULT hr) { return join_.Fail(hr); }
  bool Failed() const { return join_.error_ != 0; }
  const auto& Events() const { return join_.events_; }
  PostJoinRowStore& Store() { return join_.store_; }
  void RefillRatios(unsigned char* row) { join_.FillRatios(row); }
  // Range test: Ta's row lies in range `len` starting at Tb's row.
  bool InRange(std::size_t a, std::size_t b, std::uint32_t len);
  // A range length or processor number read by the column's type.
  static bool IsLengthType(DBTYPE t);
  std::uint32_t ReadLength(std::size_t k, std::uint32_t column);

  Join& join_;
  std::vector<std::uint8_t> alive_;
  std::size_t live_ = 0;
  std::vector<unsigned char> work_;
  bool mismatch_ = false;
  bool first_row_emitted_ = false;
};

}  // namespace lattisk
