// The configuration protocol against simulated devices on a veth-joined second network namespace of the bench's own:
// one identity exchange through the engine's function on a target (building the request, the socket module, pairing
// and expanding the reply), beside the bare UDP round trip of the same request to the same device; and a probe of 200
// devices, timed until each has been reported once. The exchange's counters give what the calling thread allocated for
// it, which machine load does not blur: the engine's own share of the work beside the system's.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/netsetup/allocation_count.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/callback_info.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/module.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

constexpr const char* kDevice = "192.0.2.2";
constexpr int kDevices = 200;
constexpr std::uint16_t kPort = 3289;

// The identity request, as the engine writes it for a device it does not know yet.
constexpr std::uint8_t kIdentity[] = {'O', 'L', 'V', 'E', 'X', 'P', 0, 0, 0, 0, 0, 0, 0, 0};

struct Network {
  Network() {
    test::EnterPrivateNetwork();
    network = std::make_unique<test::SecondNetwork>();
    std::string batch;
    for (int i = 0; i < kDevices; ++i) batch += "addr add 192.0.2." + std::to_string(10 + i) + "/24 dev vb\n";
    const std::filesystem::path file = test::Home() / "addresses";
    std::ofstream(file) << batch;
    if (test::Run("nsenter -t " + std::to_string(network->Holder()) + " -n ip -batch " + file.string()) != 0)
      throw std::runtime_error("the devices' addresses cannot be set");
  }
  // One configurable device on the pair's own address, or the numbered ones.
  void Plug(bool many) {
    network->Inside([&] {
      devices.reset();
      std::vector<sim::NetDevice> list;
      if (many) {
        list = sim::NumberedDevices(kDevices, "192.0.2.10");
      } else {
        list.push_back({.kind = sim::NetDevice::Kind::kPrinter, .address = kDevice});
      }
      for (sim::NetDevice& device : list) device.setup = sim::SetupProfile{};
      devices = std::make_unique<sim::NetDeviceHost>(list);
    });
  }
  std::unique_ptr<test::SecondNetwork> network;
  std::unique_ptr<sim::NetDeviceHost> devices;
};

Network& TheNetwork() {
  static Network* network = new Network;
  return *network;
}

struct Engine {
  Engine() {
    config.SetDefineFilePath(OVRES_PACKAGE);
    api.Initialize(&config, nullptr);
  }
  ~Engine() { api.Terminate(); }
  COVCMApiConfig config;
  COVCMApi api;
};

void IdentityThroughTheEngine(benchmark::State& state) {
  TheNetwork().Plug(false);
  Engine engine;
  COVTarget* target = engine.api.CreateTarget();
  target->GetRootProperty()->PathToProperty("IPAddress", true)->Set(kDevice);
  const std::int64_t allocationsBefore = bench::ThreadAllocations();
  for (auto _ : state) {
    try {
      target->ExecFunction("SingleSocketFunction_Unicast", "CheckUnicast_Unicast", nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
    } catch (EOVException* error) {
      error->Destroy();
      state.SkipWithError("the exchange failed");
      break;
    }
  }
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(bench::ThreadAllocations() - allocationsBefore), benchmark::Counter::kAvgIterations);
  target->Destroy(false);
}
BENCHMARK(IdentityThroughTheEngine)->Unit(benchmark::kMicrosecond)->UseRealTime();

void IdentityOverBareUdp(benchmark::State& state) {
  TheNetwork().Plug(false);
  const int client = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in to{AF_INET, htons(kPort), {inet_addr(kDevice)}, {}};
  std::uint8_t reply[600];
  for (auto _ : state) {
    sendto(client, kIdentity, sizeof kIdentity, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd wait{client, POLLIN, 0};
    if (poll(&wait, 1, 3000) != 1 || recv(client, reply, sizeof reply, 0) < 14) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(reply[5]);
  }
  close(client);
}
BENCHMARK(IdentityOverBareUdp)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Heard : public IOVFunctionListener {
 public:
  void OnProbe(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo* info) override {
    ++probes;
    if (info && !info->IsMarge()) ++fresh;
  }
  int probes = 0;
  int fresh = 0;
};

// From the start of the probe until every device has been reported; the probe's longest wait is the yardstick.
void ProbeOfTwoHundredDevices(benchmark::State& state) {
  TheNetwork().Plug(true);
  Engine engine;
  engine.api.GetMargeConditionList()->Add()->SetPropertyPath("MACAddress");
  COVString interval;
  const std::int32_t limit = engine.api.getModuleController()->GetConst("Probe_Interval", interval, nullptr, nullptr)
                                 ? interval.ToInt32(10000)
                                 : 10000;
  for (auto _ : state) {
    COVTargetList* list = engine.api.CreateTargetList();
    Heard heard;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(limit);
    COVModuleInstance* running = engine.api.Probe(&heard, list, "Probe", "Probe", nullptr);
    while (running && heard.fresh < kDevices && std::chrono::steady_clock::now() < until)
      engine.api.DispatchCallback(10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Late repeats still arrive as merges: none of them may make a second device of one.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle) engine.api.DispatchCallback(10);
    if (running) {
      running->Stop();
      running->Destroy();
    }
    while (engine.api.DispatchCallback(0)) {
    }
    state.SetIterationTime(seconds);
    state.counters["reported"] = heard.fresh;
    state.counters["answers"] = heard.probes;
    state.counters["listed"] = list->GetCount();
    state.counters["interval_s"] = limit / 1000.0;
    const bool once = heard.fresh == kDevices && list->GetCount() == kDevices;
    list->Destroy();
    if (!once) {
      state.SkipWithError("not every device was reported exactly once within one probe interval");
      break;
    }
  }
}
BENCHMARK(ProbeOfTwoHundredDevices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
