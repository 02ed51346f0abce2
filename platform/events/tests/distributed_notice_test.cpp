// Notices among this user's programs: delivered by name, through sockets in the user's private runtime folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/core/api/folders.h"
#include "platform/events/api/distributed_notice.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/fields.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

PropertyList Info(const std::string& serial) {
  PropertyList info{PropertyList::Dictionary{}};
  info.Set("PrinterSerialNotificationKey", PropertyList{serial});
  return info;
}

TEST(DistributedNotice, ReachesTheObserversOfItsNameOnly) {
  std::vector<std::string> heard, others;
  const DistributedNoticeObserver observer("com.olvex.test.didFinish", [&](const PropertyList& info) {
    heard.push_back(::test::FieldOf<std::string>(info, "PrinterSerialNotificationKey"));
  });
  const DistributedNoticeObserver second("com.olvex.test.didFinish",
                                         [&](const PropertyList&) { others.push_back(""); });
  const DistributedNoticeObserver unrelated("com.olvex.test.other",
                                            [&](const PropertyList&) { others.push_back("x"); });
  ASSERT_TRUE(observer.IsListening());

  // Every observer's program takes it; each observer keeps only its own name.
  EXPECT_EQ(PostDistributedNotice("com.olvex.test.didFinish", Info("K123")), 3);
  const auto loop = RunLoop::Current();
  EXPECT_TRUE(loop->RunUntil([&] { return heard.size() == 1 && others.size() == 1; }, 5s));
  loop->RunFor(50ms);
  EXPECT_EQ(heard, std::vector<std::string>{"K123"});
  EXPECT_EQ(others, std::vector<std::string>{""});

  // Too large for one packet: nobody gets a part of it.
  EXPECT_EQ(PostDistributedNotice("com.olvex.test.didFinish", Info(std::string(70000, 'a'))), 0);
}

TEST(DistributedNotice, LiveInTheUsersPrivateFolderAndLeaveNoTrace) {
  const std::filesystem::path folder = FolderPath(Folder::kRuntime);
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 077, 0u) << "nobody else may reach the sockets";
  const auto notices = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      count += entry.path().filename().string().starts_with("notice-");
    }
    return count;
  };
  {
    const DistributedNoticeObserver observer("n", [](const PropertyList&) {});
    EXPECT_EQ(notices(), 1);
  }
  EXPECT_EQ(notices(), 0);

  // A socket left behind by an ended program is cleared by the next poster.
  const int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{.sun_family = AF_UNIX};
  const std::string path = (folder / "notice-00000000000000aa").string();
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  EXPECT_EQ(PostDistributedNotice("n", Info("1")), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A listening socket of our own under a notice name, standing for another program's observer.
struct FakeObserver {
  explicit FakeObserver(const std::string& name)
      : path((std::filesystem::path(FolderPath(Folder::kRuntime)) / name).string()) {
    sockaddr_un address{.sun_family = AF_UNIX};
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    listening = bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(socket, 4) == 0;
  }
  ~FakeObserver() {
    close(socket);
    unlink(path.c_str());
  }
  std::string path;
  int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  bool listening = false;
};

int ConnectTo(const std::string& path) {
  const int connection = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{.sun_family = AF_UNIX};
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(connection);
    return -1;
  }
  return connection;
}

std::optional<std::string> ObserverSocket() {
  for (const auto& entry : std::filesystem::directory_iterator(FolderPath(Folder::kRuntime))) {
    if (entry.path().filename().string().starts_with("notice-")) return entry.path().string();
  }
  return std::nullopt;
}

// A poster's packet may come a moment after its connection has been taken: the observer still hears it.
TEST(DistributedNotice, APacketThatFollowsItsConnectionLateIsHeard) {
  // The bytes a poster sends, as another program's observer would receive them.
  std::string packet;
  {
    FakeObserver capture("notice-00000000000000bb");
    ASSERT_TRUE(capture.listening);
    ASSERT_EQ(PostDistributedNotice("com.olvex.test.late", Info("L789")), 1);
    const int taken = accept(capture.socket, nullptr, nullptr);
    ASSERT_GE(taken, 0);
    char bytes[4096];
    const ssize_t got = recv(taken, bytes, sizeof bytes, 0);
    close(taken);
    ASSERT_GT(got, 0);
    packet.assign(bytes, static_cast<std::size_t>(got));
  }

  std::vector<std::string> heard;
  const DistributedNoticeObserver observer("com.olvex.test.late", [&](const PropertyList& info) {
    heard.push_back(::test::FieldOf<std::string>(info, "PrinterSerialNotificationKey"));
  });
  ASSERT_TRUE(observer.IsListening());
  const auto path = ObserverSocket();
  ASSERT_TRUE(path);
  const int poster = ConnectTo(*path);
  ASSERT_GE(poster, 0);
  // The observer takes the connection before anything has been sent on it.
  const auto loop = RunLoop::Current();
  loop->RunFor(50ms);
  EXPECT_EQ(send(poster, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
  EXPECT_TRUE(loop->RunUntil([&] { return !heard.empty(); }, 5s));
  EXPECT_EQ(heard, std::vector<std::string>{"L789"});

  // A poster that goes away without a word leaves nothing behind, and later notices still arrive.
  const int silent = ConnectTo(*path);
  ASSERT_GE(silent, 0);
  loop->RunFor(20ms);
  close(silent);
  loop->RunFor(20ms);
  EXPECT_EQ(PostDistributedNotice("com.olvex.test.late", Info("M000")), 1);
  EXPECT_TRUE(loop->RunUntil([&] { return heard.size() == 2; }, 5s));
  close(poster);
}

}  // namespace
}  // namespace platform
