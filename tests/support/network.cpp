#include "tests/support/api/network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/core/api/descriptor.h"

namespace test {
namespace {

void Check(int result, const char* what) {
  if (result != 0) throw std::system_error(errno, std::generic_category(), what);
}

void BecomeRootOfUserNamespace() {
  const std::string user = "0 " + std::to_string(geteuid()) + " 1";
  const std::string group = "0 " + std::to_string(getegid()) + " 1";
  Check(unshare(CLONE_NEWUSER), "making a user namespace");
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << user;
  std::ofstream("/proc/self/gid_map") << group;
}

}  // namespace

void EnterPrivateNetwork() {
  if (geteuid() != 0) BecomeRootOfUserNamespace();
  Check(unshare(CLONE_NEWNET), "making a network namespace");

  const platform::Descriptor control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq loopback{.ifr_ifrn = {"lo"}};
  loopback.ifr_flags = IFF_UP;
  Check(ioctl(control.Get(), SIOCSIFFLAGS, &loopback), "bringing up the loopback interface");
}

}  // namespace test
