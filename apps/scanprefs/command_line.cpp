#include "apps/scanprefs/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "apps/scanprefs/net_settings.h"
#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/records.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/mac_address.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "scan/shared/api/temp_connection.h"

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 3> OL_CMD_SCN_MAC = {"-OVPC:", "-T:", "-S"};
constexpr std::array<std::string_view, 4> OL_CMD_PC = {",IP:", ",HOST:", ",FQDN:", ",MAC:"};
constexpr std::size_t kValueSize = 256;
constexpr std::size_t kMaxAddressText = 63;  // What the stored address fields hold.
constexpr std::size_t kMaxMacText = 12;

// Each refusal says why on standard error, for the person or program that gave the argument; the value itself is not
// repeated, as it may hold anything.
void Refuse(const char* why) { std::fprintf(stderr, "ScanPrefsTool: %s\n", why); }

bool IsHexText(std::string_view text) {
  return !text.empty() &&
         std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A host name, or an address written out, as the resolver takes it: labels of letters, digits, hyphens and
// underscores parted by single dots (one more may end a fully qualified name), no label starting or ending with a
// hyphen, and perhaps a colon and a port; or the hexadecimal digits and colons of an IPv6 address.
bool IsHostText(std::string_view text) {
  const auto colons = std::ranges::count(text, ':');
  if (colons > 1) {
    return std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':'; });
  }
  if (colons == 1) {
    const std::string_view port = text.substr(text.find(':') + 1);
    const bool usable = !port.empty() && port.size() <= 5 &&
                        std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }) &&
                        std::stoul(std::string(port)) - 1 < 65535;
    if (!usable) return false;
    text = text.substr(0, text.find(':'));
  }
  if (text.empty()) return false;
  if (text.back() == '.') text.remove_suffix(1);
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t dot = std::min(text.find('.', from), text.size());
    const std::string_view label = text.substr(from, dot - from);
    const bool usable =
        !label.empty() && label.front() != '-' && label.back() != '-' && std::ranges::all_of(label, [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (!usable) return false;
    from = dot + 1;
  }
  return true;
}

// The model's name, and why it names no scanner when it does not.
bool NameFound(eCmdlineResult result, std::string_view option) {
  if (result == kCmdDone) return true;
  if (result == kCmdNoScanner) {
    Refuse("no installed scanner has that model name.");
  } else {
    const std::string why = "the model's name stands in double quotes right behind " + std::string(option) +
                            ", at most 253 characters, without a comma or a tab in it.";
    Refuse(why.c_str());
  }
  return false;
}

// Whether the scanner of that identifier can be reached over the network at all.
bool HasNetwork(std::string_view identifier) {
  std::int32_t index = -1;
  const SettingUtlParam* record = GetSettingUtlParam(identifier, &index);
  if (record && record->netCapability == 0) {
    Refuse("that scanner has no network connection, so no network address is kept for it.");
    return false;
  }
  return true;
}

// No scanner answers at the unspecified address, at a broadcast or a multicast one, or in IPv4's "this network".
bool IsScannerAddress(std::string_view hex) {
  const auto first = ASCIIToHex(hex.substr(0, 2), 2);
  if (hex.size() == 8) return first != 0 && first < 224;
  return first != 0xFF && hex.find_first_not_of('0') != std::string_view::npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The value of an address kind, behind the name: up to a blank, tab, comma or the end.
std::string KindValue(std::string_view argument, std::size_t from, std::string_view kind, bool* present) {
  const std::size_t at = argument.find(kind, from);
  *present = at != std::string_view::npos;
  if (!*present) return {};
  std::string value;
  for (std::size_t i = at + kind.size(); i < argument.size(); ++i) {
    const char c = argument[i];
    if (c == ' ' || c == '\t' || c == ',') break;
    if (value.size() + 1 >= kValueSize) break;
    value.push_back(c);
  }
  return value;
}

}  // namespace

std::uint32_t ASCIIToHex(std::string_view text, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count && i < text.size(); ++i)
    value = value << 4 | static_cast<std::uint32_t>(HexDigit(text[i]));
  return value;
}

