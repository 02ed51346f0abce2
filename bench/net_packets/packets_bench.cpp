// One SNMP get through the packet library (a fresh operator each time, as NetStreamKit opens one per exchange),
// against one run of snmpget, both against the same snmpd on the loopback of a private network namespace.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "net/packets/api/kvg.h"
#include "net/packets/tests/network.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

constexpr const char* kObject = "1.3.6.1.2.1.25.3.2.1.3.1";

// The agent lives for the whole run; the namespace is entered before any thread exists.
bool StartAgent() {
  static std::unique_ptr<packets_test::Peer> agent;
  if (agent) return true;
  test::EnterPrivateNetwork();
  const std::filesystem::path folder = test::Home() / "snmpd";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "test.conf") << "agentaddress udp:127.0.0.1:161\nrwcommunity tarnq 127.0.0.1\n"
                                         "override ."
                                      << kObject << " octet_str \"Test Scanner\"\n";
  agent = std::make_unique<packets_test::Peer>(
      std::vector<std::string>{"snmpd", "-f", "-Lo", "-C", "-c", (folder / "test.conf").string()},
      std::vector<std::string>{"MIBS=", "SNMP_PERSISTENT_DIR=" + (folder / "state").string()});
  const bool answers = packets_test::WaitFor(
      [] {
        return packets_test::Run("MIBS= snmpget -v1 -c tarnq -t 1 -r 0 127.0.0.1 ." + std::string(kObject) +
                                 " > /dev/null 2>&1") == 0;
      },
      std::chrono::seconds(10));
  kvg::SupportOVPC();
  kvg::SupportOlvexSLP();
  kvg::SupportSNMPv1();
  kvg::SupportUDP();
  kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000);
  return answers;
}

void LibraryGet(benchmark::State& state) {
  if (!StartAgent()) return state.SkipWithError("snmpd does not answer");
  for (auto _ : state) {
    kvg::IKVPacket* request = nullptr;
    kvg::CreatePacket("SNMPv1.Default", request);
    request->AddField(kObject, kvg::KV_FIELD_TYPE_OCTET_STRING, "UNKNOWN");
    kvg::IKVPacketOperator* op = nullptr;
    kvg::CreatePacketOperator("UDP:127.0.0.1:161", op, true);
    const kvg::IKVPacket* reply = nullptr;
    op->SendPacket(*request);
    if (op->RecvPacket(reply, 5000) != kvg::KVERR_SUCCESS) state.SkipWithError("no reply");
    delete reply;
    kvg::DeletePacketOperator(op);
    delete request;
  }
}
BENCHMARK(LibraryGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void Snmpget(benchmark::State& state) {
  if (!StartAgent()) return state.SkipWithError("snmpd does not answer");
  const std::string command =
      "MIBS= snmpget -v1 -c tarnq -t 1 -r 0 127.0.0.1 ." + std::string(kObject) + " > /dev/null 2>&1";
  for (auto _ : state) {
    if (packets_test::Run(command) != 0) state.SkipWithError("snmpget failed");
  }
}
BENCHMARK(Snmpget)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
