#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "companions/informationservice/api/information_service.h"
#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace {

class InformationService : public testing::Test {
 protected:
  void SetUp() override {
    bundle = platform::OpenBundle(test::Component("OlvexInformationService.framework").string());
    ASSERT_TRUE(bundle && bundle->Load());
    ASSERT_TRUE(bundle->Bind("OlvexInformationService_getCountry", country));
    ASSERT_TRUE(bundle->Bind("OlvexInformationService_getLanguage", language));
    ASSERT_TRUE(bundle->Bind("OlvexInformationService_getCentralizationLanguage", centralization));
    ASSERT_TRUE(bundle->Bind("OlvexInformationService_checkAmericanByRegion", american));
    ASSERT_TRUE(bundle->Bind("OlvexInformationService_getGoOlvexURLforPosition", redirect));
  }

  static std::optional<std::string> Take(char* text) {
    if (text == nullptr) return std::nullopt;
    std::string copy = text;
    std::free(text);
    return copy;
  }

  platform::BundlePtr bundle;
  char* (*country)() = nullptr;
  char* (*language)() = nullptr;
  char* (*centralization)() = nullptr;
  std::uint8_t (*american)() = nullptr;
  char* (*redirect)(const char* const*, const char* const*, std::int32_t) = nullptr;
};

TEST_F(InformationService, ReadsTheLocale) {
  const struct Case {
    const char* lcAll;
    const char* lang;
    std::optional<std::string> country, language, server;
    std::uint8_t american;
  } cases[] = {
      {"", "de_AT.UTF-8", "AT", "de", "DE-AT", 0},
      {"en_US.UTF-8", "de_AT.UTF-8", "US", "en", "EN-US", 1},
      {"", "pt_BR", "BR", "pt", "PT-BR", 1},
      {"", "fr", std::nullopt, "fr", "FR", 0},
      {"", "C.UTF-8", std::nullopt, std::nullopt, "EN", 0},
      {"", "", std::nullopt, std::nullopt, "EN", 0},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Take(country()), c.country) << c.lang;
    EXPECT_EQ(Take(language()), c.language) << c.lang;
    EXPECT_EQ(Take(centralization()), c.server) << c.lang;
    EXPECT_EQ(american(), c.american) << c.lang;
  }
}

TEST_F(InformationService, BuildsTheRedirectAddressInTheKeysOrder) {
  const char* keys[] = {"LG2", "CN2", "CTI", "PRN", "PSI4", "SID"};
  const char* values[] = {"DE-AT", "", "24", "Office_1000", "AB12", "AB123456"};
  EXPECT_EQ(Take(redirect(keys, values, 6)),
            "https://go.olvex.example/redirect.aspx?LG2=DE-AT&CTI=24&PRN=Office_1000&PSI4=AB12&SID=AB123456");
  EXPECT_EQ(Take(redirect(keys, values, 0)), "https://go.olvex.example/redirect.aspx?");
  EXPECT_EQ(redirect(nullptr, nullptr, 2), nullptr);
}

TEST_F(InformationService, EncodesEveryValueAsOneParameter) {
  const struct Case {
    const char *value, *query;
  } cases[] = {
      {"Office_1000", "PRN=Office_1000&SID=1"}, {"A&CTI=17", "PRN=A%26CTI%3D17&SID=1"},
      {"A#B?C/D", "PRN=A%23B%3FC%2FD&SID=1"},   {"100% A", "PRN=100%25%20A&SID=1"},
      {"A\r\nB", "PRN=A%0D%0AB&SID=1"},         {"Caf\xC3\xA9", "PRN=Caf%C3%A9&SID=1"},
  };
  const char* keys[] = {"PRN", "SID"};
  for (const Case& c : cases) {
    const char* values[] = {c.value, "1"};
    EXPECT_EQ(Take(redirect(keys, values, 2)), std::string("https://go.olvex.example/redirect.aspx?") + c.query)
        << c.value;
  }
}

}  // namespace
