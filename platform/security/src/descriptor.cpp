// Codec of SIDs, ACLs and self-relative security descriptors (see
// security/descriptor.h for the layout).
#include "security/descriptor.h"

#include <charconv>

namespace pelorin::security {
namespace {

// Translates SIDs, access lists and security descriptors between their byte form and structs.
// Parsing runs from ParseSelfRelative through ParseAcl to Sid::FromBytes; each checks bounds
// before the unchecked readers U16 and U32 touch the bytes, and a misfit gives nullopt. Writing
// goes the other way: MakeSelfRelative reserves the header, appends each part and patches its
// offset in. Entries read from a blob keep their original bytes and are written back from them.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites bytes already in the buffer, unlike Put32, so at + 4 must not exceed out.size().
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Types up to this one share one layout: header, mask, then SID. Higher types are carried only as
// raw bytes.
bool IsSimpleType(std::uint8_t type) { return type <= SYSTEM_ALARM_ACE_TYPE; }

std::optional<Acl> ParseAcl(std::span<const std::uint8_t> blob, std::size_t at) {
  if (at + 8 > blob.size()) return std::nullopt;
  Acl acl;
  acl.revision = blob[at];
  std::size_t size = U16(blob, at + 2), count = U16(blob, at + 4);
  // The list's own size field bounds it. Entries are read from that slice alone, so none can reach
  // into what follows the list in the blob.
  if (size < 8 || at + size > blob.size()) return std::nullopt;
  std::span<const std::uint8_t> body = blob.subspan(at, size);
  std::size_t pos = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (pos + 4 > body.size()) return std::nullopt;
    std::size_t aceSize = U16(body, pos + 2);
    // The lower bound also keeps pos moving forward; an entry of size 0 would be read again and
    // again.
    if (aceSize < 4 || aceSize % 4 != 0 || pos + aceSize > body.size()) return std::nullopt;
    Ace ace;
    ace.type = body[pos];
    ace.flags = body[pos + 1];
    ace.raw.assign(body.begin() + pos, body.begin() + pos + aceSize);
    if (IsSimpleType(ace.type)) {
      // 4 bytes of header, 4 of mask and the 8 of a SID without subauthorities.
      if (aceSize < 8 + 8) return std::nullopt;
      ace.mask = U32(body, pos + 4);
      ace.sid = Sid::FromBytes(body.subspan(pos + 8, aceSize - 8));
      if (!ace.sid) return std::nullopt;
    }
    acl.aces.push_back(std::move(ace));
    pos += aceSize;
  }
  return acl;
}

void WriteAcl(std::vector<std::uint8_t>& out, const Acl& acl) {
  out.push_back(acl.revision);
  out.push_back(0);
  // The size goes out before the entries, so Acl::Size must agree with what Ace::Bytes delivers
  // below.
  Put16(out, static_cast<std::uint16_t>(acl.Size()));
  Put16(out, static_cast<std::uint16_t>(acl.aces.size()));
  Put16(out, 0);
  for (const Ace& ace : acl.aces) {
    std::vector<std::uint8_t> bytes = ace.Bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

}  // namespace

Sid Sid::Make(std::uint64_t authority, std::initializer_list<std::uint32_t> subs) {
  Sid sid;
  // Most significant byte first, unlike the other integers here: authority 5 becomes 0 0 0 0 0 5.
  for (int i = 0; i < 6; ++i) sid.authority[5 - i] = static_cast<std::uint8_t>(authority >> (8 * i));
  sid.subAuthorities.assign(subs.begin(), subs.end());
  return sid;
}

// Splits the text behind the prefix at its dashes: S-1-5-32-544 gives 5, 32 and 544, where 5 is
// the authority and the others are subauthorities.
std::optional<Sid> Sid::FromString(std::string_view text) {
  if (text.size() < 4 || (text.substr(0, 4) != "S-1-" && text.substr(0, 4) != "s-1-")) return std::nullopt;
  text.remove_prefix(4);
  std::vector<std::uint64_t> parts;
  while (true) {
    std::size_t dash = text.find('-');
    std::string_view part = text.substr(0, dash);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // The empty check catches a doubled or trailing dash, and the end check catches leftovers as
    // in "5x". A value beyond 64 bits sets ec.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(v);
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  // One authority of at most 48 bits plus up to 15 subauthorities, the same limit that FromBytes
  // applies.
  if (parts.size() > 16 || parts[0] >= (1ULL << 48)) return std::nullopt;
  Sid sid = Make(parts[0], {});
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] > 0xFFFFFFFFu) return std::nullopt;
    sid.subAuthorities.push_back(static_cast<std::uint32_t>(parts[i]));
  }
  return sid;
}

// Bytes behind the last counted subauthority are ignored. ParseSelfRelative relies on this, as it
// passes everything from the SID's offset to the end of the blob.
std::optional<Sid> Sid::FromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] > 15) return std::nullopt;
  std::size_t count = bytes[1];
  if (bytes.size() < 8 + 4 * count) return std::nullopt;
  Sid sid;
  for (int i = 0; i < 6; ++i) sid.authority[i] = bytes[2 + i];
  for (std::size_t i = 0; i < count; ++i) sid.subAuthorities.push_back(U32(bytes, 8 + 4 * i));
  return sid;
}

