// Names and message texts of the system error codes (from winerror.def).
#include "os/winerror.h"

namespace pelorin::os {
namespace {
struct ErrorEntry {
  DWORD code;
  std::string_view name;
  std::string_view text;
};
constexpr ErrorEntry kErrors[] = {
#define OS_ERROR(name, value, text) {value, #name, text},
#include "os/winerror.def"
#undef OS_ERROR
};

const ErrorEntry* Find(DWORD code) {
  for (const auto& e : kErrors)
    if (e.code == code) return &e;
  return nullptr;
}
}  // namespace

std::string_view ErrorName(DWORD code) {
  const ErrorEntry* e = Find(code);
  return e ? e->name : std::string_view();
}

std::string_view ErrorText(DWORD code) {
  const ErrorEntry* e = Find(code);
  return e ? e->text : std::string_view();
}
}  // namespace pelorin::os
