// The devices of the wizard's end-to-end test, on the network of the namespace that runs this program: the
// configurable scanner that the wizard sets up, and a configurable printer that answers only requests sent to all.
// It says "ready" on standard output once both listen. SIGUSR1 writes what the scanner holds now to the report file;
// SIGUSR2 silences both devices, or lets them answer again; SIGTERM or SIGINT ends the program.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"

namespace {

constexpr char kScannerPassword[] = "scan-admin";
constexpr char kPrinterPassword[] = "print-admin";

std::vector<sim::NetDevice> Devices() {
  sim::NetDevice scanner;
  scanner.kind = sim::NetDevice::Kind::kScanner;
  scanner.mac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x21};
  scanner.model = "Sim Scanner";
  scanner.deviceId = "MFG:OLVEX;MDL:Sim Scanner;";
  scanner.address = "192.0.2.2";
  // Automatic addressing from the factory; silent for three seconds once it takes its new address.
  scanner.setup = sim::SetupProfile{.password = kScannerPassword, .autoIp = 20, .rebootTime = std::chrono::seconds(3)};

  sim::NetDevice printer;
  printer.kind = sim::NetDevice::Kind::kPrinter;
  printer.mac = {0x02, 0x00, 0x4F, 0x4C, 0x58, 0x31};
  printer.model = "Sim Net Printer";
  printer.deviceId = "MFG:OLVEX;MDL:Sim Net Printer;";
  printer.address = "192.0.2.3";
  printer.broadcastOnly = true;
  printer.setup = sim::SetupProfile{.password = kPrinterPassword};
  return {scanner, printer};
}

std::string Hex(const platform::Bytes& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// One "name value" line each, written whole before its rename so that the test never reads half a report.
void Report(sim::NetDeviceHost& host, bool silent, const std::string& path) {
  std::string text = "requests " + std::to_string(host.Requests().size()) + "\n";
  text += std::string("silent ") + (silent ? "yes" : "no") + "\n";
  host.WithDevice(0, [&](sim::SetupDevice& scanner) {
    text += "address " + scanner.Address() + "\n";
    text += "tcpip " + Hex(scanner.Setting(0, 0x0010)) + "\n";
    text += "reboots " + std::to_string(scanner.Reboots()) + "\n";
    text += std::string("rebooting ") + (scanner.Rebooting() ? "yes" : "no") + "\n";
  });
  const std::string partial = path + ".partial";
  { std::ofstream(partial) << text; }
  std::rename(partial.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: lan_devices REPORT_FILE\n";
    return 2;
  }
  // Blocked before the host starts its threads, so that only the wait below takes them.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::unique_ptr<sim::NetDeviceHost> host;
  try {
    host = std::make_unique<sim::NetDeviceHost>(Devices());
  } catch (const std::exception& error) {
    std::cerr << "the devices cannot listen: " << error.what() << "\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  bool silent = false;
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return 1;
    if (received == SIGUSR1) {
      Report(*host, silent, argv[1]);
    } else if (received == SIGUSR2) {
      silent = !silent;
      host->SetFaults(sim::NetFaults{.silent = silent});
    } else {
      return 0;
    }
  }
}
