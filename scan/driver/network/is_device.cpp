/*
 * Finds a scanner through the settings and the driver bundle, makes a connection handle for it,
 * and carries job starts, reads and writes over that handle. Initialize must succeed first, unless
 * the object was constructed with entries and a handle; Open and the transfers then use the shared
 * handle_, where 0 means no connection. Close and Interrupt may come from another thread, so
 * handle_, cancel_ and reconnect_ are atomic, and whoever swaps the handle for 0 passes it to the
 * bundle's close. Transfer results are translated to the old network numbers, while Initialize
 * answers error words.
 */
#include "scan/driver/network/is_device.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/api/clock.h"
#include "scan/driver/api/errors.h"
#include "scan/driver/network/net_client.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"

namespace PMDD {
namespace {

constexpr std::uint32_t kDefaultDiscTimer = 30;  // seconds
constexpr std::uint32_t kTransferTimeout = 300;
constexpr std::uint32_t kAfterFailure = 5;
// What a transfer or the job's start answers once the handle is gone: an abort on another thread, or a failed
// transfer, closed it here. The driver bundle answers the same for a handle that it has closed, so a close a moment
// earlier or later is told alike, as a connection broken off, not as a scanner that failed.
constexpr std::uint32_t kClosedHere = PMDD::net::kConnectionLost;
constexpr char kNoAddress[] = "127.0.0.1";
constexpr std::size_t kLongestTempKey = 31;

// Text that is too long is cut, and the result is terminated in either case: with N of 4, "abcdef"
// becomes "abc" and a zero.
template <std::size_t N>
void CopyText(char (&to)[N], std::string_view text) {
  const std::size_t count = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), count);
  to[count] = '\0';
}

// The host of an address text, which may stand in brackets before a port.
std::string HostOf(const char* text) {
  const std::string_view whole(text);
  if (whole.empty() || whole.front() != '[') return std::string(whole);
  // For "[fe80::1]:80" the closing bracket is at 8, so 7 characters from position 1 give
  // "fe80::1". Without a closing bracket, everything after the opening one is taken.
  return std::string(whole.substr(1, whole.find(']') - 1));
}

