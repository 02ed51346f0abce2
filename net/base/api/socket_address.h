// One end of UDP or TCP traffic.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <compare>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "net/base/api/string.h"

namespace Poco::Net {
class SocketAddress;
}

enum _OV_PROTOCOLS : std::int32_t { OV_PROTOCOL_UDP = 0, OV_PROTOCOL_TCP = 1, OV_PROTOCOL_IPX = 2 };

enum _OV_ADDRESS_TYPE : std::int32_t {
  OV_ADDRESS_TYPE_AUTO = 0,  // As an argument only: the type that goes with the protocol.
  OV_ADDRESS_TYPE_IP = 1,
  OV_ADDRESS_TYPE_IPX = 2,
};

enum _OV_SUPPORT_IP_STACK_TYPE : std::int32_t { OV_SUPPORT_IP_STACK_DEFAULT = 0 };

// The addresses that are packed into a routing message.
struct rt_addrinfo {
  std::int32_t rti_addrs;  // Bit i: slot i is present.
  const std::uint8_t* rti_info[8];
};

// A host text, a port and a protocol. The system's forms are made when they are first needed, which may block on the
// resolver, and are kept until a setter is called. net::Profile says how a host text resolves. A text of four numbers
// is always decimal, whatever zeros lead them.
class COVSocketAddress {
 public:
  COVSocketAddress() = default;
  // A null host is the wildcard: "::" or "0.0.0.0".
  COVSocketAddress(_OV_PROTOCOLS protocol, const char* host, std::int32_t port, bool ipv6Wildcard = false);
  COVSocketAddress(const COVSocketAddress& other) { *this = other; }
  COVSocketAddress(COVSocketAddress&&) noexcept = default;
  COVSocketAddress& operator=(const COVSocketAddress& other);
  COVSocketAddress& operator=(COVSocketAddress&&) noexcept = default;

  void Destroy();  // Forgets the system's forms. Despite its name it deletes nothing.

  void SetAddressInfo(_OV_PROTOCOLS protocol, const char* host, std::int32_t port);
  void SetAddressInfo(_OV_ADDRESS_TYPE type, _OV_PROTOCOLS protocol, const char* host, std::int32_t port);
  _OV_ADDRESS_TYPE GetAddressType() const { return type_; }
  void SetAddressType(_OV_ADDRESS_TYPE type);
  _OV_PROTOCOLS GetProtocol() const { return protocol_; }
  void SetProtocol(_OV_PROTOCOLS protocol);
  const COVString& GetAddress() const { return host_; }
  void SetAddress(const char* host);  // An empty IP address becomes "0.0.0.0".
  std::int32_t GetPort() const { return port_; }
  void SetPort(std::int32_t port);
  void SetPort(const char* text);

  // The resolver's list, null for an unknown host. The hints count only when the text has to be looked up.
  addrinfo* GetAddressInfo(const addrinfo* hints = nullptr);
  COVString GetAddressForAddrInfo() const;  // The numeric text of what has been resolved, if anything has.
  void SetAddressInfo(const sockaddr* address, std::int32_t length);

  // What has been resolved (null after a failed lookup), or else the IPv4 form of the text.
  sockaddr* GetSockaddr();
  std::int32_t GetSockaddrLength() const;
  void SetSockaddr(const sockaddr* address);        // IPv4 only.
  Poco::Net::SocketAddress ConvertSocketAddress();  // EOVNullObjectException after a failed lookup.

  // The address in network order: 4 or 16 bytes, or none.
  std::uint8_t* GetIPAddress() { return Resolve().data(); }
  std::int32_t GetIPAddressSize() { return static_cast<std::int32_t>(Resolve().size()); }
  // The same bytes of the form made last, without making one: null when there is none.
  std::uint8_t* getIPAddress();

  // Both take 4 bytes, or null for "0.0.0.0". They differ in that null leaves SetIPv4Address()'s type alone.
  void SetIPAddress(const std::uint8_t* bytes);
  void SetIPv4Address(const std::uint8_t* bytes);
  // These two rewrite the text and the type alone: a form made before stays, for a caller that has changed its bytes
  // itself.
  void setIPv4Address(const std::uint8_t* bytes);
  void setIPAddress(const std::uint8_t* bytes);  // Always type IP.

  void ConvertNetworkAddress(COVSocketAddress& mask) { ApplyMask(mask, false); }
  void ConvertSubnetBroadcast(COVSocketAddress& mask) { ApplyMask(mask, true); }
  void ConvertNetworkAddress(const char* mask);
  void ConvertSubnetBroadcast(const char* mask);

  // The same protocol and port, and both texts resolve alike just now.
  bool Equals(const COVSocketAddress& other) const;

  // By the address bytes alone.
  int Compare(const COVSocketAddress& other) const;
  bool operator==(const COVSocketAddress& other) const { return Compare(other) == 0; }
  std::weak_ordering operator<=>(const COVSocketAddress& other) const { return Compare(other) <=> 0; }

  static bool IsSupportGetAddrInfo();
  static _OV_SUPPORT_IP_STACK_TYPE GetIPProtocolStackType() { return OV_SUPPORT_IP_STACK_DEFAULT; }
  static bool IsEnableIPv4AddressString(const char* text);
  static bool IsEnableIPv6AddressString(const char* text);

  // An invalid text counts as the wildcard.
  static COVString GetNormalizeIPv4AddressString(const char* text);
  static COVString GetNormalizeIPv6AddressString(const char* text);
  static COVString GetIPv4NetworkAddressString(const char* address, const char* mask);
  static COVString GetIPv6NetworkAddressString(const char* address, const char* mask);

  static int GetIPAddressType(const COVString& text);  // 1 for IPv4, 2 for IPv6, 0 when it does not resolve.

  // Append the machine's IPv4 addresses but 127.0.0.1. The first form adds "0.0.0.0" when it found some, the second
  // when it found none.
  static void GetAddressList(std::list<COVSocketAddress>& list, _OV_SUPPORT_IP_STACK_TYPE stackType, bool flag);
  static void GetAddressList(std::list<COVSocketAddress>& list);

  static void rt_xaddrs(const std::uint8_t* start, const std::uint8_t* limit, rt_addrinfo* info);

 private:
  enum class Origin { kNone, kLookup, kOwn };

  // An addrinfo with all that it points to. The pointers are set by LinkEntries().
  struct Entry {
    addrinfo info;
    sockaddr_storage address;
    std::string canonicalName;

    bool operator==(const Entry& other) const;
  };

  std::vector<Entry> getAddrInfo(const addrinfo* hints) const;
  sockaddr_storage getSockaddr() const;
  void SetOwnEntry(const sockaddr_storage& address, std::size_t length);
  addrinfo* LinkEntries();
  std::span<std::uint8_t> Resolve();
  std::span<std::uint8_t> Resolved();
  void ApplyMask(COVSocketAddress& mask, bool broadcast);

  _OV_ADDRESS_TYPE type_ = OV_ADDRESS_TYPE_IP;
  COVString host_ = "0.0.0.0";
  std::int32_t port_ = 0;
  _OV_PROTOCOLS protocol_ = OV_PROTOCOL_UDP;
  Origin origin_ = Origin::kNone;
  std::vector<Entry> entries_;  // Empty with kLookup: the lookup failed.
};
