#include "tests/support/api/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/core/api/descriptor.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

extern char** environ;

namespace test {
namespace {

using namespace std::chrono_literals;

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

ino_t NetworkOf(const std::string& process) {
  struct stat info {};
  return stat(("/proc/" + process + "/ns/net").c_str(), &info) == 0 ? info.st_ino : 0;
}

void Must(const std::string& command) {
  if (Run(command) != 0) throw std::runtime_error("failed: " + command);
}

// The state letter of /proc/PID/stat ('S', 'R', 'T' when stopped, ...), or 0 when the process is gone. The command
// name in parentheses may hold spaces, so the state is read after its last ')'.
char StateOf(pid_t process) {
  std::ifstream in("/proc/" + std::to_string(process) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? 0 : text[end + 2];
}

// The holder keeps the namespace for as long as the suite runs, however long that is, and goes by itself within a
// second once this process is gone, so that a test that crashed leaves nothing behind. It lets go of the test's
// output, which a runner may wait on until every writer has closed it.
std::vector<std::string> HolderCommand() {
  return {"unshare", "-n", "sh", "-c",
          "exec </dev/null >/dev/null 2>&1; while kill -0 " + std::to_string(getpid()) + "; do sleep 1; done"};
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

void AwaitLinks(const std::vector<std::string>& names, std::chrono::milliseconds limit) {
  // The socket is made on this thread, so it asks of this thread's namespace, whatever the process's other threads are
  // in. RUNNING is set by the link watcher, which lays the link's queue in the same step.
  const platform::Descriptor control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!control) throw std::system_error(errno, std::generic_category(), "making a socket to read links' state");
  const auto running = [&](const std::string& name) {
    ifreq request{};
    name.copy(request.ifr_name, sizeof request.ifr_name - 1);
    if (ioctl(control.Get(), SIOCGIFFLAGS, &request) != 0) return false;
    constexpr short kReady = IFF_UP | IFF_RUNNING;
    return (request.ifr_flags & kReady) == kReady;
  };
  if (WaitFor([&] { return std::all_of(names.begin(), names.end(), running); }, limit)) return;
  const auto late = std::find_if_not(names.begin(), names.end(), running);
  throw std::runtime_error("the link " + (late == names.end() ? names.front() : *late) + " was not running within " +
                           std::to_string(limit.count()) + " ms of being set up");
}

bool ConnectWaits(const std::string& address, std::uint16_t port) {
  in_addr peer{};
  if (inet_pton(AF_INET, address.c_str(), &peer) != 1) throw std::invalid_argument("no IPv4 address: " + address);
  // The table shows an address as the number that its bytes make in memory, and the port as a plain number.
  char wanted[16] = {};
  std::snprintf(wanted, sizeof wanted, "%08X:%04X", peer.s_addr, port);
  std::ifstream table("/proc/thread-self/net/tcp");
  constexpr std::string_view kSynSent = "02";
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (remote == wanted && state == kSynSent) return true;
  }
  return false;
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Peer::Peer(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           const std::filesystem::path& output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // This process's variables, less those that the environment given sets anew.
  const auto name = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
  std::vector<std::string> variables(environment.begin(), environment.end());
  for (char** item = environ; *item; ++item) {
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& set) { return name(set) == name(*item); })) {
      variables.emplace_back(*item);
    }
  }
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  // Each peer leads a process group of its own, so that only signals sent to its id reach it: a SIGCONT that job
  // control or the kernel sends to the test's group (one left orphaned with a stopped member, say) would otherwise
  // wake a peer that a test holds stopped.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  const int failure = posix_spawnp(&id_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    id_ = -1;
    throw std::system_error(failure, std::generic_category(), "cannot start " + arguments[0]);
  }
  // Not yet waited for, the child keeps its id until this opens it.
  process_ = ProcessHandle(id_);
  if (!process_) {
    const int error = errno;
    kill(id_, SIGKILL);
    waitpid(id_, nullptr, 0);
    id_ = -1;
    throw std::system_error(error, std::generic_category(), "cannot hold " + arguments[0] + " by a process descriptor");
  }
}

