// olvex-buttonhost: a small push-button host. It loads ButtonWatch for one scanner, runs a run loop for it, and lets it
// go on Ctrl-C or SIGTERM.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "CLI/CLI.hpp"
#include "platform/core/api/bundle.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/usb.h"

namespace {

// Set by the signal handlers and read by the loop in main, this flag is all that they share. main
// settles on a location and a bundle, binds the plug-in's two entry points, starts it, and turns
// the run loop until the flag is set. The stop call is made only after a successful start.
volatile std::sig_atomic_t stopping = 0;

using Start = std::int32_t (*)(const std::uint32_t*, const std::uint32_t*, const std::uint8_t*, std::uint32_t);
using Stop = std::int32_t (*)();

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Watches one scanner's buttons through ButtonWatch.");
  std::string bundlePath;
  std::uint32_t location = 0;
  app.add_option("bundle", bundlePath, "ButtonWatch.bundle, or a folder of the installation's Library/Olvex/Buttons")
      ->required();
  app.add_option("--location", location, "The scanner's USB location; by default the first of the maker's scanners");
  CLI11_PARSE(app, argc, argv);

  // 0 stands for "not given", so a location from the command line is used as it is, without
  // looking for a device.
  if (location == 0) {
    const auto device = platform::usb::FindDevice([](const platform::usb::DeviceInfo& d) {
      return d.bus == platform::usb::Bus::kUsb && d.vendor == platform::usb::MakerVendorId();
    });
    if (!device) {
      std::fprintf(stderr, "olvex-buttonhost: no scanner is plugged in.\n");
      return 1;
    }
    location = device->location;
  }
  // A scanner's folder holds ButtonWatch beside its interpreter.
  if (const auto inside = std::filesystem::path(bundlePath) / "Contents/PlugIns/ButtonWatch.bundle";
      std::filesystem::is_directory(inside)) {
    bundlePath = inside.string();
  }
  platform::BundlePtr bundle = platform::OpenBundle(bundlePath);
  Start start = nullptr;
  Stop stop = nullptr;
  // Both entry points must be found before either is called, so a plug-in that was started can
  // also be stopped.
  if (!bundle || !bundle->Bind("TWAINButtonPluginStart", start) || !bundle->Bind("TWAINButtonPluginStop", stop)) {
    std::fprintf(stderr, "olvex-buttonhost: %s is no push-button plug-in.\n", bundlePath.c_str());
    return 1;
  }
  const std::uint32_t noFireWire[2] = {0, 0};
  const std::uint8_t block[512] = {};
  if (const std::int32_t result = start(&location, noFireWire, block, 0); result != 0) {
    std::fprintf(stderr, "olvex-buttonhost: the plug-in did not start (%d).\n", static_cast<int>(result));
    return 1;
  }
  // Installed only once the plug-in runs; until then a signal ends the process in the default way.
  // The handler does no more than set the flag, as little else is allowed inside one.
  std::signal(SIGINT, [](int) { stopping = 1; });
  std::signal(SIGTERM, [](int) { stopping = 1; });
  // Each turn is limited to 200 ms, so the flag is looked at again even when no event arrives.
  const auto loop = platform::RunLoop::Current();
  while (!stopping) loop->RunOnce(std::chrono::milliseconds(200));
  stop();
  return 0;
}
