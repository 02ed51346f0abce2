// A 256 MB package downloaded by the updater's download request, with its progress notifications on the main
// loop, against curl on the same address, from the simulated update server over loopback HTTPS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/events/api/run_loop.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two benchmarks fetch a file of this size from one Server object, which is built on first use and
// kept until the program exits. Its constructor sets up the network, the files, the server
// process, the certificate variable and the main loop in that order, and throws if the link or the
// server does not come up. DownloadRequest then drives the engine through that loop until the
// finish notification arrives, while Curl runs a child process for each round.
constexpr std::int64_t kSize = 256 * 1024 * 1024;

// A file that does not exist yet gives an empty string, so the constructor can poll the server's
// output before the first byte is written.
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Server {
 public:
  Server() {
    test::EnterPrivateNetwork();
    if (test::Run("ip link add va type veth peer name vb && ip link set va up && ip link set vb up") != 0)
      throw std::runtime_error("no interface came up");
    const fs::path home = test::Home();
    {
      // The inner scope closes the stream, so the last buffered bytes are in the file before the
      // server starts.
      std::ofstream payload(home / "Large.pkg", std::ios::binary);
      const std::string block(1024 * 1024, 'x');
      for (std::int64_t written = 0; written < kSize; written += static_cast<std::int64_t>(block.size()))
        payload.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::ofstream(home / "catalogue.plist")
        << "<plist><dict><key>Files</key><dict><key>/files/Large.pkg</key><string>Large.pkg</string></dict></dict>"
           "</plist>";
    const fs::path output = home / "server.out";
    peer_ = std::make_unique<test::Peer>(
        std::vector<std::string>{OLVEX_UPDATE_SERVER, "--catalogue", (home / "catalogue.plist").string()},
        std::vector<std::string>{}, output);
    if (!test::WaitFor([&] { return Read(output).find('\n') != std::string::npos; }, 10s))
      throw std::runtime_error("the update server did not start");
    url_ = "https://localhost:" + std::to_string(std::stoi(Read(output))) + "/files/Large.pkg";
    // authority_ already has its value here, as member initialisers run before the constructor's
    // body. The variable is set before a benchmark can make its first request.
    setenv("OLVEX_CA_FILE", authority_.c_str(), 1);
    loop_ = platform::RunLoop::Current();
    update::SetMainLoop(loop_);
  }
  const std::string& Url() const { return url_; }
  const std::string& Authority() const { return authority_; }
  platform::RunLoop& Loop() { return *loop_; }

 private:
  std::unique_ptr<test::Peer> peer_;
  std::string url_;
  std::string authority_ = (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").string();
  std::shared_ptr<platform::RunLoop> loop_;
};

Server& TheServer() {
  static Server server;
  return server;
}

void DownloadRequest(benchmark::State& state) {
  Server& server = TheServer();
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  // Counts over all the rounds of a run, so progress_notes is a total and not a figure for one
  // download.
  int progress = 0;
  update::ObserverSet observers;
  observers.Add(std::string(update::note::kDownloadSoftwareDidUpdateProgress),
                [&](const update::Notification&) { ++progress; });
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, a package left by the round before could pass the size check below, even if
    // nothing new had been written.
    fs::remove_all(update::DownloadFolderPath());
    update::PropertyList entry;
    entry.Set("size", update::Text("256.0"));
    entry.Set("downloadURL", update::Text(server.Url()));
    table.SetEntry("Large", entry);
    bool ended = false;
    std::optional<update::RequestError> error;
    update::ObserverSet end;
    end.Add(std::string(update::note::kDownloadSoftwareDidFinish), [&](const update::Notification& notification) {
      ended = true;
      error = update::ErrorOf(notification);
    });
    state.ResumeTiming();
    // A value returned here means failure. Leaving at once avoids waiting the full 120 seconds for
    // a finish that was never queued.
    if (update::ServerAccessAgent::Shared().RequestToDownloadSoftware(std::string("Large"))) {
      state.SkipWithError("the request was not queued");
      break;
    }
    // The wait is on the clock: the handler that sets `ended` runs from this loop, so the time
    // covers the request up to its finish notification.
    server.Loop().RunUntil([&] { return ended; }, std::chrono::seconds(120));
    const auto path = table.DownloadFilePath("Large");
    if (!ended || error || !path || static_cast<std::int64_t>(fs::file_size(*path)) != kSize) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["progress_notes"] = progress;
  state.SetBytesProcessed(state.iterations() * kSize);
}

void Curl(benchmark::State& state) {
  const Server& server = TheServer();
  const fs::path file = test::Home() / "curl.pkg";
  // --noproxy '*' makes curl go straight to localhost whatever proxy the environment names, and
  // -sS hides the progress meter but still prints errors.
  const std::string command =
      "curl -sS --noproxy '*' --cacert '" + server.Authority() + "' -o '" + file.string() + "' '" + server.Url() + "'";
  for (auto _ : state) {
    if (test::Run(command) != 0 || static_cast<std::int64_t>(fs::file_size(file)) != kSize)
      state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

BENCHMARK(DownloadRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
