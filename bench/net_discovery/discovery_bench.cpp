// One probe of the stream interface against 1 and against 200 simulated devices on a veth-joined second network
// namespace of the bench's own, with snmpd there answering the devices' name requests. An iteration runs from
// OVProbe until every device has been reported; each must be reported once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/packets/api/kvg.h"
#include "net/streamkit/stream/stream_api.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

constexpr int kMostDevices = 200;
constexpr const char* kFirstAddress = "192.0.2.10";

struct Reports {
  std::mutex lock;
  std::vector<std::intptr_t> found;  // Virtual handles reported as new.

  static void Callback(std::intptr_t, std::intptr_t vh, std::int32_t status, void* parameter) {
    auto* reports = static_cast<Reports*>(parameter);
    const std::scoped_lock hold(reports->lock);
    if (status == 0) reports->found.push_back(vh);
  }
  std::size_t Count() {
    const std::scoped_lock hold(lock);
    return found.size();
  }
};

// The second network with its addresses and agent lives for the whole run; the namespace is entered before any
// thread exists.
test::SecondNetwork* Network() {
  static test::SecondNetwork* network = [] {
    test::EnterPrivateNetwork();
    auto* made = new test::SecondNetwork();
    const std::string pid = std::to_string(made->Holder());
    std::string batch;
    for (int i = 0; i < kMostDevices; ++i) batch += "addr add 192.0.2." + std::to_string(10 + i) + "/24 dev vb\n";
    const std::filesystem::path folder = test::Home() / "discovery";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "addresses") << batch;
    if (test::Run("nsenter -t " + pid + " -n ip -batch " + (folder / "addresses").string()) != 0) return made;
    std::ofstream(folder / "snmpd.conf") << "agentaddress udp:161\nrwcommunity tarnq 192.0.2.0/24\n"
                                            "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Test Scanner\"\n";
    static test::Peer agent(
        {"nsenter", "-t", pid, "-n", "snmpd", "-f", "-Lo", "-C", "-c", (folder / "snmpd.conf").string()},
        {"MIBS=", "SNMP_PERSISTENT_DIR=" + (folder / "state").string()}, folder / "snmpd.log");
    test::WaitFor(
        [] {
          return test::Run(
                     "MIBS= snmpget -v1 -c tarnq -t 1 -r 0 192.0.2.10 .1.3.6.1.2.1.25.3.2.1.3.1 "
                     "> /dev/null 2>&1") == 0;
        },
        std::chrono::seconds(10));
    return made;
  }();
  return network;
}

void OneProbe(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  test::SecondNetwork* network = Network();
  std::unique_ptr<sim::NetDeviceHost> host;
  network->Inside([&] { host = std::make_unique<sim::NetDeviceHost>(sim::NumberedDevices(devices, kFirstAddress)); });
  COVStreamAPI stream;
  if (stream.Initialize(nullptr) != 0) return state.SkipWithError("the stream does not start");
  // IPv4 only: the numbered devices answer there alone.
  stream.SetProbeMode("<Probe><Mode Type=\"IP\"/><Protocol p=\"OVPC SLP\" ip=\"IPv4\"/></Probe>");
  std::size_t reports = 0, distinct = 0;
  for (auto _ : state) {
    Reports heard;
    const auto start = std::chrono::steady_clock::now();
    stream.Probe(Reports::Callback, &heard);
    const bool all =
        test::WaitFor([&] { return heard.Count() >= static_cast<std::size_t>(devices); }, std::chrono::seconds(60));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    stream.StopProbe();
    if (!all) return state.SkipWithError("not every device was reported");
    const std::scoped_lock hold(heard.lock);
    reports = heard.found.size();
    distinct = std::set<std::intptr_t>(heard.found.begin(), heard.found.end()).size();
  }
  state.counters["devices"] = devices;
  state.counters["reports"] = static_cast<double>(reports);
  state.counters["distinct"] = static_cast<double>(distinct);
  stream.Terminate();
}
BENCHMARK(OneProbe)->Arg(1)->Arg(kMostDevices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
