// Security descriptor codec: round trips, refusal of damaged blobs, and a
// differential check of both directions against the samba parser of Debian's
// own python3.
#include <gtest/gtest.h>

#include <string>

#include "security/descriptor.h"
#include "security/samba_reader.h"

using namespace pelorin::security;

namespace {

// Builds descriptors in memory, turns them into self-relative bytes with MakeSelfRelative, and
// checks those bytes by parsing them back or by having samba print them as SDDL. In the other
// direction samba packs a descriptor, its hex text goes through Unhex into ParseSelfRelative, and
// the result is written out again for samba to read. The Sid constants below are the shared
// principals for the hand-built descriptors.
std::string Hex(const std::vector<std::uint8_t>& b) { return pelorin::security::testing::HexOf(b); }

// Takes two digits at a time, so "0f1e" gives {0x0f, 0x1e} and a single character left at the end
// is dropped. A pair that does not begin a hex number makes std::stoi throw.
std::vector<std::uint8_t> Unhex(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Samba(const std::string& body) { return pelorin::security::testing::RunSamba(body); }

// Sid::Make takes the authority first and then the sub-authorities in text order, so this is
// S-1-5-18. Samba prints it as SY, kInteractive as IU and kAdmins as BA.
const Sid kSystem = Sid::Make(5, {18});
const Sid kInteractive = Sid::Make(5, {4});
const Sid kAdmins = Sid::Make(5, {32, 544});
// No SDDL short name fits this one, so the expected strings spell it out in full.
const Sid kUser = Sid::Make(5, {21, 1000, 2000, 3000, 1004});

}  // namespace

// 4294967296 is one more than a 32-bit sub-authority can hold, so it has to be refused and not
// wrapped to 0.
TEST(Sid, TextAndBytes) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"S-1-5-18", true},
               {"S-1-5-32-544", true},
               {"S-1-5-21-1000-2000-3000-1004", true},
               {"S-1-1-0", true},
               {"S-1-", false},
               {"S-2-5", false},
               {"S-1-5-x", false},
               {"S-1-5-4294967296", false},
               {"S-1-5--1", false}};
  for (const Case& c : cases) {
    auto sid = Sid::FromString(c.text);
    ASSERT_EQ(sid.has_value(), c.valid) << c.text;
    if (!sid) continue;
    EXPECT_EQ(sid->ToString(), c.text);
    auto again = Sid::FromBytes(sid->Bytes());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *sid);
    // Length must agree with what Bytes writes: S-1-5-32-544 takes 8 bytes of header and authority
    // plus two sub-authorities of 4, so 16.
    EXPECT_EQ(sid->Bytes().size(), sid->Length());
  }
}

TEST(SecurityDescriptor, DamagedBlobsAreRefused) {
  SecurityDescriptor sd;
  // The group stays unset, so the good blob also shows that a missing group is accepted.
  sd.owner = kUser;
  sd.daclPresent = true;
  sd.dacl = Acl{ACL_REVISION, {Ace::Allowed(kSystem, 1)}};
  std::vector<std::uint8_t> good = MakeSelfRelative(sd);
  ASSERT_TRUE(ParseSelfRelative(good));
  // The cuts run from the empty blob to one byte short of the whole, so the parser has to check
  // each offset and size before it reads.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<std::uint8_t> shorter(good.begin(), good.begin() + cut);
    EXPECT_FALSE(ParseSelfRelative(shorter)) << "cut at " << cut;
  }
  std::vector<std::uint8_t> absolute = good;
  // Byte 3 is the high byte of the little-endian control word, and its top bit is SE_SELF_RELATIVE
  // (0x8000). The mask clears that bit and leaves the other flags alone.
  absolute[3] &= 0x7F;  // not self-relative
  EXPECT_FALSE(ParseSelfRelative(absolute));
}

// Descriptors built here, checked by the independent parser.
TEST(SecurityDescriptor, WrittenFormIsReadBySamba) {
  struct Case {
    const char* name;
    SecurityDescriptor sd;
    const char* sddl;
  };
  SecurityDescriptor plain;
  plain.owner = kAdmins;
  plain.group = kSystem;
  plain.daclPresent = true;
  plain.dacl = Acl{ACL_REVISION, {Ace::Allowed(kUser, 1), Ace::Allowed(kSystem, 1), Ace::Allowed(kInteractive, 1)}};
  // The copy is taken before the deny entry goes in, so plain keeps its three entries.
  SecurityDescriptor withDeny = plain;
  Ace deny = Ace::Allowed(kUser, 1);
  deny.type = ACCESS_DENIED_ACE_TYPE;
  // Entry order is part of a DACL's meaning, so the deny goes to the front and samba must list it
  // first, now with a count of 4.
  withDeny.dacl->aces.insert(withDeny.dacl->aces.begin(), deny);
  // A DACL marked present but left without a value is a null DACL, which is not the same as an
  // empty one.
  SecurityDescriptor nullDacl;
  nullDacl.owner = kSystem;
  nullDacl.daclPresent = true;
  Case cases[] = {
      {"plain", plain, "O:BAG:SYD:(A;;CC;;;S-1-5-21-1000-2000-3000-1004)(A;;CC;;;SY)(A;;CC;;;IU) present 2 3"},
      {"deny first", withDeny,
       "O:BAG:SYD:(D;;CC;;;S-1-5-21-1000-2000-3000-1004)(A;;CC;;;S-1-5-21-1000-2000-3000-1004)(A;;CC;;;SY)(A;;CC;;;IU) "
       "present 2 4"},
      {"null dacl", nullDacl, "O:SY present null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pelorin::security::testing::SambaSddl(MakeSelfRelative(c.sd)), c.sddl) << c.name;
}

// Descriptors samba writes, read here and written again: samba reads the
// same descriptor back, and a second pass here is byte for byte the first.
TEST(SecurityDescriptor, SambaBlobsRoundTrip) {
  const char* sddls[] = {
      "O:BAG:SYD:(A;;CC;;;SY)(A;;CC;;;IU)",
      "O:BAG:BAD:(D;;CC;;;S-1-5-21-1-2-3-1001)(A;;CCDCLC;;;BA)(A;OICI;CC;;;WD)",
      "O:SYG:SYD:(A;;CC;;;SY)S:(AU;SA;CC;;;WD)",
  };
  for (const char* sddl : sddls) {
    std::string hex = Samba(std::string("sd = security.descriptor.from_sddl('") + sddl +
                            "', security.dom_sid('S-1-5-21-1-2-3'))\nprint(ndr_pack(sd).hex())\n");
    std::vector<std::uint8_t> blob = Unhex(hex);
    ASSERT_FALSE(blob.empty()) << hex;
    auto sd = ParseSelfRelative(blob);
    ASSERT_TRUE(sd) << sddl;
    // The samba blob and ours are not compared as bytes, because the self-relative form finds its
    // parts by offset and lets a writer choose their order.
    std::vector<std::uint8_t> ours = MakeSelfRelative(*sd);
    std::string back = Samba("print(ndr_unpack(security.descriptor, bytes.fromhex('" + Hex(ours) + "')).as_sddl())\n");
    EXPECT_EQ(back, sddl);
    auto again = ParseSelfRelative(ours);
    ASSERT_TRUE(again);
    EXPECT_EQ(MakeSelfRelative(*again), ours);
  }
}
