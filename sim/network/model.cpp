#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/snmp_agent.h"
#include "sim/network/api/server.h"
#include "sim/office/api/office.h"

namespace sim {
namespace {

constexpr char kDataSourceName[] = "Sim Network";
// The same scanner, whose data source reaches it by the second protocol.
constexpr char kIsDataSourceName[] = "Sim Nexthop IS";

// Where real scanners listen, and thus where probes are sent.
constexpr std::uint16_t kScannerPort = 1865;
constexpr std::size_t kMacDigits = 12;

// The second protocol without whole images: every block is asked for by its acknowledgement.
constexpr std::string_view kWithoutExtendedImages = "no-extended-images";
// The older scanner names itself as no model of its data source.
constexpr std::string_view kForeignName = "foreign-name";
constexpr char kForeignScanner[] = "Rival X1";

constexpr std::pair<std::string_view, void (ScanServer::*)(bool)> kServerFaults[] = {
    {"in-use", &ScanServer::SetInUse},
    {"silent", &ScanServer::SetSilent},
    {"trickle", &ScanServer::SetTrickle},
};

// Faults of the first protocol's connect reply and status reply.
constexpr std::pair<std::string_view, bool ServerConfig::*> kNtReplyFaults[] = {
    {"no-nt-header", &ServerConfig::foreignMagic},
    {"protocol-0", &ServerConfig::noProtocol},
    {"long-connect-reply", &ServerConfig::longGreeting},
    {"long-status-reply", &ServerConfig::longStatus},
};
// Faults of the first block of image data, over either protocol.
constexpr std::pair<std::string_view, BlockFault> kBlockFaults[] = {
    {"close-mid-block", BlockFault::kCloseMidBlock},
    {"stall-mid-page", BlockFault::kStallMidBlock},
    {"huge-length", BlockFault::kHugeLength},
    {"over-length", BlockFault::kOverLength},
};
// The second protocol's flood of events in the middle of a scan.
constexpr std::string_view kEventFlood = "event-flood";

constexpr std::uint8_t kRefusals[] = {1, 2, 3, 4, 5, 6, 7, 8, 64, 65};
constexpr std::string_view kRefusalFaults[] = {"status-1", "status-2", "status-3", "status-4",  "status-5",
                                               "status-6", "status-7", "status-8", "status-64", "status-65"};
static_assert(std::size(kRefusals) == std::size(kRefusalFaults));

struct Variant {
  NetProtocol protocol;
  const char* dataSource;
  bool namedInStatus = false;
};

constexpr Variant kNt{NetProtocol::kNt, kDataSourceName};
constexpr Variant kIs{NetProtocol::kIs, kIsDataSourceName};
constexpr Variant kOldNt{NetProtocol::kNt, kDataSourceName, true};

// "ADDRESS[:PORT]": an IPv6 address has brackets when a port follows, and the port is the scanners' own without one.
void ParseListen(std::string_view text, ServerConfig& config) {
  std::string_view address = text;
  std::optional<std::string_view> port;
  if (text.starts_with('[')) {
    const std::size_t end = text.find(']');
    if (end == std::string_view::npos || (end + 1 < text.size() && text[end + 1] != ':')) {
      throw std::runtime_error("--listen takes [IPV6]:PORT, not " + std::string(text));
    }
    address = text.substr(1, end - 1);
    if (end + 1 < text.size()) port = text.substr(end + 2);
  } else if (std::ranges::count(text, ':') == 1) {
    address = text.substr(0, text.find(':'));
    port = text.substr(text.find(':') + 1);
  }
  config.address = address;
  config.port = kScannerPort;
  if (!port) return;
  const bool digits =
      !port->empty() && port->size() <= 5 && std::ranges::all_of(*port, [](char c) { return c >= '0' && c <= '9'; });
  const unsigned long number = digits ? std::stoul(std::string(*port)) : 0;
  if (number == 0 || number > 0xFFFF)
    throw std::runtime_error("--listen takes a port of 1 to 65535, not " + std::string(text));
  config.port = static_cast<std::uint16_t>(number);
}

ServerConfig ConfigFor(const ModelOptions& options, const Variant& variant) {
  ServerConfig config{.protocol = variant.protocol, .extendedImages = options.fault != kWithoutExtendedImages};
  if (!options.listen.empty()) ParseListen(options.listen, config);
  if (!options.mac.empty()) {
    if (options.mac.size() != kMacDigits ||
        !std::ranges::all_of(options.mac, [](unsigned char c) { return std::isxdigit(c); })) {
      throw std::runtime_error("--mac takes twelve hexadecimal digits, not " + options.mac);
    }
    config.mac = options.mac;
  }
  for (const auto& [name, flag] : kNtReplyFaults) config.*flag = name == options.fault;
  for (const auto& [name, fault] : kBlockFaults) {
    if (name == options.fault) config.blockFault = fault;
  }
  config.eventFlood = variant.protocol == NetProtocol::kIs && options.fault == kEventFlood;
  for (std::size_t i = 0; i < std::size(kRefusals); ++i) {
    if (kRefusalFaults[i] == options.fault) config.refusal = kRefusals[i];
  }
  return config;
}

ScannerConfig ScannerFor(const ModelOptions& options, const Variant& variant) {
  ScannerConfig config{.product = variant.dataSource, .appliesToneTables = options.appliesToneTables};
  if (variant.namedInStatus) config.statusName = options.fault == kForeignName ? kForeignScanner : variant.dataSource;
  return config;
}

bool IsSearchFault(std::string_view fault) {
  return std::ranges::find(kHostFaultNames, fault) != std::end(kHostFaultNames) ||
         std::ranges::find(kSnmpFaultNames, fault) != std::end(kSnmpFaultNames);
}

// Points the user's settings of the data source at the server for as long as it runs, as the settings utility would,
// and puts back what was there before.
class ConnectionSettings {
 public:
  ConnectionSettings(const ScanServer& server, std::string_view dataSource) {
    const platform::FileRef preferences = platform::FolderPath(platform::Folder::kPreferences);
    const auto folder = platform::EnsureFolder(preferences / kVendorFolderName / kSettingsFolderName / dataSource);
    if (!folder) return;
    const auto file = platform::MakeFSSpec(*folder, kSettingsFileName);
    if (file.error != platform::kNoErr && file.error != platform::kFileNotFound) return;
    file_ = *file;
    // A missing file is made with a blank record, which answers false.
    OlSettingPrefs old{};
    if (OlGetResSettingInfo(&*file_, &old, true)) old_ = old;

    const bool v6 = server.Address().find(':') != std::string::npos;
    const std::string address =
        (v6 ? "[" + server.Address() + "]" : server.Address()) + ":" + std::to_string(server.Port());
    OlSettingPrefs record{.version = kNewRecordVersion, .useNetwork = 1};
    record.addresses[0].Assign(address);
    OlSetResSettingInfo(&*file_, &record);
  }

