// A 64 MB installer archive from the simulated update server over loopback HTTPS: downloaded by the care plug-ins'
// download controller, unpacked with the secure rules and verified before its installer starts, against `curl -o`
// of the same address followed by `bsdtar -xf` of that file. Each iteration times both, one after the other, so
// that the ratio comes from one run on one machine state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "bench/update/update_server.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "plugins/care/install/api/installer_download.h"
#include "plugins/care/install/api/installer_start.h"
#include "plugins/care/shared/testing/signed_installer.h"
#include "update/engine/api/gds_utility.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kPayloadBytes = 64 * 1024 * 1024;

// A signed installer application with a payload that does not compress, zipped beside the catalogue as "Big.zip".
void MakeArchive(const platform::signature::SecretKey& key) {
  care::testing::SignedInstallerZip(test::Home() / "Big",
                                    {.name = "Big Installer",
                                     .identifier = "com.olvex.bench.BigInstaller",
                                     .log = "big-installer.log",
                                     .payloadBytes = kPayloadBytes},
                                    key);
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
