// SymbolSource: where a printer asks for the names of addresses. Either a
// plain callback (the exported functions' form, no caller pointer) or a
// function that gets the caller's pointer first; the function wins when set.
// Header only; no state beyond the three words.
#pragma once

#include <utility>

namespace base {

template <class Result, class... Args>
class SymbolSource {
 public:
  using Callback = Result (*)(Args...);
  using Function = Result (*)(void* user, Args...);

  explicit SymbolSource(Callback initial) : callback_(initial) {}

  // A plain callback replaces the function and its pointer.
  void SetCallback(Callback callback) {
    callback_ = callback;
    function_ = nullptr;
    user_ = nullptr;
  }
  // Null gives back `fallback` as the callback.
  void SetFunction(Function function, void* user, Callback fallback) {
    function_ = function;
    user_ = function ? user : nullptr;
    if (function == nullptr) callback_ = fallback;
  }
  bool Empty() const { return function_ == nullptr && callback_ == nullptr; }
  Result Ask(Args... args) const {
    if (function_ != nullptr) return function_(user_, args...);
    return callback_(args...);
  }

 private:
  Callback callback_;
  Function function_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace base
