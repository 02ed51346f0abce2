#include "net/streamkit/probe/kv_probe.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetworkInterface.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/core/api/export.h"

namespace kvg::util {
namespace {

using Poco::Net::IPAddress;

constexpr const char* kOvpcProbe = "OVPC.00-0000P";
constexpr const char* kSlpProbe = "OlvexSLP.Probe";
constexpr const char* kOvpcBroadcast = "UDP:255.255.255.255:3289";
constexpr const char* kSlpGroup4 = "UDP:224.0.2.3:427";
constexpr const char* kSlpGroup6 = "UDP:[FF02::140]:427";
constexpr std::int32_t kLocalTtl = 1;
constexpr std::int32_t kMacSearchDefault = 30000;
constexpr auto kMacSearchPoll = std::chrono::milliseconds(100);

std::string TtlOption() { return std::string(PORT_NAME_UDP) + ":" + PORT_TTL; }

std::string SlpTag(const char* suffix) { return "x-" + std::to_string(EnterpriseNumber()) + "-p-" + suffix; }

std::string HexMac(const std::string& bytes) {
  char digits[13] = {};
  for (std::size_t i = 0; i < 6 && i < bytes.size(); ++i)
    std::snprintf(digits + 2 * i, 3, "%02X", static_cast<unsigned char>(bytes[i]));
  return digits;
}

bool IsIPv4(const std::string& text, IPAddress& address) {
  return IPAddress::tryParse(text, address) && address.family() == IPAddress::IPv4;
}

}  // namespace

CKVProbe::CKVProbe() {
  settings_.retry = 0;
  settings_.retryInterval = 10000;
  SetOption(OPERATION_DISOVER_RETRY, settings_.retry);
  SetOption(OPERATION_DISOVER_RETRY_INTERVAL, settings_.retryInterval);
}

CKVProbe::~CKVProbe() { Stop(); }

void CKVProbe::Start() {
  handler_ = ProbeCallback;
  probe();
}

void CKVProbe::Stop() {
  const std::scoped_lock lock(operatorsLock_);
  // Cleared first: a device still being asked sees the probe gone before its discovery closes.
  running_ = false;
  for (IKVPacketOperator* op : operators_) {
    op->Cancel();
    DeletePacketOperator(op);
  }
  operators_.clear();
}

std::size_t CKVProbe::OperatorCount() const {
  const std::scoped_lock lock(operatorsLock_);
  return operators_.size();
}

void CKVProbe::SetUserCallback(KV_REPLY_CALLBACK callback, void* user) {
  const std::scoped_lock lock(settingsLock_);
  userCallback_ = callback;
  user_ = user;
}

void CKVProbe::SetFilter(FILTER_TYPE type, const std::string& text) {
  const std::scoped_lock lock(settingsLock_);
  settings_.filter = type;
  settings_.filterText = text;
}

void CKVProbe::SetTTL(std::int32_t ttl) {
  const std::scoped_lock lock(settingsLock_);
  settings_.timeToLive = ttl;
}

std::int32_t CKVProbe::GetTTL() const {
  const std::scoped_lock lock(settingsLock_);
  return settings_.timeToLive;
}

void CKVProbe::SetProbeSetting(std::int32_t ipVersions, std::int32_t protocols, std::int32_t retry,
                               std::int32_t retryInterval) {
  {
    const std::scoped_lock lock(settingsLock_);
    settings_.ipVersions = static_cast<std::uint8_t>(ipVersions & 0x0F);
    settings_.protocols = static_cast<std::uint8_t>(protocols & 0xF0);
    settings_.retry = retry;
    settings_.retryInterval = retryInterval;
  }
  SetOption(OPERATION_DISOVER_RETRY, retry);
  SetOption(OPERATION_DISOVER_RETRY_INTERVAL, retryInterval);
}

bool CKVProbe::SetSubnetAddress(const std::string& address, const std::string& mask) {
  const std::scoped_lock lock(settingsLock_);
  return settings_.SetSubnetAddress(address, mask);
}

void CKVProbe::ClearSubnetAddress() {
  const std::scoped_lock lock(settingsLock_);
  settings_.subnets.clear();
}

net::ProbeSettings CKVProbe::Settings() const {
  const std::scoped_lock lock(settingsLock_);
  return settings_;
}

void CKVProbe::makeSubnetAddressFromInterface() {
  std::vector<std::pair<std::string, std::string>> found;
  try {
    for (const Poco::Net::NetworkInterface& link : Poco::Net::NetworkInterface::list()) {
      const IPAddress& address = link.address();
      if (address.family() != IPAddress::IPv4 || address.isLoopback() || address.isWildcard() ||
          address.isBroadcast() || address.isMulticast()) {
        continue;
      }
      found.emplace_back(address.toString(), link.subnetMask().toString());
    }
  } catch (const Poco::Exception&) {
    return;
  }
  // One network is reached by the plain broadcast already.
  if (found.size() < 2) return;
  const std::scoped_lock lock(settingsLock_);
  for (const auto& [address, mask] : found) {
    std::string broadcast;
    ConvertSubnetAddress(address, mask, broadcast);
    bool known = false;
    for (const auto& [heldAddress, heldMask] : settings_.subnets) {
      std::string held;
      ConvertSubnetAddress(heldAddress, heldMask, held);
      known = known || held == broadcast;
    }
    if (!known) settings_.subnets.emplace_back(address, mask);
  }
}

void CKVProbe::startDiscovery(const std::string& name, const std::string& address, const std::string* prefix) {
  IKVPacketOperator* op = nullptr;
  // A destination that cannot be reached is passed over; the others still go.
  if (StartDiscovery(name, handler_, op, address, this, prefix) == KVERR_SUCCESS && op) operators_.push_back(op);
}

void CKVProbe::probe() {
  Stop();
  makeSubnetAddressFromInterface();
  const net::ProbeSettings settings = Settings();
  const std::scoped_lock lock(operatorsLock_);
  running_ = true;
  const std::string ttl = TtlOption();
  const bool ipv4 = settings.ipVersions & net::kProbeIPv4, ipv6 = settings.ipVersions & net::kProbeIPv6;
  if (ipv4 && (settings.protocols & net::kProbeOvpc)) {
    SetOption(ttl, settings.timeToLive);
    startDiscovery(kOvpcProbe, kOvpcBroadcast, nullptr);
    for (const auto& [address, mask] : settings.subnets) {
      std::string destination = "UDP:";
      ConvertSubnetAddress(address, mask, destination);
      startDiscovery(kOvpcProbe, destination + ":3289", nullptr);
    }
  }
  if (ipv4 && (settings.protocols & net::kProbeSlp)) {
    SetOption(ttl, kLocalTtl);
    startDiscovery(kSlpProbe, kSlpGroup4, nullptr);
    if (!settings.subnets.empty()) {
      std::string prefix;
      for (const auto& [address, mask] : settings.subnets)
        prefix += "{" + SlpTag("nd:ip:v4:mask") + "|" + address + "," + mask + "},";
      SetOption(ttl, settings.timeToLive);
      startDiscovery(kSlpProbe, kSlpGroup4, &prefix);
    }
  }
  if (ipv6 && (settings.protocols & net::kProbeSlp)) startDiscovery(kSlpProbe, kSlpGroup6, nullptr);
  // With nothing sent nothing can answer: the probe is over at once.
  running_ = !operators_.empty();
}

void CKVProbe::ProbeCallback(std::string source, const IKVPacket* reply, KVERR error, void* user) {
  const std::unique_ptr<const IKVPacket> owned(reply);
  // The last word of a closed discovery: its driver may be gone already.
  if (error == KVERR_OPERATION_CANCELLED || !user) return;
  try {
    auto* self = static_cast<CKVProbe*>(user);
    KV_REPLY_CALLBACK callback = nullptr;
    void* value = nullptr;
    FILTER_TYPE type = FILTER_TYPE::kNone;
    std::string text;
    {
      const std::scoped_lock lock(self->settingsLock_);
      callback = self->userCallback_;
      value = self->user_;
      type = self->settings_.filter;
      text = self->settings_.filterText;
    }
    if (callback && filtering(source, reply, type, text)) callback(source, reply, error, value);
  } catch (...) {
    // Nothing may leave the library's callback thread.
  }
}

void CKVProbe::ProbeCallbackForMacToIP(std::string source, const IKVPacket* reply, KVERR error, void* user) {
  const std::unique_ptr<const IKVPacket> owned(reply);
  if (error == KVERR_OPERATION_CANCELLED || !user) return;
  try {
    auto* self = static_cast<CKVProbe*>(user);
    const std::scoped_lock lock(self->settingsLock_);
    if (filtering(source, reply, self->settings_.filter, self->settings_.filterText))
      self->found_ = source.substr(0, source.rfind(':'));
  } catch (...) {
  }
}

KVERR CKVProbe::GetIPAddressFromMac(const std::string& mac, std::string& ip, std::int32_t timeout) {
  if (mac.empty()) return KVERR_INVALID_PARAM;
  const auto limit = std::chrono::milliseconds(timeout > 0 ? timeout : kMacSearchDefault);
  SetProbeSetting(net::kProbeIPv4 | net::kProbeIPv6, net::kProbeOvpc | net::kProbeSlp, 0, 10000);
  SetFilter(FILTER_TYPE::kMacAddress, mac);
  {
    const std::scoped_lock lock(settingsLock_);
    found_.clear();
  }
  handler_ = ProbeCallbackForMacToIP;
  probe();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::string found;
    {
      const std::scoped_lock lock(settingsLock_);
      found = found_;
    }
    if (!found.empty()) {
      Stop();
      ip = found;
      return KVERR_SUCCESS;
    }
    if (std::chrono::steady_clock::now() - start >= limit) return KVERR_TIMEOUT;
    std::this_thread::sleep_for(kMacSearchPoll);
  }
}

