// What the socket address's source files share.
#pragma once

#include <string_view>

#include "net/base/api/exception.h"

namespace net {

inline constexpr Module kAddressModule{"OVStd", "OVSocketAddress"};
inline constexpr char kAnyIPv4[] = "0.0.0.0";
inline constexpr char kAnyIPv6[] = "::";

// The numeric text of 4 or 16 address bytes.
COVString AddressText(int family, const void* bytes);

// A text of four numbers without its leading zeros, which the C library would take to mean octal. Others as they are.
COVString WithoutLeadingZeros(std::string_view host);

}  // namespace net