bool StartsWithFe80(const char* text) {
  if (*text == '[') ++text;
  return std::strlen(text) >= 4 && std::equal(text, text + 4, "fe80", [](char a, char b) {
           // Folding the case lets "FE80::1" match too. The cast is needed because tolower is
           // undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The 16 bytes of an IPv6 address text, and its zone.
std::optional<sockaddr_in6> Ipv6Of(const char* text) {
  // AI_NUMERICHOST keeps this from becoming a name lookup: text that is not a numeric address
  // fails at once and gives nullopt.
  const addrinfo hints{.ai_flags = AI_NUMERICHOST, .ai_family = AF_INET6, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(HostOf(text).c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  sockaddr_in6 address{};
  // The result list belongs to getaddrinfo, so the address is copied out before the list is freed.
  std::memcpy(&address, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof address));
  freeaddrinfo(found);
  return address;
}

}  // namespace

CNetDeviceIS::~CNetDeviceIS() {
  // Close has to come before the unload, since it calls the bundle's close only while the entries
  // are still bound.
  Close();
  UnLoadISDriver();
}

std::uint32_t CNetDeviceIS::ConvISDErrToPM(std::uint32_t error, bool transfer) {
  switch (error) {
    case isd::kOk: return net::kOk;
    case isd::kNoMemory: return net::kNoMemory;
    case isd::kCannotConnect: return 122;
    case isd::kNoRoute: return 123;
    case isd::kConnectionLost: return net::kConnectionLost;
    case isd::kNewerServer: return net::kNewerServer;
    case isd::kOlderServer: return net::kOlderServer;
    case isd::kInUse: return net::kInUse;
    case isd::kRefusedByServer: return 144;
    case isd::kOtherServerError: return 145;
    // The same bundle error has two meanings: during a transfer it is a time-out, but while
    // opening it is told as a lost connection.
    case isd::kTimedOut: return transfer ? net::kTimedOut : net::kConnectionLost;
    case isd::kNotThisProtocol: return net::kWrongMagic;
    // Two that the older table lacked, so that a hang-up and an impossible length are not told as a time-out.
    case isd::kClosedByPeer: return net::kClosed;
    case isd::kBadLength: return net::kWrongLength;
    default: return net::kFailed;
  }
}

std::uint32_t CNetDeviceIS::ConvISDEventToPMEvent(std::uint8_t event, std::uint8_t detail) {
  switch (event) {
    case isd::kButton: return kPMEventStartButton;
    // Only a stop looks at the detail: 1 gives 23, any other value gives 18.
    case isd::kStopped: return detail == 1 ? 23 : 18;
    case isd::kStopKey: return 19;
    case isd::kEvent4: return 20;
    case isd::kEvent5: return 21;
    default: return kPMEventNone;
  }
}

bool CNetDeviceIS::LoadISDriver() {
  if (Loaded()) return true;
  bundle_ = SiblingBundle(isd::kBundleName);
  Entries& e = isd_;
  // The chain ends at the first entry that cannot be bound. A partly filled table is wiped below,
  // because Loaded() looks at the open entry alone and would otherwise take it for complete.
  const bool bound = bundle_ && bundle_->Bind("ISDOpenScanner", e.open) && bundle_->Bind("ISDCloseScanner", e.close) &&
                     bundle_->Bind("ISDRead", e.read) && bundle_->Bind("ISDWrite", e.write) &&
                     bundle_->Bind("ISDStartJob", e.startJob) && bundle_->Bind("ISDCreateHandle", e.createHandle) &&
                     bundle_->Bind("ISDGetConnectIpAddress", e.getConnectIpAddress) &&
                     bundle_->Bind("ISDStartProbe", e.startProbe) && bundle_->Bind("ISDStopProbe", e.stopProbe) &&
                     bundle_->Bind("ISDGetIpVersion", e.getIpVersion);
  if (!bound) UnLoadISDriver();
  return bound;
}

void CNetDeviceIS::UnLoadISDriver() {
  bundle_ = {};
  // With the entries cleared, Loaded() turns false, and later calls answer an error instead of
  // calling into the released bundle.
  isd_ = {};
}

// Undoes what Initialize has set up and hands the error back, so that callers can return it in one
// step. The bundle is unloaded in every case; the flag decides only whether a pending cancel is
// used up.
std::uint32_t CNetDeviceIS::Failed(std::uint32_t error, bool clearCancel) {
  hasReg_ = false;
  reg_ = {};
  UnLoadISDriver();
  if (clearCancel) cancel_ = false;
  return error;
}

std::uint32_t CNetDeviceIS::Initialize(const RegInfo* reg) {
  constexpr std::uint32_t kNoConnection = kPMErrNetTimeOut;
  if (!reg || !LoadISDriver()) return kPMErrDeviceMissing;
  // An owned copy is kept because GetDiscTimer reads the settings again on later opens, job starts
  // and closes.
  reg_ = OwnedRegInfo(*reg);
  hasReg_ = true;
  isd::ConnectInfo info{};
  if (!CreateConnectionInfo(info)) return Failed(kNoConnection, false);
  isd::AddressList addresses{};
  if (isd_.getConnectIpAddress(&info, &addresses) != isd::kOk) return Failed(kNoConnection, false);
  if (cancel_) return Failed(kNoConnection, true);

  // The count comes from the bundle, so it is limited before it serves as an index, and each text
  // is terminated before string functions see it.
  addresses.count = std::min(addresses.count, isd::kMaxAddresses);
  bool usable = false;
  for (std::uint32_t i = 0; i < addresses.count; ++i) {
    char* address = addresses.addresses[i];
    address[sizeof addresses.addresses[i] - 1] = '\0';
    // Any address but a link-local one without a zone can be used as it stands. The others are
    // probed, and a hit writes the zoned text into the same slot. One usable address is enough;
    // those whose probe found nothing stay in the list.
    if (!IsIPv6LinkLocalWithoutScope(address)) {
      usable = true;
    } else if (ProbeLinkLocalAddressIPv6(info, address, sizeof addresses.addresses[i])) {
      usable = true;
    } else if (cancel_) {
      break;
    }
  }
  if (!usable || cancel_) return Failed(kNoConnection, true);
  std::uint32_t handle = 0;
  // A handle of 0 counts as a failure even when the call succeeds, because handle_ uses 0 for no
  // connection.
  if (isd_.createHandle(&addresses, 0, &handle) != isd::kOk || handle == 0) return Failed(kNoConnection, true);
  handle_ = handle;
  // A Close that ran while the handle was being made found handle_ at 0 and could only set
  // cancel_. Looking again after the store lets this thread close the new handle in its place.
  if (cancel_) {
    Close();
    return Failed(kNoConnection, true);
  }
  // Kept only after success, with the zones that probing found, so that Reconnect can skip the
  // whole search.
  addresses_ = addresses;
  return kPMNoError;
}

std::uint32_t CNetDeviceIS::Open(std::uint32_t* flags, isd::UserInfoList* users) {
  if (!Loaded() || !flags || !users) return net::kNoTransport;
  // Without a handle, Open gets no further unless an Interrupt has allowed a reconnection.
  if (handle_ == 0 && !Reconnect()) return net::kNoTransport;
  return ConvISDErrToPM(isd_.open(handle_, GetDiscTimer(), flags, users));
}

// The driver bundle gives a closed handle up for good: after an interrupt a new one is made for the same addresses.
// A Close from another thread meanwhile cancels it, as it cancels an Initialize.
bool CNetDeviceIS::Reconnect() {
  // The exchange uses up the permission, so one interrupt allows one attempt, whether or not it
  // succeeds.
  if (!addresses_ || !reconnect_.exchange(false)) return false;
  // Cleared before the handle is made, not after, so that a Close arriving during createHandle is
  // still seen by the check below.
  cancel_ = false;
  std::uint32_t handle = 0;
  if (isd_.createHandle(&*addresses_, 0, &handle) != isd::kOk || handle == 0) return false;
  handle_ = handle;
  if (!cancel_) return true;
  Close();
  return false;
}

std::uint32_t CNetDeviceIS::SendJobStartCommand(std::uint32_t timeout) {
  if (!Loaded()) return net::kFailed;
  if (handle_ == 0) return kClosedHere;
  // A timeout of 0 stands for the default of 300 seconds. The entry takes a pointer, hence the
  // local variable.
  std::uint32_t seconds = timeout == 0 ? kTransferTimeout : timeout;
  return ConvISDErrToPM(isd_.startJob(handle_, GetDiscTimer(), &seconds), true);
}

std::uint32_t CNetDeviceIS::Read(bool noWait, isd::ReadData* record, std::uint32_t* rest) {
  if (!Loaded() || !record || !record->buffer || !rest) return net::kFailed;
  if (handle_ == 0) return kClosedHere;
  std::uint32_t error = isd_.read(handle_, noWait ? 0 : kTransferTimeout, record, rest);
  // A read that does not wait and finds nothing is no failure: it must not reach the close below.
  if (noWait && error == isd::kTimedOut) error = isd::kOk;
  if (error == isd::kOk) return net::kOk;
  // After a real error the handle is given up. With 0 in its place, later transfers answer
  // kClosedHere and a later Close has no handle to close. reconnect_ is not set here, so this
  // alone does not let Open connect again.
  isd_.close(handle_.exchange(0), kAfterFailure);
  return ConvISDErrToPM(error, true);
}

std::uint32_t CNetDeviceIS::Write(const isd::WriteData* record) {
  if (!Loaded() || !record) return net::kFailed;
  if (handle_ == 0) return kClosedHere;
  const std::uint32_t error = isd_.write(handle_, kTransferTimeout, record);
  if (error == isd::kOk) return net::kOk;
  isd_.close(handle_.exchange(0), kAfterFailure);
  return ConvISDErrToPM(error, true);
}

void CNetDeviceIS::Close() {
  // The exchange lets just one of several threads obtain the handle and close it.
  if (const std::uint32_t handle = handle_.exchange(0); handle != 0) {
    if (Loaded()) isd_.close(handle, GetDiscTimer());
    // Closing a real connection also drops an old cancel and the permission to reconnect, so
    // neither carries over to the next connection.
    cancel_ = false;
    reconnect_ = false;
  } else {
    // Initialize, Reconnect and the probe loop look at this flag at their checkpoints and give up.
    cancel_ = true;
  }
}

// As after a failed transfer. The host that broke it off opens the scanner again, and the transfer that waited fails
// at once.
void CNetDeviceIS::Interrupt() {
  if (const std::uint32_t handle = handle_.exchange(0); handle != 0 && Loaded()) isd_.close(handle, kAfterFailure);
  // Set even if the handle was already gone, so an interrupt after a failed transfer also permits
  // a new connection. A transport constructed with a ready handle has no addresses and cannot
  // reconnect.
  reconnect_ = addresses_.has_value();
}

std::uint32_t CNetDeviceIS::GetDiscTimer() const {
  // The hasReg_ test comes before the registration is looked at, so the default also serves a
  // transport that was never initialized.
  if (!Loaded() || !hasReg_ || !reg_.Get()->pDataSourceSpec) return kDefaultDiscTimer;
  const auto machine = MachineSettingsFile(reg_.DataSource());
  std::uint16_t seconds = 0;
  return machine && OlGetResSettingDiscTimer(&*machine, &seconds) ? seconds : kDefaultDiscTimer;
}

// Looks in three places and takes the first hit: the temporary address, the user's settings, the
// machine's settings. Only the first entry of an address list counts.
bool CNetDeviceIS::GetIPAddrFromRegistry(std::string& address, bool& fromTemporary) const {
  constexpr std::size_t kRoom = 255;
  fromTemporary = false;
  const std::string key = ModelName(reg_.DataSource()).substr(0, kLongestTempKey);
  char temporary[kTempAddressSize] = {};
  if (OlGetTempIPAddress(key.c_str(), temporary, sizeof temporary) && temporary[0] != '\0') {
    if (std::strlen(temporary) > kRoom) return false;
    address = temporary;
    // A temporary address serves once: it is deleted as soon as it has been taken, so the next
    // Initialize goes by the lasting settings.
    OlDeleteTempIPAddress(key.c_str());
    OlDeleteTempLocalUse(key.c_str());
    fromTemporary = true;
    return true;
  }
  CSettingPrefs settings(&reg_.Settings());
  OlSettingPrefs record{};
  if (settings.Open() && settings.GetPrefsData(&record) && !record.addresses[0].View().empty()) {
    address = record.addresses[0].String();
    return true;
  }
  const auto machine = MachineSettingsFile(reg_.DataSource());
  ScannerAddress machineRecord{};
  if (machine && OlGetResSettingAddress(&*machine, &machineRecord) && !machineRecord.addresses[0].View().empty()) {
    address = machineRecord.addresses[0].String();
    return true;
  }
  return false;
}

// The user's record goes before the machine's. A text of more than 15 characters makes the result
// false, although mac has been filled by then.
bool CNetDeviceIS::GetMacAddrFromRegistry(std::string& mac) const {
  constexpr std::size_t kRoom = 15;
  OlAddressPrefs user{};
  MacIPAddress machine{};
  const auto machineFile = MachineSettingsFile(reg_.DataSource());
  if (OlGetResCUAddress(&reg_.Settings(), &user) && !user.macAddress.View().empty()) {
    mac = user.macAddress.String();
  } else if (machineFile && OlGetResLMAddress(&*machineFile, &machine, 0) && !machine.macAddress.View().empty()) {
    mac = machine.macAddress.String();
  } else {
    return false;
  }
  return mac.size() <= kRoom;
}

bool CNetDeviceIS::GetAutoIpFlagFromRegistry() const {
  OlAddressPrefs user{};
  // A user record with a name decides alone, even if its flag is 0; the machine's record is asked
  // only when there is none.
  if (OlGetResCUAddress(&reg_.Settings(), &user) && !user.name.View().empty()) return user.automatic != 0;
  MacIPAddress machine{};
  const auto machineFile = MachineSettingsFile(reg_.DataSource());
  return machineFile && OlGetResLMAddress(&*machineFile, &machine, 0) && machine.automatic != 0;
}

bool CNetDeviceIS::CreateConnectionInfo(isd::ConnectInfo& info) const {
  info = {};
  std::string address;
  bool fromTemporary = false;
  if (!GetIPAddrFromRegistry(address, fromTemporary)) address = kNoAddress;
  CopyText(info.address, address);
  std::string mac;
  // A temporary address overrides automatic addressing, so neither the flag nor the MAC is looked
  // up for it.
  if (!fromTemporary && GetAutoIpFlagFromRegistry()) {
    info.autoIp = 1;
    if (!GetMacAddrFromRegistry(mac)) return false;
    CopyText(info.mac, mac);
  }
  info.timeout = GetDiscTimer();
  // Tries are spaced 10 seconds apart: a timeout of 45 gives 4 retries, while 5 gives none and an
  // interval of 0.
  info.retries = info.timeout / 10;
  info.retryInterval = info.retries != 0 ? 10 : 0;
  // The placeholder passes only with automatic addressing and a MAC to search by. A setting that
  // holds the placeholder's own text counts as no address.
  if (address != kNoAddress || (info.autoIp && !mac.empty())) return true;
  info.address[0] = '\0';
  return false;
}

bool CNetDeviceIS::IsIPv6LinkLocalAddress(const char* text) {
  std::uint16_t version = 0;
  return text && isd_.getIpVersion && isd_.getIpVersion(text, &version) == isd::kOk && version == 2 &&
         StartsWithFe80(text);
}

bool CNetDeviceIS::IsIPv6LinkLocalWithoutScope(const char* text) {
  // The part after '%' names the interface. A link-local address is ambiguous without it, so
  // "fe80::1" needs a probe and "fe80::1%en0" does not.
  return IsIPv6LinkLocalAddress(text) && !std::strchr(text, '%');
}

// Null clears the result, and so does text too long for the buffer. The lock is needed because
// answers arrive on the bundle's thread while the probe loop reads.
void CNetDeviceIS::SetProbeResult(const char* text) {
  const std::lock_guard lock(probeMutex_);
  probeResult_.fill('\0');
  if (text && std::strlen(text) < probeResult_.size()) std::strcpy(probeResult_.data(), text);
}

void CNetDeviceIS::ProbeResult(const isd::ProbeResult* answer, void* context) {
  auto* const self = static_cast<CNetDeviceIS*>(context);
  if (!answer || !self) return;
  // One byte longer than the field, so the text is terminated even if the bundle fills the field
  // completely.
  char text[sizeof answer->address + 1] = {};
  std::memcpy(text, answer->address, sizeof answer->address);
  const char* destination = self->destination_.data();
  if (!self->IsIPv6LinkLocalAddress(text) || !self->IsIPv6LinkLocalAddress(destination)) return;
  const auto found = Ipv6Of(text);
  const auto wanted = Ipv6Of(destination);
  // The answer must have a zone and the same 16 address bytes as the one sought. The zones are not
  // compared, since the address sought has none: for fe80::1, the answer fe80::1%en0 is taken and
  // fe80::2%en0 ignored.
  if (found && wanted && found->sin6_scope_id != 0 &&
      std::memcmp(&found->sin6_addr, &wanted->sin6_addr, sizeof found->sin6_addr) == 0) {
    self->SetProbeResult(text);
  }
}

bool CNetDeviceIS::ProbeLinkLocalAddressIPv6(const isd::ConnectInfo& info, char* address, std::size_t size) {
  // Destination and result are set before the probe starts, because an answer may come on the
  // other thread at once.
  destination_.fill('\0');
  std::strncpy(destination_.data(), address, destination_.size() - 1);
  SetProbeResult(nullptr);
  const isd::ProbeRequest request{
      .ipVersion = 2, .timeout = info.timeout, .retries = info.retries, .retryInterval = info.retryInterval};
  if (isd_.startProbe(&CNetDeviceIS::ProbeResult, &request, this) != isd::kOk) return false;
  bool found = false;
  const platform::Deadline deadline(std::chrono::seconds(info.timeout));
  while (!cancel_ && !deadline.Passed()) {
    {
      const std::lock_guard lock(probeMutex_);
      const std::size_t length = std::strlen(probeResult_.data());
      if (length > 0 && length < size) {
        std::memcpy(address, probeResult_.data(), length + 1);
        found = true;
      }
    }
    if (found) break;
    platform::SleepFor(std::chrono::milliseconds(10));
  }
  // stopProbe stands first in the condition so that it runs even when nothing was found; otherwise
  // the bundle could go on calling back.
  return isd_.stopProbe() == isd::kOk && found;
}

}  // namespace PMDD
