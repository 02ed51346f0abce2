// The older drivers' way against the simulated old NT scanner, which names itself in its status and can be told to
// answer each connect status and each broken reply: every one gives its word, and the refusals their host text.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/scanprefs/device_control_old.h"
#include "platform/core/api/pascal_string.h"
#include "scan/driver/api/errors.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/temp_connection.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

// Runs the simulator as a separate process for each connection test, waits until its port accepts,
// and stores that address as the data source's temporary one. A fresh device then goes through
// init, open, a status request and close, and the tests compare the word and host text it leaves.
// Each simulator listens on this same address and port, so only one can run at a time.
constexpr char kAddress[] = "127.0.0.2";
constexpr int kPort = 18650;

// Readiness is told by a real connect, closed at once, so the simulator may see a connection
// before the device's own.
bool Listening() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(kPort)};
  inet_pton(AF_INET, kAddress, &address.sin_addr);
  const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

class OldScanner : public testing::Test {
 protected:
  // Runs once, before the first fixture is built, so the fixed port is taken in the test's own
  // network.
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  OldScanner() {
    platform::PascalString<63> name("Sim Network");
    SetDSBundleName(name.data());
    names_[0].Assign("Sim Network");
  }

  struct Outcome {
    std::uint32_t word;
    std::string host;
  };

  // One connection test as the window runs it, with the scanner told to misbehave so.
  Outcome Test(const std::string& fault) {
    std::vector<std::string> command{(test::StageFolder() / "bin/olvex-sim").native(), "--model", "network-old",
                                     "--listen", std::string(kAddress) + ":" + std::to_string(kPort)};
    if (!fault.empty()) command.insert(command.end(), {"--fault", fault});
    command.insert(command.end(), {"--", "sleep", "60"});
    const test::Peer scanner(command, {}, test::Home() / "sim.txt");
    EXPECT_TRUE(test::WaitFor(Listening, 10s)) << fault;
    // The copy below writes no terminator, so the zeroed buffer and the byte held back supply it.
    char text[kTempAddressSize] = {};
    (std::string(kAddress) + ":" + std::to_string(kPort)).copy(text, sizeof text - 1);
    EXPECT_TRUE(OlSetTempIPAddress("Sim Network", text, sizeof text));
    CDevControlOld device;
    device.SetCurrentProductName(names_);
    EXPECT_TRUE(device.Load(kConnectNetwork));
    char host[256] = {};
    // The status is asked for only after both steps succeed. Its return value is ignored because
    // the device keeps the error.
    if (device.Init(source_.Reg(), host, 2) && device.Open()) {
      std::uint32_t status = 0;
      device.GetScannerStatus(0, &status);
    }
    device.Close();
    // Read after the close, which must therefore leave the last error standing.
    return {device.GetLastError(), host};
  }

  // One copy serves all the cases of a test. It exists before the constructor's body names the
  // bundle.
  test::DataSourceCopy source_{"Sim Network"};
  std::array<platform::PascalString<63>, 3> names_{};
};

TEST_F(OldScanner, ThatNamesAModelOfTheDataSourceIsReached) {
  const Outcome outcome = Test("");
  EXPECT_EQ(outcome.word, 0x20000u);
  EXPECT_EQ(outcome.host, "");
}

TEST_F(OldScanner, EachRefusalAndBrokenReplyHasItsWord) {
  struct Case {
    std::string fault;
    std::uint32_t word;
    std::string host;
  };
  // An address with a trailing blank is one for which no host name was found. The reserved case
  // gives a plain text instead.
  const Case cases[] = {
      {"status-1", kPMErrInUseByHost, "192.0.2.7 "},
      {"status-2", kPMErrInUseByHost, "192.0.2.7 "},
      {"status-5", kPMErrInUseByHost, "192.0.2.7 "},
      {"status-7", kPMErrInUseByHost, "192.0.2.7 "},
      {"status-3", kPMErrReservedByHost, "front-desk"},
      {"status-4", kPMErrInUseLocally, ""},
      {"status-6", kPMErrInUseLocally, ""},
      {"status-8", kPMErrServerHasNoScanner, ""},
      {"status-64", kPMErrAccessDenied, ""},
      {"status-65", kPMErrServerRefused, ""},
      {"no-nt-header", kPMErrBadReplyHeader, ""},
      {"protocol-0", kPMErrServerOlder, ""},
      {"long-connect-reply", kPMErrNetFailure, ""},
      {"long-status-reply", kPMErrNetFailure, ""},
      {"foreign-name", kPMErrGeneral, ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Test(c.fault);
    EXPECT_EQ(outcome.word, c.word) << c.fault << std::hex << " gave " << outcome.word;
    EXPECT_EQ(outcome.host, c.host) << c.fault;
  }
}

}  // namespace
