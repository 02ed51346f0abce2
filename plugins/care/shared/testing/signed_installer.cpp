#include "plugins/care/shared/testing/signed_installer.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "platform/archive/api/archive.h"

namespace care::testing {

namespace fs = std::filesystem;

fs::path SignedInstallerZip(const fs::path& source, const SignedInstaller& installer,
                            const platform::signature::SecretKey& key) {
  fs::remove_all(source);
  const fs::path app = source / (installer.name + ".app");
  fs::create_directories(app / "Contents/Linux");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>"
      << installer.name << "</string><key>CFBundleIdentifier</key><string>" << installer.identifier
      << "</string><key>CFBundlePackageType</key><string>APPL</string></dict></plist>";
  const fs::path program = app / "Contents/Linux" / installer.name;
  std::ofstream(program) << "#!/bin/sh\necho ran >>\"$OLVEX_HOME/" << installer.log << "\"\n";
  fs::permissions(program, fs::perms::owner_all);
  if (installer.payloadBytes > 0) {
    fs::create_directories(app / "Contents/Resources");
    std::ofstream payload(app / "Contents/Resources/payload.bin", std::ios::binary);
    std::mt19937_64 random(35);
    std::vector<std::uint64_t> block(1 << 17);
    const auto blockBytes = static_cast<std::int64_t>(block.size() * sizeof(std::uint64_t));
    for (std::int64_t written = 0; written < installer.payloadBytes; written += blockBytes) {
      std::generate(block.begin(), block.end(), random);
      payload.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(blockBytes));
    }
  }
  platform::signature::SignFolder(app.string(), key);
  const fs::path zip = source.string() + ".zip";
  platform::archive::Create(platform::archive::Kind::kZip, zip.string(), source.string());
  return zip;
}

}  // namespace care::testing
