// The simulated update server of the update benchmarks, over loopback HTTPS in a private network with an interface
// up (else the updater counts itself offline), serving one catalogue from the benchmark's home folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace bench {

class UpdateServer {
 public:
  // `catalogue` is the server's catalogue text; `port` 0 lets the server choose one.
  explicit UpdateServer(const std::string& catalogue, int port = 0) {
    namespace fs = std::filesystem;
    test::EnterPrivateNetwork();
    if (test::Run("ip link add va type veth peer name vb && ip link set va up && ip link set vb up") != 0)
      throw std::runtime_error("no interface came up");
    test::AwaitLinks({"va", "vb"});
    const fs::path home = test::Home();
    std::ofstream(home / "catalogue.plist") << catalogue;
    std::vector<std::string> command{OLVEX_UPDATE_SERVER, "--catalogue", (home / "catalogue.plist").string()};
    if (port != 0) command.insert(command.end(), {"--port", std::to_string(port)});
    const fs::path output = home / "server.out";
    peer_ = std::make_unique<test::Peer>(command, std::vector<std::string>{}, output);
    if (!test::WaitFor([&] { return Read(output).find('\n') != std::string::npos; }, std::chrono::seconds(20)))
      throw std::runtime_error("the update server did not start");
    base_ = "https://localhost:" + std::to_string(std::stoi(Read(output)));
    setenv("OLVEX_CA_FILE", authority_.c_str(), 1);
  }

  // "https://localhost:PORT"
  const std::string& Base() const { return base_; }
  const std::string& Authority() const { return authority_; }
  // The curl command that the suite's fetches are measured against, without its addresses.
  std::string Curl() const { return "curl -sS --noproxy '*' --cacert '" + authority_ + "'"; }

 private:
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<test::Peer> peer_;
  std::string base_;
  std::string authority_ = (std::filesystem::path(OLVEX_TEST_AUTHORITY) / "authority.pem").string();
};

}  // namespace bench