bool ConversionIPAddress(std::string_view hex, std::string* out, std::size_t size) {
  if (!out) return false;
  out->clear();
  // A character that is no hexadecimal digit would be read as 0 and give another address than the one meant.
  if ((hex.size() != 8 && hex.size() != 32) || !IsHexText(hex)) {
    Refuse("an IP address is 8 (IPv4) or 32 (IPv6) hexadecimal digits, and nothing else.");
    return false;
  }
  if (!IsScannerAddress(hex)) {
    Refuse("no scanner can have that IP address: an unspecified, broadcast or multicast address is refused.");
    return false;
  }
  std::string text;
  if (hex.size() == 8) {
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", static_cast<int>(ASCIIToHex(hex.substr(0, 2), 2)),
                  static_cast<int>(ASCIIToHex(hex.substr(2, 2), 2)), static_cast<int>(ASCIIToHex(hex.substr(4, 2), 2)),
                  static_cast<int>(ASCIIToHex(hex.substr(6, 2), 2)));
    text = dotted;
    if (text.size() + 1 > size) text.resize(size > 0 ? size - 1 : 0);
  } else if (hex.size() == 32) {
    for (std::size_t i = 0; i < hex.size(); ++i) {
      if (i > 0 && i % 4 == 0) text.push_back(':');
      text.push_back(hex[i]);
    }
    if (text.size() + 1 > size) return false;
  } else {
    return false;
  }
  std::uint16_t version = 0;
  if (!CISDrvUtl::GetIPVersion(text.c_str(), &version) || (version != 1 && version != 2)) {
    Refuse("the network driver takes that IP address for none.");
    return false;
  }
  *out = text;
  return true;
}

void DeleteScopeID(unsigned char* text, std::size_t size) {
  if (!text || size == 0 || text[0] == 0) return;
  const std::size_t length = std::min<std::size_t>(text[0], size - 1);
  for (std::size_t i = 1; i <= length; ++i) {
    if (text[i] == '%') {
      std::fill(text + i, text + length + 1, 0);
      text[0] = static_cast<unsigned char>(i - 1);
      return;
    }
  }
}

// An empty name would match the unused name slots of a record, so it names no scanner.
eCmdlineResult ChangeDSNameToID(std::string_view name, std::string* identifier) {
  if (!identifier) return kCmdFailed;
  if (name.empty()) return kCmdNoScanner;
  for (std::int32_t i = 0; i < g_nParamCount; ++i) {
    if (g_pUtlParam[i].ShownName() == name) {
      *identifier = g_pUtlParam[i].dsId.String();
      return kCmdDone;
    }
  }
  return kCmdNoScanner;
}

eCmdlineResult ChangeOVPCToID(std::string_view name, std::string* identifier) {
  if (!identifier) return kCmdFailed;
  if (name.empty()) return kCmdNoScanner;
  if (SearchIDN(name, identifier) || SearchIDX(name, identifier) || SearchModelProductName(name, identifier)) {
    return kCmdDone;
  }
  return kCmdNoScanner;
}

std::optional<std::size_t> GetOptionData(std::string_view argument, std::string_view option, std::size_t size,
                                         std::string* value, eCmdlineResult* result) {
  const std::size_t at = argument.find(option);
  if (at == std::string_view::npos || !value || size == 0) return std::nullopt;
  const bool named = option == OL_CMD_SCN_MAC[0] || option == OL_CMD_SCN_MAC[1];
  value->clear();
  std::size_t i = at + option.size();
  for (; i < argument.size() && value->size() + 1 < size; ++i) {
    const char c = argument[i];
    if (c == '\t' || c == ',' || (!named && c == ' ')) break;
    value->push_back(c);
  }
  if (named && value->size() > 1 && value->front() == '"' && value->back() == '"') {
    const std::string name = value->substr(1, value->size() - 2);
    eCmdlineResult mapped = option == OL_CMD_SCN_MAC[0] ? ChangeOVPCToID(name, value) : ChangeDSNameToID(name, value);
    // An identifier cut to the room given would name another scanner, or none.
    if (mapped == kCmdDone && value->size() + 1 > size) mapped = kCmdFailed;
    if (mapped != kCmdDone) value->clear();
    if (result) *result = mapped;
  }
  return i;
}

