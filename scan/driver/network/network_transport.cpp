#include "scan/driver/network/network_transport.h"

#include "scan/driver/network/net_scan_cmd.h"
#include "scan/driver/network/nt_client.h"
#include "scan/shared/api/hw_file_info.h"

namespace PMDD {
namespace {

constexpr std::uint32_t kClientTimeout = 300;  // seconds

bool IsExtendedCommandType(std::uint16_t type) { return type == 1 || type == 3; }

class NtScanner final : public INetworkScanner {
 public:
  NtScanner(RegInfo& reg, CErrorHandler& error) : device_(reg), error_(error) {}

  bool IsUsable() const { return device_.IsInitialized(); }

  bool GetScanServerSupportFunction(char* address) override {
    NetClient client(&device_);
    const std::uint32_t result = client.NetworkConnect(address);
    if (result == net::kOk) return true;
    // A reply that is not of this protocol means that something else answers at the address.
    error_.SetError(result == net::kWrongMagic ? kPMErrGeneral : CErrorHandler::MapOldNetError(result));
    if (result != net::kNewerServer) device_.Close();
    return result == net::kNewerServer;
  }

  std::unique_ptr<GeneralCmd> CreateCommandSet(const Model& model) override {
    auto link = std::make_unique<NetLink>(std::make_unique<NetClient>(&device_), error_);
    if (IsExtendedCommandType(model.description.wCommandType) && net::ServerCan(net::kExtendedCommands)) {
      auto set = std::make_unique<NetExtScanCmdThread>(model, std::move(link));
      set->SetClientTimeout(kClientTimeout);
      return set;
    }
    auto set = std::make_unique<NetStdScanCmd>(model, std::move(link));
    set->SetClientTimeout(kClientTimeout);
    return set;
  }

  void Abort() override { device_.Abort(); }
  bool CancelInit() override { return false; }

 private:
  NetDevice device_;
  CErrorHandler& error_;
};

}  // namespace

NetProtocolType GetNetworkProtocolType(const HwFileInfo& description) {
  return description.wNetworkProtocol == 1 ? NetProtocolType::kIs : NetProtocolType::kNt;
}

std::unique_ptr<INetworkScanner> CreateNetworkScanner(RegInfo& reg, const Model& model) {
  if (GetNetworkProtocolType(model.description) == NetProtocolType::kNt) {
    auto scanner = std::make_unique<NtScanner>(reg, model.error);
    if (scanner->IsUsable()) return scanner;
  }
  model.error.SetError(kPMErrDeviceMissing);
  return nullptr;
}

}  // namespace PMDD
