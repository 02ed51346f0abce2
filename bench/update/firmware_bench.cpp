// Reading a network scanner's firmware version over IS, against the same conversation written with bare blocking
// calls, both from the simulated scanner on 127.0.0.1:1865 of a network namespace of the bench's own, so that the
// machine's port stays free. The read should cost at most twice the bare one.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "sim/network/api/server.h"
#include "sim/scanner/api/scanner.h"
#include "tests/support/api/network.h"
#include "update/devices/api/wxci2.h"

namespace {

constexpr std::uint16_t kIsPort = 1865;

// The greeting, the job, FS Y, "INFO", "FIN ", the end, with nothing else.
class BareIsClient {
 public:
  BareIsClient() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(kIsPort), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("connect");
  }
  ~BareIsClient() { close(socket_); }
  BareIsClient(const BareIsClient&) = delete;
  BareIsClient& operator=(const BareIsClient&) = delete;

  void Conversation() {
    std::uint8_t type = 0;
    Receive(type);
    Send(0x21, 0, {1, 0xA0, 4, 0, 0, 1, 0x2C}, std::nullopt);
    Receive(type);
    Write("\x1CY");
    Read(1);
    Write("INFOx0000000");
    const platform::Bytes header = Read(64);
    Read(std::stoul(std::string(header.begin() + 5, header.begin() + 12), nullptr, 16));
    Write("FIN x0000000");
    Read(64);
    Send(0x21, 1, {}, std::nullopt);
    Receive(type);
  }

 private:
  platform::Bytes Receive(std::uint8_t& type) {
    std::uint8_t header[12];
    ReadAll(header);
    type = header[2];
    platform::Bytes payload((std::uint32_t{header[6]} << 24) | (header[7] << 16) | (header[8] << 8) | header[9]);
    ReadAll(payload);
    return payload;
  }
  void Send(std::uint8_t type, std::uint8_t subtype, const platform::Bytes& payload,
            std::optional<std::uint32_t> wanted) {
    platform::ByteWriter out(std::endian::big);
    const std::size_t length = payload.size() + (wanted ? 8 : 0);
    out.U8('I').U8('S').U8(type).U8(subtype).U8(0).U8(12).U32(static_cast<std::uint32_t>(length)).U16(0);
    if (wanted) out.U32(static_cast<std::uint32_t>(payload.size())).U32(*wanted);
    platform::Bytes packet = out.Take();
    packet.insert(packet.end(), payload.begin(), payload.end());
    (void)!write(socket_, packet.data(), packet.size());
  }
  platform::Bytes Read(std::size_t count) {
    Send(0x20, 0, {}, static_cast<std::uint32_t>(count));
    platform::Bytes gathered;
    while (gathered.size() < count) {
      std::uint8_t type = 0;
      const platform::Bytes payload = Receive(type);
      if (type == 0xA0) gathered.insert(gathered.end(), payload.begin(), payload.end());
    }
    return gathered;
  }
  void Write(std::string_view bytes) { Send(0x20, 0, platform::Bytes(bytes.begin(), bytes.end()), 0); }
  void ReadAll(std::span<std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t got = read(socket_, bytes.data() + done, bytes.size() - done);
      if (got <= 0) throw std::runtime_error("read");
      done += static_cast<std::size_t>(got);
    }
  }
  int socket_ = -1;
};

// Entered before the server starts its threads; the bench's own threads are in it from then on.
struct PrivateNetwork {
  PrivateNetwork() { test::EnterPrivateNetwork(); }
};

// One scanner for every run. The server lets a connection go before it takes the next, so each round waits for the
// job it ended to be recorded.
struct Scanner {
  PrivateNetwork network;
  sim::Scanner scanner;
  sim::ScanServer server{scanner, {.protocol = sim::NetProtocol::kIs, .address = "127.0.0.1", .port = kIsPort}};
  void AwaitEnd(int ended) const {
    while (server.Recorded().jobsEnded <= ended) usleep(50);
  }
};

Scanner& Shared() {
  static Scanner scanner;
  return scanner;
}

void BM_BareIsConversation(benchmark::State& state) {
  Scanner& scanner = Shared();
  for (auto _ : state) {
    const int ended = scanner.server.Recorded().jobsEnded;
    BareIsClient().Conversation();
    state.PauseTiming();
    scanner.AwaitEnd(ended);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareIsConversation)->Unit(benchmark::kMicrosecond);

void BM_IsFirmwareRead(benchmark::State& state) {
  Scanner& scanner = Shared();
  for (auto _ : state) {
    const int ended = scanner.server.Recorded().jobsEnded;
    if (!update::IsScannerFirmwareVersion("127.0.0.1")) state.SkipWithError("no firmware version");
    state.PauseTiming();
    scanner.AwaitEnd(ended);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IsFirmwareRead)->Unit(benchmark::kMicrosecond);

}  // namespace
