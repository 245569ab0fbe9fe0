// Names of the known status codes.
#include "base/hresult.h"

std::string_view HResultName(HRESULT hr) {
  switch (static_cast<std::uint32_t>(hr)) {
#define HRESULT_CODE(name, value) \
  case value##u:                  \
    return #name;
#include "base/hresult.def"
#undef HRESULT_CODE
  }
  return {};
}
