// GUID text and byte forms, checked against python3's uuid module (bytes_le
// is the platform's stored layout): a fixed table and a live comparison over
// generated GUIDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "base/guid.h"
#include "base/hresult.h"
#include "testkit/testkit.h"

namespace {

// Tests GUID parsing, formatting and byte conversion against a fixed table, against Python and
// against a compile-time literal, then checks HRESULT names and values. Stored bytes are compared
// as hex text, so a mismatch prints readably. The Python test formats each generated GUID, sends
// all the texts in one run and matches the answers back by position, so texts and GUIDs must stay
// in the same order. That test is skipped when Python cannot run.
std::string Hex(const std::array<BYTE, 16>& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (BYTE x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

struct GuidCase {
  const char* text;      // as written, any case
  const char* bytes_le;  // the 16 stored bytes
};

// The first three groups are stored low byte first and the last eight bytes as written: 6AF50251
// becomes 51 02 f5 6a, while C000-000000000046 keeps its order.
const GuidCase kCases[] = {
    {"{6AF50251-0000-0000-C000-000000000046}", "5102f56a00000000c000000000000046"},
    {"{00000000-0000-0000-0000-000000000000}", "00000000000000000000000000000000"},
    {"{19CF02DA-1C49-11D4-AFE2-006094EB321B}", "da02cf19491cd411afe2006094eb321b"},
    {"{608e8b11-3690-11d1-8fd4-00aa00bd091c}", "118b8e609036d1118fd400aa00bd091c"},
    {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "ffffffffffffffffffffffffffffffff"},
};

TEST(Guid, TextAndBytesAgreeWithIndependentImplementation) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto g = ParseGuid(std::string_view(c.text));
    // Has to end the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(Hex(GuidBytes(*g)), c.bytes_le);
    // Formatting gives upper case, and the round trip is exact.
    std::string upper = c.text;
    // Goes through unsigned char because toupper is undefined for negative values other than EOF.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(FormatGuid(*g), upper);
    EXPECT_EQ(GuidFromBytes(GuidBytes(*g)), *g);
    // Both sides are optionals here, so a failed parse shows as a mismatch and nothing empty is
    // dereferenced.
    EXPECT_EQ(ParseGuid(FormatGuidW(*g)), g);
  }
}

// Runs python3 over every text and answers its lines: "bytes_le-hex UPPER-TEXT".
std::vector<std::string> PythonView(const std::vector<std::string>& texts) {
  const testkit::ProgramOutcome run = testkit::RunPython(
      "import sys, uuid\n"
      "for t in sys.argv[1:]:\n"
      "    u = uuid.UUID(t)\n"
      "    print(u.bytes_le.hex(), '{' + str(u).upper() + '}')\n",
      texts);
  std::vector<std::string> lines;
  // A failed run gives no lines, which the caller's size check turns into a test failure.
  if (run.status != 0) return lines;
  std::istringstream output(run.output);
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  return lines;
}

TEST(Guid, GeneratedGuidsAgreeWithPython) {
  if (testkit::RunPython("import uuid", {}, testkit::StandardError::kDropped).status != 0)
    GTEST_SKIP() << "python3 is not available";
  // The fixed seed makes mt19937 give the same GUIDs on every run, so a failure can be repeated.
  std::mt19937 random(20261227);
  std::vector<GUID> guids;
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) {
    GUID g{};
    g.Data1 = static_cast<DWORD>(random());
    g.Data2 = static_cast<WORD>(random());
    g.Data3 = static_cast<WORD>(random());
    for (auto& b : g.Data4) b = static_cast<BYTE>(random());
    guids.push_back(g);
    std::string text = FormatGuid(g);
    // Every other text goes in lower case, so parsing of both cases is compared too.
    if (i % 2)
      for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    texts.push_back(text);
  }
  std::vector<std::string> lines = PythonView(texts);
  // Must stop the test on a mismatch, since lines is indexed by the GUIDs' positions below.
  ASSERT_EQ(lines.size(), guids.size());
  for (std::size_t i = 0; i < guids.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    std::istringstream fields(lines[i]);
    std::string bytes_le, upper;
    fields >> bytes_le >> upper;
    EXPECT_EQ(Hex(GuidBytes(guids[i])), bytes_le);
    EXPECT_EQ(FormatGuid(guids[i]), upper);
    EXPECT_EQ(ParseGuid(std::string_view(texts[i])), guids[i]);
  }
}

TEST(Guid, MalformedTextIsRefused) {
  const char* bad[] = {
      "",
      "6AF50251-0000-0000-C000-000000000046",     // no braces
      "{6AF50251-0000-0000-C000-00000000004}",    // short
      "{6AF50251-0000-0000-C000-0000000000466}",  // long
      "{6AF50251+0000-0000-C000-000000000046}",   // wrong separator
      "{6AF5025G-0000-0000-C000-000000000046}",   // not a hex digit
      "{6AF50251-0000-0000-C000-00000000004 }",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseGuid(std::string_view(text)).has_value()) << text;
  // One non-ASCII code unit stands in place of the last digit, so the text keeps the valid length
  // of 38 and only that character can get it refused.
  EXPECT_FALSE(ParseGuid(std::u16string_view(u"{6AF50251-0000-0000-C000-00000000004\u00e9}")).has_value());
}

TEST(Guid, CompileTimeLiteralMatchesRuntimeParse) {
  constexpr GUID g = MakeGuid("{19CF02DA-1C49-11D4-AFE2-006094EB321B}");
  // Checked by the compiler; Data4[7] is the last byte, from the final 1B of the text.
  static_assert(g.Data1 == 0x19CF02DA && g.Data2 == 0x1C49 && g.Data4[7] == 0x1B);
  EXPECT_EQ(ParseGuid(std::string_view("{19cf02da-1c49-11d4-afe2-006094eb321b}")), g);
  EXPECT_FALSE(g == GUID_NULL);
  EXPECT_TRUE(GUID_NULL < g);
}

TEST(HResult, NamesAndPlatformValues) {
  struct {
    HRESULT hr;
    const char* name;
    std::uint32_t value;
  } cases[] = {
      {S_OK, "S_OK", 0},
      {E_FAIL, "E_FAIL", 0x80004005u},
      {E_POINTER, "E_POINTER", 0x80004003u},
      {E_INVALIDARG, "E_INVALIDARG", 0x80070057u},
      {E_HANDLE, "E_HANDLE", 0x80070006u},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", 0x80040110u},
      {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", 0x80040154u},
      {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", 0x800401F0u},
      {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", 0x800401F3u},
      {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", 0x800401F8u},
      {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", 0x800401F9u},
      {CONNECT_E_NOCONNECTION, "CONNECT_E_NOCONNECTION", 0x80040200u},
      {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", 0x80020004u},
  };
  for (const auto& c : cases) {
    // HRESULT is signed, so failure codes are negative; the cast lets them be compared with the
    // unsigned constants.
    EXPECT_EQ(static_cast<std::uint32_t>(c.hr), c.value);
    EXPECT_EQ(HResultName(c.hr), c.name);
  }
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  // A nonzero Win32 code goes into the low 16 bits under 0x80070000, so 2 gives 0x80070002, while
  // 0 has to stay S_OK.
  EXPECT_EQ(HRESULT_FROM_WIN32(2), static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(HResultName(0x12345678).empty());
}

}  // namespace
