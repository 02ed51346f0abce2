// Notices among this user's programs: delivered by name, through sockets in the user's private runtime folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>

#include "platform/core/api/folders.h"
#include "platform/events/api/distributed_notice.h"
#include "platform/events/api/run_loop.h"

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
    heard.push_back(*info.Find<std::string>("PrinterSerialNotificationKey"));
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

}  // namespace
}  // namespace platform
