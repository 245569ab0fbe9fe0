// The processor-information object and its server exports.
#include "processor_info/processor_info.h"

#include <string_view>

#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"
#include "host/dispatch_stub.h"

namespace {

struct Entry {
  LONG code;
  std::string_view text;  // UTF-8
};

// The .def file lists both kinds of entry. Each inclusion gives one macro a body and leaves the
// other empty, so the same list yields two separate tables.
constexpr Entry kArchitectures[] = {
#define PROCESSOR_ARCHITECTURE(code, text) {code, text},
#define PROCESSOR_NAME(code, text)
#include "processor_info.def"
};
constexpr Entry kProcessors[] = {
#define PROCESSOR_ARCHITECTURE(code, text)
#define PROCESSOR_NAME(code, text) {code, text},
#include "processor_info.def"
};

// Scans the table in order, and the first entry with the code wins. An unknown code still hands
// out a text, "Unknown", together with S_FALSE, which is a success code: callers who need to know
// the difference must compare with S_OK. The caller frees the string in both cases.
template <std::size_t N>
HRESULT Lookup(const Entry (&table)[N], LONG code, BSTR* out) {
  if (!out) return E_POINTER;
  std::string_view text = "Unknown";
  HRESULT hr = S_FALSE;
  for (const Entry& e : table) {
    if (e.code == code) {
      text = e.text;
      hr = S_OK;
      break;
    }
  }
  *out = oleaut::AllocBstrUtf8(text);
  // A failed allocation takes precedence over found or not found.
  return *out ? hr : E_OUTOFMEMORY;
}

// Defines one interface slot that does nothing but answer E_NOTIMPL.
#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

// The object has no data of its own and its lookups read only constant tables, so they need no
// lock.
class ProcessorInfo : public com::ObjectRoot, public host::NoDispatch<IPrProcessorInfo> {
 public:
  using Interfaces = com::InterfaceTable<ProcessorInfo, IPrProcessorInfo, com::Via<IDispatch, IPrProcessorInfo>>;
  HRESULT GetProcessorName(LONG code, BSTR* name) override { return Lookup(kProcessors, code, name); }
  HRESULT GetArchitectureText(LONG code, BSTR* text) override { return Lookup(kArchitectures, code, text); }
  // clang-format off
  PAD(7) PAD(8) PAD(9) PAD(10) PAD(11) PAD(12) PAD(13) PAD(14) PAD(15) PAD(16) PAD(17) PAD(18) PAD(19) PAD(20)
  PAD(21) PAD(22) PAD(23) PAD(24) PAD(25) PAD(26) PAD(27) PAD(28) PAD(29) PAD(30) PAD(31) PAD(32) PAD(33) PAD(34)
  PAD(35) PAD(36) PAD(37) PAD(38) PAD(39) PAD(40) PAD(41) PAD(42) PAD(43) PAD(44) PAD(45) PAD(46) PAD(47) PAD(48)
  PAD(49) PAD(50) PAD(51) PAD(52) PAD(53) PAD(54) PAD(55) PAD(56) PAD(57) PAD(58) PAD(59) PAD(61) PAD(62)
  // clang-format on
};

#undef PAD

const com::ServerClass kClasses[] = {
    com::MakeServerClass<ProcessorInfo>({&CLSID_PrProcessorInfo, "ProcessorInfo Class", "Pelorin.ProcessorInfo.1",
                                         "Pelorin.ProcessorInfo", "Both", nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
