/*
 * Runs a simulated scanner's server inside the second network's namespace, and starts and probes
 * the search engine outside it.
 */
#include "apps/scanprefs/tests/far_scanner.h"

#include <chrono>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "tests/support/api/folders.h"

namespace test {

using namespace std::chrono_literals;

namespace {

sim::ScannerConfig FarConfig() {
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.product = FarScanner::kModel;
  return config;
}

}  // namespace

FarScanner::FarScanner(const SecondNetwork& network, const std::string& address, const std::string& mac)
    : network_(network), scanner_(FarConfig()) {
  network_.Inside([&] {
    server_ = std::make_unique<sim::ScanServer>(
        scanner_, sim::ServerConfig{.protocol = sim::NetProtocol::kIs, .address = address, .port = 1865, .mac = mac});
  });
}

FarScanner::~FarScanner() {
  network_.Inside([&] { server_.reset(); });
}

bool StartEngine(CISDrvUtl& engine) {
  return engine.Bind(platform::OpenBundle(Component("Network/RUZAVO.bundle"))) && engine.Initialize(30);
}

bool ProbeUntilAnswered(CISDrvUtl& engine, const std::function<bool()>& probe) {
  // A probe that cannot be sent ends the loop at once, while one left unanswered is sent again
  // after a second. The deadline is checked only between rounds, so a round begun at 9.5 seconds
  // still gets its full second of waiting.
  for (const platform::Deadline deadline(10s); !deadline.Passed();) {
    if (!probe()) return false;
    if (WaitFor([&] { return engine.ResultCount() > 0; }, 1000ms)) return true;
  }
  return false;
}

}  // namespace test
