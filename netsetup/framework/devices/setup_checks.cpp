// The checks of the values a user enters for a device, item by item and by group, each refusal with the string id of
// its message.
#include <cstdio>

#include "net/base/api/socket_address.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/api/border.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace path = ovefw::path;

namespace {

constexpr _OVEFW_RESULT kRefused = OVEFW_RESULT_INVALID_FORMAT;

enum AddressKind : int { kIPAddress = 0, kSubnetMask = 1, kGateway = 2, kLinkLocal = 3 };

bool IsPrintable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsMulticast(std::uint32_t a) { return a >= 0xE0000000 && a <= 0xEFFFFFFF; }
bool IsReserved(std::uint32_t a) { return a >= 0xF0000000 && a <= 0xFFFFFFFE; }
bool IsLoopback(std::uint32_t a) { return (a >> 24) == 127; }

// A number of the value text, -1 when it is none.
std::int32_t NumberOf(const char* value) { return COVString(value).ToInt32(-1); }

bool OneOf(std::int32_t value, std::initializer_list<std::int32_t> allowed) {
  for (const std::int32_t candidate : allowed) {
    if (value == candidate) return true;
  }
  return false;
}

}  // namespace

bool COVEFWNIFInfo::convertIPv4AddressToUInt32(const char* text, std::uint32_t& value) {
  if (text == nullptr) return false;
  std::uint32_t result = 0;
  std::uint32_t part = 0;
  std::int32_t digits = 0;
  std::int32_t points = 0;
  for (const char* at = text;; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      // More than three digits cannot be a part, and would overflow a long text.
      if (++digits > 3) return false;
      part = part * 10 + static_cast<std::uint32_t>(c - '0');
      continue;
    }
    if (c != '.' && c != '\0') return false;
    if (digits == 0 || part > 255) return false;
    result = (result << 8) | part;
    part = 0;
    digits = 0;
    if (c == '\0') break;
    if (++points > 3) return false;
  }
  if (points != 3) return false;
  value = result;
  return true;
}

std::uint32_t COVEFWNIFInfo::converAddressStrToUInt32(const char* text) {
  std::uint32_t result = 0;
  const char* at = text;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t part = 0;
    if (at != nullptr) {
      // Each part as a decimal number; digits beyond a byte's worth are read modulo 2^32 and never overflow.
      while (*at >= '0' && *at <= '9') part = part * 10 + static_cast<std::uint32_t>(*at++ - '0');
      at = (*at == '.') ? at + 1 : nullptr;
    }
    result = (result << 8) | (part & 0xFF);
  }
  return result;
}

_OVEFW_RESULT COVEFWNIFInfo::checkIPAddressFormat(const char* text, COVString& msg, int kind) const {
  if (text == nullptr || kind < kIPAddress || kind > kLinkLocal) throw OVEFW_RESULT_INVALID_PARAM;
  if (!hasOwner()) throw OVEFW_RESULT_FAILED;
  std::uint32_t a = 0;
  if (!convertIPv4AddressToUInt32(text, a)) {
    static constexpr const char* kFormatMessage[] = {"MSG_ILLEGAL_IP", "MSG_ILLEGAL_SUBNET", "MSG_ILLEGAL_GATEWAY", ""};
    if (kind != kLinkLocal) msg = message(kFormatMessage[kind]);
    return kRefused;
  }
  if (kind == kLinkLocal) return (a & 0xFFFF0000) == 0xA9FE0000 ? OVEFW_RESULT_SUCCESS : kRefused;

  bool refused = false;
  switch (kind) {
    case kIPAddress:
      refused = IsLoopback(a) || (a >> 24) == 0 || a == 0xFFFFFFFF || IsMulticast(a) || IsReserved(a);
      break;
    case kSubnetMask:
      refused = a == 0 || a == 0xFFFFFFFF;
      if (!refused && ((~a + 1) & ~a) != 0) {
        // The ones must run unbroken from the top bit.
        msg = message("MSG_ILLEGAL_SUBNET");
        return kRefused;
      }
      break;
    case kGateway:
      if (a == 0) return OVEFW_RESULT_SUCCESS;
      refused = a == 0xFFFFFFFF || IsMulticast(a) || (a >> 24) == 0 || IsLoopback(a) || IsReserved(a);
      break;
    default: break;
  }
  if (!refused) return OVEFW_RESULT_SUCCESS;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(a >> 24), static_cast<std::uint8_t>(a >> 16),
                                 static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)};
  COVSocketAddress canonical;
  canonical.SetIPv4Address(bytes);
  const COVString shown = IsMulticast(a) ? message("TEXT_MULTICASTADDRESS") : canonical.GetAddress();
  msg = message("MSG_ILLEGAL_IP_LOCAL");
  msg.Replace("%s", shown);
  return kRefused;
}

