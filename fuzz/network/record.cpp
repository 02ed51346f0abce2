// record_network_replies FOLDER: writes what the simulated server said in every session there, as the seeds: the
// bytes of the NT server, and the records that the driver bundle made of what the IS server said.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fuzz/network/is_records.h"
#include "fuzz/network/session.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "scan/driver/api/is_driver.h"
#include "sim/network/api/server.h"

namespace {

// What the driver bundle handed out, as is_records.h lays it out.
platform::ByteWriter* g_seed = nullptr;

// Passes the call to the real bundle and adds what came back to the seed. Timeouts and failures
// leave no record, since the replaying Read makes them itself from the timeout and the end of the
// input. Three bytes with 256 left over become the type, 03 00, 00 01 and the three bytes.
std::uint32_t RecordingRead(std::uint32_t handle, std::uint32_t timeout, isd::ReadData* record, std::uint32_t* rest) {
  const std::uint32_t result = ISDRead(handle, timeout, record, rest);
  if (result == isd::kOk && record->type != 0) {
    g_seed->U8(static_cast<std::uint8_t>(record->type));
    g_seed->U16(static_cast<std::uint16_t>(record->dataLength)).U16(static_cast<std::uint16_t>(*rest));
    g_seed->Put({record->buffer, record->dataLength});
  }
  return result;
}

// Of these entries only read is wrapped, as the replay needs nothing from the bundle but the open
// flags and the records.
PMDD::CNetDeviceIS::Entries RealDriver() {
  PMDD::CNetDeviceIS::Entries e;
  e.open = ISDOpenScanner;
  e.close = ISDCloseScanner;
  e.read = RecordingRead;
  e.write = ISDWrite;
  e.startJob = ISDStartJob;
  e.createHandle = ISDCreateHandle;
  e.getConnectIpAddress = ISDGetConnectIpAddress;
  e.startProbe = ISDStartProbe;
  e.stopProbe = ISDStopProbe;
  e.getIpVersion = ISDGetIpVersion;
  return e;
}

// Answers the number of complete pages, or 0 when no handle could be made, which main takes as a
// failed session. g_seed has to be set before the first read, because RecordingRead writes through
// it.
int RecordIs(const fuzz::NetPlan& plan, const sim::ScanServer& server, platform::ByteWriter& seed) {
  isd::ConnectInfo info{};
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  std::strcpy(info.address, address.c_str());
  isd::AddressList addresses{};
  std::uint32_t handle = 0;
  if (ISDGetConnectIpAddress(&info, &addresses) != isd::kOk || ISDCreateHandle(&addresses, 0, &handle) != 0) return 0;
  seed.U8(1);  // the open flags: extended images
  g_seed = &seed;
  fuzz::IsConnection connection(RealDriver(), handle);
  const int pages = fuzz::RunNetworkSession(plan, connection.Client());
  g_seed = nullptr;
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  // The code is both the plan and the seed's file name: 0 to 7 are NT sessions, 8 to 15 are IS.
  // Code 13, binary 1101, is an extended IS session from the feeder without line art.
  for (std::uint8_t code = 0; code < fuzz::NetPlan::kCount; ++code) {
    const fuzz::NetPlan plan(code);
    sim::ScannerConfig config = sim::NetworkScannerConfig();
    config.level = plan.extended ? sim::Level::kFs : sim::Level::kEsc;
    sim::Scanner scanner(config);
    // Feeder and glass both hold paper, so that either value of plan.feeder finds something to
    // scan; four sheets are enough for the two pages of a session.
    scanner.LoadFeeder(std::vector(4, sim::NoisePage(85, 300, 10)));
    scanner.PlaceOnGlass(sim::NoisePage(85, 300, 10));
    const sim::NetProtocol protocol = plan.is ? sim::NetProtocol::kIs : sim::NetProtocol::kNt;
    sim::ScanServer server(scanner, {.protocol = protocol, .address = "127.0.0.1"});
    platform::ByteWriter seed;
    seed.U8(code);
    if (plan.is) {
      const int pages = RecordIs(plan, server, seed);
      // The seed must replay the session that made it.
      fuzz::IsConnection replayed(fuzz::ReplayedDriver(seed.Written().subspan(1)), 1);
      const int replayedPages = fuzz::RunNetworkSession(plan, replayed.Client());
      // The live run and the replay must each complete both pages, or no seed is kept and the
      // recorder stops.
      if (pages != 2 || replayedPages != 2 ||
          platform::SaveFile(folder / std::to_string(code), seed.Written()) != platform::kNoErr) {
        std::fprintf(stderr, "session %d, which scanned %d pages, makes no seed\n", code, pages);
        return 1;
      }
      continue;
    }

    platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{AF_INET, htons(server.Port()), {htonl(INADDR_LOOPBACK)}, {}};
    if (connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;

    const auto read = [&](std::span<std::uint8_t> bytes) {
      // A stream socket may give fewer bytes than asked for. MSG_WAITALL waits for the whole span,
      // so a short count means that the connection ended or failed, and those bytes stay out of
      // the seed.
      const ssize_t count = recv(socket.Get(), bytes.data(), bytes.size(), MSG_WAITALL);
      if (count != static_cast<ssize_t>(bytes.size())) return false;
      seed.Put(bytes);
      return true;
    };
    // Without MSG_NOSIGNAL, sending to a server that has closed the connection would raise SIGPIPE
    // and end the recorder.
    const auto write = [&](platform::ByteSpan bytes) { send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); };
    const int pages = fuzz::RunNetworkSession(plan, fuzz::NtClientOf({read, write}));
    if (pages != 2 || platform::SaveFile(folder / std::to_string(code), seed.Written()) != platform::kNoErr) {
      std::fprintf(stderr, "session %d, which scanned %d pages, makes no seed\n", code, pages);
      return 1;
    }
  }
}
