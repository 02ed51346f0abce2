// The search for network scanners, through the probe entries of the network driver bundle, and its address check.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/scanprefs/records.h"
#include "platform/core/api/bundle.h"
#include "scan/driver/api/is_driver.h"

// A found scanner, as listeners and readers receive it: copies, which stay valid whatever the search does next.
struct tagWXOVPCRESULT {
  std::string modelName;
  std::string macAddress;
  std::string ipAddress;
  std::uint16_t reserved = 0;
};

inline constexpr OSType kOvpcMessage = 'OVPC';

// Hears of each scanner that a search accepts, on the driver bundle's thread: it may only copy and queue.
class CNetworkListener {
 public:
  virtual void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) = 0;

 protected:
  ~CNetworkListener() = default;
};

// The search modes of the probe: a bit for each protocol version.
enum ProbeMode : std::uint16_t { kProbeIPv4 = 1, kProbeIPv6 = 2, kProbeBoth = 3 };

class CISDrvUtl {
 public:
  CISDrvUtl() = default;
  ~CISDrvUtl();
  CISDrvUtl(const CISDrvUtl&) = delete;
  CISDrvUtl& operator=(const CISDrvUtl&) = delete;

  bool LoadISDriver();
  bool IsBound() const { return startProbe_ && stopProbe_ && getIpVersion_; }
  bool Initialize(std::uint32_t timeout);
  bool ProbeSimple(CNetworkListener* listener, SettingUtlParam* record);
  bool ProbeSimple(CNetworkListener* listener, std::string_view key);
  bool StopProbe();
  bool Terminate();
  std::optional<tagWXOVPCRESULT> GetOvpcResult(std::int32_t index) const;
  std::int32_t ResultCount() const;
  bool CheckIPVersion(const char* a, const char* b) const;
  std::uint32_t Timeout() const { return timeout_; }
  bool IsSearching() const { return searching_; }

  // The version of an address, through the bundle: 1 IPv4, 2 IPv6. False when the bundle or its entry is missing or
  // refuses the text.
  static bool GetIPVersion(const char* text, std::uint16_t* version);

  // The search parameters that the bundle is handed.
  isd::ProbeRequest Request() const;

  // Keeps an answer that passes the filters. Public for tests, which feed answers without a bundle.
  void ProbeResult(const isd::ProbeResult* answer);
  void SetProbeResult(const isd::ProbeResult& answer);

  // The display name for a model name that the network identifier files map; else the name.
  static std::string ChangeModelName(std::string_view name);

  // For tests, which bind a bundle of their choice.
  bool Bind(platform::BundlePtr bundle);

 private:
  static void Callback(const isd::ProbeResult* answer, void* context);
  bool ISDrvProbe();
  void SetListener(CNetworkListener* listener);
  void DiscardResults();

  CFBundleRef bundle_ = nullptr;
  bool created_ = false;
  platform::BundlePtr testBundle_;
  std::string targetKey_;
  bool searching_ = false;
  std::uint32_t timeout_ = 30;
  SettingUtlParam filter_{};
  bool filtering_ = false;

  mutable std::mutex mutex_;  // Guards the answers and the listener, which the bundle's thread reaches.
  std::vector<isd::ProbeResult> results_;
  CNetworkListener* listener_ = nullptr;

  decltype(&ISDStartProbe) startProbe_ = nullptr;
  decltype(&ISDStopProbe) stopProbe_ = nullptr;
  decltype(&ISDGetIpVersion) getIpVersion_ = nullptr;
};

class CNetworkUtl {
 public:
  CNetworkUtl() : engine_(new (std::nothrow) CISDrvUtl) {}

  bool Load() { return engine_ && (engine_->IsBound() || engine_->LoadISDriver()); }
  bool Initialize(std::uint32_t timeout, std::uint32_t) { return engine_ && engine_->Initialize(timeout); }
  bool ProbeSimple(CNetworkListener* listener, SettingUtlParam* record) {
    return engine_ && engine_->ProbeSimple(listener, record);
  }
  bool ProbeSimple(CNetworkListener* listener, const char* key) {
    return engine_ && key && engine_->ProbeSimple(listener, std::string_view(key));
  }
  bool StopProbe() { return engine_ && engine_->StopProbe(); }
  bool Terminate() { return engine_ && engine_->Terminate(); }
  std::optional<tagWXOVPCRESULT> GetOvpcResult(std::int32_t index) const {
    return engine_ ? engine_->GetOvpcResult(index) : std::nullopt;
  }
  bool CheckIPVersion(const char* a, const char* b) const { return engine_ && engine_->CheckIPVersion(a, b); }
  CISDrvUtl* Engine() const { return engine_.get(); }

 private:
  std::unique_ptr<CISDrvUtl> engine_;
};
