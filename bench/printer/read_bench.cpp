// One device-information ("cd") read from a simulated USB printer: through the facade, its I/O manager, XIOHandler,
// PortRelay and platform/usb, and as the bare exchange on platform/usb. Each read opens, claims and closes the
// printer's interface, as every request of the facade does. Run it under `olvex-sim --model printer --`, so that
// the printer lies in another process as a real one would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/core/api/bundle.h"
#include "platform/core/api/plugin.h"
#include "platform/usb/api/usb.h"
#include "printer/link/api/printer_access.h"
#include "sim/printer/api/plugged_printer.h"
#include "tests/support/api/folders.h"

namespace {

using namespace std::chrono_literals;

const platform::Bytes kAddress = [] {
  const std::string uri = "usb://OLVEX/Sim%20Printer";
  return platform::Bytes(uri.begin(), uri.end());
}();
constexpr std::uint8_t kCdRequest[] = {'c', 'd', 1, 0, 0};

// Under olvex-sim the printer is another process's, as a real one would be; without it, this process plugs one.
struct Printer {
  Printer() {
    test::Home();
    if (!std::getenv("OLVEX_SHARED_DEVICES")) plug = std::make_unique<sim::PluggedPrinter>(printer);
  }
  sim::RemotePrinter printer;
  std::unique_ptr<sim::PluggedPrinter> plug;
};

Printer& Plugged() {
  static Printer printer;
  return printer;
}

void ThroughTheStack(benchmark::State& state) {
  Plugged();
  const platform::BundlePtr framework =
      platform::OpenBundle((test::StageFolder() / "Library/Frameworks/PrinterLink.framework").string());
  printer::link::CreateController* create = nullptr;
  printer::link::DestroyController* destroy = nullptr;
  if (!framework || !platform::BindClass(*framework, printer::link::kControllerClassName, create) ||
      !framework->Bind(printer::link::kDestroyControllerEntry, destroy)) {
    state.SkipWithError("no PrinterLink");
    return;
  }
  printer::link::OlvexPrinterAccessController* facade = create(nullptr);
  for (auto _ : state) {
    const auto reply = facade->AppletDataWithAddress(kAddress);
    if (!reply) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(reply);
  }
  destroy(facade);
}

void BareExchange(benchmark::State& state) {
  Plugged();
  for (auto _ : state) {
    const auto device = platform::usb::FindDevice([](const platform::usb::DeviceInfo& info) {
      return info.name == "Sim Printer" && !info.settings.empty() && info.settings[0].interfaceClass == 7;
    });
    platform::usb::Interface usb;
    if (!device || usb.Open(*device, device->settings[0]) != platform::usb::Status::kOk) {
      state.SkipWithError("no printer");
      break;
    }
    std::uint8_t reply[1024];
    usb.Write(sim::PluggedPrinter::kOut, kCdRequest, 5000ms);
    const platform::usb::Transfer got = usb.Read(sim::PluggedPrinter::kIn, reply, 5000ms);
    if (!got || got.length == 0) state.SkipWithError("no reply");
    usb.Close();
    benchmark::DoNotOptimize(reply);
  }
}

BENCHMARK(BareExchange)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThroughTheStack)->Unit(benchmark::kMicrosecond);

}  // namespace
