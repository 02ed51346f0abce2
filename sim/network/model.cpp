#include "sim/network/api/server.h"
#include "sim/office/api/office.h"

namespace sim {
namespace {

constexpr std::pair<std::string_view, void (ScanServer::*)(bool)> kServerFaults[] = {
    {"in-use", &ScanServer::SetInUse},
    {"silent", &ScanServer::SetSilent},
    {"trickle", &ScanServer::SetTrickle},
};

class Network : public Simulation {
 public:
  explicit Network(const ModelOptions& options) {
    PrepareOfficeScanner(scanner_, options);
    for (const auto& [name, set] : kServerFaults) (server_.*set)(name == options.fault);
  }

 private:
  Scanner scanner_{NetworkScannerConfig()};
  ScanServer server_{scanner_};
};

std::unique_ptr<Simulation> Start(const ModelOptions& options) { return std::make_unique<Network>(options); }

}  // namespace

ScannerConfig NetworkScannerConfig() { return {.product = "Sim Network"}; }

Model NetworkModel() {
  Model model{"network", OfficeModel().faults, Start};
  for (const auto& fault : kServerFaults) model.faults.push_back(fault.first);
  return model;
}

}  // namespace sim
