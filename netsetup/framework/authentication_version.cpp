// The one reader of an authentication version, "D.D". It lies with the manager base, so that the device records,
// which read their own device's version with it, need not link the whole framework.
#include <string_view>

#include "netsetup/framework/api/ovefw.h"

void COVEFW::MakeAuthenticationVersion(const char* text, int& major, int& minor) {
  major = -1;
  minor = -1;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text == nullptr || std::string_view(text).size() != 3 || !digit(text[0]) || text[1] != '.' || !digit(text[2])) {
    throw OVEFW_RESULT_INVALID_PARAM;
  }
  major = text[0] - '0';
  minor = text[2] - '0';
}
