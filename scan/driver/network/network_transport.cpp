/*
 * Picks the network transport for a model and builds the command set that runs over it. The driver
 * first has GetScanServerSupportFunction make the connect exchange, then asks for a command set,
 * whose kind depends on what the server is known to support. Each scanner object owns its device,
 * while the clients inside the command sets hold only a pointer to it, so a command set must not
 * be used after its scanner is gone.
 */
#include "scan/driver/network/network_transport.h"

#include "scan/driver/network/is_client.h"
#include "scan/driver/network/net_scan_cmd.h"
#include "scan/driver/network/nt_client.h"
#include "scan/shared/api/hw_file_info.h"

namespace PMDD {
namespace {

constexpr std::uint32_t kClientTimeout = 300;  // seconds

bool IsExtendedCommandType(std::uint16_t type) { return type == 1 || type == 3; }

std::unique_ptr<GeneralCmd> CommandSetFor(const Model& model, std::unique_ptr<INetClient> client,
                                          CErrorHandler& error) {
  auto link = std::make_unique<NetLink>(std::move(client), error);
  // Extended commands need both the model and the server. A model of type 3 on a server without
  // them gets the standard set.
  if (IsExtendedCommandType(model.description.wCommandType) && net::ServerCan(net::kExtendedCommands)) {
    auto set = std::make_unique<NetExtScanCmdThread>(model, std::move(link));
    set->SetClientTimeout(kClientTimeout);
    return set;
  }
  auto set = std::make_unique<NetStdScanCmd>(model, std::move(link));
  set->SetClientTimeout(kClientTimeout);
  return set;
}

// Reports a connect exchange; true when the scanner can be used.
bool Connected(std::uint32_t result, CErrorHandler& error) {
  if (result == net::kOk) return true;
  // A reply that is not of this protocol means that something else answers at the address.
  error.SetError(result == net::kWrongMagic ? kPMErrGeneral : CErrorHandler::MapOldNetError(result));
  // A newer server is usable, yet its error word has been set above; so true does not mean that
  // the error handler was left alone. An older server gives false.
  return result == net::kNewerServer;
}

// The transport is found and connected only once the driver holds it, so that a cancel can reach it meanwhile.
class IsScanner final : public INetworkScanner {
 public:
  IsScanner(const RegInfo& reg, CErrorHandler& error) : reg_(reg), error_(error) {}

  bool GetScanServerSupportFunction(char* address) override {
    if (const std::uint32_t word = device_.Initialize(reg_.Get()); word != kPMNoError) {
      // Closing drops whatever the failed initialization had set up before the error is reported.
      device_.Close();
      return error_.Fail(word);
    }
    CNetClientIS4ISD client(&device_);
    return Connected(client.NetworkConnect(address), error_);
  }

  std::unique_ptr<GeneralCmd> CreateCommandSet(const Model& model) override {
    return CommandSetFor(model, std::make_unique<CNetClientIS4ISD>(&device_, &error_), error_);
  }

  void Abort() override { device_.Close(); }
  // Closing the device is what breaks off an initialization under way; true tells the caller that
  // this transport acted on the cancel.
  bool CancelInit() override {
    device_.Close();
    return true;
  }

 private:
  const OwnedRegInfo reg_;
  CNetDeviceIS device_;
  CErrorHandler& error_;
};

class NtScanner final : public INetworkScanner {
 public:
  NtScanner(RegInfo& reg, CErrorHandler& error) : device_(reg), error_(error) {}

  bool IsUsable() const { return device_.IsInitialized(); }

  bool GetScanServerSupportFunction(char* address) override {
    NetClient client(&device_);
    const std::uint32_t result = client.NetworkConnect(address);
    // The device stays open for just the two results that Connected accepts, so that the command
    // set can go on using the connection.
    if (result != net::kOk && result != net::kNewerServer) device_.Close();
    return Connected(result, error_);
  }

  std::unique_ptr<GeneralCmd> CreateCommandSet(const Model& model) override {
    return CommandSetFor(model, std::make_unique<NetClient>(&device_), error_);
  }

  void Abort() override { device_.Abort(); }
  // Nothing is done here, and false says so; Abort is the way to break off this transport.
  bool CancelInit() override { return false; }

 private:
  NetDevice device_;
  CErrorHandler& error_;
};

}  // namespace

NetProtocolType GetNetworkProtocolType(const HwFileInfo& description) {
  // Only the value 1 selects IS; any other value, known or not, falls to NT.
  return description.wNetworkProtocol == 1 ? NetProtocolType::kIs : NetProtocolType::kNt;
}

// An IS scanner is returned untested, and its setup errors appear at the connect exchange. An NT
// device is set up by the constructor, so its failure shows here as null.
std::unique_ptr<INetworkScanner> CreateNetworkScanner(RegInfo& reg, const Model& model) {
  if (GetNetworkProtocolType(model.description) == NetProtocolType::kIs) {
    return std::make_unique<IsScanner>(reg, model.error);
  }
  auto scanner = std::make_unique<NtScanner>(reg, model.error);
  if (scanner->IsUsable()) return scanner;
  model.error.SetError(kPMErrDeviceMissing);
  return nullptr;
}

}  // namespace PMDD
