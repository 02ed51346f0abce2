// A large package downloaded through the suite's HTTP client and through curl, from the simulated update server over
// loopback HTTPS in a private network. The client streams to its file, so its peak memory stays far below the size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/http/api/http.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kSize = 256 * 1024 * 1024;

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
    const fs::path home = test::Home();
    {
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
    setenv("OLVEX_CA_FILE", authority_.c_str(), 1);
  }
  const std::string& Url() const { return url_; }
  const std::string& Authority() const { return authority_; }

 private:
  std::unique_ptr<test::Peer> peer_;
  std::string url_;
  std::string authority_ = (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").string();
};

Server& TheServer() {
  static Server server;
  return server;
}

void Client(benchmark::State& state) {
  const Server& server = TheServer();
  const fs::path file = test::Home() / "client.pkg";
  for (auto _ : state) {
    const auto result = platform::http::Download(server.Url(), file);
    if (!result.Ok() || result.response.bodyBytes != kSize) state.SkipWithError("the download failed");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(state.iterations() * kSize);
}

void Curl(benchmark::State& state) {
  const Server& server = TheServer();
  const fs::path file = test::Home() / "curl.pkg";
  const std::string command =
      "curl -sS --noproxy '*' --cacert '" + server.Authority() + "' -o '" + file.string() + "' '" + server.Url() + "'";
  for (auto _ : state) {
    if (test::Run(command) != 0 || static_cast<std::int64_t>(fs::file_size(file)) != kSize)
      state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

BENCHMARK(Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
