// Driving an installer of the outside engine with its events, by the flags of the item, against a stand-in that
// notes what it is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "install/actions/api/install_act.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/workspace.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

std::string Log() {
  std::ifstream in(platform::FolderPath(platform::Folder::kTemporaryItems) + "/engine.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<PropertyList> StartStandIn() {
  const std::string bundle = fs::canonical(test::TestBundle("EngineStandIn.app"));
  if (platform::LaunchApplication(platform::FileRef(bundle)) != platform::kNoErr) return std::nullopt;
  // A whole program, which under a sanitizer on a busy machine can take many seconds to start.
  const platform::Deadline deadline(test::InRealTime());
  while (!deadline.Passed()) {
    for (const platform::WorkspaceApplication& application : platform::LaunchedApplications()) {
      if (application.path == bundle) return platform::ApplicationDescription(application);
    }
    platform::SleepFor(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(Driving, EventsFollowTheFlags) {
  const std::optional<PropertyList> standIn = StartStandIn();
  ASSERT_TRUE(standIn);
  struct Case {
    std::uint32_t flag;
    const char* sent;
  };
  // The stand-in ends with the last case's quit.
  fs::remove(platform::FolderPath(platform::Folder::kTemporaryItems) + "/engine.log");
  EXPECT_EQ(NCInstallAct::emulateVise(*standIn, 0x100, true), 0);
  EXPECT_EQ(Log(), "") << "a program that was running before its item is not driven";
  const Case cases[] = {
      {0x301, "MVec EASY\n"},
      {0x2, ""},
      {kNotGiven, ""},
      {0x4400, "MVai\nMVai\n"},
      {0x200, "MVec CUSTOM\nMVai\nquit\n"},
  };
  for (const Case& c : cases) {
    fs::remove(platform::FolderPath(platform::Folder::kTemporaryItems) + "/engine.log");
    const std::int32_t status = NCInstallAct::emulateVise(*standIn, c.flag);
    EXPECT_EQ(status, 0) << std::hex << c.flag;
    if (c.flag == 0x200) {
      // The quit goes without waiting for an answer.
      const platform::Deadline deadline(test::InRealTime());
      while (Log() != c.sent && !deadline.Passed()) platform::SleepFor(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Log(), c.sent) << std::hex << c.flag;
  }
}

}  // namespace
}  // namespace install::actions
