// Texts of web addresses. A value that came from a device, a server or a file goes into an address only through
// QueryValue, so that whatever it holds stays one value: a "&", "=", "#", "?", "/", "%", a line break or bytes past
// ASCII cannot add, cut or move a parameter, nor change the address itself. The unreserved characters
// (letters, digits, "-", ".", "_", "~") stand as they are, so a well-formed identifier reads the same either way.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// One value of a query, percent-encoded as UTF-8 bytes: every byte but the unreserved ones becomes %XX.
std::string QueryValue(std::string_view value);

// "key=value" with the value encoded; the keys are our own words.
std::string QueryParameter(std::string_view key, std::string_view value);

// An address that may be opened or fetched: it is http or https (any letter case) with a host, and no user part or
// raw blank or control byte can hide another host in it. Gives the host in lower case, or an empty text.
std::string WebHostOf(std::string_view address);

// The address is http or https and its host is `host` (letter case ignored); an empty host never matches.
bool IsWebAddressOn(std::string_view address, std::string_view host);

}  // namespace platform
