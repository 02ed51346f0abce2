// Offers the devices that this process emulates to other processes.
#include <cerrno>
#include <cstdlib>
#include <list>
#include <system_error>
#include <thread>

#include "platform/usb/api/emulation.h"
#include "platform/usb/wire.h"

namespace platform::usb {
namespace {

using wire::Socket;
using wire::Topic;

// Answers questions until the host leaves or the stream breaks. A sending transfer's bytes follow
// its question, so they are read before the attempt; a receiving one's follow the answer.
void ServeDevice(const Socket& socket, PolledLink& link) {
  Bytes buffer;
  while (const auto question = socket.ReceiveQuestion()) {
    if (buffer.size() < question->length) buffer.resize(question->length);
    // The buffer only grows, so the span cuts it to this question: one of 8 bytes after one of 512
    // offers the device 8.
    const std::span data(buffer.data(), question->length);
    const bool receives = question->request.Receives();
    if (!receives && !socket.Receive(data)) return;
    const Transfer answer = link.Attempt(question->request, data, kForever);  // a device here never waits
    if (!socket.SendAnswer(answer) || (receives && !socket.Send(data.first(answer.length)))) return;
  }
}

class Connection {
 public:
  explicit Connection(Socket socket) : socket_(std::move(socket)), thread_([this] { Serve(); }) {}
  // The shutdown wakes a thread that waits on the socket. Members then go in reverse order, so
  // thread_ is joined before the socket_ that it uses is destroyed.
  ~Connection() { socket_.Shutdown(); }

  bool Over() const { return socket_.PeerHasLeft(); }

 private:
  void Serve() const {
    const auto question = socket_.ReceiveQuestion();
    if (question && question->topic == Topic::kList) {
      const Bytes list = wire::EncodeDevices(ListPluggedDevices());
      if (socket_.SendAnswer({.length = list.size()})) socket_.Send(list);
    } else if (question && question->topic == Topic::kOpen) {
      const auto link = OpenPluggedDevice(question->location);
      if (socket_.SendAnswer({link ? Status::kOk : Status::kNoDevice}) && link) ServeDevice(socket_, *link);
    }
    // The link went out of scope with its branch, so the peer sees the connection end only after
    // the link is gone.
    socket_.Shutdown();
  }

  Socket socket_;
  std::jthread thread_;
};

std::string AnnouncedServers() {
  const char* names = std::getenv(wire::kServersVariable);
  return names ? names : "";
}

}  // namespace

class Server {
 public:
  Server() {
    if (!listener_) throw std::system_error(errno, std::generic_category(), "cannot share the simulated devices");
    // The listener is up by now, so a process that inherits the name can connect at once. With
    // "b:" announced before, server a leaves "a:b:".
    setenv(wire::kServersVariable, (name_ + ":" + AnnouncedServers()).c_str(), true);
    thread_ = std::jthread([this] { Run(); });
  }

  ~Server() {
    // Accept then gives no socket, so Run returns and destroys its connections before the join
    // ends.
    listener_.Shutdown();
    thread_.join();
    std::string names = AnnouncedServers();
    if (const auto at = names.find(name_ + ":"); at != names.npos) names.erase(at, name_.size() + 1);
    setenv(wire::kServersVariable, names.c_str(), true);
  }

 private:
  void Run() const {
    std::list<Connection> connections;
    while (Socket socket = listener_.Accept()) {
      // Waiting for these to end frees their claims in time for a host that closes and at once opens again.
      connections.remove_if(std::mem_fn(&Connection::Over));
      connections.emplace_back(std::move(socket));
    }
  }

  // Must stay declared before listener_, which is initialised from it.
  const std::string name_ = wire::NewServerName();
  const Socket listener_ = Socket::Listen(name_);
  std::jthread thread_;
};

SharedDevices::SharedDevices() : server_(std::make_unique<Server>()) {}
SharedDevices::~SharedDevices() = default;

}  // namespace platform::usb
