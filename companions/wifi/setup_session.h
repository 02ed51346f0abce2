// One cable-less setup from the computer's side: the check, the move onto the setup network, the address it gives,
// (for the device's own access point) the connection to that, and the way back. Both shared objects run one each.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "companions/wifi/api/ovsf.h"
#include "platform/wifi/api/network_manager.h"

namespace ovsf {

// The bundle's one NetworkManager client, which both objects share. Connected at first use; null without a bus.
class WifiLink {
 public:
  static std::shared_ptr<WifiLink> Shared();
  platform::wifi::Client* Client();

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::wifi::Client> client_;
};

enum class SetupKind { kAdHoc, kOwnAccessPoint };

class SetupSession {
 public:
  SetupSession(std::shared_ptr<WifiLink> link, SetupKind kind, OVSFCablelessSetupProtocol* owner);
  // A setup still under way ends here, so that the computer is not left on the setup network.
  ~SetupSession();

  bool IsSetupNow() const;
  bool IsOnSetupNetwork() const;
  std::int32_t ErrorLevel() const;
  std::optional<OVSFCablelessSetupCapability> Capability(const std::string& hwType);
  std::optional<OVSFWirelessProperty> SetupProperty() const;
  OVSFCablelessSetupDelegate* Delegate() const;
  void SetDelegate(OVSFCablelessSetupDelegate* delegate);
  bool Check(const std::string& hwType, std::optional<OVSFCablelessSetupError>* error);
  bool Run(const std::string& hwType);
  bool End();
  bool CheckAfter();
  std::optional<OVSFIPAddressInfo> Address();
  bool Connect(const OVSFConnectionProperty& property);
  // Makes a pending run, connection or check give up soon, and every read that `Abortable` runs at that moment.
  void Abort();

  // Runs `work` with a cancel flag that an abort sets while the work runs.
  template <class Work>
  auto Abortable(Work&& work) {
    std::atomic<bool> aborted = false;
    const Listed listed(*this, aborted);
    return work(&aborted);
  }

  WifiLink& Link() const { return *link_; }

 private:
  // Puts the network from before the setup back; the level tells how that went.
  void RestoreHome(platform::wifi::Client& client, bool force = false);
  // A join that did not come about: the computer goes back to the network from before, and the session ends. False.
  bool GiveUpJoin(platform::wifi::Client& client, platform::wifi::Failure failure);
  bool IsHomeActive(platform::wifi::Client& client);
  void Forget();
  std::string WifiDevice(platform::wifi::Client& client);
  void NoteFailure(platform::wifi::Failure failure);
  void StartWatch(const std::string& device);
  void StopWatch();
  void Watch(const std::string& device, const std::stop_token& stop);

  const std::shared_ptr<WifiLink> link_;
  const SetupKind kind_;
  OVSFCablelessSetupProtocol* const owner_;

  // One operation at a time; the state below is read by others meanwhile.
  std::mutex operation_;
  mutable std::mutex state_;
  bool inSetup_ = false;
  bool onSetupNetwork_ = false;
  std::int32_t errorLevel_ = kOVSFNothingChanged;
  std::optional<platform::wifi::CurrentNetwork> home_;
  std::optional<OVSFWirelessProperty> homeProperty_;
  std::string device_;
  std::string setupActive_;
  std::atomic<bool> abort_ = false;
  const std::atomic<bool> never_ = false;

  // The cancel flags of the reads under way, which an abort sets.
  class Listed {
   public:
    Listed(SetupSession& session, std::atomic<bool>& flag);
    ~Listed();
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

   private:
    SetupSession& session_;
    std::atomic<bool>& flag_;
  };
  std::mutex readsMutex_;
  std::vector<std::atomic<bool>*> reads_;

  // Held while the delegate is told, so that a delegate that is replaced hears nothing afterwards.
  mutable std::mutex delegateMutex_;
  OVSFCablelessSetupDelegate* delegate_ = nullptr;

  std::mutex watchMutex_;
  std::condition_variable_any watchWake_;
  std::jthread watcher_;
};

}  // namespace ovsf
