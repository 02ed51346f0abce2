// The memory-card helper: when the card is offered, what the desktop's opener is handed for it, and the mount
// application saved with the card's share written into it.
#include "apps/netsetup/app/memory_card_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/tests/helper_fixture.h"
#include "platform/events/api/child_process.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using netsetup_test::HelperTest;
using platform::PropertyList;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MemoryCard : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    device_.model = "Sim Office";
    device_.storage = true;
    device_.SetLANConnected(true);
    device_.setupValues = {{"OVPC.00_0040_41.DomainName", "WORKGROUP"},
                           {"OVPC.00_0040_41.NodeName", "OLVEX01"},
                           {"OVPC.05_0013.ShaerdStorageNum.0.SharedName", "CARD"}};
    core_->setupValues["OVPC.00_0040_41.EnableMSNetwork"] = "1";

    // The program's bundle, holding the mount application as the build lays it.
    program_ = test::Home() / "NetSetupWizard.app";
    fs::create_directories(program_ / "Contents/Resources");
    if (!fs::exists(program_ / kMCMountApplicationPath)) {
      fs::copy(test::StageFolder() / "Library/Olvex/Components/OlvexNet/OlvexNet MCMount.app",
               program_ / kMCMountApplicationPath, fs::copy_options::recursive);
    }
    // The desktop's opener: it writes its arguments, their count first, beside itself.
    opener_ = test::Home() / "bin" / "xdg-open";
    fs::create_directories(opener_.parent_path());
    std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >\"$0.part\" && mv \"$0.part\" \"$0.seen\"\n";
    fs::permissions(opener_, fs::perms::owner_all);
    fs::remove(Seen());
    path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (opener_.parent_path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", path_.c_str(), 1); }

  std::unique_ptr<OVMemoryCardHelper> Helper() {
    auto helper = OVMemoryCardHelper::Create(program_.string(), [this] { return mounts_; });
    helper->SetupWithOVEFWHandle(handle_.get());
    return helper;
  }
  // The answer, which comes before the call returns.
  static std::optional<PropertyList> Answer(const char* name, OVMemoryCardHelper& helper,
                                            const std::function<void()>& act) {
    std::optional<PropertyList> heard;
    const platform::Observation observation(name, &helper,
                                            [&](const platform::Notification& notice) { heard = notice.userInfo; });
    act();
    return heard;
  }
  std::optional<std::int64_t> Open(OVMemoryCardHelper& helper) {
    return Result(Answer(kOpenMemoryCardCompletedNotification, helper, [&] { helper.OpenMemoryCard(); }));
  }
  std::optional<std::int64_t> Save(OVMemoryCardHelper& helper, const fs::path& path) {
    return Result(Answer(kSaveMCMountAppCompletedNotification, helper,
                         [&] { helper.SaveMCMountAppWithFolderPath(path.string()); }));
  }
  fs::path Seen() const { return opener_.string() + ".seen"; }
  // What the opener was handed, once it has run; empty when it was not started within a while. The mount application
  // that starts it is a whole program, which takes many seconds to start under a sanitizer on a busy machine.
  std::string Opened() {
    test::WaitFor([&] { return fs::exists(Seen()); });
    const std::string seen = ReadText(Seen());
    fs::remove(Seen());
    return seen;
  }

  fs::path program_;
  fs::path opener_;
  std::string path_;
  std::vector<platform::MountedVolume> mounts_;
};

TEST_F(MemoryCard, IsOfferedForANetworkedDeviceWithStorageThatSharesIt) {
  struct Case {
    bool storage;
    bool connected;
    const char* sharing;
    bool offered;
  } cases[] = {{true, true, "1", true},
               {false, true, "1", false},
               {true, false, "1", false},
               {true, true, "0", false},
               {true, true, "", false}};
  auto helper = Helper();
  for (const Case& c : cases) {
    device_.storage = c.storage;
    device_.SetLANConnected(c.connected);
    core_->setupValues["OVPC.00_0040_41.EnableMSNetwork"] = c.sharing;
    EXPECT_EQ(helper->IsEnabledMemoryCard(), c.offered) << c.storage << c.connected << c.sharing;
  }
  core_->targetDevice = nullptr;
  EXPECT_FALSE(helper->IsEnabledMemoryCard());
}

