// record_network_replies FOLDER: writes what the simulated NT server said in every session there, as the seeds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>

#include "fuzz/network/session.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "sim/network/api/server.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (std::uint8_t code = 0; code < fuzz::NetPlan::kCount; ++code) {
    const fuzz::NetPlan plan(code);
    sim::ScannerConfig config = sim::NetworkScannerConfig();
    config.level = plan.extended ? sim::Level::kFs : sim::Level::kEsc;
    sim::Scanner scanner(config);
    scanner.LoadFeeder(std::vector(4, sim::NoisePage(85, 300, 10)));
    scanner.PlaceOnGlass(sim::NoisePage(85, 300, 10));
    sim::ScanServer server(scanner, {.protocol = sim::NetProtocol::kNt, .address = "127.0.0.1"});

    platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{AF_INET, htons(server.Port()), {htonl(INADDR_LOOPBACK)}, {}};
    if (connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;

    platform::ByteWriter seed;
    seed.U8(code);
    const auto read = [&](std::span<std::uint8_t> bytes) {
      const ssize_t count = recv(socket.Get(), bytes.data(), bytes.size(), MSG_WAITALL);
      if (count != static_cast<ssize_t>(bytes.size())) return false;
      seed.Put(bytes);
      return true;
    };
    const auto write = [&](platform::ByteSpan bytes) { send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); };
    const int pages = fuzz::RunNetworkSession(plan, {read, write});
    if (pages != 2 || platform::SaveFile(folder / std::to_string(code), seed.Written()) != platform::kNoErr) {
      std::fprintf(stderr, "session %d, which scanned %d pages, makes no seed\n", code, pages);
      return 1;
    }
  }
}
