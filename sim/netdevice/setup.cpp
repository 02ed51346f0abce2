// What a configurable device does with the setup protocol's requests.

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "netsetup/base/api/digests.h"
#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/setup_layout.h"

namespace sim {
namespace {

using namespace layout;

using platform::ByteReader;
using platform::Bytes;
using platform::ByteSpan;
using platform::ByteWriter;

constexpr std::string_view kProtocolId = "OLVEX";
constexpr std::size_t kHeader = 14;
constexpr platform::Duration kDefaultLockTime = std::chrono::seconds(60);
constexpr std::size_t kGroupCountAt = 2;  // In the lists of networks seen: packet id, signal level type, count.

enum LockMode : std::uint8_t { kPlainLock = 0x00, kCommit = 0x01, kCommitUnprotected = 0x81, kFactoryReset = 0xFE };

// The functions whose data is always protected when the device protects at all.
bool AlwaysProtected(std::uint8_t type, std::uint16_t function) {
  if (type == kCablelessType) return function == kJoinNetwork || function == kOwnAccessPoint;
  return type == 0 && (function == kWirelessKey || function == kPassphrase || function == kUnlock || function == kLock);
}

// The keys, which a device takes but never gives back.
bool WriteOnly(std::uint32_t key) { return key == Key(0, kWirelessKey) || key == Key(0, kPassphrase); }

// The settings of which a request writes only a part of what a query gives: the current topology, not the supported
// ones; the algorithm and security mode, not the security types that the device can join.
struct Part {
  std::size_t offset, size;
};
std::optional<Part> WrittenPart(std::uint32_t key) {
  if (key == Key(0, kTopology)) return Part{4, 4};
  if (key == Key(0, kSecurity)) return Part{0, 2};
  return std::nullopt;
}

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 with a line break after every 76 characters and one at the end, as the program sends it.
std::string Base64Lines(std::string_view text) {
  std::string out;
  std::size_t column = 0;
  const auto put = [&](char c) {
    out += c;
    if (++column == 76) out += "\r\n", column = 0;
  };
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, text.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < count ? static_cast<std::uint8_t>(text[i + k]) : 0);
    }
    for (std::size_t k = 0; k < 4; ++k) put(k <= count ? kBase64[group >> (18 - 6 * k) & 63] : '=');
  }
  if (column != 0 || out.empty()) out += "\r\n";
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '=') continue;
    const std::size_t value = kBase64.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    group = group << 6 | static_cast<std::uint32_t>(value);
    if ((bits += 6) >= 8) out += static_cast<char>(group >> (bits -= 8) & 0xFF);
  }
  return out;
}

}  // namespace

namespace layout {

std::uint32_t ParseAddress(const std::string& text) {
  in_addr address{};
  if (!text.empty() && inet_pton(AF_INET, text.c_str(), &address) != 1) {
    throw std::invalid_argument(text + " is no IPv4 address");
  }
  return ntohl(address.s_addr);
}

std::string FormatAddress(std::uint32_t value) {
  const in_addr address{htonl(value)};
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &address, text, sizeof text);
}

std::string MacWithColons(const std::array<std::uint8_t, 6>& mac) {
  std::string text;
  for (const std::uint8_t byte : mac) {
    char pair[4];
    std::snprintf(pair, sizeof pair, text.empty() ? "%02X" : ":%02X", byte);
    text += pair;
  }
  return text;
}

std::string Md5Hex(std::string_view text) {
  COVMD5 md5;
  md5.MakeMessageDigest(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  std::string hex;
  for (int i = 0; i < md5.GetMessageDigestLength(); ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", md5.GetMessageDigest()[i]);
    hex += pair;
  }
  return hex;
}

Bytes Pascal(const std::string& text) {
  const std::string cut = text.substr(0, 255);
  return ByteWriter().U8(static_cast<std::uint8_t>(cut.size())).Text(cut).Take();
}

}  // namespace layout

netsetup::OVPCProtectionTables DeviceProtectionTables() { return netsetup::CurrentOVPCProtectionTables(); }

