// A 256 MB package downloaded from the simulated update server over loopback HTTPS: by the suite's HTTP client, by
// the updater's download request with its progress notifications on the main loop, and by curl on the same address.
// Both of the suite's stream to their file, so their peak memory stays far below the size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/update/update_server.h"
#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

namespace {

namespace fs = std::filesystem;

// Three benchmarks fetch one payload of this size from a shared World, and a round passes only if
// the byte count equals kSize. The first benchmark to ask for the World builds it, before its own
// timed loop starts. DownloadRequest also needs the World's run loop, since the end of a download
// reaches it as a notification while that loop turns. Client is registered ahead of
// DownloadRequest, which matters for the peak memory they report.
constexpr std::int64_t kSize = 256 * 1024 * 1024;

class World {
 public:
  World()
      : server_(
            "<plist><dict><key>Files</key><dict><key>/files/Large.pkg</key><string>Large.pkg</string></dict>"
            "</dict></plist>") {
    // The server opens a file when it is asked for it.
    std::ofstream payload(test::Home() / "Large.pkg", std::ios::binary);
    const std::string block(1024 * 1024, 'x');
    // 256 blocks of 1 MiB make exactly 268,435,456 bytes. A kSize that is no multiple of the block
    // would give a longer file, and the size checks would fail.
    for (std::int64_t written = 0; written < kSize; written += static_cast<std::int64_t>(block.size()))
      payload.write(block.data(), static_cast<std::streamsize>(block.size()));
    url_ = server_.Base() + "/files/Large.pkg";
    loop_ = platform::RunLoop::Current();
    update::SetMainLoop(loop_);
  }
  const std::string& Url() const { return url_; }
  const bench::UpdateServer& Server() const { return server_; }
  platform::RunLoop& Loop() { return *loop_; }

 private:
  bench::UpdateServer server_;
  std::string url_;
  std::shared_ptr<platform::RunLoop> loop_;
};

World& TheWorld() {
  static World world;
  return world;
}

// Linux gives ru_maxrss in kilobytes, so 51,200 reads as 50 MB. It is the high-water mark of the
// whole process and never falls, so a later benchmark reports at least what an earlier one
// reached. Child processes such as curl are not in it.
void PeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Client(benchmark::State& state) {
  const World& world = TheWorld();
  const fs::path file = test::Home() / "client.pkg";
  for (auto _ : state) {
    const auto result = platform::http::Download(world.Url(), file);
    if (!result.Ok() || result.response.bodyBytes != kSize) state.SkipWithError("the download failed");
  }
  PeakMemory(state);
  state.SetBytesProcessed(state.iterations() * kSize);
}

void DownloadRequest(benchmark::State& state) {
  World& world = TheWorld();
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  int progress = 0;
  update::ObserverSet observers;
  observers.Add(std::string(update::note::kDownloadSoftwareDidUpdateProgress),
                [&](const update::Notification&) { ++progress; });
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(update::DownloadFolderPath());
    update::PropertyList entry;
    entry.Set("size", update::Text("256.0"));
    entry.Set("downloadURL", update::Text(world.Url()));
    table.SetEntry("Large", entry);
    bool ended = false;
    std::optional<update::RequestError> error;
    // Registered before the request, so that the end cannot be missed, and declared after the two
    // variables it refers to, so that it is destroyed before them each round.
    update::ObserverSet end;
    end.Add(std::string(update::note::kDownloadSoftwareDidFinish), [&](const update::Notification& notification) {
      ended = true;
      error = update::ErrorOf(notification);
    });
    state.ResumeTiming();
    if (update::ServerAccessAgent::Shared().RequestToDownloadSoftware(std::string("Large"))) {
      state.SkipWithError("the request was not queued");
      break;
    }
    world.Loop().RunUntil([&] { return ended; }, std::chrono::seconds(120));
    const auto path = table.DownloadFilePath("Large");
    // The order matters: a timeout or a reported error is caught first, and the path is known to
    // exist before it is dereferenced for its size.
    if (!ended || error || !path || static_cast<std::int64_t>(fs::file_size(*path)) != kSize) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  PeakMemory(state);
  state.counters["progress_notes"] = progress;
  state.SetBytesProcessed(state.iterations() * kSize);
}

void Curl(benchmark::State& state) {
  const World& world = TheWorld();
  const fs::path file = test::Home() / "curl.pkg";
  const std::string command = world.Server().Curl() + " -o '" + file.string() + "' '" + world.Url() + "'";
  for (auto _ : state) {
    if (test::Run(command) != 0 || static_cast<std::int64_t>(fs::file_size(file)) != kSize)
      state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

// Real time, because much of the work happens in other processes, whose CPU time this one is not
// charged for.
BENCHMARK(Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(DownloadRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
