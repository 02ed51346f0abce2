// The installer download against a loopback peer that announces more than it sends: the download fails and leaves
// nothing in its folder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/events/api/run_loop.h"
#include "plugins/care/install/api/installer_download.h"
#include "tests/support/api/network.h"
#include "update/engine/api/gds_utility.h"

namespace care {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers one request with a header that promises `announced` bytes, sends `sent` of them and hangs up.
class ShortPeer {
 public:
  // Port 0 lets the kernel pick a free port, and getsockname writes the pick back into address, so
  // Url() is valid as soon as the constructor returns. The socket already listens by then, so a
  // client that connects before the thread reaches accept waits in the backlog.
  ShortPeer(std::size_t announced, std::size_t sent) : announced_(announced), sent_(sent) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The shutdown wakes a thread still blocked in accept, so join returns even when no client came.
  // The descriptor is closed only after the join, because Serve uses it until then.
  ~ShortPeer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/kit/Short.zip"; }

 private:
  void Serve() {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    char buffer[2048];
    for (std::string request; request.find("\r\n\r\n") == std::string::npos;) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // The header takes its length from announced_ and the body from sent_: with 100000 and 4000
    // the connection closes 96000 bytes early.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced_) +
                              "\r\nConnection: close\r\n\r\n" + std::string(sent_, 'z');
    // One write may take only part of the reply, so the loop goes on from the first byte not yet
    // sent.
    for (std::size_t at = 0; at < reply.size();) {
      const ssize_t wrote = write(client, reply.data() + at, reply.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    close(client);
  }
  std::size_t announced_;
  std::size_t sent_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
};

struct Listener : InstallerDownloadDelegate {
  std::vector<std::string> heard;
  void InstallerDownloadDidFinish() override { heard.push_back("finish"); }
  void InstallerDownloadDidFailWithError(const std::optional<std::string>&) override { heard.push_back("fail"); }
};

TEST(InstallerDownload, ATruncatedBodyFailsAndLeavesNothing) {
  test::EnterPrivateNetwork();
  // The equal pair is the control: it shows that this peer and the controller can complete a
  // download, so the second pair's failure comes from the missing bytes.
  for (const auto& [announced, sent] : {std::pair<std::size_t, std::size_t>{100000, 100000}, {100000, 4000}}) {
    const std::string folder = update::MakeTemporaryFolder().value();
    // Destruction runs backwards from here: the controller goes first, then the delegate it points
    // to, then the peer.
    ShortPeer peer(announced, sent);
    Listener listener;
    InstallerDownloadController download(&listener);
    download.StartDownload(peer.Url(), folder);
    ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return !listener.heard.empty(); }, 10s));
    const bool whole = announced == sent;
    // Comparing the whole list also catches a finish reported along with a failure, or one outcome
    // reported twice by this point.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{whole ? "finish" : "fail"})) << sent;
    EXPECT_EQ(fs::is_empty(folder), !whole) << sent;
    if (whole) {
      EXPECT_EQ(fs::file_size(download.DownloadedFilePath()), announced);
    }
  }
}

}  // namespace
}  // namespace care