SetupDevice::SetupDevice(std::array<std::uint8_t, 6> mac, std::string address, std::string model, bool printer,
                         SetupProfile profile)
    : ownMac_(mac),
      mac_(mac),
      model_(std::move(model)),
      printer_(printer),
      profile_(std::move(profile)),
      factoryAddress_(std::move(address)),
      address_(factoryAddress_) {
  FactoryReset();
}

void SetupDevice::FactoryReset() {
  const SetupProfile& p = profile_;
  const std::uint16_t supportDevice = printer_ ? 2 : 8;
  settings_.clear();  // The address changes with the restart that follows.
  settings_[Key(0, kSupport)] =
      ByteWriter().U32(p.hardwareType).U16(supportDevice).U8(p.powerSaving).U16(p.wakeupMs).U8(1).Take();
  settings_[Key(0, kHardware)] = ByteWriter().U32(p.hardwareType).Take();
  const WirelessWords radio = WirelessWordsOf(p.wireless);
  settings_[Key(0, kTopology)] = ByteWriter()
                                     .U32(p.supportTopology.value_or(radio.supportTopology))
                                     .U32(p.currentTopology)
                                     .U32(radio.topologyType2)
                                     .U32(radio.topologyType3)
                                     .Take();
  settings_[Key(0, kTcpIp)] = ByteWriter()
                                  .U16(p.autoIp)
                                  .U32(ParseAddress(factoryAddress_))
                                  .U32(ParseAddress(p.subnetMask))
                                  .U32(ParseAddress(p.gateway))
                                  .Take();
  settings_[Key(0, kConflict)] = Bytes(4, 0);
  Bytes names = Pascal(p.deviceName);
  const Bytes location = Pascal(p.location);
  names.insert(names.end(), location.begin(), location.end());
  settings_[Key(0, kNames)] = names;
  settings_[Key(kCablelessType, kSharedStorage)] = {0, 0};
  StoreSeenNetworks();
  // The wireless settings agree with those of the configuration service's factory groups.
  settings_[Key(0, kSecurity)] =
      ByteWriter().U8(0).U8(2).U32(radio.supportSecurity).U32(radio.adHocSupportSecurity).Take();
  settings_[Key(0, kWireless)] = {1};
  settings_[Key(0, kLastSetup)] = {0};
  settings_[Key(0, kWirelessState)] = ByteWriter().U8(1).U8(3).Put(Pascal("OlvexNet")).U16(6).U16(55).U16(55).Take();
  settings_[Key(0, kWirelessSettings)] = ByteWriter().U8(1).Put(Pascal("OlvexNet")).U16(6).Take();
  settings_[Key(0, kDiagnosis)] = {0};
  // How it takes passwords, and whether its radio scans on request: each list kind then says in its signal level
  // type whether the scan has finished.
  const std::uint16_t scanning = p.wireless == WirelessSide::kWiredOnly ? 0 : kSupportsScan;
  settings_[Key(0, kUnlock)] = ByteWriter()
                                   .U16(p.passwordHash ? 1 : 0)
                                   .U8(0)
                                   .U16(scanning)
                                   .U8(static_cast<std::uint8_t>(scanning))
                                   .U8(static_cast<std::uint8_t>(scanning))
                                   .Take();
  settings_[Key(printer_ ? 2 : 4, 0)] = Pascal(model_);
  password_ = p.password;
  digest_.reset();
  encryptionMode_ = p.encryptionMode;
}

// The lists as a finished scan leaves them: networks 1 to 7 of a kind go into its first list, 8 to 14 into its second.
void SetupDevice::StoreSeenNetworks() {
  for (const bool adHoc : {false, true}) {
    const std::vector<SeenNetwork> seen = SeenNetworks(profile_.wireless, adHoc);
    const std::span<const SeenNetwork> all(seen);
    const std::span<const SeenNetwork> rest = all.subspan(std::min(all.size(), kListRoom));
    settings_[Key(0, adHoc ? kAdHoc : kAccessPoints)] = NetworkList(1, kScanFinished, all);
    settings_[Key(0, adHoc ? kAdHocMore : kAccessPointsMore)] = NetworkList(2, kScanFinished, rest);
  }
}

