// Texts between the framework and the wizard's windows: UTF-8 in both, and printf-style formats made positional.
#pragma once

#include <string>

#include "net/base/api/string.h"
#include "netsetup/framework/api/string_provider.h"

// The text up to its first zero byte, as a UTF-8 COVString.
COVString COVStringFromString(const std::string& text);
// The text in UTF-8; empty when it is not valid UTF-8.
std::string StringFromCOVString(const COVString& text);
// The format with each "%s" numbered in turn, "%1", "%2" and so on, as the windows' toolkit fills them in. The search
// starts again right behind each number put in.
std::string StringFormatFromCOVStringFormat(const COVString& format);

// The string provider that the wizard hands the framework: its texts are the program's own localised strings.
class OVEFWStringProviderBridge : public IOVEFWStringProviderIF {
 public:
  // The main bundle's localised string for `id`, or `id` itself when there is none.
  COVString GetString(const char* id) const override;
};
