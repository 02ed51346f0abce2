// The memory card's share: its address with every part escaped, the mount table's answer, the information file both
// ways, and the mount application itself against a stand-in for the desktop's opener.
#include "companions/mcmount/api/mount_share.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/events/api/child_process.h"
#include "tests/support/api/folders.h"

namespace mcmount {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ShareAddress, EscapesEveryPartAndNeedsAHostAndAShare) {
  EXPECT_EQ(ShareURL("WORKGROUP", "OLVEX01A2B3", "MEMORYCARD", "kovra"),
            "smb://WORKGROUP;guest:kovra@OLVEX01A2B3/MEMORYCARD/");
  EXPECT_EQ(ShareURL("WORKGROUP", "OLVEX01A2B3", "MEMORYCARD", std::nullopt),
            "smb://WORKGROUP;guest@OLVEX01A2B3/MEMORYCARD/");
  EXPECT_EQ(ShareURL("", "host", "card", "kovra"), "smb://guest:kovra@host/card/");
  // What a device might send to change the address, or a command, stays text inside one part.
  EXPECT_EQ(ShareURL("W\"G\r\n", "h@evil/x", "c d;$(true)'", "p:w@"),
            "smb://W%22G%0D%0A;guest:p%3Aw%40@h%40evil%2Fx/c%20d%3B%24%28true%29%27/");
  EXPECT_EQ(ShareURL("WG", "", "card", "kovra"), std::nullopt);
  EXPECT_EQ(ShareURL("WG", "host", "", "kovra"), std::nullopt);
  EXPECT_EQ(FileURL("/media/user/MEMORY CARD"), "file:///media/user/MEMORY%20CARD");
}

TEST(InformationFile, WritesEscapedAndReadsBack) {
  const std::vector<std::pair<std::string, std::string>> entries{
      {kHostKey, "OLVEX\"01"}, {kShareKey, "back\\slash"}, {kWorkgroupKey, "WG"}};
  const std::string text = StringsFileText(entries);
  EXPECT_EQ(text,
            "\"Host Name\" = \"OLVEX\\\"01\";\n\"Shared Name\" = \"back\\\\slash\";\n\"Workgroup Name\" = \"WG\";\n");
  const auto parsed = ParseStringsFile(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (std::map<std::string, std::string>(entries.begin(), entries.end())));

  EXPECT_EQ(ParseStringsFile("/* a comment */\n\"a\" = \"b\"; // and another\n"),
            (std::map<std::string, std::string>{{"a", "b"}}));
  for (const char* broken : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b", "a = b;", "/* open", "\"a\" = \"b\\"}) {
    EXPECT_EQ(ParseStringsFile(broken), std::nullopt) << broken;
  }
}

class MountApplication : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = test::StageFolder() / "Library/Olvex/Components/OlvexNet/OlvexNet MCMount.app";
    copy_ = test::Home() / "Saved" / "Card.app";
    fs::remove_all(copy_);
    fs::create_directories(copy_.parent_path());
    fs::copy(built, copy_, fs::copy_options::recursive);
    opener_ = test::Home() / "bin" / "xdg-open";
    fs::create_directories(opener_.parent_path());
    std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >\"$0.seen\"\nexit \"${OPENER_EXIT:-0}\"\n";
    fs::permissions(opener_, fs::perms::owner_all);
    fs::remove(opener_.string() + ".seen");
  }

  // The application's exit status, what the opener was handed and what it said on standard error.
  std::pair<int, std::string> Open(const std::optional<std::string>& info) {
    const fs::path file = copy_ / "Contents/Resources/mount_info.strings";
    if (info) {
      fs::create_directories(file.parent_path());
      std::ofstream(file) << *info;
    } else {
      fs::remove(file);
    }
    const platform::RunResult run = platform::RunToEnd(
        {(copy_ / "Contents/Linux/OlvexNet MCMount").string()}, 60s, false,
        {.environment = {"PATH=" + opener_.parent_path().string() + ":/usr/bin:/bin", "OPENER_EXIT=" + opener_exit_}});
    EXPECT_TRUE(run.status.has_value());
    std::ifstream seen(opener_.string() + ".seen");
    std::string text(std::istreambuf_iterator<char>(seen), {});
    fs::remove(opener_.string() + ".seen");
    return {run.status ? run.status->code : -1, text};
  }

  fs::path copy_;
  fs::path opener_;
  std::string opener_exit_ = "0";
};

TEST_F(MountApplication, OpensTheShareOfItsInformationFileAsOneUrl) {
  const std::string info = StringsFileText(
      {{kHostKey, "OLVEX01"}, {kShareKey, "MEMORY CARD"}, {kWorkgroupKey, "WORK\"GROUP"}, {kModelNameKey, "Sim"}});
  const auto [status, seen] = Open(info);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "1\nsmb://WORK%22GROUP;guest@OLVEX01/MEMORY%20CARD/\n");
}

TEST_F(MountApplication, FailsWithoutAShareToOpenOrWhenTheOpenerFails) {
  for (const std::optional<std::string>& info :
       {std::optional<std::string>(), std::optional<std::string>("not a strings file"),
        std::optional<std::string>(StringsFileText({{kHostKey, "OLVEX01"}, {kWorkgroupKey, "WG"}}))}) {
    EXPECT_EQ(Open(info).first, 1) << info.value_or("no file");
  }
  opener_exit_ = "3";
  EXPECT_EQ(Open(StringsFileText({{kHostKey, "OLVEX01"}, {kShareKey, "CARD"}})).first, 1);
}

}  // namespace
}  // namespace mcmount
