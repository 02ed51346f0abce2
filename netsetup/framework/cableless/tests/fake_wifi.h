// A stand-in for the computer's Wi-Fi side, for the tests of the cable-less setup until the real one is in the
// program: a setup object and a bridge that report on threads of their own, as the real bridge does. The computer is
// "home" or "on the setup network"; the test's namespace keeps the addresses of both, so only this state moves.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/framework/cableless/api/cocoa_bridge.h"

namespace cableless_test {

struct WifiKnobs {
  std::string homeSsid;  // the home network the computer is on
  std::string homeKey;
  std::int32_t homeSecurity = 4;   // WPA2 personal, in the device's numbering
  std::uint32_t currentFlags = 0;  // the current network's error flags
  bool changeFails = false;        // the change fails...
  bool adhocExists = false;        // ... beside an existing ad hoc network
  std::uint32_t changeFlags = 0;   // ... with these flags in its network information
  std::int32_t errorLevelOnFailure = 1;
  bool giveAddress = true;  // the setup network hands out an address
  std::string setupAddress = "192.0.2.1";
  std::chrono::milliseconds delay{20};  // how long each report takes, in real time
  std::string accessPointSsid;          // the create request succeeds only with these
  std::string accessPointKey;
};

class FakeWifi : public IOVSFAirPortObject, public IEFWCablelessSetupCocoaBridge {
 public:
  explicit FakeWifi(WifiKnobs knobs = {}) : knobs_(std::move(knobs)) {}
  ~FakeWifi() override { JoinReports(); }

  // The side the helpers take: this object is both the setup object and the bridge.
  cableless::WifiSide Side() {
    return {.sharedAirPort = [this] { return static_cast<IOVSFAirPortObject*>(this); },
            .sharedSimpleAPAirPortSetup = [this] { return static_cast<IOVSFCablelessSetupObject*>(this); },
            .createBridge =
                [this] { return std::shared_ptr<IEFWCablelessSetupCocoaBridge>(std::shared_ptr<void>(), this); }};
  }

  WifiKnobs& Knobs() { return knobs_; }
  bool OnSetupNetwork() const { return onSetup_; }
  int Changes() const { return changes_; }
  int Restores() const { return restores_; }
  std::string JoinedAccessPoint() const {
    const std::lock_guard lock(mutex_);
    return joined_;
  }
  void JoinReports() {
    std::vector<std::thread> threads;
    {
      const std::lock_guard lock(mutex_);
      threads.swap(reports_);
    }
    for (std::thread& thread : threads) thread.join();
  }

  // --- the setup object ---
  bool IsCablelessSetupNow() override { return onSetup_; }
  bool IsIBSSCreatedForCablelessSetup() override { return onSetup_; }
  std::int32_t ErrorLevel() override { return onSetup_ ? 2 : errorLevel_.load(); }
  std::optional<OVSFCapabilityAnswer> GetCablelessSetupCapabilityWithHWType(const std::string&, bool) override {
    return OVSFCapabilityAnswer{.ReturnCode = 0,
                                .CanCablelessSetup = true,
                                .ESSIDName = std::string("OlvexSetup"),
                                .CanSimpleAPSetup = true,
                                .CanAutoSetup = true};
  }
  std::optional<OVSFStatusAnswer> GetNICAvailability() override { return OVSFStatusAnswer{0, true}; }
  std::optional<OVSFStatusAnswer> GetWirelessLANStatus() override { return OVSFStatusAnswer{0, true}; }