void SetupDevice::SetCurrentTopology(std::uint32_t topology) {
  // Only the current topology changes; the supported ones and their kinds stay.
  Bytes& words = settings_[Key(0, kTopology)];
  const Bytes current = ByteWriter().U32(topology).Take();
  if (words.size() >= 8) std::copy(current.begin(), current.end(), words.begin() + 4);
}

std::string SetupDevice::Address() const { return address_; }
bool SetupDevice::Rebooting() const { return rebootUntil_ && platform::Now() < *rebootUntil_; }
CablelessStage SetupDevice::Cableless() const {
  if (!move_) return CablelessStage::kWaiting;
  return platform::Now() < move_->at ? CablelessStage::kMoving : move_->to;
}
bool SetupDevice::Away() const {
  const CablelessStage stage = Cableless();
  return stage == CablelessStage::kMoving || stage == CablelessStage::kLost;
}
bool SetupDevice::Asleep() const { return asleep_ && !(awakeAt_ && platform::Now() >= *awakeAt_); }
void SetupDevice::SetAsleep(bool asleep) {
  asleep_ = asleep;
  awakeAt_.reset();
}
bool SetupDevice::Unlocked() const { return session_ && platform::Now() < session_->until; }
bool SetupDevice::Scanning() const { return scan_ && platform::Now() < scan_->until; }

// While a scan runs, the lists are those from before it, marked as running; the ones it finds lie in the settings.
std::optional<Bytes> SetupDevice::Current(std::uint32_t key) const {
  if (Scanning()) {
    if (const auto before = scan_->before.find(key); before != scan_->before.end()) {
      Bytes list = before->second;
      if (list.size() > kSignalLevelTypeAt) list[kSignalLevelTypeAt] = kScanRunning;
      return list;
    }
  }
  const auto found = settings_.find(key);
  return found == settings_.end() ? std::nullopt : std::optional(found->second);
}

Bytes SetupDevice::Setting(std::uint8_t type, std::uint16_t function) const {
  return Current(Key(type, function)).value_or(Bytes());
}

void SetupDevice::SetSetting(std::uint8_t type, std::uint16_t function, Bytes data) {
  settings_[Key(type, function)] = std::move(data);
}

std::string SetupDevice::EncodedPassword(const std::string& password) const {
  if (profile_.passwordHash && !password.empty()) return Md5Hex(password + MacWithColons(mac_));
  switch (profile_.cipherType) {
    case 2: return Md5Hex(password);
    case 1: return Base64Lines(password);
    case 0xFFFF: return {};
    default: return password;
  }
}

bool SetupDevice::PasswordMatches(const std::string& password) const {
  return CheckPassword(platform::AsBytes(EncodedPassword(password)));
}

bool SetupDevice::CheckPassword(ByteSpan sent) const {
  if (profile_.cipherType == 0xFFFF && !profile_.passwordHash) return true;
  const std::string_view text = platform::AsText(sent);
  return digest_ ? text == *digest_ : text == EncodedPassword(password_);
}

// The Lock that ends a session of changes carries the password from then on, in the form that it travels in.
void SetupDevice::AdoptPassword(ByteSpan sent) {
  const std::string text(platform::AsText(sent));
  if (text == EncodedPassword("")) {
    password_.clear(), digest_.reset();
  } else if (profile_.passwordHash || profile_.cipherType == 2) {
    digest_ = text;
  } else if (profile_.cipherType == 1) {
    if (const std::optional<std::string> plain = FromBase64(text)) password_ = *plain, digest_.reset();
  } else if (profile_.cipherType != 0xFFFF) {
    password_ = text, digest_.reset();
  }
}

int SetupDevice::Protection(std::uint8_t number, std::uint8_t type, std::uint16_t function, std::size_t length) const {
  if (length == 0) return 0;
  // The cable-less probe is sent before the program knows anything of the device, protections included.
  if (type == kCablelessType && function == kCablelessProbe) return 0;
  // The number that the program learnt from the identity reply; a probe, sent before it knows it, is not protected.
  // The program protects by the number that it learnt, also when a function names a part of the device by another
  // number in the header: any number but 0 and 0xFF (which a program sends that does not know it) shows that it knows
  // the device's own.
  const auto streamed = [](std::uint8_t n) { return n >= 0x80 && n <= 0xFE; };
  const bool known = number != 0 && number != 0xFF;
  if (streamed(number) || (known && streamed(profile_.deviceNumber))) return 2;
  if (AlwaysProtected(type, function)) return profile_.encryptionType != 0 ? 1 : 0;
  if (type == 0 && function == 0) return 0;
  return encryptionMode_ == 1 && profile_.encryptionType == 1 ? 1 : 0;
}

