// One SNMP request and its reply through NetStreamKit's OVSendRecvStream, against one run of snmpget, both asking
// the same snmpd on the loopback of a private network namespace. StreamAgainstSnmpget times the two in turn within
// one run and reports their ratio: at most 1 is the goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "tests/netstreamkit/kit.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kObject = "1.3.6.1.2.1.25.3.2.1.3.1";
const std::string kSnmpget = "MIBS= snmpget -v1 -c tarnq -t 1 -r 0 [::1] ." + kObject + " > /dev/null 2>&1";

// The agent, a stream and a handle on it live for the whole run; the namespace is entered before any thread exists.
struct Setup {
  Setup() {
    test::Home();
    test::EnterPrivateNetwork();
    agent = std::make_unique<test::SnmpAgent>(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
    stream = std::make_unique<kit_test::Stream>();
    vh = stream->Open("::1", "<DeviceHandleSetting><TimeOut>2000</TimeOut></DeviceHandleSetting>");
  }
  std::unique_ptr<test::SnmpAgent> agent;
  std::unique_ptr<kit_test::Stream> stream;
  std::intptr_t vh = 0;
  const std::string request = kit_test::DirectRequest({{kObject, "OCTETSTRING", "GetRequest", ""}});
};

Setup& Get() {
  static Setup setup;
  return setup;
}

bool Ask(const Setup& setup) { return setup.stream->Exchange(setup.vh, setup.request).result == 0; }

void StreamGet(benchmark::State& state) {
  const Setup& setup = Get();
  if (setup.vh <= 0) return state.SkipWithError("no device handle");
  for (auto _ : state) {
    if (!Ask(setup)) return state.SkipWithError("the request failed");
  }
}
BENCHMARK(StreamGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void Snmpget(benchmark::State& state) {
  Get();
  for (auto _ : state) {
    if (test::Run(kSnmpget) != 0) return state.SkipWithError("snmpget failed");
  }
}
BENCHMARK(Snmpget)->Unit(benchmark::kMillisecond)->UseRealTime();

void StreamAgainstSnmpget(benchmark::State& state) {
  const Setup& setup = Get();
  if (setup.vh <= 0) return state.SkipWithError("no device handle");
  Clock::duration stream{}, snmpget{};
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!Ask(setup)) return state.SkipWithError("the request failed");
    const auto middle = Clock::now();
    if (test::Run(kSnmpget) != 0) return state.SkipWithError("snmpget failed");
    stream += middle - start;
    snmpget += Clock::now() - middle;
  }
  const auto ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["stream_ms"] = ms(stream);
  state.counters["snmpget_ms"] = ms(snmpget);
  state.counters["ratio"] = ms(stream) / ms(snmpget);
}
BENCHMARK(StreamAgainstSnmpget)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
