// A 64 MB installer archive from the simulated update server over loopback HTTPS: downloaded by the care plug-ins'
// download controller, unpacked with the secure rules and verified before its installer starts, against `curl -o`
// of the same address followed by `bsdtar -xf` of that file. Each iteration times both, one after the other, so
// that the ratio comes from one run on one machine state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "bench/update/update_server.h"
#include "platform/archive/api/archive.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "plugins/care/install/api/installer_download.h"
#include "plugins/care/install/api/installer_start.h"
#include "update/engine/api/gds_utility.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kPayloadBytes = 64 * 1024 * 1024;

// A signed installer application with a payload that does not compress, zipped beside the catalogue.
void MakeArchive(const platform::signature::SecretKey& key) {
  const fs::path source = test::Home() / "kit";
  const fs::path app = source / "Big Installer.app";
  fs::create_directories(app / "Contents/Linux");
  fs::create_directories(app / "Contents/Resources");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>Big Installer</string><key>CFBundleIdentifier</key><string>com.olvex.bench.BigInstaller</string>"
         "<key>CFBundlePackageType</key><string>APPL</string></dict></plist>";
  const fs::path program = app / "Contents/Linux/Big Installer";
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream payload(app / "Contents/Resources/payload.bin", std::ios::binary);
  std::mt19937_64 random(35);
  std::vector<std::uint64_t> block(1 << 17);
  for (std::int64_t written = 0; written < kPayloadBytes; written += static_cast<std::int64_t>(block.size() * 8)) {
    std::generate(block.begin(), block.end(), random);
    payload.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  payload.close();
  platform::signature::SignFolder(app.string(), key);
  platform::archive::Create(platform::archive::Kind::kZip, (test::Home() / "Big.zip").string(), source.string());
}

struct Delegate : care::InstallerDownloadDelegate {
  bool done = false;
  bool failed = false;
  void InstallerDownloadDidFinish() override { done = true; }
  void InstallerDownloadDidFailWithError(const std::optional<std::string>&) override { done = failed = true; }
};

void FetchVerifyUnpack(benchmark::State& state) {
  const platform::signature::KeyPair pair = platform::signature::GenerateKeyPair();
  const std::vector<platform::signature::PublicKey> keys{pair.publicKey};
  MakeArchive(pair.secretKey);
  bench::UpdateServer server(
      "<plist><dict><key>Files</key><dict><key>/files/Big.zip</key><dict><key>Path</key><string>Big.zip</string>"
      "</dict></dict></dict></plist>");
  const std::string url = server.Base() + "/files/Big.zip";
  const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  bench::SideBySide times;
  for (auto _ : state) {
    const std::string folder = update::MakeTemporaryFolder().value_or("");
    Delegate delegate;
    care::InstallerDownloadController download(&delegate);
    const auto start = Clock::now();
    download.StartDownload(url, folder);
    loop->RunUntil([&] { return delegate.done; }, std::chrono::seconds(300));
    const auto installer =
        delegate.failed ? std::nullopt : care::UnpackAndKickInstaller(download.DownloadedFilePath(), folder, keys);
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    if (!installer) {
      state.SkipWithError("the archive was not fetched, unpacked and verified");
      break;
    }
    update::RemoveFile(folder);

    const fs::path plain = test::Home() / "plain";
    fs::remove_all(plain);
    fs::create_directories(plain);
    const auto baselineStart = Clock::now();
    const int fetched = test::Run(server.Curl() + " -o '" + (plain / "Big.zip").string() + "' '" + url + "'");
    const int unpacked =
        fetched == 0 ? test::Run("bsdtar -xf '" + (plain / "Big.zip").string() + "' -C '" + plain.string() + "'")
                     : fetched;
    const double baseline = std::chrono::duration<double>(Clock::now() - baselineStart).count();
    if (unpacked != 0) {
      state.SkipWithError("curl or bsdtar failed");
      break;
    }
    state.SetIterationTime(ours);
    times.Add(ours, baseline);
  }
  times.Report(state, "plugin", "curl_and_bsdtar");
  state.SetBytesProcessed(state.iterations() * kPayloadBytes);
}

}  // namespace

BENCHMARK(FetchVerifyUnpack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
