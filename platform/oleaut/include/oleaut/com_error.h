// The COM error exception: a failed call on an interface, raised with the
// failing HRESULT and the identifier of the interface it was made on.
//
// ComCheck(hr, iid) answers hr when it succeeded and throws ComError
// otherwise, so a caller can write `ComCheck(grid->SetCell(...), IID_X)`.
// The error's description, when the thread has an error object at the time
// of the throw (GetErrorInfo), is taken into the exception; the thread's
// slot is cleared by that read, as GetErrorInfo always does.
//
// Where these exceptions stop: the class library's window procedure and its
// event-sink dispatch catch them, keep a record (classlib::CaughtComErrors)
// and answer as if nobody had handled the message or event.
#pragma once

#include <exception>
#include <string>

#include "base/guid.h"
#include "com/unknown.h"

namespace oleaut {

class ComError : public std::exception {
 public:
  ComError(HRESULT hr, const IID& iid, std::u16string description = {});
  HRESULT Error() const noexcept { return hr_; }
  const IID& Interface() const noexcept { return iid_; }
  const std::u16string& Description() const noexcept { return description_; }
  // "COM error 0x80004005 on {iid}" and the description when there is one.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  HRESULT hr_;
  IID iid_;
  std::u16string description_;
  std::string what_;
};

// Throws the ComError of a failed call, with the thread's error description.
[[noreturn]] void ThrowComError(HRESULT hr, const IID& iid);

inline HRESULT ComCheck(HRESULT hr, const IID& iid) {
  if (FAILED(hr)) ThrowComError(hr, iid);
  return hr;
}

}  // namespace oleaut
