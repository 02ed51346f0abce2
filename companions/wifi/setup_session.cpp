#include "companions/wifi/setup_session.h"

#include <algorithm>

#include "companions/wifi/security.h"

namespace ovsf {
namespace {

using platform::wifi::Failure;

// The manager waits at most 240 s for the address; the watch stops a little later by itself.
constexpr platform::Duration kAddressLimit = std::chrono::seconds(300);
constexpr platform::Duration kAddressPoll = std::chrono::milliseconds(100);

platform::Bytes BytesOf(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

// A request given up before its answer may still be carried out: the home network is then asked for again even if
// it looks up, and NetworkManager, which takes a client's calls in order, replaces whatever the request made.
bool Unsure(Failure failure) { return failure == Failure::kCanceled || failure == Failure::kTimedOut; }

}  // namespace

std::shared_ptr<WifiLink> WifiLink::Shared() {
  static std::mutex mutex;
  static std::weak_ptr<WifiLink> shared;
  const std::lock_guard lock(mutex);
  auto link = shared.lock();
  if (!link) {
    link = std::make_shared<WifiLink>();
    shared = link;
  }
  return link;
}

platform::wifi::Client* WifiLink::Client() {
  const std::lock_guard lock(mutex_);
  if (!client_) {
    auto connected = platform::wifi::Client::Connect();
    if (connected) client_ = std::move(*connected);
  }
  return client_.get();
}

SetupSession::SetupSession(std::shared_ptr<WifiLink> link, SetupKind kind, OVSFCablelessSetupProtocol* owner)
    : link_(std::move(link)), kind_(kind), owner_(owner) {}

SetupSession::Listed::Listed(SetupSession& session, std::atomic<bool>& flag) : session_(session), flag_(flag) {
  const std::lock_guard lock(session_.readsMutex_);
  session_.reads_.push_back(&flag_);
}

SetupSession::Listed::~Listed() {
  const std::lock_guard lock(session_.readsMutex_);
  std::erase(session_.reads_, &flag_);
}

void SetupSession::Abort() {
  abort_ = true;
  const std::lock_guard lock(readsMutex_);
  for (std::atomic<bool>* read : reads_) *read = true;
}

SetupSession::~SetupSession() {
  abort_ = true;
  StopWatch();
  bool pending = false;
  {
    const std::lock_guard lock(state_);
    pending = inSetup_ || onSetupNetwork_;
  }
  if (pending) End();
}

bool SetupSession::IsSetupNow() const {
  const std::lock_guard lock(state_);
  return inSetup_;
}

bool SetupSession::IsOnSetupNetwork() const {
  std::string device, setup;
  {
    const std::lock_guard lock(state_);
    if (!onSetupNetwork_) return false;
    device = device_;
    setup = setupActive_;
  }
  // NetworkManager may have ended it meanwhile (Wi-Fi switched off, the network gone); without an answer the last
  // known state stands.
  auto* client = link_->Client();
  if (!client || setup.empty()) return true;
  auto active = client->ActiveConnection(device);
  return !active || *active == setup;
}

std::int32_t SetupSession::ErrorLevel() const {
  const std::lock_guard lock(state_);
  return errorLevel_;
}

std::optional<OVSFWirelessProperty> SetupSession::SetupProperty() const {
  const std::lock_guard lock(state_);
  if (!inSetup_) return std::nullopt;
  return homeProperty_;
}

OVSFCablelessSetupDelegate* SetupSession::Delegate() const {
  const std::lock_guard lock(delegateMutex_);
  return delegate_;
}

void SetupSession::SetDelegate(OVSFCablelessSetupDelegate* delegate) {
  const std::lock_guard lock(delegateMutex_);
  delegate_ = delegate;
}

void SetupSession::NoteFailure(Failure failure) {
  if (failure != Failure::kGone) return;
  const std::lock_guard lock(state_);
  errorLevel_ = kOVSFWifiControlLost;
}

std::string SetupSession::WifiDevice(platform::wifi::Client& client) {
  auto interfaces = client.WifiInterfaces();
  if (!interfaces || interfaces->empty()) return {};
  return interfaces->front().path;
}

std::optional<OVSFCablelessSetupCapability> SetupSession::Capability(const std::string& hwType) {
  auto* client = link_->Client();
  if (!client) return std::nullopt;
  auto interfaces = client->WifiInterfaces();
  auto on = client->WirelessEnabled();
  if (!interfaces || !on) {
    NoteFailure(interfaces ? on.failure : interfaces.failure);
    return OVSFCablelessSetupCapability{.ReturnCode = -1};
  }
  const bool can = !interfaces->empty() && *on;
  OVSFCablelessSetupCapability capability{.ReturnCode = 0};
  if (kind_ == SetupKind::kAdHoc) {
    capability.CanCablelessSetup = can;
    capability.ESSIDName = SetupNetworkName(hwType);
  } else {
    capability.CanSimpleAPSetup = can;
    capability.CanAutoSetup = true;
  }
  return capability;
}

bool SetupSession::Check(const std::string& hwType, std::optional<OVSFCablelessSetupError>* error) {
  const std::lock_guard operation(operation_);
  {
    // Checked already: the network to come back to is the one from before the first change.
    const std::lock_guard lock(state_);
    if (onSetupNetwork_) return true;
  }
  abort_ = false;
  auto* client = link_->Client();
  if (!client) return false;
  OVSFCablelessSetupError found;
  bool refused = false;
  const auto flag = [&refused](std::optional<bool>& field, bool value) {
    field = value;
    refused = true;
  };

  auto interfaces = client->WifiInterfaces(&abort_);
  auto on = client->WirelessEnabled(&abort_);
  auto active = client->ActiveInterfaces(&abort_);
  if (!interfaces || !on || !active) {
    NoteFailure(!interfaces ? interfaces.failure : !on ? on.failure : active.failure);
    return false;
  }
  if (interfaces->empty() || !*on) flag(found.IsNetworkEnabled, false);
  if (*active > 1) flag(found.HasEnableMultiNIC, true);

  auto current = client->Current(&abort_);
  if (!current && current.failure != Failure::kNotFound) {
    NoteFailure(current.failure);
    return false;
  }
  std::string key;
  bool hasKey = false;
  if (kind_ == SetupKind::kAdHoc && !refused) {
    if (!current) {
      flag(found.IsIllegalWirelessProperty, true);
    } else {
      if (!IsAscii(current->accessPoint.ssid)) flag(found.IsESSIDNotASCIIString, true);
      if (Is5GHz(current->accessPoint.frequency)) flag(found.IsChannelTo5GHzBand, true);
      if (SecurityModeOf(*current) != kOpen) {
        // An authorisation prompt may stay open: an abort ends the wait for the key.
        auto asked = client->Key(current->profile, &abort_, current->wepTxKeyIndex);
        if (asked) {
          key = std::move(*asked);
          hasKey = true;
        } else if (asked.failure == Failure::kCanceled) {
          return false;
        } else if (asked.failure == Failure::kRefused) {
          flag(found.IsPasswordRequestError, true);
        } else if (asked.failure == Failure::kGone) {
          NoteFailure(asked.failure);
          return false;
        } else {
          flag(found.IsPasswordNotFound, true);
        }
      }
      // Someone else's setup network of the same name would take the device.
      auto points = client->AccessPoints(current->device, &abort_);
      const auto name = BytesOf(SetupNetworkName(hwType));
      if (points && std::any_of(points->begin(), points->end(),
                                [&](const auto& point) { return point.adHoc && point.ssid == name; }))
        flag(found.IsExistIBSS, true);
    }
  }
  if (refused) {
    platform::wifi::Wipe(key);
    if (error) *error = found;
    return false;
  }

  const std::lock_guard lock(state_);
  if (current) {
    home_ = *current;
    homeProperty_ = PropertyOf(*current, hasKey ? &key : nullptr);
    device_ = current->device;
  } else {
    home_.reset();
    homeProperty_.reset();
    device_ = interfaces->front().path;
  }
  platform::wifi::Wipe(key);
  inSetup_ = true;
  errorLevel_ = kOVSFNothingChanged;
  return true;
}

bool SetupSession::Run(const std::string& hwType) {
  const std::lock_guard operation(operation_);
  auto* client = link_->Client();
  std::string device;
  {
    const std::lock_guard lock(state_);
    if (!client || !inSetup_ || onSetupNetwork_) return false;
    device = device_;
  }
  const std::string name = SetupNetworkName(hwType);
  platform::wifi::JoinRequest request{.id = name, .ssid = BytesOf(name)};
  if (kind_ == SetupKind::kAdHoc) {
    request.adHoc = true;
    request.channel = kSetupChannel;
    request.ipv4Method = "link-local";
  } else {
    auto points = client->AccessPoints(device, &abort_);
    if (!points) {
      NoteFailure(points.failure);
      Forget();
      return false;
    }
    // The device opens its setup network without a key.
    const auto found = std::find_if(points->begin(), points->end(), [&](const auto& point) {
      return !point.adHoc && point.ssid == request.ssid && point.flags == 0 && point.wpaFlags == 0 &&
             point.rsnFlags == 0;
    });
    if (found == points->end()) {
      Forget();
      return false;
    }
    request.accessPoint = found->path;
  }
  {
    const std::lock_guard lock(state_);
    errorLevel_ = kOVSFChangedRestorable;
  }
  auto joined = client->Join(device, request, abort_);
  if (!joined) return GiveUpJoin(*client, joined.failure);
  {
    const std::lock_guard lock(state_);
    setupActive_ = *joined;
    onSetupNetwork_ = true;
  }
  StartWatch(device);
  return true;
}

bool SetupSession::End() {
  const std::lock_guard operation(operation_);
  StopWatch();
  auto* client = link_->Client();
  bool pending = false;
  {
    const std::lock_guard lock(state_);
    pending = inSetup_ || onSetupNetwork_;
  }
  if (pending && client) RestoreHome(*client);
  Forget();
  return ErrorLevel() == kOVSFNothingChanged;
}

bool SetupSession::CheckAfter() {
  const std::lock_guard operation(operation_);
  auto* client = link_->Client();
  if (!client) return false;
  if (IsOnSetupNetwork()) return false;
  {
    const std::lock_guard lock(state_);
    if (!home_) return true;
  }
  return IsHomeActive(*client);
}

bool SetupSession::IsHomeActive(platform::wifi::Client& client) {
  auto current = client.Current();
  const std::lock_guard lock(state_);
  return current && home_ && current->profile == home_->profile;
}

bool SetupSession::GiveUpJoin(platform::wifi::Client& client, Failure failure) {
  NoteFailure(failure);
  RestoreHome(client, Unsure(failure));
  Forget();
  return false;
}

void SetupSession::RestoreHome(platform::wifi::Client& client, bool force) {
  std::optional<platform::wifi::CurrentNetwork> home;
  std::string setup;
  {
    const std::lock_guard lock(state_);
    home = home_;
    setup = setupActive_;
  }
  Failure failure = Failure::kNone;
  if (home && (force || !IsHomeActive(client))) {
    // Not cut short by an abort: the computer must not stay on the setup network.
    auto activated = client.Activate(home->profile, home->device, never_);
    failure = activated.failure;
  } else if (!home && !setup.empty()) {
    failure = client.Deactivate(setup).failure;
  }
  if (failure != Failure::kNone && !setup.empty()) {
    // At least leave the setup network; the profile of the home network may then come back by itself.
    (void)client.Deactivate(setup);
  }
  const std::lock_guard lock(state_);
  setupActive_.clear();
  onSetupNetwork_ = false;
  errorLevel_ = failure == Failure::kNone   ? kOVSFNothingChanged
                : failure == Failure::kGone ? kOVSFWifiControlLost
                                            : kOVSFRestoreFailed;
}

void SetupSession::Forget() {
  const std::lock_guard lock(state_);
  inSetup_ = false;
  if (homeProperty_) homeProperty_->WipePassword();
  homeProperty_.reset();
}

std::optional<OVSFIPAddressInfo> SetupSession::Address() {
  auto* client = link_->Client();
  if (!client) return std::nullopt;
  std::string device;
  {
    const std::lock_guard lock(state_);
    device = device_;
  }
  if (device.empty()) device = WifiDevice(*client);
  if (device.empty()) return std::nullopt;
  auto address = client->Address(device);
  if (!address) {
    NoteFailure(address.failure);
    return std::nullopt;
  }
  return OVSFIPAddressInfo{.IPAddress = address->address, .SubnetMask = address->Mask()};
}

bool SetupSession::Connect(const OVSFConnectionProperty& property) {
  const std::lock_guard operation(operation_);
  auto* client = link_->Client();
  std::string device;
  {
    const std::lock_guard lock(state_);
    if (!client || !onSetupNetwork_ || property.ESSIDName.empty()) return false;
    device = device_;
  }
  StopWatch();
  platform::wifi::JoinRequest request{.id = property.ESSIDName, .ssid = BytesOf(property.ESSIDName), .keep = true};
  if (!property.ESSIDPassword.empty()) {
    request.keyMgmt = "wpa-psk";
    request.psk = property.ESSIDPassword;
  }
  auto joined = client->Join(device, request, abort_);
  platform::wifi::Wipe(request.psk);
  if (!joined) return GiveUpJoin(*client, joined.failure);
  // The device's network is where the computer stays; the setup network went when it was replaced.
  {
    const std::lock_guard lock(state_);
    setupActive_.clear();
    onSetupNetwork_ = false;
    errorLevel_ = kOVSFNothingChanged;
  }
  Forget();
  return true;
}

void SetupSession::StartWatch(const std::string& device) {
  StopWatch();
  watcher_ = std::jthread([this, device](std::stop_token stop) { Watch(device, stop); });
}

void SetupSession::StopWatch() {
  if (!watcher_.joinable()) return;
  watcher_.request_stop();
  watchWake_.notify_all();
  watcher_.join();
}

void SetupSession::Watch(const std::string& device, const std::stop_token& stop) {
  const platform::Deadline deadline(kAddressLimit);
  while (!stop.stop_requested() && !deadline.Passed()) {
    if (auto* client = link_->Client()) {
      auto address = client->Address(device);
      if (address) {
        const std::string mask = address->Mask();
        const std::lock_guard lock(delegateMutex_);
        if (delegate_ && !stop.stop_requested()) delegate_->CablelessSetupStarted(owner_, &address->address, &mask);
        return;
      }
      if (address.failure == Failure::kGone) {
        NoteFailure(address.failure);
        return;
      }
    }
    std::unique_lock lock(watchMutex_);
    watchWake_.wait_for(lock, stop, platform::RealDuration(kAddressPoll), [] { return false; });
  }
}

}  // namespace ovsf
