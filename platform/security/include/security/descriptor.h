// Security identifiers, access-control lists and self-relative security
// descriptors in the platform's binary layout (little-endian).
//
// Operations: parse and format SIDs ("S-1-5-32-544"), read a self-relative
// descriptor into a model, write a model back as a self-relative descriptor,
// and the few ACL edits a caller needs (append an allow entry, find entries
// by SID).
//
// Layout: descriptor header 20 bytes {Revision 1, Sbz1, Control u16,
// OffsetOwner, OffsetGroup, OffsetSacl, OffsetDacl}; ACL header 8 bytes
// {Revision, Sbz1, AclSize u16, AceCount u16, Sbz2 u16}; ACE header 4 bytes
// {Type, Flags, Size u16}; SID {Revision 1, SubAuthorityCount, 6-byte
// big-endian authority, u32 sub-authorities}.
//
// Invariants: entries keep their order and, for types this model does not
// look into, their exact bytes; writing puts the SACL, DACL, owner and group
// after the header in that order, as the platform's own conversion does.
// Costs: linear in the descriptor's size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::security {

struct Sid {
  std::array<std::uint8_t, 6> authority{};
  std::vector<std::uint32_t> subAuthorities;

  static Sid Make(std::uint64_t authority, std::initializer_list<std::uint32_t> subs);
  // "S-1-<authority>-<sub>..."; nullopt when the text is not a SID.
  static std::optional<Sid> FromString(std::string_view text);
  // Reads a SID at the start of `bytes`; nullopt when truncated or malformed.
  static std::optional<Sid> FromBytes(std::span<const std::uint8_t> bytes);
  std::string ToString() const;
  std::vector<std::uint8_t> Bytes() const;
  std::size_t Length() const { return 8 + 4 * subAuthorities.size(); }
  // The same SID with one more sub-authority (a relative identifier).
  Sid WithRid(std::uint32_t rid) const;
  bool operator==(const Sid&) const = default;
};

inline constexpr std::uint8_t ACCESS_ALLOWED_ACE_TYPE = 0;
inline constexpr std::uint8_t ACCESS_DENIED_ACE_TYPE = 1;
inline constexpr std::uint8_t SYSTEM_AUDIT_ACE_TYPE = 2;
inline constexpr std::uint8_t SYSTEM_ALARM_ACE_TYPE = 3;
inline constexpr std::uint8_t ACL_REVISION = 2;
inline constexpr std::uint8_t SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr std::uint16_t SE_DACL_PRESENT = 0x0004;
inline constexpr std::uint16_t SE_DACL_DEFAULTED = 0x0008;
inline constexpr std::uint16_t SE_SACL_PRESENT = 0x0010;
inline constexpr std::uint16_t SE_SELF_RELATIVE = 0x8000;
inline constexpr std::uint32_t COM_RIGHTS_EXECUTE = 1;

struct Ace {
  std::uint8_t type = ACCESS_ALLOWED_ACE_TYPE;
  std::uint8_t flags = 0;
  // Mask and SID are read for the four simple types (allowed, denied, audit,
  // alarm), whose body is mask + SID.
  std::uint32_t mask = 0;
  std::optional<Sid> sid;
  // The whole entry as read, header included; empty for entries built here.
  // Kept so that entries of other types (and any trailing bytes) survive.
  std::vector<std::uint8_t> raw;

  static Ace Allowed(const Sid& sid, std::uint32_t mask);
  std::vector<std::uint8_t> Bytes() const;
};

struct Acl {
  std::uint8_t revision = ACL_REVISION;
  std::vector<Ace> aces;
  std::size_t Size() const;
};

struct SecurityDescriptor {
  std::uint8_t revision = SECURITY_DESCRIPTOR_REVISION;
  // SE_SELF_RELATIVE is set on writing; the present bits follow sacl/dacl
  // below together with *Present (a present but null list is "no list").
  std::uint16_t control = 0;
  std::optional<Sid> owner;
  std::optional<Sid> group;
  bool saclPresent = false;
  std::optional<Acl> sacl;
  bool daclPresent = false;
  std::optional<Acl> dacl;
};

// Reads a self-relative descriptor; nullopt when it is not one or any offset
// or size points outside the blob.
std::optional<SecurityDescriptor> ParseSelfRelative(std::span<const std::uint8_t> blob);
std::vector<std::uint8_t> MakeSelfRelative(const SecurityDescriptor& sd);

}  // namespace pelorin::security