TEST_F(MemoryCard, OpensTheShareOrItsMountedFolderAsOneEscapedAddress) {
  auto helper = Helper();
  EXPECT_EQ(Open(*helper), 0);
  EXPECT_EQ(Opened(), "1\nsmb://WORKGROUP;guest:kovra@OLVEX01/CARD/\n");

  // A mount under the host's name in other letters is another host's.
  mounts_ = {{"cifs", "//olvex01/CARD", "/mnt/lower"}, {"ext4", "//OLVEX01/CARD", "/mnt/disk"}};
  EXPECT_EQ(Open(*helper), 0);
  EXPECT_EQ(Opened(), "1\nsmb://WORKGROUP;guest:kovra@OLVEX01/CARD/\n");
  mounts_.push_back({"cifs", "//OLVEX01/CARD", "/media/user/MEMORY CARD"});
  EXPECT_EQ(Open(*helper), 0);
  EXPECT_EQ(Opened(), "1\nfile:///media/user/MEMORY%20CARD\n");
  mounts_.clear();

  // Names that would have changed a command stay text inside their part.
  device_.setupValues["OVPC.00_0040_41.NodeName"] = "x\"\nend tell\ndo shell script \"touch /tmp/owned";
  device_.setupValues["OVPC.05_0013.ShaerdStorageNum.0.SharedName"] = "C/../D";
  EXPECT_EQ(Open(*helper), 0);
  EXPECT_EQ(Opened(),
            "1\nsmb://WORKGROUP;guest:kovra@x%22%0Aend%20tell%0Ado%20shell%20script%20%22touch%20%2Ftmp%2Fowned/"
            "C%2F..%2FD/\n");
}

TEST_F(MemoryCard, FailsWithoutAShareOrAnOpenerButNotForAPlaceholder) {
  auto helper = Helper();
  for (const char* value :
       {"OVPC.00_0040_41.DomainName", "OVPC.00_0040_41.NodeName", "OVPC.05_0013.ShaerdStorageNum.0.SharedName"}) {
    const std::string kept = device_.setupValues[value];
    device_.setupValues[value] = "";
    EXPECT_EQ(Open(*helper), 1) << value;
    EXPECT_EQ(Save(*helper, test::Home() / "Empty.app"), 1) << value;
    device_.SetDummyNIFInfo(true);
    EXPECT_EQ(Open(*helper), 0) << value;
    EXPECT_EQ(Save(*helper, test::Home() / "Empty.app"), 0) << value;
    device_.SetDummyNIFInfo(false);
    device_.setupValues[value] = kept;
  }
  EXPECT_FALSE(fs::exists(test::Home() / "Empty.app"));
  EXPECT_FALSE(fs::exists(Seen()));

  setenv("PATH", (test::Home() / "nothing here").c_str(), 1);
  const auto answer = Answer(kOpenMemoryCardCompletedNotification, *helper, [&] { helper->OpenMemoryCard(); });
  EXPECT_EQ(Result(answer), 1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->Find<std::int64_t>("ErrorNumber"), nullptr);

  core_->targetDevice = nullptr;
  EXPECT_EQ(Open(*helper), 1);
  EXPECT_EQ(Save(*helper, test::Home() / "Empty.app"), 1);
}

TEST_F(MemoryCard, SavesTheMountApplicationWithTheShareWrittenIntoIt) {
  auto helper = Helper();
  const fs::path saved = test::Home() / "Saved" / "Card.app";
  fs::create_directories(saved / "Contents/Resources");
  std::ofstream(saved / "Contents/Resources/stale") << "from before";
  device_.setupValues["OVPC.00_0040_41.DomainName"] = "WORK\"GROUP\\";
  EXPECT_EQ(Save(*helper, saved), 0);
  EXPECT_FALSE(fs::exists(saved / "Contents/Resources/stale"));
  EXPECT_EQ(ReadText(saved / "Contents/Resources/mount_info.strings"),
            "\"MAC Address\" = \"00:26:AB:01:02:03\";\n"
            "\"Model Name\" = \"Sim Office\";\n"
            "\"Workgroup Name\" = \"WORK\\\"GROUP\\\\\";\n"
            "\"Host Name\" = \"OLVEX01\";\n"
            "\"Shared Name\" = \"CARD\";\n");

  // The copy opens the card on its own, wherever it lies; it carries no password.
  const platform::RunResult run = platform::RunToEnd({(saved / "Contents/Linux/OlvexNet MCMount").string()}, 60s);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  EXPECT_EQ(Opened(), "1\nsmb://WORK%22GROUP%5C;guest@OLVEX01/CARD/\n");

  mounts_ = {{"cifs", "//OLVEX01/CARD", "/mnt/card"}};
  EXPECT_EQ(Save(*helper, saved), 0);
  EXPECT_NE(ReadText(saved / "Contents/Resources/mount_info.strings").find("\"Volume Name\" = \"/mnt/card\";\n"),
            std::string::npos);

  // Without the mount application in the program nothing is saved.
  auto orphan = OVMemoryCardHelper::Create((test::Home() / "nowhere").string(),
                                           [] { return std::vector<platform::MountedVolume>{}; });
  orphan->SetupWithOVEFWHandle(handle_.get());
  EXPECT_EQ(Save(*orphan, test::Home() / "Other.app"), 1);
}

TEST_F(MemoryCard, TheSharedHelperGoesWhenTheApplicationTerminates) {
  ExpectSharedHelperGoesAtQuit(&OVMemoryCardHelper::SharedMemoryCardHelper);
}

}  // namespace
}  // namespace netsetup