std::string Sid::ToString() const {
  std::uint64_t auth = 0;
  for (std::uint8_t b : authority) auth = (auth << 8) | b;
  std::string text = "S-1-";
  text += std::to_string(auth);
  for (std::uint32_t s : subAuthorities) text.append("-").append(std::to_string(s));
  return text;
}

std::vector<std::uint8_t> Sid::Bytes() const {
  std::vector<std::uint8_t> out{1, static_cast<std::uint8_t>(subAuthorities.size())};  // revision, count
  for (std::uint8_t b : authority) out.push_back(b);
  for (std::uint32_t s : subAuthorities) Put32(out, s);
  return out;
}

Sid Sid::WithRid(std::uint32_t rid) const {
  Sid sid = *this;
  sid.subAuthorities.push_back(rid);
  return sid;
}

Ace Ace::Allowed(const Sid& sid, std::uint32_t mask) {
  Ace ace;
  ace.type = ACCESS_ALLOWED_ACE_TYPE;
  ace.mask = mask;
  ace.sid = sid;
  return ace;
}

std::vector<std::uint8_t> Ace::Bytes() const {
  // As long as raw is filled, type, flags, mask and sid have no effect on the output; changing a
  // parsed entry requires clearing raw.
  if (!raw.empty()) return raw;
  std::vector<std::uint8_t> out{type, flags};
  std::vector<std::uint8_t> sidBytes = sid ? sid->Bytes() : std::vector<std::uint8_t>{};
  Put16(out, static_cast<std::uint16_t>(8 + sidBytes.size()));
  Put32(out, mask);
  out.insert(out.end(), sidBytes.begin(), sidBytes.end());
  return out;
}

std::size_t Acl::Size() const {
  std::size_t size = 8;
  // Mirrors the two branches of Ace::Bytes. A built entry for S-1-5-32-544 takes 8 + 16 = 24
  // bytes, so a list holding just that one takes 32.
  for (const Ace& ace : aces) size += ace.raw.empty() ? 8 + (ace.sid ? ace.sid->Length() : 0) : ace.raw.size();
  return size;
}

std::optional<SecurityDescriptor> ParseSelfRelative(std::span<const std::uint8_t> blob) {
  if (blob.size() < 20 || blob[0] != SECURITY_DESCRIPTOR_REVISION) return std::nullopt;
  SecurityDescriptor sd;
  sd.revision = blob[0];
  sd.control = U16(blob, 2);
  if (!(sd.control & SE_SELF_RELATIVE)) return std::nullopt;
  std::uint32_t offOwner = U32(blob, 4), offGroup = U32(blob, 8), offSacl = U32(blob, 12), offDacl = U32(blob, 16);
  auto sidAt = [&](std::uint32_t off, std::optional<Sid>& out) {
    // Offset 0 means the descriptor names no such SID, which is valid and leaves the optional
    // empty.
    if (off == 0) return true;
    if (off < 20 || off >= blob.size()) return false;
    out = Sid::FromBytes(blob.subspan(off));
    return out.has_value();
  };
  if (!sidAt(offOwner, sd.owner) || !sidAt(offGroup, sd.group)) return std::nullopt;
  auto aclAt = [&](std::uint16_t bit, std::uint32_t off, bool& present, std::optional<Acl>& out) {
    present = (sd.control & bit) != 0;
    // With the bit clear the offset is ignored. With the bit set and offset 0 the list is present
    // but null, which callers can tell from an absent one by the flag.
    if (!present || off == 0) return true;
    if (off < 20) return false;
    out = ParseAcl(blob, off);
    return out.has_value();
  };
  if (!aclAt(SE_SACL_PRESENT, offSacl, sd.saclPresent, sd.sacl)) return std::nullopt;
  if (!aclAt(SE_DACL_PRESENT, offDacl, sd.daclPresent, sd.dacl)) return std::nullopt;
  return sd;
}

std::vector<std::uint8_t> MakeSelfRelative(const SecurityDescriptor& sd) {
  std::vector<std::uint8_t> out{sd.revision, 0};
  std::uint16_t control = static_cast<std::uint16_t>(sd.control | SE_SELF_RELATIVE);
  // The present flags of the struct override whatever bits sd.control carries, so the header
  // matches the parts written below.
  control = static_cast<std::uint16_t>(sd.saclPresent ? control | SE_SACL_PRESENT : control & ~SE_SACL_PRESENT);
  control = static_cast<std::uint16_t>(sd.daclPresent ? control | SE_DACL_PRESENT : control & ~SE_DACL_PRESENT);
  Put16(out, control);
  // Reserves the four offsets as zeros; a part that is not written keeps 0. With no SACL and a
  // 32-byte DACL, the DACL lands at 20 and the owner at 52.
  out.resize(20, 0);
  if (sd.saclPresent && sd.sacl) {
    Set32(out, 12, static_cast<std::uint32_t>(out.size()));
    WriteAcl(out, *sd.sacl);
  }
  if (sd.daclPresent && sd.dacl) {
    Set32(out, 16, static_cast<std::uint32_t>(out.size()));
    WriteAcl(out, *sd.dacl);
  }
  for (auto [sid, slot] : {std::pair{&sd.owner, 4}, std::pair{&sd.group, 8}}) {
    if (!*sid) continue;
    Set32(out, slot, static_cast<std::uint32_t>(out.size()));
    std::vector<std::uint8_t> bytes = (*sid)->Bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace pelorin::security