eCmdlineResult SetIPAddress(std::string_view identifier, const char* address, const char* mac) {
  if (identifier.empty() || (!address && !mac)) return kCmdFailed;
  // Longer texts do not fit the stored entries.
  if ((address && std::strlen(address) > kMaxAddressText) || (mac && std::strlen(mac) > kMaxMacText)) {
    return kCmdFailed;
  }
  std::int32_t index = -1;
  SettingUtlParam* record = GetSettingUtlParam(identifier, &index);
  if (!record) return kCmdNoScanner;
  CUtlParam store;
  if (!store.SetCurrentScanner(index)) return kCmdFailed;
  if (store.GetNetSettingCount() > kMaxNetEntries - 1) return kCmdListFull;

  SettingUtlNetInfo entry{};
  entry.ipAddress.Assign(address ? address : "127.0.0.1");
  if (mac) {
    record->cuAddressKind = 1;
    record->cuMacAddress.Assign(mac);
    entry.macAddress.Assign(mac);
    entry.autoIP = 1;
  }
  if (record->discTimer == 0) record->discTimer = 30;
  record->useNet = 1;

  if (store.GetNetSettingCount() > 0) {
    for (std::int32_t i = 0; i < store.GetNetSettingCount(); ++i) {
      SettingUtlNetInfo stored{};
      if (!store.GetNetSetting(i, &stored, kNetInfoSize)) continue;
      const bool same =
          mac ? EqualNoCase(stored.macAddress.View(), entry.macAddress.View()) && stored.autoIP == entry.autoIP
              : EqualNoCase(stored.ipAddress.View(), entry.ipAddress.View()) && stored.macAddress.empty() &&
                    stored.autoIP == entry.autoIP;
      if (!same) continue;
      entry.settingName = stored.settingName;
      store.DelNetSetting(i);
      break;
    }
  }
  if (entry.settingName.empty()) {
    const std::string prefix = ProgramString(kTextsList, kDefaultSettingNameItem);
    int number = 1;
    for (; number < kMaxNetEntries; ++number) {
      SettingUtlNetInfo probe{};
      probe.settingName.Assign((prefix + std::to_string(number)).substr(0, 32));
      if (store.FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &probe, kNetInfoSize, 0) < 0) break;
    }
    entry.settingName.Assign((prefix + std::to_string(number)).substr(0, 32));
  }
  store.InsertNetSetting(0, &entry, kNetInfoSize);
  store.SetCurrentNetSetting(0);
  bool saved = store.SaveNetRegistry();

  // The address is of use only with the network chosen: a use-network byte that was not written is a failure too.
  FSSpec user{};
  FSSpec machine{};
  if (store.GetFSSpec(&user, &machine)) {
    OlSettingPrefs settings{};
    if (OlGetResSettingInfo(&user, &settings, false)) {
      settings.useNetwork = 1;
      saved = OlSetResSettingInfo(&user, &settings) && saved;
    }
    if (g_bAdministrator) {
      std::uint8_t before = 0;
      const bool stored = OlGetResSettingUseNet(&machine, &before);
      saved = OlSetResSettingUseNet(&machine, 1) && saved;
      if (!stored || before != 1) {
        saved = OlSetResSettingUseNetFlag(&machine, static_cast<std::uint8_t>(1 - record->useNetFlag)) && saved;
      }
    }
  }
  return saved ? kCmdDone : kCmdFailed;
}

