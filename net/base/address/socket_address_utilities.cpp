/*
 * Checks and normalises IPv4 and IPv6 texts, computes network addresses, tells an address's
 * family, lists the machine's IPv4 interface addresses and splits a block of packed socket
 * addresses into slots. The network calculations take their texts through the normalising methods,
 * which put a constant in place of text they reject, so a bad address or mask does not show as an
 * error. Both forms of GetAddressList share one helper and differ in when they add a
 * default-constructed entry.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>

#include <algorithm>
#include <memory>

#include "net/base/address/address_text.h"
#include "net/base/api/profile.h"
#include "net/base/api/regex.h"
#include "net/base/api/socket_address.h"
#include "platform/core/api/system.h"

namespace {

// A field may lead with zeros, up to three digits in all: 010, 001 and 00 match.
constexpr char kIPv4Pattern[] =
    R"(((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])\.){3})"
    R"((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9]))";

// The rule IPv6address of RFC 3986, section 3.2.2.
std::string IPv6Pattern() {
  const std::string h16 = "[0-9A-Fa-f]{1,4}";
  const std::string octet = "(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])";
  const std::string ls32 = "(?:" + h16 + ':' + h16 + "|(?:" + octet + "\\.){3}" + octet + ')';
  const auto groups = [&](const std::string& count) { return "(?:" + h16 + ":){" + count + '}'; };

  std::string pattern = groups("6") + ls32;
  // One alternative for each count of groups allowed before "::". With before == 2, up to two
  // groups precede it and exactly five groups' worth follow (three, then ls32), so "::" stands for
  // at least one of the eight.
  for (int before = 0; before <= 7; ++before) {
    pattern += '|';
    if (before > 0) pattern += "(?:" + groups("0," + std::to_string(before - 1)) + h16 + ")?";
    pattern += "::";
    if (before <= 5) pattern += groups(std::to_string(5 - before)) + ls32;
    if (before == 6) pattern += h16;
  }
  return pattern;
}

COVString NetworkOf(const char* address, const char* mask) {
  COVSocketAddress network(OV_PROTOCOL_UDP, address, 0);
  network.ConvertNetworkAddress(mask);
  return network.GetAddress();
}

// True when it appended any.
bool AppendInterfaceAddresses(std::list<COVSocketAddress>& list) {
  ifaddrs* first = nullptr;
  if (getifaddrs(&first) != 0) return false;
  // Frees the system's list on every way out, also when growing `list` throws.
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, freeifaddrs);

  const std::size_t before = list.size();
  for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
    // ifa_addr is null for an interface that has no address.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    COVSocketAddress address;
    address.SetSockaddr(entry->ifa_addr);
    // Compares with the caller's own entries too, so an address already listed is neither repeated
    // nor counted in the result.
    const bool known = std::ranges::any_of(list, [&](const COVSocketAddress& other) { return other.Equals(address); });
    if (!known && address.GetAddress() != "127.0.0.1") list.push_back(address);
  }
  return list.size() > before;
}

}  // namespace

bool COVSocketAddress::IsSupportGetAddrInfo() { return net::kProfile.resolvesIPv6; }

bool COVSocketAddress::IsEnableIPv4AddressString(const char* text) {
  return COVBoostWrapper::RegexMatch(kIPv4Pattern, text);
}

bool COVSocketAddress::IsEnableIPv6AddressString(const char* text) {
  return COVBoostWrapper::RegexMatch(IPv6Pattern().c_str(), text);
}

COVString COVSocketAddress::GetNormalizeIPv4AddressString(const char* text) {
  // Zeros must go because C library parsers such as inet_aton read 010 as octal 8.
  return net::WithoutLeadingZeros(IsEnableIPv4AddressString(text) ? text : net::kAnyIPv4);
}

COVString COVSocketAddress::GetNormalizeIPv6AddressString(const char* text) {
  in6_addr bytes{};
  // Formatting from the parsed bytes gives different spellings of one address the same text.
  return text && inet_pton(AF_INET6, text, &bytes) == 1 ? net::AddressText(AF_INET6, &bytes) : COVString(net::kAnyIPv6);
}

COVString COVSocketAddress::GetIPv4NetworkAddressString(const char* address, const char* mask) {
  return NetworkOf(GetNormalizeIPv4AddressString(address), GetNormalizeIPv4AddressString(mask));
}

COVString COVSocketAddress::GetIPv6NetworkAddressString(const char* address, const char* mask) {
  return NetworkOf(GetNormalizeIPv6AddressString(address), GetNormalizeIPv6AddressString(mask));
}

int COVSocketAddress::GetIPAddressType(const COVString& text) {
  COVSocketAddress address(OV_PROTOCOL_UDP, text, 0);
  const addrinfo* const first = address.GetAddressInfo();
  // Only the first result decides: 1 is IPv4, 2 is IPv6, 0 is neither or no result.
  if (!first) return 0;
  return first->ai_family == AF_INET ? 1 : first->ai_family == AF_INET6 ? 2 : 0;
}

void COVSocketAddress::GetAddressList(std::list<COVSocketAddress>& list, _OV_SUPPORT_IP_STACK_TYPE, bool) try {
  if (AppendInterfaceAddresses(list)) list.emplace_back();
} catch (...) {
  net::ConvertAtBorder(net::kAddressModule);
}

void COVSocketAddress::GetAddressList(std::list<COVSocketAddress>& list) try {
  // From this level on, a socket that is bound to an interface does all that the wildcard's did.
  constexpr std::int32_t kInterfacesSuffice = 100500;
  // Below that level the default entry follows the interfaces, and is left out if none were added.
  // From it on, the entry is added only when there were none.
  if (AppendInterfaceAddresses(list) != (platform::OSVersion() >= kInterfacesSuffice)) list.emplace_back();
} catch (...) {
  net::ConvertAtBorder(net::kAddressModule);
}

// Each address begins with its length, and is padded to a multiple of four bytes.
void COVSocketAddress::rt_xaddrs(const std::uint8_t* start, const std::uint8_t* limit, rt_addrinfo* info) {
  std::ranges::fill(info->rti_info, nullptr);
  std::ptrdiff_t offset = 0;
  for (std::size_t slot = 0; slot < std::size(info->rti_info) && offset < limit - start; ++slot) {
    if (!(info->rti_addrs >> slot & 1)) continue;
    // Points into the caller's block without copying, so the block must outlive `info`. Slots
    // whose bit is clear stay null and take up no bytes.
    info->rti_info[slot] = start + offset;
    // Length 5 advances by 8 and length 16 by 16; length 0 still takes 4.
    offset += std::max((start[offset] + 3) & ~3, 4);
  }
}
