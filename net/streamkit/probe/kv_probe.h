// The discovery driver: one discovery of the packet library per destination (OVPC broadcasts to port 3289, SLP
// multicasts to port 427, over IPv4 and IPv6), whose replies pass an optional IP or MAC filter on their way to the
// user's callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/packets/api/kvg.h"
#include "net/streamkit/stream/probe_settings.h"

namespace kvg::util {

using FILTER_TYPE = net::ProbeFilter;

class CKVProbe {
 public:
  // A new driver sends every request once ("DISCOVER_RETRY" 0, 10 s apart).
  CKVProbe();
  ~CKVProbe();
  CKVProbe(const CKVProbe&) = delete;
  CKVProbe& operator=(const CKVProbe&) = delete;

  // Closes an earlier probe and sends the requests; the replies go to the user callback.
  void Start();
  // Cancels and closes every discovery. The settings and subnets stay.
  void Stop();
  // Whether a probe runs: true from the moment its first request may go out, so that no early reply is taken for
  // one of a stopped probe.
  bool IsRunning() const { return running_; }
  std::size_t OperatorCount() const;

  void SetUserCallback(KV_REPLY_CALLBACK callback, void* user);
  void SetFilter(FILTER_TYPE type, const std::string& text);
  void SetTTL(std::int32_t ttl);
  std::int32_t GetTTL() const;
  // Probe flags from the low nibble of the IP versions and the high one of the protocols, and the library's
  // discovery repeats.
  void SetProbeSetting(std::int32_t ipVersions, std::int32_t protocols, std::int32_t retry, std::int32_t retryInterval);
  // An extra IPv4 subnet for the OVPC directed broadcast and the SLP request's subnet tags; false for text that is no
  // IPv4 address.
  bool SetSubnetAddress(const std::string& address, const std::string& mask);
  void ClearSubnetAddress();
  net::ProbeSettings Settings() const;

  // Probes only for the device of that MAC (12 upper-case digits) and waits for its address, the host part of its
  // sender ("192.0.2.2", "[fe80::b%va]"). The time-out is in ms; 0 or less waits 30 s. KVERR_INVALID_PARAM for an
  // empty MAC, KVERR_TIMEOUT when none answered in time; the discovery then stays open until the next probe or Stop.
  KVERR GetIPAddressFromMac(const std::string& mac, std::string& ip, std::int32_t timeout);

 private:
  void probe();
  void makeSubnetAddressFromInterface();
  void startDiscovery(const std::string& name, const std::string& address, const std::string* prefix);

  static void ProbeCallback(std::string source, const IKVPacket* reply, KVERR error, void* user);
  static void ProbeCallbackForMacToIP(std::string source, const IKVPacket* reply, KVERR error, void* user);

  // Held while discoveries start or stop, so that two threads stopping at once never close one twice.
  mutable std::mutex operatorsLock_;
  std::vector<IKVPacketOperator*> operators_;
  std::atomic<bool> running_ = false;
  KV_REPLY_CALLBACK handler_ = ProbeCallback;

  // What the callback thread reads while a client thread may set it.
  mutable std::mutex settingsLock_;
  net::ProbeSettings settings_;
  KV_REPLY_CALLBACK userCallback_ = nullptr;
  void* user_ = nullptr;
  std::string found_;
};

// Whether a reply passes the filter: always without one, and when an address does not parse.
bool filtering(const std::string& source, const IKVPacket* reply, FILTER_TYPE type, const std::string& text);
// Appends the directed broadcast of an IPv4 address and mask.
void ConvertSubnetAddress(const std::string& address, const std::string& mask, std::string& out);
// The name of a result code, "ASSERT!!" for a value that is none.
const char* converterror(KVERR code);

}  // namespace kvg::util