bool ExecuteCmdOVPC(std::string_view argument, eCmdlineResult* result) {
  *result = kCmdFailed;
  if (!g_bAdministrator) {
    // The window opens instead, where every user chooses among the addresses that an administrator registered.
    Refuse(
        "registering a scanner's address from the command line needs administrator rights: run it as root, or as "
        "a member of the group that OLVEX_ADMIN_GROUP names (sudo without it). Without them ScanPrefsTool opens "
        "its window, where you choose among the addresses an administrator registered.");
    return false;
  }
  std::string identifier;
  const auto behind = GetOptionData(argument, OL_CMD_SCN_MAC[0], kValueSize, &identifier, result);
  if (!NameFound(behind ? *result : kCmdFailed, OL_CMD_SCN_MAC[0])) return true;
  *result = kCmdFailed;
  for (std::size_t kind = 0; kind < OL_CMD_PC.size(); ++kind) {
    bool present = false;
    const std::string value = KindValue(argument, *behind, OL_CMD_PC[kind], &present);
    if (!present) continue;
    if (value.empty()) {
      Refuse("the address after the name is empty.");
      return true;
    }
    // The value itself first: one too long for the room taken is said to be so.
    std::string address;
    std::optional<std::string> mac;
    if (kind == 0) {
      if (!ConversionIPAddress(value, &address, kValueSize)) return true;
    } else if (kind == 3) {
      mac = platform::MacDigits(value);
      if (!mac) {
        Refuse("a MAC address is 12 hexadecimal digits, or six pairs of them parted by colons or hyphens.");
        return true;
      }
      if (!platform::IsStationMac(*mac)) {
        Refuse("no scanner can have that MAC address: an all-zero, broadcast or multicast address is refused.");
        return true;
      }
    } else if (value.size() > kMaxAddressText) {
      Refuse("a host name is at most 63 characters.");
      return true;
    } else if (!IsHostText(value)) {
      Refuse(
          "a host name is labels of letters, digits, hyphens and underscores parted by dots, none starting or "
          "ending with a hyphen, perhaps with a colon and a port (an IPv6 address its digits and colons), and "
          "nothing else.");
      return true;
    } else {
      address = value;
    }
    // Two addresses, or something behind the one, leave open which was meant.
    if (argument.substr(*behind) != std::string(OL_CMD_PC[kind]) + value) {
      Refuse("one address kind and its value follow the name, and nothing else.");
      return true;
    }
    if (!HasNetwork(identifier)) return true;
    *result =
        mac ? SetIPAddress(identifier, nullptr, mac->c_str()) : SetIPAddress(identifier, address.c_str(), nullptr);
    if (*result == kCmdFailed) Refuse("the address could not be saved in the scanner's settings files.");
    if (*result == kCmdListFull) Refuse("the scanner's address list already holds 50 addresses.");
    if (*result == kCmdNoScanner) Refuse("no installed scanner has that model name.");
    return true;
  }
  Refuse("no address follows the model's name: give ,IP:, ,HOST:, ,FQDN: or ,MAC: and a value.");
  return true;
}

bool ExecuteCmdT(std::string_view argument, eCmdlineResult* result) {
  *result = kCmdFailed;
  std::string identifier;
  const auto behind = GetOptionData(argument, OL_CMD_SCN_MAC[1], kValueSize, &identifier, result);
  if (!NameFound(behind ? *result : kCmdFailed, OL_CMD_SCN_MAC[1])) {
    if (*result == kCmdDone) *result = kCmdFailed;
    return true;
  }
  std::string value;
  if (*behind < argument.size() && argument[*behind] == ',') {
    for (std::size_t i = *behind + 1; i < argument.size(); ++i) {
      const char c = argument[i];
      if (c == ' ' || c == '\t' || c == ',' || value.size() + 1 >= kValueSize) break;
      value.push_back(c);
    }
  }
  const std::string_view rest = argument.substr(*behind);
  if (!rest.empty() && rest != "," + value) {
    *result = kCmdFailed;
    Refuse("behind the name stands nothing, or a comma and one value: L, or an address of 8 or 32 hexadecimal digits.");
    return true;
  }
  // The drivers key these files by the identifier's first 31 characters.
  const std::string full = identifier;
  identifier.resize(std::min<std::size_t>(identifier.size(), 31));
  const char* id = identifier.c_str();
  // Each file that is to go must be gone: one that stays would steer the next start in place of what was asked.
  if (value.empty()) {
    const bool address = OlDeleteTempIPAddress(id);
    const bool local = OlDeleteTempLocalUse(id);
    *result = address && local ? kCmdDone : kCmdFailed;
    if (*result == kCmdFailed) Refuse("the temporary connection could not be cleared.");
  } else if (value == "L") {
    const bool cleared = OlDeleteTempIPAddress(id);
    *result = cleared && OlSetTempLocalUse(id) ? kCmdDone : kCmdFailed;
    if (*result == kCmdFailed) Refuse("the temporary connection could not be written.");
  } else {
    std::string address;
    if (!HasNetwork(full) || !ConversionIPAddress(value, &address, kValueSize)) {
      *result = kCmdFailed;
      return true;
    }
    const bool cleared = OlDeleteTempLocalUse(id);
    std::array<char, kTempAddressSize> buffer{};
    std::memcpy(buffer.data(), address.data(), std::min(address.size(), buffer.size() - 1));
    *result = cleared && OlSetTempIPAddress(id, buffer.data(), kTempAddressSize) ? kCmdDone : kCmdFailed;
    if (*result == kCmdFailed) Refuse("the temporary connection could not be written.");
  }
  return true;
}

