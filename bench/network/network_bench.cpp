// An A4 page at 600 dpi in 24-bit colour from the simulated NT scan server on loopback: through IPmdd, and through a
// bare socket loop that drains the same server in blocks of the same size. The server runs in this process.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/core/api/descriptor.h"
#include "scan/driver/protocol/protocol.h"
#include "scan/driver/testing/api/loaded_driver.h"
#include "scan/shared/api/connection_prefs.h"
#include "sim/network/api/server.h"
#include "tests/support/api/folders.h"

namespace {

using namespace PMDD;

constexpr std::uint32_t kDpi = 600;
constexpr std::uint32_t kWidth = 4960;
constexpr std::uint32_t kHeight = 7016;
// Three bytes a pixel: 14880 bytes a line.
constexpr std::uint32_t kLineBytes = 3 * kWidth;
// 65520 / 14880 rounds down to 4 lines, a block of 59520 bytes. The value must fit in eight bits,
// which a much narrower page would break.
constexpr std::uint8_t kBlockLines = 65520 / kLineBytes;  // as the driver chooses them
constexpr std::size_t kHeaderBytes = 12;

struct Bench {
  Bench() {
    // Static, so that the page outlives this constructor while it lies on the scanner's glass.
    static const sim::Page page = sim::TestChart(kDpi);
    scanner.PlaceOnGlass(page);
  }
  sim::Scanner scanner{[] {
    sim::ScannerConfig config = sim::NetworkScannerConfig();
    config.glass = {5100, 7100};
    return config;
  }()};
  // Declared after the scanner because it is built on it; members are also destroyed in reverse
  // order, so the server goes first.
  sim::ScanServer server{scanner, {.protocol = sim::NetProtocol::kNt, .address = "127.0.0.1"}};
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Reads one NT packet into `payload`, which grows to fit.
bool Receive(int socket, Bytes& payload) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  // MSG_WAITALL asks for the whole header in one call. A closed connection gives 0 and an error
  // gives -1; neither equals 12, so both end here.
  if (recv(socket, header.data(), header.size(), MSG_WAITALL) != kHeaderBytes) return false;
  const std::size_t length = platform::ByteReader(std::span(header).subspan(6)).U32();
  payload.resize(length);
  // A packet without a payload is complete after its header, so no second read is made for it.
  return length == 0 || recv(socket, payload.data(), length, MSG_WAITALL) == static_cast<ssize_t>(length);
}

bool Send(int socket, std::uint8_t code, ByteSpan payload) {
  platform::ByteWriter out;
  // The fields add up to kHeaderBytes: 2 + 1 + 1 + 1 + 1 + 4 + 2 = 12. The length therefore starts
  // at byte 6, where Receive looks for it.
  out.U8('N').U8('T').U8(code).U8(0).U8(0).U8(kHeaderBytes).U32(static_cast<std::uint32_t>(payload.size())).U16(0);
  out.Put(payload);
  // MSG_NOSIGNAL turns a connection closed by the server into a failed send instead of a SIGPIPE
  // that would end the process. A partial send also counts as failure.
  return send(socket, out.Written().data(), out.Position(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.Position());
}

// The least that a client can do: set the page up, start it and take the blocks as they stream in.
bool Drain(std::uint16_t port) {
  const platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
  if (connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  Bytes payload;
  const SCANPARAMSTRUCT parameters{kDpi, kDpi, 0, 0, kWidth, kHeight, 0x13, 8, 0, 0, kBlockLines, 1};
  // The server speaks first, so a packet is read before anything is sent. Each command then waits
  // for its answer, and the answer to the last one is left in `payload` to be parsed below.
  if (!Receive(socket.Get(), payload) ||
      !Send(socket.Get(), 0x08, platform::ByteWriter().U8(kFs).U8('W').Put(parameters.Encode()).Take()) ||
      !Receive(socket.Get(), payload) || !Send(socket.Get(), 0x08, Bytes{kFs, 'G'}) ||
      !Receive(socket.Get(), payload)) {
    return false;
  }
  const FsInfoBlock header = FsInfoBlock::Parse(std::span(payload).first<FsInfoBlock::kBytes>()).value();
  // Takes one packet more than fullBlocks: with a value of 3, i runs from 0 to 3 and four packets
  // are read. Nothing is sent between them.
  for (std::uint32_t i = 0; i <= header.fullBlocks; ++i) {
    if (!Receive(socket.Get(), payload)) return false;
  }
  return true;
}

void BareLoop(benchmark::State& state) {
  Bench& bench = TheBench();
  bool ok = true;
  // After one failure the remaining iterations do no work, and the error reported below replaces
  // the result.
  for (auto _ : state) ok = ok && Drain(bench.server.Port());
  if (!ok) state.SkipWithError("the scan failed");
  state.SetBytesProcessed(state.iterations() * kLineBytes * kHeight);
}

void Driver(benchmark::State& state) {
  Bench& bench = TheBench();
  test::LoadedDriver driver("", "Sim Network");
  OlSettingPrefs record{};
  OlGetResSettingInfo(driver.source.Reg()->pSettingsSpec, &record, false);
  record = {.version = kNewRecordVersion, .useNetwork = 1};
  record.addresses[0].Assign("127.0.0.1:" + std::to_string(bench.server.Port()));
  OlSetResSettingInfo(driver.source.Reg()->pSettingsSpec, &record);

  // Room for 17 lines, which is no multiple of the 4-line blocks, so the bands requested do not
  // line up with the blocks received.
  std::vector<std::uint8_t> band(17 * kLineBytes);
  PMScanParameter request = test::ScanOf(0, 0, kWidth, kHeight, kDpi);
  bool ok = driver.Open();
  for (auto _ : state) {
    ok = ok && driver->IPMInitAcquire(&request, nullptr);
    PMImageInfo read;
    // Advances by the lines actually delivered, which may be fewer than the band holds.
    for (std::uint32_t y = 0; ok && y < kHeight; y += read.dwLines) {
      ok = driver->IPMAcquireImage(band.data(), static_cast<std::uint32_t>(band.size()), &read);
    }
  }
  if (!ok) state.SkipWithError("the scan failed");
  driver->IPMCloseScanner();
  state.SetBytesProcessed(state.iterations() * kLineBytes * kHeight);
}

// Much of a scan is spent waiting on the socket, which this thread's CPU time would leave out.
void InRealTime(benchmark::internal::Benchmark* run) { run->UseRealTime()->Unit(benchmark::kMillisecond); }

BENCHMARK(BareLoop)->Apply(InRealTime);
BENCHMARK(Driver)->Apply(InRealTime);

}  // namespace

int main(int argc, char** argv) {
  test::Home();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