  // --- the bridge ---
  void Initialize() override {}
  void Terminate() override {}
  // Waits for a report under way, so that an unregistered receiver hears nothing more.
  void SetCallbackIF(IEFWCablelessSetupCocoaBridgeCallbackIF* receiver) override {
    const std::lock_guard reporting(reporting_);
    const std::lock_guard lock(mutex_);
    receiver_ = receiver;
  }
  void SetCablelessSetup(IOVSFCablelessSetupObject*) override {}
  void SetHWType(const std::string& type) override {
    const std::lock_guard lock(mutex_);
    hardwareType_ = type;
  }
  void SetESSIDName(const std::string& name) override {
    const std::lock_guard lock(mutex_);
    name_ = name;
  }
  void SetESSIDPassword(const std::string& password) override {
    const std::lock_guard lock(mutex_);
    password_ = password;
  }
  void GetCurrentWirelessLANInfo(_EFWCSH_WLANINFO* info) override {
    if (info != nullptr) *info = Home();
  }
  void GetCurrentWirelessLANInfoRequest() override {
    Report([this](IEFWCablelessSetupCocoaBridgeCallbackIF& to) {
      const _EFWCSH_WLANINFO home = Home();
      to.GetCurrentWirelessLANInfoCompleted(true, &home);
    });
  }
  void ChangeWirelessLANConnectionRequest() override {
    ++changes_;
    Report([this](IEFWCablelessSetupCocoaBridgeCallbackIF& to) {
      _EFWCSH_WLANINFO home = Home();
      if (knobs_.changeFails) {
        errorLevel_ = knobs_.errorLevelOnFailure;
        home.uiErrorFlags = knobs_.changeFlags;
        to.ChangeWirelessLANConnectionCompleted(false, knobs_.adhocExists, &home);
        return;
      }
      onSetup_ = true;
      to.ChangeWirelessLANConnectionCompleted(true, false, &home);
    });
  }
  void RestoreWirelessLANConnectionRequest() override {
    ++restores_;
    Report([this](IEFWCablelessSetupCocoaBridgeCallbackIF& to) {
      onSetup_ = false;
      errorLevel_ = 1;
      to.RestoreWirelessLANConnectionCompleted(true);
    });
  }
  void GetUsableIPAddressInfoRequest() override {
    {
      const std::lock_guard lock(mutex_);
      wantAddress_ = true;
    }
    if (!knobs_.giveAddress || !onSetup_) return;
    Report([this](IEFWCablelessSetupCocoaBridgeCallbackIF& to) {
      {
        const std::lock_guard lock(mutex_);
        if (!wantAddress_) return;
      }
      to.GetUsableIPAddressInfoCompleted(true, knobs_.setupAddress.c_str(), "255.255.255.0");
    });
  }
  void CancelUsableIPAddressInfoRequest() override {
    const std::lock_guard lock(mutex_);
    wantAddress_ = false;
  }
  void CreateWirelessLANConnectionRequest() override {
    Report([this](IEFWCablelessSetupCocoaBridgeCallbackIF& to) {
      bool joined = false;
      {
        const std::lock_guard lock(mutex_);
        joined = name_ == knobs_.accessPointSsid && password_ == knobs_.accessPointKey;
        if (joined) joined_ = name_;
      }
      if (joined) onSetup_ = false;
      to.CreateWirelessLANConnectionCompleted(joined);
    });
  }
  void AbortCreateWirelessLANConnectionRequest() override {}
  bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO*, std::int32_t) override { return false; }

 private:
  _EFWCSH_WLANINFO Home() const {
    _EFWCSH_WLANINFO info{};
    info.uiErrorFlags = knobs_.currentFlags;
    cableless::CopyText(info.szSSID, knobs_.homeSsid);
    info.eSTAMode = 1;
    info.eSecurityType = knobs_.homeSecurity;
    info.nCheckTag = 6;
    info.bGetPassword = true;
    cableless::CopyText(info.szPassword, knobs_.homeKey);
    return info;
  }

  template <class Work>
  void Report(Work work) {
    const std::lock_guard lock(mutex_);
    reports_.emplace_back([this, work] {
      std::this_thread::sleep_for(knobs_.delay);
      const std::lock_guard reporting(reporting_);
      IEFWCablelessSetupCocoaBridgeCallbackIF* to = nullptr;
      {
        const std::lock_guard inner(mutex_);
        to = receiver_;
      }
      if (to != nullptr) work(*to);
    });
  }

  WifiKnobs knobs_;
  mutable std::mutex mutex_;
  std::mutex reporting_;  // held by a report while it reaches its receiver
  IEFWCablelessSetupCocoaBridgeCallbackIF* receiver_ = nullptr;
  std::vector<std::thread> reports_;
  std::atomic<bool> onSetup_ = false;
  std::atomic<std::int32_t> errorLevel_ = 1;
  std::atomic<int> changes_ = 0;
  std::atomic<int> restores_ = 0;
  bool wantAddress_ = false;
  std::string hardwareType_;
  std::string name_;
  std::string password_;
  std::string joined_;
};

}  // namespace cableless_test
