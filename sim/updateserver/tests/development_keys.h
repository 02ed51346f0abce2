// The public half of the development signing key, which the server's signed packages and images are checked against.
// The test's target names the secret half's file in OLVEX_DEVELOPMENT_SECRET_KEY; the public half lies beside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/signature/api/signature.h"

namespace test {

inline std::vector<platform::signature::PublicKey> DevelopmentKeys() {
  std::ifstream in(std::filesystem::path(OLVEX_DEVELOPMENT_SECRET_KEY).parent_path() / "development.public");
  std::string text;
  std::getline(in, text);
  const auto key = platform::signature::DecodeKey(text);
  EXPECT_TRUE(key) << "no development key beside " << OLVEX_DEVELOPMENT_SECRET_KEY;
  return key ? std::vector{*key} : std::vector<platform::signature::PublicKey>{};
}

}  // namespace test
