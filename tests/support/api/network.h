// What network tests need: a private network namespace, a second one joined to it by a veth pair, peer programs
// ended by their process id, and Debian's snmpd as an agent. Every wait is bounded, and every failure throws, so that
// a test that cannot have its network fails instead of passing by doing nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/api/process_handle.h"
#include "tests/support/api/waiting.h"

namespace test {

// Moves the calling thread, and the threads and programs that it starts from then on, into a new network namespace
// that has only its loopback interface, up. Without root the process first enters a user namespace, which works only
// while it has one thread. Throws std::system_error when either fails.
void EnterPrivateNetwork();

// Runs a command line through the shell and gives its exit status (-1 when it did not exit).
int Run(const std::string& command);

// Waits, up to the limit in real time, until every link named is up and running in the calling thread's network
// namespace, and throws std::runtime_error naming the first that is not. `ip link set up` returns before the kernel's
// link watcher has taken a new link for running and given it its queue: until then programs that ask whether the
// machine is on a network see no link, and what is sent over it is dropped without an error. Call it after setting up
// a link of the test's own and before anything goes over it; a pair's two ends are two links, each waited for in its
// own namespace.
void AwaitLinks(const std::vector<std::string>& names, std::chrono::milliseconds limit = kPatience);

// Whether a TCP connect from the calling thread's network namespace to the IPv4 address and port waits for its first
// answer now. A case that breaks off such a connect waits for this first, so that it breaks off the wait itself and
// not what comes before it.
bool ConnectWaits(const std::string& address, std::uint16_t port);

// A program started with its arguments and this process's environment, with the variables given set anew, in a
// process group of its own; ended (SIGTERM, after 2 s SIGKILL) when this goes, if it still runs. Its output goes to the
// file when one is named. Throws when it cannot start. Signals reach it through a process descriptor, never by its id,
// so none goes astray once it has ended.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                const std::filesystem::path& output = {});
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  pid_t Id() const { return id_; }
  // Stops the program (SIGSTOP) and waits up to 2 s until the system shows it stopped; throws when it does not.
  void Pause() const;
  // Lets a stopped program go on (SIGCONT); safe from any thread, and harmless once the program is gone.
  void Resume() const;
  // Whether the program is stopped now.
  bool IsPaused() const;
  // Waits up to the limit for the program to end by itself; its exit status, or -1 when it is still running or was
  // ended by a signal.
  int Wait(std::chrono::milliseconds limit);

 private:
  pid_t id_ = -1;
  ProcessHandle process_;
};

// A second network namespace, reached from this one over the veth pair va (192.0.2.1/24, fe80::a) and vb
// (192.0.2.2/24, fe80::b), both without duplicate address detection, with 192.0.2.255 as their broadcast address. Call
// from the test's main thread after EnterPrivateNetwork. Returns once both ends run; throws when the namespace or the
// pair cannot be made or does not come up.
class SecondNetwork {
 public:
  SecondNetwork();
  ~SecondNetwork();
  // Runs the function on a thread that lives in the second namespace, and waits for it.
  void Inside(const std::function<void()>& work) const;
  // Gives vb a further address, such as "192.0.2.3/24", for a second peer over there; throws when it cannot.
  void AddAddress(const std::string& address) const;
  pid_t Holder() const { return holder_.Id(); }

 private:
  Peer holder_;
};

// The agent configuration of the stream tests: a scanner (support bits 8 under the maker's enterprise number,
// device name "Test Scanner"), a writable text "old" at .9.1.0 and a Counter of 4000000000 at .9.2.0, both under the
// enterprise, community "tarnq" on 127.0.0.1 and ::1.
std::string ScannerAgentConfig(std::uint32_t enterprise);

// snmpd, run with the configuration lines given, in a fresh folder with MIBS empty: in this network namespace, or in
// that of the process `network` (a SecondNetwork's holder). The constructor waits up to 10 s for snmpget to read
// `readyOid` from `readyHost` and throws when it does not.
class SnmpAgent {
 public:
  explicit SnmpAgent(const std::string& config, const std::string& readyOid = "1.3.6.1.2.1.1.3.0",
                     const std::string& readyHost = "127.0.0.1", pid_t network = 0);
  ~SnmpAgent();
  SnmpAgent(const SnmpAgent&) = delete;
  SnmpAgent& operator=(const SnmpAgent&) = delete;
  pid_t Id() const { return agent_->Id(); }
  const Peer& Process() const { return *agent_; }

  // What `snmpget -v1 -c tarnq -On` prints for one dotted object, asked of the host ("127.0.0.1" or "[::1]").
  static std::string Get(const std::string& oid, const std::string& host = "127.0.0.1");

 private:
  std::filesystem::path folder_;
  std::unique_ptr<Peer> agent_;
};

}  // namespace test
