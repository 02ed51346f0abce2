// Who counts as an administrator. Each case runs in a child that becomes another user in a user namespace of its own.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/api/system.h"

namespace platform {
namespace {

bool WriteProc(const char* path, const std::string& text) {
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(file);
  return written;
}

// The answer of IsAdministrator for user `uid`, whose primary group is `gid`, with the setting at `group`
// (none for an empty text). -1 when the namespace could not be had.
int AdministratorAs(uid_t uid, gid_t gid, const char* group) {
  const uid_t outerUser = getuid();
  const gid_t outerGroup = getgid();
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWUSER) != 0 ||
        !WriteProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(outerUser) + " 1") ||
        !WriteProc("/proc/self/setgroups", "deny") ||
        !WriteProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(outerGroup) + " 1")) {
      _exit(2);
    }
    if (*group) {
      setenv("OLVEX_ADMIN_GROUP", group, 1);
    } else {
      unsetenv("OLVEX_ADMIN_GROUP");
    }
    _exit(IsAdministrator() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) < 2 ? WEXITSTATUS(status) : -1;
}

TEST(System, AnAdministratorIsRootOrAMemberOfTheGroupThatTheSettingNames) {
  EXPECT_EQ(AdministratorAs(0, 0, "no-such-group"), 1);
  // nobody belongs to nogroup, and to neither sudo nor root.
  EXPECT_EQ(AdministratorAs(65534, 65534, "nogroup"), 1);
  EXPECT_EQ(AdministratorAs(65534, 65534, ""), 0);
  EXPECT_EQ(AdministratorAs(65534, 65534, "root"), 0);
  EXPECT_EQ(AdministratorAs(65534, 65534, "no-such-group"), 0);
  // A user that the system does not know is nobody's member.
  EXPECT_EQ(AdministratorAs(4242, 4242, "nogroup"), 0);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(System, GestaltGivesTheVersionInItsParts) {
  const std::pair<OSType, std::int32_t> kParts[] = {{'sys1', 10}, {'sys2', 9}, {'sys3', 0}, {'sysv', 0x1060}};
  for (const auto& [selector, value] : kParts) {
    const auto answer = Gestalt(selector);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, value);
  }
  EXPECT_EQ(Gestalt('sys4').error, kUnknownSelector);
}

}  // namespace
}  // namespace platform