void SetupDevice::Protect(int mode, Bytes& data, bool protect) const {
  const netsetup::OVPCProtectionTables& tables = tables_;
  if (mode == 1) {
    const std::uint16_t key = static_cast<std::uint16_t>(mac_[4] << 8 | mac_[5]);
    const unsigned count = tables.rotationCounts[key % 8] % 16;
    const auto rotateLeft = [](std::uint16_t word, unsigned by) {
      return static_cast<std::uint16_t>(by == 0 ? word : (word << by | word >> (16 - by)));
    };
    if (data.size() % 2 != 0) data.push_back(0);
    for (std::size_t i = 0; i < data.size(); i += 2) {
      const std::uint16_t word = static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]);
      const std::uint16_t out = protect ? rotateLeft(word ^ key, count)
                                        : static_cast<std::uint16_t>(rotateLeft(word, (16 - count) % 16) ^ key);
      data[i] = out >> 8;
      data[i + 1] = out & 0xFF;
    }
  } else if (mode == 2) {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t k = 0; k < 4; ++k)
        key[4 * (tables.indexTable[i] % 8) + k] = tables.keySeeds[8 * i + 2 * k + i % 2];
    }
    COVARC4 cipher;
    cipher.Initialize(key.data(), key.size());
    Bytes skipped(1536);
    cipher.Encrypt(skipped.data(), skipped.data(), static_cast<std::int32_t>(skipped.size()));
    cipher.Encrypt(data.data(), data.data(), static_cast<std::int32_t>(data.size()));
    key.fill(0);
  }
}

void SetupDevice::Tick() {
  const platform::Duration now = platform::Now();
  if (rebootUntil_ && now >= *rebootUntil_) rebootUntil_.reset();
  if (awakeAt_ && now >= *awakeAt_) asleep_ = false, awakeAt_.reset();
  if (session_ && now >= session_->until) session_.reset();
  if (scan_ && now >= scan_->until) scan_.reset();
}

void SetupDevice::StartReboot() {
  ByteReader tcpIp(settings_[Key(0, kTcpIp)]);
  tcpIp.Skip(2);
  address_ = FormatAddress(tcpIp.U32());
  rebootUntil_ = platform::Now() + profile_.rebootTime;
  asleep_ = false;
  // A restart drops a scan, and what it had found: the lists stay as they were.
  if (scan_) {
    for (auto& [key, list] : scan_->before) settings_[key] = std::move(list);
    scan_.reset();
  }
  ++reboots_;
  // It comes back on the interface that its wireless switch leaves on: the radio when it is on, else the cable.
  const Bytes& enabled = settings_[Key(0, kWireless)];
  const bool radioOn = profile_.wireless != WirelessSide::kWiredOnly && enabled.size() == 1 && enabled[0] == 1;
  SetCurrentTopology(radioOn ? kWirelessTopology : kWiredTopology);
}

// A scan runs for the profile's time; meanwhile the lists stay as they were and say so in their signal level type,
// and then those it found are answered.
Bytes SetupDevice::StartScan(ByteSpan data, std::uint16_t& result) {
  if (data.size() != 1) return result = kSetupBadData, Bytes();
  if (profile_.wireless == WirelessSide::kWiredOnly || data[0] != kRefreshLists) return Bytes{kScanRefused};
  if (Scanning()) return Bytes{kScanAlreadyRunning};
  // Assigned, not emplaced: Clang takes a nested aggregate with member initialisers for one without a default
  // constructor while its class is still being read, and refuses the emplace.
  scan_ = Scan{};
  scan_->until = profile_.scanNeverEnds ? platform::kForever : platform::Now() + profile_.scanTime;
  for (const std::uint16_t list : {kAccessPoints, kAccessPointsMore, kAdHoc, kAdHocMore}) {
    scan_->before[Key(0, list)] = settings_[Key(0, list)];
  }
  StoreSeenNetworks();
  return Bytes{kScanStarted};
}

