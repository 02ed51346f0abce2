#include <Poco/Net/SocketAddress.h>

#include <climits>

#include "net/base/api/byte_array.h"
#include "net/base/api/dynamic_library.h"
#include "net/base/api/socket_address.h"
#include "net/base/api/variant.h"
#include "net/base/tests/helpers.h"

namespace {

using net::test::Thrown;

TEST(ByteArrayTest, RangesAreCheckedWithoutOverflow) {
  COVByteArray bytes;
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  bytes.Write(data, 8);
  std::uint8_t out[8] = {};
  const struct {
    std::int32_t offset, length;
  } refused[] = {{INT32_MAX, 2}, {4, INT32_MAX}, {-1, 2}, {9, -1}, {INT32_MIN, 1}};
  for (const auto& r : refused) {
    EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { bytes.GetBuffer(r.offset, r.length); })) << r.offset;
    EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { bytes.Read(r.offset, out, r.length); })) << r.offset;
    EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { bytes.Write(r.offset, data, r.length); })) << r.offset;
  }
  EXPECT_EQ(bytes.GetBuffer(8, -1), bytes.GetBuffer() + 8);  // the end of the data itself is allowed
  bytes.Read(6, out, -1);
  EXPECT_EQ(out[1], 8);
}

TEST(ByteArrayTest, NewBuffersAreZero) {
  COVByteArray bytes;
  bytes.AllocBuffer(64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes.GetBuffer(0, 0)[i], 0);
  const std::uint8_t data[2] = {9, 9};
  COVByteArray gap;
  gap.AllocBuffer(16);
  gap.Write(10, data, 2);
  gap.SetDataLength(12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gap.GetBuffer()[i], 0);
  COVByteArray& same = gap;
  gap = same;
  EXPECT_EQ(gap.GetDataLength(), 12);
  EXPECT_EQ(gap.GetBuffer()[10], 9);
}

TEST(SocketAddressTest, FourNumbersAreDecimalWhateverZerosLead) {
  COVSocketAddress address(OV_PROTOCOL_UDP, "192.168.010.037", 0);
  ASSERT_EQ(address.GetIPAddressSize(), 4);
  const std::uint8_t* bytes = address.GetIPAddress();
  EXPECT_EQ(bytes[2], 10);
  EXPECT_EQ(bytes[3], 37);
  EXPECT_STREQ(COVSocketAddress::GetNormalizeIPv4AddressString("192.168.010.037"), "192.168.10.37");
}

// The lower-case setter leaves a form made before; the upper-case one drops it, to be made again from the text.
TEST(SocketAddressTest, RawSettersKeepOrDropTheSystemForm) {
  COVSocketAddress address(OV_PROTOCOL_UDP, "10.1.2.3", 0);
  address.SetAddressType(OV_ADDRESS_TYPE_IPX);
  ASSERT_EQ(address.GetIPAddressSize(), 4);
  const std::uint8_t bytes[4] = {192, 168, 0, 200};
  address.setIPAddress(bytes);
  EXPECT_STREQ(address.GetAddress(), "192.168.0.200");
  EXPECT_EQ(address.GetAddressType(), OV_ADDRESS_TYPE_IP);
  EXPECT_EQ(address.getIPAddress()[3], 3);
  address.SetIPAddress(nullptr);
  EXPECT_STREQ(address.GetAddress(), "0.0.0.0");
  EXPECT_EQ(address.getIPAddress(), nullptr);
}

TEST(SocketAddressTest, SixteenByteAddressesCompareByAllTheirBytes) {
  const COVSocketAddress a(OV_PROTOCOL_UDP, "fe80::1", 0), b(OV_PROTOCOL_UDP, "fe80::2", 0),
      c(OV_PROTOCOL_UDP, "10.0.0.10", 0), d(OV_PROTOCOL_UDP, "10.0.0.2", 0);
  EXPECT_LT(a.Compare(b), 0);
  EXPECT_GT(b.Compare(a), 0);
  EXPECT_EQ(a.Compare(COVSocketAddress(OV_PROTOCOL_UDP, "fe80:0::1", 0)), 0);
  EXPECT_GT(c.Compare(d), 0);
  EXPECT_NE(a.Compare(c), 0);

  COVSocketAddress text;
  text.SetAddress("fe80::2");
  EXPECT_EQ(text.Compare(b), 0);
}

TEST(SocketAddressTest, AVariantTellsSixteenByteAddressesApart) {
  COVVariant value;
  value.Set(COVSocketAddress(OV_PROTOCOL_UDP, "fe80::1", 0));
  value.Set(COVSocketAddress(OV_PROTOCOL_UDP, "fe80::2", 0));
  EXPECT_STREQ(value.GetIPv4Address().GetAddress(), "fe80::2");
}

TEST(SocketAddressTest, AnUnknownHostHasNoSocketAddressToConvert) {
  COVSocketAddress unknown(OV_PROTOCOL_TCP, "no-such-host.invalid", 80);
  EXPECT_EQ(unknown.GetIPAddressSize(), 0);  // the lookup fails, and is kept
  EXPECT_EQ(unknown.GetSockaddr(), nullptr);
  EXPECT_TRUE(Thrown<EOVNullObjectException>([&] { unknown.ConvertSocketAddress(); }));
  COVSocketAddress known(OV_PROTOCOL_TCP, "127.0.0.1", 80);
  EXPECT_EQ(known.ConvertSocketAddress().toString(), "127.0.0.1:80");
}

TEST(DynamicLibraryTest, NeverLoadsFromTheCurrentFolder) {
  // A library of that name in the current folder must stay unseen.
  const auto folder = ::test::Home() / "here";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file("/lib/x86_64-linux-gnu/libc.so.6", folder / "libplanted.so");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  COVDynamicLibrary library;
  const auto error = Thrown<EOVOpenException>([&] { library.Load("planted"); });
  std::filesystem::current_path(previous);
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->GetFilePath(), "planted");
  EXPECT_TRUE(Thrown<EOVUnsupportedException>([&] { library.GetFunctionAddress("strlen"); }));
}

}  // namespace
