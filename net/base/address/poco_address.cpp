#include <Poco/Net/SocketAddress.h>

#include "net/base/address/address_text.h"
#include "net/base/api/socket_address.h"

Poco::Net::SocketAddress COVSocketAddress::ConvertSocketAddress() try {
  const sockaddr* const address = GetSockaddr();
  if (!address) net::Throw<EOVNullObjectException>(net::kAddressModule);
  return {address, static_cast<poco_socklen_t>(GetSockaddrLength())};
} catch (...) {
  net::ConvertAtBorder(net::kAddressModule);
}