  ~ConnectionSettings() {
    if (!file_) return;
    if (old_) {
      OlSetResSettingInfo(&*file_, &*old_);
    } else {
      platform::DeleteItem(platform::FileRef(*file_));
    }
  }

 private:
  std::optional<FSSpec> file_;
  std::optional<OlSettingPrefs> old_;
};

// A server given its own address stands for a scanner elsewhere on the network, which the user's settings have yet to
// name; otherwise it is reached through them.
class Network : public Simulation {
 public:
  Network(const ModelOptions& options, const Variant& variant)
      : scanner_(ScannerFor(options, variant)), server_(scanner_, ConfigFor(options, variant)) {
    PrepareOfficeScanner(scanner_, options);
    for (const auto& [name, set] : kServerFaults) (server_.*set)(name == options.fault);
    if (options.listen.empty()) settings_.emplace(server_, variant.dataSource);
    if (options.discoverable) {
      const std::string product = options.product.empty() ? variant.dataSource : options.product;
      const NetDevice device{.mac = MacBytes(ConfigFor(options, variant).mac),
                             .address = server_.Address(),
                             .interfaceName = product,
                             .model = product,
                             .deviceId = "MFG:OLVEX;MDL:" + product + ";"};
      SnmpAgentOptions agent{
          .address = server_.Address(),
          .objects = InterfaceFirmwareObjects(options.interfaceFirmware.empty() ? "1.00" : options.interfaceFirmware)};
      SetNamedSnmpFault(options.fault, agent);
      // Only the faults of the device id give the agent one, so that its objects have something to strike.
      if (agent.deviceIdInteger || agent.deviceIdBom) agent.deviceId = device.deviceId;
      // The agent answers before the search does, so that a program that has found the scanner can ask it.
      snmp_.emplace(std::move(agent));
      search_.emplace(std::vector{device});
      NetFaults faults;
      SetNamedHostFault(options.fault, server_.Address(), faults);
      search_->SetFaults(faults);
    } else if (IsSearchFault(options.fault)) {
      throw std::runtime_error("--fault " + options.fault + " needs --discoverable");
    }
  }
  void PutRight() override { PutOfficeScannerRight(scanner_); }

 private:
  static std::array<std::uint8_t, 6> MacBytes(const std::string& digits) {
    std::array<std::uint8_t, 6> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return bytes;
  }

  Scanner scanner_;
  ScanServer server_;
  std::optional<ConnectionSettings> settings_;
  // What a scanner that is found on the network answers beside its scanning port.
  std::optional<NetDeviceHost> search_;
  std::optional<SnmpAgent> snmp_;
};

template <const Variant& kVariant>
std::unique_ptr<Simulation> Start(const ModelOptions& options) {
  return std::make_unique<Network>(options, kVariant);
}

template <const Variant& kVariant>
Model ModelOf(std::string_view name) {
  Model model{name, OfficeModel().faults, Start<kVariant>, true, true, true};
  for (const auto& fault : kServerFaults) model.faults.push_back(fault.first);
  for (const auto& fault : kBlockFaults) model.faults.push_back(fault.first);
  if (kVariant.protocol == NetProtocol::kIs) {
    model.faults.push_back(kWithoutExtendedImages);
    model.faults.push_back(kEventFlood);
  }
  if (kVariant.protocol == NetProtocol::kNt) {
    for (const auto& fault : kNtReplyFaults) model.faults.push_back(fault.first);
    model.faults.insert(model.faults.end(), std::begin(kRefusalFaults), std::end(kRefusalFaults));
  }
  if (kVariant.namedInStatus) model.faults.push_back(kForeignName);
  // Those of a scanner found on the network, with --discoverable.
  model.faults.insert(model.faults.end(), std::begin(kHostFaultNames), std::end(kHostFaultNames));
  model.faults.insert(model.faults.end(), std::begin(kSnmpFaultNames), std::end(kSnmpFaultNames));
  return model;
}

}  // namespace

ScannerConfig NetworkScannerConfig() { return {.product = kDataSourceName}; }

Model NetworkModel() { return ModelOf<kNt>("network"); }

Model NetworkIsModel() { return ModelOf<kIs>("network-is"); }

Model NetworkOldModel() { return ModelOf<kOldNt>("network-old"); }

}  // namespace sim
