// The archive that a care plug-in's test (or benchmark) serves as an offer's installer: a zip of one installer
// application, signed for the verifier with the key given, whose program adds a line "ran" to $OLVEX_HOME/LOG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/signature/api/signature.h"

namespace care::testing {

struct SignedInstaller {
  std::string name;               // the application is NAME.app, its program NAME
  std::string identifier;         // its bundle identifier
  std::string log;                // below OLVEX_HOME
  std::int64_t payloadBytes = 0;  // that much of random bytes in Resources/payload.bin, which does not compress
};

// Laid down in a fresh folder `source` and zipped beside it, as `source`.zip, which is given.
std::filesystem::path SignedInstallerZip(const std::filesystem::path& source, const SignedInstaller& installer,
                                         const platform::signature::SecretKey& key);

}  // namespace care::testing
