// InstallGuideHelper as the installer front end meets it: its start options, its connection, which answers only the
// front end, and its end with the front end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "apps/installguide/application_delegate.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/connection.h"
#include "platform/events/api/programs.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::PropertyList;
using Answer = platform::Result<std::optional<PropertyList>>;

std::string HelperProgram() {
  return (test::StageFolder() /
          "Library/Application Support/Olvex/InstallGuideHelper.app/Contents/Linux/InstallGuideHelper")
      .string();
}

platform::ChildProcess StartHelper(const std::vector<std::string>& options) {
  std::vector<std::string> command{HelperProgram()};
  command.insert(command.end(), options.begin(), options.end());
  auto child = platform::ChildProcess::Start(command);
  EXPECT_TRUE(child) << child.error;
  return std::move(*child);
}

// Calls until the helper has registered its name.
Answer Call(const std::string& name, const std::string& method, const PropertyList& argument) {
  Answer answer = platform::CallConnection(name, method, argument, 30s);
  for (const platform::Deadline deadline(20s); answer.error == platform::kProcessNotFound && !deadline.Passed();) {
    platform::SleepFor(10ms);
    answer = platform::CallConnection(name, method, argument, 30s);
  }
  return answer;
}

PropertyList Invitation(std::optional<std::string> path, std::vector<std::string> arguments = {}) {
  PropertyList info;
  if (path) info.Set("path", PropertyList(*path));
  PropertyList::Array list;
  for (auto& argument : arguments) list.emplace_back(std::move(argument));
  info.Set("arg", PropertyList(std::move(list)));
  PropertyList invitation;
  invitation.Set("NOtifiDicInvitationInfo", std::move(info));
  return invitation;
}

std::string Name(const char* what) { return std::string("helper-test-") + what + "-" + std::to_string(getpid()); }
std::string Parent() { return "-LPP:" + std::to_string(getpid()); }

TEST(InstallGuideHelper, EndsAtOnceWithoutBothOptionsInTheirForm) {
  const std::vector<std::vector<std::string>> starts{
      {},
      {"-LRN:" + Name("alone")},
      {Parent()},
      {"LRN:" + Name("bare"), Parent()},
      {"-LRN:" + Name("bare-parent"), "LPP:" + std::to_string(getpid())}};
  for (const auto& options : starts) {
    platform::ChildProcess helper = StartHelper(options);
    const auto status = helper.Wait(20s);
    ASSERT_TRUE(status) << "still runs with " << options.size() << " options";
    EXPECT_TRUE(status->Succeeded());
  }
}

TEST(InstallGuideHelper, ReadsTheParentsIdAsADecimalNumber) {
  EXPECT_EQ(installguide::ParentProcessIdFrom("4711"), 4711);
  for (const char* text : {"", "0", "-5", "0x10", "12a", "99999999999"}) {
    EXPECT_EQ(installguide::ParentProcessIdFrom(text), -1) << text;
  }
}

TEST(InstallGuideHelper, AnswersOnlyTheFrontEndThatStartedIt) {
  const std::string name = Name("serve");
  platform::ChildProcess helper = StartHelper({"/lrn:" + name, "-lpp:" + std::to_string(getpid())});

  // Missing keys: nil, or 0 for an invitation without its program.
  Answer answer = Call(name, "launchApplicationForInvitation:", Invitation(std::nullopt));
  ASSERT_EQ(answer.error, platform::kNoErr);
  ASSERT_TRUE(answer.value);
  EXPECT_EQ(*answer.value->As<std::int64_t>(), 0);
  for (const char* method :
       {"launchApplicationForInvitation:", "launchApplicationByType:", "isExistProcessIncNoApp:", "noSuchMethod:"}) {
    answer = Call(name, method, PropertyList());
    ASSERT_EQ(answer.error, platform::kNoErr) << method;
    EXPECT_FALSE(answer.value) << method;
  }

  // An invitation's program runs to its end, and its status is the answer.
  answer = Call(name, "launchApplicationForInvitation:", Invitation("file:///bin/sh", {"-c", "exit 7"}));
  ASSERT_TRUE(answer && answer.value);
  EXPECT_EQ(*answer.value->As<std::int64_t>(), 7);

  // Another process of this user is hung up on unanswered.
  const pid_t other = fork();
  if (other == 0) {
    const Answer refused =
        platform::CallConnection(name, "launchApplicationForInvitation:", Invitation("/bin/true"), 10s);
    _exit(refused.error == platform::kConnectionLost ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process was answered";

  // Another application's end is not the front end's.
  ASSERT_EQ(platform::LaunchApplication(platform::FileRef(test::TestBundle("Sim Ink Utility.app"))), platform::kNoErr);
  const auto utility = platform::FindRunningProgram('SmIk');
  ASSERT_TRUE(utility);
  ASSERT_EQ(platform::SendAppleEvent(utility->serial, platform::AppleEvent{'aevt', 'quit', {}}), platform::kNoErr);
  for (const platform::Deadline deadline(20s); platform::FindRunningProgram('SmIk') && !deadline.Passed();) {
    platform::SleepFor(10ms);
  }
  platform::SleepFor(1s);
  EXPECT_TRUE(helper.Running());
  EXPECT_TRUE(Call(name, "launchApplicationForInvitation:", PropertyList()));
  helper.Terminate();
  helper.Wait(20s);
}

TEST(InstallGuideHelper, EndsWithinASecondOfTheFrontEndOrAtOnceWhenItHasGone) {
  auto frontEnd = platform::ChildProcess::Start({"/bin/sleep", "60"});
  ASSERT_TRUE(frontEnd);
  platform::ChildProcess helper = StartHelper({"-LRN:" + Name("parent"), "-LPP:" + std::to_string(frontEnd->Id())});
  platform::SleepFor(500ms);
  ASSERT_TRUE(helper.Running());
  frontEnd->Kill();
  ASSERT_TRUE(frontEnd->Wait(10s));
  EXPECT_TRUE(helper.Wait(1s)) << "the helper outlived its front end by a second";

  // A front end that has already gone when the helper starts, and one that no number names.
  // Each is a whole program, which under a sanitizer on a busy machine takes seconds to start and to end; one that
  // waited for a front end would wait for ever.
  platform::ChildProcess late = StartHelper({"-LRN:" + Name("late"), "-LPP:" + std::to_string(frontEnd->Id())});
  EXPECT_TRUE(late.Wait(test::InRealTime()));
  platform::ChildProcess garbled = StartHelper({"-LRN:" + Name("garbled"), "-LPP:front"});
  EXPECT_TRUE(garbled.Wait(test::InRealTime()));
}

}  // namespace
