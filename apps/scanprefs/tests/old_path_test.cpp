// The older drivers' way: the connect reply and the status reply read directly, and a connection test over the
// network byte pipe to the simulated NT scan server.
#include "apps/scanprefs/device_control_old.h"

#include <gtest/gtest.h>

#include "platform/core/api/pascal_string.h"
#include "scan/driver/api/errors.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/temp_connection.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "sim/network/api/server.h"

namespace {

// Checks the two reply parsers on hand-made bytes, with no network, and then the whole path
// against a scan server inside the test process. For the latter, a test starts a server, stores
// its address as the temporary one, and lets a new device connect and ask for the status. The
// device is not handed the address, so it must be stored before the device is loaded.
std::vector<std::uint8_t> Reply(std::initializer_list<std::uint8_t> bytes) { return bytes; }

TEST(ConnectReply, EachStatusHasItsErrorAndText) {
  // Knows a single address, so the other rows show the text without a name: the address and a
  // blank.
  const auto resolve = [](const std::string& dotted) { return dotted == "192.168.1.20" ? "desk.example" : ""; };
  struct Case {
    std::vector<std::uint8_t> payload;
    std::uint32_t word;
    std::string text;
  };
  // The third byte is the status, and what follows depends on it. In 1, 2, 2, 192, 168, 1, 20 the
  // status 2 is followed by four address bytes, giving the address, a blank and the resolved name.
  // A first byte of 0 means an older server even when the status is 0.
  const Case cases[] = {
      {Reply({1, 2, 0}), kPMNoError, ""},
      {Reply({1, 2, 2, 192, 168, 1, 20}), kPMErrInUseByHost, "192.168.1.20 desk.example"},
      {Reply({1, 2, 1, 192, 0, 2, 7}), kPMErrInUseByHost, "192.0.2.7 "},
      {Reply({1, 2, 5, 192, 0, 2, 7}), kPMErrInUseByHost, "192.0.2.7 "},
      {Reply({1, 2, 7, 192, 0}), kPMErrNetFailure, ""},  // The address is cut short.
      {Reply({1, 2, 3, 'P', 'e', 't', 'r', 'a', 0}), kPMErrReservedByHost, "Petra"},
      {Reply({1, 2, 3, 'P', 'e', 't'}), kPMErrReservedByHost, ""},  // An unterminated text is none.
      {Reply({1, 2, 4}), kPMErrInUseLocally, ""},
      {Reply({1, 2, 6}), kPMErrInUseLocally, ""},
      {Reply({1, 2, 8}), kPMErrServerHasNoScanner, ""},
      {Reply({1, 2, 64}), kPMErrAccessDenied, ""},
      {Reply({1, 2, 65}), kPMErrServerRefused, ""},
      {Reply({0, 2, 0}), kPMErrServerOlder, ""},
      {Reply({1, 2}), kPMErrNetFailure, ""},
  };
  for (const Case& c : cases) {
    const ConnectVerdict verdict = ParseConnectReply(c.payload, resolve);
    EXPECT_EQ(OldPathWord(verdict.error), c.word) << testing::PrintToString(c.payload);
    EXPECT_EQ(verdict.hostText, c.text) << testing::PrintToString(c.payload);
  }
}

TEST(StatusReply, NamesTheScannerAndItsUnits) {
  std::vector<std::uint8_t> local(64, 0);
  // The top bit of byte 1 reports the adf, and that of byte 6, set further down, the tpu.
  local[1] = 0x80;
  const std::string name = "OLD-SCAN 12";
  // The name starts at byte 26 and ends at the first blank, so the 12 is dropped.
  std::copy(name.begin(), name.end(), local.begin() + 26);
  const StatusReply reply = ParseStatusReply(local, 0);
  EXPECT_TRUE(reply.adf);
  EXPECT_FALSE(reply.tpu);
  EXPECT_EQ(reply.name, "OLD-SCAN");

  std::vector<std::uint8_t> network(4, 0);
  network.insert(network.end(), local.begin(), local.end());
  // The second argument is the length of the header before the reply, so byte 6 lies at 4 + 6 = 10
  // here.
  network[4 + 6] = 0x80;
  const StatusReply framed = ParseStatusReply(network, 4);
  EXPECT_TRUE(framed.adf && framed.tpu);
  EXPECT_EQ(framed.name, "OLD-SCAN");
  // A name that fills all sixteen bytes stops there.
  std::fill(local.begin() + 26, local.begin() + 50, 'N');
  // The fill covers bytes 26 to 49, so only the limit can end the name.
  EXPECT_EQ(ParseStatusReply(local, 0).name, std::string(16, 'N'));
  // A reply too short to reach the name gives an empty one.
  EXPECT_EQ(ParseStatusReply(std::vector<std::uint8_t>(3, 0xFF), 0).name.size(), 0u);
}

class NetworkOldPath : public testing::Test {
 protected:
  NetworkOldPath() {
    platform::PascalString<63> name("Sim Network");
    SetDSBundleName(name.data());
    names_[0].Assign("Sim Network");
  }

  // A failed assertion here leaves only this method, and the calling test runs on.
  void PointAt(const std::string& address) {
    char text[kTempAddressSize] = {};
    address.copy(text, sizeof text - 1);
    ASSERT_TRUE(OlSetTempIPAddress("Sim Network", text, sizeof text));
  }

  // A test as the window runs it: init, open, and close.
  std::uint32_t Test(char* host) {
    CDevControlOld device;
    device.SetCurrentProductName(names_);
    EXPECT_TRUE(device.Load(kConnectNetwork));
    if (device.Init(source_.Reg(), host, 2) && device.Open()) {
      std::uint32_t status = 0;
      device.GetScannerStatus(0, &status);
    }
    device.Close();
    // The error outlives the close, whichever step set it.
    return device.GetLastError();
  }

  test::DataSourceCopy source_{"Sim Network"};
  std::array<platform::PascalString<63>, 3> names_{};
  sim::Scanner scanner_{sim::NetworkScannerConfig()};
};

TEST_F(NetworkOldPath, AScannerThatAnotherComputerUsesIsNamedWithItsHost) {
  sim::ScanServer server(scanner_, {.protocol = sim::NetProtocol::kNt});
  server.SetInUse(true);
  // The port comes from the running server, so none is fixed.
  PointAt(server.Address() + ":" + std::to_string(server.Port()));
  char host[256] = {};
  EXPECT_EQ(Test(host), 0x20080u);
  EXPECT_STREQ(host, "192.0.2.7 ");
}

TEST_F(NetworkOldPath, AScannerThatNamesNoModelOfTheDataSourceIsForeign) {
  sim::ScanServer server(scanner_, {.protocol = sim::NetProtocol::kNt});
  PointAt(server.Address() + ":" + std::to_string(server.Port()));
  char host[256] = {};
  // The connection itself is accepted, so the host text stays empty. The error comes from the name
  // in the status.
  EXPECT_EQ(Test(host), 0x20005u);
  EXPECT_STREQ(host, "");
}

TEST_F(NetworkOldPath, NothingListeningIsReported) {
  // No server is started, and the test relies on port 1 being closed.
  PointAt("127.0.0.2:1");
  char host[256] = {};
  EXPECT_EQ(Test(host), 0x20043u);
}

}  // namespace
