// What the exchange tests need of the network: a private namespace, a second one joined to it by a veth pair,
// and peer programs that are ended by their process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace packets_test {

// Runs a command line through the shell and gives its exit status.
int Run(const std::string& command);

// A program started with its arguments, ended (SIGTERM, then SIGKILL) by its id when this goes.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  pid_t Id() const { return id_; }

 private:
  pid_t id_ = -1;
};

// A second network namespace, reached from this one over the veth pair va (192.0.2.1, fe80::a) and vb
// (192.0.2.2, fe80::b). Call from the test's main thread after test::EnterPrivateNetwork.
class SecondNetwork {
 public:
  SecondNetwork();
  ~SecondNetwork();
  // Runs the function on a thread that lives in the second namespace, and waits for it.
  void Inside(const std::function<void()>& work) const;
  pid_t Holder() const { return holder_.Id(); }

 private:
  Peer holder_;
};

// Waits up to the limit for the condition, polling.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace packets_test
