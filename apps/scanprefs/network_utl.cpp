#include "apps/scanprefs/network_utl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "platform/core/api/mac_address.h"
#include "scan/shared/api/bundle_location.h"

namespace {

constexpr std::uint32_t kMinTimeout = 30;
constexpr std::uint32_t kMaxTimeout = 300;
// A server that answers a search from another port is listed with that port, and a peer that answers from port after
// port would fill the list without end: one host holds at most this many answers, and further new ones from it are
// passed over. A host runs a scan server or two.
constexpr std::size_t kMaxAnswersPerHost = 8;

std::string_view Text(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

bool LinkLocal(std::string_view address) {
  return address.size() >= 4 && std::equal(address.begin(), address.begin() + 4, "fe80", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The host of an answer's address: without the port that follows an IPv4 address or a bracketed IPv6 one.
std::string_view HostOf(std::string_view address) {
  if (address.starts_with('[')) return address.substr(1, address.find(']') - 1);
  const std::size_t colon = address.find(':');
  return colon != std::string_view::npos && address.find(':', colon + 1) == std::string_view::npos
             ? address.substr(0, colon)
             : address;
}

}  // namespace

CISDrvUtl::~CISDrvUtl() {
  Terminate();
  if (created_) ReleaseCFBundleLoaded(&bundle_);
  bundle_ = nullptr;
  startProbe_ = nullptr;
  stopProbe_ = nullptr;
  getIpVersion_ = nullptr;
}

bool CISDrvUtl::Bind(platform::BundlePtr bundle) {
  if (!bundle || !bundle->Bind("ISDStartProbe", startProbe_) || !bundle->Bind("ISDStopProbe", stopProbe_) ||
      !bundle->Bind("ISDGetIpVersion", getIpVersion_)) {
    startProbe_ = nullptr;
    stopProbe_ = nullptr;
    getIpVersion_ = nullptr;
    return false;
  }
  testBundle_ = std::move(bundle);
  return true;
}

bool CISDrvUtl::LoadISDriver() {
  if (testBundle_) return IsBound();
  bool found = false;
  bool created = false;
  CFBundleRef bundle = nullptr;
  if (LoadSettingUtilCFBundle(isd::kBundleIdentifier, isd::kBundleName, &found, &created, &bundle) != 0 || !bundle) {
    return false;
  }
  if (bundle_ && created_) ReleaseCFBundleLoaded(&bundle_);
  bundle_ = bundle;
  created_ = created;
  if (!bundle->Bind("ISDStartProbe", startProbe_) || !bundle->Bind("ISDStopProbe", stopProbe_) ||
      !bundle->Bind("ISDGetIpVersion", getIpVersion_)) {
    if (created_) ReleaseCFBundleLoaded(&bundle_);
    bundle_ = nullptr;
    startProbe_ = nullptr;
    stopProbe_ = nullptr;
    getIpVersion_ = nullptr;
    return false;
  }
  return true;
}

bool CISDrvUtl::Initialize(std::uint32_t timeout) {
  // The filter changes below, which a running search reads on the bundle's thread.
  StopProbe();
  const bool bound = LoadISDriver();
  if (bound) timeout_ = std::clamp(timeout, kMinTimeout, kMaxTimeout);
  filtering_ = false;
  filter_ = {};
  return bound;
}

isd::ProbeRequest CISDrvUtl::Request() const {
  const bool both = !filtering_ || filter_.ipv6Supported;
  return {.ipVersion = both ? kProbeBoth : kProbeIPv4,
          .reserved = 0,
          .timeout = timeout_,
          .retries = timeout_ / 10,
          .retryInterval = 10,
          .last = 0};
}

void CISDrvUtl::DiscardResults() {
  const std::lock_guard lock(mutex_);
  results_.clear();
}

bool CISDrvUtl::ISDrvProbe() {
  if (!startProbe_ || !stopProbe_) return false;
  const isd::ProbeRequest request = Request();
  if (startProbe_(&CISDrvUtl::Callback, &request, this) != isd::kOk) return false;
  searching_ = true;
  return true;
}

void CISDrvUtl::SetListener(CNetworkListener* listener) {
  const std::lock_guard lock(mutex_);
  listener_ = listener;
}

// A running search reads the listener, the filter and the key from the bundle's thread: it is stopped, and its
// answers dropped, before any of them changes.
bool CISDrvUtl::ProbeSimple(CNetworkListener* listener, SettingUtlParam* record) {
  if (!listener || !startProbe_ || !stopProbe_) return false;
  if (!StopProbe()) return false;
  DiscardResults();
  SetListener(listener);
  filtering_ = record != nullptr;
  filter_ = record ? *record : SettingUtlParam{};
  return ISDrvProbe();
}

bool CISDrvUtl::ProbeSimple(CNetworkListener* listener, std::string_view key) {
  if (!listener || !startProbe_ || !stopProbe_) return false;
  if (!StopProbe()) return false;
  DiscardResults();
  SetListener(listener);
  const std::optional<std::string> station = platform::StationMac(key);
  targetKey_ = station ? *station : std::string(key.substr(0, 255));
  filtering_ = false;
  filter_ = {};
  return ISDrvProbe();
}

bool CISDrvUtl::StopProbe() {
  if (!searching_) return true;
  if (!stopProbe_) return false;
  // The bundle joins its thread, whose callback takes the lock: it is not held here.
  if (stopProbe_() != isd::kOk) return false;
  searching_ = false;
  return true;
}

bool CISDrvUtl::Terminate() {
  const bool stopped = StopProbe();
  DiscardResults();
  return stopped;
}

void CISDrvUtl::Callback(const isd::ProbeResult* answer, void* context) {
  if (answer && context) static_cast<CISDrvUtl*>(context)->ProbeResult(answer);
}

std::string CISDrvUtl::ChangeModelName(std::string_view name) {
  for (const std::string& entry : IdentifierFolderEntries()) {
    if (entry.find(" IDN") == std::string::npos) continue;
    const auto folder = platform::PosixPath(FSSpec{g_identifierFolder.vRefNum, g_identifierFolder.dirID, {}});
    if (folder.error) break;
    CFileIoIDNetwork file(*folder + "/" + entry);
    if (!file.ReadFile()) continue;
    for (const auto& record : file.Records()) {
      if (Text(record.networkName.data(), record.networkName.size()) == name) {
        return std::string(Text(record.displayName.data(), record.displayName.size()));
      }
    }
  }
  return std::string(name);
}

void CISDrvUtl::ProbeResult(const isd::ProbeResult* answer) {
  // A text that its field does not end is no text: the answer is dropped.
  if (!answer || !std::memchr(answer->name, 0, sizeof answer->name) ||
      !std::memchr(answer->address, 0, sizeof answer->address) || !std::memchr(answer->mac, 0, sizeof answer->mac)) {
    return;
  }
  // A scanner is known by its MAC address in the one form that the settings keep and compare, whichever way the
  // scanner wrote it; an answer whose address names no station is no scanner that could be registered.
  const std::optional<std::string> mac = platform::StationMac(Text(answer->mac, sizeof answer->mac));
  if (!mac) return;
  isd::ProbeResult kept = *answer;
  std::memset(kept.mac, 0, sizeof kept.mac);
  std::memcpy(kept.mac, mac->data(), mac->size());
  if (filtering_) {
    std::string name(Text(answer->name, sizeof answer->name));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return;
    const std::string shown = ChangeModelName(name);
    bool accepted = false;
    for (std::size_t k = 0; k < 3 && !accepted; ++k) {
      accepted = filter_.productName[k].View().find(shown) != std::string_view::npos ||
                 filter_.modelName[k].View().find(shown) != std::string_view::npos;
    }
    if (!accepted) return;
  } else if (*mac != targetKey_) {
    return;
  }
  SetProbeResult(kept);
}

void CISDrvUtl::SetProbeResult(const isd::ProbeResult& answer) {
  if (answer.ipVersion == 0) return;
  const std::string_view address = Text(answer.address, sizeof answer.address);
  const std::string_view key = Text(answer.mac, sizeof answer.mac);
  tagWXOVPCRESULT view;
  CNetworkListener* listener = nullptr;
  {
    const std::lock_guard lock(mutex_);
    bool linkLocalSameKey = false;
    std::size_t sameHost = 0;
    for (const isd::ProbeResult& kept : results_) {
      const std::string_view keptAddress = Text(kept.address, sizeof kept.address);
      if (keptAddress == address) return;
      if (LinkLocal(keptAddress) && Text(kept.mac, sizeof kept.mac) == key) linkLocalSameKey = true;
      if (HostOf(keptAddress) == HostOf(address)) ++sameHost;
    }
    if (answer.ipVersion == 2 && (linkLocalSameKey || !LinkLocal(address))) return;
    if (sameHost >= kMaxAnswersPerHost) return;
    try {
      results_.push_back(answer);
    } catch (const std::bad_alloc&) {
      return;
    }
    view = {std::string(Text(answer.name, sizeof answer.name)), std::string(key), std::string(address), 0};
    listener = listener_;
  }
  // The listener only copies and queues; it is told outside the lock, which readers on the main thread take.
  if (listener) listener->ListenToMessage(kOvpcMessage, view);
}

std::optional<tagWXOVPCRESULT> CISDrvUtl::GetOvpcResult(std::int32_t index) const {
  const std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= results_.size()) return std::nullopt;
  const isd::ProbeResult& kept = results_[static_cast<std::size_t>(index)];
  return tagWXOVPCRESULT{std::string(Text(kept.name, sizeof kept.name)), std::string(Text(kept.mac, sizeof kept.mac)),
                         std::string(Text(kept.address, sizeof kept.address)), 0};
}

std::int32_t CISDrvUtl::ResultCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(results_.size());
}

bool CISDrvUtl::CheckIPVersion(const char* a, const char* b) const {
  if (!getIpVersion_ || !a || !b) return false;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  if (getIpVersion_(a, &first) != isd::kOk || getIpVersion_(b, &second) != isd::kOk) return false;
  return first != 0 && first == second;
}

bool CISDrvUtl::GetIPVersion(const char* text, std::uint16_t* version) {
  bool found = false;
  bool created = false;
  CFBundleRef bundle = nullptr;
  if (LoadSettingUtilCFBundle(isd::kBundleIdentifier, isd::kBundleName, &found, &created, &bundle) != 0 || !bundle) {
    return false;
  }
  decltype(&ISDGetIpVersion) entry = nullptr;
  const bool bound = bundle->Bind("ISDGetIpVersion", entry);
  const bool valid = bound && entry(text, version) == isd::kOk;
  if (created) ReleaseCFBundleLoaded(&bundle);
  return valid;
}