std::optional<Bytes> SetupDevice::Answer(ByteSpan request, bool toAll) {
  Tick();
  if (Rebooting() || Away()) return std::nullopt;
  ByteReader in(request);
  if (in.Text(kProtocolId.size()) != kProtocolId) return std::nullopt;
  const char letter = static_cast<char>(in.U8());
  const std::uint8_t type = in.U8();
  const std::uint8_t number = in.U8();
  const std::uint16_t function = in.U16();
  in.Skip(2);
  const std::uint16_t length = in.U16();
  if (in.Overran() || letter < 'A' || letter > 'Z') return std::nullopt;
  const platform::ByteSpan rest = in.Rest();
  Bytes data(rest.begin(), rest.end());
  if (data.size() < length) return std::nullopt;
  Protect(Protection(number, type, function, length), data, false);
  data.resize(length);
  // A request sent to all is laid out as one to this device alone: nothing in it says which device is meant, so every
  // device that hears it acts on it. The answer names the device (below), and the program reads only the one it asked.
  const bool discovery =
      (type == 0 && function == kIdentity) || (type == kCablelessType && function == kCablelessProbe);

  const bool wakeful = type == 0 && (function == kIdentity || function == kSupport || function == kPowerState ||
                                     function == kPowerCommand);
  if (asleep_ && !wakeful) return std::nullopt;

  std::uint16_t result = kSetupOk;
  rebootDue_ = false;
  moveDue_ = false;
  std::optional<Bytes> handled;
  if (const CablelessRefusal* refusal = Refusal(type, function, toAll)) {
    if (refusal->result == kSetupOk) return std::nullopt;
    result = refusal->result;
    handled.emplace();
  } else {
    handled = busy_ && !discovery ? Bytes() : Handle(letter, type, function, data, result);
  }
  if (!handled) return std::nullopt;
  if (busy_ && !discovery) result = kSetupBusy;
  Bytes reply = std::move(*handled);
  if (groupCount_ && letter == 'Q' && type == 0 && function >= kAccessPoints && function <= kAdHocMore &&
      reply.size() > kGroupCountAt) {
    reply[kGroupCountAt] = static_cast<std::uint8_t>(std::min<std::uint32_t>(*groupCount_, 0xFF));
  }
  // The MAC address goes inside what is protected, so the counted and protected data begin with it.
  if (toAll && !discovery && (result == kSetupOk || (result >= kSetupWrongPassword && result < kSetupOkToAll))) {
    Bytes named(mac_.begin(), mac_.end());
    named.insert(named.end(), reply.begin(), reply.end());
    reply = std::move(named);
    if (result == kSetupOk) result = kSetupOkToAll;
  }
  const std::size_t plainLength = reply.size();
  Protect(Protection(number, type, function, plainLength), reply, true);  // Word protection pads an odd part.
  ByteWriter out;
  out.Text(kProtocolId).U8(letter + ('a' - 'A')).U8(type).U8(discovery ? profile_.deviceNumber : number);
  out.U16(function).U16(result).U16(static_cast<std::uint16_t>(plainLength)).Put(reply);
  if (rebootDue_) StartReboot();
  if (moveDue_) StartMove();  // After the answer, which still names the device as it was.
  return out.Take();
}

// Who the device is, as the identity query and the cable-less probe hear it; the probe's answer carries the setup
// type and capability of the mode between the hardware type and the address.
Bytes SetupDevice::IdentityReply(const CablelessProfile* mode) const {
  ByteWriter out;
  out.Put(mac_)
      .U8(profile_.protocolVersion)
      .U8(profile_.encryptionType)
      .U8(encryptionMode_)
      .U16(profile_.cipherType)
      .U32(profile_.hardwareType);
  if (mode) out.U16(mode->setupType).U16(mode->capability);
  return out.U32(ParseAddress(address_)).Put(Pascal(model_)).Take();
}

