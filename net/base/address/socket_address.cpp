#include "net/base/api/socket_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "net/base/address/address_text.h"
#include "net/base/api/profile.h"

namespace {

using net::kAddressModule;
using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

bool IsIP(_OV_PROTOCOLS protocol) { return protocol == OV_PROTOCOL_UDP || protocol == OV_PROTOCOL_TCP; }

AddressList LookUp(const COVString& host, const char* service, const addrinfo& hints) {
  const COVString node = net::WithoutLeadingZeros(host.View());
  addrinfo* list = nullptr;
  if (getaddrinfo(node.GetLength() > 0 ? static_cast<const char*>(node) : nullptr, service, &hints, &list) != 0) {
    list = nullptr;
  }
  return {list, freeaddrinfo};
}

template <class Form>
Form Read(const void* address) {
  Form form;
  std::memcpy(&form, address, sizeof form);
  return form;
}

// False for a form that is no IP address.
bool ToNumericText(const void* address, std::size_t length, COVString& host, COVString& service) {
  const auto* const form = static_cast<const sockaddr*>(address);
  char hostText[NI_MAXHOST], serviceText[NI_MAXSERV];
  if (form->sa_family != AF_INET && form->sa_family != AF_INET6) return false;
  if (getnameinfo(form, static_cast<socklen_t>(length), hostText, sizeof hostText, serviceText, sizeof serviceText,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  host = hostText;
  service = serviceText;
  return true;
}

}  // namespace

COVString net::AddressText(int family, const void* bytes) {
  char text[INET6_ADDRSTRLEN];
  if (family == AF_INET) {
    // Every datagram read names its sender so: the dotted quad is written here, without the C library's printf.
    const auto* quad = static_cast<const std::uint8_t*>(bytes);
    char* end = text;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) *end++ = '.';
      end = std::to_chars(end, text + sizeof text, quad[i]).ptr;
    }
    return COVString(std::string_view(text, static_cast<std::size_t>(end - text)));
  }
  return inet_ntop(family, bytes, text, sizeof text);
}

COVString net::WithoutLeadingZeros(std::string_view host) {
  if (host.find_first_not_of("0123456789.") != std::string_view::npos || std::ranges::count(host, '.') != 3) {
    return COVString(host);
  }
  COVString plain;
  bool leading = true;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (leading && host[i] == '0' && i + 1 < host.size() && host[i + 1] != '.') continue;
    plain += host[i];
    leading = host[i] == '.';
  }
  return plain;
}

bool COVSocketAddress::Entry::operator==(const Entry& other) const {
  return info.ai_flags == other.info.ai_flags && info.ai_family == other.info.ai_family &&
         info.ai_socktype == other.info.ai_socktype && info.ai_protocol == other.info.ai_protocol &&
         info.ai_addrlen == other.info.ai_addrlen && std::memcmp(&address, &other.address, info.ai_addrlen) == 0 &&
         canonicalName == other.canonicalName;
}

COVSocketAddress::COVSocketAddress(_OV_PROTOCOLS protocol, const char* host, std::int32_t port, bool ipv6Wildcard) {
  SetAddressInfo(protocol, host ? host : ipv6Wildcard ? net::kAnyIPv6 : net::kAnyIPv4, port);
}

// What the resolver said is taken over. A form of the object's own is made again when it is needed.
COVSocketAddress& COVSocketAddress::operator=(const COVSocketAddress& other) try {
  if (this == &other) return *this;
  Destroy();
  type_ = other.type_;
  host_ = other.host_;
  port_ = other.port_;
  protocol_ = other.protocol_;
  if (other.origin_ == Origin::kLookup) {
    entries_ = other.entries_;
    origin_ = Origin::kLookup;
  }
  return *this;
} catch (...) {
  net::ConvertAtBorder(kAddressModule);
}

void COVSocketAddress::Destroy() {
  origin_ = Origin::kNone;
  entries_.clear();
}

void COVSocketAddress::SetAddressInfo(_OV_PROTOCOLS protocol, const char* host, std::int32_t port) {
  SetAddressInfo(OV_ADDRESS_TYPE_AUTO, protocol, host, port);
}

void COVSocketAddress::SetAddressInfo(_OV_ADDRESS_TYPE type, _OV_PROTOCOLS protocol, const char* host,
                                      std::int32_t port) {
  if (type == OV_ADDRESS_TYPE_AUTO) {
    type = protocol == OV_PROTOCOL_IPX ? _OV_ADDRESS_TYPE{net::kProfile.ipxAddressType} : OV_ADDRESS_TYPE_IP;
  }
  type_ = type;
  protocol_ = protocol;
  port_ = port;
  SetAddress(host);
}

