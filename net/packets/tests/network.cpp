#include "net/packets/tests/network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace packets_test {

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Peer::Peer(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** item = environ; *item; ++item) variables.emplace_back(*item);
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  if (posix_spawnp(&id_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " + arguments[0]);
  }
}

Peer::~Peer() {
  if (id_ <= 0) return;
  kill(id_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(id_, nullptr, WNOHANG) == id_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(id_, SIGKILL);
  waitpid(id_, nullptr, 0);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

ino_t NetworkOf(const std::string& process) {
  struct stat info {};
  return stat(("/proc/" + process + "/ns/net").c_str(), &info) == 0 ? info.st_ino : 0;
}

void Must(const std::string& command) {
  if (Run(command) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

SecondNetwork::SecondNetwork() : holder_({"unshare", "-n", "sleep", "120"}) {
  const std::string pid = std::to_string(holder_.Id());
  if (!WaitFor([&] { return NetworkOf(pid) != 0 && NetworkOf(pid) != NetworkOf("self"); }, std::chrono::seconds(5))) {
    throw std::runtime_error("the second network namespace did not appear");
  }
  const std::string there = "nsenter -t " + pid + " -n ";
  Must("ip link add name va type veth peer name vb netns " + pid);
  Must(
      "ip link set va addrgenmode none && ip addr add 192.0.2.1/24 dev va && "
      "ip addr add fe80::a/64 dev va nodad && ip link set va up");
  Must(there + "ip link set vb addrgenmode none && " + there + "ip addr add 192.0.2.2/24 dev vb && " + there +
       "ip addr add fe80::b/64 dev vb nodad && " + there + "ip link set vb up && " + there + "ip link set lo up");
}

SecondNetwork::~SecondNetwork() { Run("ip link del va 2>/dev/null"); }

void SecondNetwork::Inside(const std::function<void()>& work) const {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      const int space = open(("/proc/" + std::to_string(holder_.Id()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
      if (space < 0 || setns(space, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter the second network");
      close(space);
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace packets_test