std::optional<Bytes> SetupDevice::Handle(char letter, std::uint8_t type, std::uint16_t function, ByteSpan data,
                                         std::uint16_t& result) {
  const std::uint32_t key = Key(type, function);
  ByteReader in(data);
  if (type == kCablelessType) return HandleCableless(letter, function, data, result);
  if (type == 0 && function == kIdentity) {
    if (letter != 'P' && letter != 'Q') return std::nullopt;
    return IdentityReply(nullptr);
  }
  if (letter == 'Q') {
    if (key == Key(0, kPowerState) && profile_.powerSaving) {
      return ByteWriter().U8(Asleep() ? 1 : 0).U16(profile_.wakeupMs).Take();
    }
    std::optional<Bytes> value = Current(key);
    if (!value || WriteOnly(key)) return result = kSetupUnsupported, Bytes();
    return value;
  }
  if (letter == 'I' && key == Key(0, kUnlock)) {
    const std::uint8_t mode = in.U8();
    const std::uint16_t seconds = in.U16();
    const ByteSpan password = in.Take(in.U16());
    if (in.Overran()) return result = kSetupBadData, Bytes();
    (void)mode;
    if (!CheckPassword(password)) return result = kSetupWrongPassword, Bytes();
    const platform::Duration time = seconds == 0 ? kDefaultLockTime : std::chrono::seconds(seconds);
    if (!session_) session_ = Session{};
    session_->until = platform::Now() + time;
    return Bytes();
  }
  if (letter == 'I' && key == Key(0, kLock)) {
    const std::uint8_t mode = in.U8();
    in.U16();
    const ByteSpan password = in.Take(in.U16());
    if (in.Overran()) return result = kSetupBadData, Bytes();
    if (!session_) return Bytes();  // Locked already.
    if (mode == kFactoryReset) {
      FactoryReset();
      session_->pending.clear();
      session_->changed = true;
      return Bytes();  // The session stays open until the next Lock.
    }
    if (mode == kCommit || mode == kCommitUnprotected) {
      const auto tcpIp = session_->pending.find(Key(0, kTcpIp));
      moveDue_ = session_->pending.contains(Key(kCablelessType, kJoinNetwork));
      session_->changed |= tcpIp != session_->pending.end() && tcpIp->second != settings_[Key(0, kTcpIp)];
      for (auto& [name, value] : session_->pending) settings_[name] = std::move(value);
      AdoptPassword(password);
      if (mode == kCommitUnprotected) encryptionMode_ = 0;
    }
    rebootDue_ = session_->changed && !moveDue_;
    session_.reset();
    return Bytes();
  }
  if (letter == 'I' && key == Key(0, kPowerCommand)) {
    if (!profile_.powerSaving) return result = kSetupUnsupported, Bytes();
    if (in.U8() == 1 && asleep_ && !awakeAt_) {
      awakeAt_ = platform::Now() + std::chrono::milliseconds(profile_.wakeupMs);
    }
    return Bytes();
  }
  if (letter == 'S' && key == Key(0, kScan)) return StartScan(data, result);
  if (letter == 'S') {
    const bool known = settings_.contains(key) || WriteOnly(key);
    if (!known || type != 0 || key == Key(0, kUnlock)) return result = kSetupUnsupported, Bytes();
    if (!Unlocked()) return result = kSetupLocked, Bytes();
    Bytes value(data.begin(), data.end());
    if (const std::optional<Part> part = WrittenPart(key)) {
      Bytes whole = session_->pending.contains(key) ? session_->pending[key] : settings_[key];
      if (value.size() != part->size || whole.size() < part->offset + part->size) {
        return result = kSetupBadData, Bytes();
      }
      std::copy(value.begin(), value.end(), whole.begin() + static_cast<std::ptrdiff_t>(part->offset));
      value = std::move(whole);
    } else if (key == Key(0, kTcpIp) && value.size() < settings_[key].size()) {
      return result = kSetupBadData, Bytes();
    }
    session_->pending[key] = std::move(value);
    return Bytes();
  }
  return std::nullopt;
}

}  // namespace sim