int Peer::Wait(std::chrono::milliseconds limit) {
  int status = 0;
  pid_t ended = 0;
  WaitFor([&] { return (ended = waitpid(id_, &status, WNOHANG)) != 0; }, limit);
  if (ended == 0) return -1;
  id_ = -1;  // Reaped, or not ours to wait for any more.
  if (ended < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Peer::Pause() const {
  if (!process_.Signal(SIGSTOP)) throw std::system_error(errno, std::generic_category(), "cannot stop a peer");
  if (!WaitFor([&] { return IsPaused(); }, 10s)) throw std::runtime_error("a peer did not stop within 10 s");
}

void Peer::Resume() const { process_.Signal(SIGCONT); }

bool Peer::IsPaused() const { return StateOf(id_) == 'T'; }

Peer::~Peer() {
  if (id_ <= 0) return;
  // Told again while it is still there: a program that looks for its end only between two waits, as cupsd does, misses
  // a signal that comes just before it waits and sees it only when that wait ends, a second later.
  for (const auto end = std::chrono::steady_clock::now() + 2s; id_ > 0 && std::chrono::steady_clock::now() < end;) {
    process_.Signal(SIGTERM);
    Wait(100ms);
  }
  if (id_ > 0) {
    process_.Signal(SIGKILL);
    waitpid(id_, nullptr, 0);
  }
}

SecondNetwork::SecondNetwork() : holder_(HolderCommand()) {
  const std::string pid = std::to_string(holder_.Id());
  if (!WaitFor([&] { return NetworkOf(pid) != 0 && NetworkOf(pid) != NetworkOf("self"); })) {
    throw std::runtime_error("the second network namespace did not appear");
  }
  const std::string there = "nsenter -t " + pid + " -n ";
  Must("ip link add name va type veth peer name vb netns " + pid);
  Must(
      "ip link set va addrgenmode none && ip addr add 192.0.2.1/24 brd + dev va && "
      "ip addr add fe80::a/64 dev va nodad && ip link set va up");
  Must(there + "ip link set vb addrgenmode none && " + there + "ip addr add 192.0.2.2/24 brd + dev vb && " + there +
       "ip addr add fe80::b/64 dev vb nodad && " + there + "ip link set vb up && " + there + "ip link set lo up");
  AwaitLinks({"va"});
  Inside([] { AwaitLinks({"vb", "lo"}); });
}

SecondNetwork::~SecondNetwork() { Run("ip link del va 2>/dev/null"); }

void SecondNetwork::AddAddress(const std::string& address) const {
  Must("nsenter -t " + std::to_string(holder_.Id()) + " -n ip addr add " + address + " dev vb");
}

void SecondNetwork::Inside(const std::function<void()>& work) const {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      const platform::Descriptor space(
          open(("/proc/" + std::to_string(holder_.Id()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC));
      if (!space || setns(space.Get(), CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter the second network");
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

std::string ScannerAgentConfig(std::uint32_t enterprise) {
  const std::string ours = ".1.3.6.1.4.1." + std::to_string(enterprise);
  return "agentaddress udp:127.0.0.1:161,udp6:[::1]:161\n"
         "rwcommunity tarnq 127.0.0.1\n"
         "rwcommunity6 tarnq ::1\n"
         "override " +
         ours +
         ".1.1.3.1.1.44.1 integer 8\n"
         "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Test Scanner\"\n"
         "override -rw " +
         ours + ".9.1.0 octet_str \"old\"\noverride " + ours + ".9.2.0 counter 4000000000\n";
}

namespace {

// Whether the agent runs as snmpd and its network has a UDP socket on the port that snmpget asks: a question sent
// before the agent listens is lost, and snmpget waits out its whole second for the answer.
bool Listens(pid_t agent, std::uint16_t port) {
  const std::string process = "/proc/" + std::to_string(agent);
  std::ifstream named(process + "/comm");
  std::string name;
  if (!std::getline(named, name) || name != "snmpd") return false;
  for (const char* table : {"/net/udp", "/net/udp6"}) {
    std::ifstream in(process + table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // "  sl  local_address rem_address ...", the local address as hexadecimal ADDRESS:PORT.
      std::istringstream fields(line);
      std::string slot, local;
      fields >> slot >> local;
      const std::size_t colon = local.rfind(':');
      if (colon != std::string::npos && std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) return true;
    }
  }
  return false;
}

}  // namespace

SnmpAgent::SnmpAgent(const std::string& config, const std::string& readyOid, const std::string& readyHost,
                     pid_t network) {
  static std::atomic<int> count{0};
  folder_ = Home() / ("snmpd-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "test.conf") << config;
  std::vector<std::string> command;
  // nsenter becomes snmpd itself, so that ending the peer by its id ends the agent.
  if (network > 0) command = {"nsenter", "-t", std::to_string(network), "-n"};
  for (const char* word : {"snmpd", "-f", "-Lo", "-C", "-c"}) command.emplace_back(word);
  command.push_back((folder_ / "test.conf").string());
  agent_ = std::make_unique<Peer>(
      command, std::vector<std::string>{"MIBS=", "SNMP_PERSISTENT_DIR=" + (folder_ / "state").string()},
      folder_ / "log");
  constexpr std::uint16_t kAgentPort = 161;
  if (!WaitFor(
          [&] {
            return Listens(agent_->Id(), kAgentPort) && Get(readyOid, readyHost).find(" = ") != std::string::npos;
          },
          10s)) {
    throw std::runtime_error("snmpd did not answer within 10 s; its log is in " + (folder_ / "log").string());
  }
}

SnmpAgent::~SnmpAgent() {
  agent_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string SnmpAgent::Get(const std::string& oid, const std::string& host) {
  static std::atomic<int> count{0};
  const std::filesystem::path output = Home() / ("snmpget-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  Run("MIBS= snmpget -v1 -c tarnq -t 1 -r 0 -On " + host + " ." + oid + " > " + output.string() + " 2>&1");
  std::ifstream in(output);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(output);
  return text;
}

}  // namespace test
