// Fuzz target of the command-text grammar: any bytes parse to a result or a
// clear E_FAIL, never a crash; a parsed selection answers membership queries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/hresult.h"
#include "join_provider/command_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lattisk::CommandText out;
  const HRESULT hr = lattisk::ParseCommandText({reinterpret_cast<const char*>(data), size}, out);
  if (hr != S_OK && hr != E_FAIL) __builtin_trap();
  if (hr == S_OK)
    for (const auto& [table, sel] : out.selection.tables)
      for (std::uint32_t c : {0u, 1u, 20u, 21u, 0xFFFFFFFFu}) (void)sel.Selects(c);
  return 0;
}