_OVEFW_RESULT COVEFWNIFInfo::checkMaskedAddress(const char* address, const char* mask, COVString& msg) const {
  if (address == nullptr || mask == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  const std::uint32_t a = converAddressStrToUInt32(address);
  const std::uint32_t m = converAddressStrToUInt32(mask);
  if ((a | m) == 0xFFFFFFFF || (a & ~m) == 0) {
    if (hasOwner()) msg = message("MSG_ILLEGAL_IP");
    return kRefused;
  }
  return OVEFW_RESULT_SUCCESS;
}

_OVEFW_RESULT COVEFWNIFInfo::checkMaskedAddressCompare(const char* address1, const char* address2, const char* mask,
                                                       COVString& msg) const {
  if (address1 == nullptr || address2 == nullptr || mask == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  const std::uint32_t m = converAddressStrToUInt32(mask);
  if ((converAddressStrToUInt32(address1) & m) != (converAddressStrToUInt32(address2) & m)) {
    if (hasOwner()) msg = message("MSG_ILLEGAL_IP");
    return kRefused;
  }
  return OVEFW_RESULT_SUCCESS;
}

_OVEFW_RESULT COVEFWNIFInfo::checkSSIDFormat(const char* text, COVString& msg) const {
  if (text == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  for (const char* at = text; *at != '\0'; ++at) {
    if (!IsPrintable(static_cast<unsigned char>(*at))) {
      if (hasOwner()) msg = message("MSG_ILLEGAL_CHAR");
      return kRefused;
    }
  }
  return OVEFW_RESULT_SUCCESS;
}

_OVEFW_RESULT COVEFWNIFInfo::checkWEPFormat(const char* text, COVString& msg, int length) const {
  if (text == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  if (!hasOwner()) throw OVEFW_RESULT_FAILED;
  const bool hex = length == 10 || length == 26;
  for (const char* at = text; *at != '\0'; ++at) {
    if (!IsPrintable(static_cast<unsigned char>(*at))) {
      msg = message("MSG_ILLEGAL_CHAR");
      return kRefused;
    }
  }
  for (const char* at = text; hex && *at != '\0'; ++at) {
    if (!IsHexDigit(*at)) {
      msg = message("MSG_ILLEGAL_WEPHEX");
      return kRefused;
    }
  }
  return OVEFW_RESULT_SUCCESS;
}

_OVEFW_RESULT COVEFWNIFInfo::checkWPAFormat(const char* text, COVString& msg, int length, bool automatic) const {
  if (text == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  if (!hasOwner()) throw OVEFW_RESULT_FAILED;
  for (const char* at = text; *at != '\0'; ++at) {
    if (!IsPrintable(static_cast<unsigned char>(*at))) {
      msg = message("MSG_ILLEGAL_CHAR");
      return kRefused;
    }
  }
  for (const char* at = text; length == 64 && *at != '\0'; ++at) {
    if (!IsHexDigit(*at)) {
      msg = message(automatic ? "MSG_ILLEGAL_AUTOHEX" : "MSG_ILLEGAL_WPAHEX_B");
      return kRefused;
    }
  }
  return OVEFW_RESULT_SUCCESS;
}

_OVEFW_RESULT COVEFWNIFInfo::CheckSetupValue(const char* item, const char* value, COVString& msg) const {
  return ovefw::devices::ResultOf([&]() -> _OVEFW_RESULT {
    if (item == nullptr || value == nullptr) return OVEFW_RESULT_INVALID_PARAM;
    const COVString name(item);
    const auto length = static_cast<std::int32_t>(COVString(value).GetLength());
    auto refuse = [&](const char* id) {
      if (hasOwner()) msg = message(id);
      return kRefused;
    };
    auto zeroOrOne = [&] {
      return OneOf(NumberOf(value), {0, 1}) ? OVEFW_RESULT_SUCCESS : refuse("MSG_ILLEGAL_VALUE");
    };

    if (name == path::kOVPC_00_0010_NICAutoIP) {
      const auto method = static_cast<std::uint32_t>(NumberOf(value));
      return ((method & 0x8000) != 0 && (method & 0x7) != 0) ? refuse("MSG_ILLEGAL_VALUE") : OVEFW_RESULT_SUCCESS;
    }
    if (name == path::kOVPC_00_0010_IPAddress || name == path::kUI_Deviceless_IPAddress) {
      return checkIPAddressFormat(value, msg, kIPAddress);
    }
    if (name == path::kOVPC_00_0010_SubnetMask) return checkIPAddressFormat(value, msg, kSubnetMask);
    if (name == path::kOVPC_00_0010_Gateway) return checkIPAddressFormat(value, msg, kGateway);
    if (name == path::kOVPC_00_0069_EnableWirelessLAN || name == path::kOVPC_00_0094_STAMode ||
        name == path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute) {
      return zeroOrOne();
    }
    if (name == path::kOVPC_00_0094_SSID) {
      if (length > 0 && checkSSIDFormat(value, msg) != OVEFW_RESULT_SUCCESS) return kRefused;
      return (length >= 1 && length <= 32) ? OVEFW_RESULT_SUCCESS : refuse("MSG_ILLEGAL_SSID");
    }
    if (name == path::kOVPC_00_0064_SecurityMode) {
      const std::int32_t mode = NumberOf(value);
      return ((mode >= 0 && mode <= 5) || mode == 254) ? OVEFW_RESULT_SUCCESS : refuse("MSG_ILLEGAL_VALUE");
    }
    if (name == path::kUI_OVPC_WEPKeyInfo_WEPKey_0) {
      if (length > 0) {
        if (const _OVEFW_RESULT result = checkWEPFormat(value, msg, length); result != OVEFW_RESULT_SUCCESS)
          return result;
      }
      return OneOf(length, {5, 10, 13, 26}) ? OVEFW_RESULT_SUCCESS : refuse("MSG_ILLEGAL_WEP");
    }
    if (name == path::kOVPC_00_0065_Password || name == path::kOVPC_00_006C_SecurityPassword) {
      const bool automatic = name == path::kOVPC_00_006C_SecurityPassword;
      if (length > 0) {
        if (const _OVEFW_RESULT result = checkWPAFormat(value, msg, length, automatic);
            result != OVEFW_RESULT_SUCCESS) {
          return result;
        }
      }
      const bool fits = (length >= 8 && length <= 64) || (automatic && length == 5);
      return fits ? OVEFW_RESULT_SUCCESS : refuse(automatic ? "MSG_ILLEGAL_AUTO" : "MSG_ILLEGAL_WPA_B");
    }
    return OVEFW_RESULT_SUCCESS;
  });
}

void COVEFWNIFInfo::checkIPAddressGroup(const OVEFWSetupValueMap& values, COVString& item, COVString& msg) const {
  if (!hasOwner()) throw OVEFW_RESULT_FAILED;
  const char* const members[] = {path::kOVPC_00_0010_IPAddress, path::kOVPC_00_0010_SubnetMask,
                                 path::kOVPC_00_0010_Gateway};
  for (const char* member : members) {
    if (values.find(COVString(member)) == values.end()) {
      item = member;
      msg = message("MSG_ILLEGAL_IP");
      throw OVEFW_RESULT_INVALID_PARAM;
    }
  }
  for (const char* member : members) {
    if (const _OVEFW_RESULT result = CheckSetupValue(member, values.at(COVString(member)), msg); result != 0) {
      item = member;
      throw result;
    }
  }
  const COVString& address = values.at(COVString(path::kOVPC_00_0010_IPAddress));
  const COVString& mask = values.at(COVString(path::kOVPC_00_0010_SubnetMask));
  const COVString& gateway = values.at(COVString(path::kOVPC_00_0010_Gateway));
  COVString ignored;
  if (checkMaskedAddress(address, mask, ignored) != OVEFW_RESULT_SUCCESS) {
    item = path::kOVPC_00_0010_IPAddress;
    msg = message("MSG_ILLEGAL_IP_PARE");
    throw kRefused;
  }
  if (converAddressStrToUInt32(gateway) == 0) return;
  if (checkMaskedAddress(gateway, mask, ignored) != OVEFW_RESULT_SUCCESS) {
    item = path::kOVPC_00_0010_Gateway;
    msg = message("MSG_ILLEGAL_GATEWAY_PARE");
    throw kRefused;
  }
  if (checkMaskedAddressCompare(address, gateway, mask, ignored) != OVEFW_RESULT_SUCCESS) {
    item = path::kOVPC_00_0010_Gateway;
    msg = message("MSG_ILLEGAL_IP_PARE2");
    throw kRefused;
  }
}

void COVEFWNIFInfo::checkWirelessLANGroup(const OVEFWSetupValueMap& values, COVString& item, COVString& msg) const {
  item.Clear();
  msg.Clear();
  const char* const members[] = {path::kOVPC_00_0094_SSID, path::kOVPC_00_0094_STAMode,
                                 path::kOVPC_00_0064_SecurityMode};
  for (const char* member : members) {
    if (values.find(COVString(member)) == values.end()) {
      item = member;
      throw OVEFW_RESULT_INVALID_PARAM;
    }
  }
  auto check = [&](const char* member) {
    if (const _OVEFW_RESULT result = CheckSetupValue(member, values.at(COVString(member)), msg); result != 0) {
      item = member;
      throw result;
    }
  };
  for (const char* member : members) check(member);
  auto checkIfGiven = [&](const char* member) {
    if (values.find(COVString(member)) != values.end()) check(member);
  };
  const std::int32_t mode = NumberOf(values.at(COVString(path::kOVPC_00_0064_SecurityMode)));
  if (mode == 0) return;
  if (mode == 1 || mode == 2) {
    checkIfGiven(path::kUI_OVPC_WEPKeyInfo_WEPKey_0);
    return;
  }
  if ((mode >= 3 && mode <= 5) || mode == 254) {
    checkIfGiven(mode == 254 ? path::kOVPC_00_006C_SecurityPassword : path::kOVPC_00_0065_Password);
    // A device in station mode 0 cannot take a WPA key.
    if (NumberOf(values.at(COVString(path::kOVPC_00_0094_STAMode))) != 0) return;
  }
  item = path::kOVPC_00_0064_SecurityMode;
  msg.Clear();
  throw kRefused;
}

_OVEFW_RESULT COVEFWNIFInfo::CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const OVEFWSetupValueMap& values,
                                              COVString& item, COVString& msg) const {
  return ovefw::devices::ResultOf([&] {
    switch (group) {
      case OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS: checkIPAddressGroup(values, item, msg); return OVEFW_RESULT_SUCCESS;
      case OVEFW_SETUP_ITEM_GROUP_WIRELESS: checkWirelessLANGroup(values, item, msg); return OVEFW_RESULT_SUCCESS;
      default: return OVEFW_RESULT_NOT_SUPPORTED;
    }
  });
}