void COVSocketAddress::SetAddressType(_OV_ADDRESS_TYPE type) {
  type_ = type;
  Destroy();
}

void COVSocketAddress::SetProtocol(_OV_PROTOCOLS protocol) {
  protocol_ = protocol;
  Destroy();
}

void COVSocketAddress::SetAddress(const char* host) {
  host_ = host;
  if (host_.GetLength() == 0 && type_ == OV_ADDRESS_TYPE_IP) host_ = net::kAnyIPv4;
  Destroy();
}

void COVSocketAddress::SetPort(std::int32_t port) {
  port_ = port;
  Destroy();
}

void COVSocketAddress::SetPort(const char* text) { SetPort(COVString(text).ToInt(0)); }

void COVSocketAddress::SetIPAddress(const std::uint8_t* bytes) {
  setIPAddress(bytes);
  Destroy();
}

void COVSocketAddress::setIPAddress(const std::uint8_t* bytes) {
  type_ = OV_ADDRESS_TYPE_IP;
  setIPv4Address(bytes);
}

void COVSocketAddress::SetIPv4Address(const std::uint8_t* bytes) {
  setIPv4Address(bytes);
  Destroy();
}

void COVSocketAddress::setIPv4Address(const std::uint8_t* bytes) try {
  if (bytes) type_ = OV_ADDRESS_TYPE_IP;
  host_ = bytes ? net::AddressText(AF_INET, bytes) : COVString(net::kAnyIPv4);
} catch (...) {
  net::ConvertAtBorder(kAddressModule);
}

std::vector<COVSocketAddress::Entry> COVSocketAddress::getAddrInfo(const addrinfo* hints) const {
  if (!IsIP(protocol_)) return {};
  const bool tcp = protocol_ == OV_PROTOCOL_TCP;
  const addrinfo wanted = hints ? addrinfo{hints->ai_flags, hints->ai_family, hints->ai_socktype, hints->ai_protocol}
                          : tcp ? addrinfo{AI_PASSIVE, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP}
                                : addrinfo{AI_PASSIVE, AF_UNSPEC, SOCK_DGRAM, IPPROTO_UDP};

  const AddressList list = LookUp(host_, COVString().LongToString(port_), wanted);
  std::vector<Entry> entries;
  for (const addrinfo* found = list.get(); found; found = found->ai_next) {
    entries.push_back({.info = *found, .canonicalName = found->ai_canonname ? found->ai_canonname : ""});
    std::memcpy(&entries.back().address, found->ai_addr, found->ai_addrlen);
  }
  return entries;
}

addrinfo* COVSocketAddress::LinkEntries() {
  addrinfo* next = nullptr;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    entry->info.ai_addr = reinterpret_cast<sockaddr*>(&entry->address);
    entry->info.ai_canonname = entry->canonicalName.empty() ? nullptr : entry->canonicalName.data();
    entry->info.ai_next = next;
    next = &entry->info;
  }
  return next;
}

addrinfo* COVSocketAddress::GetAddressInfo(const addrinfo* hints) try {
  if (origin_ == Origin::kNone) {
    entries_ = getAddrInfo(hints);
    origin_ = Origin::kLookup;
  }
  return LinkEntries();
} catch (...) {
  net::ConvertAtBorder(kAddressModule);
}

COVString COVSocketAddress::GetAddressForAddrInfo() const {
  COVString host, service;
  if (!entries_.empty()) ToNumericText(&entries_.front().address, entries_.front().info.ai_addrlen, host, service);
  return host;
}

void COVSocketAddress::SetOwnEntry(const sockaddr_storage& address, std::size_t length) try {
  entries_.assign(
      1, {.info = {.ai_family = address.ss_family, .ai_addrlen = static_cast<socklen_t>(length)}, .address = address});
  origin_ = Origin::kOwn;
} catch (...) {
  net::ConvertAtBorder(kAddressModule);
}

void COVSocketAddress::SetAddressInfo(const sockaddr* address, std::int32_t length) {
  if (!address) return;
  sockaddr_storage form{};
  const std::size_t size = std::clamp<std::int32_t>(length, 0, sizeof form);
  std::memcpy(&form, address, size);
  Destroy();

  if (IsIP(protocol_) && form.ss_family != AF_IPX) {
    COVString host, service;
    if (!ToNumericText(&form, size, host, service)) return;
    SetPort(service);
    SetAddress(host);
  }
  if (form.ss_family == AF_INET || form.ss_family == AF_IPX) SetOwnEntry(form, size);
}

