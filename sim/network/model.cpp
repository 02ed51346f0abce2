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

constexpr std::pair<std::string_view, void (ScanServer::*)(bool)> kServerFaults[] = {
    {"in-use", &ScanServer::SetInUse},
    {"silent", &ScanServer::SetSilent},
    {"trickle", &ScanServer::SetTrickle},
};

// Points the user's settings of "Sim Network" at the server for as long as it runs, as the settings utility would,
// and puts back what was there before.
class ConnectionSettings {
 public:
  explicit ConnectionSettings(const ScanServer& server) {
    const platform::FileRef preferences = platform::FolderPath(platform::Folder::kPreferences);
    const auto folder = platform::EnsureFolder(preferences / kVendorFolderName / kSettingsFolderName / kDataSourceName);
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
  explicit Network(const ModelOptions& options) {
    PrepareOfficeScanner(scanner_, options);
    for (const auto& [name, set] : kServerFaults) (server_.*set)(name == options.fault);
  }

 private:
  Scanner scanner_{NetworkScannerConfig()};
  ScanServer server_{scanner_, {.protocol = NetProtocol::kNt}};
  ConnectionSettings settings_{server_};
};

std::unique_ptr<Simulation> Start(const ModelOptions& options) { return std::make_unique<Network>(options); }

}  // namespace

ScannerConfig NetworkScannerConfig() { return {.product = kDataSourceName}; }

Model NetworkModel() {
  Model model{"network", OfficeModel().faults, Start};
  for (const auto& fault : kServerFaults) model.faults.push_back(fault.first);
  return model;
}

}  // namespace sim
