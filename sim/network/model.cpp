#include <optional>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "sim/network/api/server.h"
#include "sim/office/api/office.h"

namespace sim {
namespace {

constexpr char kDataSourceName[] = "Sim Network";
// The same scanner, whose data source reaches it by the second protocol.
constexpr char kIsDataSourceName[] = "Sim Network IS";

// The second protocol without whole images: every block is asked for by its acknowledgement.
constexpr std::string_view kWithoutExtendedImages = "no-extended-images";

constexpr std::pair<std::string_view, void (ScanServer::*)(bool)> kServerFaults[] = {
    {"in-use", &ScanServer::SetInUse},
    {"silent", &ScanServer::SetSilent},
    {"trickle", &ScanServer::SetTrickle},
};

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

class Network : public Simulation {
 public:
  Network(const ModelOptions& options, NetProtocol protocol)
      : scanner_({.product = protocol == NetProtocol::kIs ? kIsDataSourceName : kDataSourceName}),
        server_(scanner_, {.protocol = protocol, .extendedImages = options.fault != kWithoutExtendedImages}),
        settings_(server_, protocol == NetProtocol::kIs ? kIsDataSourceName : kDataSourceName) {
    PrepareOfficeScanner(scanner_, options);
    for (const auto& [name, set] : kServerFaults) (server_.*set)(name == options.fault);
  }

 private:
  Scanner scanner_;
  ScanServer server_;
  ConnectionSettings settings_;
};

template <NetProtocol kProtocol>
std::unique_ptr<Simulation> Start(const ModelOptions& options) {
  return std::make_unique<Network>(options, kProtocol);
}

Model ModelOf(std::string_view name, std::unique_ptr<Simulation> (*start)(const ModelOptions&)) {
  Model model{name, OfficeModel().faults, start};
  for (const auto& fault : kServerFaults) model.faults.push_back(fault.first);
  if (start == Start<NetProtocol::kIs>) model.faults.push_back(kWithoutExtendedImages);
  return model;
}

}  // namespace

ScannerConfig NetworkScannerConfig() { return {.product = kDataSourceName}; }

Model NetworkModel() { return ModelOf("network", Start<NetProtocol::kNt>); }

Model NetworkIsModel() { return ModelOf("network-is", Start<NetProtocol::kIs>); }

}  // namespace sim
