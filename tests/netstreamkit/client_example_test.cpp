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
  // The packet library's log keeps its channel for the life of the process, so unloading the bundle, as the example
  // does at its end, leaves that behind, and the leak checker would count it.
  test::Peer client(
      {CLIENT_EXAMPLE, (test::Component("NetStreamKit.bundle") / "Contents/Linux/NetStreamKit.so").string(), "::1"},
      {"ASAN_OPTIONS=intercept_tls_get_addr=0:detect_leaks=0"}, output);
  const int status = client.Wait(std::chrono::seconds(60));
  std::ifstream in(output);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << printed;
  EXPECT_THAT(printed, HasSubstr("<Device_Name>Scanner</Device_Name>"));
  EXPECT_THAT(printed, HasSubstr(">Test Scanner</Group>"));
}

}  // namespace
