#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

// Once a peer has been waited for, its signals go nowhere: not to a process that has its id since, nor to every
// process of the user, as a signal to id -1 would. A stopped process of the test's own stands for the others.
TEST(Peer, SignalsNothingOnceWaitedFor) {
  const pid_t bystander = fork();
  if (bystander == 0) {
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(bystander, &status, WUNTRACED), bystander);
  ASSERT_TRUE(WIFSTOPPED(status));

  test::Peer peer({"true"});
  ASSERT_EQ(peer.Wait(10s), 0);
  peer.Resume();
  EXPECT_THROW(peer.Pause(), std::system_error);
  EXPECT_EQ(waitpid(bystander, &status, WCONTINUED | WNOHANG), 0) << "the bystander was told to go on";

  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}

}  // namespace