eCmdlineResult ChangeESCfToDSProductName(std::string_view text, std::string* modelName) {
  if (!modelName) return kCmdFailed;
  std::string_view digits = text;
  if (const std::size_t at = text.find("PID "); at != std::string_view::npos) digits = text.substr(at + 4);
  // A product id is four hexadecimal digits: any other character would be read as 0 and name another model.
  if (digits.size() < 4 || !IsHexText(digits.substr(0, 4))) return kCmdFailed;
  const auto productId = static_cast<std::uint16_t>(ASCIIToHex(digits, 4));
  if (productId == 0) return kCmdFailed;
  for (std::int32_t i = 0; i < g_nParamCount; ++i) {
    if (g_pUtlParam[i].productId == productId) {
      *modelName = std::string(g_pUtlParam[i].ShownName());
      return kCmdDone;
    }
  }
  return kCmdNoScanner;
}

std::optional<AppaItem> ParseAppaItem(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSlot = 8;
  if (bytes.size() != 2 * kSlot) return std::nullopt;
  platform::ByteReader in(bytes);
  AppaItem item;
  for (std::string* text : {&item.dsId, &item.view}) {
    const auto slot = in.Take(kSlot);
    if (in.Overran() || slot[0] >= kSlot) return std::nullopt;
    text->assign(reinterpret_cast<const char*>(slot.data() + 1), slot[0]);
  }
  return item;
}

QueryAnswer AnswerQuery(std::string_view request) {
  QueryAnswer answer{kCmdFailed, 1, {}};
  if (!request.empty() && request.size() <= 16) {
    const std::string_view text = request.substr(0, std::min(request.find('\0'), request.size()));
    answer.result = ChangeESCfToDSProductName(text, &answer.modelName);
  }
  answer.status = answer.result == kCmdDone ? 0 : answer.result == kCmdNoScanner ? 2 : 1;
  if (answer.status != 0) answer.modelName.clear();
  return answer;
}

bool ExecuteCmdS(std::string_view, eCmdlineResult* result) {
  *result = kCmdFailed;
  if (platform::ListenForEvents(kSettingUtilitySignature) != platform::kNoErr) return false;
  bool answered = false;
  platform::InstallAppleEventHandler(
      kQueryEventClass, kQueryEventId, [&](const platform::AppleEvent& event, platform::AppleEvent& reply) -> OSErr {
        *result = kCmdFailed;
        const platform::AEDesc* direct = event.Find(platform::kDirectObject);
        if (!direct) return platform::kDescriptorNotFound;
        if (direct->type != 'utf8' && direct->type != 'TEXT') return platform::kWrongDescriptorType;
        const QueryAnswer answer =
            AnswerQuery(std::string_view(reinterpret_cast<const char*>(direct->data.data()), direct->data.size()));
        *result = answer.result;
        platform::Bytes record(kQueryReplySize);
        platform::ByteWriter out(record, std::endian::big);
        out.U16(answer.status);
        out.Text(answer.modelName.substr(0, kQueryReplySize - 3), kQueryReplySize - 2);
        reply.parameters[platform::kDirectObject] = platform::AEDesc::Of(kQueryReplyType, record);
        answered = true;
        return platform::kNoErr;
      });
  while (!answered) {
    platform::RunLoop::Current()->RunUntil(platform::IsAppleEventWaiting, 3600s);
    while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
  }
  return true;
}

bool IsCommandLineOption(const char* argument) {
  if (!argument) return false;
  const std::string_view text(argument);
  return text.find(OL_CMD_SCN_MAC[0]) != std::string_view::npos ||
         text.find(OL_CMD_SCN_MAC[1]) != std::string_view::npos || text == OL_CMD_SCN_MAC[2];
}

bool ExecuteCmdLine(int count, const char* argument, eCmdlineResult* result) {
  *result = kCmdFailed;
  if (count != 1 || !argument || !*argument) return false;
  const std::string_view text(argument);
  if (text.find(OL_CMD_SCN_MAC[0]) != std::string_view::npos) return ExecuteCmdOVPC(text, result);
  if (text.find(OL_CMD_SCN_MAC[1]) != std::string_view::npos) return ExecuteCmdT(text, result);
  if (text.find(OL_CMD_SCN_MAC[2]) != std::string_view::npos && text.size() == 2) {
    ExecuteCmdS(text, result);
    return true;
  }
  return false;
}
