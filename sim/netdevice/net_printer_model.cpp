/*
 * Simulates a single network printer whose configuration service is reachable over HTTP-style
 * framing on port 80, over USB and alongside a setup protocol host. One ConfigService stands
 * behind the server and the USB printer, and it shares its state with the host. The option's fault
 * name is compared with several groups of names, which steer the service, its framing, the host or
 * the device's setup profile. The model at the end lists these names and builds the simulation
 * from the options.
 */
#include "sim/netdevice/api/net_printer_model.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "sim/netdevice/api/config_service.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/usb_printer.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

// Read both when a fault is applied and when the model lists its names, so a new row serves both.
// "service-silent" silences the service, while plain "silent" goes to the host's faults.
constexpr std::pair<std::string_view, ServiceFault> kServiceFaults[] = {
    {"receiver-fault", ServiceFault::kReceiverFault},
    {"sender-fault", ServiceFault::kSenderFault},
    {"wrong-relates-to", ServiceFault::kWrongRelatesTo},
    {"charset", ServiceFault::kCharset},
    {"status-500", ServiceFault::kStatus500},
    {"service-silent", ServiceFault::kSilent},
    {"oversize", ServiceFault::kOversize},
};
// Unlike the table above, each of these is tested by hand below and listed by hand in the model; a
// new name needs both.
constexpr std::string_view kSilent = "silent", kLate = "late", kNoisy = "noisy", kEmpty = "empty",
                           kTruncated = "truncated", kBusy = "busy", kHugeCount = "huge-count",
                           kAnnounceReturn = "announce-return";
constexpr std::string_view kChunked = "chunked", kUntilClose = "until-close";
constexpr std::uint16_t kServicePort = 80;

std::array<std::uint8_t, 6> ParseMac(const std::string& text) {
  std::array<std::uint8_t, 6> mac{};
  unsigned bytes[6];
  // The length is checked first because sscanf would ignore anything after the twelfth digit. All
  // six conversions must succeed, or part of bytes would be read unset. "0123456789ab" gives 01 23
  // 45 67 89 ab.
  if (text.size() != 12 || std::sscanf(text.c_str(), "%2x%2x%2x%2x%2x%2x", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                                       &bytes[4], &bytes[5]) != 6) {
    throw std::runtime_error("--mac takes twelve hex digits");
  }
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(bytes[i]);
  return mac;
}

class NetPrinter : public Simulation {
 public:
  // The service is built from device_'s address and MAC, so device_ must stay declared before
  // service_.
  explicit NetPrinter(const ModelOptions& options)
      : device_(Device(options)),
        service_(DefaultServiceGroups(device_.mac, device_.address.empty() ? "0.0.0.0" : device_.address)) {
    for (const auto& [name, fault] : kServiceFaults) {
      if (options.fault == name) service_.SetFault(fault);
    }
    if (options.fault == kChunked) service_.SetFraming(ServiceFraming::kChunked);
    if (options.fault == kUntilClose) service_.SetFraming(ServiceFraming::kUntilClose);
    NetFaults faults{
        .silent = options.fault == kSilent,
        .delay = options.fault == kLate ? 1500ms : 0ms,
        .garbage = options.fault == kNoisy,
        .empty = options.fault == kEmpty,
        .truncated = options.fault == kTruncated,
        .groupCount = options.fault == kHugeCount ? std::optional<std::uint32_t>(0x7FFFFFFF) : std::nullopt,
        .busy = options.fault == kBusy};
    SetNamedHostFault(options.fault, options.listen, faults);
    // Each way in is opened only once the service has its faults and framing, and the service listens before the
    // setup protocol answers, so that a program that has found the printer there can reach its service at once.
    server_.emplace(service_, kServicePort, options.listen.empty() ? std::string("0.0.0.0") : options.listen);
    usb_.emplace(service_, UsbPrinterOptions{.deviceId = "MFG:OLVEX;MDL:Sim Net Printer;CMD:D4,OJL;CLS:PRINTER;",
                                             .line = UsbPrinterLine::kIeee1284_4});
    host_.emplace(std::vector{device_});
    host_->SetFaults(faults);
    // One printer: what the service writes the setup protocol reads, and the other way round.
    service_.Share(host_->SharedState(0));
  }

 private:
  // Static because it runs in the initialiser list, before any member exists.
  static NetDevice Device(const ModelOptions& options) {
    NetDevice device{.kind = NetDevice::Kind::kPrinter,
                     .address = options.listen,
                     .interfaceName = "Sim Printer Card",
                     .model = "Sim Net Printer",
                     .deviceId = "MFG:OLVEX;MDL:Sim Net Printer;CMD:OJL;",
                     .setup = SetupProfile{.supportTopology = 7, .announceReturn = options.fault == kAnnounceReturn}};
    // Without the option the device keeps the MAC that NetDevice gives it.
    if (!options.mac.empty()) device.mac = ParseMac(options.mac);
    return device;
  }

  NetDevice device_;
  ConfigService service_;
  // Optional so that opening can wait for the constructor's body. Members are destroyed in reverse
  // order, so these three go before the service they work with.
  std::optional<ConfigServiceServer> server_;
  std::optional<UsbPrinter> usb_;  // The same printer on USB, with the same service.
  std::optional<NetDeviceHost> host_;
};

}  // namespace

Model NetPrinterModel() {
  Model model{
      "netprinter",
      {kSilent, kLate, kNoisy, kEmpty, kTruncated, kBusy, kHugeCount, kAnnounceReturn, kChunked, kUntilClose},
      [](const ModelOptions& options) -> std::unique_ptr<Simulation> { return std::make_unique<NetPrinter>(options); },
      true};
  model.ownNetworkUnlessListening = true;
  // Adds the names kept in tables to those listed above, so that the model offers them too.
  for (const auto& fault : kServiceFaults) model.faults.push_back(fault.first);
  model.faults.insert(model.faults.end(), std::begin(kHostFaultNames), std::end(kHostFaultNames));
  return model;
}

}  // namespace sim
