// Values in web addresses, and which addresses may be opened.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/api/url_text.h"

namespace platform {
namespace {

// Encoding goes byte by byte, so the two bytes of é become %C3%A9. A space becomes %20, and a plus
// is encoded too, as form decoders read a bare one as a space. The value with a zero byte is built
// with its length, since a C string would end at the zero.
TEST(UrlText, EncodesEverythingButTheUnreservedCharacters) {
  const struct Case {
    std::string value, encoded;
  } cases[] = {
      {"AB-100_Series.2~x", "AB-100_Series.2~x"},
      {"A&PRN=B", "A%26PRN%3DB"},
      {"A#frag", "A%23frag"},
      {"A?B", "A%3FB"},
      {"100%", "100%25"},
      {"../a/b", "..%2Fa%2Fb"},
      {"A\r\nLocation: x", "A%0D%0ALocation%3A%20x"},
      {"Caf\xC3\xA9", "Caf%C3%A9"},
      {std::string("a\0b", 3), "a%00b"},
      {"+ ;,", "%2B%20%3B%2C"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryValue(c.value), c.encoded) << c.value;
  EXPECT_EQ(QueryParameter("PRN", "A&B"), "PRN=A%26B");
}

TEST(UrlText, OpensOnlyWebAddressesOnTheirHost) {
  const struct Case {
    const char* address;
    const char* host;  // what WebHostOf gives
  } cases[] = {
      {"https://go.olvex.example/redirect.aspx?LGMN=en", "go.olvex.example"},
      {"HTTP://Go.Olvex.Example:8080/r", "go.olvex.example"},
      {"http://[::1]:80/x", "[::1]"},
      {"https://go.olvex.example?x=1", "go.olvex.example"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://go.olvex.example/", ""},
      {"https://go.olvex.example@evil.example/", ""},
      {"https://evil.example\\@go.olvex.example/", ""},
      {"https://go.olvex.example:80x/", ""},
      {"https://go.olvex.example /", ""},
      {"https://go.olvex.example\n/", ""},
      {"https:///path", ""},
      {"go.olvex.example/redirect.aspx", ""},
  };
  // An accepted address gives its host in lower case and without the port; a refused one gives an
  // empty text.
  for (const Case& c : cases) EXPECT_EQ(WebHostOf(c.address), c.host) << c.address;
  EXPECT_TRUE(IsWebAddressOn("https://GO.olvex.example/r?a=1", "go.olvex.example"));
  // The whole host has to match, not just its beginning.
  EXPECT_FALSE(IsWebAddressOn("https://go.olvex.example.evil.example/r", "go.olvex.example"));
  EXPECT_FALSE(IsWebAddressOn("https://go.olvex.example/r", ""));
  // This address has the empty host, so comparing the hosts alone would call the two equal.
  EXPECT_FALSE(IsWebAddressOn("file:///r", ""));
}

}  // namespace
}  // namespace platform
