// Hive text parser and writer (format in registry/registry.h).
#include "hive.h"

#include <cstdio>

#include "base/text.h"
#include "registry/registry.h"

namespace pelorin::registry {

// Children are stored under their ASCII-lowered name, so the argument is lowered before the lookup
// and "Software" finds "SOFTWARE". The returned pointer is borrowed: the tree still owns the key,
// and null means there is no such child.
Key* Key::Child(std::string_view child) const {
  auto it = children.find(AsciiLower(child));
  return it == children.end() ? nullptr : it->second.get();
}

// Finds or creates. Indexing the map inserts an empty slot for a new name, which is filled at once
// so no null child stays behind. For an existing child the spelling it was created with is kept,
// and the new spelling is dropped.
Key* Key::AddChild(std::string_view child) {
  auto& slot = children[AsciiLower(child)];
  if (!slot) {
    slot = std::make_unique<Key>();
    slot->name = std::string(child);
  }
  return slot.get();
}

// A linear scan, which leaves the values in the order they were first set. The pointer refers into
// the container, so do not keep it across an insertion or removal.
Value* Key::FindValue(std::string_view value) {
  for (auto& v : values)
    if (EqualsNoCase(v.name, value)) return &v;
  return nullptr;
}

// Copies the whole subtree recursively, since owned children cannot be shared between two trees. A
// field added to Key has to be copied here too.
std::unique_ptr<Key> Key::Clone() const {
  auto copy = std::make_unique<Key>();
  copy->name = name;
  copy->values = values;
  for (const auto& [lowered, child] : children) copy->children[lowered] = child->Clone();
  return copy;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  // Bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass through unescaped; as
  // negative chars they would test below 0x20 and index kHex out of range.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      // A raw newline would break the file, because ParseHive cuts the text into lines before it
      // looks at quotes.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The texts of a well-formed multi-string (each NUL-terminated, none empty,
// then a final NUL), or nothing.
std::optional<std::vector<std::string_view>> SplitMulti(std::string_view data) {
  // The views returned point into data, which must outlive them. "one\0two\0\0" loses its final
  // NUL here and then yields "one" and "two"; a lone NUL yields an empty list, which is still well
  // formed.
  if (data.empty() || data.back() != '\0') return std::nullopt;
  std::vector<std::string_view> texts;
  data.remove_suffix(1);
  while (!data.empty()) {
    auto nul = data.find('\0');
    // No NUL means the last text lacked its own terminator, and a NUL at the front means an empty
    // text. Neither can be rebuilt from the multi form, so the caller falls back to hex.
    if (nul == std::string_view::npos || nul == 0) return std::nullopt;
    texts.push_back(data.substr(0, nul));
    data.remove_prefix(nul + 1);
  }
  return texts;
}

// True only if the first NUL is also the last byte. Zero-length data fails, so an empty REG_SZ is
// written as "hex(1):" and stays distinct from sz:"", which holds one NUL.
bool IsOneText(std::string_view data) {
  return !data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1;
}

// Each short form is used only when ReadData can rebuild the same bytes from it; everything else
// falls through to hex. A REG_DWORD of three bytes 01 02 03 becomes "hex(4):01,02,03".
void AppendData(std::string& out, const Value& v) {
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsOneText(v.data)) {
    out += v.type == REG_SZ ? "sz:" : "expand:";
    AppendQuoted(out, std::string_view(v.data).substr(0, v.data.size() - 1));
    return;
  }
  if (v.type == REG_MULTI_SZ) {
    if (auto texts = SplitMulti(v.data)) {
      out += "multi:";
      for (std::size_t i = 0; i < texts->size(); ++i) {
        if (i) out += ',';
        AppendQuoted(out, (*texts)[i]);
      }
      return;
    }
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD n = 0;
    // Goes from the highest byte down, as the data are little-endian: 2a 00 00 00 prints as
    // 0000002a whatever the host's byte order.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
    return;
  }
  if (v.type == REG_BINARY) {
    out += "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    out += buf;
  }
  for (std::size_t i = 0; i < v.data.size(); ++i) {
    if (i) out += ',';
    auto c = static_cast<unsigned char>(v.data[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

void WriteKey(std::string& out, const Key& key, const std::string& path, bool is_root) {
  // The root's own values need a "[]" heading, which the parser reads as the root. Without values
  // the heading is left out, while every other key gets one even when empty, or it would vanish on
  // the next read.
  if (!is_root || !key.values.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
  }
  for (const auto& v : key.values) {
    if (v.name.empty()) {
      out += '@';
    } else {
      AppendQuoted(out, v.name);
    }
    out += '=';
    AppendData(out, v);
    out += '\n';
  }
  // Children of the root get no leading backslash, because the parser refuses empty path
  // components.
  for (const auto& [lowered, child] : key.children)
    WriteKey(out, *child, is_root ? child->name : path + "\\" + child->name, false);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the front of *line, consuming it.
bool ReadQuoted(std::string_view* line, std::string* out) {
  // Works on a copy, so *line moves past the closing quote only on success. After a failure *out
  // may hold part of the text.
  std::string_view s = *line;
  if (s.empty() || s[0] != '"') return false;
  out->clear();
  std::size_t i = 1;
  for (;;) {
    if (i >= s.size()) return false;
    char c = s[i++];
    if (c == '"') break;
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i >= s.size()) return false;
    char e = s[i++];
    switch (e) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        if (i + 2 > s.size()) return false;
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  line->remove_prefix(i);
  return true;
}

// An empty list is valid and gives zero bytes. A trailing comma is refused, since the next round
// finds fewer than two digits.
bool ReadHexBytes(std::string_view s, std::string* out) {
  out->clear();
  if (s.empty()) return true;
  for (;;) {
    if (s.size() < 2) return false;
    int hi = HexDigit(s[0]), lo = HexDigit(s[1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    s.remove_prefix(2);
    if (s.empty()) return true;
    if (s[0] != ',') return false;
    s.remove_prefix(1);
  }
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The form must use up the whole of s; leftover characters make the line invalid.
bool ReadData(std::string_view s, Value* v) {
  if (StartsWith(s, "sz:") || StartsWith(s, "expand:")) {
    v->type = s[0] == 's' ? REG_SZ : REG_EXPAND_SZ;
    s.remove_prefix(s[0] == 's' ? 3 : 7);
    if (!ReadQuoted(&s, &v->data) || !s.empty()) return false;
    v->data.push_back('\0');
    return true;
  }
  if (StartsWith(s, "multi:")) {
    v->type = REG_MULTI_SZ;
    s.remove_prefix(6);
    v->data.clear();
    std::string text;
    while (!s.empty()) {
      // An empty text or an embedded NUL would shift where the list splits, so both are refused
      // here, matching SplitMulti.
      if (!ReadQuoted(&s, &text) || text.empty() || text.find('\0') != std::string::npos) return false;
      v->data += text;
      v->data.push_back('\0');
      if (!s.empty()) {
        if (s[0] != ',' || s.size() == 1) return false;
        s.remove_prefix(1);
      }
    }
    // Adds the list's final NUL; "multi:" with no texts therefore reads back as a single NUL.
    v->data.push_back('\0');
    return true;
  }
  if (StartsWith(s, "dword:")) {
    s.remove_prefix(6);
    if (s.size() != 8) return false;
    DWORD n = 0;
    for (char c : s) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n * 16 + static_cast<DWORD>(d);
    }
    v->type = REG_DWORD;
    v->data.resize(4);
    // Stores the lowest byte first, the reverse of AppendData: 0000002a becomes 2a 00 00 00.
    for (int i = 0; i < 4; ++i) v->data[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return true;
  }
  if (StartsWith(s, "hex:")) {
    v->type = REG_BINARY;
    return ReadHexBytes(s.substr(4), &v->data);
  }
  if (StartsWith(s, "hex(")) {
    s.remove_prefix(4);
    auto close = s.find("):");
    // One to eight hex digits keep the type number within 32 bits.
    if (close == std::string_view::npos || close == 0 || close > 8) return false;
    DWORD type = 0;
    for (char c : s.substr(0, close)) {
      int d = HexDigit(c);
      if (d < 0) return false;
      type = type * 16 + static_cast<DWORD>(d);
    }
    v->type = type;
    return ReadHexBytes(s.substr(close + 2), &v->data);
  }
  return false;
}

}  // namespace

std::string WriteHive(const Key& root) {
  std::string out(kHiveHeader);
  out += '\n';
  WriteKey(out, root, "", true);
  return out;
}

// All or nothing: any malformed line gives null, never a partly filled tree.
std::unique_ptr<Key> ParseHive(std::string_view text) {
  auto root = std::make_unique<Key>();
  auto eol = text.find('\n');
  if (eol == std::string_view::npos || text.substr(0, eol) != kHiveHeader) return nullptr;
  text.remove_prefix(eol + 1);
  // Stays null until the first heading, so a value line ahead of any heading is refused.
  Key* current = nullptr;
  while (!text.empty()) {
    eol = text.find('\n');
    if (eol == std::string_view::npos) return nullptr;  // every line ends; a cut file does not
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') return nullptr;
      std::string_view path = line.substr(1, line.size() - 2);
      // Every heading is walked from the root, and AddChild creates missing levels. A repeated
      // heading reopens the same key and adds to it.
      current = root.get();
      while (!path.empty()) {
        auto sep = path.find('\\');
        std::string_view part = path.substr(0, sep);
        if (part.empty() || part.size() > MAX_KEY_LENGTH) return nullptr;
        current = current->AddChild(part);
        if (sep == std::string_view::npos) break;
        path.remove_prefix(sep + 1);
        // Refuses a path ending in a backslash, such as "[A\]".
        if (path.empty()) return nullptr;
      }
      continue;
    }
    if (!current) return nullptr;
    Value v;
    // "@" leaves the name empty, which marks the default value. A quoted empty name is refused, so
    // the default has one spelling only.
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!ReadQuoted(&line, &v.name) || v.name.empty() || v.name.find('\0') != std::string::npos) {
      return nullptr;
    }
    if (line.empty() || line.front() != '=') return nullptr;
    line.remove_prefix(1);
    if (!ReadData(line, &v)) return nullptr;
    // For a repeated name the later line wins but keeps the earlier one's position, so a key never
    // holds two values whose names differ only in case.
    if (Value* existing = current->FindValue(v.name)) {
      *existing = std::move(v);
    } else {
      current->values.push_back(std::move(v));
    }
  }
  return root;
}

}  // namespace pelorin::registry
