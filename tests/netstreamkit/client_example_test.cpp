// The client example of the documentation, run as its own program against snmpd in a network namespace.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "tests/netstreamkit/kit.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using testing::HasSubstr;

TEST(ClientExample, NamesTheDeviceAndReadsItsName) {
  test::EnterPrivateNetwork();
  const test::SnmpAgent agent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
  const std::filesystem::path output = test::Home() / "client.out";
  // Under the address checker the program checks for leaks at its exit, after it has unloaded the bundle.
  test::Peer client(
      {CLIENT_EXAMPLE, (test::Component("NetStreamKit.bundle") / "Contents/Linux/NetStreamKit.so").string(), "::1"}, {},
      output);
  const int status = client.Wait(std::chrono::seconds(60));
  std::ifstream in(output);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << printed;
  EXPECT_THAT(printed, HasSubstr("<Device_Name>Scanner</Device_Name>"));
  EXPECT_THAT(printed, HasSubstr(">Test Scanner</Group>"));
}

}  // namespace