bool filtering(const std::string& source, const IKVPacket* reply, FILTER_TYPE type, const std::string& text) {
  if (text.empty() || type == FILTER_TYPE::kNone) return true;
  try {
    if (type == FILTER_TYPE::kIpAddress) {
      std::string host = source.substr(0, source.rfind(':'));
      if (host.find('[') != std::string::npos) host = host.size() >= 2 ? host.substr(1, host.size() - 2) : "";
      // A link-local sender carries the scope it came in by ("fe80::b%va"); a filter that names none matches the
      // address on any link.
      if (text.find('%') == std::string::npos) host = host.substr(0, host.find('%'));
      return IPAddress::parse(text) == IPAddress::parse(host);
    }
    if (type != FILTER_TYPE::kMacAddress || !reply) return false;
    std::string protocol, mac;
    reply->GetProtocolName(protocol);
    if (protocol == "OVPC") {
      std::string bytes;
      if (Failed(reply->GetField("MACAddress", bytes))) return false;
      mac = HexMac(bytes);
    } else if (protocol == "OlvexSLP") {
      if (Failed(reply->GetField(SlpTag("nd:mac"), mac))) return false;
      mac = mac.substr(0, 12);
    } else {
      return false;
    }
    return mac == text;
  } catch (...) {
    return true;
  }
}