sockaddr_storage COVSocketAddress::getSockaddr() const {
  sockaddr_storage storage{};
  if (!IsIP(protocol_)) return storage;

  sockaddr_in form{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(port_))};
  if (host_.GetLength() > 0) {
    const AddressList list = LookUp(host_, nullptr, {.ai_family = AF_INET});
    form.sin_addr = list ? Read<sockaddr_in>(list->ai_addr).sin_addr : in_addr{INADDR_NONE};
  }
  std::memcpy(&storage, &form, sizeof form);
  return storage;
}

sockaddr* COVSocketAddress::GetSockaddr() {
  if (origin_ == Origin::kNone) SetOwnEntry(getSockaddr(), sizeof(sockaddr_in));
  return entries_.empty() ? nullptr : reinterpret_cast<sockaddr*>(&entries_.front().address);
}

std::int32_t COVSocketAddress::GetSockaddrLength() const {
  return entries_.empty() ? sizeof(sockaddr_in) : entries_.front().info.ai_addrlen;
}

void COVSocketAddress::SetSockaddr(const sockaddr* address) {
  sockaddr_storage storage{};
  if (address) std::memcpy(&storage, address, sizeof(sockaddr_in));
  if (storage.ss_family != AF_INET) return Destroy();

  const auto form = Read<sockaddr_in>(&storage);
  if (IsIP(protocol_)) port_ = ntohs(form.sin_port);
  const auto* const bytes = IsIP(protocol_) ? reinterpret_cast<const std::uint8_t*>(&form.sin_addr) : nullptr;
  net::kProfile.resolvesIPv6 ? SetIPAddress(bytes) : SetIPv4Address(bytes);
  SetOwnEntry(storage, sizeof form);
}

std::span<std::uint8_t> COVSocketAddress::Resolve() {
  if (net::kProfile.resolvesIPv6) GetAddressInfo();
  GetSockaddr();
  return Resolved();
}

std::uint8_t* COVSocketAddress::getIPAddress() { return Resolved().data(); }

std::span<std::uint8_t> COVSocketAddress::Resolved() {
  if (origin_ == Origin::kNone || entries_.empty() || !IsIP(protocol_)) return {};
  auto* const form = reinterpret_cast<std::uint8_t*>(&entries_.front().address);
  if (entries_.front().address.ss_family == AF_INET6)
    return {form + offsetof(sockaddr_in6, sin6_addr), sizeof(in6_addr)};
  return {form + offsetof(sockaddr_in, sin_addr), sizeof(in_addr)};
}

// Works on the resolved bytes in place, so that they stay true to the new text.
void COVSocketAddress::ApplyMask(COVSocketAddress& mask, bool broadcast) {
  const std::span<std::uint8_t> bytes = Resolve(), maskBytes = mask.Resolve();
  if (bytes.empty()) return SetIPAddress(nullptr);

  for (std::size_t i = 0; i < std::min(bytes.size(), maskBytes.size()); ++i) {
    bytes[i] = broadcast ? bytes[i] | ~maskBytes[i] : bytes[i] & maskBytes[i];
  }
  if (bytes.size() == sizeof(in_addr)) return setIPv4Address(bytes.data());
  type_ = OV_ADDRESS_TYPE_IP;
  host_ = net::AddressText(AF_INET6, bytes.data());
}

void COVSocketAddress::ConvertNetworkAddress(const char* mask) {
  COVSocketAddress address(OV_PROTOCOL_UDP, mask, 0);
  ConvertNetworkAddress(address);
}

void COVSocketAddress::ConvertSubnetBroadcast(const char* mask) {
  COVSocketAddress address(OV_PROTOCOL_UDP, mask, 0);
  ConvertSubnetBroadcast(address);
}

bool COVSocketAddress::Equals(const COVSocketAddress& other) const {
  if (protocol_ != other.protocol_ || port_ != other.port_) return false;
  COVSocketAddress a = *this, b = other;
  for (COVSocketAddress* address : {&a, &b}) {
    address->Destroy();
    address->Resolve();
  }
  return !a.entries_.empty() && a.entries_ == b.entries_;
}

int COVSocketAddress::Compare(const COVSocketAddress& other) const {
  COVSocketAddress a = *this, b = other;
  const std::span<std::uint8_t> left = a.Resolve(), right = b.Resolve();
  if (left.size() != right.size() || left.empty()) return static_cast<int>(std::ssize(left) - std::ssize(right));
  return std::memcmp(left.data(), right.data(), left.size());
}
