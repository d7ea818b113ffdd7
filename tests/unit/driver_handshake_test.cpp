// The handshake's name rule: an instance counts as "SATA" only when its name
// is exactly that, and a name that ends without a NUL is read no further
// than the bytes of "SATA" and its NUL (AddressSanitizer sees each name in a
// block of its own length).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver/raid_handshake.h"

namespace {

struct NAME_CASE {
  const char* Name;
  const char* Bytes;  // the name's bytes, its NUL only where it has one
  size_t Length;
  bool Supported;
};

const NAME_CASE kNameCases[] = {
    {"Exact", "SATA", 5, true},
    {"LowerCase", "sata", 5, false},
    {"Longer", "SATA2", 6, false},
    {"Shorter", "SAT", 4, false},
    {"Empty", "", 1, false},
    {"FiveBytesWithoutNul", "SATAX", 5, false},
    {"OtherFiveWithoutNul", "NVMEX", 5, false},
};

class HandshakeNameTest : public testing::TestWithParam<NAME_CASE> {};

TEST_P(HandshakeNameTest, OnlyTheExactNameIsTested) {
  const NAME_CASE& Case = GetParam();
  std::unique_ptr<char[]> Name(new char[Case.Length]);
  std::memcpy(Name.get(), Case.Bytes, Case.Length);
  RAID_CONFIG_PROTOCOL Interface{};
  Interface.ProtocolVersion = RAID_PROTOCOL_VERSION;
  Interface.InterfaceSize = RAID_INTERFACE_SIZE;
  Interface.Name = Name.get();
  EXPECT_EQ(RaidIsSupportedInstance(&Interface) != 0, Case.Supported);
  // Without a version table an instance named "SATA" is refused; any other
  // is never asked.
  const RAID_VERSION_TABLE* Table = nullptr;
  EXPECT_EQ(RaidTestInstance(&Interface, &Table), Case.Supported ? RAID_INSTANCE_REFUSED : RAID_INSTANCE_UNTESTED);
  EXPECT_EQ(Table, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandshakeNameTest, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NAME_CASE>& Info) { return Info.param.Name; });

TEST(HandshakeName, NoNameOrNoInstanceIsNoSata) {
  RAID_CONFIG_PROTOCOL Interface{};
  EXPECT_FALSE(RaidIsSupportedInstance(&Interface));
  EXPECT_FALSE(RaidIsSupportedInstance(nullptr));
}

}  // namespace
