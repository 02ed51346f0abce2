// Texts between the framework and the wizard's windows: UTF-8 in both, and printf-style formats filled in.
#pragma once

#include <initializer_list>
#include <string>

#include "net/base/api/string.h"
#include "netsetup/framework/api/string_provider.h"

// The text up to its first zero byte, as a UTF-8 COVString.
COVString COVStringFromString(const std::string& text);
// The text in UTF-8; empty when it is not valid UTF-8.
std::string StringFromCOVString(const COVString& text);
// The format in UTF-8 with each "%s" replaced in turn by the next argument (by nothing once they run out) and "%%" by
// one "%"; whatever follows a placeholder, digits included, stays as it is, and an argument is never read as format.
std::string StringFromCOVStringFormat(const COVString& format, std::initializer_list<std::string> arguments);

// The string provider that the wizard hands the framework: its texts are the program's own localised strings.
class OVEFWStringProviderBridge : public IOVEFWStringProviderIF {
 public:
  // The main bundle's localised string for `id`, or `id` itself when there is none.
  COVString GetString(const char* id) const override;
};
