// A network scanner's firmware version over SNMP, asked by an application that holds PrinterLink: the plug-in's
// extension walks the maker's table of snmpd, in a private network.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// An agent that snmpd cannot be: it answers every get-next with the same row of the name column, ".3.1" = "Boot",
// so that a walk which trusts it never ends. SNMPv1 over UDP on 127.0.0.1:161, just enough BER for one binding.
class RepeatingAgent {
 public:
  RepeatingAgent() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(161);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("no port 161");
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~RepeatingAgent() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  int Answered() const { return answered_; }

 private:
  using Bytes = std::vector<std::uint8_t>;

  // The value of the TLV at `at` with that tag, and `at` moved past it; nothing when the bytes end first.
  static std::optional<Bytes> Take(const Bytes& in, std::size_t& at, std::uint8_t tag) {
    if (at + 2 > in.size() || in[at] != tag) return std::nullopt;
    std::size_t length = in[at + 1];
    at += 2;
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      if (count > 2 || at + count > in.size()) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = length << 8 | in[at++];
    }
    if (at + length > in.size()) return std::nullopt;
    Bytes value(in.begin() + std::ptrdiff_t(at), in.begin() + std::ptrdiff_t(at + length));
    at += length;
    return value;
  }
  static Bytes Tlv(std::uint8_t tag, const Bytes& value) {
    Bytes out{tag};
    if (value.size() >= 0x80) out.push_back(0x81);
    out.push_back(std::uint8_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  }
  static Bytes Oid(const std::string& dotted) {
    std::vector<std::uint32_t> arcs;
    for (std::size_t at = 0; at < dotted.size();) {
      const std::size_t dot = dotted.find('.', at);
      arcs.push_back(std::uint32_t(std::stoul(dotted.substr(at, dot - at))));
      at = dot == std::string::npos ? dotted.size() : dot + 1;
    }
    Bytes out{std::uint8_t(arcs[0] * 40 + arcs[1])};
    for (std::size_t i = 2; i < arcs.size(); ++i) {
      Bytes digits{std::uint8_t(arcs[i] & 0x7F)};
      for (std::uint32_t rest = arcs[i] >> 7; rest; rest >>= 7) digits.insert(digits.begin(), 0x80 | (rest & 0x7F));
      out.insert(out.end(), digits.begin(), digits.end());
    }
    return out;
  }

  // The reply to a get or get-next, with its request id; nothing for anything else.
  static std::optional<Bytes> Reply(const Bytes& request) {
    std::size_t at = 0;
    const auto message = Take(request, at, 0x30);
    if (!message) return std::nullopt;
    at = 0;
    const auto version = Take(*message, at, 0x02);
    const auto community = Take(*message, at, 0x04);
    std::size_t pduAt = at;
    auto pdu = Take(*message, pduAt, 0xA1);
    if (!pdu) pdu = Take(*message, at, 0xA0);
    if (!version || !community || !pdu) return std::nullopt;
    at = 0;
    const auto id = Take(*pdu, at, 0x02);
    if (!id) return std::nullopt;
    const std::string row = kTable.substr(1) + ".3.1";
    const Bytes binding = Tlv(0x30, Join({Tlv(0x06, Oid(row)), Tlv(0x04, {'B', 'o', 'o', 't'})}));
    const Bytes body = Join({Tlv(0x02, *id), Tlv(0x02, {0}), Tlv(0x02, {0}), Tlv(0x30, binding)});
    return Tlv(0x30, Join({Tlv(0x02, *version), Tlv(0x04, *community), Tlv(0xA2, body)}));
  }

  void Serve() {
    while (!stop_) {
      pollfd wait{socket_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      Bytes in(1500);
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got = ::recvfrom(socket_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got <= 0) continue;
      in.resize(std::size_t(got));
      if (const auto reply = Reply(in)) {
        ::sendto(socket_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        ++answered_;
      }
    }
  }

  int socket_ = -1;
  std::atomic<bool> stop_ = false;
  std::atomic<int> answered_ = 0;
  std::thread thread_;
};

std::string Ask(const std::string& address) {
  const std::string program = (test::TestBundle("FirmwareHost.app") / "Contents/Linux/FirmwareHost").string();
  std::FILE* host = popen(("'" + program + "' " + address).c_str(), "r");
  char answer[256] = {};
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

  // An agent that gives the same row for every step: the walk ends at the first reply that does not move on.
  const RepeatingAgent repeating;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask("127.0.0.1"), "none\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(repeating.Answered(), 2);
}

}  // namespace