void ConvertSubnetAddress(const std::string& address, const std::string& mask, std::string& out) {
  IPAddress host, netmask;
  if (!IsIPv4(address, host) || !IsIPv4(mask, netmask)) return;
  out += ((host & netmask) | ~netmask).toString();
}

static const char* ErrorName(KVERR code) {
  switch (code) {
#define KV_NAME(name) \
  case name: return #name;
    KV_NAME(KVERR_SUCCESS)
    KV_NAME(KVERR_ERROR)
    KV_NAME(KVERR_INITIALIZED)
    KV_NAME(KVERR_UNINITIALIZED)
    KV_NAME(KVERR_INVALID_PARAM)
    KV_NAME(KVERR_NOT_SUPPORT)
    KV_NAME(KVERR_NO_MEMORY)
    KV_NAME(KVERR_OVERFLOW)
    KV_NAME(KVERR_TIMEOUT)
    KV_NAME(KVERR_LOG_ERROR)
    KV_NAME(KVERR_PORT_ERROR)
    KV_NAME(KVERR_PORT_INIT)
    KV_NAME(KVERR_PORT_POLL)
    KV_NAME(KVERR_PORT_ENUM)
    KV_NAME(KVERR_PORT_OPEN)
    KV_NAME(KVERR_PORT_COMMUNICATION)
    KV_NAME(KVERR_PORT_NODATA)
    KV_NAME(KVERR_PORT_OPTION)
    KV_NAME(KVERR_PROTOCOL_ERROR)
    KV_NAME(KVERR_PROTOCOL_PARSER)
    KV_NAME(KVERR_PROTOCOL_NOT_SUPPORT)
    KV_NAME(KVERR_PROTOCOL_FORMAT)
    KV_NAME(KVERR_PROTOCOL_MOREDATA)
    KV_NAME(KVERR_OPERATION_ERROR)
    KV_NAME(KVERR_OPERATION_OPENED)
    KV_NAME(KVERR_OPERATION_UNOPENED)
    KV_NAME(KVERR_OPERATION_IN_OPERATION)
    KV_NAME(KVERR_OPERATION_NO_OPERATION)
    KV_NAME(KVERR_OPERATION_BUSY)
    KV_NAME(KVERR_OPERATION_CANCELLED)
#undef KV_NAME
  }
  return "ASSERT!!";
}

const char* converterror(KVERR code) {
  return platform::ExportGuard("KVERR_ERROR", [code] { return ErrorName(code); });
}

}  // namespace kvg::util
