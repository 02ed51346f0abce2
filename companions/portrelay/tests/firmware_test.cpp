// A network scanner's firmware version over SNMP, asked by an application that holds PrinterLink: the plug-in's
// extension walks the maker's table of snmpd, in a private network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/netdevice/api/snmp_agent.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

const std::string kTable = ".1.3.6.1.4.1.52113.1.1.3.1.21.1.1";

// The agent's name column (arc 3) and value column (arc 2), row by row.
std::string Agent(const std::vector<std::string>& names, const std::vector<std::string>& values) {
  std::string config = "agentaddress udp:127.0.0.1:161\nrocommunity tarnq 127.0.0.1\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    config += "override " + kTable + ".3." + std::to_string(i + 1) + " octet_str \"" + names[i] + "\"\n";
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    config += "override " + kTable + ".2." + std::to_string(i + 1) + " octet_str \"" + values[i] + "\"\n";
  }
  return config;
}

std::string Ask(const std::string& address) {
  const std::string program = (test::TestBundle("FirmwareHost.app") / "Contents/Linux/FirmwareHost").string();
  std::FILE* host = popen(("'" + program + "' " + address).c_str(), "r");
  char answer[1024] = {};
  const std::size_t length = std::fread(answer, 1, sizeof answer - 1, host);
  const int status = pclose(host);
  return status == 0 ? std::string(answer, length) : "failed " + std::to_string(status);
}

TEST(Firmware, TheValueOfTheFirmwareRowOrNone) {
  test::EnterPrivateNetwork();
  struct Case {
    const char* what;
    std::vector<std::string> names, values;
    std::string answer;
  };
  const Case cases[] = {
      {"row 0", {"Firmware", "Boot"}, {"2.34", "1.00"}, "2.34\n"},
      {"row 3", {"Boot", "Main", "Engine", "Firmware"}, {"1.00", "1.10", "1.20", "3.45"}, "3.45\n"},
      {"no firmware row", {"Boot", "Main"}, {"1.00", "1.10"}, "none\n"},
      {"the value column ends early", {"Boot", "Main", "Firmware"}, {"1.00"}, "none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::SnmpAgent agent(Agent(c.names, c.values), kTable.substr(1) + ".3.1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("127.0.0.1"), c.answer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
  // Nobody answers there.
  EXPECT_EQ(Ask("127.0.0.9"), "none\n");

  // The simulated scanners' own agent.
  {
    const sim::SnmpAgent simulated({.objects = sim::InterfaceFirmwareObjects("NW.2.05")});
    EXPECT_EQ(Ask("127.0.0.1"), "NW.2.05\n");
  }

  // A value that fills the reply record's 512 bytes comes whole; a longer one does not fit and is no answer, never
  // its first 512 bytes.
  for (const auto& [length, answer] :
       {std::pair<std::size_t, std::string>{512, std::string(512, '7') + "\n"}, {513, "none\n"}}) {
    SCOPED_TRACE(length);
    const sim::SnmpAgent simulated({.objects = sim::InterfaceFirmwareObjects(std::string(length, '7'))});
    EXPECT_EQ(Ask("127.0.0.1"), answer);
  }

  // An agent that snmpd cannot be, which gives the same row of the name column, ".3.1" = "Boot", for every step: the
  // walk ends at the first reply that does not move on.
  {
    const sim::SnmpAgent repeating({.objects = {{*sim::ParseOid(kTable + ".3.1"), "Boot"}}, .stuck = true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("127.0.0.1"), "none\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(repeating.Answered(), 2);
  }

  // An agent that names one more row for every step and never "Firmware": the walk gives up after its rows.
  const sim::SnmpAgent endless({.objects = sim::InterfaceFirmwareObjects("NW.2.05"), .endlessNames = true});
  const auto walked = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask("127.0.0.1"), "none\n");
  EXPECT_LT(std::chrono::steady_clock::now() - walked, 20s);
  EXPECT_LE(endless.Answered(), 256 + 1);
}

}  // namespace
